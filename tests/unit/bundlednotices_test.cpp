// The notices a bundled setup owes the authors of what it carries, checked
// against this machine's packages: a made and installed bundled setup holds,
// for every file it brings, its Debian package's copyright file and source
// address; and a runtime with a file whose notice is unknown is not made.

#include "support/files.h"
#include "support/setupprograms.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Making the runtime costs minutes of compression when its cache in the
// build folder is stale.
constexpr int SetupMakingTimeoutMs = 30 * 60 * 1000;
constexpr int InstallTimeoutMs = 10 * 60 * 1000;

std::string text(const CommandResult &result)
{
    return ("exit " + QString::number(result.exitCode) + "\nout: " + result.output
        + "\nerr: " + result.errors)
        .toStdString();
}

// One line of licenses/INDEX.
struct IndexRow
{
    QString package;
    QString version;
    QString licences;
};

QHash<QString, IndexRow> readIndex(const QString &file)
{
    QHash<QString, IndexRow> rows;
    for (const QString &line : QString::fromUtf8(readFile(file)).split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith('#'))
            continue;
        const QStringList fields = line.split('\t');
        EXPECT_EQ(fields.size(), 4) << line.toStdString();
        if (fields.size() == 4)
            rows.insert(fields[0], {fields[1], fields[2], fields[3]});
    }
    return rows;
}

// The packages of this machine that hold a file of each of these names,
// asked of dpkg in one query (each costs a read of its whole file list).
QHash<QString, QSet<QString>> packagesHoldingFilesNamed(const QSet<QString> &names)
{
    QStringList patterns;
    for (const QString &name : names)
        patterns.append("*/" + name);
    const CommandResult result = runCommand("dpkg-query", QStringList {"-S"} + patterns);
    QHash<QString, QSet<QString>> holders;
    for (const QString &line : result.output.split('\n', Qt::SkipEmptyParts)) {
        const int colon = line.indexOf(": /");
        if (colon < 0)
            continue;
        const QString name = QFileInfo(line.mid(colon + 2)).fileName();
        for (const QString &package : line.left(colon).split(", "))
            holders[name].insert(package.section(':', 0, 0));
    }
    return holders;
}

// Each package's version and its source package's name and version.
struct PackageVersions
{
    QString version;
    QString source;
    QString sourceVersion;
};

QHash<QString, PackageVersions> versionsOf(const QSet<QString> &packages)
{
    const CommandResult result = runCommand("dpkg-query",
        QStringList {"-W", "-f", "${Package} ${Version} ${source:Package} ${source:Version}\\n"}
            + QStringList(packages.begin(), packages.end()));
    QHash<QString, PackageVersions> versions;
    for (const QString &line : result.output.split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(' ');
        if (fields.size() == 4)
            versions.insert(fields[0], {fields[1], fields[2], fields[3]});
    }
    return versions;
}

// The files of a version folder that are the launcher's own, not the runtime's.
bool isLaunchersOwn(const QString &relativePath)
{
    static const QSet<QString> own = {"korvane", "conf.ini", "reinstall.sh", "requirements",
        "korvane.png", "LICENSE", "installed_setup.bin", "qt.conf", "libexec/qt.conf"};
    return own.contains(relativePath) || relativePath.startsWith("Resource/")
        || relativePath.startsWith("licenses/");
}

class BundledNotices : public testing::Test
{
protected:
    // One bundled setup for the suite, over the runtime cached in the build
    // folder, installed once.
    static void SetUpTestSuite()
    {
        made = new QTemporaryDir;
        home = new PlayerHome;
        const QString setup = made->filePath("korvane-setup");
        const CommandResult making = runCommand(sourcePath("scripts/make-setup.sh"),
            {"--bundle", "--build", KORVANE_BUILD_DIR, "--demo", "--version", "1.0.0", setup},
            QProcessEnvironment::systemEnvironment(), QString(), SetupMakingTimeoutMs);
        const CommandResult installing = making.exitCode == 0
            ? runCommand("sh", {setup, "--without-chinese-font"}, home->environment(), home->path(),
                InstallTimeoutMs)
            : making;
        if (installing.exitCode != 0)
            failure = new std::string(text(installing));
    }
    static void TearDownTestSuite()
    {
        delete failure;
        failure = nullptr;
        delete home;
        home = nullptr;
        delete made;
        made = nullptr;
    }
    void SetUp() override
    {
        ASSERT_EQ(failure, nullptr) << *failure;
        version = QFileInfo(home->defaultPrefix() + "/current").canonicalFilePath();
        ASSERT_FALSE(version.isEmpty());
        index = readIndex(version + "/licenses/INDEX");
        ASSERT_FALSE(index.isEmpty());
    }

