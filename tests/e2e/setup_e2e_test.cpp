// Installing and updating the launcher as a player and an operator do: setup
// programs made by scripts/make-setup.sh from this build, the demo server
// serving a release folder, a private HOME with its own XDG folders, and the
// launcher started as its menu entry says (its Exec in its Path).

#include "launcher/core/launcherlayout.h"
#include "support/files.h"
#include "support/programwindows.h"
#include "support/setupprograms.h"
#include "support/waiting.h"
#include "support/xinput.h"
#include "support/xprobe.h"
#include "updater/core/signedsetup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <memory>
#include <ostream>

// Readable failure messages for lists of files.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString VersionTarget = QStringLiteral("/update/version.txt");
const QString SetupTarget = QStringLiteral("/update/setup/korvane-setup-1.0.1.bin");
const QString OldSetupTarget = QStringLiteral("/update/setup/korvane-setup-1.0.0.bin");
// release.sh publishes each setup's block map beside it: a launcher reads it
// once at each download, and then asks for the setup's bytes it lacks.
const QString BlockMap = QStringLiteral(".blockmap");

std::string text(const CommandResult &result)
{
    return ("exit " + QString::number(result.exitCode) + "\n" + result.output + result.errors)
        .toStdString();
}

// korvane-demo-server serving a release folder, with every request logged.
class DemoServer
{
public:
    explicit DemoServer(const QString &releaseDir)
    {
        m_process.start(binPath("korvane-demo-server"),
            {"--port", "0", "--update-dir", releaseDir, "--verbose"});
        waitUntil([&] { return m_process.canReadLine(); }, 10000);
        const auto match = QRegularExpression(R"(127\.0\.0\.1:(\d+)/)")
                               .match(QString::fromUtf8(m_process.readLine()));
        m_port = match.hasMatch() ? match.captured(1).toInt() : 0;
    }
    ~DemoServer()
    {
        m_process.terminate();
        m_process.waitForFinished();
    }

    int port() const { return m_port; }

    // How often the target was answered with 200.
    int answered(const QString &target) { return count("GET " + target + " -> 200\n"); }

    // How often bytes of the target were sent: whole (200) or a range (206).
    int fetched(const QString &target)
    {
        return answered(target) + count("GET " + target + " -> 206\n");
    }

    // How often the page reported its load: "login" for the login page, which
    // a player without the site's cookie is sent to, "servers" for the list
    // that only a logged-in player sees.
    int loads(const QString &page)
    {
        QProcess curl;
        curl.start("curl", {"-s", QStringLiteral("http://127.0.0.1:%1/api/events").arg(m_port)});
        curl.waitForFinished();
        int count = 0;
        for (const QByteArray &line : curl.readAllStandardOutput().split('\n'))
            count += line.startsWith(page.toUtf8() + " ");
        return count;
    }

private:
    int count(const QString &line)
    {
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log.count(line);
    }

    QProcess m_process;
    int m_port = 0;
    QString m_log;
};

// Made once: the operator's release folder as scripts/release.sh leaves it
// after releasing 1.0.0 and then 1.0.1 of this build, served by one demo
// server so that the player's login lives on. Players install by running
// the signed setup programs by hand.
struct Releases
{
    QTemporaryDir dir;
    QString releaseDir = dir.filePath("release");
    QString setup100 = releaseDir + "/setup/korvane-setup-1.0.0.bin";
    QString setup101 = releaseDir + "/setup/korvane-setup-1.0.1.bin";
    // The version file release.sh wrote for 1.0.1.
    QByteArray releasedVersionFile;
    std::unique_ptr<DemoServer> server;
    std::string failure;

