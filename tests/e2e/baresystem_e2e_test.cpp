// The bundled setup on a player's stock desktop: a bare Debian 12 that has
// nothing beyond the baseline the bundle expects from the system, where the
// player, an unprivileged user without sudo, installs, plays and updates with
// bundled setup programs alone, on this test's X server.

#include "launcher/core/launcherlayout.h"
#include "support/baresystem.h"
#include "support/files.h"
#include "support/playersession.h"
#include "support/programwindows.h"
#include "support/setupprograms.h"
#include "support/testsite.h"
#include "support/waiting.h"
#include "support/xinput.h"
#include "support/xprobe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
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

const QString Home = QStringLiteral("/home/player");
const QString Prefix = Home + "/.local/share/korvane";
const QString MenuEntry = Home + "/.local/share/applications/korvane.desktop";
// Where the setup programs are shown in the tree, as a download folder.
const QString Setups = QStringLiteral("/srv/setups");
const QString SetupTarget = QStringLiteral("/update/setup/korvane-setup-1.0.1.bin");
// What the GL stack loads besides the baseline's libraries, and a small font
// that covers Chinese: a desktop has both.
const QStringList DesktopPackages
    = {"libgl1-mesa-dri", "libglx-mesa0", "libegl-mesa0", "fonts-wqy-microhei"};
// A baseline library that only the X11 platform plugin needs, so that the
// setup's own tools still run without it.
const QString RemovedSoname = QStringLiteral("libxkbcommon-x11.so.0");
const QString Libraries = QStringLiteral("/usr/lib/x86_64-linux-gnu");
const QStringList LibraryCache = {"/sbin/ldconfig"};
// The tree's one font that covers Chinese.
const QString ChineseFont = QStringLiteral("/usr/share/fonts/truetype/wqy");
const QStringList FontCache = {"fc-cache", "--system-only", "--really-force"};
constexpr int SetupMakingTimeoutMs = 15 * 60 * 1000;

std::string text(const CommandResult &result)
{
    return ("exit " + QString::number(result.exitCode) + "\n" + result.output + result.errors)
        .toStdString();
}

// Why this machine cannot run the test, or empty.
QString whyNotHere()
{
    if (getuid() != 0)
        return "needs root: debootstrap, chroot and the mounts into the tree";
    if (QStandardPaths::findExecutable("debootstrap", {"/usr/sbin", "/usr/bin", "/sbin"}).isEmpty())
        return "debootstrap is missing (scripts/install-deps.sh installs it)";
    return QString();
}

// Files of the tree moved out of the system's sight (a cache maker would
// still find them in any folder it looks in) and the system's cache of them
// made anew, as removing their package does; and back when this goes.
class RemovedFiles
{
public:
    RemovedFiles(
        const BareSystem &system, const QStringList &insidePaths, const QStringList &cacheCommand)
        : m_system(system)
        , m_cacheCommand(cacheCommand)
    {
        for (const QString &path : insidePaths) {
            // A link and the file it names: a cache maker would make the link anew.
            const QString real = QFileInfo(system.hostPath(path)).canonicalFilePath();
            m_paths += {path, real.mid(system.hostPath("").size())};
        }
        m_paths.removeAll(QString());
        m_paths.removeDuplicates();
        m_removed = true;
        for (const QString &path : m_paths) {
            QDir().mkpath(QFileInfo(aside(m_system, path)).path());
            m_removed = QFile::rename(m_system.hostPath(path), aside(m_system, path)) && m_removed;
        }
        m_removed = m_removed && m_system.runAsRoot(m_cacheCommand).exitCode == 0;
    }
    ~RemovedFiles()
    {
        for (const QString &path : m_paths)
            QFile::rename(aside(m_system, path), m_system.hostPath(path));
        m_system.runAsRoot(m_cacheCommand);
    }
    bool removed() const { return m_removed; }

    // Puts back what an earlier run that was cut short left removed from the
    // folder.
    static void restore(
        const BareSystem &system, const QString &insideFolder, const QStringList &cacheCommand)
    {
        const QDir left(aside(system, insideFolder));
        const QStringList names
            = left.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &name : names)
            QFile::rename(left.filePath(name), system.hostPath(insideFolder + "/" + name));
        if (!names.isEmpty())
            system.runAsRoot(cacheCommand);
    }

private:
    static QString aside(const BareSystem &system, const QString &insidePath)
    {
        return system.hostPath("/var/lib/removed-by-test" + insidePath);
    }

    const BareSystem &m_system;
    QStringList m_cacheCommand;
    QStringList m_paths;
    bool m_removed = false;
};

