/*
 * Drives the real program under X against a local test site, checking how it enters a game and how
 * strip buttons, function keys and tray act on its windows. The fixture serves a launcher page, a
 * game page and a cacheable script, starts the program, and waits until the launcher has been
 * styled. Tests then send real clicks and keys and judge the result from two sides: window state
 * read from X, and the requests the pages send back to the site. Since both sides change some time
 * after the input, tests poll with waitUntil, and a count to be compared is taken before the
 * action that should change it.
 */
#include "support/playersession.h"
#include "support/statusnotifierwatcher.h"
#include "support/waiting.h"
#include "support/xinput.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using korvane::game::StripLayout;

// Big blocks at fixed places, so that a real click can find them. The page is
// far larger than the pane until the launcher styles its body.
const QString LauncherPage = QStringLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"><style>
  .block { position: absolute; display: block; width: 100px; height: 40px; background: #ccc; }
</style></head><body>
<div style="width: 3000px; height: 2000px"></div>
<a class="block" style="left: 10px; top: 10px" href="/play/?server=1">one</a>
<a class="block" style="left: 230px; top: 80px" href="/play/?server=5">five</a>
<script>
  function report() {
    var body = document.body, style = getComputedStyle(body), root = document.documentElement;
    fetch('/report?width=' + body.style.width + '&height=' + body.style.height +
          '&overflow=' + style.overflow + '&border=' + body.style.borderStyle +
          '&scroll=' + body.getAttribute('scroll') +
          '&scrollbar=' + (window.innerWidth - root.clientWidth));
  }
  setInterval(report, 200);
</script></body></html>)");

// Besides reporting, keeps asking for a resource the browser may cache,
// counting how often it did.
const QString AskingForACachedResource = QStringLiteral(R"(
  var asked = 0;
  setInterval(function () {
    fetch('/cached.js').then(function () { fetch('/asked?n=' + (++asked)); });
  }, 150);)");

// Yields an empty string when the key is absent, so callers can poll a report that has not arrived
// yet.
QString queryValue(const QString &query, const QString &key)
{
    return QUrlQuery(query).queryItemValue(key);
}

class GameEntry : public testing::Test, protected PlayerSession
{
protected:
    // The pages must be registered before the program starts, because start() already has it load
    // /home and waits for /report.
    void SetUp() override
    {
        site.page("/home", LauncherPage);
        // With no-store each load of the game page reaches the server, so counting requests for
        // /play/ counts loads. The cookie stands for the login that clearing the cache must keep.
        site.resource("/play/", reportingGamePage(AskingForACachedResource).toUtf8(),
            "text/html; charset=utf-8",
            {{"Cache-Control", "no-store"}, {"Set-Cookie", "session=kept; Path=/"}});
        // May be reused for an hour, so a second request for it at the server shows that the cache
        // was emptied.
        site.resource(
            "/cached.js", "// cached", "text/javascript", {{"Cache-Control", "max-age=3600"}});
        ASSERT_NO_FATAL_FAILURE(start("/home", "/report"));
        // body.style.width is the inline style, which the page itself never sets: it stays empty
        // until the launcher has written it.
        ASSERT_TRUE(waitUntil(
            [&] { return !queryValue(site.lastQuery("/report"), "width").isEmpty(); }, 30000))
            << "the launcher page never styled: " << describe();
        // Kept because form1() gives 0 while the launcher is hidden; with the id, tests can still
        // ask X whether it is viewable.
        launcher = form1();
    }

    // Clicks the first server until the click is taken: one that comes while
    // the page is still loading, after a reload say, is lost.
    void enterGame()
    {
        // The first link spans 10 to 110 across and 10 to 50 down, so (60, 30) is its middle.
        ASSERT_TRUE(clickInPageUntil({60, 30}, [&] { return gameWindow() != 0; })) << describe();
        // The window can exist before it has its final place, so its mere presence is not enough
        // for the tests that follow.
        ASSERT_TRUE(waitUntil([&] { return gameShownOverWorkArea(); })) << describe();
    }

    xcb_window_t launcher = 0;
};

