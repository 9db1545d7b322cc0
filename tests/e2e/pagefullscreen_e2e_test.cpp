#include "launcher/core/launcherlayout.h"
#include "support/playersession.h"
#include "support/waiting.h"
#include "support/xinput.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using korvane::game::StripLayout;
using korvane::launcher::BrowserPane;

const QRect Screen(0, 0, 1280, 800); // the size x-session.sh gives Xvfb

// Reports the keys it is given and its size; "f" asks for the page's own
// full screen, as games do from a key or a button.
const QString KeyPage = QStringLiteral(R"(<!doctype html><html><body style="margin:0">
<a href="/play/?server=1" style="position:absolute; left:0; top:0; width:150px; height:60px;
   display:block; background:#ccc">enter</a>
<script>
  function report() { fetch('/size?width=' + innerWidth + '&height=' + innerHeight); }
  addEventListener('load', function () { fetch('/ready'); report(); });
  addEventListener('resize', report);
  addEventListener('mousedown', function () { fetch('/pressed?at=' + location.pathname); });
  addEventListener('keydown', function (event) {
    fetch('/key?at=' + location.pathname + '&key=' + encodeURIComponent(event.key));
    if (event.key === 'f') document.documentElement.requestFullscreen();
  });
</script></body></html>)");

class PageFullScreen : public testing::Test, protected PlayerSession
{
protected:
    void SetUp() override
    {
        site.page("/home", KeyPage);
        site.page("/play/", KeyPage);
        for (const QString path : {"/ready", "/size", "/pressed", "/key"})
            site.page(path, "");
        start("/home", "/ready");
    }

    int keysSeen(const QString &at, const QString &key)
    {
        int n = 0;
        for (const TestSite::Request &request : site.requests()) {
            const QUrlQuery query(request.target.section('?', 1));
            n += request.target.startsWith("/key?") && query.queryItemValue("at") == at
                && query.queryItemValue("key") == key;
        }
        return n;
    }

    int pageHeight() { return QUrlQuery(site.lastQuery("/size")).queryItemValue("height").toInt(); }

    // The engine takes no input until its first frame is up: click until the
    // page has seen one more press, as a player would.
    void focusPage(QPoint point, const QString &at)
    {
        const int before = site.count("GET", "/pressed?at=" + at);
        ASSERT_TRUE(xinput::clickUntil(
            point, [&] { return site.count("GET", "/pressed?at=" + at) > before; }))
            << "the page at " << at.toStdString() << " never saw a press";
    }

    // Presses a key and waits until the page reports it.
    void pressInPage(const QString &key, const QString &at)
    {
        const int before = keysSeen(at, key);
        xinput::key(key);
        ASSERT_TRUE(waitUntil([&] { return keysSeen(at, key) > before; }))
            << key.toStdString() << " never reached " << at.toStdString();
    }

    void enterGame()
    {
        clickInPage({40, 20});
        ASSERT_TRUE(waitUntil([&] { return gameShownOverWorkArea(); })) << describe();
        focusPage(x.workArea().center(), "/play/");
    }

    // The page's own full screen, asked for with a key.
    void pageTakesTheScreen()
    {
        xinput::key("f");
        ASSERT_TRUE(waitUntil([&] { return x.geometry(gameWindow()) == Screen; })) << describe();
        ASSERT_TRUE(waitUntil([&] { return pageHeight() == Screen.height(); })) << "no strip";
    }

    // The window's place and size, and the page's height below the strip.
    void expectWindow(const QRect &geometry, int pageHeightBelowStrip, const char *step)
    {
        SCOPED_TRACE(step);
        EXPECT_TRUE(waitUntil([&] { return x.geometry(gameWindow()) == geometry; })) << describe();
        EXPECT_TRUE(waitUntil([&] { return pageHeight() == pageHeightBelowStrip; }))
            << "page height " << pageHeight();
    }
};

// Games open menus and pause with Esc: both pages get it like any key.
TEST_F(PageFullScreen, EscReachesTheLauncherPageAndTheGamePage)
{
    focusPage(BrowserPane.topLeft() + QPoint(300, 200), "/home");
    pressInPage("a", "/home");
    pressInPage("Escape", "/home");

    enterGame();
    pressInPage("a", "/play/");
    pressInPage("Escape", "/play/");
    EXPECT_EQ(x.geometry(gameWindow()), x.workArea()) << "Esc changed nothing else";
}

// F11 while the page holds the screen first gives the screen back, then
// hides the strip as usual: the size states are those the player had before
// the page took the screen, and Esc afterwards is the page's again.
TEST_F(PageFullScreen, F11LeavesThePagesFullScreenThenHidesTheStrip)
{
    const QRect workArea = x.workArea();
    const QRect normal(
        QPoint(workArea.width() / 2 - 500, workArea.height() / 2 - 350), QSize(1000, 700));
    enterGame();
    xinput::click(stripButton(&StripLayout::normalLeft, 28, 3, 26));
    expectWindow(normal, 700 - 30, "normal size");
    focusPage(normal.center(), "/play/");

    pageTakesTheScreen();
    xinput::key("F11");
    expectWindow(workArea, workArea.height(), "F11: the work area without the strip");
    pressInPage("Escape", "/play/");
    expectWindow(workArea, workArea.height(), "Esc: the page's key, nothing moves");
    xinput::key("F11");
    expectWindow(workArea, workArea.height() - 30, "F11: the strip again");
    xinput::click(stripButton(&StripLayout::normalLeft, 28, 3, 26));
    expectWindow(normal, 700 - 30, "normal size: where it was before");
}

TEST_F(PageFullScreen, EscGivesTheScreenBackAndF11HidesTheStrip)
{
    const QRect workArea = x.workArea();
    enterGame();
    pageTakesTheScreen();
    xinput::key("Escape");
    expectWindow(workArea, workArea.height() - 30, "Esc: the work area with the strip");
    xinput::key("F11");
    expectWindow(workArea, workArea.height(), "F11: the strip hidden");
}

} // namespace
