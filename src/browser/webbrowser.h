#pragma once

#include <QWebEngineView>

#include <functional>

namespace korvane {

class WebPage;

// A browser pane, driven only through the operations the forms need.
class WebBrowser : public QWebEngineView
{
    Q_OBJECT

public:
    // Raised before every navigation that the page or a frame in it starts,
    // with the target address; setting cancel keeps the pane where it is.
    std::function<void(const QString &url, bool &cancel)> OnBeforeNavigate2;
    // Raised when the page has finished loading.
    std::function<void()> OnDocumentComplete;

    explicit WebBrowser(QWidget *parent);

    void Navigate(const QString &url);
    void Refresh();
    // The home page of the pane is the empty page.
    void GoHome();
    // True while the pane is navigating or downloading.
    bool Busy() const;
    // Lets the page take full screen when it asks for it.
    void setFullScreen(bool allowed);
    // Runs a script on the top-level document, apart from the page's own scripts.
    void runOnDocument(const QString &script);

private:
    void onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status);

    WebPage *m_page;
    bool m_busy = false;
    bool m_fullScreen = false;
    bool m_recoveringFromCrash = false;
};

} // namespace korvane
