/*
 * Serves a launcher page and a game page from a local site, runs the program against them and
 * drives it with X input. The pages answer by fetching paths, so request counts show what they
 * have seen, while the X probe shows which windows exist. The constructor prepares the pages and
 * conf.ini, start() launches the program, and enterGame() then opens the page that pressInGame()
 * needs. The window lookups read program's process id, so they need start() first. A wait that
 * runs out throws with the text of describe().
 */
#include "gamesession.h"

#include "support/waiting.h"
#include "support/xinput.h"

#include <QUrlQuery>

#include <stdexcept>

namespace {

const QString Caption = QStringLiteral("Korvane登录器");
// In logical pixels; form1() multiplies it by scale before comparing.
const QSize LauncherSize(1065, 671);
const QPoint PageOrigin(315, 186); // the page pane in the launcher

const QString LauncherPage = QStringLiteral(R"(<!doctype html><html><body>
<a href="/play/" style="position: fixed; left: 0; top: 0; width: 100%; height: 100%;
   background: #00ff00"></a>
<script>addEventListener('load', function () { fetch('/loaded'); });</script>
</body></html>)");

// Full screen is asked for inside the click handler because browsers grant it only on a user's
// gesture. The resize that follows sends a new /gamesize, which gameHeight() then reads.
const QString GamePage = QStringLiteral(R"(<!doctype html><html><body style="background: #0000ff">
<script>
  function report() { fetch('/gamesize?width=' + innerWidth + '&height=' + innerHeight); }
  addEventListener('load', report);
  addEventListener('resize', report);
  addEventListener('mousedown', function () { fetch('/pressed'); });
  addEventListener('click', function () { document.documentElement.requestFullscreen(); });
</script></body></html>)");

} // namespace

GameSession::GameSession(qreal ratio)
    : scale(ratio)
{
    site.page("/home", LauncherPage);
    site.page("/play/", GamePage);
    installation.writeFile("conf.ini",
        QStringLiteral("[URL]\r\nHomepage=%1\r\nEnterGame=/play/\r\n")
            .arg(site.url("/home"))
            .toUtf8());
}

void GameSession::start(const std::function<void(QProcessEnvironment &)> &adjustEnvironment)
{
    program = std::make_unique<ProgramRun>(installation, QString(), adjustEnvironment);
    // The fetch shows that the page ran, but not that both windows can be found, so all three are
    // awaited together. The count starts from zero, so it marks a fresh load only on the session's
    // first start.
    if (!waitUntil([&] { return site.count("GET", "/loaded") > 0 && form1() && form6(); }, 30000))
        throw std::runtime_error("the launcher never showed its page: " + describe());
}

void GameSession::pressInGame(QPoint point)
{
    // The engine takes no input until its first frame is up: press until the
    // page has seen one, as a player would.
    const int before = site.count("GET", "/pressed");
    // Each press gets a second to be reported before the next one. Counting from before keeps
    // earlier presses from passing for this one. The point is used as given, without scale.
    const bool seen = waitUntil([&] {
        xinput::run({"mousemove", QString::number(point.x()), QString::number(point.y()), "sleep",
            "0.2", "mousedown", "1", "sleep", "0.1", "mouseup", "1"});
        return waitUntil([&] { return site.count("GET", "/pressed") > before; }, 1000);
    });
    if (!seen)
        throw std::runtime_error("the game page never saw a press: " + describe());
}

void GameSession::enterGame()
{
    // The engine takes no input until its first frame is up: click until the
    // link is followed, as a player would.
    const QPoint inPage = ((PageOrigin + QPoint(200, 100)) * scale);
    // The click lands at logical (515, 286), which is (1030, 572) at scale 2; this holds while the
    // launcher sits at the screen's origin. Waiting for the launcher to go as well avoids
    // returning halfway through the switch.
    const bool entered = waitUntil([&] {
        xinput::click(inPage);
        return waitUntil([&] { return gameWindow() && !form1(); }, 2000);
    });
    if (!entered)
        throw std::runtime_error("the game window never showed: " + describe());
}

// Searches unmapped windows too, so the form is still found while minimised or hidden.
xcb_window_t GameSession::form6()
{
    for (xcb_window_t window : x.windowsOfProcess(program->pid())) {
        if (x.name(window) == Caption && x.geometry(window).size() == QSize(320, 240) * scale)
            return window;
    }
    return 0;
}

// Allows one pixel of rounding on each side: at scale 1.25 the width is 1331.25, so 1331 and 1332
// both match.
xcb_window_t GameSession::form1()
{
    for (xcb_window_t window : x.viewableWindows(program->pid())) {
        const QSize size = x.geometry(window).size();
        if (x.name(window) == Caption && qAbs(size.width() - LauncherSize.width() * scale) <= 1
            && qAbs(size.height() - LauncherSize.height() * scale) <= 1)
            return window;
    }
    return 0;
}

xcb_window_t GameSession::gameWindow()
{
    return x.viewableWindow(program->pid(), QStringLiteral("Korvane"));
}

xcb_window_t GameSession::trayIcon()
{
    for (xcb_window_t window : x.viewableWindows(program->pid())) {
        if (x.geometry(window).width() <= 64 * scale && x.geometry(window).height() <= 64 * scale)
            return window;
    }
    return 0;
}

// Gives 0 when the last query has no height.
int GameSession::gameHeight()
{
    return QUrlQuery(site.lastQuery("/gamesize")).queryItemValue("height").toInt();
}

// Being unmapped is not enough: a withdrawn window is unmapped too, so it must also be in the
// window manager's client list and marked hidden.
bool GameSession::iconic(xcb_window_t window)
{
    return window && !x.isViewable(window) && x.clientList().contains(window)
        && x.netWmState(window).contains("_NET_WM_STATE_HIDDEN");
}

// Works before start() as well, giving an empty text.
std::string GameSession::describe()
{
    std::string text = program ? program->output().toStdString() + "\n" : std::string();
    if (!program)
        return text;
    for (xcb_window_t window : x.windowsOfProcess(program->pid())) {
        const QRect g = x.geometry(window);
        text += x.name(window).toStdString() + (x.isViewable(window) ? " viewable " : " hidden ")
            + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width())
            + "x" + std::to_string(g.height()) + " [" + x.netWmState(window).join(' ').toStdString()
            + "]\n";
    }
    return text;
}
