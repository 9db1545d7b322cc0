#include "webpage.h"

#include "browser/core/pageaddresses.h"
#include "sharedprofile.h"
#include "ui/errors.h"

#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace korvane {
namespace {

// What the frame watcher writes before a frame's address.
const QString FrameDocumentReport = QStringLiteral("korvane-frame-document ");

// Runs apart from the page's scripts in every document of the page. The
// engine commits a frame's empty document (about:blank, about:srcdoc)
// without asking the page, so each document tells of its frames' such
// documents once each; a frame from another site cannot be read and is left.
QString frameWatcher()
{
    return QStringLiteral(R"JS(
(function () {
  if (window.__korvaneFrameWatch) return;
  window.__korvaneFrameWatch = true;
  var told = new WeakSet();
  // A frame's load event travels no further than the document, so it is
  // caught there on its way down.
  document.addEventListener('load', function (event) {
    var frame = event.target;
    if (!frame || (frame.tagName !== 'IFRAME' && frame.tagName !== 'FRAME')) return;
    var inside, address;
    try {
      inside = frame.contentDocument;
      address = frame.contentWindow.location.href;
    } catch (e) {
      return;
    }
    if (!inside || told.has(inside) || address.indexOf('about:') !== 0) return;
    told.add(inside);
    console.log('%1' + address);
  }, true);
})();
)JS")
        .arg(FrameDocumentReport);
}

// How long a window opened empty is waited for to be sent somewhere.
constexpr std::chrono::seconds NewWindowPatience(10);

// Stands in for a new window just long enough to learn where it would go,
// for a window opened empty and sent somewhere afterwards. One that is never
// sent anywhere goes once its opener has moved to another document, which can
// no longer send it, or after a while, so that clicks leave no pages behind.
class NewWindowCatcher : public QWebEnginePage
{
public:
    NewWindowCatcher(WebPage *opener, WebPage::NewWindowHandler handler)
        : QWebEnginePage(opener->profile(), opener)
        , m_handler(std::move(handler))
    {
        connect(opener, &QWebEnginePage::loadFinished, this, &QObject::deleteLater);
        QTimer::singleShot(NewWindowPatience, this, &QObject::deleteLater);
    }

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
    connect(this, &QWebEnginePage::urlChanged, this, &WebPage::onUrlChanged);
    // The main frame's navigation has ended.
    connect(this, &QWebEnginePage::loadFinished, this, [this] { m_mainFrameNavigating = false; });
    connect(this, &QWebEnginePage::newWindowRequested, this, &WebPage::onNewWindowRequested);
}

void WebPage::setNavigationFilter(NavigationFilter filter)
{
    if (!m_filter) {
        QWebEngineScript watcher;
        watcher.setName(QStringLiteral("korvane-frame-watcher"));
        watcher.setSourceCode(frameWatcher());
        watcher.setWorldId(QWebEngineScript::ApplicationWorld);
        watcher.setInjectionPoint(QWebEngineScript::DocumentCreation);
        watcher.setRunsOnSubFrames(true);
        scripts().insert(watcher);
    }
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

void WebPage::loadByProgram(const QUrl &url)
{
    m_askedMainFrameUrl = url;
    load(url);
}

void WebPage::restoreRefusedDocument()
{
    if (m_refusedDocument.isEmpty() || url() != m_refusedDocument)
        return;
    m_refusedDocument.clear();
    // The document before it is loaded anew by its address, as the program's
    // own load: the engine's own way back brings it without running it again.
    if (history()->canGoBack())
        loadByProgram(history()->backItem().url());
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const bool byProgram = type == NavigationTypeTyped || type == NavigationTypeReload;
    if (!byProgram && !pageMayReach(url))
        return false;
    bool accept = true;
    const bool byPage = !byProgram && startedByPage(type, isMainFrame);
    if (m_filter && byPage)
        guardCallback([&] { accept = m_filter(url, isMainFrame); });
    if (accept && byPage && isMainFrame && type != NavigationTypeFormSubmitted && m_takeover) {
        bool takenOver = false;
        guardCallback([&] { takenOver = m_takeover(url); });
        accept = !takenOver;
    }
    if (accept && isMainFrame) {
        m_mainFrameNavigating = true;
        m_askedMainFrameUrl = url;
    }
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

void WebPage::onUrlChanged(const QUrl &url)
{
    // The main frame's navigation has reached its document.
    m_mainFrameNavigating = false;
    if (url != m_refusedDocument)
        m_refusedDocument.clear();
    if (url != m_askedMainFrameUrl && committedWithoutAsking(url))
        examineUnasked(url, true);
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
    int lineNumber, const QString &sourceId)
{
    if (!message.startsWith(FrameDocumentReport)) {
        QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceId);
        return;
    }
    // The page's own scripts can write the same line; it can only name one
    // of the engine's empty documents, where the page could go anyway.
    const QUrl url(message.mid(FrameDocumentReport.size()));
    if (committedWithoutAsking(url))
        examineUnasked(url, false);
}

void WebPage::examineUnasked(const QUrl &url, bool isMainFrame)
{
    if (!m_filter)
        return;
    bool accept = true;
    guardCallback([&] { accept = m_filter(url, isMainFrame); });
    if (!accept && isMainFrame)
        m_refusedDocument = url;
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
