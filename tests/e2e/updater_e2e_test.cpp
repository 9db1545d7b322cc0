// The self-updater through the real program: a local update server, conf.ini
// and the installation's reinstall.sh beside a private copy of the
// executable, and the program started from a working directory of its own
// that holds a reinstall.sh that is not the installation's.

#include "signedsetups.h"
#include "support/files.h"
#include "support/program.h"
#include "support/programwindows.h"
#include "support/testsite.h"
#include "support/waiting.h"
#include "support/xprobe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

// Readable failure messages for the lists of targets.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using korvane::signing::PrivateKey;
using Hold = TestSite::Answer::Hold;

const QString VersionPath = QStringLiteral("/upd/version.txt");
const QString SetupPath = QStringLiteral("/upd/setup/korvane-setup.bin");
const std::string Offered = "2.0.0";
const QByteArray OfferingAnUpdate = "2.0.0\nsetup/korvane-setup.bin";

// Large enough to arrive in many pieces, with the bytes a text-minded
// download would mangle: NULs, line ends and bytes above 0x7f.
QByteArray setupProgram()
{
    QByteArray bytes = "#!/bin/sh\necho 'the new launcher'\nexit 0\n";
    for (int i = 0; bytes.size() < 600 * 1024; ++i)
        bytes.append(static_cast<char>((i * 131 + i / 251) & 0xff));
    return bytes;
}

const PrivateKey &demoKey()
{
    static const PrivateKey key = PrivateKey::load(KORVANE_DEMO_SIGNING_KEY);
    return key;
}

QByteArray signedBy(const QByteArray &program, const std::string &version, const PrivateKey &key)
{
    return QByteArray::fromStdString(signedSetup(program.toStdString(), version, key));
}

QByteArray flipped(const QByteArray &bytes, qsizetype at, int bit)
{
    return QByteArray::fromStdString(
        withFlippedBit(bytes.toStdString(), static_cast<std::size_t>(at), bit));
}

// Compares files' bytes without printing hundreds of kilobytes on a failure.
testing::AssertionResult holdsExactly(const QString &path, const QByteArray &expected)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return testing::AssertionFailure() << path.toStdString() << " is missing";
    const QByteArray bytes = file.readAll();
    if (bytes == expected)
        return testing::AssertionSuccess();
    qsizetype at = 0;
    while (at < bytes.size() && at < expected.size() && bytes[at] == expected[at])
        ++at;
    return testing::AssertionFailure()
        << path.toStdString() << " holds " << bytes.size() << " bytes, not " << expected.size()
        << ", differing from byte " << at;
}

// One "name: value" line a header, in the order of their names.
std::string headerLines(const TestSite::Request &request)
{
    std::string lines;
    for (auto header = request.headers.cbegin(); header != request.headers.cend(); ++header)
        lines += (header.key() + ": " + header.value()).toStdString() + "\n";
    return lines;
}

struct Settings
{
    QString versionFile = QStringLiteral("version.txt");
    bool withServer = true;
    QString current = QStringLiteral("1.0.0");
};

class Updater : public testing::Test
{
protected:
    void SetUp() override
    {
        // Ran only if the worker hands over: it leaves its working directory.
        writeScript(installation.filePath("reinstall.sh"), "#!/bin/sh\npwd > handed-over\n");
        // Never run: the program runs its own script, whatever its working
        // directory holds.
        writeScript(work.filePath("reinstall.sh"),
            "#!/bin/sh\ntouch '" + installation.filePath("wrong-script-ran").toUtf8() + "'\n");
    }

    void TearDown() override
    {
        // A script still waiting for its go-ahead ends now, not at its deadline.
        QFile go(work.filePath("go"));
        go.open(QIODevice::WriteOnly);
    }

