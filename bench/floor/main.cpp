// One view showing one page, and nothing else: what the launcher's start-up,
// memory and idle CPU are measured against.
//
//   korvane-floor URL [WIDTHxHEIGHT]
//
// It shares with the launcher what any program on this engine showing this
// page would: the same Qt, the same compositing choice, a persistent profile
// with a disk cache and kept cookies in the player's directories (a launcher
// must keep the player's log-in), and a pane of the launcher page's size. The
// frames figures give it the game window's pane size instead.

#include "browser/compositing.h"

#include <QApplication>
#include <QSize>
#include <QStringList>
#include <QTextStream>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("korvane-floor"));
    const QStringList arguments = QCoreApplication::arguments();
    QSize size(560, 340);
    if (arguments.size() == 3) {
        const QStringList sides = arguments.at(2).split(QLatin1Char('x'));
        size = sides.size() == 2 ? QSize(sides.at(0).toInt(), sides.at(1).toInt()) : QSize();
    }
    if (arguments.size() < 2 || arguments.size() > 3 || size.isEmpty()) {
        QTextStream(stderr) << "usage: korvane-floor URL [WIDTHxHEIGHT]\n";
        return 2;
    }
    korvane::chooseCompositing();

    // Declared in this order so that the page goes before its profile.
    QWebEngineProfile profile(QStringLiteral("floor"));
    profile.setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile.setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    QWebEnginePage page(&profile);
    QWebEngineView view;
    view.setPage(&page);
    view.resize(size);
    view.load(QUrl(arguments.at(1)));
    view.show();
    return app.exec();
}
