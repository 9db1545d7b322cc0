/*
 * Runs the update worker from start to finish against a local HTTP server, with the real curl
 * client, real files and a real shell script; only the windows and the clock are replaced. The
 * worker reads conf.ini, asks for the version file, downloads the signed setup that file names,
 * stores it as lastest_setup.exe and runs reinstall.sh. Each test changes the server's answers,
 * conf.ini or the script first, then starts a worker and looks at four traces: the requests the
 * server saw, the recorded window steps, the files in the program's directory and the files the
 * script wrote in the working directory.
 */
#include "backgroundget.h"
#include "base/supportlog.h"
#include "signedsetups.h"
#include "support/files.h"
#include "support/mockclock.h"
#include "support/testsite.h"
#include "support/waiting.h"
#include "unansweredport.h"
#include "updater/core/curlhttpclient.h"
#include "updater/core/setupfilewriter.h"
#include "updater/core/trustedkeys.h"
#include "updater/updatewiring.h"
#include "workingdirectory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

using namespace korvane::updater;
using korvane::signing::PrivateKey;
using namespace std::chrono_literals;

namespace {

// The installed file must equal these bytes exactly, without anything signedSetup puts around
// them.
const std::string SetupProgram = "#!/bin/sh\necho the new launcher\n";

// Keeps the window calls in the order they come. The mutex lets a test read the list while a
// worker may still be adding to it, and steps() hands out a copy made under the lock.
class RecordingWindows : public WindowSteps
{
public:
    void showProgressWindow() override { add("show progress"); }
    void giveBackLauncher() override { add("give back launcher"); }
    std::vector<std::string> steps() const
    {
        std::lock_guard lock(m_mutex);
        return m_steps;
    }

private:
    void add(const char *step)
    {
        std::lock_guard lock(m_mutex);
        m_steps.push_back(step);
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_steps;
};

// Expected both after a successful install and after a stop during the download or the script: the
// launcher is given back only when a download fails.
const std::vector<std::string> Shown {"show progress"};
const std::vector<std::string> ShownAndGivenBack {"show progress", "give back launcher"};

// The program's directory with conf.ini, the update server, and a working
// directory elsewhere holding the installation's script.
class UpdateWorker : public ::testing::Test
{
protected:
    // The body runs after all members are built, so the routes can use them through this. The
    // handlers read offeredVersion, setupPath and answerSetup when a request comes, so a test can
    // change them after construction, as long as it does so before starting the worker.
    UpdateWorker()
    {
        server.route("/upd/version.txt",
            [this](const httplib::Request &request, httplib::Response &response) {
                record(request);
                // The path is relative to UpdaterServer: with /upd in conf.ini,
                // setup/korvane-setup.bin leads to the second route.
                response.set_content(offeredVersion + "\n" + setupPath, "text/plain");
            });
        server.route("/upd/setup/korvane-setup.bin",
            [this](const httplib::Request &request, httplib::Response &response) {
                record(request);
                answerSetup(response);
            });
        writeConf(server.url("/upd").toStdString());
        // The script copies the setup it finds, which proves that the file was already in place
        // when it ran. The 0.3 s sleep before "finished" makes a worker that does not wait end too
        // early to pass.
        writeScript("#!/bin/sh\n"
                    "cat \"$KORVANE_PROGRAM_DIR/lastest_setup.exe\" > setup-seen\n"
                    "sleep 0.3\n"
                    "echo done > finished\n");
        // The script inherits this variable from the test process; it runs in the working
        // directory and could not find the setup without it.
        qputenv("KORVANE_PROGRAM_DIR", program.path().toUtf8());
    }