    void writeConf(const Settings &settings, const QString &updaterServer)
    {
        installation.writeFile("conf.ini",
            QStringLiteral("[URL]\nHomepage=about:blank\nVersionFile=%1\nUpdaterServer=%2\n"
                           "[Version]\nCurrent=%3\n")
                .arg(settings.versionFile, settings.withServer ? updaterServer : QString(),
                    settings.current)
                .toUtf8());
    }

    static void writeScript(const QString &path, const QByteArray &text)
    {
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(text);
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
    }

    void offer(const QByteArray &versionFile)
    {
        site.resource(VersionPath, versionFile, "text/plain", {});
    }

    // The launcher may be gone already when the program is seen: the update
    // can start before the first look. The main form stays throughout.
    void start()
    {
        program = std::make_unique<ProgramRun>(installation, work.path());
        ASSERT_TRUE(waitUntil(
            [&] {
                const xcb_window_t form6 = windows().mainForm();
                return form6 && x.isViewable(form6);
            },
            30000))
            << program->output().toStdString();
    }

    ProgramWindows windows() { return {x, program->pid()}; }

    // The launcher was made, so shown at start-up, and nothing but the main
    // form and the progress window is on the screen now. The backdrop may
    // never have taken its size when it is hidden that early.
    bool launcherHidden()
    {
        const xcb_window_t form6 = windows().mainForm();
        bool launcherMade = false;
        for (xcb_window_t window : x.windowsOfProcess(program->pid())) {
            const QString name = x.name(window);
            const bool isMainForm = window == form6;
            if (name == ProgramWindows::Caption && !isMainForm)
                launcherMade = true;
            if (x.isViewable(window) && !isMainForm && name != ProgramWindows::DownloadingCaption
                && name != QStringLiteral("Form5"))
                return false;
        }
        return launcherMade;
    }

    bool launcherShown() { return windows().launcherShown(); }
    bool downloadShown() { return windows().titled(ProgramWindows::DownloadingCaption) != 0; }
    bool progressWindowShown() { return windows().progressShown(); }
    bool updateUnderWay() { return downloadShown() && launcherHidden(); }

    // Closes the main form as a task bar does, which ends the program.
    void requestEnd()
    {
        const xcb_window_t form6 = windows().mainForm();
        ASSERT_NE(form6, 0u);
        x.requestClose(form6);
    }

    QStringList targets() const
    {
        QStringList all;
        for (const TestSite::Request &request : site.requests())
            all.append(request.target);
        return all;
    }

    bool inProgramDirectory(const QString &name) const
    {
        return QFileInfo::exists(installation.filePath(name));
    }
    bool inWorkingDirectory(const QString &name) const
    {
        return QFileInfo::exists(work.filePath(name));
    }

    void expectNoSetupFileAndNoHandOver()
    {
        EXPECT_FALSE(inProgramDirectory("lastest_setup.exe"));
        EXPECT_FALSE(inProgramDirectory("lastest_setup.exe.download"));
        EXPECT_FALSE(inWorkingDirectory("handed-over"));
        EXPECT_FALSE(inProgramDirectory("wrong-script-ran"));
    }

    std::string describe()
    {
        return windows().describe() + "\nrequests: " + targets().join(' ').toStdString();
    }

    TestSite site;
    Installation installation;
    QTemporaryDir work;
    XProbe x;
    std::unique_ptr<ProgramRun> program;
};

// Offers that start no update: the launcher stays and nothing else appears.
struct NoUpdate
{
    const char *name;
    Settings settings;
    QByteArray versionFile;
    QStringList requested;
};

void PrintTo(const NoUpdate &row, std::ostream *os)
{
    *os << row.name;
}

class NoUpdateOffered : public Updater, public testing::WithParamInterface<NoUpdate>
{
};