TEST_F(GameEntry, LauncherPageIsStyledToThePaneWithoutScrollBars)
{
    // The scroll attribute reads "null" in the reports until it is set. The values below then come
    // from a single report, not from several moments.
    ASSERT_TRUE(waitUntil([&] { return queryValue(site.lastQuery("/report"), "scroll") == "no"; }));
    const QString query = site.lastQuery("/report");
    EXPECT_EQ(queryValue(query, "width"), "560px");
    EXPECT_EQ(queryValue(query, "height"), "340px");
    EXPECT_EQ(queryValue(query, "overflow"), "hidden");
    EXPECT_EQ(queryValue(query, "border"), "none");
    EXPECT_EQ(queryValue(query, "scrollbar"), "0");
}

TEST_F(GameEntry, StripButtonsResizeTheRealWindow)
{
    const QRect workArea = x.workArea();
    clickInPage({60, 30});
    ASSERT_TRUE(waitUntil([&] { return gameShownOverWorkArea(); }));

    // Normal size puts 1000 x 700 back where the window was before it filled:
    // centred on a rectangle of the work area's size at the origin.
    const QPoint normal(workArea.width() / 2 - 500, workArea.height() / 2 - 350);
    // For a work area of 1280 x 800 the corner would be (140, 50): 640 - 500 and 400 - 350.
    xinput::click(stripButton(&StripLayout::normalLeft, 28));
    ASSERT_TRUE(
        waitUntil([&] { return x.geometry(gameWindow()) == QRect(normal, QSize(1000, 700)); }));

    xinput::click(stripButton(&StripLayout::normalLeft, 28));
    ASSERT_TRUE(waitUntil([&] { return x.geometry(gameWindow()) == workArea; }));

    // The page's own reported height is the evidence here: it grows by the strip's 30 pixels to
    // the full work area.
    xinput::click(stripButton(&StripLayout::fsLeft, 59));
    EXPECT_TRUE(waitUntil([&] {
        return queryValue(site.lastQuery("/gamesize"), "height").toInt() == workArea.height();
    })) << "the page takes the strip's place";
}

TEST_F(GameEntry, BackToServerSelectionAndInAgain)
{
    const int homeLoads = site.count("GET", "/home");
    clickInPage({60, 30});
    ASSERT_TRUE(waitUntil([&] { return gameShownOverWorkArea(); }));

    xinput::click(stripButton(&StripLayout::xuanfuLeft, 59));
    xcb_window_t prompt = 0;
    // The assignment is meant: the id is 0, hence false, until the prompt appears.
    ASSERT_TRUE(waitUntil([&] { return (prompt = titledWindow(QStringLiteral("选服确认"))); }));
    xinput::key("Return");
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(launcher) && !gameWindow(); }));
    EXPECT_EQ(site.count("GET", "/home"), homeLoads) << "the launcher page is not reloaded";

    // Inside the second link, which spans 230 to 330 and 80 to 120. Its server=5 address tells
    // this entry from the first one.
    clickInPage({280, 100});
    ASSERT_TRUE(waitUntil([&] { return site.count("GET", "/play/?server=5") == 1; }));
    EXPECT_TRUE(waitUntil([&] { return gameShownOverWorkArea(); }));
}

TEST_F(GameEntry, CloseOnTheStripEndsTheProgram)
{
    clickInPage({60, 30});
    ASSERT_TRUE(waitUntil([&] { return gameShownOverWorkArea(); }));
    xinput::click(stripButton(&StripLayout::closeLeft, 28));
    ASSERT_TRUE(program->waitForExit());
    EXPECT_FALSE(program->crashed());
    EXPECT_EQ(program->exitCode(), 0);
}

} // namespace

TEST_F(GameEntry, ThePagesOwnFullScreenCoversTheScreenAndEscGivesItBack)
{
    const QRect workArea = x.workArea();
    enterGame();
    // The strip takes 30 pixels off the page. Waiting for this height first makes the later loss
    // and return of the strip real changes.
    ASSERT_TRUE(waitUntil([&] { return gameHeight() == workArea.height() - 30; }));
    const QRect screen(0, 0, 1280, 800); // the size x-session.sh gives Xvfb

    // The engine takes no input until its first frame is up: click until the
    // page has seen a press, as a player would.
    ASSERT_TRUE(pressInGame({600, 300}));
    ASSERT_TRUE(waitUntil([&] { return x.geometry(gameWindow()) == screen; })) << describe();
    EXPECT_TRUE(waitUntil([&] { return gameHeight() == screen.height(); })) << "no strip";

    xinput::key("Escape");
    ASSERT_TRUE(waitUntil([&] { return x.geometry(gameWindow()) == workArea; }));
    EXPECT_TRUE(waitUntil([&] { return gameHeight() == workArea.height() - 30; }));
}

