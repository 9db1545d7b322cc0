// The setup program as an operator makes it and a player runs it, without a
// display: scripts/make-setup.sh over this build, then the made file run with
// sh in a private HOME with its own XDG folders.

#include "support/files.h"
#include "support/setupprograms.h"
#include "support/versiontable.h"
#include "support/waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <ostream>
#include <string>

namespace {

std::string text(const CommandResult &result)
{
    return ("exit " + QString::number(result.exitCode) + "\nout: " + result.output
        + "\nerr: " + result.errors)
        .toStdString();
}

// A conf.ini as an operator may keep it: byte-order mark, CR LF line ends,
// the section in other letter case and an old version that must go.
const QByteArray OperatorConf = "\xEF\xBB\xBF[URL]\r\nHomepage=http://game.example/\r\n"
                                "[version]\r\ncurrent = 0.9\r\nChannel=stable\r\n";
const QByteArray InstalledConf = "\xEF\xBB\xBF[URL]\r\nHomepage=http://game.example/\r\n"
                                 "[version]\r\nCurrent=1.0.0\r\nChannel=stable\r\n";

constexpr QFile::Permissions OwnerGroupOther = QFile::ReadOwner | QFile::WriteOwner
    | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
    | QFile::WriteOther | QFile::ExeOther;

class SetupProgram : public testing::Test
{
protected:
    // One setup program for the whole suite: making one strips and packs the
    // launcher.
    static void SetUpTestSuite()
    {
        made = new QTemporaryDir;
        const QString conf = made->filePath("conf.ini");
        writeFile(conf, OperatorConf);
        const CommandResult result = makeSetup({"--build", KORVANE_BUILD_DIR, "--demo", "--conf",
            conf, "--version", "1.0.0", setup()});
        ASSERT_EQ(result.exitCode, 0) << text(result);
    }
    static void TearDownTestSuite()
    {
        delete made;
        made = nullptr;
    }
    static QString setup() { return made->filePath("korvane-setup"); }

    void expectInstalledIn(const QString &prefix)
    {
        EXPECT_TRUE(QFileInfo(prefix + "/korvane").isExecutable());
        EXPECT_EQ(readFile(prefix + "/conf.ini"), InstalledConf);
        for (const char *picture : {"Login.png", "Title.png"}) {
            EXPECT_EQ(readFile(prefix + "/Resource/" + picture),
                readFile(binPath(QStringLiteral("Resource/") + picture)))
                << picture;
        }
        EXPECT_TRUE(QFileInfo(prefix + "/reinstall.sh").isExecutable());
        // The launcher's licence lies beside the program; the libraries of a
        // launcher on the system's Qt carry their own notices.
        EXPECT_EQ(readFile(prefix + "/current/LICENSE"), readFile(sourcePath("LICENSE")));
        EXPECT_FALSE(QFileInfo::exists(prefix + "/current/licenses"));
        // The setup itself, whole, for the next update to start from; only
        // the player reads it.
        const QString kept = prefix + "/current/installed_setup.bin";
        EXPECT_EQ(readFile(kept), readFile(setup()));
        EXPECT_EQ(QFile::permissions(kept) & OwnerGroupOther, QFile::ReadOwner | QFile::WriteOwner);
        for (const QString &entry : fileTree(prefix)) {
            EXPECT_FALSE(
                entry.contains("_test") || entry.contains("demo") || entry.contains("sign"))
                << entry.toStdString() << " is no part of the launcher";
        }
    }

