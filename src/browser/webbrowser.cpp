#include "webbrowser.h"

#include "app/errors.h"
#include "webpage.h"

#include <QWebEngineFullScreenRequest>
#include <QWebEngineScript>

namespace korvane {

WebBrowser::WebBrowser(QWidget *parent)
    : QWebEngineView(parent)
    , m_page(new WebPage(this))
{
    setPage(m_page);
    m_page->setNavigationFilter([this](const QUrl &url) {
        bool cancel = false;
        if (OnBeforeNavigate2)
            OnBeforeNavigate2(url.toString(), cancel);
        return !cancel;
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
            if (m_fullScreen || !request.toggleOn())
                request.accept();
            else
                request.reject();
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
    m_fullScreen = allowed;
}

void WebBrowser::runOnDocument(const QString &script)
{
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld);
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