TEST_F(GameEntry, F5OnTheMainFormReloadsOnlyThePageShowing)
{
    const int homeLoads = site.count("GET", "/home");
    // Keys go to the window with the focus, so the main form must be active before F5 is sent.
    ASSERT_TRUE(activateMainForm()) << describe();
    xinput::key("F5");
    ASSERT_TRUE(waitUntil([&] { return site.count("GET", "/home") == homeLoads + 1; }));

    enterGame();
    // A reload asked for while the page is still coming replaces nothing.
    ASSERT_TRUE(waitUntil([&] { return gameHeight() > 0; })) << "the game page never loaded";
    const int gameLoads = site.count("GET", "/play/?server=1");
    ASSERT_TRUE(activateMainForm()) << describe();
    xinput::key("F5");
    ASSERT_TRUE(waitUntil([&] { return site.count("GET", "/play/?server=1") == gameLoads + 1; }));
    EXPECT_EQ(site.count("GET", "/home"), homeLoads + 1) << "the hidden launcher is left alone";
}

TEST_F(GameEntry, BossKeyHidesTheGameInTheTrayAndBringsItBack)
{
    enterGame();
    xinput::key("F10");
    ASSERT_TRUE(waitUntil([&] { return inTray(); }));
    xinput::key("F10");
    ASSERT_TRUE(waitUntil([&] { return backFromTray(); }));
    EXPECT_EQ(x.geometry(gameWindow()), x.workArea());
}

TEST_F(GameEntry, OnlyADoubleClickOnTheTrayIconRestores)
{
    enterGame();
    xinput::key("F10");
    ASSERT_TRUE(waitUntil([&] { return inTray(); }));
    // Counted while the game is in the tray and no menu is open; a return to this number means the
    // menu has closed.
    const int windowsBefore = x.viewableWindows(program->pid()).size();
    // The menu answers a right-button press, so once it is open the icon is
    // docked and takes clicks; the single click after it is handled before
    // the Escape that closes the menu.
    ASSERT_TRUE(openTrayMenu());
    xinput::key("Escape");
    ASSERT_TRUE(
        waitUntil([&] { return x.viewableWindows(program->pid()).size() == windowsBefore; }));
    const QPoint icon = x.geometry(trayIcon()).center();
    xinput::click(icon);
    // Makes the negative check below meaningful: the menu answers a later click, so the single
    // click has been dealt with by then. Without it, inTray() could hold merely because the click
    // was still on its way.
    ASSERT_TRUE(openTrayMenu());
    EXPECT_TRUE(inTray()) << "a single click does not restore";
    xinput::key("Escape");
    ASSERT_TRUE(
        waitUntil([&] { return x.viewableWindows(program->pid()).size() == windowsBefore; }));

    xinput::doubleClick(icon);
    EXPECT_TRUE(waitUntil([&] { return backFromTray(); }));
}

// On a tray that speaks StatusNotifierItem the item's activation is the only
// way back: such trays never report a double-click.
class GameEntryOnAStatusNotifierTray : public GameEntry
{
protected:
    void SetUp() override
    {
        // The watcher has to be on the bus before the base class starts the program, so that the
        // program finds this kind of tray from the outset.
        ASSERT_TRUE(watcher.start()) << "no session bus, or its tray name is taken";
        GameEntry::SetUp();
    }

    bool itemShown(const QString &item)
    {
        // An item counts as shown for as long as its service name has an owner on the session bus.
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(item);
    }

    StatusNotifierWatcher watcher;
};

TEST_F(GameEntryOnAStatusNotifierTray, ActivatingTheItemRestores)
{
    enterGame();
    xinput::key("F10");
    // Hiding and registering the item are separate events, so all three conditions are awaited
    // together before the item is read.
    ASSERT_TRUE(waitUntil(
        [&] { return !gameWindow() && !x.isViewable(form6()) && !watcher.items().isEmpty(); }));
    const QString item = watcher.items().constLast();
    EXPECT_TRUE(itemShown(item));
    EXPECT_EQ(trayIcon(), 0u) << "the item is the only icon";

    ASSERT_TRUE(watcher.activate(item));
    EXPECT_TRUE(waitUntil([&] { return gameWindow() && x.isViewable(form6()); }));
    EXPECT_TRUE(waitUntil([&] { return !itemShown(item); })) << "the item is gone on return";
}

