#include "Versiondownloadform.h"

#include "launcher/Unit3.h"

#include <QProgressBar>
#include <QVBoxLayout>

#include <utility>

TForm5 *Form5 = nullptr;

using namespace korvane::updater;

namespace {
const QString DownloadingCaption = QStringLiteral("正在下载最新版本登录器...");
constexpr QSize DesignedClientSize(350, 25);
} // namespace

TForm5::TForm5(UpdateConfig config)
    : QWidget(nullptr, Qt::Window)
    , m_reference(Form5, this)
    , IdHTTP1(config.httpLimits)
{
    setWindowTitle(QStringLiteral("Form5"));
    QFont designedFont(QStringLiteral("Tahoma"));
    designedFont.setPixelSize(11);
    setFont(designedFont);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setOrientation(Qt::Horizontal);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    // The bar fills the client area, also when the player resizes the window.
    ProgressBar1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ProgressBar1);
    resize(DesignedClientSize);
    FormCreate(config);
}

TForm5::~TForm5()
{
    FormDestroy();
}

void TForm5::FormCreate(const UpdateConfig &config)
{
    IdHTTP1.OnWorkBegin = [this](CurlHttpClient &sender, WorkMode mode, std::int64_t count) {
        IdHTTP1WorkBegin(sender, mode, count);
    };
    IdHTTP1.OnWork = [this](CurlHttpClient &sender, WorkMode mode, std::int64_t count) {
        IdHTTP1Work(sender, mode, count);
    };
    WindowSteps &windowSteps = *this;
    m_worker = makeUpdateWorker(IdHTTP1, windowSteps, config);
    m_worker->Start();
}

void TForm5::FormDestroy()
{
    // Nothing here waits for the GUI thread: the worker only posts to it.
    if (m_worker)
        m_worker->Terminate();
    IdHTTP1.Disconnect();
    if (m_worker) {
        m_worker->WaitFor();
        m_worker.reset();
    }
}

template<typename Effect> void TForm5::post(Effect effect)
{
    // Queued on this window: carried out in order on the GUI thread, never
    // waited for, and dropped with the window.
    QMetaObject::invokeMethod(this, std::move(effect), Qt::QueuedConnection);
}

void TForm5::IdHTTP1WorkBegin(CurlHttpClient &, WorkMode, std::int64_t AWorkCountMax)
{
    post([this, AWorkCountMax] {
        m_progressScale = ProgressScale(AWorkCountMax);
        ProgressBar1->setMaximum(m_progressScale.maximum());
        ProgressBar1->setMinimum(0);
        ProgressBar1->setValue(0);
        setWindowTitle(DownloadingCaption);
    });
}

void TForm5::IdHTTP1Work(CurlHttpClient &, WorkMode, std::int64_t AWorkCount)
{
    // A queued event per received chunk would pile up by the thousand
    // behind a busy GUI thread; one at a time carries the newest count.
    m_latestWorkCount.store(AWorkCount);
    if (m_workCountPosted.exchange(true))
        return;
    post([this] {
        m_workCountPosted.store(false);
        ProgressBar1->setValue(m_progressScale.position(m_latestWorkCount.load()));
    });
}

void TForm5::showProgressWindow()
{
    post([this] {
        m_launcherHiddenForDownload = Form3 && Form3->isVisible();
        if (Form3)
            Form3->hide();
        show();
    });
}

void TForm5::giveBackLauncher()
{
    post([this] {
        hide();
        if (std::exchange(m_launcherHiddenForDownload, false) && Form3)
            Form3->show();
    });
}
