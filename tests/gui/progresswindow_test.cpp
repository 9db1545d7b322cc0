#include "signedsetups.h"
#include "support/files.h"
#include "support/mockclock.h"
#include "support/testsite.h"
#include "support/waiting.h"
#include "updater/Versiondownloadform.h"
#include "updater/core/setupfilewriter.h"
#include "updater/core/signedsetup.h"
#include "workingdirectory.h"

#include "launcher/Unit3.h"

#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <climits>
#include <thread>

using namespace korvane::updater;
using korvane::signing::PrivateKey;

namespace {

const QString DownloadingCaption = QStringLiteral("正在下载最新版本登录器...");
const std::string SetupProgram = "#!/bin/sh\necho the new launcher\n";

// An update server offering 1.0.1, a program directory whose conf.ini points
// at it with 1.0.0 installed, and a working directory with the script.
class ProgressWindow : public ::testing::Test
{
protected:
    ProgressWindow()
    {
        server.route("/upd/version.txt", [](const httplib::Request &, httplib::Response &response) {
            response.set_content("1.0.1\nsetup.bin", "text/plain");
        });
        server.route(
            "/upd/setup.bin", [this](const httplib::Request &, httplib::Response &response) {
                const std::string body = signedSetup(SetupProgram, "1.0.1", signer);
                const std::size_t firstPart = body.size() / 2;
                response.set_content_provider(body.size(), "application/octet-stream",
                    [this, body, firstPart](
                        std::size_t offset, std::size_t, httplib::DataSink &sink) {
                        if (offset == 0)
                            return sink.write(body.data(), firstPart);
                        server.holdUntilReleased();
                        return breakOff ? false
                                        : sink.write(body.data() + offset, body.size() - offset);
                    });
            });
        writeFile(program.filePath("conf.ini"),
            "[URL]\nVersionFile=version.txt\nUpdaterServer=" + server.url("/upd").toUtf8()
                + "\n[Version]\nCurrent=1.0.0\n");
        writeFile(program.filePath("reinstall.sh"), "#!/bin/sh\necho ran > ran\n");
        QFile::setPermissions(program.filePath("reinstall.sh"), QFile::ReadOwner | QFile::ExeOwner);
    }

    // The waits before asking again after a cut pass at once.
    UpdateConfig config() const
    {
        UpdateConfig config {program.path() + "/", {signer.publicKey()}};
        config.clock = &retryClock;
        return config;
    }
    static UpdateConfig noSettings(const QTemporaryDir &empty) { return {empty.path() + "/", {}}; }

    const PrivateKey signer = PrivateKey::generate();
    MockClock retryClock;
    std::atomic<bool> breakOff = false;
    TestSite server;
    QTemporaryDir program;
    QTemporaryDir work;
    WorkingDirectory inWork {work.path()};
};

TEST_F(ProgressWindow, IsBuiltHiddenAndTakesItsReference)
{
    QTemporaryDir empty;
    {
        TForm5 form(noSettings(empty));
        EXPECT_EQ(Form5, &form);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.windowTitle(), "Form5");
        EXPECT_EQ(form.ProgressBar1->minimum(), 0);
        EXPECT_EQ(form.ProgressBar1->maximum(), 100);
        EXPECT_EQ(form.ProgressBar1->value(), 0);
        form.show();
        EXPECT_EQ(form.size(), QSize(350, 25));
        EXPECT_EQ(form.ProgressBar1->geometry(), QRect(0, 0, 350, 25));
    }
    EXPECT_EQ(Form5, nullptr);
}

TEST_F(ProgressWindow, FollowsTheTransferEventsInTheOrderTheyCame)
{
    QTemporaryDir empty;
    TForm5 form(noSettings(empty));
    QProgressBar &bar = *form.ProgressBar1;
    const auto fromWorker = [&](std::vector<std::pair<bool, std::int64_t>> events) {
        const auto state
            = [&] { return std::tuple(form.windowTitle(), bar.maximum(), bar.value()); };
        const auto before = state();
        std::thread([&] {
            for (const auto &[begin, count] : events) {
                // As the client raises them while it receives.
                if (begin)
                    form.IdHTTP1.OnWorkBegin(form.IdHTTP1, WorkMode::Read, count);
                else
                    form.IdHTTP1.OnWork(form.IdHTTP1, WorkMode::Read, count);
            }
        }).join();
        EXPECT_EQ(state(), before) << "carried out only on the GUI thread";
        QCoreApplication::sendPostedEvents(&form);
    };

    fromWorker({{true, 1000}, {false, 10}, {false, 500}});
    EXPECT_EQ(form.windowTitle(), DownloadingCaption);
    EXPECT_EQ(bar.maximum(), 1000);
    EXPECT_EQ(bar.value(), 500);

    fromWorker({{true, 0}, {false, 300}});
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 0) << "a length not announced";

    const std::int64_t eightGiB = std::int64_t(1) << 33;
    fromWorker({{true, eightGiB}, {false, eightGiB / 4}});
    EXPECT_GT(bar.maximum(), INT_MAX / 2);
    EXPECT_EQ(bar.value(), bar.maximum() / 4);
    fromWorker({{false, eightGiB}});
    EXPECT_EQ(bar.value(), bar.maximum());
}

