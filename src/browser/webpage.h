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
    // Return false to cancel the navigation of the page's own document
    // (isMainFrame) or of a frame's to the given address.
    using NavigationFilter = std::function<bool(const QUrl &url, bool isMainFrame)>;
    using NewWindowHandler = std::function<void(const QUrl &url)>;
    // Return true to take a main-frame navigation of the page over: it is
    // cancelled here.
    using NavigationTakeover = std::function<bool(const QUrl &url)>;

    explicit WebPage(QObject *parent);

    // The filter also sees the engine's own empty documents, which the engine
    // commits without asking: a refused one in a frame stays there, a refused
    // one of the whole page is left again by restoreRefusedDocument.
    void setNavigationFilter(NavigationFilter filter);
    void setNewWindowHandler(NewWindowHandler handler);
    // Offered each navigation of the main frame that the page starts and the
    // filter let go, except a form's, whose posted data would be lost.
    void setNavigationTakeover(NavigationTakeover takeover);

    // A load the program asks for: neither filtered nor offered.
    void loadByProgram(const QUrl &url);
    // Loads again the document that was showing before the filter refused an
    // empty document the engine had already committed for the whole page.
    void restoreRefusedDocument();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
        int lineNumber, const QString &sourceId) override;

private:
    bool startedByPage(NavigationType type, bool isMainFrame) const;
    void onUrlChanged(const QUrl &url);
    void onNewWindowRequested(QWebEngineNewWindowRequest &request);
    // The engine committed a document it did not ask about.
    void examineUnasked(const QUrl &url, bool isMainFrame);

    NavigationFilter m_filter;
    NewWindowHandler m_newWindowHandler;
    NavigationTakeover m_takeover;
    // A main-frame navigation was let go and has not reached its document yet.
    bool m_mainFrameNavigating = false;
    // The last main-frame address the engine asked about or the program loaded.
    QUrl m_askedMainFrameUrl;
    // An empty document of the whole page that the filter refused.
    QUrl m_refusedDocument;
};

} // namespace korvane
