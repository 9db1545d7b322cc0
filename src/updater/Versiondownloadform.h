#pragma once

#include "ui/formreference.h"
#include "updater/core/curlhttpclient.h"
#include "updater/core/progressscale.h"
#include "updater/core/updateservices.h"
#include "updatewiring.h"

#include <QWidget>

#include <atomic>
#include <memory>

class QProgressBar;

// The download progress window. Hidden until the update worker finds another
// version and shows it; closing it only hides it. It owns the HTTP client the
// worker asks through, turns the client's transfer events into progress, and
// starts the worker when created and stops it when destroyed. The start-up
// gives it the program's configuration (programUpdateConfig), tests their own.
class TForm5 : public QWidget, private korvane::updater::WindowSteps
{
    Q_OBJECT

    korvane::FormReference<TForm5> m_reference;

public:
    explicit TForm5(korvane::updater::UpdateConfig config);
    ~TForm5() override;

    QProgressBar *ProgressBar1;
    korvane::updater::CurlHttpClient IdHTTP1;

private:
    // IdHTTP1's transfer events, called on the thread making the request;
    // the effects on the bar and the caption are carried out later on the
    // GUI thread, in the order of the calls, and dropped once the window is
    // gone. Work counts that come faster than the GUI thread takes them are
    // merged into the newest.
    void IdHTTP1WorkBegin(korvane::updater::CurlHttpClient &ASender,
        korvane::updater::WorkMode AWorkMode, std::int64_t AWorkCountMax);
    void IdHTTP1Work(korvane::updater::CurlHttpClient &ASender,
        korvane::updater::WorkMode AWorkMode, std::int64_t AWorkCount);

    void FormCreate(const korvane::updater::UpdateConfig &config);
    void FormDestroy();

    void showProgressWindow() override;
    void giveBackLauncher() override;
    template<typename Effect> void post(Effect effect);

    korvane::updater::ProgressScale m_progressScale;
    bool m_launcherHiddenForDownload = false;
    std::atomic<std::int64_t> m_latestWorkCount {0};
    std::atomic<bool> m_workCountPosted {false};
    std::unique_ptr<MyThread> m_worker;
};

extern TForm5 *Form5;
