#include "webpage.h"

#include "app/errors.h"
#include "sharedprofile.h"

namespace korvane {

WebPage::WebPage(QObject *parent)
    : QWebEnginePage(sharedProfile(), parent)
{ }

void WebPage::setNavigationFilter(NavigationFilter filter)
{
    m_filter = std::move(filter);
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Server redirects were never shown to the filter; keep it that way.
    if (!m_filter || type == NavigationTypeRedirect)
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    bool accept = true;
    guardCallback([&] { accept = m_filter(url); });
    return accept;
}

} // namespace korvane
