#pragma once

#include <QList>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <functional>

class QShortcut;

namespace korvane {

class WebPage;

// A browser pane, driven only through the operations the forms need.
class WebBrowser : public QWebEngineView
{
    Q_OBJECT

public:
    // Raised before every navigation that the page or a frame in it starts,
    // with the target address and whether it is the page's own document that
    // would go there, and when the engine puts its own empty page in the page
    // or a frame without asking; setting cancel keeps the pane where it is (a
    // whole page the engine had emptied is given back when the pane is shown
    // again).
    std::function<void(const QUrl &url, bool isMainFrame, bool &cancel)> OnBeforeNavigate2;
    // Raised when the page has finished loading.
    std::function<void()> OnDocumentComplete;
    // Raised when the page asks for a new window on the player's click or key
    // press, once per press; unset, an http or https address opens in the
    // player's browser and any other is dropped.
    std::function<void(const QUrl &url)> OnNewWindow;

    explicit WebBrowser(QWidget *parent);

    // After a cache clearing, the pane's next load (these three, or a
    // navigation its page starts) fetches every file of the page anew.
    void Navigate(const QString &url);
    void Navigate(const QUrl &url);
    void Refresh();
    // The home page of the pane is the empty page.
    void GoHome();
    // True while the pane is navigating or downloading.
    bool Busy() const;
    // Lets the page take full screen when it asks for it.
    void setFullScreen(bool allowed);
    // Asks the page to give back the screen it took; nothing when it holds none.
    void leavePageFullScreen();
    // Runs a script on the top-level document, apart from the page's own scripts.
    void runOnDocument(const QString &script);
    // Runs a script, apart from the page's own, in every new top-level document.
    void addDocumentScript(const QString &name, const QString &source);

    // Opens an address in the player's own browser when it is a web address.
    static void openOutside(const QUrl &url);

protected:
    // Tab past a page's last element stays in the page: the pane is the
    // window's only place for the keyboard.
    bool focusNextPrevChild(bool) override { return false; }
    void showEvent(QShowEvent *event) override;

signals:
    // The page entered or left its own full screen.
    void pageFullScreenChanged(bool on);

private:
    // Puts a new page in the pane, wired as every page of the pane is.
    void attachPage();
    void setPageFullScreen(bool on);
    bool cacheClearedSincePageStarted() const;
    void loadInFreshPage(const QUrl &url);
    void onRenderProcessTerminated(
        QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);

    WebPage *m_page = nullptr;
    // How many cache clearings there had been when the page was made.
    bool m_cacheClearedSincePageStarted = false;
    QList<QWebEngineScript> m_documentScripts;
    QShortcut *m_leaveFullScreen;
    bool m_busy = false;
    bool m_fullScreenAllowed = false;
    bool m_pageFullScreen = false;
    bool m_recoveringFromCrash = false;
};

} // namespace korvane
