#include "webpage.h"

#include "browser/core/pageaddresses.h"
#include "sharedprofile.h"
#include "ui/errors.h"

#include <QWebEngineNewWindowRequest>

namespace korvane {
namespace {

// Stands in for a new window just long enough to learn where it would go,
// for a window opened empty and sent somewhere afterwards.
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
            if (pageMayReach(url))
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
    connect(this, &QWebEnginePage::newWindowRequested, this, &WebPage::onNewWindowRequested);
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
    const bool byProgram = type == NavigationTypeTyped || type == NavigationTypeReload;
    if (!byProgram && !pageMayReach(url))
        return false;
    bool accept = true;
    const bool byPage = !byProgram && startedByPage(type, isMainFrame);
    if (m_filter && byPage)
        guardCallback([&] { accept = m_filter(url); });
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
    if (type != NavigationTypeRedirect)
        return true;
    // The engine calls a server's redirect and a script's navigation made
    // while a document loads (a client redirect) both redirects. A server
    // redirects the main frame only while its navigation is under way, whereas
    // a script runs in a document that has arrived. A frame's navigations are
    // not told apart: each is examined.
    return !(isMainFrame && m_mainFrameNavigating);
}

void WebPage::onNewWindowRequested(QWebEngineNewWindowRequest &request)
{
    // The engine's popup blocker lets a script open a window only on the
    // player's click or key press, once per press; windows it reports as not
    // asked for by the player are dropped all the same.
    if (!m_newWindowHandler || !request.isUserInitiated())
        return;
    const QUrl url = request.requestedUrl();
    // A window opened empty (the engine names it about:blank, or
    // about:blank#blocked) is sent somewhere by the page's script afterwards.
    if (url.isEmpty() || committedWithoutAsking(url)) {
        request.openIn(new NewWindowCatcher(this, m_newWindowHandler));
        return;
    }
    if (pageMayReach(url))
        guardCallback([&] { m_newWindowHandler(url); });
}

} // namespace korvane
