#include "signedsetups.h"
#include "support/files.h"
#include "updater/core/signedsetup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct ToolRun
{
    int exitCode;
    QString errors;
    QString output;
};

class KorvaneSign : public ::testing::Test
{
protected:
    ToolRun sign(const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(KORVANE_SIGN), arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardError()),
            QString::fromUtf8(process.readAllStandardOutput())};
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    QByteArray read(const QString &name) const { return readFile(path(name)); }
    void write(const QString &name, const QByteArray &bytes) { writeFile(path(name), bytes); }

    QTemporaryDir dir;
};

TEST_F(KorvaneSign, SignsWhatVerifiesAndRefusesAnyChange)
{
    ASSERT_EQ(sign({"keygen", "k.key", "k.pub"}).exitCode, 0);
    ASSERT_EQ(sign({"keygen", "other.key", "other.pub"}).exitCode, 0);
    EXPECT_EQ(QFile::permissions(path("k.key")) & (QFile::ReadGroup | QFile::ReadOther), 0);
    const QByteArray setupProgram = "#!/bin/sh\necho setup\n";
    write("setup.sh", setupProgram);

    ASSERT_EQ(sign({"sign", "--version", "1.0.1", "k.key", "setup.sh", "setup.bin"}).exitCode, 0);
    const QByteArray signedBytes = read("setup.bin");
    EXPECT_EQ(QByteArray::fromStdString(signedSetup(setupProgram.toStdString(), "1.0.1",
                  korvane::signing::PrivateKey::load(path("k.key").toStdString()))),
        signedBytes)
        << "the launcher's own format, byte for byte";
    EXPECT_TRUE(signedBytes.endsWith("KRVNSIG2"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
        QStringList({"k.key", "k.pub", "other.key", "other.pub", "setup.bin", "setup.sh"}));

    const ToolRun good = sign({"verify", "k.pub", "setup.bin"});
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_TRUE(good.output.contains("good signature for version 1.0.1"))
        << good.output.toStdString();
    const QByteArray publicKeyHex = read("k.pub").trimmed();
    EXPECT_EQ(sign({"verify", "--version", "1.0.1", publicKeyHex, "setup.bin"}).exitCode, 0);
    const ToolRun otherVersion = sign({"verify", "--version", "1.0.10", "k.pub", "setup.bin"});
    EXPECT_EQ(otherVersion.exitCode, 1);
    EXPECT_TRUE(otherVersion.errors.contains("signed for version 1.0.1, not 1.0.10"))
        << otherVersion.errors.toStdString();

    write("tampered.bin", QByteArray::fromStdString(withFlippedBit(signedBytes.toStdString(), 3)));
    const ToolRun tampered = sign({"verify", "k.pub", "tampered.bin"});
    EXPECT_EQ(tampered.exitCode, 1);
    EXPECT_TRUE(tampered.errors.contains("does not match")) << tampered.errors.toStdString();

    EXPECT_EQ(sign({"verify", "other.pub", "setup.bin"}).exitCode, 1);
    const ToolRun unsignedRun = sign({"verify", "k.pub", "setup.sh"});
    EXPECT_EQ(unsignedRun.exitCode, 1);
    EXPECT_TRUE(unsignedRun.errors.contains("carries no signature"));
}

// What the first format looked like: the signature of the tag and the digest,
// then the tag. Even a good signature of that kind names no version.
TEST_F(KorvaneSign, RefusesTheUnversionedFormatAndSaysWhy)
{
    ASSERT_EQ(sign({"keygen", "k.key", "k.pub"}).exitCode, 0);
    const auto key = korvane::signing::PrivateKey::load(path("k.key").toStdString());
    write("old.bin",
        QByteArray::fromStdString(unversionedSignedSetup("#!/bin/sh\necho setup\n", key)));

    const ToolRun run = sign({"verify", "k.pub", "old.bin"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("names no version")) << run.errors.toStdString();
}

// Whatever the output names, no file is ever replaced: not the key, not the
// input, not a file by another name for either, not any other.
TEST_F(KorvaneSign, NeverWritesOverAFile)
{
    ASSERT_EQ(sign({"keygen", "k.key", "k.pub"}).exitCode, 0);
    const QByteArray key = read("k.key");
    const QByteArray setupProgram = "#!/bin/sh\necho setup\n";
    write("setup.sh", setupProgram);
    write("published.bin", "an earlier release");
    ASSERT_TRUE(QFile::link(path("k.key"), path("key-link")));
    ASSERT_EQ(
        ::link(path("setup.sh").toUtf8().constData(), path("setup-hardlink").toUtf8().constData()),
        0);
    const struct
    {
        const char *name;
        QString output;
        const char *says;
    } cases[] = {
        {"the key", "k.key", "over the private key"},
        {"the key by another spelling", "./k.key", "over the private key"},
        {"the key through a symbolic link", "key-link", "over the private key"},
        {"the key by its full path", path("k.key"), "over the private key"},
        {"the input", "setup.sh", "over the input"},
        {"the input through a hard link", "setup-hardlink", "over the input"},
        {"an existing file", "published.bin", "File exists"},
        {"a dangling link", "dangling", "File exists"},
    };
    ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling")));
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::System);
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const ToolRun run = sign({"sign", "--version", "1.0.1", "k.key", "setup.sh", test.output});
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_TRUE(run.errors.contains(test.says)) << run.errors.toStdString();
        EXPECT_EQ(read("k.key"), key);
        EXPECT_EQ(read("setup.sh"), setupProgram);
        EXPECT_EQ(read("published.bin"), "an earlier release");
        EXPECT_FALSE(QFile::exists(path("nowhere")));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System), before)
            << "nothing was left beside them";
    }
}

