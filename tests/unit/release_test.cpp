// scripts/release.sh over this build, which trusts the demo key: what it
// leaves for the operator to publish, and what it refuses.

#include "support/files.h"
#include "support/setupprograms.h"
#include "support/versiontable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::string text(const CommandResult &result)
{
    return ("exit " + QString::number(result.exitCode) + "\nout: " + result.output
        + "\nerr: " + result.errors)
        .toStdString();
}

class Release : public testing::Test
{
protected:
    CommandResult release(
        const QString &key, const QString &version, const QString &conf = binPath("conf.ini"))
    {
        return runCommand(sourcePath("scripts/release.sh"),
            {"--build", KORVANE_BUILD_DIR, "--demo", "--key", key, "--conf", conf, "--version",
                version, outdir()});
    }
    CommandResult sign(const QStringList &arguments)
    {
        return runCommand(binPath("korvane-sign"), arguments);
    }
    QString outdir() const { return dir.filePath("release"); }
    QStringList published() const { return fileTree(outdir()); }

    QTemporaryDir dir;
};

TEST_F(Release, LeavesASignedSetupItsBlockMapAndTheVersionFileThatOffersIt)
{
    const CommandResult made = release(KORVANE_DEMO_SIGNING_KEY, "1.0.10");
    ASSERT_EQ(made.exitCode, 0) << text(made);
    EXPECT_EQ(published(),
        QStringList({"setup", "setup/korvane-setup-1.0.10.bin",
            "setup/korvane-setup-1.0.10.bin.blockmap", "version.txt"}));
    EXPECT_EQ(readFile(outdir() + "/version.txt"), "1.0.10\nsetup/korvane-setup-1.0.10.bin");

    const QString setup = outdir() + "/setup/korvane-setup-1.0.10.bin";
    const CommandResult verified
        = sign({"verify", "--version", "1.0.10", KORVANE_DEMO_SIGNING_PUBLIC_KEY, setup});
    EXPECT_EQ(verified.exitCode, 0) << text(verified);
    // The map is the published setup's, as a launcher's would be of it.
    const QString again = dir.filePath("again.blockmap");
    const CommandResult mapped = sign({"blockmap", setup, again});
    ASSERT_EQ(mapped.exitCode, 0) << text(mapped);
    EXPECT_FALSE(readFile(again).isEmpty());
    EXPECT_EQ(readFile(setup + ".blockmap"), readFile(again));
    // The setup first, its map with it, the version file last.
    const qsizetype setupAt = made.output.indexOf("1. setup/korvane-setup-1.0.10.bin,");
    const qsizetype mapAt = made.output.indexOf("2. setup/korvane-setup-1.0.10.bin.blockmap");
    const qsizetype versionFileAt = made.output.indexOf("3. version.txt");
    EXPECT_GE(setupAt, 0) << text(made);
    EXPECT_GT(mapAt, setupAt) << text(made);
    EXPECT_GT(versionFileAt, mapAt) << text(made);
    EXPECT_FALSE(made.errors.contains("GameSites")) << text(made);
}

// A conf.ini that lets every site fill the game window is released, with a
// warning; a list of nothing but separators lists nothing.
TEST_F(Release, WarnsWhenTheSettingsListNoGameSites)
{
    const QString conf = dir.filePath("conf.ini");
    writeFile(conf, "[URL]\r\nHomepage=http://127.0.0.1/\r\nEnterGame=/play/\r\ngamesites = ;\r\n");
    const CommandResult made = release(KORVANE_DEMO_SIGNING_KEY, "1.0.0", conf);
    ASSERT_EQ(made.exitCode, 0) << text(made);
    EXPECT_TRUE(made.errors.contains("sets no [URL] GameSites")) << text(made);
}

TEST_F(Release, RefusesAKeyTheBuildDoesNotTrustAndAVersionReleasedBefore)
{
    ASSERT_EQ(sign({"keygen", dir.filePath("own.key"), dir.filePath("own.pub")}).exitCode, 0);
    const CommandResult untrusted = release(dir.filePath("own.key"), "1.0.0");
    EXPECT_NE(untrusted.exitCode, 0) << text(untrusted);
    EXPECT_TRUE(untrusted.errors.contains("does not trust")) << text(untrusted);
    EXPECT_EQ(published(), QStringList {"setup"}) << "nothing to publish";

    ASSERT_EQ(release(KORVANE_DEMO_SIGNING_KEY, "1.0.0").exitCode, 0);
    const QByteArray setup = readFile(outdir() + "/setup/korvane-setup-1.0.0.bin");
    ASSERT_EQ(release(KORVANE_DEMO_SIGNING_KEY, "1.0.1").exitCode, 0);
    const QStringList before = published();
    const QByteArray versionFile = readFile(outdir() + "/version.txt");

    const CommandResult again = release(KORVANE_DEMO_SIGNING_KEY, "1.0.0");
    EXPECT_NE(again.exitCode, 0) << text(again);
    EXPECT_TRUE(again.errors.contains("exists")) << text(again);
    EXPECT_EQ(published(), before);
    EXPECT_EQ(readFile(outdir() + "/setup/korvane-setup-1.0.0.bin"), setup);
    EXPECT_EQ(readFile(outdir() + "/version.txt"), versionFile) << "1.0.1 is still offered";

    const CommandResult noKey = runCommand(sourcePath("scripts/release.sh"),
        {"--conf", binPath("conf.ini"), "--version", "1.0.2", outdir()});
    EXPECT_NE(noKey.exitCode, 0);
    EXPECT_TRUE(noKey.errors.contains("usage")) << text(noKey);
    EXPECT_EQ(published(), before);
}

// The versions the setup program's rule refuses (tests/data/versions.tsv):
// refused before anything is made.
TEST_F(Release, RefusesAVersionThatCannotNameASetupAndMakesNothing)
{
    for (const QStringList &row : versionCases("text")) {
        if (row.value(1) != "refused")
            continue;
        SCOPED_TRACE(row[0].toUtf8().toPercentEncoding().toStdString());
        const CommandResult refused = release(KORVANE_DEMO_SIGNING_KEY, row[0]);
        EXPECT_NE(refused.exitCode, 0) << text(refused);
        EXPECT_TRUE(refused.errors.contains("not a version")) << text(refused);
        EXPECT_FALSE(QFileInfo::exists(outdir()));
    }
}

} // namespace
