#include "signedsetups.h"
#include "updater/core/httpclient.h"
#include "updater/core/signedsetup.h"
#include "updater/core/updatecheck.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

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
    // Fails after half the body, as a connection reset does.
    bool breaksOff = false;
    // Runs while the request blocks.
    std::function<void()> meanwhile;
};

class FakeHttp : public HttpClient
{
public:
    void Get(const std::string &url, BodySink &sink) override
    {
        requests.push_back(url);
        const auto found = responses.find(url);
        if (found == responses.end())
            throw HttpError(url, "the server answered 404");
        const FakeResponse &response = found->second;
        if (response.meanwhile)
            response.meanwhile();
        const std::size_t end
            = response.breaksOff ? response.body.size() / 2 : response.body.size();
        for (std::size_t at = 0; at < end; at += 5)
            sink.write(response.body.data() + at, std::min<std::size_t>(5, end - at));
        if (response.breaksOff)
            throw HttpError(url, "connection reset");
    }
    std::map<std::string, FakeResponse> responses;
    std::vector<std::string> requests;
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

    Fault fault = Fault::None;
    std::function<void()> onInstall;
    bool downloading = false;
    std::string download;
    std::optional<std::string> setupProgram;
};

class FakeDownload : public SetupDownload
{
public:
    explicit FakeDownload(FakeFiles &files)
        : m_files(files)
    {
        m_files.downloading = true;
        m_files.download.clear();
    }
    ~FakeDownload() override
    {
        if (m_files.downloading)
            m_files.downloading = false;
    }
    void write(const char *data, std::size_t size) override
    {
        if (m_files.fault == FakeFiles::Fault::Write)
            throw std::runtime_error("No space left on device");
        m_files.download.append(data, size);
    }
    void install() override
    {
        if (m_files.onInstall)
            m_files.onInstall();
        if (m_files.fault == FakeFiles::Fault::Install)
            throw std::runtime_error("cannot replace lastest_setup.exe");
        m_files.setupProgram = m_files.download;
        m_files.downloading = false;
    }

private:
    FakeFiles &m_files;
};

std::unique_ptr<SetupDownload> FakeFiles::begin()
{
    if (fault == Fault::Begin)
        throw std::runtime_error("cannot create lastest_setup.exe.download");
    return std::make_unique<FakeDownload>(*this);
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
        runUpdateCheck(
            {settings, http, windows, files, signature, handOver, log}, [this] { return stop; });
    }

    static inline const PrivateKey signer = PrivateKey::generate();
    std::vector<PublicKey> trustedKeys {signer.publicKey()};
    FakeSettings settings;
    FakeHttp http;
    FakeWindows windows;
    FakeFiles files;
    FakeHandOver handOver {files};
    FakeLog log;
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
    {"connection reset in the setup body",
        [](World &w) { w.http.responses[SetupAddress].breaksOff = true; }, DownloadFailed},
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
    const std::string received
        = "received " + std::to_string(SetupProgram.size() + TrailerSize) + " bytes";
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
        {"a download broken off", [](World &w) { w.http.responses[SetupAddress].breaksOff = true; },
            {"download failed after", "connection reset", "the launcher is shown again"}},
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

} // namespace