    Releases()
    {
        QDir().mkpath(releaseDir + "/setup");
        server = std::make_unique<DemoServer>(releaseDir);
        if (!server->port()) {
            failure = "the demo server did not start";
            return;
        }
        const QString conf = dir.filePath("conf.ini");
        writeFile(conf,
            QStringLiteral("[URL]\nHomepage=http://127.0.0.1:%1/servers\nEnterGame=/play/\n"
                           "VersionFile=version.txt\nUpdaterServer=http://127.0.0.1:%1/update\n"
                           "[Version]\nCurrent=0.0.0\n")
                .arg(server->port())
                .toUtf8());
        for (const char *version : {"1.0.0", "1.0.1"}) {
            const CommandResult released = runCommand(sourcePath("scripts/release.sh"),
                {"--build", KORVANE_BUILD_DIR, "--demo", "--key", KORVANE_DEMO_SIGNING_KEY,
                    "--conf", conf, "--version", version, releaseDir});
            if (released.exitCode != 0) {
                failure = text(released);
                return;
            }
        }
        releasedVersionFile = readFile(releaseDir + "/version.txt");
    }

    // Offers the version with the setup program released for setupVersion.
    void offer(const QByteArray &version, const QByteArray &setupVersion = {}) const
    {
        writeFile(releaseDir + "/version.txt",
            version + "\nsetup/korvane-setup-" + (setupVersion.isEmpty() ? version : setupVersion)
                + ".bin");
    }
    void publishReleasedVersionFile() const
    {
        writeFile(releaseDir + "/version.txt", releasedVersionFile);
    }
    qint64 signedSetupSize() const { return QFileInfo(setup101).size(); }
};

Releases *releases = nullptr;

class Setup : public testing::Test
{
protected:
    static void SetUpTestSuite() { releases = new Releases; }
    static void TearDownTestSuite()
    {
        delete releases;
        releases = nullptr;
    }

    void SetUp() override
    {
        ASSERT_EQ(releases->failure, "");
        releases->offer("1.0.0");
    }

    void TearDown() override
    {
        if (launcher && launcher->state() != QProcess::NotRunning) {
            launcher->kill();
            launcher->waitForFinished();
        }
        InstalledLaunchers(prefix).killAll();
        waitUntil([&] { return installedLaunchers().isEmpty(); });
    }

    void install()
    {
        const CommandResult result = home.runSetup(releases->setup100);
        ASSERT_EQ(result.exitCode, 0) << text(result);
        entry = DesktopEntry::read(home.desktopEntryFile());
        ASSERT_FALSE(entry.exec.isEmpty());
        prefix = QDir(entry.path).canonicalPath();
        ASSERT_FALSE(prefix.isEmpty());
    }

