#include "support/playersession.h"
#include "support/waiting.h"
#include "support/xinput.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Reports its inner size, with the way it came in, and when it is left.
const QString GamePage = QStringLiteral(R"(<!doctype html><html><body>the game
<script>
  function report() {
    fetch('/gamesize?via=' + new URLSearchParams(location.search).get('via') +
          '&width=' + innerWidth + '&height=' + innerHeight);
  }
  addEventListener('load', report);
  addEventListener('resize', report);
  addEventListener('pagehide', function () { navigator.sendBeacon('/gone'); });
</script></body></html>)");

// Each way a page can start a navigation, drawn as a big block at the top
// left of its document where a click finds it, or as a script that needs none.
QString navigation(const QString &kind, const QString &target)
{
    const QString block = QStringLiteral(
        "style=\"position:absolute; left:0; top:0; width:150px; height:60px; display:block\"");
    if (kind == "link")
        return QStringLiteral("<a %1 href=\"%2\">go</a>").arg(block, target);
    if (kind == "post") {
        return QStringLiteral("<form method=\"post\" action=\"%2\">"
                              "<input type=\"hidden\" name=\"secret\" value=\"42\">"
                              "<button %1>go</button></form>")
            .arg(block, target);
    }
    if (kind == "script while loading")
        return QStringLiteral("<script>location.href = '%1';</script>").arg(target);
    if (kind == "frame")
        return QStringLiteral("<iframe src=\"%1\"></iframe>").arg(target);
    if (kind == "frame set by its page") {
        return QStringLiteral("<iframe id=\"f\" src=\"/frame\"></iframe>"
                              "<script>addEventListener('load', function () { setTimeout("
                              "function () { document.getElementById('f').src = '%1'; }, 300); "
                              "});</script>")
            .arg(target);
    }
    return QStringLiteral("<script>addEventListener('load', function () {"
                          " setTimeout(function () { location.href = '%1'; }, 300); });</script>")
        .arg(target);
}

QString document(const QString &body, bool reportsReady)
{
    return QStringLiteral("<!doctype html><html><body style=\"margin:0\">%1%2</body></html>")
        .arg(body,
            reportsReady ? "<script>addEventListener('load', function () { fetch('/ready'); });"
                           "</script>"
                         : "");
}

// Where a navigation the page starts leads: the entry address, the entry
// address in another letter case, a server's redirect to the entry address,
// or the engine's empty page, which the engine puts in place without asking
// the page. The empty page goes with the default entry text, "blank".
enum class Target { Entry, OtherCase, Redirect, EmptyPage };

struct Navigation
{
    const char *name;
    const char *kind;
    bool inFrame;
    QPoint click; // in the launcher's page; none for a script
    Target target = Target::Entry;
    // No EnterGame in conf.ini.
    bool defaultEntryText = false;
};

void PrintTo(const Navigation &row, std::ostream *os)
{
    *os << row.name;
}

class EveryNavigationThePageStarts : public testing::TestWithParam<Navigation>,
                                     protected PlayerSession
{
protected:
    // The game page's inner size as it reported it after coming in that way.
    QSize gameSize(const QString &via)
    {
        QSize size;
        for (const TestSite::Request &request : site.requests()) {
            const QUrlQuery query(request.target.section('?', 1));
            if (request.target.startsWith("/gamesize?") && query.queryItemValue("via") == via)
                size = QSize(
                    query.queryItemValue("width").toInt(), query.queryItemValue("height").toInt());
        }
        return size;
    }
};

