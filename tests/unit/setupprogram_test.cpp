// The setup program as an operator makes it and a player runs it, without a
// display: scripts/make-setup.sh over this build, then the made file run with
// sh in a private HOME with its own XDG folders.

#include "support/setupprograms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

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
QStringList hidingSetupCommand(const QString &hide, const QString &setup)
{
    if (runCommand("unshare", {"--mount", "true"}).exitCode != 0)
        return {};
    return {"unshare", "--mount", "--propagation", "private", "sh", "-c",
        "set -e; " + hide + "; exec sh \"$0\"", setup};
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
        Refusal {"NoEngineLibrary",
            [](const QString &setup, const PlayerHome &) {
                // An overlay whose upper layer deletes the one library.
                return hidingSetupCommand("layers=$(mktemp -d '" + QFileInfo(setup).absolutePath()
                        + "/layers.XXXXXX'); mkdir \"$layers/upper\" \"$layers/work\"; "
                          "mknod \"$layers/upper/libQt6WebEngineCore.so.6\" c 0 0; "
                          "mount -t overlay overlay -o lowerdir=/usr/lib/x86_64-linux-gnu,"
                          "upperdir=\"$layers/upper\",workdir=\"$layers/work\" "
                          "/usr/lib/x86_64-linux-gnu",
                    setup);
            },
            "install them with: sudo apt-get install libqt6webenginecore6;"}),
    [](const testing::TestParamInfo<Refusal> &row) { return row.param.name; });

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

TEST_F(MakeSetup, RefusesAVersionThatCannotBeComparedOrNameAFolder)
{
    for (const char *version : {"", "1.0 beta", "1.0\r", "../1.0", ".hidden", "1.0\n2.0"}) {
        SCOPED_TRACE(QByteArray(version).toPercentEncoding().toStdString());
        const CommandResult result = makeSetup({"--build", KORVANE_BUILD_DIR, "--demo", "--version",
            version, out.filePath("korvane-setup")});
        EXPECT_EQ(result.exitCode, 1) << text(result);
        EXPECT_TRUE(result.errors.contains("not a version")) << text(result);
        EXPECT_EQ(
            QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
}

} // namespace
