#include "webbrowser.h"

#include "base/logrules.h"
#include "base/supportlog.h"
#include "browser/core/pageaddresses.h"
#include "cacheclearing.h"
#include "sandboxreport.h"
#include "ui/errors.h"
#include "webpage.h"

#include <QDesktopServices>
#include <QShortcut>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace korvane {

WebBrowser::WebBrowser(QWidget *parent)
    : QWebEngineView(parent)
{
    // While the page holds the screen, Esc gives it back whatever the page
    // does with the key, as browsers do; otherwise Esc is the page's, which
    // games use for their menus and pause. A disabled shortcut takes no keys.
    m_leaveFullScreen = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_leaveFullScreen->setContext(Qt::WidgetWithChildrenShortcut);
    m_leaveFullScreen->setEnabled(false);
    connect(m_leaveFullScreen, &QShortcut::activated, this, &WebBrowser::leavePageFullScreen);
    connect(&cacheClearing(), &CacheClearing::cleared, this,
        [this] { m_cacheClearedSincePageStarted = true; });
    attachPage();
}

void WebBrowser::attachPage()
{
    WebPage *previous = m_page;
    m_page = new WebPage(this);
    m_cacheClearedSincePageStarted = false;
    // Requests reach the pane only with this on; setFullScreen decides on them.
    m_page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    m_page->setNavigationFilter([this](const QUrl &url, bool isMainFrame) {
        bool cancel = false;
        if (OnBeforeNavigate2)
            OnBeforeNavigate2(url, isMainFrame, cancel);
        return !cancel;
    });
    m_page->setNavigationTakeover([this](const QUrl &url) {
        if (!cacheClearedSincePageStarted())
            return false;
        // Not from inside the page's own call: the page is replaced.
        QMetaObject::invokeMethod(
            this, [this, url] { loadInFreshPage(url); }, Qt::QueuedConnection);
        return true;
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
        rendererSeen(m_page->renderProcessPid());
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
            setPageFullScreen(request.toggleOn());
        });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
        &WebBrowser::onRenderProcessTerminated);
    for (const QWebEngineScript &script : std::as_const(m_documentScripts))
        m_page->scripts().insert(script);
    if (!previous) {
        setPage(m_page);
        return;
    }
    m_page->setAudioMuted(previous->isAudioMuted());
    const bool focused = hasFocus();
    setPage(m_page);
    if (focused)
        setFocus();
    setPageFullScreen(false);
    m_busy = false;
    previous->disconnect(this);
    previous->deleteLater();
}

void WebBrowser::setPageFullScreen(bool on)
{
    if (on == m_pageFullScreen)
        return;
    m_pageFullScreen = on;
    m_leaveFullScreen->setEnabled(on);
    emit pageFullScreenChanged(on);
}

bool WebBrowser::cacheClearedSincePageStarted() const
{
    return m_cacheClearedSincePageStarted;
}

void WebBrowser::loadInFreshPage(const QUrl &url)
{
    // The engine keeps the files a page used in the page's own process and
    // serves them from there, whatever the cache on disk holds. A new page
    // starts in a process of its own, with nothing kept: after a clearing,
    // every file of its first document comes from the server.
    attachPage();
    m_page->loadByProgram(url);
}

void WebBrowser::Navigate(const QString &url)
{
    Navigate(QUrl(url));
}

void WebBrowser::Navigate(const QUrl &url)
{
    if (cacheClearedSincePageStarted())
        loadInFreshPage(url);
    else
        m_page->loadByProgram(url);
}

void WebBrowser::Refresh()
{
    if (cacheClearedSincePageStarted())
        loadInFreshPage(url());
    else
        reload();
}

void WebBrowser::GoHome()
{
    Navigate(QStringLiteral("about:blank"));
}

bool WebBrowser::Busy() const
{
    return m_busy;
}

void WebBrowser::setFullScreen(bool allowed)
{
    m_fullScreenAllowed = allowed;
}

void WebBrowser::leavePageFullScreen()
{
    if (m_pageFullScreen)
        m_page->triggerAction(QWebEnginePage::ExitFullScreen);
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
    m_documentScripts.append(script);
    m_page->scripts().insert(script);
}

void WebBrowser::openOutside(const QUrl &url)
{
    if (opensOutside(url))
        QDesktopServices::openUrl(url);
}

void WebBrowser::showEvent(QShowEvent *event)
{
    QWebEngineView::showEvent(event);
    QMetaObject::invokeMethod(
        this, [this] { m_page->restoreRefusedDocument(); }, Qt::QueuedConnection);
}

void WebBrowser::onRenderProcessTerminated(
    QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    // A dead renderer leaves a white pane: bring the page back once, and only
    // again after it has loaded well since.
    m_busy = false;
    const QString crash
        = QStringLiteral("renderer ended (%1, exit code %2) at %3")
              .arg(status == QWebEnginePage::KilledTerminationStatus       ? "killed"
                      : status == QWebEnginePage::CrashedTerminationStatus ? "crashed"
                                                                           : "abnormally")
              .arg(exitCode)
              .arg(supportlog::loggableAddress(url().toString()));
    if (m_recoveringFromCrash) {
        logEvent(crash + QStringLiteral("; not reloaded: it ended again before a page loaded"));
        return;
    }
    m_recoveringFromCrash = true;
    logEvent(crash + QStringLiteral("; reloading"));
    reload();
}

} // namespace korvane