    QSet<QString> packages() const
    {
        QSet<QString> names;
        for (const IndexRow &row : index)
            names.insert(row.package);
        return names;
    }

    static QTemporaryDir *made;
    static PlayerHome *home;
    static std::string *failure;
    QString version; // the installed version folder
    QHash<QString, IndexRow> index;
};

QTemporaryDir *BundledNotices::made = nullptr;
PlayerHome *BundledNotices::home = nullptr;
std::string *BundledNotices::failure = nullptr;

TEST_F(BundledNotices, EveryFileHasItsPackagesCopyrightFileAndVersionInTheIndex)
{
    QSet<QString> runtimeFiles;
    QDirIterator it(version, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QDir(version).relativeFilePath(it.next());
        if (!isLaunchersOwn(file))
            runtimeFiles.insert(file);
    }
    ASSERT_TRUE(runtimeFiles.contains("lib/libQt6WebEngineCore.so.6"));
    for (const QString &file : runtimeFiles)
        EXPECT_TRUE(index.contains(file)) << file.toStdString() << " is not in the index";

    QSet<QString> names;
    for (auto row = index.cbegin(); row != index.cend(); ++row)
        names.insert(QFileInfo(row.key()).fileName());
    const QHash<QString, QSet<QString>> holders = packagesHoldingFilesNamed(names);
    const QHash<QString, PackageVersions> versions = versionsOf(packages());
    for (auto row = index.cbegin(); row != index.cend(); ++row) {
        const std::string file = row.key().toStdString();
        const IndexRow &entry = row.value();
        EXPECT_TRUE(runtimeFiles.contains(row.key())) << file << " is listed but not installed";
        // The package named is one that ships a file of that name here.
        EXPECT_TRUE(holders.value(QFileInfo(row.key()).fileName()).contains(entry.package))
            << file << " is not in " << entry.package.toStdString();
        EXPECT_EQ(entry.version, versions.value(entry.package).version) << file;
        EXPECT_FALSE(entry.licences.isEmpty()) << file;
    }
    for (const QString &package : packages()) {
        const QByteArray copyright = readFile("/usr/share/doc/" + package + "/copyright");
        ASSERT_FALSE(copyright.isEmpty()) << package.toStdString();
        EXPECT_EQ(readFile(version + "/licenses/" + package + "/copyright"), copyright)
            << package.toStdString();
    }
}

// A Debian copyright file names the common licences by their place on a
// Debian system; a player's system may have none of them.
TEST_F(BundledNotices, TheCommonLicencesTheCopyrightFilesNameAreCarried)
{
    const QRegularExpression named("/usr/share/common-licenses/([A-Za-z0-9.+_-]*[A-Za-z0-9+_-])");
    int names = 0;
    for (const QString &package : packages()) {
        const QString copyright
            = QString::fromUtf8(readFile(version + "/licenses/" + package + "/copyright"));
        for (auto match = named.globalMatch(copyright); match.hasNext(); ++names) {
            const QString licence = match.next().captured(1);
            EXPECT_EQ(readFile(version + "/licenses/common-licenses/" + licence),
                readFile("/usr/share/common-licenses/" + licence))
                << licence.toStdString() << ", which " << package.toStdString() << " names";
        }
    }
    EXPECT_GT(names, 0) << "no copyright file names a common licence, as Qt's do";
}

// What the LGPL asks beyond the texts: the Qt libraries can be replaced, and
// the sources of the very versions carried can be found.
TEST_F(BundledNotices, TheNoticeNamesTheReplaceableQtLibrariesAndWhereEverySourceIs)
{
    const QString notice = QString::fromUtf8(readFile(version + "/licenses/NOTICE"));
    const QStringList qtLibraries = QDir(version + "/lib").entryList({"libQt6*.so.6"});
    ASSERT_FALSE(qtLibraries.isEmpty());
    for (const QString &library : qtLibraries)
        EXPECT_TRUE(notice.contains("lib/" + library)) << library.toStdString();
    const QHash<QString, PackageVersions> versions = versionsOf(packages());
    for (const QString &package : packages()) {
        const PackageVersions &source = versions.value(package);
        ASSERT_FALSE(source.source.isEmpty()) << package.toStdString();
        for (const QString &address : {QStringLiteral("https://snapshot.debian.org/package/%1/%2/"),
                 QStringLiteral("https://sources.debian.org/src/%1/%2/")}) {
            const QString expected = address.arg(source.source, source.sourceVersion);
            EXPECT_TRUE(notice.contains(expected)) << expected.toStdString();
        }
    }
}

