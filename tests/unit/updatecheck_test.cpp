#include "signedsetups.h"
#include "support/mockclock.h"
#include "updater/core/blockmap.h"
#include "updater/core/httpclient.h"
#include "updater/core/setupfetch.h"
#include "updater/core/signedsetup.h"
#include "updater/core/updatecheck.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

using namespace korvane::updater;
using korvane::signing::PrivateKey;

namespace {

const std::string Server = "http://u.example/base";
const std::string VersionAddress = Server + "/version.txt";
const std::string SetupAddress = Server + "/setup/korvane-setup.bin";
const std::string SetupProgram = "#!/bin/sh\necho the new launcher\n";

class FakeSettings : public SettingsSource
{
public:
    UpdateSettings read() override { return values; }
    UpdateSettings values {"version.txt", QString::fromStdString(Server), "1.0.0"};
};

struct FakeResponse
{
    FakeResponse(std::string responseBody = {})
        : body(std::move(responseBody))
    { }

    std::string body;
    // Fails after half of what it sends, as a connection reset does: this
    // many times, then it answers whole.
    int breaksOff = 0;
    // A server that ignores Range answers 200 with the whole file.
    bool ignoresRange = false;
    std::string validator = "\"v1\"";
    // Runs while the request blocks.
    std::function<void()> meanwhile;
};

class FakeHttp : public HttpClient
{
public:
    void Get(const std::string &url, BodySink &sink) override
    {
        AnswerHead head;
        GetPart(PartRequest {url}, sink, head);
    }

    void GetPart(const PartRequest &request, BodySink &sink, AnswerHead &head) override
    {
        const bool ranged = request.first > 0 || request.last >= 0;
        requests.push_back(request.url
            + (ranged ? " " + std::to_string(request.first) + "-"
                        + (request.last >= 0 ? std::to_string(request.last) : "")
                      : ""));
        const auto found = responses.find(request.url);
        if (found == responses.end())
            throw HttpError(request.url, "the server answered 404", 404);
        FakeResponse &response = found->second;
        if (response.meanwhile)
            response.meanwhile();
        std::string part = response.body;
        const bool validatorHolds
            = request.ifRange.empty() || request.ifRange == response.validator;
        if (ranged && (response.ignoresRange || !validatorHolds))
            throw AnswerRefused(request.url, "the server sent the whole file, not the part asked");
        if (ranged) {
            const std::size_t last = request.last >= 0 ? static_cast<std::size_t>(request.last)
                                                       : response.body.size() - 1;
            part = response.body.substr(static_cast<std::size_t>(request.first),
                last + 1 - static_cast<std::size_t>(request.first));
        }
        head.validator = response.validator;
        head.fileSize = static_cast<std::int64_t>(response.body.size());
        const bool breaking = response.breaksOff > 0;
        const std::size_t end = breaking ? part.size() / 2 : part.size();
        for (std::size_t at = 0; at < end; at += 5) {
            const std::size_t piece = std::min<std::size_t>(5, end - at);
            sink.write(part.data() + at, piece);
            sent[request.url] += piece;
        }
        if (breaking) {
            --response.breaksOff;
            throw HttpError(request.url, "connection reset");
        }
    }
    std::map<std::string, FakeResponse> responses;
    std::vector<std::string> requests;
    // Body bytes the server sent, by address.
    std::map<std::string, std::uint64_t> sent;
};

class FakeWindows : public WindowSteps
{
public:
    void showProgressWindow() override { steps.push_back("show progress"); }
    void giveBackLauncher() override { steps.push_back("give back launcher"); }
    std::vector<std::string> steps;
};

// The program's directory, in memory.
class FakeFiles : public SetupFiles
{
public:
    enum class Fault { None, Begin, Write, Install };

    std::unique_ptr<SetupDownload> begin() override;
    std::unique_ptr<InstalledSetup> installedSetup() const override;