    // Current is 1.0.0, so the fixture's default offer of 1.0.1 is an update.
    void writeConf(const std::string &updaterServer, const std::string &versionFile = "version.txt")
    {
        writeFile(program.filePath("conf.ini"),
            "[URL]\nVersionFile=" + QByteArray::fromStdString(versionFile) + "\nUpdaterServer="
                + QByteArray::fromStdString(updaterServer) + "\n[Version]\nCurrent=1.0.0\n");
    }
    void writeScript(const QByteArray &text)
    {
        // The program's own script, run from the working directory.
        writeFile(program.filePath("reinstall.sh"), text);
        // Adds the owner's execute bit to the permissions the file already has, so that it can be
        // run as a program.
        QFile::setPermissions(program.filePath("reinstall.sh"),
            QFile::permissions(program.filePath("reinstall.sh")) | QFile::ExeOwner);
    }
    static std::string read(const QString &path) { return readFile(path).toStdString(); }
    // Beside the script.
    QStringList programFiles() const
    {
        // Sorted by name, so tests can compare the whole list. An exact match also catches a
        // leftover lastest_setup.exe.download.
        QStringList files = QDir(program.path()).entryList(QDir::Files, QDir::Name);
        files.removeOne("reinstall.sh");
        return files;
    }

    // The caller owns the running worker and must keep it until WaitFor has returned. It uses the
    // fixture's client and windows, so a test that needs its own builds the worker itself.
    std::unique_ptr<MyThread> startWorker()
    {
        UpdateConfig config {program.path() + "/", {signer.publicKey()}};
        // The waits before asking again pass at once.
        config.clock = &clock;
        auto worker = makeUpdateWorker(http, windows, config);
        worker->Start();
        return worker;
    }
    // The temporary pointer lives until the end of the full expression, so the worker is destroyed
    // only after WaitFor has returned.
    void runWorker() { startWorker()->WaitFor(); }

    // What the progress window does when the program ends; returns whether
    // the worker was over within waitUntil's bound, which is shorter than the
    // client's bounds (15 s to connect, 60 s of silence): over within it, it
    // was the stop that ended the request.
    static bool stopAsTheProgramEnds(MyThread &worker, CurlHttpClient &client)
    {
        worker.Terminate();
        client.Disconnect();
        // WaitFor blocks, so it runs on a thread of its own while this one polls the future. A
        // future from std::async joins its task when destroyed: even when the bound is missed and
        // false is returned, the function comes back only once the worker is over, and the
        // reference to it stays valid.
        auto over = std::async(std::launch::async, [&worker] { worker.WaitFor(); });
        return waitUntil([&] { return over.wait_for(0s) == std::future_status::ready; });
    }

    std::vector<std::string> targets() const
    {
        std::lock_guard lock(mutex);
        return seenTargets;
    }

    // Called on the server's threads while the test may call targets(), hence the lock. The target
    // includes the query, which the support log test relies on to see that the token was sent.
    void record(const httplib::Request &request)
    {
        std::lock_guard lock(mutex);
        seenTargets.push_back(request.target);
    }

    // Replaced by tests that need another answer. By default it sends a setup that passes: signed
    // by the trusted key, for the version on offer.
    std::function<void(httplib::Response &)> answerSetup = [this](httplib::Response &response) {
        response.set_content(
            signedSetup(SetupProgram, "1.0.1", signer), "application/octet-stream");
    };
    std::string offeredVersion = "1.0.1";
    std::string setupPath = "setup/korvane-setup.bin";
    // Declared before server, as is seenTargets, so both outlive it: members are destroyed in
    // reverse order, and the handlers use them.
    mutable std::mutex mutex;
    std::vector<std::string> seenTargets;