// Made once: the bundled setup programs of 1.0.0 and 1.0.1, signed for their
// versions, the site that serves the launcher page, the game and the updates,
// and the bare system with the baseline's packages.
struct BundledReleases
{
    TestSite site;
    QTemporaryDir dir;
    QString setups = dir.filePath("setups");
    QByteArray requirements;
    QStringList baseline;
    std::unique_ptr<BareSystem> system;
    QSet<QString> baselineLibraries;
    std::string failure;

    BundledReleases()
    {
        site.page("/home", plainLauncherPage());
        site.page("/play/", reportingGamePage());
        offer("1.0.0");
        const QString conf = dir.filePath("conf.ini");
        writeFile(conf,
            QStringLiteral("[URL]\nHomepage=%1\nEnterGame=/play/\nVersionFile=version.txt\n"
                           "UpdaterServer=%2\n[Version]\nCurrent=0.0.0\n")
                .arg(site.url("/home"), site.url("/update"))
                .toUtf8());
        QDir().mkpath(setups);
        for (const QString version : {"1.0.0", "1.0.1"}) {
            const QString made = dir.filePath("setup-" + version);
            const QString published = setups + "/korvane-setup-" + version + ".bin";
            const CommandResult setup = runCommand(sourcePath("scripts/make-setup.sh"),
                {"--bundle", "--build", KORVANE_BUILD_DIR, "--demo", "--conf", conf, "--version",
                    version, made},
                QProcessEnvironment::systemEnvironment(), QString(), SetupMakingTimeoutMs);
            const CommandResult signature = setup.exitCode == 0
                ? runCommand(binPath("korvane-sign"),
                    {"sign", "--version", version, KORVANE_DEMO_SIGNING_KEY, made, published})
                : setup;
            if (signature.exitCode != 0) {
                failure = text(signature);
                return;
            }
        }
        TestSite::Answer setup;
        setup.body = readFile(setups + "/korvane-setup-1.0.1.bin");
        site.answer(SetupTarget, setup);

        requirements = readFile(KORVANE_BUILD_DIR "/bundle/requirements");
        baseline = debianPackages(requirements, {"lib", "loads", "tool"}) + DesktopPackages;
        system = std::make_unique<BareSystem>(baseline);
        failure = system->failure().toStdString();
        RemovedFiles::restore(*system, Libraries, LibraryCache);
        RemovedFiles::restore(*system, QFileInfo(ChineseFont).path(), FontCache);
        baselineLibraries = system->librariesOf(baseline);
    }

    void offer(const QByteArray &version)
    {
        TestSite::Answer file;
        file.body = version + "\nsetup/korvane-setup-" + version + ".bin";
        file.contentType = QStringLiteral("text/plain");
        site.answer("/update/version.txt", file);
    }
};

BundledReleases *releases = nullptr;