    Fault fault = Fault::None;
    std::function<void()> onInstall;
    // The download file while a run has it open, and what a run left.
    bool downloading = false;
    std::string download;
    std::string record;
    std::optional<std::string> setupProgram;
    std::optional<std::string> installed;
};

class FakeDownload : public SetupDownload
{
public:
    explicit FakeDownload(FakeFiles &files)
        : m_files(files)
    {
        m_files.downloading = true;
    }
    ~FakeDownload() override
    {
        if (m_files.downloading && !m_kept) {
            m_files.download.clear();
            m_files.record.clear();
        }
        m_files.downloading = false;
    }
    std::uint64_t size() const override { return m_files.download.size(); }
    std::string record() const override { return m_files.record; }
    void restart(std::uint64_t size, const std::string &record) override
    {
        m_files.download.resize(size);
        m_files.record = record;
    }
    void write(const char *data, std::size_t size) override
    {
        if (m_files.fault == FakeFiles::Fault::Write)
            throw std::runtime_error("No space left on device");
        m_files.download.append(data, size);
    }
    void readBack(BodySink &sink) override
    {
        sink.write(m_files.download.data(), m_files.download.size());
    }
    void keep() override { m_kept = true; }
    void install(std::uint64_t size) override
    {
        if (m_files.onInstall)
            m_files.onInstall();
        if (m_files.fault == FakeFiles::Fault::Install)
            throw std::runtime_error("cannot replace lastest_setup.exe");
        m_files.setupProgram = m_files.download.substr(0, size);
        m_files.download.clear();
        m_files.record.clear();
        m_files.downloading = false;
    }

private:
    FakeFiles &m_files;
    bool m_kept = false;
};

class FakeInstalledSetup : public InstalledSetup
{
public:
    explicit FakeInstalledSetup(std::string bytes)
        : m_bytes(std::move(bytes))
    { }
    std::uint64_t size() const override { return m_bytes.size(); }
    void read(std::uint64_t offset, std::uint64_t size, BodySink &sink) const override
    {
        sink.write(m_bytes.data() + offset, size);
    }

private:
    std::string m_bytes;
};

std::unique_ptr<SetupDownload> FakeFiles::begin()
{
    if (fault == Fault::Begin)
        throw std::runtime_error("cannot create lastest_setup.exe.download");
    return std::make_unique<FakeDownload>(*this);
}

std::unique_ptr<InstalledSetup> FakeFiles::installedSetup() const
{
    if (!installed)
        return nullptr;
    return std::make_unique<FakeInstalledSetup>(*installed);
}

class FakeHandOver : public HandOver
{
public:
    explicit FakeHandOver(const FakeFiles &files)
        : m_files(files)
    { }
    Result run() override
    {
        setupProgramAtHandOver = m_files.setupProgram;
        ++runs;
        return result;
    }
    Result result = Result::Succeeded;
    int runs = 0;
    std::optional<std::string> setupProgramAtHandOver;

private:
    const FakeFiles &m_files;
};

struct FakeLog : UpdateLog
{
    void event(const QString &line) override { lines.append(line); }
    QStringList lines;
};

// Everything the update check touches, set up for an update from 1.0.0 to
// 1.0.1 that succeeds; each case changes what it is about.
struct World
{
    World()
    {
        http.responses[VersionAddress] = {"1.0.1\nsetup/korvane-setup.bin"};
        http.responses[SetupAddress] = {signedSetup(SetupProgram, "1.0.1", signer)};
    }
    // The setup program is signed for the version file's first line as it is.
    void serveVersionFile(const std::string &body, const std::string &setupAddress)
    {
        http.responses[VersionAddress] = {body};
        http.responses[setupAddress]
            = {signedSetup(SetupProgram, body.substr(0, body.find('\n')), signer)};
    }
    void run()
    {
        const TrustedKeyCheck signature(trustedKeys);
        runUpdateCheck({settings, http, windows, files, signature, handOver, log, clock,
                           std::chrono::minutes(30)},
            [this] { return stop; });
    }