TEST_P(NoUpdateOffered, LeavesTheLauncherAndShowsNothing)
{
    const NoUpdate &row = GetParam();
    writeConf(row.settings, site.url("/upd"));
    offer(row.versionFile);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitUntil([&] {
        return launcherShown() && site.requests().size() == row.requested.size();
    })) << describe();
    // Waits for nothing to happen: no progress window, and the launcher stays.
    // Every request is answered (above) and the worker decides on the answer
    // at once: a second is many times what a wrong decision takes to show.
    EXPECT_FALSE(waitUntil([&] { return progressWindowShown() || !launcherShown(); }, 1000))
        << describe();

    requestEnd();
    ASSERT_TRUE(program->waitForExit());
    EXPECT_EQ(program->exitCode(), 0);
    // Final now that the worker has ended with the program.
    EXPECT_EQ(targets(), row.requested);
    expectNoSetupFileAndNoHandOver();
}

INSTANTIATE_TEST_SUITE_P(Table, NoUpdateOffered,
    testing::Values(
        NoUpdate {"TheInstalledVersion", {}, "1.0.0\nsetup/korvane-setup.bin", {VersionPath}},
        NoUpdate {"TheInstalledVersionWithCarriageReturns", {},
            "1.0.0\r\nsetup/korvane-setup.bin\r\n", {VersionPath}},
        NoUpdate {"TheInstalledVersionAfterAByteOrderMark", {},
            "\xEF\xBB\xBF"
            "1.0.0\nsetup/korvane-setup.bin",
            {VersionPath}},
        NoUpdate {"NoLineFeed", {}, "2.0.0", {VersionPath}},
        NoUpdate {"EmptyVersionFile", {}, "", {VersionPath}},
        NoUpdate {"NoVersionFileSetting", {QString(), true, "1.0.0"}, OfferingAnUpdate, {}},
        NoUpdate {"NoServerSetting", {"version.txt", false, "1.0.0"}, OfferingAnUpdate, {}},
        NoUpdate {"NoCurrentSetting", {"version.txt", true, QString()}, OfferingAnUpdate, {}},
        NoUpdate {"LowerVersion", {"version.txt", true, "1.0.10"}, "1.0.9\nsetup/korvane-setup.bin",
            {VersionPath}}),
    [](const testing::TestParamInfo<NoUpdate> &row) { return row.param.name; });

// Offers that start the update. The setup download then stalls, and the
// program is ended while it does.
struct UpdateRow
{
    const char *name;
    QString current;
    QByteArray versionFile;
    Hold stall;
};

void PrintTo(const UpdateRow &row, std::ostream *os)
{
    *os << row.name;
}

class UpdateOffered : public Updater, public testing::WithParamInterface<UpdateRow>
{
};

TEST_P(UpdateOffered, HidesTheLauncherAndDownloadsUntilTheProgramEnds)
{
    const UpdateRow &row = GetParam();
    writeConf({"version.txt", true, row.current}, site.url("/upd"));
    offer(row.versionFile);
    TestSite::Answer setup;
    setup.body = signedBy(setupProgram(), Offered, demoKey());
    setup.hold = row.stall;
    setup.heldAfterBytes = setup.body.size() / 3;
    site.answer(SetupPath, setup);
    ASSERT_NO_FATAL_FAILURE(start());

    // Part of the body is on the disk already when the download stalls in it.
    const QFileInfo download(installation.filePath("lastest_setup.exe.download"));
    ASSERT_TRUE(waitUntil([&] {
        const QFileInfo now(download.filePath());
        return updateUnderWay() && site.holding() == 1 && now.exists()
            && (now.size() > 0) == (row.stall == Hold::InBody);
    })) << describe();
    EXPECT_EQ(targets(), QStringList({VersionPath, SetupPath}));

    // The stall time-out is 30 s: an end well before it was the program's own.
    QElapsedTimer ending;
    ending.start();
    requestEnd();
    ASSERT_TRUE(program->waitForExit(10000)) << describe();
    RecordProperty("programEndMs", static_cast<int>(ending.elapsed()));
    EXPECT_EQ(program->exitCode(), 0);
    expectNoSetupFileAndNoHandOver();
}

