#pragma once

#include "base/clock.h"
#include "updater/core/curlhttpclient.h"
#include "updater/core/ed25519keys.h"
#include "updater/core/mythread.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace korvane::updater {

class HttpClient;
class WindowSteps;

// Where the update worker finds and puts things, and whom it trusts.
struct UpdateConfig
{
    // conf.ini and the setup program live here (with the final separator).
    QString programDirectory;
    std::vector<PublicKey> trustedKeys;
    std::string shell = "/bin/sh";
    // For the HTTP client the worker is given.
    HttpLimits httpLimits {};
    // What the worker's own waits are measured on; it must outlive the worker.
    const Clock *clock = &systemClock();
};

// The running program's own: its folder, the keys it was built to trust and
// its download bounds.
UpdateConfig programUpdateConfig();

// The update worker over the program's real services: conf.ini in the
// program's folder, the setup file written there, the signature checked
// against the configured keys, the folder's own script as the hand-over and
// the support log. The client and the window steps must outlive it.
std::unique_ptr<MyThread> makeUpdateWorker(
    HttpClient &http, WindowSteps &windows, const UpdateConfig &config);

} // namespace korvane::updater
