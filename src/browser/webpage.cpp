#include "webpage.h"

#include "sharedprofile.h"
#include "ui/errors.h"

namespace korvane {
namespace {

// Stands in for a new window just long enough to learn where it would go.
class NewWindowCatcher : public QWebEnginePage
{
public:
    NewWindowCatcher(WebPage *opener, WebPage::NewWindowHandler handler)
        : QWebEnginePage(opener->profile(), opener)
        , m_handler(std::move(handler))
    { }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame && !m_handled) {
            m_handled = true;
            guardCallback([&] { m_handler(url); });
            deleteLater();
        }
        return false;
    }

private:
    WebPage::NewWindowHandler m_handler;
    bool m_handled = false;
};

} // namespace

WebPage::WebPage(QObject *parent)
    : QWebEnginePage(sharedProfile(), parent)
{
    // The main frame's navigation has reached its document, or has ended.
    connect(this, &QWebEnginePage::urlChanged, this, [this] { m_mainFrameNavigating = false; });
    connect(this, &QWebEnginePage::loadFinished, this, [this] { m_mainFrameNavigating = false; });
}

void WebPage::setNavigationFilter(NavigationFilter filter)
{
    m_filter = std::move(filter);
}

void WebPage::setNewWindowHandler(NewWindowHandler handler)
{
    m_newWindowHandler = std::move(handler);
}

void WebPage::setNavigationTakeover(NavigationTakeover takeover)
{
    m_takeover = std::move(takeover);
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    bool accept = true;
    const bool byPage = startedByPage(type, isMainFrame);
    if (m_filter && byPage)
        guardCallback([&] { accept = m_filter(url); });
    else
        accept = QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    if (accept && byPage && isMainFrame && type != NavigationTypeFormSubmitted && m_takeover) {
        bool takenOver = false;
        guardCallback([&] { takenOver = m_takeover(url); });
        accept = !takenOver;
    }
    if (accept && isMainFrame)
        m_mainFrameNavigating = true;
    return accept;
}

bool WebPage::startedByPage(NavigationType type, bool isMainFrame) const
{
    // Loads the program asks for itself and reloads are not the page's own.
    if (type == NavigationTypeTyped || type == NavigationTypeReload)
        return false;
    if (type != NavigationTypeRedirect)
        return true;
    // The engine calls a server's redirect and a script's navigation made
    // while a document loads (a client redirect) both redirects. A server
    // redirects the main frame only while its navigation is under way, whereas
    // a script runs in a document that has arrived. A frame's navigations are
    // not told apart: each is examined.
    return !(isMainFrame && m_mainFrameNavigating);
}

QWebEnginePage *WebPage::createWindow(WebWindowType)
{
    if (!m_newWindowHandler)
        return nullptr;
    return new NewWindowCatcher(this, m_newWindowHandler);
}

} // namespace korvane
