#pragma once

#include <QWebEnginePage>

#include <functional>

class QWebEngineNewWindowRequest;

namespace korvane {

// A page that asks its pane before following a navigation the page starts
// itself (links, forms, scripts, frames; a server's redirect of the page is
// the server's), refuses every address outside the web and the engine's own
// documents, and hands the address of every new window it asks for on a
// player's click or key press to its pane instead of opening one.
class WebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    // Return false to cancel the navigation to the given address.
    using NavigationFilter = std::function<bool(const QUrl &url)>;
    using NewWindowHandler = std::function<void(const QUrl &url)>;
    // Return true to take a main-frame navigation of the page over: it is
    // cancelled here.
    using NavigationTakeover = std::function<bool(const QUrl &url)>;

    explicit WebPage(QObject *parent);

    void setNavigationFilter(NavigationFilter filter);
    void setNewWindowHandler(NewWindowHandler handler);
    // Offered each navigation of the main frame that the page starts and the
    // filter let go, except a form's, whose posted data would be lost.
    void setNavigationTakeover(NavigationTakeover takeover);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    bool startedByPage(NavigationType type, bool isMainFrame) const;
    void onNewWindowRequested(QWebEngineNewWindowRequest &request);

    NavigationFilter m_filter;
    NewWindowHandler m_newWindowHandler;
    NavigationTakeover m_takeover;
    // A main-frame navigation was let go and has not reached its document yet.
    bool m_mainFrameNavigating = false;
};

} // namespace korvane