// The installed launcher says where its notices are, on a machine without a
// display.
TEST_F(BundledNotices, TheInstalledLauncherTellsWhereTheyAreWithoutADisplay)
{
    QProcessEnvironment environment = home->environment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    const CommandResult result
        = runCommand(home->defaultPrefix() + "/korvane", {"--licenses"}, environment);
    EXPECT_EQ(result.exitCode, 0) << text(result);
    EXPECT_TRUE(result.output.contains(version + "/LICENSE\n")) << text(result);
    EXPECT_TRUE(result.output.contains(version + "/licenses/\n")) << text(result);
    EXPECT_EQ(readFile(version + "/LICENSE"), readFile(sourcePath("LICENSE")));
}

// A runtime with a file whose licence cannot be found is not made: bundle.sh
// names the file and leaves no runtime behind.
struct UnknownNotice
{
    const char *name;
    // What is hidden from bundle.sh, by commands run before it in a private
    // mount namespace; none: it runs as it is.
    QString hiding;
    // Whether it bundles a copy of the launcher that links a library of no
    // package, instead of the launcher as built.
    bool launcherLinksAnUnpackagedLibrary;
    QStringList message; // parts of the one line it writes
};

void PrintTo(const UnknownNotice &row, std::ostream *os)
{
    *os << row.name;
}

class BundleRefusal : public testing::TestWithParam<UnknownNotice>
{
};

TEST_P(BundleRefusal, NamesTheFileAndMakesNoRuntime)
{
    const UnknownNotice &row = GetParam();
    if (!row.hiding.isEmpty() && runCommand("unshare", {"--mount", "true"}).exitCode != 0)
        GTEST_SKIP() << "this machine allows no private mount namespace";
    QTemporaryDir dir;
    QString launcher = binPath("korvane");
    const QString unpackaged = dir.filePath("libkorvane-unpackaged.so.1");
    if (row.launcherLinksAnUnpackagedLibrary) {
        // Any library will do as the one no package holds: a copy of zlib's.
        launcher = dir.filePath("korvane");
        ASSERT_TRUE(QFile::copy(binPath("korvane"), launcher));
        ASSERT_TRUE(QFile::copy(
            QFileInfo("/usr/lib/x86_64-linux-gnu/libz.so.1").canonicalFilePath(), unpackaged));
        // One change a call: patchelf 0.14 mixes up the values of two.
        for (const QStringList &change :
            {QStringList {"--add-needed", "libkorvane-unpackaged.so.1"},
                QStringList {"--set-rpath", dir.path()}}) {
            const CommandResult patched = runCommand("patchelf", change + QStringList {launcher});
            ASSERT_EQ(patched.exitCode, 0) << text(patched);
        }
    }
    const QString out = dir.filePath("bundle");
    const QStringList bundle = {sourcePath("scripts/setup/bundle.sh"), launcher, out};
    const QStringList command = row.hiding.isEmpty()
        ? bundle
        : QStringList {"unshare", "--mount", "--propagation", "private", "sh", "-c",
              "set -e; " + row.hiding + "; exec \"$0\" \"$@\""}
            + bundle;
    const CommandResult result = runCommand(command.first(), command.mid(1),
        QProcessEnvironment::systemEnvironment(), QString(), SetupMakingTimeoutMs);
    EXPECT_EQ(result.exitCode, 1) << text(result);
    EXPECT_EQ(result.errors.count('\n'), 1) << text(result);
    for (QString part : row.message) {
        part.replace("$DIR", dir.path());
        EXPECT_TRUE(result.errors.contains(part)) << part.toStdString() << "\n" << text(result);
    }
    EXPECT_FALSE(QFileInfo::exists(out + "/runtime"));
    EXPECT_FALSE(QFileInfo::exists(out + "/requirements"));
}

INSTANTIATE_TEST_SUITE_P(Table, BundleRefusal,
    testing::Values(UnknownNotice {"AFileOfNoPackage", QString(), true,
                        {"make-setup: no Debian package holds lib/libkorvane-unpackaged.so.1 "
                         "($DIR/libkorvane-unpackaged.so.1)"}},
        UnknownNotice {"APackageWithoutItsCopyrightFile",
            "mount -t tmpfs tmpfs \"$(realpath /usr/share/doc/libqt6core6)\"", false,
            {"make-setup: lib/libQt6Core.so.6 (",
                ") comes from libqt6core6, which has no "
                "/usr/share/doc/libqt6core6/copyright"}}),
    [](const testing::TestParamInfo<UnknownNotice> &row) { return std::string(row.param.name); });

} // namespace
