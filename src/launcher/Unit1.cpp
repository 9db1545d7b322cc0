#include "Unit1.h"

#include "Unit3.h"
#include "base/executabledirectory.h"
#include "base/inifile.h"
#include "base/logrules.h"
#include "base/settings.h"
#include "base/supportlog.h"
#include "browser/webbrowser.h"
#include "game/Unit2.h"
#include "launcher/core/artwork.h"
#include "launcher/core/backdrop.h"
#include "launcher/core/launcherlayout.h"
#include "launcher/core/pagestyle.h"
#include "platform/nativewindow.h"
#include "platform/windowsystem.h"
#include "ui/dialogs.h"
#include "ui/launchercaption.h"
#include "ui/mainwindow.h"
#include "ui/picture.h"

#include <QEvent>
#include <QPainter>

TForm1 *Form1 = nullptr;

namespace {

using korvane::makePicture;
using korvane::Picture;
using korvane::launcher::BrowserPane;
using korvane::launcher::CloseButtonAt;
using korvane::launcher::EntryDecision;
using korvane::launcher::MinimizeButtonAt;
using korvane::launcher::NavigationPlace;

const QString LauncherPicture = QStringLiteral("Resource/Login.png");
// The colour key: never seen, since the window's shape leaves it out.
const QColor KeyColour(255, 0, 255);

} // namespace

TForm1::TForm1()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_reference(Form1, this)
{
    // The picture is decoded and the backdrop drawn while the page engine
    // starts; both are taken below, where the picture has always been loaded.
    korvane::launcher::ArtworkLoading artwork(korvane::programFilePath(LauncherPicture));
    setWindowTitle(korvane::LauncherCaption);
    setGeometry(QRect(QPoint(0, 0), korvane::launcher::LauncherSize));

    Image1 = new Picture(this);
    Image1->hide();
    WebBrowser1 = new korvane::WebBrowser(this);
    WebBrowser1->setGeometry(BrowserPane);
    CloseButtonImage = makePicture(this, ":/launcher/CloseButton.png", CloseButtonAt, true);
    CloseButtonImageHL = makePicture(this, ":/launcher/CloseButtonHL.png", CloseButtonAt, false);
    MinimizeButtonImage
        = makePicture(this, ":/launcher/MinimizeButton.png", MinimizeButtonAt, true);
    MinimizeButtonImageHL
        = makePicture(this, ":/launcher/MinimizeButtonHL.png", MinimizeButtonAt, false);

    connect(CloseButtonImage, &Picture::clicked, this, &TForm1::CloseButtonImageClick);
    connect(CloseButtonImageHL, &Picture::clicked, this, &TForm1::CloseButtonImageClick);
    korvane::connectHoverPair(CloseButtonImage, CloseButtonImageHL);
    connect(MinimizeButtonImage, &Picture::clicked, this, &TForm1::MinimizeButtonImageClick);
    connect(MinimizeButtonImageHL, &Picture::clicked, this, &TForm1::MinimizeButtonImageClick);
    korvane::connectHoverPair(MinimizeButtonImage, MinimizeButtonImageHL);
    for (Picture *button :
        {CloseButtonImage, CloseButtonImageHL, MinimizeButtonImage, MinimizeButtonImageHL})
        connect(button, &Picture::visibilityChanged, this, &TForm1::applyShape);

    WebBrowser1->OnBeforeNavigate2 = [this](const QUrl &url, bool isMainFrame, bool &cancel) {
        WebBrowser1BeforeNavigate2(
            url, isMainFrame ? NavigationPlace::Page : NavigationPlace::Frame, cancel);
    };
    WebBrowser1->OnDocumentComplete = [this] { WebBrowser1DocumentComplete(); };
    // A new window the page asks for enters the game like a navigation would,
    // or is refused like one; the launcher has no other windows for pages.
    WebBrowser1->OnNewWindow = [this](const QUrl &url) {
        bool cancel = false;
        WebBrowser1BeforeNavigate2(url, NavigationPlace::NewWindow, cancel);
        if (!cancel)
            korvane::WebBrowser::openOutside(url);
    };
    WebBrowser1->addDocumentScript(
        QStringLiteral("korvane-page-style"), korvane::launcher::pageStyleScript());

    using namespace korvane::settings;
    const korvane::IniFile settings(korvane::settingsFilePath());
    m_homepage = settings.ReadString(UrlSection, HomepageKey, DefaultHomepage);
    m_entryRule = korvane::launcher::EntryRule::fromSettings(settings);
    WebBrowser1->Navigate(m_homepage);

    korvane::launcher::LauncherArtwork loaded = artwork.take();
    Image1->setImage(loaded.picture);
    m_backdrop = loaded.backdrop;
    m_backdropPixels = loaded.backdropPixels;
    korvane::platform::keepApplied(this, [this] { applyShape(); });
}