// Every navigation that the launcher page starts, in its own document or in a
// frame, by a click or by a script, is examined: one to the entry address
// enters the game with a plain GET of it, over the work area below the strip,
// and leaves the launcher where it was. The address is compared letter for
// letter. A server's redirect is the server's, not the page's, and is followed.
TEST_P(EveryNavigationThePageStarts, IsExaminedForTheEntry)
{
    const Navigation &row = GetParam();
    site.page("/play/", GamePage);
    site.page("/PLAY/", GamePage);
    site.page("/blank/", GamePage);
    const QString via = QString::fromLatin1(row.name);
    // With the default text the entry address holds "blank".
    const QString entry = (row.defaultEntryText ? "/blank/?via=" : "/play/?via=") + via;
    QString target = entry;
    QString fetched = entry; // what the launcher or the game window asks for
    if (row.target == Target::OtherCase) {
        target = fetched = "/PLAY/?via=" + via;
    } else if (row.target == Target::EmptyPage) {
        target = "about:blank";
    } else if (row.target == Target::Redirect) {
        target = "/bounce/" + via;
        TestSite::Answer bounce;
        bounce.status = 302;
        bounce.headers.insert("Location", site.url(entry));
        site.answer(target, bounce);
    }
    site.page("/frame", document("a frame", false));
    if (row.inFrame) {
        site.page("/frame", document(navigation(row.kind, target), false));
        site.page("/home",
            document("<iframe src=\"/frame\" style=\"position:absolute; left:10px; top:80px;"
                     " width:200px; height:100px; border:0\"></iframe>",
                true));
    } else {
        site.page("/home", document(navigation(row.kind, target), true));
    }

    // A script may enter before the launcher is seen.
    StartOptions options;
    options.launcherStays = !row.click.isNull();
    if (row.defaultEntryText || row.target == Target::EmptyPage)
        options.enterGame.reset();
    ASSERT_NO_FATAL_FAILURE(start("/home", "/ready", options));
    if (!row.click.isNull()) {
        EXPECT_TRUE(clickInPageUntil(
            row.click, [&] { return gameWindow() || site.count("GET", fetched) > 0; }));
    }
    if (row.target == Target::OtherCase || row.target == Target::Redirect) {
        EXPECT_TRUE(waitUntil([&] { return site.count("GET", fetched) == 1; }));
        EXPECT_NE(form1(), 0u) << "the launcher stays";
        EXPECT_EQ(gameWindow(), 0u);
        return;
    }
    EXPECT_TRUE(waitUntil([&] { return gameShownOverWorkArea(); })) << describe();
    if (row.target == Target::EmptyPage)
        return;
    // Only the game window asked for the address: the launcher's navigation
    // was cancelled.
    EXPECT_TRUE(waitUntil([&] { return site.count("GET", entry) == 1; }))
        << "asked " << site.count("GET", entry) << " times";
    EXPECT_EQ(site.count("POST", entry), 0) << "the game loads a plain address";
    ASSERT_TRUE(waitUntil([&] { return gameSize(via).isValid(); }));
    const QRect workArea = x.workArea();
    EXPECT_EQ(gameSize(via).width(), workArea.width());
    EXPECT_EQ(gameSize(via).height(), workArea.height() - 30) << "below the strip";
    EXPECT_EQ(site.count("GET", entry), 1) << "still asked once";
    EXPECT_EQ(site.requestsTo("/gone"), 0) << "the game window stays on the game";
}

INSTANTIATE_TEST_SUITE_P(Table, EveryNavigationThePageStarts,
    testing::Values(Navigation {"LinkInThePage", "link", false, {40, 20}},
        Navigation {"FormPostedInThePage", "post", false, {40, 20}},
        Navigation {"ScriptInThePage", "script", false, {}},
        Navigation {"LinkInAFrame", "link", true, {50, 100}},
        Navigation {"FormPostedInAFrame", "post", true, {50, 100}},
        Navigation {"ScriptInAFrame", "script", true, {}},
        Navigation {"ScriptInAFrameWhileItLoads", "script while loading", true, {}},
        Navigation {"LinkInAnotherLetterCase", "link", false, {40, 20}, Target::OtherCase},
        Navigation {"ServerRedirectAfterALink", "link", false, {40, 20}, Target::Redirect},
        Navigation {
            "FrameWithAPageAndTheDefaultText", "link", true, {50, 100}, Target::OtherCase, true},
        Navigation {"FrameOfTheEntryWithTheDefaultText", "frame", false, {}, Target::Entry, true},
        Navigation {"LinkToTheEmptyPage", "link", false, {40, 20}, Target::EmptyPage},
        Navigation {"ScriptToTheEmptyPage", "script", false, {}, Target::EmptyPage},
        Navigation {"FrameOfTheEmptyPage", "frame", false, {}, Target::EmptyPage},
        Navigation {
            "FrameSetToTheEmptyPage", "frame set by its page", false, {}, Target::EmptyPage},
        Navigation {"ScriptInAFrameToTheEmptyPage", "script", true, {}, Target::EmptyPage}),
    [](const testing::TestParamInfo<Navigation> &row) { return std::string(row.param.name); });