class BareSystemSetup : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (whyNotHere().isEmpty())
            releases = new BundledReleases;
    }
    static void TearDownTestSuite()
    {
        delete releases;
        releases = nullptr;
    }

    void SetUp() override
    {
        const QString reason = whyNotHere();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        ASSERT_EQ(releases->failure, "");
    }

    void TearDown() override
    {
        if (releases && releases->system)
            system().endProcessesBelow(Prefix);
    }

    BareSystem &system() { return *releases->system; }
    TestSite &site() { return releases->site; }
    QString hostPath(const QString &inside) { return system().hostPath(inside); }

    // Runs a setup program as the player does: sh SETUP, from the home folder.
    CommandResult runSetup(const QString &version, BareSystem::RunOptions options = {})
    {
        options.binds.append(releases->setups + ":" + Setups);
        return system().run({"sh", Setups + "/korvane-setup-" + version + ".bin"}, options);
    }

    // What the player's home had of the launcher goes.
    void removeInstallation()
    {
        for (const QString folder : {"/.local", "/.cache", "/.config"})
            QDir(hostPath(Home + folder)).removeRecursively();
    }
    // Installs a version on a home folder with no installation.
    void install(const QString &version)
    {
        removeInstallation();
        const CommandResult result = runSetup(version);
        ASSERT_EQ(result.exitCode, 0) << text(result);
        readMenuEntry();
    }
    // The version installed, which the site offers: nothing to update.
    QString installedVersion()
    {
        const QString current = QFileInfo(hostPath(Prefix + "/current")).symLinkTarget();
        return QFileInfo(current).fileName().section('.', 0, -2);
    }
    void installedOrInstall()
    {
        if (QFileInfo(hostPath(Prefix + "/korvane")).isExecutable())
            readMenuEntry();
        else
            install("1.0.0");
    }
    void readMenuEntry()
    {
        entry = DesktopEntry::read(hostPath(MenuEntry));
        ASSERT_FALSE(entry.exec.isEmpty()) << readFile(hostPath(MenuEntry)).toStdString();
        ASSERT_TRUE(entry.path.startsWith(Prefix)) << entry.path.toStdString();
    }

    // As the desktop starts the menu entry: Exec, in Path.
    void startFromMenu(BareSystem::RunOptions options = {})
    {
        options.workingDirectory = entry.path;
        launcher = system().start(entry.exec, options);
        ASSERT_TRUE(launcher->waitForStarted());
    }
    std::string launcherOutput()
    {
        m_output += QString::fromUtf8(launcher->readAll());
        return m_output.toStdString();
    }

    // The launcher of the version running in the tree, or 0.
    qint64 launcherOf(const QString &version)
    {
        const QString folder = Prefix + "/versions/" + version + ".";
        for (qint64 pid : system().processesBelow(Prefix + "/versions")) {
            const QString program = system().programOf(pid);
            if (program.startsWith(folder) && program.endsWith("/korvane"))
                return pid;
        }
        return 0;
    }

    // Waits until the version's launcher shows with its page loaded once more
    // than loadsBefore; returns its process.
    qint64 waitForLauncherPage(const QString &version, int loadsBefore)
    {
        qint64 pid = 0;
        const bool shown = waitUntil(
            [&] {
                pid = launcherOf(version);
                return pid && site().requestsTo("/loaded") > loadsBefore
                    && ProgramWindows(x, pid).launcherShown();
            },
            90000);
        return shown ? pid : 0;
    }

    // The libraries the installation's processes have mapped that come
    // neither from the installation nor from the baseline's packages.
    QStringList librariesFromElsewhere()
    {
        QStringList elsewhere;
        int engineHelpers = 0;
        for (qint64 pid : system().processesBelow(Prefix)) {
            const QString program = system().programOf(pid);
            engineHelpers += program.endsWith("/QtWebEngineProcess");
            for (const QString &library : system().mappedLibraries(pid)) {
                if (!library.startsWith(Prefix + "/")
                    && !releases->baselineLibraries.contains(library))
                    elsewhere.append(program + ": " + library);
            }
        }
        if (engineHelpers == 0)
            elsewhere.append("no QtWebEngineProcess of the installation runs");
        if (!engineSandboxed())
            elsewhere.append("no QtWebEngineProcess runs in a sandbox");
        elsewhere.removeDuplicates();
        return elsewhere;
    }

    // Chromium's sandbox puts the engine's zygote into a PID namespace of its
    // own, where it has a second process id; the player's desktop runs it so.
    bool engineSandboxed()
    {
        for (qint64 pid : system().processesBelow(Prefix)) {
            for (const QByteArray &line :
                readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
                if (line.startsWith("NSpid:") && line.simplified().split(' ').size() > 2)
                    return true;
            }
        }
        return false;
    }

    void endLauncher(qint64 pid)
    {
        kill(static_cast<pid_t>(pid), SIGTERM);
        ASSERT_TRUE(waitUntil([&] { return system().processesBelow(Prefix).isEmpty(); }, 30000))
            << launcherOutput();
    }

    XProbe x;
    DesktopEntry entry;
    std::unique_ptr<QProcess> launcher;

private:
    QString m_output;
};

TEST_F(BareSystemSetup, ThePlayerInstallsPlaysAndUpdatesWithBundledSetupsAlone)
{
    ASSERT_FALSE(QFileInfo::exists(hostPath("/usr/bin/sudo")));
    ASSERT_NO_FATAL_FAILURE(install("1.0.0"));
    releases->offer("1.0.0");
    ASSERT_NO_FATAL_FAILURE(startFromMenu());
    const qint64 pid = waitForLauncherPage("1.0.0", site().requestsTo("/loaded"));
    ASSERT_NE(pid, 0) << launcherOutput();

    // Into the game: its page loads in the game window, and the launcher goes.
    const int gamePages = site().requestsTo("/gamesize");
    ASSERT_TRUE(xinput::clickUntil(
        korvane::launcher::BrowserPane.topLeft() + QPoint(200, 100),
        [&] {
            ProgramWindows windows(x, pid);
            return windows.game() && !windows.launcher();
        },
        1, 2000))
        << launcherOutput() << ProgramWindows(x, pid).describe();
    ASSERT_TRUE(waitUntil([&] { return site().requestsTo("/gamesize") > gamePages; }, 30000));
    // Every library of the launcher and of its engine helpers, with both
    // pages shown, comes from the installation or the baseline.
    EXPECT_EQ(librariesFromElsewhere(), QStringList());
    ASSERT_NO_FATAL_FAILURE(endLauncher(pid));

    // 1.0.1 is offered: the next start downloads its bundled setup, which
    // installs it, and the new launcher runs from the new version folder.
    releases->offer("1.0.1");
    const int setupDownloads = site().requestsTo(SetupTarget);
    ASSERT_NO_FATAL_FAILURE(startFromMenu());
    const qint64 updated = waitForLauncherPage("1.0.1", site().requestsTo("/loaded"));
    ASSERT_NE(updated, 0) << launcherOutput();
    EXPECT_EQ(site().requestsTo(SetupTarget), setupDownloads + 1);
    EXPECT_TRUE(readFile(hostPath(Prefix + "/conf.ini")).contains("\nCurrent=1.0.1\n"));
    EXPECT_EQ(installedVersion(), "1.0.1");
    EXPECT_EQ(launcherOf("1.0.0"), 0);
    EXPECT_EQ(librariesFromElsewhere(), QStringList());
}