INSTANTIATE_TEST_SUITE_P(Table, UpdateOffered,
    testing::Values(UpdateRow {"OtherLetterCase", "2.0.0-rc", "2.0.0-RC\nsetup/korvane-setup.bin",
                        Hold::BeforeHeaders},
        UpdateRow {"HigherByNumber", "1.0.9", "1.0.10\nsetup/korvane-setup.bin", Hold::InBody},
        UpdateRow {"CarriageReturnsBeforeLineFeeds", "1.0.0",
            "2.0.0\r\nsetup/korvane-setup.bin\r\n", Hold::BeforeHeaders},
        UpdateRow {"ByteOrderMark", "1.0.0",
            "\xEF\xBB\xBF"
            "2.0.0\nsetup/korvane-setup.bin",
            Hold::InBody}),
    [](const testing::TestParamInfo<UpdateRow> &row) { return row.param.name; });

TEST_F(Updater, ATerminationSignalDuringTheDownloadEndsTheProgramAsClosingDoes)
{
    writeConf({"version.txt", true, "1.0.0"}, site.url("/upd"));
    offer("2.0.0\nsetup/korvane-setup.bin");
    TestSite::Answer setup;
    setup.body = signedBy(setupProgram(), Offered, demoKey());
    setup.hold = Hold::InBody;
    setup.heldAfterBytes = setup.body.size() / 3;
    site.answer(SetupPath, setup);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitUntil([&] {
        const QFileInfo download(installation.filePath("lastest_setup.exe.download"));
        return site.holding() == 1 && download.exists() && download.size() > 0;
    })) << describe();

    program->terminate();
    ASSERT_TRUE(program->waitForExit(10000)) << describe();
    EXPECT_FALSE(program->crashed()) << "the signal ended it before it could tidy up";
    EXPECT_EQ(program->exitCode(), 0);
    expectNoSetupFileAndNoHandOver();
}

// Setup downloads that must never be installed or run. Each answer waits
// until the progress window is up, so that both of its changes are seen.
struct RefusedRow
{
    const char *name;
    std::function<TestSite::Answer()> setup;
};

TestSite::Answer answering(int status, const QByteArray &body)
{
    TestSite::Answer answer;
    answer.status = status;
    answer.body = body;
    return answer;
}

void PrintTo(const RefusedRow &row, std::ostream *os)
{
    *os << row.name;
}

class SetupRefused : public Updater, public testing::WithParamInterface<RefusedRow>
{
};

TEST_P(SetupRefused, LeavesNoFileRunsNothingAndGivesTheLauncherBack)
{
    const QString elsewhere = QStringLiteral("/upd/setup/elsewhere.bin");
    writeConf({}, site.url("/upd"));
    offer(OfferingAnUpdate);
    // Left by an earlier run: it must not stay to be taken for this one.
    installation.writeFile("lastest_setup.exe", "an earlier run's setup");
    TestSite::Answer setup = GetParam().setup();
    setup.hold = Hold::BeforeHeaders;
    site.answer(SetupPath, setup);
    // Where the redirect points: taking it would install a good setup.
    site.answer(elsewhere, answering(200, signedBy(setupProgram(), Offered, demoKey())));
    ASSERT_NO_FATAL_FAILURE(start());

    ASSERT_TRUE(waitUntil([&] { return updateUnderWay() && site.holding() == 1; })) << describe();
    site.release();
    ASSERT_TRUE(waitUntil([&] { return launcherShown() && !progressWindowShown(); })) << describe();
    EXPECT_EQ(targets(), QStringList({VersionPath, SetupPath}));
    expectNoSetupFileAndNoHandOver();
}

