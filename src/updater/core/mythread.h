#pragma once

#include "curlhttpclient.h"
#include "ed25519keys.h"
#include "thread.h"

#include <QString>

#include <string>
#include <vector>

namespace korvane::updater {
class HttpClient;
class WindowSteps;

// Where the update worker finds and puts things, and whom it trusts;
// program() gives the running program's own.
struct UpdateConfig
{
    // conf.ini and the setup program live here (with the final separator).
    QString programDirectory;
    std::vector<PublicKey> trustedKeys;
    std::string shell = "/bin/sh";
    // For the HTTP client the worker is given.
    HttpLimits httpLimits {};

    static UpdateConfig program();
};

} // namespace korvane::updater

// The once-per-run update worker: the update check on a thread of its own,
// through the progress window's HTTP client and window steps, both of which
// must outlive it.
class MyThread final : public korvane::Thread
{
public:
    MyThread(korvane::updater::HttpClient &http, korvane::updater::WindowSteps &windows,
        korvane::updater::UpdateConfig config);
    ~MyThread() override;

protected:
    void Execute() override;

private:
    korvane::updater::HttpClient &m_http;
    korvane::updater::WindowSteps &m_windows;
    const korvane::updater::UpdateConfig m_config;
};
