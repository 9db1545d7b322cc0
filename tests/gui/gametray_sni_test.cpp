#include "game/gametray.h"
#include "support/statusnotifierwatcher.h"
#include "support/waiting.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMenu>
#include <QThread>

#include <gtest/gtest.h>

// On a tray that speaks StatusNotifierItem: such trays never report a
// double-click, so the item's activation is the way back. Qt settles on the
// kind of tray once per process, at the first icon, so this test has a
// process of its own.
namespace {

// The test stands in for the tray's watcher. Qt's tray waits for the
// watcher's answers, so the watcher gives them from a thread of its own.
class WatcherThread
{
public:
    WatcherThread()
    {
        watcher->moveToThread(&thread);
        // Gone in its own thread, where the bus calls it.
        QObject::connect(&thread, &QThread::finished, watcher, &QObject::deleteLater);
        thread.start();
    }
    ~WatcherThread()
    {
        thread.quit();
        thread.wait();
    }

    bool start()
    {
        bool started = false;
        QMetaObject::invokeMethod(
            watcher, [&] { started = watcher->start(); }, Qt::BlockingQueuedConnection);
        return started;
    }

    StatusNotifierWatcher *watcher = new StatusNotifierWatcher;
    QThread thread;
};

TEST(GameTrayOnAStatusNotifierTray, ActivatingTheItemAsksForTheGame)
{
    WatcherThread tray;
    QStringList items;
    QObject::connect(tray.watcher, &StatusNotifierWatcher::StatusNotifierItemRegistered, qApp,
        [&](const QString &item) { items.append(item); });
    ASSERT_TRUE(tray.start()) << "no session bus, or its tray name is taken";

    QWidget game;
    QMenu menu;
    korvane::game::GameTray gameTray(&game, &menu, nullptr);
    int restoreRequests = 0;
    QObject::connect(
        &gameTray, &korvane::game::GameTray::restoreRequested, [&] { ++restoreRequests; });
    game.show();

    gameTray.hideGame();
    gameTray.showIcon();
    EXPECT_FALSE(game.isVisible());
    ASSERT_TRUE(waitUntil([&] { return !items.isEmpty(); }));
    const QString item = items.constLast();

    ASSERT_TRUE(tray.watcher->activate(item));
    EXPECT_TRUE(waitUntil([&] { return restoreRequests == 1; }));

    gameTray.showGame();
    gameTray.hideIcon();
    EXPECT_TRUE(game.isVisible());
    EXPECT_TRUE(waitUntil([&] {
        return !QDBusConnection::sessionBus().interface()->isServiceRegistered(item);
    })) << "the item is gone on return";
}

} // namespace
