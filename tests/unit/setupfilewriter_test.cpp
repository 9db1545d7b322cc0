#include "support/files.h"
#include "support/mockclock.h"
#include "support/waiting.h"
#include "updater/core/setupfilewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

using namespace korvane::updater;

namespace {

class SetupFiles : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    QByteArray read(const QString &name) const { return readFile(path(name)); }
    void write(const QString &name, const QByteArray &bytes) { writeFile(path(name), bytes); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::System); }

    QTemporaryDir dir;
    SetupFileWriter writer {dir.path() + "/"};
};

TEST_F(SetupFiles, InstallsTheWholeDownloadForItsOwnerToRun)
{
    const std::unique_ptr<SetupDownload> download = writer.begin();
    download->write("new ", 4);
    download->write("setup", 5);
    download->write("+its signature", 14);
    EXPECT_EQ(files(), QStringList {DownloadFileName});
    download->install(9);

    EXPECT_EQ(read(SetupFileName), "new setup");
    const QFile::Permissions permissions = QFile::permissions(path(SetupFileName));
    EXPECT_TRUE(permissions & QFile::ExeOwner);
    EXPECT_TRUE(permissions & QFile::ReadOwner);
    EXPECT_EQ(files(), QStringList {SetupFileName});
}

// Two launchers of one installation updating at once: the first holds the
// directory through its hand-over, until its writer goes; the second waits
// for that and gives up at its deadline or when asked to stop.
TEST_F(SetupFiles, OneLauncherAtATimeHoldsTheDirectoryUntilItsWriterGoes)
{
    using namespace std::chrono_literals;
    auto first = std::make_unique<SetupFileWriter>(dir.path() + "/");
    {
        const std::unique_ptr<SetupDownload> download = first->begin();
        download->write("the first launcher's setup", 26);
        download->install(download->size());
    }
    EXPECT_EQ(read(SetupFileName), "the first launcher's setup");

    MockClock clock;
    SetupFileWriter impatient(dir.path() + "/", {}, SetupLockWait, clock);
    EXPECT_THROW(impatient.begin(), std::runtime_error) << "the lock went with the download";
    EXPECT_GE(clock.elapsed(), SetupLockWait);
    EXPECT_LE(clock.elapsed(), SetupLockWait + 1s) << "it waits no longer than its bound";
    std::atomic<bool> stop = false;
    SetupFileWriter stopped(
        dir.path() + "/", [&] { return stop.load(); }, 10min);
    auto stoppedWait = std::async(std::launch::async, [&] { stopped.begin(); });
    stop = true;
    ASSERT_TRUE(waitUntil([&] { return stoppedWait.wait_for(0s) == std::future_status::ready; }));
    EXPECT_THROW(stoppedWait.get(), std::runtime_error);

    SetupFileWriter second(dir.path() + "/", {}, 10min);
    auto secondBegins = std::async(std::launch::async, [&] { return second.begin(); });
    // Waits for nothing to happen: the second writer must not begin while the
    // first holds the directory. Half a second is five of its looks at the
    // lock, and it would begin at the first look after the lock went.
    EXPECT_FALSE(
        waitUntil([&] { return secondBegins.wait_for(0s) == std::future_status::ready; }, 500));
    EXPECT_EQ(read(SetupFileName), "the first launcher's setup");
    first.reset();
    ASSERT_TRUE(waitUntil([&] { return secondBegins.wait_for(0s) == std::future_status::ready; }));
    const std::unique_ptr<SetupDownload> next = secondBegins.get();
    next->write("a later one", 11);
    next->install(next->size());
    EXPECT_EQ(read(SetupFileName), "a later one");
    EXPECT_EQ(files(), QStringList {SetupFileName});
}

// Also not the setup program of an earlier run: one that failed its check
// must not leave an older setup to be taken for it.
TEST_F(SetupFiles, ADownloadDroppedUninstalledLeavesNothing)
{
    write(SetupFileName, "the setup program of an earlier run");
    {
        const std::unique_ptr<SetupDownload> download = writer.begin();
        EXPECT_EQ(files(), QStringList {DownloadFileName}) << "the earlier one went first";
        download->write("half a setup", 12);
    }
    EXPECT_EQ(files(), QStringList());
}

