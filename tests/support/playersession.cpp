/*
 * Runs the program against a test site and plays it through real X input. Progress is read from
 * two sides: the requests its pages make to the site, and the program's windows, looked up afresh
 * on each call. Those lookups need program, so a start function must come first; describe() also
 * works without it. The start functions and enterPlainGame() report failure through fatal gtest
 * assertions, while the repeating click helpers return whether their condition came true.
 */
#include "playersession.h"

#include "launcher/core/launcherlayout.h"
#include "support/waiting.h"
#include "support/xinput.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

QString plainLauncherPage()
{
    return QStringLiteral(R"(<!doctype html><html><body>
<a href="/play/" style="position: fixed; left: 0; top: 0; width: 100%; height: 100%;
   background: #00ff00"></a>
<script>addEventListener('load', function () { fetch('/loaded'); });</script>
</body></html>)");
}

// The extra script shares the script element with the handlers, so it can call report() itself.
// Since the text goes through arg(), a new percent sign followed by a digit would be taken as a
// placeholder.
QString reportingGamePage(const QString &extraScript)
{
    return QStringLiteral(R"(<!doctype html><html><body style="background: #0000ff">
<script>
  function report() { fetch('/gamesize?width=' + innerWidth + '&height=' + innerHeight); }
  addEventListener('load', report);
  addEventListener('resize', report);
  addEventListener('mousedown', function () { fetch('/pressed'); });
  addEventListener('click', function () { document.documentElement.requestFullscreen(); });
%1
</script></body></html>)")
        .arg(extraScript);
}

PlayerSession::PlayerSession(qreal ratio)
    : scale(ratio)
{ }

// A failed ASSERT only returns from this function; the caller runs on unless it checks for a fatal
// failure. The pages must be on the site beforehand.
void PlayerSession::start(
    const QString &homePath, const QString &readyPath, const StartOptions &options)
{
    QString conf = QStringLiteral("[URL]\r\nHomepage=%1\r\n").arg(site.url(homePath));
    // An unset option leaves the key out, while an empty string writes the key with no value.
    if (options.enterGame)
        conf += QStringLiteral("EnterGame=%1\r\n").arg(*options.enterGame);
    if (options.gameSites)
        conf += QStringLiteral("GameSites=%1\r\n").arg(*options.gameSites);
    installation.writeFile("conf.ini", conf.toUtf8());
    // Taken before the launch, so a second start on the same site waits for a load of its own.
    const int readyBefore = site.requestsTo(readyPath);
    program = std::make_unique<ProgramRun>(installation, QString(), options.adjustEnvironment);
    ASSERT_TRUE(waitUntil([&] { return site.requestsTo(readyPath) > readyBefore; }, 30000))
        << "the launcher page never loaded: " << describe();
    if (options.launcherStays) {
        ASSERT_TRUE(waitUntil([&] { return form1() && form6(); })) << describe();
    }
}

void PlayerSession::startPlainGame(
    const std::function<void(QProcessEnvironment &)> &adjustEnvironment)
{
    site.page("/home", plainLauncherPage());
    site.page("/play/", reportingGamePage());
    StartOptions options;
    options.adjustEnvironment = adjustEnvironment;
    start("/home", "/loaded", options);
}

void PlayerSession::enterPlainGame()
{
    const QPoint inPage(200, 100);
    ASSERT_TRUE(xinput::clickUntil(((korvane::launcher::BrowserPane.topLeft() + inPage) * scale),
        [&] { return gameWindow() && !form1(); }, 1, 2000))
        << "the game window never showed: " << describe();
}

// Leaves program and conf.ini alone; the caller owns the new run.
std::unique_ptr<ProgramRun> PlayerSession::startAnother()
{
    return std::make_unique<ProgramRun>(installation);
}

bool PlayerSession::gameShownOverWorkArea()
{
    const xcb_window_t form2 = gameWindow();
    // Both rectangles must be equal to the pixel, and a launcher still on screen makes this false.
    return form2 && x.geometry(form2) == x.workArea() && !form1();
}

bool PlayerSession::inTray()
{
    return !gameWindow() && !x.isViewable(form6()) && trayIcon();
}

// Not the plain opposite of inTray(): while windows are still changing both can be false, so wait
// for the state you want.
bool PlayerSession::backFromTray()
{
    return gameWindow() && x.isViewable(form6()) && !trayIcon();
}

bool PlayerSession::iconic(xcb_window_t window)
{
    return window && !x.isViewable(window) && x.clientList().contains(window)
        && x.netWmState(window).contains("_NET_WM_STATE_HIDDEN");
}

int PlayerSession::gameHeight()
{
    return QUrlQuery(site.lastQuery("/gamesize")).queryItemValue("height").toInt();
}

// Adds the pane's corner without applying scale, unlike enterPlainGame(), so the offsets match the
// screen at ratio 1.
void PlayerSession::clickInPage(QPoint point)
{
    xinput::click(korvane::launcher::BrowserPane.topLeft() + point);
}

bool PlayerSession::clickInPageUntil(QPoint point, const std::function<bool()> &done)
{
    return xinput::clickUntil(korvane::launcher::BrowserPane.topLeft() + point, done, 1, 2000);
}

bool PlayerSession::pressInGame(QPoint point)
{
    const int before = site.requestsTo("/pressed");
    return xinput::clickUntil(point, [&] { return site.requestsTo("/pressed") > before; });
}

// The member pointer picks which left edge of the layout to use. With a left of 100, width 40 and
// the default top and height, the point is (120, 15) from the window's corner. It follows the
// window's present size, so ask again after a resize.
QPoint PlayerSession::stripButton(
    int(korvane::game::StripLayout::*left), int width, int top, int height)
{
    const QRect window = x.geometry(gameWindow());
    const auto layout = korvane::game::layoutStrip(window.width(), window.height(), 30, {});
    return window.topLeft() + QPoint(layout.*left + width / 2, top + height / 2);
}

bool PlayerSession::openTrayMenu()
{
    // An open menu shows up as one more mapped window. The count is taken once, before the first
    // click, so no menu may be open yet.
    const int windowsBefore = x.viewableWindows(program->pid()).size();
    return waitUntil([&] {
        xinput::click(x.geometry(trayIcon()).center(), 3);
        return waitUntil(
            [&] { return x.viewableWindows(program->pid()).size() > windowsBefore; }, 3000);
    });
}

bool PlayerSession::activateMainForm()
{
    const xcb_window_t mainForm = form6();
    // This is only a request to the window manager, hence the wait for the active window to
    // change.
    x.requestActivate(mainForm);
    return waitUntil([&] { return x.activeWindow() == mainForm; });
}

std::string PlayerSession::describe()
{
    if (!program)
        return "no program";
    return program->output().toStdString() + "\n" + windows().describe();
}
