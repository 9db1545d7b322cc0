#include "webpage.h"

#include "app/errors.h"
#include "sharedprofile.h"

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
{ }

void WebPage::setNavigationFilter(NavigationFilter filter)
{
    m_filter = std::move(filter);
}

void WebPage::setNewWindowHandler(NewWindowHandler handler)
{
    m_newWindowHandler = std::move(handler);
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Loads the program asks for itself, reloads and server redirects are not
    // the page's own navigations and were never shown to the filter.
    const bool startedByPage = type != NavigationTypeTyped && type != NavigationTypeReload
        && type != NavigationTypeRedirect;
    if (!m_filter || !startedByPage)
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    bool accept = true;
    guardCallback([&] { accept = m_filter(url); });
    return accept;
}

QWebEnginePage *WebPage::createWindow(WebWindowType)
{
    if (!m_newWindowHandler)
        return nullptr;
    return new NewWindowCatcher(this, m_newWindowHandler);
}

} // namespace korvane
