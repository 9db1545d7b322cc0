// Updates as they reach players at scale: release folders made by
// scripts/release.sh from this build, served by nginx as an operator's static
// server serves them, and launchers installed by running the setup by hand,
// updating by themselves. What moves is counted at the server.

#include "support/cuttingrelay.h"
#include "support/files.h"
#include "support/setupprograms.h"
#include "support/staticserver.h"
#include "support/waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <random>

namespace {

std::string text(const CommandResult &result)
{
    return ("exit " + QString::number(result.exitCode) + "\n" + result.output + result.errors)
        .toStdString();
}

QString setupPath(const QString &version)
{
    return "setup/korvane-setup-" + version + ".bin";
}

// A copy of this build's folder whose launcher ships one more picture of
// incompressible bytes: a release that adds that much data.
QString buildWithNoise(const QTemporaryDir &dir, qint64 noiseBytes)
{
    const QString build = dir.filePath("build-with-noise");
    QDir().mkpath(build + "/bin/Resource");
    QFile::copy(QStringLiteral(KORVANE_BUILD_DIR) + "/CMakeCache.txt", build + "/CMakeCache.txt");
    for (const char *name : {"korvane", "korvane-sign"})
        QFile::link(binPath(name), build + "/bin/" + name);
    for (const QString &picture : QDir(binPath("Resource")).entryList({"*.png"}))
        QFile::copy(binPath("Resource/" + picture), build + "/bin/Resource/" + picture);
    std::mt19937_64 random(28);
    QByteArray noise(noiseBytes, '\0');
    for (char &byte : noise)
        byte = static_cast<char>(random());
    writeFile(build + "/bin/Resource/noise.png", noise);
    return build;
}

// An operator's release folder: releases made one after the other with
// release.sh, each setup signed and published with its block map.
class ReleaseFolder
{
public:
    explicit ReleaseFolder(const QString &path)
        : m_path(path)
    {
        QDir().mkpath(path);
    }

    QString path() const { return m_path; }
    QString file(const QString &relative) const { return m_path + "/" + relative; }

    // Empty on success, else what failed.
    std::string release(const QString &version, const QString &build, bool bundled,
        const QString &updaterServer, const QTemporaryDir &scratch) const
    {
        const QString conf = scratch.filePath("conf-" + version + ".ini");
        writeFile(conf,
            QStringLiteral("[URL]\nHomepage=about:blank\nEnterGame=/play/\n"
                           "VersionFile=version.txt\nUpdaterServer=%1\nGameSites=127.0.0.1\n"
                           "[Version]\nCurrent=0.0.0\n")
                .arg(updaterServer)
                .toUtf8());
        QStringList arguments {"--build", build, "--demo", "--key", KORVANE_DEMO_SIGNING_KEY,
            "--conf", conf, "--version", version, m_path};
        if (bundled)
            arguments.prepend("--bundle");
        const CommandResult released
            = runCommand(sourcePath("scripts/release.sh"), arguments, {}, {}, 1200000);
        return released.exitCode == 0 ? std::string() : text(released);
    }

    void offer(const QString &version, const QString &setup) const
    {
        writeFile(file("version.txt"), (version + "\n" + setup).toUtf8());
    }

    qint64 size(const QString &relative) const { return QFileInfo(file(relative)).size(); }

private:
    QString m_path;
};

// Made once for the suite: two folders, each served by its own nginx.
// "bundled": 1.0.0 and 1.0.1 of this build with its own Qt, the second
// changing nothing but the launcher's version. "lean": 2.0.0 of this build
// and 2.0.1, which adds 20 MB of incompressible data.
struct Releases
{
    static constexpr qint64 NoiseBytes = 20 * 1024 * 1024;

    QTemporaryDir dir;
    ReleaseFolder bundled {dir.filePath("bundled")};
    ReleaseFolder lean {dir.filePath("lean")};
    std::unique_ptr<StaticServer> bundledServer;
    std::unique_ptr<StaticServer> leanServer;
    std::string failure;