INSTANTIATE_TEST_SUITE_P(Table, SetupRefused,
    testing::Values(RefusedRow {"Redirect",
                        [] {
                            TestSite::Answer answer = answering(302, "moved");
                            answer.headers.insert("Location", "/upd/setup/elsewhere.bin");
                            return answer;
                        }},
        RefusedRow {"NotFound",
            [] { return answering(404, signedBy(setupProgram(), Offered, demoKey())); }},
        RefusedRow {"NoSignature", [] { return answering(200, setupProgram()); }},
        RefusedRow {"SignatureOfOtherBytes",
            [] {
                const QByteArray other = "#!/bin/sh\necho 'something else'\n";
                return answering(
                    200, setupProgram() + signedBy(other, Offered, demoKey()).mid(other.size()));
            }},
        RefusedRow {"FlippedBitInTheProgram",
            [] {
                const QByteArray program = setupProgram();
                return answering(
                    200, flipped(signedBy(program, Offered, demoKey()), program.size() / 2, 0));
            }},
        RefusedRow {"FlippedBitInTheSignature",
            [] {
                const QByteArray program = setupProgram();
                return answering(
                    200, flipped(signedBy(program, Offered, demoKey()), program.size() + 20, 5));
            }},
        RefusedRow {"FlippedBitInTheTag",
            [] {
                const QByteArray signedProgram = signedBy(setupProgram(), Offered, demoKey());
                return answering(200, flipped(signedProgram, signedProgram.size() - 1, 7));
            }},
        RefusedRow {"SignedForAnotherVersion",
            [] { return answering(200, signedBy(setupProgram(), "1.0.0", demoKey())); }},
        RefusedRow {"KeyNotTrusted",
            [] {
                return answering(200, signedBy(setupProgram(), Offered, PrivateKey::generate()));
            }}),
    [](const testing::TestParamInfo<RefusedRow> &row) { return row.param.name; });

// An attacker on the player's network offers a higher version with an old,
// validly signed setup, to put the player back on a version with known faults.
TEST_F(Updater, AnOldSetupOfferedAsANewVersionIsRefusedOnceAndTheLauncherComesBack)
{
    writeConf({"version.txt", true, "1.0.1"}, site.url("/upd"));
    const QByteArray conf = readFile(installation.filePath("conf.ini"));
    offer("1.0.9\nsetup/korvane-setup.bin");
    TestSite::Answer setup = answering(200, signedBy(setupProgram(), "1.0.0", demoKey()));
    setup.hold = Hold::BeforeHeaders;
    site.answer(SetupPath, setup);
    ASSERT_NO_FATAL_FAILURE(start());

    ASSERT_TRUE(waitUntil([&] { return updateUnderWay() && site.holding() == 1; })) << describe();
    site.release();
    ASSERT_TRUE(waitUntil([&] { return launcherShown() && !progressWindowShown(); })) << describe();
    // Waits for nothing to happen: no second try, and the launcher stays. A
    // retry or an ending would follow the failure at once; two seconds also
    // cover a slow start of the next request.
    EXPECT_FALSE(waitUntil([&] { return site.requests().size() > 2 || !launcherShown(); }, 2000))
        << describe();

    requestEnd();
    ASSERT_TRUE(program->waitForExit());
    EXPECT_EQ(targets(), QStringList({VersionPath, SetupPath})) << "downloaded more than once";
    EXPECT_EQ(readFile(installation.filePath("conf.ini")), conf) << "1.0.1 is still installed";
    expectNoSetupFileAndNoHandOver();
}

TEST_F(Updater, AScriptThatInstallsNothingGivesTheLauncherBackAtOnce)
{
    writeConf({}, site.url("/upd"));
    offer(OfferingAnUpdate);
    site.answer(SetupPath, answering(200, signedBy(setupProgram(), Offered, demoKey())));
    // As the installation's script does when the setup leaves the version as
    // it was: nothing restarted, a status other than 0.
    writeScript(installation.filePath("reinstall.sh"), "#!/bin/sh\npwd > handed-over\nexit 1\n");
    ASSERT_NO_FATAL_FAILURE(start());

    ASSERT_TRUE(waitUntil([&] { return inWorkingDirectory("handed-over"); }, 20000)) << describe();
    ASSERT_TRUE(waitUntil([&] { return launcherShown() && !progressWindowShown(); })) << describe();
    // Waits for nothing to happen: no second try, and the launcher stays. A
    // retry or an ending would follow the failure at once; two seconds also
    // cover a slow start of the next request.
    EXPECT_FALSE(waitUntil([&] { return site.requests().size() > 2 || !launcherShown(); }, 2000))
        << describe();
    requestEnd();
    ASSERT_TRUE(program->waitForExit());
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_EQ(targets(), QStringList({VersionPath, SetupPath}));
}

