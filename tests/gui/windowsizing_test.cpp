#include "browser/webbrowser.h"
#include "game/windowsizing.h"
#include "support/testsite.h"
#include "support/waiting.h"
#include "support/xinput.h"
#include "support/xprobe.h"

#include <QWebEnginePage>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

using korvane::game::WindowSizing;

const QRect Screen(0, 0, 1280, 800); // the size x-session.sh gives Xvfb
constexpr QSize NormalSize(1000, 700);

// A page that asks for its own full screen on every click.
const QString GamePage = QStringLiteral(R"(<!doctype html><html><body style="margin:0">
<div style="width:100%; height:100vh; background:#123"></div>
<script>
  addEventListener('click', function () { document.documentElement.requestFullscreen(); });
</script></body></html>)");

// A frameless window with a strip over a browser pane, as the game window has.
class WindowSizingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        strip->setGeometry(0, 0, NormalSize.width(), 30);
        sizing = std::make_unique<WindowSizing>(&window, strip, pane, [this] {
            pane->setGeometry(
                0, strip->height(), window.width(), window.height() - strip->height());
        });
    }

    void show()
    {
        window.show();
        ASSERT_TRUE(waitUntil([&] { return window.windowHandle()->isExposed(); }));
    }

    // The window as the X server has it, and the strip's height.
    bool at(const QRect &geometry, int stripHeight)
    {
        return x.geometry(window.winId()) == geometry && strip->height() == stripHeight;
    }

    bool pageHoldsTheScreen()
    {
        bool done = false;
        bool held = false;
        pane->page()->runJavaScript(
            QStringLiteral("document.fullscreenElement !== null"), [&](const QVariant &value) {
                held = value.toBool();
                done = true;
            });
        return waitUntil([&] { return done; }) && held;
    }

    // The engine takes no input until its first frame is up: click until the
    // page has taken the screen.
    void clickPageIntoFullScreen()
    {
        const QPoint inPage = pane->mapToGlobal(QPoint(100, 100));
        ASSERT_TRUE(waitUntil(
            [&] {
                xinput::click(inPage);
                return waitUntil([&] { return at(Screen, 0); }, 1000);
            },
            20000));
    }

    TestSite site;
    XProbe x;
    QWidget window {nullptr, Qt::Window | Qt::FramelessWindowHint};
    QWidget *strip = new QWidget(&window);
    korvane::WebBrowser *pane = new korvane::WebBrowser(&window);
    std::unique_ptr<WindowSizing> sizing;
};

TEST_F(WindowSizingTest, CommandsPutTheRealWindowWhereTheStatesSay)
{
    const QRect workArea = x.workArea();
    const QRect normal(QPoint(workArea.width() / 2 - NormalSize.width() / 2,
                           workArea.height() / 2 - NormalSize.height() / 2),
        NormalSize);
    show();
    EXPECT_TRUE(waitUntil([&] { return at(normal, 30); }));

    sizing->run(korvane::game::fillWorkArea);
    EXPECT_TRUE(waitUntil([&] { return at(workArea, 30); }));
    EXPECT_EQ(pane->geometry(), QRect(0, 30, workArea.width(), workArea.height() - 30));

    sizing->run(korvane::game::toggleStrip);
    EXPECT_TRUE(waitUntil([&] { return at(workArea, 0); }));
    EXPECT_EQ(pane->geometry(), QRect(QPoint(0, 0), workArea.size()));

    // The strip's hiding filled the work area once more and saved its corner.
    sizing->run(korvane::game::normalSizeClick);
    EXPECT_TRUE(waitUntil([&] { return at(QRect(workArea.topLeft(), NormalSize), 0); }));
}

TEST_F(WindowSizingTest, ThePagesFullScreenLiesOverTheStatesAndGivesThemBack)
{
    const QRect workArea = x.workArea();
    site.page("/game", GamePage);
    pane->setFullScreen(true);
    pane->Navigate(site.url("/game"));
    show();
    const QRect normal = window.geometry();
    ASSERT_TRUE(waitUntil([&] { return at(normal, 30); }));

    // The page takes the whole screen, strip and all, and Esc gives it back.
    clickPageIntoFullScreen();
    EXPECT_TRUE(pageHoldsTheScreen());
    xinput::key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return at(normal, 30); }));
    EXPECT_FALSE(pageHoldsTheScreen());

    // A command of the player's ends the page's full screen first, then acts on
    // the states as the player had them: the full-screen button saves the
    // normal window's place, not the corner of the screen that the page held.
    clickPageIntoFullScreen();
    sizing->run(korvane::game::fullScreenClick);
    EXPECT_TRUE(waitUntil([&] { return at(workArea, 0); }));
    EXPECT_TRUE(waitUntil([&] { return !pageHoldsTheScreen(); }));
    sizing->run(korvane::game::normalSizeClick);
    EXPECT_TRUE(waitUntil([&] { return at(normal, 0); }));
}

} // namespace