TEST_F(ProgressWindow, ShowsTheDownloadInsteadOfTheLauncherAndClosingOnlyHidesIt)
{
    TForm3 launcher;
    launcher.show();
    ASSERT_TRUE(launcher.isVisible());
    TForm5 form(config());
    ASSERT_TRUE(waitUntil([&] { return form.isVisible() && form.ProgressBar1->value() > 0; }));
    EXPECT_FALSE(launcher.isVisible());
    EXPECT_EQ(form.windowTitle(), DownloadingCaption);
    EXPECT_EQ(form.ProgressBar1->maximum(), int(SetupProgram.size() + TrailerSize));
    EXPECT_EQ(form.ProgressBar1->value(), int(SetupProgram.size() + TrailerSize) / 2);

    form.close();
    EXPECT_FALSE(form.isVisible());
    server.release();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(work.filePath("ran")); }));
    QFile setup(program.filePath("lastest_setup.exe"));
    ASSERT_TRUE(setup.open(QIODevice::ReadOnly));
    EXPECT_EQ(setup.readAll().toStdString(), SetupProgram);
    QCoreApplication::processEvents();
    EXPECT_FALSE(launcher.isVisible()) << "nothing brings the launcher back after a hand-over";
}

TEST_F(ProgressWindow, AFailedDownloadGivesTheLauncherBack)
{
    breakOff = true;
    TForm3 launcher;
    launcher.show();
    TForm5 form(config());
    ASSERT_TRUE(waitUntil([&] { return form.isVisible(); }));
    EXPECT_FALSE(launcher.isVisible());
    server.release();
    ASSERT_TRUE(waitUntil([&] { return !form.isVisible() && launcher.isVisible(); }));
    EXPECT_FALSE(QFile::exists(program.filePath("lastest_setup.exe")));
    EXPECT_FALSE(QFile::exists(work.filePath("ran")));
}

// Another launcher of the installation updating: the window waits its whole
// bound for it (on the clock it was given), then gives the launcher back.
TEST_F(ProgressWindow, AnotherLauncherUpdatingGivesTheLauncherBackAfterTheWait)
{
    SetupFileWriter another(program.path() + "/");
    const std::unique_ptr<SetupDownload> itsDownload = another.begin();
    TForm3 launcher;
    launcher.show();
    MockClock clock;
    UpdateConfig waiting = config();
    waiting.clock = &clock;
    TForm5 form(waiting);
    ASSERT_TRUE(waitUntil([&] { return clock.elapsed() >= SetupLockWait; }));
    EXPECT_LE(clock.elapsed(), SetupLockWait + std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return !form.isVisible() && launcher.isVisible(); }));
    EXPECT_FALSE(QFile::exists(program.filePath("lastest_setup.exe")));
    EXPECT_FALSE(QFile::exists(work.filePath("ran")));
}

TEST_F(ProgressWindow, DestroyingItDuringADownloadEndsTheTransfer)
{
    // Bounds beyond the test's run: the held request ends only by the
    // window's going, or else the test runs into its time-out.
    UpdateConfig patient = config();
    patient.httpLimits.slow = 3600;
    auto form = std::make_unique<TForm5>(patient);
    ASSERT_TRUE(waitUntil([&] { return server.holding() > 0; }));
    // Progress events are still queued for the window when it goes.
    form.reset();
    EXPECT_EQ(Form5, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(
        QDir(program.path()).entryList(QDir::Files), (QStringList {"conf.ini", "reinstall.sh"}));
    EXPECT_FALSE(QFile::exists(work.filePath("ran")));
}

} // namespace