// A run cut short keeps its bytes with the record of what they are; the next
// one takes both up, reads them back and may drop any part of them.
TEST_F(SetupFiles, AKeptDownloadIsTakenUpByTheNextRunWithItsRecord)
{
    {
        const std::unique_ptr<SetupDownload> download = writer.begin();
        download->restart(0, "whole\nhttp://u.example/setup.bin\n\"v1\"");
        download->write("the first half", 14);
        download->keep();
    }
    EXPECT_EQ(files(),
        (QStringList {DownloadFileName, DownloadFileName + QString(DownloadRecordSuffix)}));

    const std::unique_ptr<SetupDownload> download = writer.begin();
    EXPECT_EQ(download->size(), 14u);
    EXPECT_EQ(download->record(), "whole\nhttp://u.example/setup.bin\n\"v1\"");
    download->restart(4, "map\nhttp://u.example/setup.bin\nabc");
    download->write(" second half", 12);
    struct Collected : BodySink
    {
        void write(const char *data, std::size_t size) override { bytes.append(data, size); }
        std::string bytes;
    } collected;
    download->readBack(collected);
    EXPECT_EQ(collected.bytes, "the  second half");
    EXPECT_EQ(download->record(), "map\nhttp://u.example/setup.bin\nabc");
    download->install(download->size());
    EXPECT_EQ(files(), QStringList {SetupFileName}) << "the record went with the download";
}

TEST_F(SetupFiles, WhatLiesInTheDownloadsPlaceIsNeverFollowed)
{
    // A download without its record is taken up as bytes of nothing known.
    write(DownloadFileName, "bytes of a download that never ended");
    EXPECT_EQ(writer.begin()->record(), "");
    EXPECT_FALSE(QFile::exists(path(DownloadFileName))) << "not kept, it went";

    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim");
    QFile(victim).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(victim, path(DownloadFileName)));
    write(DownloadFileName + QString(DownloadRecordSuffix), "whole\nhttp://u.example/x\n\"v1\"");
    const std::unique_ptr<SetupDownload> download = writer.begin();
    EXPECT_EQ(download->size(), 0u);
    EXPECT_EQ(download->record(), "");
    download->write("b", 1);
    download->install(1);
    EXPECT_EQ(read(SetupFileName), "b");
    EXPECT_EQ(QFile(victim).size(), 0);
    EXPECT_EQ(files(), QStringList {SetupFileName});
}

TEST_F(SetupFiles, TheInstalledSetupIsReadWhereItLies)
{
    EXPECT_FALSE(writer.installedSetup()) << "none kept";
    write(InstalledSetupFileName, "0123456789");
    const std::unique_ptr<InstalledSetup> installed = writer.installedSetup();
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->size(), 10u);
    struct Collected : BodySink
    {
        void write(const char *data, std::size_t size) override { bytes.append(data, size); }
        std::string bytes;
    } collected;
    installed->read(3, 4, collected);
    EXPECT_EQ(collected.bytes, "3456");

    QTemporaryDir elsewhere;
    write(InstalledSetupFileName, {});
    ASSERT_TRUE(QFile::remove(path(InstalledSetupFileName)));
    ASSERT_TRUE(QFile::link(elsewhere.path(), path(InstalledSetupFileName)));
    EXPECT_FALSE(writer.installedSetup()) << "a link is not followed";
}

TEST_F(SetupFiles, ADirectoryThatCannotTakeTheFileFailsClearly)
{
    SetupFileWriter nowhere(dir.path() + "/missing/");
    try {
        nowhere.begin();
        FAIL() << "the download began";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(
            std::string(error.what()).find("missing/lastest_setup.exe.download"), std::string::npos)
            << error.what();
    }

    // The setup program's name taken by a directory, which cannot go:
    // nothing is downloaded, and the directory stays.
    ASSERT_TRUE(QDir(dir.path()).mkdir(SetupFileName));
    EXPECT_THROW(writer.begin(), std::runtime_error);
    EXPECT_TRUE(QFileInfo(path(SetupFileName)).isDir());
    EXPECT_FALSE(QFile::exists(path(DownloadFileName)));
}

} // namespace