    const PrivateKey signer = PrivateKey::generate();
    TestSite server;
    QTemporaryDir program;
    QTemporaryDir work;
    // The script writes its files by relative name and the tests read them under work, so the
    // process has to be in that directory. Declared after work, it is destroyed before the
    // directory is removed.
    WorkingDirectory inWork {work.path()};
    MockClock clock;
    CurlHttpClient http;
    RecordingWindows windows;
};

TEST_F(UpdateWorker, InstallsTheSignedSetupAndWaitsForTheScript)
{
    // Both leftovers must be gone afterwards: the old setup is replaced by the new one, and the
    // unfinished download does not remain beside it.
    writeFile(program.filePath("lastest_setup.exe"), "the setup program of an earlier run");
    writeFile(program.filePath("lastest_setup.exe.download"), "left by a crash");
    runWorker();

    EXPECT_EQ(
        targets(), std::vector<std::string>({"/upd/version.txt", "/upd/setup/korvane-setup.bin"}));
    EXPECT_EQ(windows.steps(), Shown);
    EXPECT_EQ(read(program.filePath("lastest_setup.exe")), SetupProgram);
    EXPECT_TRUE(QFile::permissions(program.filePath("lastest_setup.exe")) & QFile::ExeOwner);
    EXPECT_EQ(programFiles(), QStringList({"conf.ini", "lastest_setup.exe"}));
    EXPECT_EQ(read(work.filePath("setup-seen")), SetupProgram)
        << "the script ran after the install";
    EXPECT_EQ(read(work.filePath("finished")), "done\n") << "the worker waited for the script";
}

TEST_F(UpdateWorker, TheInstalledVersionOnOfferAsksOnceAndShowsNothing)
{
    // Equal to Current in conf.ini, so the worker stops after the version file: no second request,
    // no window, no new file.
    offeredVersion = "1.0.0";
    runWorker();
    EXPECT_EQ(targets(), std::vector<std::string> {"/upd/version.txt"});
    EXPECT_TRUE(windows.steps().empty());
    EXPECT_EQ(programFiles(), QStringList {"conf.ini"});
}

// Every case ends the same way, whether the transfer, the status or the signature is at fault: the
// launcher comes back, the script does not run, and even the setup of an earlier run is gone.
TEST_F(UpdateWorker, AFailedDownloadLeavesNoFileAndGivesTheLauncherBack)
{
    const std::string good = signedSetup(SetupProgram, "1.0.1", signer);
    // The redirect case points here. The address serves a valid setup, so a client that followed
    // the redirect would install it and fail the test.
    server.route("/elsewhere", [good](const httplib::Request &, httplib::Response &response) {
        response.set_content(good, "application/octet-stream");
    });
    const struct
    {
        const char *name;
        std::function<void(httplib::Response &)> answer;
        // Cases that leave this out run with the client's default limits.
        HttpLimits limits = {};
    } cases[] = {
        {"not found", [](httplib::Response &response) { response.status = 404; }},
        {"server error",
            [&](httplib::Response &response) {
                response.status = 500;
                // The body is a valid setup, so only the status can make this case fail.
                response.set_content(good, "application/octet-stream");
            }},
        {"redirect",
            [&](httplib::Response &response) {
                response.status = 302;
                response.set_header("Location", server.url("/elsewhere").toStdString());
            }},
        {"connection reset in the body",
            [&](httplib::Response &response) {
                // The full length is announced, but the first call writes half and the next
                // returns false, which breaks off the connection.
                response.set_content_provider(good.size(), "application/octet-stream",
                    [good](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                        if (offset > 0)
                            return false;
                        return sink.write(good.data(), good.size() / 2);
                    });
            }},
        {"flipped bit",
            [&](httplib::Response &response) {
                response.set_content(withFlippedBit(good, good.size() / 2), "text/plain");
            }},
        {"unsigned",
            [&](httplib::Response &response) { response.set_content(SetupProgram, "text/plain"); }},
        {"signed by a key not trusted",
            [&](httplib::Response &response) {
                // Correct in everything but the key, which was made for this case and is not in
                // the config's list.
                response.set_content(
                    signedSetup(SetupProgram, "1.0.1", PrivateKey::generate()), "text/plain");
            }},
        {"an old setup signed for its own version",
            [&](httplib::Response &response) {
                // The trusted key signed it, but for 1.0.0 while the version file offers 1.0.1.
                // The signature has to cover the offered version, or an old setup could be passed
                // off as the new one.
                response.set_content(signedSetup(SetupProgram, "1.0.0", signer), "text/plain");
            }},
        {"announced at 10^13 bytes",
            [](httplib::Response &response) {
                response.set_content_provider(10'000'000'000'000, "application/octet-stream",
                    [](std::size_t, std::size_t, httplib::DataSink &sink) {
                        return sink.write(std::string(4096, 'x').data(), 4096);
                    });
            }},
        {"more bytes than the largest, unannounced",
            [&](httplib::Response &response) {
                // A chunked answer announces no length, and this provider does not call done(), so
                // the body has no end of its own. The case's last limit, 100 * 1024 = 102400
                // bytes, has to stop it.
                response.set_chunked_content_provider(
                    "application/octet-stream", [good](std::size_t, httplib::DataSink &sink) {
                        return sink.write(good.data(), good.size());
                    });
            },
            {15, 60, 4096, 100 * 1024}},
        {"a drip of 2 bytes a second",
            [&](httplib::Response &response) {
                // Something arrives about every second, so the connection is not silent for the 2
                // s this case allows. The download has to fail for its pace.
                response.set_content_provider(good.size(), "application/octet-stream",
                    [good](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                        // The server's pace, not a wait of the test's.
                        std::this_thread::sleep_for(1s);
                        return sink.write(good.data() + offset, 2);
                    });
            },
            {15, 2, 4096}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        answerSetup = test.answer;
        // Written anew for each case, because the failure before it removed the file.
        writeFile(program.filePath("lastest_setup.exe"), "the setup program of an earlier run");
        CurlHttpClient client(test.limits);
        // A recorder for each case, so that the steps of earlier cases do not add up. The worker
        // is declared after the client, the recorder and the config, and so is destroyed before
        // them.
        RecordingWindows steps;
        UpdateConfig config {program.path() + "/", {signer.publicKey()}};
        config.clock = &clock;
        const std::unique_ptr<MyThread> worker = makeUpdateWorker(client, steps, config);
        worker->Start();
        worker->WaitFor();

        EXPECT_EQ(steps.steps(), ShownAndGivenBack);
        EXPECT_EQ(programFiles(), QStringList {"conf.ini"});
        EXPECT_FALSE(QFile::exists(work.filePath("setup-seen"))) << "the script ran";
    }
}

TEST_F(UpdateWorker, EndsAtOnceWhenTheProgramEndsDuringARequest)
{
    answerSetup = [this](httplib::Response &response) {
        // Announces 100000 bytes, sends 1000 and then holds, so the client is left waiting for the
        // other 99000.
        response.set_content_provider(100000, "application/octet-stream",
            [this](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                if (offset == 0)
                    return sink.write(std::string(1000, 'x').data(), 1000);
                server.holdUntilReleased();
                return false;
            });
    };
    {
        SCOPED_TRACE("stalled setup download");
        const std::unique_ptr<MyThread> worker = startWorker();
        // The handler holds only on its second call, so by now the first 1000 bytes have been
        // written and the worker is in the middle of the download.
        ASSERT_TRUE(waitUntil([this] { return server.holding() > 0; }));
        EXPECT_TRUE(stopAsTheProgramEnds(*worker, http));
        // A stop is not treated as a failed download: the launcher is not given back.
        EXPECT_EQ(windows.steps(), Shown);
        EXPECT_EQ(programFiles(), QStringList {"conf.ini"});
        EXPECT_FALSE(QFile::exists(work.filePath("setup-seen")));
    }
    {
        SCOPED_TRACE("connecting to the update server");
        UnansweredPort unanswered;
        writeConf("http://127.0.0.1:" + std::to_string(unanswered.port()));
        // The fixture's client was disconnected in the block above, so this one starts with its
        // own.
        CurlHttpClient client;
        RecordingWindows steps;
        // Taken before the worker starts, so that a rise in the count shows its own connection
        // attempt.
        const int waitingBefore = unanswered.pendingConnects();
        UpdateConfig config {program.path() + "/", {signer.publicKey()}};
        config.clock = &clock;
        const std::unique_ptr<MyThread> worker = makeUpdateWorker(client, steps, config);
        worker->Start();
        ASSERT_TRUE(waitUntil([&] { return unanswered.pendingConnects() > waitingBefore; }));
        EXPECT_TRUE(stopAsTheProgramEnds(*worker, client));
        // The version file was not read, so there was nothing to show progress for.
        EXPECT_TRUE(steps.steps().empty());
    }
}

TEST_F(UpdateWorker, TheProgramsEndWaitsForTheRunningScript)
{
    // "started" tells the test that the script is running. "finished" comes a second later, so it
    // can exist right after the stop only if the worker waited for the script.
    writeScript("#!/bin/sh\necho > started\nsleep 1\necho done > finished\n");
    const std::unique_ptr<MyThread> worker = startWorker();
    ASSERT_TRUE(waitUntil([this] { return QFile::exists(work.filePath("started")); }));
    EXPECT_TRUE(stopAsTheProgramEnds(*worker, http));
    EXPECT_EQ(read(work.filePath("finished")), "done\n");
    EXPECT_EQ(windows.steps(), Shown);
}

// The real client's failures, as the support log keeps them: the address
// without its query, the reason beside it.
TEST_F(UpdateWorker, TheSupportLogKeepsNoQueryTokenOfAFailedRequest)
{
    server.route(
        "/upd/missing.txt", [this](const httplib::Request &request, httplib::Response &response) {
            record(request);
            response.status = 404;
        });
    answerSetup = [](httplib::Response &response) { response.status = 403; };
    const struct
    {
        const char *name;
        std::string versionFile;
        std::string setupPath;
        std::string logged;
    } cases[] = {
        {"version file not found", "missing.txt?token=SECRET", setupPath,
            "version file not read: " + server.url("/upd/missing.txt").toStdString()
                + ": the server answered 404"},
        {"setup program refused", "version.txt", "setup/korvane-setup.bin?token=SECRET",
            "download failed after 0 bytes: "
                + server.url("/upd/setup/korvane-setup.bin").toStdString()
                + ": the server answered 403"},
    };
    QFile log(korvane::supportLogPath());
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        writeConf(server.url("/upd").toStdString(), test.versionFile);
        setupPath = test.setupPath;
        // The log may already hold lines from earlier runs; reading from this offset leaves just
        // the ones this case wrote.
        const qint64 before = log.exists() ? log.size() : 0;
        runWorker();

        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        log.seek(before);
        const std::string lines = log.readAll().toStdString();
        log.close();
        EXPECT_NE(lines.find(test.logged), std::string::npos) << lines;
        EXPECT_EQ(lines.find("SECRET"), std::string::npos) << lines;
    }
    // Both cases together, in order. Each failing address appears once, so neither the 404 nor the
    // 403 is asked for again.
    EXPECT_EQ(targets(),
        std::vector<std::string>({"/upd/missing.txt?token=SECRET", "/upd/version.txt",
            "/upd/setup/korvane-setup.bin?token=SECRET"}))
        << "the token went to the server";
}

TEST(TrustedKeys, TheBuildsKeysAreCompiledIn)
{
    std::vector<PublicKey> configured;
    const std::string keys = KORVANE_TEST_TRUSTED_KEYS;
    // Keys are 64 hex digits with one separator between them, so they start at 0, 65, 130 and so
    // on. Two keys make 129 characters, and the loop ends at 130. The order of the keys counts in
    // the comparison.
    for (std::size_t at = 0; at < keys.size(); at += 65)
        configured.push_back(parsePublicKeyHex(keys.substr(at, 64)).value());
    EXPECT_EQ(compiledTrustedKeys(), configured);
}

} // namespace