    // As a desktop starts a menu entry: Exec, in Path; or in another working
    // folder, as a terminal would start it.
    std::unique_ptr<QProcess> startLauncher(const QString &workingDirectory = QString())
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(home.environment());
        process->setWorkingDirectory(workingDirectory.isEmpty() ? entry.path : workingDirectory);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(entry.exec.first(), entry.exec.mid(1));
        return process;
    }
    void startFromMenu(const QString &workingDirectory = QString())
    {
        launcher = startLauncher(workingDirectory);
        ASSERT_TRUE(launcher->waitForStarted());
    }

    QString launcherOutput() { return m_output += QString::fromUtf8(launcher->readAll()); }

    // Processes that run one of the installed versions' programs.
    QList<qint64> installedLaunchers() const { return InstalledLaunchers(prefix).pids(); }
    QString versionOf(qint64 pid) const { return InstalledLaunchers(prefix).versionOf(pid); }

    QString currentVersion() const { return QFile::symLinkTarget(prefix + "/current"); }

    // Launchers run the offered version, each from a version folder that is
    // there, and the installation is whole: current names one of them.
    bool allRunning(const QList<qint64> &pids, const QString &version) const
    {
        for (qint64 pid : pids) {
            const QString folder = versionOf(pid);
            if (!folder.startsWith(version + ".")
                || !QFileInfo(prefix + "/versions/" + folder + "/korvane").isExecutable())
                return false;
        }
        return QFileInfo(currentVersion()).fileName().startsWith(version + ".")
            && QFileInfo(prefix + "/korvane").isExecutable()
            && readFile(prefix + "/conf.ini").contains("\nCurrent=" + version.toUtf8() + "\n");
    }

    bool launcherShown(qint64 pid) { return ProgramWindows(x, pid).launcherShown(); }
    bool progressShown(qint64 pid) { return ProgramWindows(x, pid).progressShown(); }
    xcb_window_t mainForm(qint64 pid) { return ProgramWindows(x, pid).mainForm(); }

    // Logs in on the launcher page as a player does, so that the site keeps
    // its cookie; then ends the launcher.
    void logIn()
    {
        DemoServer &server = *releases->server;
        const int loginPages = server.loads("login");
        const int serverLists = server.loads("servers");
        ASSERT_NO_FATAL_FAILURE(startFromMenu());
        const qint64 pid = launcher->processId();
        ASSERT_TRUE(waitUntil(
            [&] { return launcherShown(pid) && server.loads("login") > loginPages; }, 30000))
            << launcherOutput().toStdString();
        // The page's first field has the focus: name, password, Enter.
        xinput::click(korvane::launcher::BrowserPane.topLeft() + QPoint(15, 14));
        xinput::run({"key", "Tab"});
        xinput::run({"type", "player1"});
        xinput::run({"key", "Tab"});
        xinput::run({"type", "secret"});
        xinput::key("Return");
        ASSERT_TRUE(waitUntil([&] { return server.loads("servers") > serverLists; }, 20000));
        // The engine writes its cookies to disk in batches, about every 30 s, and
        // a launcher that ends right after the login can take it along. What
        // this test follows is the login after an update, so it starts from a
        // login that has reached the disk.
        const QString cookies = home.dataHome() + "/korvane/QtWebEngine/korvane/Cookies";
        ASSERT_TRUE(
            waitUntil([&] { return readFile(cookies).contains("korvane_session"); }, 60000));
        x.requestClose(mainForm(pid));
        ASSERT_TRUE(waitUntil([&] { return launcher->state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(launcher->exitCode(), 0);
    }

    // Engine helpers and launchers left in this test's session: the launchers
    // the test starts run here, the restarted ones in sessions of their own.
    QStringList programsLeftInThisSession() const
    {
        QStringList left;
        const pid_t session = getsid(0);
        for (const QString &name : QDir("/proc").entryList(QDir::Dirs)) {
            bool isNumber = false;
            const pid_t pid = name.toInt(&isNumber);
            if (!isNumber || getsid(pid) != session)
                continue;
            const QString exe = QFile::symLinkTarget("/proc/" + name + "/exe");
            if (exe.endsWith("/QtWebEngineProcess") || exe.endsWith("/korvane")) {
                const QByteArray command = readFile("/proc/" + name + "/cmdline");
                left.append(name + " " + QString::fromUtf8(command).replace(QChar(0), ' '));
            }
        }
        return left;
    }

    PlayerHome home;
    DesktopEntry entry;
    QString prefix;
    XProbe x;
    std::unique_ptr<QProcess> launcher;

private:
    QString m_output;
};

TEST_F(Setup, AnOfferedVersionIsInstalledAndStartedInPlaceOfTheRunningOne)
{
    DemoServer &server = *releases->server;
    ASSERT_NO_FATAL_FAILURE(install());
    const QString installed = currentVersion();
    ASSERT_TRUE(installed.contains("/versions/1.0.0.")) << installed.toStdString();
    // Each version keeps the setup it came from, run by hand or handed over
    // by the launcher, for the next update to start from.
    EXPECT_EQ(readFile(installed + "/installed_setup.bin"), readFile(releases->setup100));
    ASSERT_NO_FATAL_FAILURE(logIn());

    // Published as release.sh wrote it: as the launcher reads it, with no
    // CR and no final line end.
    EXPECT_EQ(releases->releasedVersionFile, "1.0.1\nsetup/korvane-setup-1.0.1.bin");
    releases->publishReleasedVersionFile();
    const int setupFetches = server.fetched(SetupTarget);
    const int mapReads = server.answered(SetupTarget + BlockMap);
    const int serverLists = server.loads("servers");
    ASSERT_NO_FATAL_FAILURE(startFromMenu());
    const qint64 oldPid = launcher->processId();

    // The old launcher is asked to end and does; the new one starts by itself.
    ASSERT_TRUE(waitUntil([&] { return launcher->state() == QProcess::NotRunning; }, 60000))
        << launcherOutput().toStdString();
    EXPECT_EQ(launcher->exitCode(), 0) << launcherOutput().toStdString();
    EXPECT_EQ(server.answered(SetupTarget + BlockMap), mapReads + 1);
    EXPECT_GT(server.fetched(SetupTarget), setupFetches);
    const int fetchesForTheUpdate = server.fetched(SetupTarget);
    qint64 newPid = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<qint64> running = installedLaunchers();
            newPid = running.size() == 1 ? running.first() : 0;
            return newPid != 0 && newPid != oldPid;
        },
        30000))
        << launcherOutput().toStdString();
    EXPECT_TRUE(versionOf(newPid).startsWith("1.0.1.")) << versionOf(newPid).toStdString();
    EXPECT_TRUE(readFile(prefix + "/conf.ini").contains("\nCurrent=1.0.1\n"));
    // The setup the launcher handed over (its signature checked and cut off)
    // stays with the version it installed, and it alone: the old version's
    // folder, left for a launcher still running it, keeps no setup.
    const QByteArray kept = readFile(currentVersion() + "/installed_setup.bin");
    EXPECT_EQ(kept.size(), releases->signedSetupSize() - qint64(korvane::updater::TrailerSize));
    EXPECT_TRUE(readFile(releases->setup101).startsWith(kept));
    EXPECT_FALSE(QFileInfo::exists(installed + "/lastest_setup.exe"));
    EXPECT_FALSE(QFileInfo::exists(installed + "/installed_setup.bin"));
    // Its launcher page, reached with the player's cookie: the server list.
    EXPECT_TRUE(waitUntil(
        [&] { return launcherShown(newPid) && server.loads("servers") > serverLists; }, 30000));
    // The old launcher's page may have reached the list too before the hand-over
    // ended it: at most once for each launcher.
    EXPECT_LE(server.loads("servers"), serverLists + 2);
    EXPECT_TRUE(waitUntil([&] { return programsLeftInThisSession().isEmpty(); }, 20000))
        << programsLeftInThisSession().join('\n').toStdString();

    // A second start finds nothing new.
    kill(static_cast<pid_t>(newPid), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return installedLaunchers().isEmpty(); }, 20000));
    const int versionChecks = server.answered(VersionTarget);
    ASSERT_NO_FATAL_FAILURE(startFromMenu());
    const qint64 secondPid = launcher->processId();
    ASSERT_TRUE(waitUntil(
        [&] { return launcherShown(secondPid) && server.answered(VersionTarget) > versionChecks; },
        30000));
    EXPECT_TRUE(versionOf(secondPid).startsWith("1.0.1."));
    // Waits for nothing to happen: the launcher stays, with no hand-over. Its
    // version check is answered (above), and a download would hide it at once:
    // a second is many times that.
    EXPECT_FALSE(waitUntil([&] { return !launcherShown(secondPid); }, 1000));
    EXPECT_EQ(server.fetched(SetupTarget), fetchesForTheUpdate);
    EXPECT_EQ(server.answered(SetupTarget + BlockMap), mapReads + 1);
    EXPECT_FALSE(progressShown(secondPid));
    x.requestClose(mainForm(secondPid));
    ASSERT_TRUE(waitUntil([&] { return launcher->state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(launcher->exitCode(), 0);

    // Uninstalled after real runs, nothing of the program is left but the
    // player's profile: the engine's data and cache, and the support log the
    // player may still send. The graphics driver's shader cache belongs to
    // every program that draws with OpenGL.
    const CommandResult uninstalled = home.runSetup(releases->setup100, {"--uninstall"});
    ASSERT_EQ(uninstalled.exitCode, 0) << text(uninstalled);
    QStringList left;
    for (const QString &path : fileTree(home.path())) {
        const QFileInfo info(home.path() + "/" + path);
        if ((info.isFile() || info.isSymLink()) && !path.startsWith("data/korvane/QtWebEngine/")
            && !path.startsWith("cache/korvane/QtWebEngine/")
            && !path.startsWith("cache/mesa_shader_cache/") && path != "state/korvane/korvane.log")
            left.append(path);
    }
    EXPECT_EQ(left, QStringList());
    EXPECT_EQ(QDir(prefix).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {"QtWebEngine"});
}

// Players run several accounts side by side: two launchers of one
// installation, the second started as the first asks for the version file,
// are offered the same update.
TEST_F(Setup, TwoLaunchersOfferedTheSameUpdateBothEndOnTheNewVersion)
{
    DemoServer &server = *releases->server;
    ASSERT_NO_FATAL_FAILURE(install());
    releases->offer("1.0.1");
    const int versionChecks = server.answered(VersionTarget);
    ASSERT_NO_FATAL_FAILURE(startFromMenu());
    ASSERT_TRUE(waitUntil([&] { return server.answered(VersionTarget) > versionChecks; }, 30000))
        << launcherOutput().toStdString();
    const std::unique_ptr<QProcess> second = startLauncher();
    ASSERT_TRUE(second->waitForStarted());
    const QList<qint64> old = {launcher->processId(), second->processId()};

    // Both old launchers end; two new ones run the new version.
    QList<qint64> running;
    QString secondOutput;
    const bool ended = waitUntil(
        [&] {
            secondOutput += QString::fromUtf8(second->readAll());
            running = installedLaunchers();
            return launcher->state() == QProcess::NotRunning
                && second->state() == QProcess::NotRunning && running.size() == 2
                && allRunning(running, "1.0.1");
        },
        180000);
    const std::string outputs = launcherOutput().toStdString() + "\n-- second:\n"
        + secondOutput.toStdString() + "\n-- running: " + std::to_string(running.size());
    if (second->state() != QProcess::NotRunning) {
        second->kill();
        second->waitForFinished();
    }
    ASSERT_TRUE(ended) << outputs;
    EXPECT_EQ(launcher->exitCode(), 0) << outputs;
    EXPECT_EQ(second->exitCode(), 0) << outputs;
    for (qint64 pid : running)
        EXPECT_FALSE(old.contains(pid));
    EXPECT_TRUE(
        waitUntil([&] { return launcherShown(running[0]) && launcherShown(running[1]); }, 30000));
    // Every version folder left is whole.
    const QString versions = prefix + "/versions";
    for (const QString &folder : QDir(versions).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        EXPECT_TRUE(QFileInfo(versions + "/" + folder + "/korvane").isExecutable())
            << folder.toStdString();
}

// Started from a terminal in a folder that holds a script of the same name,
// the launcher still hands over to its own installation's script.
TEST_F(Setup, ALauncherStartedInAnotherFolderRunsItsOwnInstallationsScript)
{
    ASSERT_NO_FATAL_FAILURE(install());
    QTemporaryDir elsewhere;
    const QString mark = elsewhere.filePath("the-wrong-script-ran");
    ASSERT_TRUE(writeFile(
        elsewhere.filePath("reinstall.sh"), "#!/bin/sh\ntouch '" + mark.toUtf8() + "'\nexit 0\n"));
    ASSERT_TRUE(QFile::setPermissions(elsewhere.filePath("reinstall.sh"),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    releases->offer("1.0.1");
    ASSERT_NO_FATAL_FAILURE(startFromMenu(elsewhere.path()));
    qint64 restarted = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<qint64> running = installedLaunchers();
            restarted = running.size() == 1 ? running.first() : 0;
            return launcher->state() == QProcess::NotRunning && restarted != 0
                && allRunning(running, "1.0.1");
        },
        60000))
        << launcherOutput().toStdString();
    EXPECT_EQ(launcher->exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(mark));
    EXPECT_TRUE(waitUntil([&] { return launcherShown(restarted); }, 30000));
}

// The disk fills up half way through the new version's files: a small file
// system holds the installed versions.
TEST_F(Setup, AnInstallationThatFailsHalfWayLeavesTheOldVersionWholeAndStartable)
{
    DemoServer &server = *releases->server;
    const QString versions = home.defaultPrefix() + "/versions";
    QDir().mkpath(versions);
    if (runCommand("mount", {"-t", "tmpfs", "-o", "size=256m", "tmpfs", versions}).exitCode != 0)
        GTEST_SKIP() << "this machine lets the test mount no file system";
    ASSERT_NO_FATAL_FAILURE(install());
    const QString installed = currentVersion();
    const QByteArray program = readFile(prefix + "/korvane");
    const QByteArray conf = readFile(prefix + "/conf.ini");
    const QStringList tree = fileTree(installed);

    // Room for the download and for half of the new program beside the rest
    // of its files; the copy of its setup would come after them.
    const QStorageInfo storage(versions);
    const qint64 used = storage.bytesTotal() - storage.bytesFree();
    const qint64 kept = QFileInfo(installed + "/installed_setup.bin").size();
    const qint64 room
        = used + releases->signedSetupSize() + (used - kept - program.size()) + program.size() / 2;
    ASSERT_EQ(
        runCommand("mount", {"-o", "remount,size=" + QString::number(room), versions}).exitCode, 0);

    releases->offer("1.0.1");
    ASSERT_NO_FATAL_FAILURE(startFromMenu());
    const qint64 pid = launcher->processId();
    ASSERT_TRUE(waitUntil([&] { return launcherOutput().contains("korvane setup: "); }, 60000))
        << launcherOutput().toStdString();
    EXPECT_TRUE(launcherOutput().contains("is the disk full?")) << launcherOutput().toStdString();
    // The failed installation asked nothing of the old launcher.
    EXPECT_EQ(launcher->state(), QProcess::Running);
    x.requestClose(mainForm(pid));
    ASSERT_TRUE(waitUntil([&] { return launcher->state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(installedLaunchers(), QList<qint64>());

    EXPECT_EQ(currentVersion(), installed);
    EXPECT_EQ(readFile(prefix + "/korvane"), program);
    EXPECT_EQ(readFile(prefix + "/conf.ini"), conf);
    QStringList left = fileTree(installed);
    left.removeAll("lastest_setup.exe");
    EXPECT_EQ(left, tree);
    EXPECT_EQ(QDir(versions).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {QFileInfo(installed).fileName()});

    // Until the operator mends the release, 1.0.0 is what the player starts.
    releases->offer("1.0.0");
    const int versionChecks = server.answered(VersionTarget);
    ASSERT_NO_FATAL_FAILURE(startFromMenu());
    const qint64 again = launcher->processId();
    EXPECT_TRUE(waitUntil(
        [&] { return launcherShown(again) && server.answered(VersionTarget) > versionChecks; },
        30000));
    EXPECT_EQ(
        QStringLiteral("versions/") + versionOf(again), QDir(prefix).relativeFilePath(installed));
    x.requestClose(mainForm(again));
    ASSERT_TRUE(waitUntil([&] { return launcher->state() == QProcess::NotRunning; }, 20000));
    runCommand("umount", {versions});
}

// With 1.0.1 installed, a network attacker offers 1.0.9 with the validly
// signed setup of 1.0.0: it is downloaded once and refused, and the player
// keeps 1.0.1 and its launcher.
TEST_F(Setup, AnOldSetupOfferedAsANewerVersionIsRefusedAndTheInstallationStays)
{
    DemoServer &server = *releases->server;
    const CommandResult result = home.runSetup(releases->setup101);
    ASSERT_EQ(result.exitCode, 0) << text(result);
    entry = DesktopEntry::read(home.desktopEntryFile());
    ASSERT_FALSE(entry.exec.isEmpty());
    prefix = QDir(entry.path).canonicalPath();
    const QString installed = currentVersion();
    ASSERT_TRUE(installed.contains("/versions/1.0.1.")) << installed.toStdString();

    releases->offer("1.0.9", "1.0.0");
    const int setupFetches = server.fetched(OldSetupTarget);
    ASSERT_NO_FATAL_FAILURE(startFromMenu());
    const qint64 pid = launcher->processId();
    // Refused as put together from parts, then as downloaded whole: the
    // launcher comes back once both are over.
    const auto givenBack = [&] {
        return readFile(home.supportLogFile())
            .contains("update: failed; the launcher is shown again");
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            return server.fetched(OldSetupTarget) > setupFetches && givenBack()
                && launcherShown(pid) && !progressShown(pid);
        },
        30000))
        << launcherOutput().toStdString();
    EXPECT_EQ(
        readFile(home.supportLogFile()).count("refused: signed for version 1.0.0, not 1.0.9"), 2);
    const int fetchesForTheDownload = server.fetched(OldSetupTarget);
    // Waits for nothing to happen: no further download, and the launcher
    // stays. A retry would follow the refusal at once; three seconds also
    // cover a start of the request on a machine busy with the setup's tests.
    EXPECT_FALSE(waitUntil(
        [&] {
            return server.fetched(OldSetupTarget) > fetchesForTheDownload || !launcherShown(pid);
        },
        3000))
        << "downloaded again or the launcher went";
    EXPECT_EQ(currentVersion(), installed);
    EXPECT_TRUE(readFile(prefix + "/conf.ini").contains("\nCurrent=1.0.1\n"));
    EXPECT_FALSE(QFileInfo::exists(installed + "/lastest_setup.exe"));
    EXPECT_EQ(installedLaunchers(), QList<qint64> {pid});

    x.requestClose(mainForm(pid));
    ASSERT_TRUE(waitUntil([&] { return launcher->state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(launcher->exitCode(), 0);
    EXPECT_EQ(server.fetched(OldSetupTarget), fetchesForTheDownload);
}

// The launcher exactly as a build configured without keys makes it.
TEST_F(Setup, ALauncherThatTrustsNoKeyRefusesADemoSignedSetupAndHandsNothingOver)
{
    DemoServer &server = *releases->server;
    ASSERT_NO_FATAL_FAILURE(install());
    const QString installed = currentVersion();
    ASSERT_TRUE(QFile::remove(installed + "/korvane"));
    ASSERT_TRUE(QFile::copy(KORVANE_NO_KEY_LAUNCHER, installed + "/korvane"));

    releases->offer("1.0.1");
    const int setupFetches = server.fetched(SetupTarget);
    ASSERT_NO_FATAL_FAILURE(startFromMenu());
    const qint64 pid = launcher->processId();
    ASSERT_TRUE(waitUntil(
        [&] {
            return server.fetched(SetupTarget) > setupFetches && launcherShown(pid)
                && !progressShown(pid);
        },
        30000))
        << launcherOutput().toStdString();
    EXPECT_EQ(currentVersion(), installed);
    EXPECT_FALSE(QFileInfo::exists(installed + "/lastest_setup.exe"));
    EXPECT_FALSE(QFileInfo::exists(installed + "/lastest_setup.exe.download"));
    EXPECT_EQ(installedLaunchers(), QList<qint64> {pid});

    x.requestClose(mainForm(pid));
    ASSERT_TRUE(waitUntil([&] { return launcher->state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(launcher->exitCode(), 0);
}

} // namespace