    Releases()
    {
        bundledServer = std::make_unique<StaticServer>(bundled.path());
        leanServer = std::make_unique<StaticServer>(lean.path());
        const QString build = QStringLiteral(KORVANE_BUILD_DIR);
        const QString noisy = buildWithNoise(dir, NoiseBytes);
        for (const auto &[folder, server, version, from, withRuntime] :
            {std::tuple {&bundled, bundledServer.get(), "1.0.0", build, true},
                std::tuple {&bundled, bundledServer.get(), "1.0.1", build, true},
                std::tuple {&lean, leanServer.get(), "2.0.0", build, false},
                std::tuple {&lean, leanServer.get(), "2.0.1", noisy, false}}) {
            failure = folder->release(version, from, withRuntime, server->address(), dir);
            if (!failure.empty())
                return;
        }
    }
};

Releases *releases = nullptr;

// The bytes the server sent of one file (its block map included), over every
// request for it.
qint64 bytesSentOf(const StaticServer &server, const QString &file)
{
    qint64 sent = 0;
    for (const StaticServer::Served &served : server.served()) {
        if (served.uri.startsWith("/" + file))
            sent += served.bodyBytesSent;
    }
    return sent;
}

class DifferentialUpdate : public testing::Test
{
protected:
    static void SetUpTestSuite() { releases = new Releases; }
    static void TearDownTestSuite()
    {
        delete releases;
        releases = nullptr;
    }

    void SetUp() override { ASSERT_EQ(releases->failure, ""); }

    void TearDown() override
    {
        if (launcher && launcher->state() != QProcess::NotRunning) {
            launcher->kill();
            launcher->waitForFinished();
        }
        InstalledLaunchers(prefix).killAll();
        waitUntil([&] { return installedLaunchers().isEmpty(); });
    }

    void install(const ReleaseFolder &folder, const QString &version)
    {
        const CommandResult result = home.runSetup(folder.file(setupPath(version)));
        ASSERT_EQ(result.exitCode, 0) << text(result);
        const DesktopEntry entry = DesktopEntry::read(home.desktopEntryFile());
        ASSERT_FALSE(entry.exec.isEmpty());
        exec = entry.exec;
        prefix = QDir(entry.path).canonicalPath();
        ASSERT_FALSE(prefix.isEmpty());
        ASSERT_TRUE(QFileInfo::exists(prefix + "/current/installed_setup.bin"))
            << "the installation keeps the setup it came from";
    }

    // Sends the installed launcher to another server, as a player's network
    // would route it.
    void askAt(const QString &updaterServer)
    {
        const QString conf = QFileInfo(prefix + "/conf.ini").canonicalFilePath();
        QByteArray text = readFile(conf);
        const qsizetype at = text.indexOf("UpdaterServer=");
        ASSERT_GE(at, 0);
        text.replace(at, text.indexOf('\n', at) - at, "UpdaterServer=" + updaterServer.toUtf8());
        ASSERT_TRUE(writeFile(conf, text));
    }

    // Starts the launcher from its menu entry and waits until it has updated
    // itself to the version and the new one runs.
    void updateTo(const QString &version)
    {
        launcher = std::make_unique<QProcess>();
        launcher->setProcessEnvironment(home.environment());
        launcher->setWorkingDirectory(prefix);
        launcher->setProcessChannelMode(QProcess::MergedChannels);
        launcher->start(exec.first(), exec.mid(1));
        ASSERT_TRUE(launcher->waitForStarted());
        ASSERT_TRUE(waitUntil(
            [&] {
                const QList<qint64> running = installedLaunchers();
                return running.size() == 1 && versionOf(running.first()).startsWith(version + ".");
            },
            180000))
            << "not updated to " << version.toStdString() << "; log:\n"
            << supportLog().toStdString();
    }

    QString supportLog() const { return QString::fromUtf8(readFile(home.supportLogFile())); }

    QList<qint64> installedLaunchers() const { return InstalledLaunchers(prefix).pids(); }
    QString versionOf(qint64 pid) const { return InstalledLaunchers(prefix).versionOf(pid); }

