#pragma once

#include "bodysink.h"

#include "base/clock.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace korvane::updater {

class HttpClient;
class SignatureCheck;

// The three conf.ini values the update check needs.
struct UpdateSettings
{
    QString versionFile;
    QString updaterServer;
    QString current;
};

class SettingsSource
{
public:
    virtual ~SettingsSource() = default;
    virtual UpdateSettings read() = 0;
};

// The update check's effects on the windows. They are carried out on the GUI
// thread later; the worker never waits for them.
class WindowSteps
{
public:
    virtual ~WindowSteps() = default;
    // Hides the launcher and shows the progress window.
    virtual void showProgressWindow() = 0;
    // Undoes showProgressWindow after a download that came to nothing, so the
    // player can still play.
    virtual void giveBackLauncher() = 0;
};

// A setup program being downloaded, under a name of its own until installed.
// It may begin with what an earlier run left: bytes, and the record written
// before them that says what they are the start of. Kept, what it holds stays
// for the next run; otherwise destroying it uninstalled removes it.
class SetupDownload : public BodySink
{
public:
    virtual std::uint64_t size() const = 0;
    // Empty when there is none.
    virtual std::string record() const = 0;
    // Keeps the first `size` bytes and the record that describes them, on
    // the disk before anything is added. Throws when it cannot.
    virtual void restart(std::uint64_t size, const std::string &record) = 0;
    // Writes append.
    // Passes every byte of the file, in order, to sink.
    virtual void readBack(BodySink &sink) = 0;
    // What came is left for the next run, as after a cut download.
    virtual void keep() = 0;
    // Moves the file's first `size` bytes (the setup program, without its
    // signature) into place as the setup program in one step. Throws when
    // it cannot.
    virtual void install(std::uint64_t size) = 0;
};

// The setup program the running version was installed from: a new setup
// shares most of its bytes.
class InstalledSetup
{
public:
    virtual ~InstalledSetup() = default;
    virtual std::uint64_t size() const = 0;
    // Passes `size` bytes from `offset` on to sink. Throws when they cannot
    // be read.
    virtual void read(std::uint64_t offset, std::uint64_t size, BodySink &sink) const = 0;
};

class SetupFiles
{
public:
    virtual ~SetupFiles() = default;
    // Starts or takes up a download; throws when the file cannot be created.
    // Beginning one removes the setup program of an earlier run.
    virtual std::unique_ptr<SetupDownload> begin() = 0;
    // Nothing when the installation kept none.
    virtual std::unique_ptr<InstalledSetup> installedSetup() const = 0;
};

// Starts the installation's own script and waits for it to end. The script
// exits with 0 only when it installed another version and starts that in
// place of this launcher; with anything else this launcher stays.
class HandOver
{
public:
    // Succeeded: the script exited with 0; Failed: with another status or by
    // a signal.
    enum class Result { Succeeded, Failed, CouldNotStart };
    virtual ~HandOver() = default;
    virtual Result run() = 0;
};

// What the update check did, for the log a player sends to the operator.
// Lines name addresses only as far as the support log may keep them.
class UpdateLog
{
public:
    virtual ~UpdateLog() = default;
    virtual void event(const QString &line) = 0;
};

struct UpdateServices
{
    SettingsSource &settings;
    HttpClient &http;
    WindowSteps &windows;
    SetupFiles &files;
    const SignatureCheck &signature;
    HandOver &handOver;
    UpdateLog &log;
    // What the download's retries wait on, how long the whole download may
    // take, and the wait before the first retry.
    const Clock &clock = systemClock();
    std::chrono::milliseconds wholeDownload = std::chrono::minutes(30);
    std::chrono::milliseconds firstRetryWait = std::chrono::seconds(1);
};

} // namespace korvane::updater