TEST_F(KorvaneSign, FailsClearlyAndLeavesNothingHalfWritten)
{
    ASSERT_EQ(sign({"keygen", "k.key", "k.pub"}).exitCode, 0);
    const QByteArray key = read("k.key");
    write("setup.sh", "setup");
    const struct
    {
        const char *name;
        QStringList arguments;
        int exitCode;
        const char *says;
    } cases[] = {
        {"no command", {}, 2, "usage"},
        {"unknown command", {"frobnicate", "a", "b"}, 2, "usage"},
        {"missing argument", {"sign", "--version", "1.0.1", "k.key", "setup.sh"}, 2, "usage"},
        {"no version", {"sign", "k.key", "setup.sh", "out.bin"}, 2, "usage"},
        {"no version, over the key", {"sign", "k.key", "setup.sh", "k.key"}, 2, "usage"},
        {"empty version", {"sign", "--version", "", "k.key", "setup.sh", "out.bin"}, 3,
            "not a version"},
        {"version too long",
            {"sign", "--version", QString(65, '1'), "k.key", "setup.sh", "out.bin"}, 3,
            "not a version"},
        {"keys are never overwritten", {"keygen", "k.key", "new.pub"}, 3, "File exists"},
        {"missing input", {"sign", "--version", "1", "k.key", "absent", "out.bin"}, 3, "absent"},
        {"public key is no private key", {"sign", "--version", "1", "k.pub", "setup.sh", "out.bin"},
            3, "no private key"},
        {"output directory missing",
            {"sign", "--version", "1", "k.key", "setup.sh", "no/such/out.bin"}, 3, "cannot create"},
        {"not a key", {"verify", "abc", "setup.sh"}, 3, "neither"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const ToolRun run = sign(test.arguments);
        EXPECT_EQ(run.exitCode, test.exitCode);
        EXPECT_TRUE(run.errors.contains(test.says)) << run.errors.toStdString();
    }
    EXPECT_EQ(read("k.key"), key);
    EXPECT_FALSE(QFile::exists(path("new.pub")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"k.key", "k.pub", "setup.sh"}));
}

} // namespace
