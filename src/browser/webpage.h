#pragma once

#include <QWebEnginePage>

#include <functional>

namespace korvane {

// A page that asks its pane before following a navigation the page starts
// itself (links, forms, scripts, frames), and hands the address of every new
// window it asks for to its pane instead of opening one.
class WebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    // Return false to cancel the navigation to the given address.
    using NavigationFilter = std::function<bool(const QUrl &url)>;
    using NewWindowHandler = std::function<void(const QUrl &url)>;

    explicit WebPage(QObject *parent);

    void setNavigationFilter(NavigationFilter filter);
    void setNewWindowHandler(NewWindowHandler handler);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    NavigationFilter m_filter;
    NewWindowHandler m_newWindowHandler;
};

} // namespace korvane
