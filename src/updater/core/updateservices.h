#pragma once

#include "bodysink.h"

#include <QString>

#include <memory>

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

// A setup program being downloaded. Until installed it lies under a name of
// its own; destroying it uninstalled removes it. Beginning one removes the
// setup program of an earlier run.
class SetupDownload : public BodySink
{
public:
    // Moves the finished download into place as the setup program in one
    // step. Throws when it cannot.
    virtual void install() = 0;
};

class SetupFiles
{
public:
    virtual ~SetupFiles() = default;
    // Starts a download; throws when the file cannot be created.
    virtual std::unique_ptr<SetupDownload> begin() = 0;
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
};

} // namespace korvane::updater
