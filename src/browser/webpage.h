#pragma once

#include <QWebEnginePage>

#include <functional>

namespace korvane {

// A page that asks its pane before following any navigation it starts itself.
class WebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    // Return false to cancel the navigation to the given address.
    using NavigationFilter = std::function<bool(const QUrl &url)>;

    explicit WebPage(QObject *parent);

    void setNavigationFilter(NavigationFilter filter);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    NavigationFilter m_filter;
};

} // namespace korvane