    PlayerHome home;
    QStringList exec;
    QString prefix;
    std::unique_ptr<QProcess> launcher;
};

TEST_F(DifferentialUpdate, ALauncherOnlyReleaseMovesOnlyTheBytesThatChanged)
{
    const ReleaseFolder &folder = releases->bundled;
    StaticServer &server = *releases->bundledServer;
    ASSERT_NO_FATAL_FAILURE(install(folder, "1.0.0"));
    folder.offer("1.0.1", setupPath("1.0.1"));
    ASSERT_NO_FATAL_FAILURE(updateTo("1.0.1"));

    const qint64 setupSize = folder.size(setupPath("1.0.1"));
    const qint64 sent = bytesSentOf(server, setupPath("1.0.1"));
    RecordProperty("setupBytes", QString::number(setupSize).toStdString());
    RecordProperty("bytesSent", QString::number(sent).toStdString());
    std::cout << "launcher-only release: " << sent << " of " << setupSize << " bytes sent\n";
    EXPECT_GT(sent, 0);
    EXPECT_LE(sent, setupSize * 2 / 100) << "of " << setupSize << "; log:\n"
                                         << supportLog().toStdString();
    EXPECT_TRUE(supportLog().contains("update: differential download done"));
}

TEST_F(DifferentialUpdate, TwentyMegabytesArriveWholeThoughTheFirstLargeAnswerIsCut)
{
    const ReleaseFolder &folder = releases->lean;
    StaticServer &server = *releases->leanServer;
    ASSERT_NO_FATAL_FAILURE(install(folder, "2.0.0"));
    CuttingRelay relay(server.port(), 8 * 1024 * 1024);
    ASSERT_NO_FATAL_FAILURE(askAt(relay.address()));
    const qint64 before = bytesSentOf(server, setupPath("2.0.1"));
    folder.offer("2.0.1", setupPath("2.0.1"));
    ASSERT_NO_FATAL_FAILURE(updateTo("2.0.1"));

    EXPECT_TRUE(relay.hasCut());
    const qint64 sent = bytesSentOf(server, setupPath("2.0.1")) - before;
    RecordProperty("bytesSent", QString::number(sent).toStdString());
    std::cout << "20 MB release through a cut: " << sent << " bytes sent, "
              << relay.bytesToClients() << " passed on to the launcher\n";
    EXPECT_LE(sent, Releases::NoiseBytes * 12 / 10 + 2 * 1024 * 1024) << supportLog().toStdString();
    EXPECT_LE(relay.bytesToClients(), Releases::NoiseBytes * 12 / 10 + 2 * 1024 * 1024);
}

// What a server or a player's folder may do to the differential path: each
// ends with the offered setup installed, fetched whole where the parts do
// not add up.
struct FallbackRow
{
    const char *name;
    // The setup offered: the published one, or a copy with the block map
    // named (none when empty) beside it.
    QString copyAs;
    QString mapOf;
    StaticServer::Ranges ranges;
    bool installedSetupRemoved;
};

void PrintTo(const FallbackRow &row, std::ostream *os)
{
    *os << row.name;
}

class Fallback : public DifferentialUpdate, public testing::WithParamInterface<FallbackRow>
{
};

TEST_P(Fallback, WhereThePartsDoNotAddUpTheWholeSetupIsInstalled)
{
    const FallbackRow &row = GetParam();
    const ReleaseFolder &folder = releases->lean;
    QString offered = setupPath("2.0.1");
    const qint64 setupSize = folder.size(offered);
    if (!row.copyAs.isEmpty()) {
        QDir().mkpath(QFileInfo(folder.file(row.copyAs)).path());
        QFile::remove(folder.file(row.copyAs));
        ASSERT_TRUE(QFile::copy(folder.file(offered), folder.file(row.copyAs)));
        QFile::remove(folder.file(row.copyAs + ".blockmap"));
        if (!row.mapOf.isEmpty()) {
            ASSERT_TRUE(QFile::copy(folder.file(row.mapOf), folder.file(row.copyAs + ".blockmap")));
        }
        offered = row.copyAs;
    }
    ASSERT_NO_FATAL_FAILURE(install(folder, "2.0.0"));
    if (row.installedSetupRemoved) {
        ASSERT_TRUE(QFile::remove(prefix + "/current/installed_setup.bin"));
    }
    StaticServer server(folder.path(), row.ranges);
    ASSERT_NO_FATAL_FAILURE(askAt(server.address()));
    folder.offer("2.0.1", offered);
    ASSERT_NO_FATAL_FAILURE(updateTo("2.0.1"));

    const qint64 sent = bytesSentOf(server, offered);
    EXPECT_GE(sent, setupSize) << "fetched whole";
    EXPECT_LE(sent, setupSize * 2) << supportLog().toStdString();
    EXPECT_TRUE(supportLog().contains("update: downloaded the setup:"))
        << supportLog().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, Fallback,
    testing::Values(
        FallbackRow {"ServerIgnoringRange", {}, {}, StaticServer::Ranges::Ignored, false},
        FallbackRow {"NoBlockMap", "setup/nomap/korvane-setup-2.0.1.bin", {},
            StaticServer::Ranges::Answered, false},
        // The map of the installed setup: every part is there, and put
        // together they are the old setup, signed for its own version.
        FallbackRow {"BlockMapOfAnotherSetup", "setup/lying/korvane-setup-2.0.1.bin",
            "setup/korvane-setup-2.0.0.bin.blockmap", StaticServer::Ranges::Answered, false},
        // Installed before setups were kept, or removed by the player.
        FallbackRow {"InstallationWithoutItsSetup", {}, {}, StaticServer::Ranges::Answered, true}),
    [](const testing::TestParamInfo<FallbackRow> &row) { return row.param.name; });

} // namespace