class LauncherPage : public testing::Test, protected PlayerSession
{
};

// The engine had already put its empty page in the launcher when the program
// saw it; back at server selection, the player finds the page they left.
TEST_F(LauncherPage, AfterEnteringFromTheEmptyPageServerSelectionShowsThePageItLeft)
{
    // Shown again, whether loaded anew or kept by the engine.
    site.page("/home",
        document(navigation("link", "about:blank")
                + "<script>addEventListener('pageshow', function () { fetch('/shown'); });"
                  "</script>",
            true));
    StartOptions options;
    options.enterGame.reset();
    ASSERT_NO_FATAL_FAILURE(start("/home", "/ready", options));
    ASSERT_TRUE(clickInPageUntil({40, 20}, [&] { return gameShownOverWorkArea(); })) << describe();
    const int shownBefore = site.requestsTo("/shown");

    xinput::click(stripButton(&korvane::game::StripLayout::xuanfuLeft, 59));
    ASSERT_TRUE(waitUntil([&] { return titledWindow(QStringLiteral("选服确认")) != 0; }));
    xinput::key("Return");
    ASSERT_TRUE(waitUntil([&] { return form1() && !gameWindow(); })) << describe();
    EXPECT_TRUE(waitUntil([&] { return site.requestsTo("/shown") == shownBefore + 1; }))
        << "the launcher's page is not back";
    EXPECT_TRUE(form1()) << "the launcher stays";
    EXPECT_EQ(gameWindow(), 0u);
}

// The page's own scripts may change its body at any time; each frame that
// finishes loading puts the launcher's styling back.
TEST_F(LauncherPage, AFrameFinishingRestylesTheBody)
{
    site.page("/frame", document("a frame", false));
    site.page("/home", QStringLiteral(R"(<!doctype html><html><body>
<script>
  var framed = false;
  addEventListener('load', function () {
    fetch('/ready');
    setTimeout(function () {
      var style = document.body.style;
      style.width = '900px'; style.height = '700px';
      style.overflow = 'scroll'; style.border = '5px solid red';
      var frame = document.createElement('iframe');
      frame.onload = function () { framed = true; };
      frame.src = '/frame';
      document.body.appendChild(frame);
    }, 800);
  });
  setInterval(function () {
    var style = document.body.style;
    fetch('/report?framed=' + framed + '&width=' + style.width + '&height=' + style.height +
          '&overflow=' + style.overflow + '&border=' + style.borderStyle);
  }, 150);
</script></body></html>)"));
    start("/home", "/ready");
    const auto report
        = [&](const char *key) { return QUrlQuery(site.lastQuery("/report")).queryItemValue(key); };
    ASSERT_TRUE(waitUntil([&] { return report("framed") == "true"; }));
    // Reports sent after the frame's load event carry what it left.
    ASSERT_TRUE(waitUntil([&] { return report("width") != "900px"; }, 3000))
        << "still " << site.lastQuery("/report").toStdString();
    EXPECT_EQ(report("width"), "560px");
    EXPECT_EQ(report("height"), "340px");
    EXPECT_EQ(report("overflow"), "hidden");
    EXPECT_EQ(report("border"), "none");
}

} // namespace