// Downloads a server could make endless, or that fail every time. The
// program has its real bounds, or (shortBounds) a build of it that gives a
// slow server up after 3 seconds, not a minute, a download after 6 seconds,
// asks again after 0.1, 0.4 and 1.6 seconds, and takes at most 1 MiB.
struct BoundRow
{
    const char *name;
    bool shortBounds;
    std::function<void(httplib::Response &)> answer;
    // How often the setup is asked for: once, or again after each failure
    // that asking again may mend, up to the deadline.
    int setupRequests;
};

void PrintTo(const BoundRow &row, std::ostream *os)
{
    *os << row.name;
}

class DownloadBounded : public Updater, public testing::WithParamInterface<BoundRow>
{
};

TEST_P(DownloadBounded, EndsTheDownloadLeavesNothingAndGivesTheLauncherBack)
{
    const BoundRow &row = GetParam();
    if (row.shortBounds) {
        ASSERT_TRUE(QFile::remove(installation.filePath("korvane")));
        ASSERT_TRUE(QFile::copy(KORVANE_SHORT_BOUNDS_LAUNCHER, installation.filePath("korvane")));
    }
    writeConf({}, site.url("/upd"));
    offer(OfferingAnUpdate);
    installation.writeFile("lastest_setup.exe", "an earlier run's setup");
    // The first is held until the progress window is up, so that both of its
    // changes are seen.
    auto first = std::make_shared<std::atomic<bool>>(true);
    site.route(SetupPath.toStdString(),
        [this, first, answer = row.answer](const httplib::Request &, httplib::Response &response) {
            if (first->exchange(false))
                site.holdUntilReleased();
            answer(response);
        });
    ASSERT_NO_FATAL_FAILURE(start());

    ASSERT_TRUE(waitUntil([&] { return updateUnderWay() && site.holding() == 1; })) << describe();
    site.release();
    ASSERT_TRUE(waitUntil([&] { return launcherShown() && !progressWindowShown(); }, 30000))
        << describe();
    QStringList expected {VersionPath};
    for (int i = 0; i < row.setupRequests; ++i)
        expected.append(SetupPath);
    EXPECT_EQ(targets(), expected);
    expectNoSetupFileAndNoHandOver();
}

INSTANTIATE_TEST_SUITE_P(Table, DownloadBounded,
    testing::Values(
        // Refused at the headers, before a byte reaches the disk.
        BoundRow {"AnnouncedAt10To13Bytes", false,
            [](httplib::Response &response) {
                response.set_content_provider(10'000'000'000'000, "application/octet-stream",
                    [](std::size_t, std::size_t, httplib::DataSink &sink) {
                        const std::string piece(64 * 1024, 'x');
                        return sink.write(piece.data(), piece.size());
                    });
            },
            1},
        BoundRow {"EndlessWithoutALength", true,
            [](httplib::Response &response) {
                response.set_chunked_content_provider(
                    "application/octet-stream", [](std::size_t, httplib::DataSink &sink) {
                        const std::string piece(64 * 1024, 'x');
                        return sink.write(piece.data(), piece.size());
                    });
            },
            1},
        // Given up after 3 s, asked again 0.1 s later and given up at the
        // 6 s deadline.
        BoundRow {"DripOf2BytesASecond", true,
            [](httplib::Response &response) {
                response.set_content_provider(1000, "application/octet-stream",
                    [](std::size_t, std::size_t, httplib::DataSink &sink) {
                        // The server's pace, not a wait of the test's.
                        std::this_thread::sleep_for(std::chrono::milliseconds(500));
                        return sink.write("x", 1);
                    });
            },
            2},
        BoundRow {"ServerErrorEveryTime", true,
            [](httplib::Response &response) {
                response.status = 500;
                response.set_content(signedBy(setupProgram(), Offered, demoKey()).toStdString(),
                    "application/octet-stream");
            },
            4},
        BoundRow {"CutMidBodyEveryTime", true,
            [](httplib::Response &response) {
                const std::string setup
                    = signedBy(setupProgram(), Offered, demoKey()).toStdString();
                response.set_content_provider(setup.size(), "application/octet-stream",
                    [setup](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                        return offset == 0 && sink.write(setup.data(), setup.size() / 2);
                    });
            },
            4}),
    [](const testing::TestParamInfo<BoundRow> &row) { return row.param.name; });