// Without a piece of the baseline, the setup names the package that brings
// it, in one line, and leaves the player's home as it was.
TEST_F(BareSystemSetup, WithoutAPieceOfTheBaselineTheSetupNamesItsPackageAndChangesNothing)
{
    struct Case
    {
        const char *missing;
        QString kind;
        QString name;
        QStringList files;
        QStringList cache;
    };
    const Case cases[] = {
        {"a font that covers Chinese", "font", "zh", {ChineseFont}, FontCache},
        {"a baseline library", "lib", RemovedSoname, {Libraries + "/" + RemovedSoname},
            LibraryCache},
    };
    // A first installation: no older setup is refused for its version first.
    removeInstallation();
    for (const Case &missing : cases) {
        SCOPED_TRACE(missing.missing);
        QString package;
        for (const QByteArray &line : releases->requirements.split('\n')) {
            const QStringList fields = QString::fromUtf8(line).simplified().split(' ');
            if (fields.size() >= 3 && fields[0] == missing.kind && fields[1] == missing.name)
                package = fields[2];
        }
        ASSERT_FALSE(package.isEmpty()) << "the requirements name no " << missing.kind.toStdString()
                                        << " " << missing.name.toStdString();
        const RemovedFiles removed(system(), missing.files, missing.cache);
        ASSERT_TRUE(removed.removed());
        const QStringList homeBefore = fileTree(hostPath(Home));

        const CommandResult result = runSetup("1.0.0");
        EXPECT_NE(result.exitCode, 0) << text(result);
        const QStringList lines = (result.output + result.errors).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << text(result);
        EXPECT_TRUE(lines[0].contains("apt-get install ")) << text(result);
        EXPECT_TRUE(lines[0].split(QRegularExpression("[\\s,;:]+")).contains(package))
            << package.toStdString() << "\n"
            << text(result);
        EXPECT_EQ(fileTree(hostPath(Home)), homeBefore);
    }
}

// A Qt of another origin in the player's environment, its libraries first on
// the loader's path and its plugins on Qt's: the launcher still starts, shows
// its page and loads nothing from there.
TEST_F(BareSystemSetup, AForeignQtOnThePlayersPathsChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(installedOrInstall());
    // The host's Qt: its libraries linked into a folder of their own (the
    // host's whole library folder would also bring a second C library), and
    // its plugin folder as it is.
    QTemporaryDir foreign;
    ASSERT_TRUE(QFile::setPermissions(foreign.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther));
    const QDir hostLibraries("/usr/lib/x86_64-linux-gnu");
    for (const QString &name : hostLibraries.entryList({"libQt6*.so.6"})) {
        const QString real = QFileInfo(hostLibraries.filePath(name)).canonicalFilePath();
        const QString target = foreign.filePath(name);
        ASSERT_TRUE(
            ::link(QFile::encodeName(real).constData(), QFile::encodeName(target).constData()) == 0
            || QFile::copy(real, target))
            << name.toStdString();
    }
    BareSystem::RunOptions options;
    options.binds = {foreign.path() + ":/opt/foreign-qt/lib",
        hostLibraries.filePath("qt6/plugins") + ":/opt/foreign-qt/plugins"};
    options.environment
        = {"LD_LIBRARY_PATH=/opt/foreign-qt/lib", "QT_PLUGIN_PATH=/opt/foreign-qt/plugins"};
    // The foreign Qt is there for the launcher to find.
    const CommandResult seen = system().run({"sh", "-c",
                                                "test -f \"${LD_LIBRARY_PATH}/libQt6Core.so.6\" && "
                                                "test -d \"${QT_PLUGIN_PATH}/platforms\""},
        options);
    ASSERT_EQ(seen.exitCode, 0) << text(seen);

    const QString version = installedVersion();
    releases->offer(version.toUtf8());
    ASSERT_NO_FATAL_FAILURE(startFromMenu(options));
    const qint64 pid = waitForLauncherPage(version, site().requestsTo("/loaded"));
    ASSERT_NE(pid, 0) << launcherOutput();
    EXPECT_EQ(librariesFromElsewhere(), QStringList());
}

} // namespace
