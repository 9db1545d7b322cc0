#include "signedsetups.h"
#include "updater/core/signedsetup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ToolRun
{
    int exitCode;
    QString errors;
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
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir;
};

TEST_F(KorvaneSign, SignsWhatVerifiesAndRefusesAnyChange)
{
    ASSERT_EQ(sign({"keygen", "k.key", "k.pub"}).exitCode, 0);
    ASSERT_EQ(sign({"keygen", "other.key", "other.pub"}).exitCode, 0);
    EXPECT_EQ(QFile::permissions(path("k.key")) & (QFile::ReadGroup | QFile::ReadOther), 0);
    const QByteArray setupProgram = "#!/bin/sh\necho setup\n";
    write("setup.sh", setupProgram);

    ASSERT_EQ(sign({"sign", "k.key", "setup.sh", "setup.bin"}).exitCode, 0);
    const QByteArray signedBytes = read("setup.bin");
    ASSERT_EQ(signedBytes.size(), setupProgram.size() + 72);
    EXPECT_EQ(signedBytes.left(setupProgram.size()), setupProgram);
    EXPECT_TRUE(signedBytes.endsWith("KRVNSIG1"));
    EXPECT_FALSE(QFile::exists(path("setup.bin.part")));

    EXPECT_EQ(sign({"verify", "k.pub", "setup.bin"}).exitCode, 0);
    const QByteArray publicKeyHex = read("k.pub").trimmed();
    EXPECT_EQ(sign({"verify", publicKeyHex, "setup.bin"}).exitCode, 0);

    write("tampered.bin", QByteArray::fromStdString(withFlippedBit(signedBytes.toStdString(), 3)));
    const ToolRun tampered = sign({"verify", "k.pub", "tampered.bin"});
    EXPECT_EQ(tampered.exitCode, 1);
    EXPECT_TRUE(tampered.errors.contains("does not match")) << tampered.errors.toStdString();

    EXPECT_EQ(sign({"verify", "other.pub", "setup.bin"}).exitCode, 1);
    const ToolRun unsignedRun = sign({"verify", "k.pub", "setup.sh"});
    EXPECT_EQ(unsignedRun.exitCode, 1);
    EXPECT_TRUE(unsignedRun.errors.contains("carries no signature"));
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
        {"missing argument", {"sign", "k.key", "setup.sh"}, 2, "usage"},
        {"keys are never overwritten", {"keygen", "k.key", "new.pub"}, 3, "File exists"},
        {"missing input", {"sign", "k.key", "absent", "out.bin"}, 3, "absent"},
        {"public key is no private key", {"sign", "k.pub", "setup.sh", "out.bin"}, 3,
            "no private key"},
        {"output directory missing", {"sign", "k.key", "setup.sh", "no/such/out.bin"}, 3,
            "cannot create"},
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