// A server that trickles just above the lowest rate holds the player no
// longer than the download's deadline (6 s in the short-bounds build): the
// launcher comes back with what came kept, and the next start asks only for
// the rest, naming the file it has the start of.
TEST_F(Updater, ATrickleEndsAtTheDeadlineAndTheNextStartAsksOnlyForTheRest)
{
    ASSERT_TRUE(QFile::remove(installation.filePath("korvane")));
    ASSERT_TRUE(QFile::copy(KORVANE_SHORT_BOUNDS_LAUNCHER, installation.filePath("korvane")));
    writeConf({}, site.url("/upd"));
    offer(OfferingAnUpdate);
    const QByteArray setup = signedBy(setupProgram(), Offered, demoKey());
    std::atomic<bool> trickling = true;
    std::mutex mutex;
    QStringList ranges;
    QStringList ifRanges;
    site.route(
        SetupPath.toStdString(), [&](const httplib::Request &request, httplib::Response &response) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                ranges.append(QString::fromStdString(request.get_header_value("Range")));
                ifRanges.append(QString::fromStdString(request.get_header_value("If-Range")));
            }
            response.set_header("ETag", "\"setup-2.0.0\"");
            response.set_content_provider(setup.size(), "application/octet-stream",
                [&](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                    if (!trickling)
                        return sink.write(setup.data() + offset, length);
                    // 8 KiB a second, twice the lowest rate: the server's
                    // pace, not a wait of the test's.
                    std::this_thread::sleep_for(std::chrono::milliseconds(250));
                    return sink.write(setup.data() + offset, std::min<std::size_t>(length, 2048));
                });
        });
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitUntil([&] { return updateUnderWay(); })) << describe();
    ASSERT_TRUE(waitUntil([&] { return launcherShown() && !progressWindowShown(); }, 20000))
        << describe();
    const qint64 kept = QFileInfo(installation.filePath("lastest_setup.exe.download")).size();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, setup.size());
    EXPECT_FALSE(inWorkingDirectory("handed-over"));
    requestEnd();
    ASSERT_TRUE(program->waitForExit()) << describe();

    trickling = false;
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitUntil([&] { return inWorkingDirectory("handed-over"); }, 20000)) << describe();
    EXPECT_TRUE(holdsExactly(installation.filePath("lastest_setup.exe"), setupProgram()));
    const std::lock_guard<std::mutex> lock(mutex);
    ASSERT_FALSE(ranges.isEmpty());
    EXPECT_EQ(ranges.first(), "") << "the first start asks for the whole setup";
    EXPECT_EQ(ranges.last(), QStringLiteral("bytes=%1-").arg(kept));
    EXPECT_EQ(ifRanges.last(), "\"setup-2.0.0\"");
}

