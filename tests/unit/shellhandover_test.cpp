#include "updater/core/shellhandover.h"
#include "workingdirectory.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

using korvane::updater::HandOver;
using korvane::updater::ShellHandOver;

namespace {

class ShellHandOverTest : public ::testing::Test
{
protected:
    void writeScript(const QByteArray &text, bool executable = true)
    {
        QFile script(work.filePath("reinstall.sh"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(text);
        script.close();
        if (executable)
            script.setPermissions(script.permissions() | QFile::ExeOwner);
    }
    QByteArray read(const QString &name) const
    {
        QFile file(work.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir work;
    WorkingDirectory inWork {work.path()};
};

TEST_F(ShellHandOverTest, RunsTheScriptInTheWorkingDirectoryAndWaitsForIt)
{
    qputenv("KORVANE_HANDOVER_TEST", "inherited");
    writeScript("#!/bin/sh\n"
                "pwd > where\n"
                "echo \"$KORVANE_HANDOVER_TEST\" > environment\n"
                "sleep 0.3\n"
                "echo done > finished\n");
    EXPECT_EQ(ShellHandOver().run(), HandOver::Result::Succeeded);
    EXPECT_EQ(read("finished"), "done\n");
    EXPECT_EQ(read("where").trimmed(), QFileInfo(work.path()).canonicalFilePath().toUtf8());
    EXPECT_EQ(read("environment"), "inherited\n");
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
        EXPECT_EQ(ShellHandOver().run(), test.result);
    }
}

TEST_F(ShellHandOverTest, CannotStartWithoutARunnableScriptOrAShell)
{
    EXPECT_EQ(ShellHandOver().run(), HandOver::Result::CouldNotStart) << "no script";
    writeScript("#!/bin/sh\necho ran > ran\n", false);
    EXPECT_EQ(ShellHandOver().run(), HandOver::Result::CouldNotStart) << "not executable";
    writeScript("#!/bin/sh\necho ran > ran\n");
    EXPECT_EQ(ShellHandOver(work.filePath("no-shell").toStdString()).run(),
        HandOver::Result::CouldNotStart);
    EXPECT_FALSE(QFile::exists(work.filePath("ran")));
}

TEST_F(ShellHandOverTest, TheScriptStartsWithDefaultSignalHandling)
{
    // Programs that write to sockets ignore SIGPIPE; the script must not
    // inherit that.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    writeScript("#!/bin/sh\ngrep SigIgn /proc/self/status > ignored\n");
    EXPECT_EQ(ShellHandOver().run(), HandOver::Result::Succeeded);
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
    EXPECT_EQ(ShellHandOver().run(), HandOver::Result::Succeeded);
    ::close(held);
    EXPECT_EQ(
        read("descriptors"), "0 open\n1 open\n2 open\n" + QByteArray::number(held) + " closed\n");
}

} // namespace
