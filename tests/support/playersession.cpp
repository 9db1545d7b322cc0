#include "playersession.h"

#include "waiting.h"
#include "xinput.h"

const QPoint PlayerSession::PageOrigin(315, 186);
const QString PlayerSession::LauncherCaption = QStringLiteral("Korvane登录器");

void PlayerSession::start(
    const QString &homePath, const QString &readyPath, const QString &enterGame, bool launcherStays)
{
    installation.writeFile("conf.ini",
        QStringLiteral("[URL]\r\nHomepage=%1\r\nEnterGame=%2\r\n")
            .arg(site.url(homePath), enterGame)
            .toUtf8());
    const int readyBefore = requestsTo(readyPath);
    program = std::make_unique<ProgramRun>(installation);
    ASSERT_TRUE(waitUntil([&] { return requestsTo(readyPath) > readyBefore; }, 30000))
        << "the launcher page never loaded: " << program->output().toStdString();
    if (launcherStays) {
        ASSERT_TRUE(waitUntil([&] { return form1() != 0; })) << describe();
    }
}

int PlayerSession::requestsTo(const QString &path)
{
    int n = 0;
    for (const TestSite::Request &request : site.requests())
        n += request.target.section('?', 0, 0) == path;
    return n;
}

std::unique_ptr<ProgramRun> PlayerSession::startAnother()
{
    return std::make_unique<ProgramRun>(installation);
}

xcb_window_t PlayerSession::launcherWindow(const ProgramRun &run)
{
    // The main form carries the same caption; the launcher is the large one.
    for (xcb_window_t window : x.viewableWindows(run.pid())) {
        if (x.name(window) == LauncherCaption && x.geometry(window).size() == QSize(1065, 671))
            return window;
    }
    return 0;
}

xcb_window_t PlayerSession::mainWindow(const ProgramRun &run)
{
    for (xcb_window_t window : x.windowsOfProcess(run.pid())) {
        if (x.name(window) == LauncherCaption && x.geometry(window).size() == QSize(320, 240))
            return window;
    }
    return 0;
}

xcb_window_t PlayerSession::gameWindowOf(const ProgramRun &run)
{
    // No native window until first shown, and Qt may replace it when the
    // page's surface appears: looked up each time.
    return x.viewableWindow(run.pid(), QStringLiteral("Korvane"));
}

xcb_window_t PlayerSession::titledWindow(const QString &title)
{
    return x.viewableWindow(program->pid(), title);
}

xcb_window_t PlayerSession::trayIcon()
{
    for (xcb_window_t window : x.viewableWindows(program->pid())) {
        if (x.geometry(window).width() <= 64 && x.geometry(window).height() <= 64)
            return window;
    }
    return 0;
}

bool PlayerSession::gameShownOverWorkArea()
{
    const xcb_window_t form2 = gameWindow();
    return form2 && x.geometry(form2) == x.workArea() && !form1();
}

void PlayerSession::clickInPage(QPoint point)
{
    xinput::click(PageOrigin + point);
}

bool PlayerSession::clickInPageUntil(QPoint point, const std::function<bool()> &done)
{
    return waitUntil([&] {
        clickInPage(point);
        return waitUntil(done, 2000);
    });
}

QPoint PlayerSession::stripButton(
    int(korvane::game::StripLayout::*left), int width, int top, int height)
{
    const QRect window = x.geometry(gameWindow());
    const auto layout = korvane::game::layoutStrip(window.width(), window.height(), 30, {});
    return window.topLeft() + QPoint(layout.*left + width / 2, top + height / 2);
}

bool PlayerSession::openTrayMenu()
{
    const int windowsBefore = x.viewableWindows(program->pid()).size();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QPoint icon = x.geometry(trayIcon()).center();
        xinput::run({"mousemove", QString::number(icon.x()), QString::number(icon.y()), "sleep",
            "0.2", "mousedown", "3", "sleep", "0.05", "mouseup", "3"});
        if (waitUntil(
                [&] { return x.viewableWindows(program->pid()).size() > windowsBefore; }, 3000))
            return true;
    }
    return false;
}

std::string PlayerSession::describe()
{
    std::string text;
    for (xcb_window_t window : x.windowsOfProcess(program->pid())) {
        const QRect g = x.geometry(window);
        text += x.name(window).toStdString() + (x.isViewable(window) ? " viewable " : " hidden ")
            + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width())
            + "x" + std::to_string(g.height()) + "\n";
    }
    const QRect w = x.workArea();
    return text + "work area " + std::to_string(w.width()) + "x" + std::to_string(w.height());
}
