#include "base/logfile.h"
#include "base/logrules.h"
#include "support/files.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace korvane::supportlog;

namespace {

TEST(SupportLogRules, TheFolderFollowsXdgStateHomeOnlyWhenItIsAnAbsolutePath)
{
    struct Case
    {
        const char *xdgStateHome;
        const char *expected;
    };
    const Case cases[] = {
        {"", "/home/player/.local/state/korvane"}, {"/var/state", "/var/state/korvane"},
        {"/home/player/.state", "/home/player/.state/korvane"},
        {"relative/state", "/home/player/.local/state/korvane"},
        {"~/state", "/home/player/.local/state/korvane"}, // no shell expands it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xdgStateHome);
        EXPECT_EQ(logDirectory(QString::fromUtf8(c.xdgStateHome), QStringLiteral("/home/player")),
            QString::fromUtf8(c.expected));
    }
}

TEST(SupportLogRules, EachEventIsOneLineWithItsTimeAndProcess)
{
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
    struct Case
    {
        const char *name;
        QString event;
        QString expectedText;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("start: launcher 1.2"), QStringLiteral("start: launcher 1.2")},
        {"Chinese", QStringLiteral("error box: 无法打开文件"),
            QStringLiteral("error box: 无法打开文件")},
        {"line breaks shown as escapes", QStringLiteral("first\nsecond\r\nthird"),
            QStringLiteral("first\\nsecond\\r\\nthird")},
        {"tab and other controls",
            QStringLiteral("a\tb\x01"
                           "c\x7f"
                           "d\u2028e"),
            QStringLiteral("a b?c?d?e")},
        {"empty", QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QString::fromUtf8(formatLogLine(when, 4242, c.event)),
            QStringLiteral("2026-03-04T05:06:07.089Z [4242] ") + c.expectedText + u'\n');
    }
    // A time in another zone is written in UTC.
    const QDateTime eastOfUtc(QDate(2026, 3, 4), QTime(13, 6, 7, 89), Qt::OffsetFromUTC, 8 * 3600);
    EXPECT_TRUE(formatLogLine(eastOfUtc, 1, "x").startsWith("2026-03-04T05:06:07.089Z [1] "));
}

TEST(SupportLogRules, ALongEventIsCutAndStaysOneLine)
{
    const QString line = QString::fromUtf8(
        formatLogLine(QDateTime::currentDateTimeUtc(), 1, QString(50000, u'x')));
    EXPECT_EQ(line.count(u'\n'), 1);
    EXPECT_TRUE(line.endsWith(QStringLiteral(" [cut]\n")));
    EXPECT_EQ(line.count(u'x'), MaxEventChars);
}

TEST(SupportLogRules, TheLogMovesAsideBeforeALineWouldPassTheCap)
{
    struct Case
    {
        qint64 logBytes;
        qint64 lineBytes;
        bool rotate;
    };
    const Case cases[] = {
        {0, 10, false},
        {0, 200, false}, // an empty log takes even a line bigger than the cap
        {50, 50, false},
        {90, 10, false}, // exactly at the cap
        {91, 10, true},
        {100, 1, true},
        {250, 10, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.logBytes << " + " << c.lineBytes);
        EXPECT_EQ(mustRotate(c.logBytes, c.lineBytes, 100), c.rotate);
    }
}

