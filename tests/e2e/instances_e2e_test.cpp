#include "support/playersession.h"
#include "support/waiting.h"
#include "support/xinput.h"

#include <gtest/gtest.h>

namespace {

using korvane::game::StripLayout;

// Keeps a file for a day and tells the server it is still there.
const QString Page = QStringLiteral(R"(<!doctype html><html><body style="margin:0">
<script src="/kept.js"></script>
<a href="/play/?server=1" style="position:absolute; left:0; top:0; width:150px; height:60px;
   display:block; background:#ccc">enter</a>
<script>
  addEventListener('load', function () { fetch('/ready'); });
  var n = 0;
  setInterval(function () { fetch('/alive?at=' + location.pathname + '&n=' + (++n)); }, 200);
</script></body></html>)");

class Instances : public testing::Test, protected PlayerSession
{
protected:
    void SetUp() override
    {
        site.page("/home", Page);
        TestSite::Answer game;
        game.body = Page.toUtf8();
        game.contentType = "text/html; charset=utf-8";
        game.headers = {
            {"Cache-Control", "no-store"}, {"Set-Cookie", "session=kept; Max-Age=86400; Path=/"}};
        site.answer("/play/", game);
        site.resource(
            "/kept.js", "// kept", "text/javascript", {{"Cache-Control", "max-age=86400"}});
        for (const QString path : {"/ready", "/alive"})
            site.page(path, "");
    }

    // Waits for the game page of another run to report again.
    bool gameGoesOn()
    {
        const int before = site.requests().size();
        return waitUntil([&] {
            const QList<TestSite::Request> requests = site.requests();
            for (qsizetype i = before; i < requests.size(); ++i) {
                if (requests[i].target.startsWith("/alive?at=/play/"))
                    return true;
            }
            return false;
        });
    }

    // An error box or any other message.
    bool showsAMessage(const ProgramRun &run) { return windowsOf(run).messageBox() != 0; }

    // Closed from the task bar: the two game windows lie on each other.
    void closeProgram(ProgramRun &run)
    {
        x.requestClose(windowsOf(run).mainForm());
        ASSERT_TRUE(run.waitForExit());
        EXPECT_EQ(run.exitCode(), 0);
    }
};

// Players run two accounts side by side from one home: both launchers show
// their pages, both enter the game, either goes on when the other ends, and
// the next start finds the login and the kept files as they were.
TEST_F(Instances, TwoLaunchersPlaySideBySideAndLeaveTheStoreWhole)
{
    start("/home", "/ready");
    std::unique_ptr<ProgramRun> first = std::move(program);
    const int readyBefore = site.count("GET", "/ready");
    program = startAnother();
    ProgramRun &second = *program;
    ASSERT_TRUE(waitUntil([&] { return site.count("GET", "/ready") > readyBefore; }, 30000));
    ASSERT_TRUE(waitUntil([&] {
        return windowsOf(second).launcher() && windowsOf(*first).launcher();
    })) << describe();

    // The second launcher lies over the first: it enters, steps aside, and
    // the first enters from under it.
    ASSERT_TRUE(clickInPageUntil({40, 20}, [&] { return windowsOf(second).game() != 0; }));
    ASSERT_TRUE(waitUntil([&] { return !windowsOf(second).launcher(); }));
    const QRect secondGame = x.geometry(windowsOf(second).game());
    const auto layout = korvane::game::layoutStrip(secondGame.width(), secondGame.height(), 30, {});
    xinput::click(secondGame.topLeft() + QPoint(layout.minLeft + 14, 16));
    ASSERT_TRUE(waitUntil([&] { return !windowsOf(second).game(); }));
    ASSERT_TRUE(clickInPageUntil({40, 20}, [&] { return windowsOf(*first).game() != 0; }));
    ASSERT_TRUE(waitUntil([&] { return !windowsOf(*first).launcher(); }));
    x.requestActivate(windowsOf(second).mainForm());
    ASSERT_TRUE(waitUntil([&] { return windowsOf(second).game() != 0; }));
    EXPECT_TRUE(waitUntil([&] { return site.count("GET", "/play/?server=1") == 2; }))
        << "both games load";
    EXPECT_FALSE(showsAMessage(*first));
    EXPECT_FALSE(showsAMessage(second));

    ASSERT_NO_FATAL_FAILURE(closeProgram(*first));
    EXPECT_TRUE(gameGoesOn()) << "the second plays on alone";
    ASSERT_NO_FATAL_FAILURE(closeProgram(second));

    const int keptFetches = site.count("GET", "/kept.js");
    const int homeLoads = site.count("GET", "/home");
    program = startAnother();
    ASSERT_TRUE(waitUntil([&] { return site.count("GET", "/home") > homeLoads; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return windowsOf(*program).launcher() != 0; }));
    TestSite::Request home;
    for (const TestSite::Request &request : site.requests()) {
        if (request.target == "/home")
            home = request;
    }
    EXPECT_TRUE(home.cookie.contains("session=kept"))
        << "login lost: " << home.cookie.toStdString();
    ASSERT_TRUE(waitUntil([&] { return site.count("GET", "/ready") > readyBefore + 1; }));
    EXPECT_EQ(site.count("GET", "/kept.js"), keptFetches) << "the kept file comes from the cache";
    EXPECT_FALSE(showsAMessage(*program));
    EXPECT_TRUE(clickInPageUntil({40, 20}, [&] { return gameShownOverWorkArea(); })) << describe();
}

} // namespace
