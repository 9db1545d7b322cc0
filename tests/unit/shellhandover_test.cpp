#include "support/files.h"
#include "updater/core/shellhandover.h"
#include "workingdirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

using korvane::updater::HandOver;
using korvane::updater::ShellHandOver;

namespace {

void writeExecutable(const QString &path, const QByteArray &text, bool executable = true)
{
    ASSERT_TRUE(writeFile(path, text));
    if (executable)
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

// The program's own directory holds the script; the working directory is
// another one, as when the program is started from a terminal.
class ShellHandOverTest : public ::testing::Test
{
protected:
    void writeScript(const QByteArray &text, bool executable = true)
    {
        writeExecutable(script(), text, executable);
    }
    QString script() const { return program.filePath("reinstall.sh"); }
    ShellHandOver handOver() const { return ShellHandOver(script().toStdString()); }
    QByteArray read(const QString &name) const { return readFile(work.filePath(name)); }

    QTemporaryDir program;
    QTemporaryDir work;
    WorkingDirectory inWork {work.path()};
};

TEST_F(ShellHandOverTest, RunsTheProgramsScriptByItsPathAndWaitsForIt)
{
    qputenv("KORVANE_HANDOVER_TEST", "inherited");
    writeExecutable(work.filePath("reinstall.sh"), "#!/bin/sh\necho ran > wrong-script-ran\n");
    writeScript("#!/bin/sh\n"
                "pwd > where\n"
                "echo \"$0\" > path\n"
                "echo \"$KORVANE_HANDOVER_TEST\" > environment\n"
                "sleep 0.3\n"
                "echo done > finished\n");
    EXPECT_EQ(handOver().run(), HandOver::Result::Succeeded);
    EXPECT_EQ(read("finished"), "done\n");
    EXPECT_EQ(read("where").trimmed(), QFileInfo(work.path()).canonicalFilePath().toUtf8());
    EXPECT_EQ(read("path"), script().toUtf8() + "\n");
    EXPECT_EQ(read("environment"), "inherited\n");
    EXPECT_FALSE(QFile::exists(work.filePath("wrong-script-ran")));
}

// The program's directory may have any name a player gives a folder; the
// shell must see it as one word and run nothing of it.
TEST_F(ShellHandOverTest, RunsTheScriptInADirectoryOfAnyName)
{
    for (const char *name :
        {"my games", "it's", "\"quoted\"", "$(touch injected)", "`touch injected`",
            "a;touch injected", "line\nbreak", "*", "back\\slash", "'; touch injected; '", "-n"}) {
        SCOPED_TRACE(name);
        const QString directory = program.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(QDir().mkpath(directory));
        const QString script = directory + "/reinstall.sh";
        writeExecutable(script, "#!/bin/sh\necho \"$0\" > ran\n");
        EXPECT_EQ(ShellHandOver(script.toStdString()).run(), HandOver::Result::Succeeded);
        EXPECT_EQ(read("ran"), script.toUtf8() + "\n");
        EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList {"ran"});
        QFile::remove(work.filePath("ran"));
    }
}

// Only 0 says the script installed another version and starts it.
TEST_F(ShellHandOverTest, ReportsWhetherTheScriptExitedWithZero)
{
    const struct
    {
        const char *script;
        HandOver::Result result;
    } cases[] = {
        {"#!/bin/sh\nexit 0\n", HandOver::Result::Succeeded},
        {"#!/bin/sh\ntrue\n", HandOver::Result::Succeeded},
        {"#!/bin/sh\nexit 1\n", HandOver::Result::Failed},
        {"#!/bin/sh\nexit 3\n", HandOver::Result::Failed},
        {"#!/bin/sh\nexit 127\n", HandOver::Result::Failed},
        {"#!/bin/sh\nkill -TERM $$\n", HandOver::Result::Failed},
        {"#!/bin/sh\nkill -KILL $$\n", HandOver::Result::Failed},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.script);
        writeScript(test.script);
        EXPECT_EQ(handOver().run(), test.result);
    }
}

TEST_F(ShellHandOverTest, CannotStartWithoutARunnableScriptOrAShell)
{
    EXPECT_EQ(handOver().run(), HandOver::Result::CouldNotStart) << "no script";
    writeScript("#!/bin/sh\necho ran > ran\n", false);
    EXPECT_EQ(handOver().run(), HandOver::Result::CouldNotStart) << "not executable";
    writeScript("#!/bin/sh\necho ran > ran\n");
    EXPECT_EQ(ShellHandOver(script().toStdString(), work.filePath("no-shell").toStdString()).run(),
        HandOver::Result::CouldNotStart);
    EXPECT_FALSE(QFile::exists(work.filePath("ran")));
}

TEST_F(ShellHandOverTest, TheScriptStartsWithDefaultSignalHandling)
{
    // Programs that write to sockets ignore SIGPIPE; the script must not
    // inherit that.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    writeScript("#!/bin/sh\ngrep SigIgn /proc/self/status > ignored\n");
    EXPECT_EQ(handOver().run(), HandOver::Result::Succeeded);
    std::signal(SIGPIPE, previous);
    const QByteArray line = read("ignored");
    bool ok = false;
    const qulonglong ignored = line.mid(line.indexOf(':') + 1).trimmed().toULongLong(&ok, 16);
    ASSERT_TRUE(ok) << line.toStdString();
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

TEST_F(ShellHandOverTest, TheScriptInheritsNoDescriptorButStandardInputOutputAndError)
{
    // A descriptor open without close-on-exec, as the engine leaves some.
    const int held = ::dup(0);
    ASSERT_GT(held, 2);
    writeScript("#!/bin/sh\n"
                "for fd in 0 1 2 "
        + QByteArray::number(held)
        + "; do\n"
          "  if [ -e /proc/$$/fd/$fd ]; then echo \"$fd open\"; else echo \"$fd closed\"; fi\n"
          "done > descriptors\n");
    EXPECT_EQ(handOver().run(), HandOver::Result::Succeeded);
    ::close(held);
    EXPECT_EQ(
        read("descriptors"), "0 open\n1 open\n2 open\n" + QByteArray::number(held) + " closed\n");
}

} // namespace