TEST_F(Updater, InstallsAGoodSetupBesideTheProgramAndWaitsForTheProgramsOwnScript)
{
    writeConf({}, site.url("/upd"));
    offer(OfferingAnUpdate);
    site.answer(SetupPath, answering(200, signedBy(setupProgram(), Offered, demoKey())));
    // Left by an earlier run and by a crashed download: both give way.
    installation.writeFile("lastest_setup.exe", "the old setup");
    installation.writeFile("lastest_setup.exe.download", "half of something");
    // Waits for a go-ahead, with a deadline of its own, then takes a moment
    // before it leaves its mark: the program must outlast it. It runs in the
    // program's working directory.
    writeScript(installation.filePath("reinstall.sh"),
        "#!/bin/sh\ncp '" + installation.filePath("lastest_setup.exe").toUtf8()
            + "' setup-at-hand-over\n"
              "pwd > where && mv where handed-over\n"
              "i=0\n"
              "while [ ! -e go ] && [ $i -lt 300 ]; do sleep 0.05; i=$((i + 1)); done\n"
              "sleep 0.3\n"
              "echo done > finished\n");
    ASSERT_NO_FATAL_FAILURE(start());

    ASSERT_TRUE(waitUntil([&] { return inWorkingDirectory("handed-over"); }, 20000)) << describe();
    EXPECT_TRUE(holdsExactly(installation.filePath("lastest_setup.exe"), setupProgram()));
    EXPECT_TRUE(QFile::permissions(installation.filePath("lastest_setup.exe")) & QFile::ExeOwner);
    EXPECT_FALSE(inProgramDirectory("lastest_setup.exe.download"));
    EXPECT_TRUE(holdsExactly(work.filePath("setup-at-hand-over"), setupProgram()))
        << "the whole setup was in place before the hand-over";
    EXPECT_EQ(
        QDir(QString::fromUtf8(readFile(work.filePath("handed-over")).trimmed())).canonicalPath(),
        QDir(work.path()).canonicalPath());
    EXPECT_FALSE(inProgramDirectory("wrong-script-ran"));
    // The worker may have got this far before the screen caught up.
    EXPECT_TRUE(waitUntil([&] { return updateUnderWay(); })) << describe();

    requestEnd();
    EXPECT_FALSE(program->waitForExit(1500)) << "the program ended under the running script";
    EXPECT_FALSE(inWorkingDirectory("finished"));
    QFile go(work.filePath("go"));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    ASSERT_TRUE(program->waitForExit(15000));
    EXPECT_TRUE(inWorkingDirectory("finished")) << "the program ended before the script did";
    EXPECT_EQ(program->exitCode(), 0);
}

TEST_F(Updater, AsksExactlyTwiceWithFixedHeadersAndHandsTheCookieBack)
{
    // A final "/" on the server doubles at each join.
    writeConf({}, site.url("/upd/"));
    site.resource("/upd//version.txt", OfferingAnUpdate, "text/plain",
        {{"Set-Cookie", "korvane-update=ticket-42; Path=/"}});
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitUntil([&] { return site.requests().size() == 2; })) << describe();
    // Nothing more can be asked once the program has ended.
    requestEnd();
    ASSERT_TRUE(program->waitForExit());

    const QString host = QUrl(site.url("/")).authority();
    const auto headers = [&](const std::string &cookie) {
        return "accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\n" + cookie
            + "host: " + host.toStdString()
            + "\nuser-agent: Mozilla/3.0 (compatible; Indy Library)\n";
    };
    const std::string fixed = headers("");
    const std::string withCookie = headers("cookie: korvane-update=ticket-42\n");

    const QList<TestSite::Request> requests = site.requests();
    ASSERT_EQ(requests.size(), 2);
    const struct
    {
        QString target;
        std::string headers;
    } expected[] = {{"/upd//version.txt", fixed}, {"/upd//setup/korvane-setup.bin", withCookie}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].target.toStdString());
        EXPECT_EQ(requests[i].method, "GET");
        EXPECT_EQ(requests[i].version, "HTTP/1.1");
        EXPECT_EQ(requests[i].target, expected[i].target);
        EXPECT_EQ(headerLines(requests[i]), expected[i].headers);
        EXPECT_TRUE(requests[i].body.isEmpty());
    }
}

} // namespace