TEST(SupportLogRules, AnAddressKeepsSchemeHostPortAndPathOnly)
{
    struct Case
    {
        const char *address;
        const char *logged;
    };
    const Case cases[] = {
        {"https://game.example.com/login/index.html", "https://game.example.com/login/index.html"},
        {"https://game.example.com/play/?server=3&ticket=SECRET", "https://game.example.com/play/"},
        {"http://127.0.0.1:8731/home#access_token=SECRET", "http://127.0.0.1:8731/home"},
        {"https://player:SECRET@game.example.com/", "https://game.example.com/"},
        {"https://game.example.com", "https://game.example.com"},
        {"about:blank", "about:blank"},
        {"file:///home/player/page.html?x=SECRET", "file:///home/player/page.html"},
        {"data:text/html,<p>SECRET</p>", "data:"},
        {"javascript:alert('SECRET')", "javascript:"},
        {"version.txt", "version.txt"},
        {"updates/version.txt?key=SECRET", "updates/version.txt"},
        {"setup#SECRET", "setup"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(loggableAddress(QString::fromUtf8(c.address)), QString::fromUtf8(c.logged));
    }
}

class LogFileOnDisk : public testing::Test
{
protected:
    QString path() const { return m_dir.filePath("state/korvane/korvane.log"); }
    QList<QByteArray> lines(const QString &file) const
    {
        QList<QByteArray> all = readFile(file).split('\n');
        if (!all.isEmpty() && all.last().isEmpty())
            all.removeLast();
        return all;
    }

    QTemporaryDir m_dir;
};

TEST_F(LogFileOnDisk, CreatesItsFoldersForThePlayerAloneAndAppends)
{
    {
        korvane::LogFile log(path(), 1000);
        log.append("first\n");
    }
    korvane::LogFile again(path(), 1000);
    again.append("second\n");
    EXPECT_EQ(readFile(path()), QByteArray("first\nsecond\n"));
    EXPECT_EQ(QFile::permissions(path()) & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(QFile::permissions(m_dir.filePath("state/korvane"))
            & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
        0);
}

TEST_F(LogFileOnDisk, AFullLogMovesAsideAndOnlyOneOlderFileIsKept)
{
    korvane::LogFile log(path(), 100);
    for (int i = 0; i < 30; ++i)
        log.append(QByteArray("line ") + QByteArray::number(i).rightJustified(2, '0') + "\n");
    // Eight-byte lines: twelve to a file of at most a hundred bytes.
    EXPECT_EQ(lines(path()).size(), 30 - 24);
    EXPECT_EQ(lines(path()).first(), "line 24");
    EXPECT_EQ(lines(path() + ".1").size(), 12);
    EXPECT_EQ(lines(path() + ".1").first(), "line 12");
    EXPECT_LE(readFile(path() + ".1").size(), 100);
    EXPECT_FALSE(QFile::exists(path() + ".2"));
}

TEST_F(LogFileOnDisk, AFolderThatCannotBeMadeLosesTheLinesAndNothingElse)
{
    QFile blocker(m_dir.filePath("state"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder would be
    blocker.close();
    korvane::LogFile log(path(), 1000);
    log.append("lost\n");
    EXPECT_FALSE(QFile::exists(path()));
}

// Two writers on their own open files stand for two launchers, each with
// threads of its own; with a small cap the file also moves aside under them.
// Every line arrives whole, in one of the two files.
TEST_F(LogFileOnDisk, ConcurrentWritersNeverMixTheirLines)
{
    constexpr int Threads = 4;
    constexpr int LinesPerThread = 300;
    korvane::LogFile first(path(), 64 * 1024);
    korvane::LogFile second(path(), 64 * 1024);
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t) {
        writers.emplace_back([&, t] {
            korvane::LogFile &log = t % 2 ? first : second;
            const QByteArray filler(100 + t * 37, char('a' + t));
            for (int i = 0; i < LinesPerThread; ++i)
                log.append(
                    QByteArray::number(t) + " " + QByteArray::number(i) + " " + filler + "\n");
        });
    }
    for (std::thread &writer : writers)
        writer.join();

    const QList<QByteArray> all = lines(path() + ".1") + lines(path());
    const QRegularExpression whole(QStringLiteral("^(\\d) (\\d+) ([a-z]+)$"));
    for (const QByteArray &line : all) {
        const auto match = whole.match(QString::fromLatin1(line));
        ASSERT_TRUE(match.hasMatch()) << line.left(80).toStdString();
        const int t = match.captured(1).toInt();
        EXPECT_EQ(match.captured(3), QString(100 + t * 37, QChar(u'a' + t)));
    }
    EXPECT_TRUE(QFile::exists(path() + ".1")) << "the log moved aside on its way";
    // Two launchers that both find room for one more line may both add it.
    const int longestLine = 110 + (Threads - 1) * 37;
    EXPECT_LE(readFile(path()).size(), 64 * 1024 + longestLine);
}

} // namespace