void TForm1::showAndRaise()
{
    show();
    raise();
}

void TForm1::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), KeyColour);
    korvane::setArtworkScaling(painter);
    paintButtonBackgrounds(painter);
    painter.end();
    FormPaint();
}

void TForm1::paintButtonBackgrounds(QPainter &painter)
{
    // The buttons' soft edges blend with the artwork beneath them, not with the
    // colour key, so no fringe of it shows around them.
    for (Picture *button :
        {CloseButtonImage, CloseButtonImageHL, MinimizeButtonImage, MinimizeButtonImageHL}) {
        if (button->isVisible())
            painter.drawImage(button->geometry(), Image1->image(), button->geometry());
    }
}

void TForm1::FormPaint()
{
    if (Form3)
        Form3->updateContent(m_backdrop, m_backdropPixels, geometry());
    raise();
    if (Form3) {
        Form3->setRegion(korvane::launcher::backdropRegion(WebBrowser1->geometry(),
            MinimizeButtonImage->geometry(), CloseButtonImage->geometry()));
    }
}

void TForm1::applyShape()
{
    if (!korvane::platform::hasNativeWindow(this))
        return;
    QRegion shape(WebBrowser1->geometry());
    for (Picture *button :
        {CloseButtonImage, CloseButtonImageHL, MinimizeButtonImage, MinimizeButtonImageHL}) {
        if (button->isVisibleTo(this))
            shape += korvane::launcher::visiblePixels(button->image(), button->pos());
    }
    korvane::platform::windowSystem().setShapes(this, shape, shape);
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_inGame = false;
    if (Form3) {
        Form3->show();
        Form3->raise();
    }
}

void TForm1::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (Form3)
        Form3->hide();
}

void TForm1::CloseButtonImageClick()
{
    if (!korvane::confirm(QStringLiteral("要退出Korvane吗？"), QStringLiteral("退出确认")))
        return;
    close();
    if (korvane::MainWindow *mainForm = korvane::mainWindow())
        mainForm->close();
}

void TForm1::MinimizeButtonImageClick()
{
    if (korvane::MainWindow *mainForm = korvane::mainWindow())
        mainForm->minimize();
}

void TForm1::WebBrowser1DocumentComplete()
{
    WebBrowser1->runOnDocument(korvane::launcher::styleBodyCall(WebBrowser1->size()));
}

void TForm1::WebBrowser1BeforeNavigate2(const QUrl &url, NavigationPlace place, bool &cancel)
{
    const EntryDecision decision = m_entryRule->decide(url, place, {Form2 != nullptr, m_inGame});
    if (decision == EntryDecision::CarryOn)
        return;
    cancel = true;
    if (decision != EntryDecision::Enter) {
        korvane::logEvent(QStringLiteral("game entry refused: %1 %2")
                              .arg(korvane::supportlog::loggableAddress(url.toString()),
                                  decision == EntryDecision::RefuseOffSite
                                      ? QStringLiteral("is not on a game site")
                                      : QStringLiteral("came from the hidden launcher page")));
        return;
    }
    Form2->show();
    Form2->FillWorkArea();
    Form2->WebBrowser1->Navigate(url);
    Form2->WebBrowser1->setFullScreen(true);
    m_inGame = true;
    hide();
}
