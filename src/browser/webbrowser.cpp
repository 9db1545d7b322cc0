#include "webbrowser.h"

#include "app/errors.h"
#include "webpage.h"

#include <QDesktopServices>
#include <QShortcut>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace korvane {

WebBrowser::WebBrowser(QWidget *parent)
    : QWebEngineView(parent)
    , m_page(new WebPage(this))
{
    setPage(m_page);
    // Requests reach the pane only with this on; setFullScreen decides on them.
    m_page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    m_page->setNavigationFilter([this](const QUrl &url) {
        bool cancel = false;
        if (OnBeforeNavigate2)
            OnBeforeNavigate2(url.toString(), cancel);
        return !cancel;
    });
    m_page->setNewWindowHandler([this](const QUrl &url) {
        if (OnNewWindow)
            OnNewWindow(url);
        else
            openOutside(url);
    });
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_busy = true; });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        m_busy = false;
        if (ok)
            m_recoveringFromCrash = false;
        if (OnDocumentComplete)
            guardCallback(OnDocumentComplete);
    });
    connect(m_page, &QWebEnginePage::fullScreenRequested, this,
        [this](QWebEngineFullScreenRequest request) {
            if (request.toggleOn() && !m_fullScreenAllowed) {
                request.reject();
                return;
            }
            request.accept();
            m_pageFullScreen = request.toggleOn();
            emit pageFullScreenChanged(m_pageFullScreen);
        });
    // Esc always gives the screen back, whatever the page does with the key.
    auto *leaveFullScreen = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    leaveFullScreen->setContext(Qt::WidgetWithChildrenShortcut);
    connect(leaveFullScreen, &QShortcut::activated, this, [this] {
        if (m_pageFullScreen)
            m_page->triggerAction(QWebEnginePage::ExitFullScreen);
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
        &WebBrowser::onRenderProcessTerminated);
}

void WebBrowser::Navigate(const QString &url)
{
    load(QUrl(url));
}

void WebBrowser::Refresh()
{
    reload();
}

void WebBrowser::GoHome()
{
    load(QUrl(QStringLiteral("about:blank")));
}

bool WebBrowser::Busy() const
{
    return m_busy;
}

void WebBrowser::setFullScreen(bool allowed)
{
    m_fullScreenAllowed = allowed;
}

void WebBrowser::runOnDocument(const QString &script)
{
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void WebBrowser::addDocumentScript(const QString &name, const QString &source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    m_page->scripts().insert(script);
}

void WebBrowser::openOutside(const QUrl &url)
{
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(url);
}

void WebBrowser::onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status)
{
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    // A dead renderer leaves a white pane: bring the page back once, and only
    // again after it has loaded well since.
    m_busy = false;
    if (m_recoveringFromCrash)
        return;
    m_recoveringFromCrash = true;
    reload();
}

} // namespace korvane
