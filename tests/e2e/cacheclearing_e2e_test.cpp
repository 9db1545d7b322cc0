#include "browser/core/cachestore.h"
#include "support/files.h"
#include "support/pictures.h"
#include "support/playersession.h"
#include "support/waiting.h"
#include "support/xinput.h"

#include <QDirIterator>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using korvane::game::StripLayout;

// Game files a page keeps for a day, as operators serve them.
const QMap<QString, QString> LongLived {{"Cache-Control", "max-age=86400"}};

QByteArray pngPicture()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return pngBytes(image);
}

// A page that takes its script and picture as pages do, and tells when both
// have arrived.
QString pageWith(const QString &files, const QString &extra = QString())
{
    return QStringLiteral(R"(<!doctype html><html><body style="margin:0">
<script src="/%1.js"></script><img src="/%1.png">%2
<script>addEventListener('load', function () {
  fetch('/loaded?page=' + encodeURIComponent(location.pathname + location.search)
        + '&script=' + (window.%1Ran === true) + '&n=' + Math.random());
});</script></body></html>)")
        .arg(files, extra);
}

class CacheClearing : public testing::Test, protected PlayerSession
{
protected:
    void SetUp() override
    {
        for (const QString files : {"game", "home"}) {
            site.resource("/" + files + ".js",
                QStringLiteral("window.%1Ran = true;").arg(files).toUtf8(), "text/javascript",
                LongLived);
            site.resource("/" + files + ".png", pngPicture(), "image/png", LongLived);
        }
        site.page("/home",
            pageWith("home",
                R"(<a href="/play/?server=1" style="position:absolute; left:0; top:0;
                 width:150px; height:60px; display:block; background:#ccc">enter</a>)"));
        const QString gamePage = pageWith("game",
            R"(<a href="/play/?server=1&amp;page=2" style="position:absolute; left:0; top:0;
                 width:300px; height:200px; display:block; background:#ccc">next</a>)");
        TestSite::Answer game;
        game.body = gamePage.toUtf8();
        game.contentType = "text/html; charset=utf-8";
        game.headers = {{"Cache-Control", "no-store"}, {"Set-Cookie", "session=kept; Path=/"}};
        site.answer("/play/", game);
        site.page("/loaded", "");
        start("/home", "/loaded");
    }

    // How often the server was asked for each of a page's two files.
    QPair<int, int> fetched(const QString &files)
    {
        return {site.count("GET", "/" + files + ".js"), site.count("GET", "/" + files + ".png")};
    }

    int loads() { return site.requestsTo("/loaded"); }

    // Waits until the page has loaded once more than it had, with its script run.
    void waitForLoad(int loadsBefore)
    {
        ASSERT_TRUE(waitUntil([&] { return loads() > loadsBefore; }, 20000)) << describe();
        EXPECT_TRUE(site.lastQuery("/loaded").contains("script=true"));
    }

    void enterGame()
    {
        const int before = loads();
        clickInPage({40, 20});
        ASSERT_TRUE(waitUntil([&] { return gameShownOverWorkArea(); })) << describe();
        waitForLoad(before);
    }

    // Answers the clearing's notice; the page must not have loaded again.
    void closeNotice()
    {
        const int before = loads();
        xcb_window_t notice = 0;
        ASSERT_TRUE(waitUntil([&] { return (notice = windows().messageBox()); }));
        xinput::key("Return");
        ASSERT_TRUE(waitUntil([&] { return !x.isViewable(notice); }));
        EXPECT_EQ(loads(), before) << "the clearing itself reloads nothing";
    }

    void clearFromStrip()
    {
        const QPoint plain = stripButton(&StripLayout::clearCacheLeft, 78);
        xinput::moveTo(plain); // the highlighted twin takes the click
        xinput::click(plain);
        closeNotice();
    }

    void clearFromTray()
    {
        xinput::key("F10");
        ASSERT_TRUE(waitUntil([&] { return !gameWindow() && trayIcon(); }));
        ASSERT_TRUE(openTrayMenu());
        xinput::key("Down"); // the first item, "清理缓存"
        xinput::key("Return");
        closeNotice();
        xinput::key("F10");
        ASSERT_TRUE(waitUntil([&] { return gameWindow() && !trayIcon(); }));
    }

    void pressF5()
    {
        ASSERT_TRUE(activateMainForm()) << describe();
        xinput::key("F5");
    }
};

// After a clearing, the next load of each pane takes every file from the
// server again, whatever starts it, and carries the login; without one, the
// engine's copies serve.
TEST_F(CacheClearing, TheNextLoadOfEachPaneFetchesEveryFileAnew)
{
    enterGame();
    const QPair<int, int> first = fetched("game");
    ASSERT_EQ(first, qMakePair(1, 1));

    const auto expectFetchedAgain = [&](const QPair<int, int> before, const char *how) {
        EXPECT_EQ(fetched("game"), qMakePair(before.first + 1, before.second + 1)) << how;
        for (const TestSite::Request &request : site.requests()) {
            if (request.target == "/game.js") {
                EXPECT_TRUE(request.cookie.contains("session=kept")) << how;
            }
        }
    };

    int before = loads();
    xinput::click(stripButton(&StripLayout::refreshLeft, 78));
    waitForLoad(before);
    ASSERT_EQ(fetched("game"), first) << "kept files serve a refresh";

    struct Step
    {
        const char *name;
        std::function<void()> clear;
        std::function<void()> load;
    };
    const Step steps[] = {
        {"refresh button", [&] { clearFromStrip(); },
            [&] { xinput::click(stripButton(&StripLayout::refreshLeft, 78)); }},
        {"F5", [&] { clearFromTray(); }, [&] { pressF5(); }},
        {"a link in the game", [&] { clearFromStrip(); },
            [&] { xinput::click(x.geometry(gameWindow()).topLeft() + QPoint(100, 100)); }},
        {"entering the game again", [&] { clearFromTray(); },
            [&] {
                xinput::click(stripButton(&StripLayout::xuanfuLeft, 59));
                ASSERT_TRUE(waitUntil([&] { return titledWindow("选服确认") != 0; }));
                xinput::key("Return");
                ASSERT_TRUE(waitUntil([&] { return form1() && !gameWindow(); }));
                clickInPage({40, 20});
            }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const QPair<int, int> files = fetched("game");
        step.clear();
        EXPECT_EQ(fetched("game"), files) << "nothing fetched before the next load";
        before = loads();
        step.load();
        waitForLoad(before);
        expectFetchedAgain(files, step.name);
    }

    // The launcher's page has not loaded since the clearings: its next load,
    // F5 while it shows, fetches its files anew too.
    xinput::click(stripButton(&StripLayout::xuanfuLeft, 59));
    ASSERT_TRUE(waitUntil([&] { return titledWindow("选服确认") != 0; }));
    xinput::key("Return");
    ASSERT_TRUE(waitUntil([&] { return form1() && !gameWindow(); }));
    const QPair<int, int> home = fetched("home");
    before = loads();
    pressF5();
    waitForLoad(before);
    EXPECT_EQ(fetched("home"), qMakePair(home.first + 1, home.second + 1));

    // Fetched anew once: the files are kept again.
    before = loads();
    pressF5();
    waitForLoad(before);
    EXPECT_EQ(fetched("home"), qMakePair(home.first + 1, home.second + 1));
}

class EmptyCache : public testing::Test, protected PlayerSession
{
protected:
    QStringList cacheEntryFiles()
    {
        QStringList files;
        QDirIterator walk(
            installation.homeDirectory() + "/cache", QDir::Files, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString file = walk.next();
            if (korvane::isCacheEntryFile(file.section('/', -1).toStdString()))
                files.append(file);
        }
        return files;
    }

    // For a failure message: what each cache entry is for. An entry file
    // starts with a 24-byte header whose fourth field is the key's length,
    // and the key follows it.
    std::string cachedKeys()
    {
        QStringList keys;
        for (const QString &file : cacheEntryFiles()) {
            const QByteArray bytes = readFile(file);
            const quint32 length
                = bytes.size() >= 24 ? qFromLittleEndian<quint32>(bytes.constData() + 12) : 0;
            keys.append(QString::fromLatin1(bytes.mid(24, qMin<qsizetype>(length, 512))));
        }
        return keys.join(u' ').toStdString();
    }

    // For a failure message: what the pages asked the site for.
    std::string requestedTargets()
    {
        QStringList targets;
        for (const TestSite::Request &request : site.requests())
            targets.append(request.target);
        return targets.join(u' ').toStdString();
    }
};

// A game whose files are never cached leaves nothing to delete: the player is
// told it is done all the same, and the game stays as it was.
TEST_F(EmptyCache, StillShowsTheNotice)
{
    // Every answer the pages get is one the cache may not keep, unanswered
    // ones (a 404 for the icon) included.
    for (const char *path : {"/loaded", "/gamesize", "/pressed", "/favicon.ico"})
        site.page(path, "");
    ASSERT_NO_FATAL_FAILURE(startPlainGame());
    ASSERT_NO_FATAL_FAILURE(enterPlainGame());
    ASSERT_TRUE(waitUntil([&] { return gameHeight() > 0; })) << "the game page never loaded";
    // A request still under way has an entry until its answer, which the
    // cache may not keep, dooms it.
    ASSERT_TRUE(waitUntil([&] { return cacheEntryFiles().isEmpty(); }))
        << "the cache holds entries already: " << cachedKeys()
        << "; requested: " << requestedTargets();
    const int gameLoads = site.requestsTo("/gamesize");

    const QPoint plain = stripButton(&StripLayout::clearCacheLeft, 78);
    xinput::moveTo(plain); // the highlighted twin takes the click
    xinput::click(plain);
    xcb_window_t notice = 0;
    ASSERT_TRUE(waitUntil([&] { return (notice = windows().messageBox()); })) << describe();
    xinput::key("Return");
    ASSERT_TRUE(waitUntil([&] { return !x.isViewable(notice); }));
    EXPECT_TRUE(gameShownOverWorkArea());
    EXPECT_EQ(site.requestsTo("/gamesize"), gameLoads) << "the game page was left alone";
}

} // namespace