    static QTemporaryDir *made;
    PlayerHome home;
};

QTemporaryDir *SetupProgram::made = nullptr;

TEST_F(SetupProgram, InstallsForThePlayerWithAMenuEntryThatStartsItInItsFolder)
{
    const struct
    {
        const char *name;
        QString prefix; // empty: the default
    } cases[] = {
        {"default folder", QString()},
        {"folder with blanks, quotes, $, % and a backslash",
            home.path() + "/my games/\"Kor\\vane\" $HOME 100%"},
        {"folder with field codes", home.path() + "/%f %U %%k"},
        {"folder with a tab and a carriage return", home.path() + "/tab\there\rcr"},
        {"folder with backslash escapes", home.path() + "/\\t\\s\\n\\\\"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const QString prefix = row.prefix.isEmpty() ? home.defaultPrefix() : row.prefix;
        const CommandResult result = home.runSetup(
            setup(), row.prefix.isEmpty() ? QStringList() : QStringList {"--prefix", prefix});
        ASSERT_EQ(result.exitCode, 0) << text(result);
        expectInstalledIn(prefix);

        const CommandResult validation
            = runCommand("desktop-file-validate", {home.desktopEntryFile()});
        EXPECT_EQ(validation.exitCode, 0) << text(validation);
        EXPECT_EQ(validation.output + validation.errors, "");
        const DesktopEntry entry = DesktopEntry::read(home.desktopEntryFile());
        EXPECT_EQ(entry.exec, QStringList {prefix + "/korvane"});
        EXPECT_EQ(entry.path, prefix);
        EXPECT_EQ(entry.icon, "korvane");
        EXPECT_EQ(readFile(home.dataHome() + "/icons/hicolor/64x64/apps/korvane.png"),
            readFile(sourcePath("resources/korvane.png")));
    }
}

TEST_F(SetupProgram, UninstallLeavesOnlyTheProfileUnlessAskedToRemoveIt)
{
    const QStringList profile = {"data/korvane/QtWebEngine/korvane/Cookies",
        "cache/korvane/QtWebEngine/korvane/Cache/index"};
    const QString storeLock = "data/korvane/korvane.lock";
    const struct
    {
        const char *name;
        QStringList arguments;
        bool profileKept;
    } cases[] = {
        {"keeping the profile", {"--uninstall"}, true},
        {"removing the profile", {"--uninstall", "--remove-profile"}, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const QStringList before = fileTree(home.path());
        // A launcher that ran before the first install left its store's lock.
        writeFile(home.path() + "/" + storeLock, "4242\nkorvane\nhost\n");
        ASSERT_EQ(home.runSetup(setup()).exitCode, 0);
        for (const QString &file : profile)
            writeFile(home.path() + "/" + file, "the player's");

        const CommandResult result = home.runSetup(setup(), row.arguments);
        ASSERT_EQ(result.exitCode, 0) << text(result);
        QStringList expected = before;
        if (row.profileKept) {
            expected << "cache"
                     << "cache/korvane"
                     << "cache/korvane/QtWebEngine"
                     << "cache/korvane/QtWebEngine/korvane"
                     << "cache/korvane/QtWebEngine/korvane/Cache" << profile[1] << "data/korvane"
                     << "data/korvane/QtWebEngine"
                     << "data/korvane/QtWebEngine/korvane" << profile[0] << storeLock;
        } else {
            expected << "cache";
        }
        // The folders a first install made for the menu entry stay, empty.
        expected << "data/applications"
                 << "data/icons"
                 << "data/icons/hicolor"
                 << "data/icons/hicolor/64x64"
                 << "data/icons/hicolor/64x64/apps";
        expected.removeDuplicates();
        expected.sort();
        EXPECT_EQ(fileTree(home.path()), expected);
        QDir(home.path() + "/cache").removeRecursively();
        QDir(home.dataHome() + "/korvane").removeRecursively();
    }
}

// Runs the setup in a private mount namespace where the commands first hide
// part of the system; empty when the machine allows no such namespace.
QStringList hidingSetupCommand(
    const QString &hide, const QString &setup, const QStringList &arguments = {})
{
    if (runCommand("unshare", {"--mount", "true"}).exitCode != 0)
        return {};
    return QStringList {"unshare", "--mount", "--propagation", "private", "sh", "-c",
               "set -e; " + hide + "; exec sh \"$0\" \"$@\"", setup}
    + arguments;
}

// An overlay whose upper layer deletes the engine's library.
QString hidingEngineLibrary(const QString &setup)
{
    return "layers=$(mktemp -d '" + QFileInfo(setup).absolutePath()
        + "/layers.XXXXXX'); mkdir \"$layers/upper\" \"$layers/work\"; "
          "mknod \"$layers/upper/libQt6WebEngineCore.so.6\" c 0 0; "
          "mount -t overlay overlay -o lowerdir=/usr/lib/x86_64-linux-gnu,"
          "upperdir=\"$layers/upper\",workdir=\"$layers/work\" /usr/lib/x86_64-linux-gnu";
}

// Makes the system say, through /etc/os-release, that it is another
// distribution.
QString posingAs(const QByteArray &osRelease, const QString &setup)
{
    const QString file
        = QFileInfo(setup).absolutePath() + "/os-release-" + QString::number(qHash(osRelease), 16);
    writeFile(file, osRelease);
    return "mount --bind '" + file + "' /etc/os-release";
}

// The setup without its engine library on a system that calls itself
// OS_RELEASE.
std::function<QStringList(const QString &, const PlayerHome &)> withoutEngineOn(
    const QByteArray &osRelease)
{
    return [osRelease](const QString &setup, const PlayerHome &) {
        return hidingSetupCommand(
            posingAs(osRelease, setup) + "; " + hidingEngineLibrary(setup), setup);
    };
}

struct Refusal
{
    const char *name;
    // Returns the command that runs the setup, given the setup and the home.
    std::function<QStringList(const QString &, const PlayerHome &)> command;
    QString message;
};

void PrintTo(const Refusal &row, std::ostream *os)
{
    *os << row.name;
}

class SetupRefusal : public SetupProgram, public testing::WithParamInterface<Refusal>
{
};

// Whether a version is installed already or not, a refused setup says why in
// one line and changes nothing.
TEST_P(SetupRefusal, SaysWhyInOneLineAndChangesNothing)
{
    for (const bool installedBefore : {false, true}) {
        SCOPED_TRACE(installedBefore ? "over an installed version" : "first install");
        if (installedBefore) {
            ASSERT_EQ(home.runSetup(setup()).exitCode, 0);
        }
        const QStringList command = GetParam().command(setup(), home);
        if (command.isEmpty()) {
            GTEST_SKIP() << "this machine allows no private mount namespace";
        }
        const QStringList before = fileTree(home.path());
        const QByteArray launcherBefore = readFile(home.defaultPrefix() + "/korvane");

        const CommandResult result
            = runCommand(command.first(), command.mid(1), home.environment(), home.path());
        EXPECT_EQ(result.exitCode, 1) << text(result);
        EXPECT_EQ(result.output, "");
        EXPECT_TRUE(result.errors.startsWith("korvane setup: ")) << text(result);
        EXPECT_EQ(result.errors.count('\n'), 1) << text(result);
        EXPECT_TRUE(result.errors.contains(GetParam().message)) << text(result);
        EXPECT_EQ(fileTree(home.path()), before);
        EXPECT_EQ(readFile(home.defaultPrefix() + "/korvane"), launcherBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SetupRefusal,
    testing::Values(Refusal {"IncompleteDownload",
                        [](const QString &setup, const PlayerHome &) {
                            const QString cut = QFileInfo(setup).absolutePath() + "/cut-setup";
                            const QByteArray bytes = readFile(setup);
                            writeFile(cut, bytes.left(bytes.size() - 5000));
                            return QStringList {"sh", cut};
                        },
                        "is damaged or incomplete"},
        Refusal {"OneFlippedByte",
            [](const QString &setup, const PlayerHome &) {
                const QString bad = QFileInfo(setup).absolutePath() + "/bad-setup";
                QByteArray bytes = readFile(setup);
                bytes[bytes.size() - 3000] = static_cast<char>(bytes[bytes.size() - 3000] ^ 0x10);
                writeFile(bad, bytes);
                return QStringList {"sh", bad};
            },
            "is damaged or incomplete"},
        Refusal {"FolderNameNotUtf8",
            [](const QString &setup, const PlayerHome &) {
                return QStringList {
                    "sh", "-c", "exec sh \"$0\" --prefix \"$HOME/$(printf 'caf\\351')\"", setup};
            },
            "the folder name is not UTF-8"},
        Refusal {"FolderNameWithALineBreak",
            [](const QString &setup, const PlayerHome &home) {
                return QStringList {"sh", setup, "--prefix", home.path() + "/two\nlines"};
            },
            "a folder name with a line break or a control character"},
        Refusal {"FolderNameWithAControlCharacter",
            [](const QString &setup, const PlayerHome &home) {
                return QStringList {"sh", setup, "--prefix", home.path() + "/bell\x07"};
            },
            "a folder name with a line break or a control character"},
        Refusal {"FolderOfSomethingElse",
            [](const QString &setup, const PlayerHome &home) {
                const QString other = home.path() + "/documents";
                writeFile(other + "/letter.txt", "mine");
                return QStringList {"sh", setup, "--prefix", other};
            },
            "holds files that are not Korvane's (letter.txt)"},
        Refusal {"NoX11Plugin",
            [](const QString &setup, const PlayerHome &) {
                return hidingSetupCommand(
                    "mount -t tmpfs tmpfs /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms", setup);
            },
            "install them with: sudo apt-get install libqt6gui6;"},
        Refusal {"NoEngineLibraryOnDebian", withoutEngineOn("ID=debian\n"),
            "install them with: sudo apt-get install libqt6webenginecore6;"},
        Refusal {"NoEngineLibraryOnUbuntu",
            withoutEngineOn("NAME=\"Ubuntu\"\nID=ubuntu\nID_LIKE=debian\n"),
            "install them with: sudo apt-get install libqt6webenginecore6;"},
        Refusal {"NoEngineLibraryOnFedora", withoutEngineOn("ID=fedora\nVERSION_ID=41\n"),
            "install them with: sudo dnf install qt6-qtwebengine;"},
        Refusal {"NoEngineLibraryOnArch", withoutEngineOn("ID=arch\n"),
            "install them with: sudo pacman -S --needed qt6-webengine;"},
        Refusal {"NoEngineLibraryOnOpenSuse",
            withoutEngineOn("ID=\"opensuse-tumbleweed\"\nID_LIKE=\"opensuse suse\"\n"),
            "install them with: sudo zypper install libQt6WebEngineCore6;"},
        Refusal {"NoEngineLibraryElsewhere", withoutEngineOn("ID=gentoo\n"),
            "libraries and programs the launcher needs: libQt6WebEngineCore.so.6; install them "
            "with its package manager;"},
        Refusal {"NoChineseFont",
            [](const QString &setup, const PlayerHome &) {
                return hidingSetupCommand("mount -t tmpfs tmpfs /usr/share/fonts", setup);
            },
            "a font that covers Chinese, the language of the launcher's texts; install them with: "
            "sudo apt-get install fonts-noto-cjk;"}),
    [](const testing::TestParamInfo<Refusal> &row) { return row.param.name; });

// Every file of a version folder with its size: a version cut short or
// unpacked into twice differs.
QStringList versionContents(const QString &folder)
{
    QStringList contents;
    for (const QString &path : fileTree(folder))
        contents.append(path + " " + QString::number(QFileInfo(folder + "/" + path).size()));
    return contents;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A player who reads no Chinese, or who adds a font later, may install anyway.
TEST_F(SetupProgram, InstallsWithoutAChineseFontWhenToldTo)
{
    const QStringList command = hidingSetupCommand(
        "mount -t tmpfs tmpfs /usr/share/fonts", setup(), {"--without-chinese-font"});
    if (command.isEmpty()) {
        GTEST_SKIP() << "this machine allows no private mount namespace";
    }
    const CommandResult result
        = runCommand(command.first(), command.mid(1), home.environment(), home.path());
    EXPECT_EQ(result.exitCode, 0) << text(result);
    EXPECT_TRUE(QFileInfo(home.defaultPrefix() + "/korvane").isExecutable());
}

// The copy of the setup that a version keeps is worth no more than its room:
// on a disk with room for the launcher's files but not for the copy, the
// setup installs without it, says so, and leaves no part of it.
TEST_F(SetupProgram, InstallsWithoutItsCopyOfTheSetupWhereTheDiskHasNoRoomForIt)
{
    if (runCommand("unshare", {"--mount", "true"}).exitCode != 0) {
        GTEST_SKIP() << "this machine allows no private mount namespace";
    }
    const QString reference = home.path() + "/reference";
    ASSERT_EQ(home.runSetup(setup(), {"--prefix", reference}).exitCode, 0);
    const QString version = QFileInfo(reference + "/current").canonicalFilePath();
    QStringList files = entriesOf(version);
    files.removeAll("installed_setup.bin");
    // The launcher's files in whole pages, as tmpfs counts them.
    qint64 pages = 0;
    for (const QString &path : fileTree(version)) {
        const QFileInfo file(version + "/" + path);
        if (file.isFile() && file.fileName() != "installed_setup.bin")
            pages += (file.size() + 4095) / 4096;
    }
    const qint64 room = pages * 4096 + QFileInfo(setup()).size() / 2;

    const QString prefix = home.defaultPrefix();
    ASSERT_TRUE(QDir().mkpath(prefix + "/versions"));
    const CommandResult result = runCommand("unshare",
        {"--mount", "--propagation", "private", "sh", "-c",
            "mount -t tmpfs -o size=\"$2\" tmpfs \"$1/versions\" && sh \"$0\" && "
            "echo 'version folder:' && ls -A \"$1/current/\"",
            setup(), prefix, QString::number(room)},
        home.environment(), home.path());
    ASSERT_EQ(result.exitCode, 0) << text(result);
    EXPECT_TRUE(result.errors.startsWith(
        "korvane setup: cannot keep a copy of this setup in " + prefix + "/versions/1.0.0."))
        << text(result);
    EXPECT_TRUE(result.errors.endsWith("the next update downloads the whole setup\n"))
        << text(result);
    EXPECT_EQ(result.errors.count('\n'), 1) << text(result);
    QStringList left
        = result.output.section("version folder:\n", 1).split('\n', Qt::SkipEmptyParts);
    left.sort();
    files.sort();
    EXPECT_EQ(left, files) << text(result);
}

// Players start several accounts side by side, and each launcher may run the
// setup of the same update at once.
TEST_F(SetupProgram, TwoSetupsIntoOnePrefixAtOnceTakeTurnsAndLeaveItWhole)
{
    const QString reference = home.path() + "/reference";
    ASSERT_EQ(home.runSetup(setup(), {"--prefix", reference}).exitCode, 0);
    const QStringList version = versionContents(reference + "/current/");
    const QStringList installation = entriesOf(reference);
    const QString prefix = home.defaultPrefix();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto first = std::async(std::launch::async, [&] { return home.runSetup(setup()); });
        auto second = std::async(std::launch::async, [&] { return home.runSetup(setup()); });
        for (const CommandResult &result : {first.get(), second.get()}) {
            EXPECT_EQ(result.exitCode, 0) << text(result);
            EXPECT_EQ(result.errors, "") << text(result);
        }
        const QString current = QFile::symLinkTarget(prefix + "/current");
        EXPECT_TRUE(current.startsWith(prefix + "/versions/1.0.0.")) << current.toStdString();
        EXPECT_EQ(versionContents(current), version);
        EXPECT_EQ(entriesOf(prefix), installation) << "nothing left half-made beside it";
        const QStringList versions = entriesOf(prefix + "/versions");
        EXPECT_LE(versions.size(), 2) << versions.join(' ').toStdString();
        // The version the other setup replaced keeps no setup of its own.
        QStringList replaced = version;
        replaced.removeIf(
            [](const QString &entry) { return entry.startsWith("installed_setup.bin "); });
        for (const QString &folder : versions) {
            const QString path = prefix + "/versions/" + folder;
            EXPECT_EQ(versionContents(path), path == current ? version : replaced)
                << folder.toStdString();
        }
        if (testing::Test::HasFailure())
            break;
    }
}

// A setup that finds another at work in its prefix waits for it, saying so,
// and gives up at its deadline with nothing changed.
TEST_F(SetupProgram, ASecondSetupWaitsForTheFirstAndGivesUpAtItsDeadline)
{
    ASSERT_EQ(home.runSetup(setup()).exitCode, 0);
    const QString prefix = home.defaultPrefix();
    const QStringList before = fileTree(home.path());
    // What a setup holds while it works: a lock on the prefix folder.
    QProcess holder;
    holder.start("sh", {"-c", "exec 9<\"$0\" && flock 9 && exec sleep 600", prefix});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(waitUntil([&] {
        return runCommand("flock", {"-n", prefix, "true"}).exitCode == 1;
    }));

    QProcessEnvironment impatient = home.environment();
    impatient.insert("KORVANE_SETUP_LOCK_WAIT", "1");
    const CommandResult refused = runCommand("sh", {setup()}, impatient, home.path());
    EXPECT_EQ(refused.exitCode, 1) << text(refused);
    EXPECT_TRUE(refused.output.contains("waiting for another Korvane setup")) << text(refused);
    EXPECT_TRUE(refused.errors.startsWith(
        "korvane setup: another Korvane setup is still at work in " + prefix))
        << text(refused);
    EXPECT_EQ(refused.errors.count('\n'), 1) << text(refused);
    EXPECT_EQ(fileTree(home.path()), before);

    QProcess waiting;
    waiting.setProcessEnvironment(home.environment());
    waiting.start("sh", {setup()});
    QByteArray said;
    ASSERT_TRUE(waitUntil([&] {
        waiting.waitForReadyRead(50);
        said += waiting.readAllStandardOutput();
        return said.contains("waiting for another Korvane setup");
    })) << said.toStdString();
    EXPECT_EQ(fileTree(home.path()), before) << "it changed something before its turn";
    holder.kill();
    holder.waitForFinished();
    ASSERT_TRUE(waiting.waitForFinished(120000));
    EXPECT_EQ(waiting.exitCode(), 0) << waiting.readAllStandardError().toStdString();
}

// A prefix whose own entries are not what the setup made of them: links into
// the player's files, or the wrong kind of file. Each is refused, by an
// install and by an uninstall, with nothing of the player's touched.
struct Tampering
{
    const char *name;
    bool installedBefore;
    // Changes the prefix, given it and a folder of the player's.
    std::function<void(const QString &, const QString &)> change;
};

void PrintTo(const Tampering &row, std::ostream *os)
{
    *os << row.name;
}

class TamperedPrefix : public SetupProgram, public testing::WithParamInterface<Tampering>
{
};

void replaceByLink(const QString &path, const QString &target)
{
    QFile::remove(path);
    QDir(path).removeRecursively();
    ASSERT_TRUE(QFile::link(target, path)) << path.toStdString();
}

TEST_P(TamperedPrefix, IsRefusedAndNothingOfThePlayersIsTouched)
{
    const Tampering &row = GetParam();
    const QString prefix = home.defaultPrefix();
    const QString mine = home.path() + "/documents";
    writeFile(mine + "/letter.txt", "the player's letter");
    writeFile(mine + "/photos/one.jpg", "a photo");
    if (row.installedBefore) {
        ASSERT_EQ(home.runSetup(setup()).exitCode, 0);
    }
    QDir().mkpath(prefix);
    row.change(prefix, mine);
    const QStringList before = fileTree(home.path());

    const struct
    {
        const char *name;
        QStringList arguments;
        QString message;
    } runs[] = {
        {"install", {}, "that Korvane did not make there"},
        {"uninstall", {"--uninstall", "--remove-profile"},
            row.installedBefore ? "that Korvane did not make there" : "no Korvane installation"},
    };
    for (const auto &run : runs) {
        SCOPED_TRACE(run.name);
        const CommandResult result = home.runSetup(setup(), run.arguments);
        EXPECT_EQ(result.exitCode, 1) << text(result);
        EXPECT_TRUE(result.errors.startsWith("korvane setup: ")) << text(result);
        EXPECT_TRUE(result.errors.contains(run.message)) << text(result);
        EXPECT_EQ(result.errors.count('\n'), 1) << text(result);
        EXPECT_EQ(fileTree(home.path()), before);
        EXPECT_EQ(readFile(mine + "/letter.txt"), "the player's letter");
    }
}

QString currentOf(const QString &prefix)
{
    return QFile::symLinkTarget(prefix + "/current");
}

INSTANTIATE_TEST_SUITE_P(Table, TamperedPrefix,
    testing::Values(Tampering {"VersionsLinkBeforeTheFirstInstall", false,
                        [](const QString &prefix, const QString &mine) {
                            replaceByLink(prefix + "/versions", mine);
                        }},
        Tampering {"VersionsLink", true,
            [](const QString &prefix, const QString &mine) {
                ASSERT_TRUE(QDir().rename(prefix + "/versions", prefix + "/../old-versions"));
                replaceByLink(prefix + "/versions", mine);
            }},
        Tampering {"VersionsFile", true,
            [](const QString &prefix, const QString &) {
                ASSERT_TRUE(QDir().rename(prefix + "/versions", prefix + "/../old-versions"));
                writeFile(prefix + "/versions", "a file");
            }},
        Tampering {"MarkerLink", true,
            [](const QString &prefix, const QString &mine) {
                replaceByLink(prefix + "/.korvane-install", mine + "/letter.txt");
            }},
        Tampering {"CurrentLinkOutside", true,
            [](const QString &prefix, const QString &mine) {
                replaceByLink(prefix + "/current", mine);
            }},
        Tampering {"CurrentFolder", true,
            [](const QString &prefix, const QString &) {
                const QString version = currentOf(prefix);
                QFile::remove(prefix + "/current");
                ASSERT_TRUE(QDir().rename(version, prefix + "/current"));
            }},
        Tampering {"LauncherLinkElsewhere", true,
            [](const QString &prefix, const QString &mine) {
                replaceByLink(prefix + "/korvane", mine + "/letter.txt");
            }},
        Tampering {"ResourceFolder", true,
            [](const QString &prefix, const QString &mine) {
                QFile::remove(prefix + "/Resource");
                ASSERT_TRUE(QDir().rename(mine + "/photos", prefix + "/Resource"));
            }}),
    [](const testing::TestParamInfo<Tampering> &row) { return row.param.name; });

// Links at the names of the files the setup writes, and at the names the
// setup once wrote them through, lead nowhere: each file is replaced, never
// written through.
TEST_F(SetupProgram, WritesNoFileThroughALinkAtItsName)
{
    ASSERT_EQ(home.runSetup(setup()).exitCode, 0);
    const QString prefix = home.defaultPrefix();
    const QString bashrc = home.path() + "/.bashrc";
    writeFile(bashrc, "the player's shell settings\n");
    const QString icon = home.dataHome() + "/icons/hicolor/64x64/apps/korvane.png";
    const QStringList links = {home.desktopEntryFile() + ".new", icon + ".new",
        prefix + "/.korvane-install.new", prefix + "/.current.new", prefix + "/.korvane.new"};
    for (const QString &link : links)
        ASSERT_TRUE(QFile::link(bashrc, link)) << link.toStdString();
    replaceByLink(home.desktopEntryFile(), bashrc);

    const CommandResult result = home.runSetup(setup());
    ASSERT_EQ(result.exitCode, 0) << text(result);
    EXPECT_EQ(readFile(bashrc), "the player's shell settings\n");
    for (const QString &link : links)
        EXPECT_EQ(QFile::symLinkTarget(link), bashrc) << link.toStdString();
    const QFileInfo entry(home.desktopEntryFile());
    EXPECT_FALSE(entry.isSymLink());
    EXPECT_EQ(DesktopEntry::read(entry.filePath()).exec, QStringList {prefix + "/korvane"});
    EXPECT_EQ(entry.permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::ReadOther);
    EXPECT_EQ(readFile(icon), readFile(sourcePath("resources/korvane.png")));
}

// Folders in versions/ that are not named as the setup names its own are the
// player's: no install or uninstall deletes them or follows them.
TEST_F(SetupProgram, LeavesFoldersInVersionsThatItDidNotName)
{
    ASSERT_EQ(home.runSetup(setup()).exitCode, 0);
    const QString versions = home.defaultPrefix() + "/versions";
    const QString mine = home.path() + "/documents";
    writeFile(mine + "/letter.txt", "the player's letter");
    writeFile(versions + "/my backups/save.dat", "a save");
    ASSERT_TRUE(QFile::link(mine, versions + "/0.9.0.abcdef"));
    // Left by a setup cut short: named as the setup names its own.
    writeFile(versions + "/1.0.0.Zz0981/korvane", "half a launcher");

    const QString previous = QFileInfo(currentOf(home.defaultPrefix())).fileName();
    ASSERT_EQ(home.runSetup(setup()).exitCode, 0);
    QStringList left = entriesOf(versions);
    left.removeAll(previous);
    left.removeAll(QFileInfo(currentOf(home.defaultPrefix())).fileName());
    EXPECT_EQ(left, QStringList({"0.9.0.abcdef", "my backups"}));

    const CommandResult uninstalled = home.runSetup(setup(), {"--uninstall"});
    EXPECT_EQ(uninstalled.exitCode, 0) << text(uninstalled);
    EXPECT_TRUE(uninstalled.output.contains("holds files that are not Korvane's"))
        << text(uninstalled);
    EXPECT_EQ(entriesOf(versions), QStringList({"0.9.0.abcdef", "my backups"}));
    EXPECT_EQ(readFile(versions + "/my backups/save.dat"), "a save");
    EXPECT_EQ(readFile(mine + "/letter.txt"), "the player's letter");
}

// A launcher of an older version that still runs keeps its folder, where its
// own update puts its setup and finds its script, until it has ended.
TEST_F(SetupProgram, KeepsTheVersionFoldersOfRunningProgramsUntilTheyEnd)
{
    ASSERT_EQ(home.runSetup(setup()).exitCode, 0);
    const QString old = home.defaultPrefix() + "/versions/0.9.0.Ab12Cd";
    ASSERT_TRUE(QDir().mkpath(old));
    ASSERT_TRUE(QFile::copy("/bin/sleep", old + "/korvane"));
    QProcess running;
    running.start(old + "/korvane", {"600"});
    ASSERT_TRUE(running.waitForStarted());

    // Two installs later the old version is neither current nor the one
    // replaced last.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(home.runSetup(setup()).exitCode, 0);
    EXPECT_TRUE(QFileInfo(old + "/korvane").isExecutable());

    running.kill();
    running.waitForFinished();
    ASSERT_EQ(home.runSetup(setup()).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_EQ(entriesOf(home.defaultPrefix() + "/versions").size(), 2);
}

// The installed version is read from the folder current names; the setup
// installs 1.0.0. Only dotted numbers are compared, number by number.
TEST_F(SetupProgram, RefusesToReplaceANewerVersionUnlessAllowedByHand)
{
    const struct
    {
        const char *installed;
        bool refused;
    } cases[] = {
        {"1.0.10", true},
        {"1.0.0.1", true},
        {"2", true},
        {"1.1", true},
        {"1.0.0", false},
        {"1.0", false},
        {"01.00.000", false},
        {"0.99.99", false},
        {"0.9", false},
        {"1.0.1-beta", false},
        {"2.0.0rc1", false},
    };
    const QString prefix = home.defaultPrefix();
    for (const auto &row : cases) {
        SCOPED_TRACE(row.installed);
        ASSERT_EQ(home.runSetup(setup()).exitCode, 0);
        // As the named version's setup would have left it.
        const QString version = currentOf(prefix);
        const QString renamed = prefix + "/versions/" + row.installed + ".Ab12Cd";
        ASSERT_TRUE(QDir().rename(version, renamed));
        replaceByLink(prefix + "/current", "versions/" + QFileInfo(renamed).fileName());
        const QStringList before = fileTree(home.path());

        const CommandResult result = home.runSetup(setup());
        if (row.refused) {
            EXPECT_EQ(result.exitCode, 1) << text(result);
            EXPECT_EQ(result.errors,
                QStringLiteral("korvane setup: Korvane %1 in %2 is newer than this setup's 1.0.0; "
                               "to install 1.0.0 over it, run the setup with --allow-downgrade; "
                               "nothing was changed\n")
                    .arg(row.installed, prefix));
            EXPECT_EQ(fileTree(home.path()), before);
            const CommandResult allowed = home.runSetup(setup(), {"--allow-downgrade"});
            EXPECT_EQ(allowed.exitCode, 0) << text(allowed);
        } else {
            EXPECT_EQ(result.exitCode, 0) << text(result);
        }
        EXPECT_TRUE(QFileInfo(currentOf(prefix)).fileName().startsWith("1.0.0."));
        EXPECT_EQ(readFile(prefix + "/conf.ini"), InstalledConf);
        ASSERT_EQ(home.runSetup(setup(), {"--uninstall"}).exitCode, 0);
    }
}

// reinstall.sh run by hand, by the installation's link to it or from its
// version folder, in a working folder that looks like an installation of its
// own: it installs the setup beside it into its own installation. The
// setup installs the version already there, so no launcher is restarted
// and the script says so.
TEST_F(SetupProgram, ReinstallByHandInstallsIntoTheInstallationItLiesIn)
{
    ASSERT_EQ(home.runSetup(setup()).exitCode, 0);
    const QString prefix = home.defaultPrefix();
    const QString decoy = home.path() + "/decoy";
    writeFile(decoy + "/versions/1.0.0.abcdef/lastest_setup.exe", "exit 3\n");
    writeFile(decoy + "/lastest_setup.exe", "exit 3\n");
    const struct
    {
        const char *name;
        QString script;
    } cases[] = {
        {"by the installation's link", prefix + "/reinstall.sh"},
        {"from its version folder", "reinstall.sh"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const QString before = currentOf(prefix);
        ASSERT_TRUE(QFile::copy(setup(), before + "/lastest_setup.exe"));
        const QString script = row.script.startsWith('/') ? row.script : before + "/" + row.script;
        const QStringList decoyTree = fileTree(decoy);

        const CommandResult result = runCommand(script, {}, home.environment(), decoy);
        EXPECT_EQ(result.exitCode, 1) << text(result);
        EXPECT_TRUE(result.output.contains("Korvane 1.0.0 is installed in " + prefix))
            << text(result);
        EXPECT_EQ(result.errors,
            "korvane reinstall: Korvane 1.0.0 is still installed; the launcher stays as it is\n");
        const QString after = currentOf(prefix);
        EXPECT_NE(after, before);
        EXPECT_TRUE(after.startsWith(prefix + "/versions/1.0.0.")) << after.toStdString();
        EXPECT_EQ(fileTree(decoy), decoyTree);
    }
}

class MakeSetup : public testing::Test
{
protected:
    QTemporaryDir out;
};

TEST_F(MakeSetup, RefusesABuildThatTrustsTheDemoKeyUnlessAskedForADemoSetup)
{
    const QString output = out.filePath("korvane-setup");
    const CommandResult result = makeSetup({"--build", KORVANE_BUILD_DIR, output});
    EXPECT_EQ(result.exitCode, 1) << text(result);
    EXPECT_TRUE(result.errors.contains("trusts the public demo signing key")) << text(result);
    EXPECT_TRUE(result.errors.contains("--demo")) << text(result);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// The versions the setup program's rule refuses (tests/data/versions.tsv).
TEST_F(MakeSetup, RefusesAVersionThatCannotBeComparedOrNameAFolder)
{
    for (const QStringList &row : versionCases("text")) {
        if (row.value(1) != "refused")
            continue;
        const QString &version = row[0];
        SCOPED_TRACE(version.toUtf8().toPercentEncoding().toStdString());
        const CommandResult result = makeSetup({"--build", KORVANE_BUILD_DIR, "--demo", "--version",
            version, out.filePath("korvane-setup")});
        EXPECT_EQ(result.exitCode, 1) << text(result);
        EXPECT_TRUE(result.errors.contains("not a version")) << text(result);
        EXPECT_EQ(
            QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
}

} // namespace