    static inline const PrivateKey signer = PrivateKey::generate();
    std::vector<PublicKey> trustedKeys {signer.publicKey()};
    FakeSettings settings;
    FakeHttp http;
    FakeWindows windows;
    FakeFiles files;
    FakeHandOver handOver {files};
    FakeLog log;
    MockClock clock;
    bool stop = false;
};

struct Outcome
{
    std::vector<std::string> requests;
    std::vector<std::string> windowSteps;
    bool installed;
    int handOvers;
};

const std::vector<std::string> Nothing;
const std::vector<std::string> Shown {"show progress"};
const std::vector<std::string> ShownAndGivenBack {"show progress", "give back launcher"};
const std::vector<std::string> VersionOnly {VersionAddress};
const std::vector<std::string> Both {VersionAddress, SetupAddress};
const Outcome Updated {Both, Shown, true, 1};
const Outcome NoUpdate {VersionOnly, Nothing, false, 0};
const Outcome NoRequest {Nothing, Nothing, false, 0};
const Outcome DownloadFailed {Both, ShownAndGivenBack, false, 0};

struct UpdateCase
{
    const char *name;
    std::function<void(World &)> arrange;
    Outcome expected;
};

const UpdateCase Cases[] = {
    {"another version: update", [](World &) {}, Updated},
    {"same version: nothing shown", [](World &w) { w.settings.values.current = "1.0.1"; },
        NoUpdate},
    {"version differing in letter case",
        [](World &w) {
            w.settings.values.current = "1.0.1-RC";
            w.serveVersionFile("1.0.1-rc\nsetup/korvane-setup.bin", SetupAddress);
        },
        Updated},
    {"lower version offered", [](World &w) { w.settings.values.current = "1.0.10"; }, NoUpdate},
    {"higher version offered, compared number by number",
        [](World &w) {
            w.settings.values.current = "1.0.9";
            w.serveVersionFile("1.0.10\nsetup/korvane-setup.bin", SetupAddress);
        },
        Updated},
    {"lower version offered where the installed one is not dotted numbers",
        [](World &w) { w.settings.values.current = "2.0.0-beta"; }, Updated},
    {"an old setup, signed for its own version, offered as a new one",
        [](World &w) {
            w.settings.values.current = "1.0.1";
            w.http.responses[VersionAddress] = {"1.0.9\nsetup/korvane-setup.bin"};
            w.http.responses[SetupAddress] = {signedSetup(SetupProgram, "1.0.0", w.signer)};
        },
        DownloadFailed},
    {"setup signed for a version that only starts like the offered one",
        [](World &w) {
            w.http.responses[SetupAddress] = {signedSetup(SetupProgram, "1.0.1.1", w.signer)};
        },
        DownloadFailed},
    {"installed version, written with CR LF line ends",
        [](World &w) {
            w.settings.values.current = "1.0.1";
            w.http.responses[VersionAddress] = {"1.0.1\r\nsetup/korvane-setup.bin\r\n"};
        },
        NoUpdate},
    {"installed version after a byte-order mark",
        [](World &w) {
            w.settings.values.current = "1.0.1";
            w.http.responses[VersionAddress] = {"\xEF\xBB\xBF"
                                                "1.0.1\nsetup/korvane-setup.bin"};
        },
        NoUpdate},
    {"next version, written with a byte-order mark and CR LF line ends",
        [](World &w) {
            w.http.responses[VersionAddress] = {"\xEF\xBB\xBF"
                                                "1.0.1\r\nsetup/korvane-setup.bin\r\n"};
        },
        Updated},
    {"setup path written in GB18030, as Chinese editors save it",
        [](World &w) {
            w.serveVersionFile("1.0.1\n\xB0\xB2\xD7\xB0/\xD0\xC2\xB0\xE6.exe",
                Server + "/" + QStringLiteral("安装/新版.exe").toStdString());
        },
        {{VersionAddress, Server + "/" + QStringLiteral("安装/新版.exe").toStdString()}, Shown,
            true, 1}},
    {"nothing after the line feed", [](World &w) { w.serveVersionFile("1.0.1\n", Server + "/"); },
        {{VersionAddress, Server + "/"}, Shown, true, 1}},
    {"server address ending in /",
        [](World &w) {
            w.settings.values.updaterServer = QString::fromStdString(Server + "/");
            w.http.responses[Server + "//version.txt"] = w.http.responses[VersionAddress];
            w.http.responses[Server + "//setup/korvane-setup.bin"] = w.http.responses[SetupAddress];
        },
        {{Server + "//version.txt", Server + "//setup/korvane-setup.bin"}, Shown, true, 1}},
    {"version file without a line feed",
        [](World &w) { w.http.responses[VersionAddress] = {"1.0.1"}; }, NoUpdate},
    {"empty version file", [](World &w) { w.http.responses[VersionAddress] = {""}; }, NoUpdate},
    {"version file too large",
        [](World &w) {
            w.http.responses[VersionAddress] = {"1.0.1\n" + std::string(MaxVersionFileSize, 'x')};
        },
        NoUpdate},
    {"no VersionFile", [](World &w) { w.settings.values.versionFile.clear(); }, NoRequest},
    {"no UpdaterServer", [](World &w) { w.settings.values.updaterServer.clear(); }, NoRequest},
    {"no Current", [](World &w) { w.settings.values.current.clear(); }, NoRequest},
    {"version file request fails", [](World &w) { w.http.responses.erase(VersionAddress); },
        NoUpdate},
    {"setup request fails", [](World &w) { w.http.responses.erase(SetupAddress); }, DownloadFailed},
    {"setup program without a signature",
        [](World &w) { w.http.responses[SetupAddress] = {SetupProgram}; }, DownloadFailed},
    {"setup program with a flipped bit",
        [](World &w) {
            w.http.responses[SetupAddress].body
                = withFlippedBit(w.http.responses[SetupAddress].body, 4);
        },
        DownloadFailed},
    {"signed by a key not trusted",
        [](World &w) {
            w.http.responses[SetupAddress]
                = {signedSetup(SetupProgram, "1.0.1", PrivateKey::generate())};
        },
        DownloadFailed},
    {"no trusted keys", [](World &w) { w.trustedKeys.clear(); }, DownloadFailed},
    {"download file cannot be created", [](World &w) { w.files.fault = FakeFiles::Fault::Begin; },
        {VersionOnly, ShownAndGivenBack, false, 0}},
    {"download cannot be written", [](World &w) { w.files.fault = FakeFiles::Fault::Write; },
        DownloadFailed},
    {"setup program cannot be put in place",
        [](World &w) { w.files.fault = FakeFiles::Fault::Install; }, DownloadFailed},
    {"installation script cannot start",
        [](World &w) { w.handOver.result = HandOver::Result::CouldNotStart; },
        {Both, ShownAndGivenBack, true, 1}},
    {"installation script installs nothing",
        [](World &w) { w.handOver.result = HandOver::Result::Failed; },
        {Both, ShownAndGivenBack, true, 1}},
    {"stop requested before the check", [](World &w) { w.stop = true; }, NoRequest},
    {"stop requested during the version request",
        [](World &w) { w.http.responses[VersionAddress].meanwhile = [&w] { w.stop = true; }; },
        NoUpdate},
    {"stop requested during the setup download",
        [](World &w) { w.http.responses[SetupAddress].meanwhile = [&w] { w.stop = true; }; },
        {Both, Shown, false, 0}},
    {"stop requested while the setup program is put in place",
        [](World &w) { w.files.onInstall = [&w] { w.stop = true; }; }, {Both, Shown, true, 0}},
};

TEST(UpdateCheck, FollowsTheVersionFileToTheHandOver)
{
    for (const UpdateCase &test : Cases) {
        SCOPED_TRACE(test.name);
        World world;
        test.arrange(world);
        world.run();

        EXPECT_EQ(world.http.requests, test.expected.requests);
        EXPECT_EQ(world.windows.steps, test.expected.windowSteps);
        EXPECT_EQ(world.files.setupProgram,
            test.expected.installed ? std::optional(SetupProgram) : std::nullopt);
        EXPECT_FALSE(world.files.downloading) << "a download was left behind";
        EXPECT_EQ(world.handOver.runs, test.expected.handOvers);
        if (world.handOver.runs > 0) {
            EXPECT_EQ(world.handOver.setupProgramAtHandOver, SetupProgram)
                << "the hand-over came before the setup program was in place";
        }
    }
}

// What support reads of a run: each step in order, and no secret that an
// address's query carries.
TEST(UpdateCheck, TellsTheSupportLogEachStep)
{
    const std::string received = "downloaded the setup: "
        + std::to_string(SetupProgram.size() + TrailerSize) + " bytes received";
    const struct
    {
        const char *name;
        std::function<void(World &)> arrange;
        std::vector<std::string> steps;
    } cases[] = {
        {"an update handed over", [](World &) {},
            {"1.0.0 installed, asking http://u.example/base/version.txt", "1.0.1 offered, updating",
                "downloading http://u.example/base/setup/korvane-setup.bin", received,
                "setup program in place", "reinstall.sh installed the new version"}},
        {"no update", [](World &w) { w.settings.values.current = "1.0.1"; },
            {"asking", "1.0.1 offered, no update"}},
        {"an old setup offered as a new version",
            [](World &w) {
                w.settings.values.current = "1.0.1";
                w.http.responses[VersionAddress] = {"1.0.9\nsetup/korvane-setup.bin"};
                w.http.responses[SetupAddress] = {signedSetup(SetupProgram, "1.0.0", w.signer)};
            },
            {"1.0.9 offered, updating", received, "refused: signed for version 1.0.0, not 1.0.9",
                "the launcher is shown again"}},
        {"a signature of an untrusted key", [](World &w) { w.trustedKeys.clear(); },
            {received, "refused: no signature of a trusted key", "the launcher is shown again"}},
        {"the version file not found", [](World &w) { w.http.responses.erase(VersionAddress); },
            {"version file not read: http://u.example/base/version.txt: the server answered 404"}},
        {"a download broken off", [](World &w) { w.http.responses[SetupAddress].breaksOff = 99; },
            {"no installed setup to take parts from", "broke off", "asking again in 1 s",
                "download failed after", "connection reset", "kept for the next start",
                "the launcher is shown again"}},
        {"a script that installs nothing",
            [](World &w) { w.handOver.result = HandOver::Result::Failed; },
            {"handing over", "installed nothing", "the launcher is shown again"}},
        {"addresses with a token in their query",
            [](World &w) {
                w.settings.values.versionFile = "version.txt?token=SECRET";
                w.http.responses.erase(VersionAddress);
            },
            {"asking http://u.example/base/version.txt", "version file not read"}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        World world;
        test.arrange(world);
        world.run();
        const QString log = world.log.lines.join(u'\n');
        qsizetype from = 0;
        for (const std::string &step : test.steps) {
            const qsizetype at = log.indexOf(QString::fromStdString(step), from);
            EXPECT_GE(at, 0) << "missing, or out of order: " << step << "\nin:\n"
                             << log.toStdString();
            from = std::max(from, at);
        }
        EXPECT_FALSE(log.contains(u"SECRET")) << log.toStdString();
    }
}

TEST(UpdateCheck, ACutDownloadGoesOnFromTheBytesThereWithinARunAndAtTheNextStart)
{
    World world;
    const std::string setup = world.http.responses[SetupAddress].body;
    const std::string half = std::to_string(setup.size() / 2);

    SCOPED_TRACE("cut once: asked again from where it stopped");
    world.http.responses[SetupAddress].breaksOff = 1;
    world.run();
    EXPECT_EQ(world.files.setupProgram, SetupProgram);
    EXPECT_EQ(world.http.requests,
        (std::vector<std::string> {VersionAddress, SetupAddress, SetupAddress + " " + half + "-"}));
    EXPECT_EQ(world.clock.elapsed(), std::chrono::seconds(1));

    SCOPED_TRACE("cut every time: a few tries with growing waits, and the bytes are kept");
    World cut;
    cut.http.responses[SetupAddress].breaksOff = 99;
    cut.run();
    EXPECT_FALSE(cut.files.setupProgram);
    EXPECT_EQ(cut.http.requests.size(), 2u + Retries);
    EXPECT_EQ(cut.clock.elapsed(), std::chrono::seconds(1 + 4 + 16));
    EXPECT_EQ(cut.windows.steps, ShownAndGivenBack);
    const std::string kept = cut.files.download;
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept, setup.substr(0, kept.size()));

    SCOPED_TRACE("the next start goes on from the kept bytes");
    cut.http.requests.clear();
    cut.http.responses[SetupAddress].breaksOff = 0;
    cut.run();
    EXPECT_EQ(cut.files.setupProgram, SetupProgram);
    EXPECT_EQ(cut.http.requests,
        (std::vector<std::string> {
            VersionAddress, SetupAddress + " " + std::to_string(kept.size()) + "-"}));
}

TEST(UpdateCheck, KeptBytesOfAFileTheServerNoLongerHasAreDropped)
{
    const struct
    {
        const char *name;
        std::function<void(FakeResponse &)> change;
    } cases[] = {
        {"another validator", [](FakeResponse &r) { r.validator = "\"v2\""; }},
        {"ranges ignored", [](FakeResponse &r) { r.ignoresRange = true; }},
        {"no validator", [](FakeResponse &r) { r.validator.clear(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        FakeResponse &setup = world.http.responses[SetupAddress];
        setup.breaksOff = 99;
        world.run();
        ASSERT_FALSE(world.files.download.empty());
        c.change(setup);
        setup.breaksOff = 0;
        world.http.requests.clear();
        world.run();
        EXPECT_EQ(world.files.setupProgram, SetupProgram);
        EXPECT_EQ(world.http.requests.back(), SetupAddress);
    }
}

TEST(UpdateCheck, PastTheDeadlineTheLauncherComesBackAndKeepsWhatCame)
{
    World world;
    FakeResponse &setup = world.http.responses[SetupAddress];
    setup.breaksOff = 99;
    setup.meanwhile = [&world] { world.clock.sleepFor(std::chrono::minutes(31)); };
    world.run();
    EXPECT_EQ(world.http.requests, Both) << "no retry past the deadline";
    EXPECT_EQ(world.windows.steps, ShownAndGivenBack);
    EXPECT_FALSE(world.files.download.empty());
    EXPECT_TRUE(world.log.lines.join(u'\n').contains(u"kept for the next start"));
}

// A setup of two megabytes whose next version differs in 100 kB in the middle.
struct TwoReleases
{
    TwoReleases()
    {
        std::mt19937_64 random(7);
        for (int i = 0; i < 2 * 1024 * 1024; ++i)
            oldSetup.push_back(static_cast<char>(random()));
        newSetup = oldSetup;
        for (int i = 0; i < 100 * 1024; ++i)
            newSetup[1024 * 1024 + i] = static_cast<char>(random());
    }
    std::string oldSetup;
    std::string newSetup;
};

TEST(UpdateCheck, ANewSetupIsPutTogetherFromTheInstalledOneAndOnlyThePartsItLacks)
{
    static const TwoReleases releases;
    const std::string MapAddress = SetupAddress + BlockMapSuffix;
    struct Case
    {
        const char *name;
        std::function<void(World &)> arrange;
        bool installed;
        // The most of the setup's bytes that may come from the server.
        double mostSent;
    };
    const Case cases[] = {
        {"the parts it lacks", [](World &) {}, true, 0.25},
        {"a part cut once goes on at its last whole chunk",
            [](World &w) { w.http.responses[SetupAddress].breaksOff = 1; }, true, 0.35},
        {"no block map: the whole setup", [&](World &w) { w.http.responses.erase(MapAddress); },
            true, 1.0},
        {"no installed setup: the whole setup", [](World &w) { w.files.installed.reset(); }, true,
            1.0},
        {"ranges ignored: the whole setup",
            [](World &w) { w.http.responses[SetupAddress].ignoresRange = true; }, true, 1.0},
        {"a map that does not add up: the whole setup",
            [&](World &w) { w.http.responses[MapAddress].body.pop_back(); }, true, 1.0},
        {"a map of other bytes: the whole setup",
            [&](World &w) {
                w.http.responses[MapAddress] = {
                    encodeBlockMap(blockMapOf(signedSetup(releases.oldSetup, "1.0.1", w.signer)))};
            },
            true, 1.5},
        {"a map and setup of an untrusted signer: refused both ways",
            [&](World &w) {
                const std::string setup
                    = signedSetup(releases.newSetup, "1.0.1", PrivateKey::generate());
                w.http.responses[SetupAddress] = {setup};
                w.http.responses[MapAddress] = {encodeBlockMap(blockMapOf(setup))};
            },
            false, 1.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        const std::string setup = signedSetup(releases.newSetup, "1.0.1", world.signer);
        world.http.responses[SetupAddress] = {setup};
        world.http.responses[MapAddress] = {encodeBlockMap(blockMapOf(setup))};
        world.files.installed = releases.oldSetup;
        c.arrange(world);
        world.run();

        EXPECT_EQ(world.files.setupProgram,
            c.installed ? std::optional(releases.newSetup) : std::nullopt);
        EXPECT_LE(world.http.sent[SetupAddress], c.mostSent * setup.size());
        EXPECT_FALSE(world.files.downloading);
    }
}

} // namespace