TEST_F(GameEntry, BossKeyWhileTheLauncherShowsBringsTheGameWindowOverIt)
{
    xinput::key("F10");
    ASSERT_TRUE(waitUntil([&] { return gameWindow() != 0; }));
    EXPECT_TRUE(x.isViewable(launcher));
    // Polled because the window manager may restack only after the window has become visible.
    EXPECT_TRUE(
        waitUntil([&] { return x.stackingIndex(gameWindow()) > x.stackingIndex(launcher); }));
}

TEST_F(GameEntry, F11TogglesTheStripAlsoFromTheTray)
{
    const int workAreaHeight = x.workArea().height();
    enterGame();
    ASSERT_TRUE(waitUntil([&] { return gameHeight() == workAreaHeight - 30; }));
    xinput::key("F11");
    ASSERT_TRUE(waitUntil([&] { return gameHeight() == workAreaHeight; }));
    xinput::key("F11");
    ASSERT_TRUE(waitUntil([&] { return gameHeight() == workAreaHeight - 30; }));

    xinput::key("F10");
    ASSERT_TRUE(waitUntil([&] { return inTray(); }));
    // Nothing visible changes while the game is hidden, so there is nothing to wait for between
    // the two keys. The strip was on when the game was hidden, so it must come back off: with a
    // work area 800 high, the page goes 770, 800, 770 and finally 800.
    xinput::key("F11");
    xinput::key("F10");
    ASSERT_TRUE(waitUntil([&] { return backFromTray(); }));
    EXPECT_TRUE(waitUntil([&] { return gameHeight() == workAreaHeight; }));
}

TEST_F(GameEntry, ExitFromTheTrayMenuEndsTheProgram)
{
    enterGame();
    xinput::key("F10");
    ASSERT_TRUE(waitUntil([&] { return inTray(); }));
    ASSERT_TRUE(openTrayMenu());
    // No item is selected when the menu opens, so Up wraps round to the last one.
    xinput::key("Up"); // the last item, "退出"
    xinput::key("Return");
    ASSERT_TRUE(program->waitForExit());
    EXPECT_FALSE(program->crashed());
    EXPECT_EQ(program->exitCode(), 0);
}

TEST_F(GameEntry, ClearingTheCacheRefetchesTheResourceAndKeepsTheCookie)
{
    enterGame();
    const auto asked = [&] { return queryValue(site.lastQuery("/asked"), "n").toInt(); };
    const auto fetched = [&] { return site.count("GET", "/cached.js"); };
    // The page reports /asked only after a fetch of the script has completed, so a count of 3
    // means at least three fetches, of which the server may have seen one.
    ASSERT_TRUE(waitUntil([&] { return asked() >= 3; }));
    ASSERT_EQ(fetched(), 1) << "the resource is served from the cache";

    const QPoint plain = stripButton(&StripLayout::clearCacheLeft, 78);
    xinput::moveTo(plain); // the highlighted twin takes the click
    xinput::click(plain);
    xcb_window_t notice = 0;
    ASSERT_TRUE(waitUntil([&] { return (notice = windows().messageBox()); }));
    xinput::key("Return");
    ASSERT_TRUE(waitUntil([&] { return !x.isViewable(notice); }));

    // The page goes on as it was, fetches the resource anew, and its requests
    // still carry the login.
    ASSERT_TRUE(waitUntil([&] { return fetched() == 2; }));
    // Two more are needed because the first may only report the refetch itself. If the count is 7
    // when the server sees the refetch, 8 can belong to that fetch, while 9 needs another one,
    // which must come from the cache.
    const int askedAfterRefetch = asked();
    ASSERT_TRUE(waitUntil([&] { return asked() >= askedAfterRefetch + 2; }));
    EXPECT_EQ(fetched(), 2) << "the fetched resource is cached again";
    EXPECT_EQ(site.count("GET", "/play/?server=1"), 1) << "the page was not reloaded";
    // The cookie's Path=/ covers the whole site, so whichever request came last will do.
    const TestSite::Request last = site.requests().constLast();
    EXPECT_TRUE(last.cookie.contains("session=kept")) << last.cookie.toStdString();
}
