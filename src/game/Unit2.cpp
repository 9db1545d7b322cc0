/*
 * Builds the frameless game window, a strip of pictures above a browser pane, and answers its
 * buttons, hot keys and tray menu. The constructor makes the strip and the pane first, then the
 * helpers that work on them. Resize events and the sizing helper both end in FormResize, which
 * places the strip's pictures and the pane from one computed layout. Hiding by the boss key,
 * muting and the tray icon change together, and closing this window also closes the launcher form
 * and the main window.
 */
#include "Unit2.h"

#include "base/executabledirectory.h"
#include "base/picturefile.h"
#include "browser/cacheclearing.h"
#include "browser/gamekeyfilter.h"
#include "browser/webbrowser.h"
#include "game/core/striplayout.h"
#include "gamehotkeys.h"
#include "gametray.h"
#include "launcher/Unit1.h"
#include "ui/dialogs.h"
#include "ui/mainwindow.h"
#include "ui/picture.h"
#include "windowsizing.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWebEnginePage>
#include <QWindow>

// Null while no game window exists; the constructor hands it to m_reference together with the new
// window.
TForm2 *Form2 = nullptr;

namespace {

const QString TitlePicture = QStringLiteral("Resource/Title.png");

using korvane::Picture;

// A strip picture, named after its resource.
Picture *stripPicture(QWidget *parent, const QString &name, int top, bool shown)
{
    // The name picks the compiled-in image: "BossKey" loads :/game/BossKey.png. The left edge is 0
    // only until FormResize sets it, while top is kept from then on.
    Picture *picture = korvane::makePicture(
        parent, QStringLiteral(":/game/%1.png").arg(name), QPoint(0, top), shown);
    picture->setObjectName(name);
    return picture;
}

} // namespace

TForm2::TForm2()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_reference(Form2, this)
{
    setWindowTitle(QStringLiteral("Korvane"));
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));

    // The strip and the pane must exist before m_sizing, which takes both, and before any
    // FormResize, which uses them without null checks.
    buildStrip();
    WebBrowser1 = new korvane::WebBrowser(this);
    new korvane::GameKeyFilter(WebBrowser1, this);

    PopupMenu1 = new QMenu(this);
    MenuItem1 = PopupMenu1->addAction(QStringLiteral("清理缓存"));
    N1 = PopupMenu1->addSeparator();
    MenuItem2 = PopupMenu1->addAction(QStringLiteral("退出"));
    connect(MenuItem1, &QAction::triggered, this, &TForm2::MenuItem1Click);
    connect(MenuItem2, &QAction::triggered, this, &TForm2::MenuItem2Click);
    m_tray = new korvane::game::GameTray(this, PopupMenu1, korvane::mainWindow());
    connect(m_tray, &korvane::game::GameTray::restoreRequested, this, &TForm2::RestoreFromTray);

    // The callback lets the sizing helper redo the layout without waiting for a resize event.
    m_sizing
        = new korvane::game::WindowSizing(this, GridPanel1, WebBrowser1, [this] { FormResize(); });

    // Unlike the strip's other pictures, this one is read from a file located relative to the
    // program, so it can be replaced without a rebuild.
    Image1->setImage(korvane::loadPngPicture(korvane::programFilePath(TitlePicture)));
    FormCreate();
}

TForm2::~TForm2()
{
    // The tray helper is a child of this window, and children are destroyed only after this body
    // has run, so m_tray is still usable here.
    DeleteTrayIcon();
}

void TForm2::FormCreate()
{
    m_hotKeys = new korvane::game::GameHotKeys(this);
    const auto identifiers = m_hotKeys->registerKeys();
    HotKeyId = identifiers.bossKey;
    HotKeyId2 = identifiers.stripKey;
    connect(m_hotKeys, &korvane::game::GameHotKeys::bossKeyPressed, this, &TForm2::onBossKey);
    connect(
        m_hotKeys, &korvane::game::GameHotKeys::stripKeyPressed, this, &TForm2::ToggleTitleStrip);
}

void TForm2::onBossKey()
{
    // Qt counts a minimised window as visible, so the key hides that one too instead of restoring
    // it.
    if (isVisible())
        BossKeyImageHLClick();
    else
        RestoreFromTray();
}

void TForm2::BossKeyImageHLClick()
{
    m_tray->hideGame();
    // Music left playing would give the player away.
    WebBrowser1->page()->setAudioMuted(true);
    AddTrayIcon();
}

void TForm2::RestoreFromTray()
{
    // Undoes BossKeyImageHLClick step for step; both the boss key and the tray come through here.
    m_tray->showGame();
    // The page is asked for afresh because the pane may have replaced it since, after a cache
    // clearing; the pane carries the muted state over to the new page.
    WebBrowser1->page()->setAudioMuted(false);
    DeleteTrayIcon();
}

void TForm2::AddTrayIcon()
{
    m_tray->showIcon();
}

void TForm2::DeleteTrayIcon()
{
    m_tray->hideIcon();
}

void TForm2::ClearCacheImageHLClick()
{
    // Nothing is reloaded here. The pane notes when the cache has been cleared and makes its next
    // load, such as RefreshImageClick, in a new page.
    korvane::ClearBrowserCache();
}

void TForm2::MenuItem1Click()
{
    korvane::ClearBrowserCache();
}

void TForm2::buildStrip()
{
    GridPanel1 = new QWidget(this);
    // A provisional size; FormResize later sets the width from the layout and keeps this height.
    GridPanel1->setGeometry(0, 0, width(), korvane::game::StripHeight);
    // Created in paint order: each picture paints over those made before it.
    TitleBarBGImage = stripPicture(GridPanel1, "TitleBarBG", 0, true);
    TitleBarBGImage->setStretch(true);
    TitleBarBGImage->resize(width(), korvane::game::StripHeight);
    WSStateBG = stripPicture(GridPanel1, "WSStateBG", 0, true);
    Image1 = new Picture(GridPanel1);
    FSImage = stripPicture(GridPanel1, "FS", 3, true);
    BossKeyImage = stripPicture(GridPanel1, "BossKey", 3, true);
    ClearCacheImage = stripPicture(GridPanel1, "ClearCache", 3, true);
    RefreshImage = stripPicture(GridPanel1, "Refresh", 3, true);
    XuanfuImage = stripPicture(GridPanel1, "Xuanfu", 3, true);
    CloseImage = stripPicture(GridPanel1, "Close", 3, true);
    MinImage = stripPicture(GridPanel1, "Min", 3, true);
    NormalImage = stripPicture(GridPanel1, "Normal", 3, true);
    // The highlighted twins start hidden and are made after the plain ones, so they paint on top.
    BossKeyImageHL = stripPicture(GridPanel1, "BossKeyHL", 3, false);
    ClearCacheImageHL = stripPicture(GridPanel1, "ClearCacheHL", 3, false);
    CloseImageHL = stripPicture(GridPanel1, "CloseHL", 3, false);
    FSImageHL = stripPicture(GridPanel1, "FSHL", 3, false);
    MinImageHL = stripPicture(GridPanel1, "MinHL", 3, false);
    NormalImageHL = stripPicture(GridPanel1, "NormalHL", 3, false);
    RefreshImageHL = stripPicture(GridPanel1, "RefreshHL", 3, false);
    XuanfuImageHL = stripPicture(GridPanel1, "XuanfuHL", 6, false);

    // The background picture covers the strip, so a press there finds a child and mousePressEvent
    // leaves it alone; dragging needs this connection.
    connect(TitleBarBGImage, &Picture::pressed, this, &TForm2::startDrag);
    // These two act only through their highlighted picture, whereas the pairs given to
    // connectClick answer on either one.
    connect(BossKeyImageHL, &Picture::clicked, this, &TForm2::BossKeyImageHLClick);
    connect(ClearCacheImageHL, &Picture::clicked, this, &TForm2::ClearCacheImageHLClick);
    korvane::connectHoverPair(FSImage, FSImageHL);
    korvane::connectHoverPair(BossKeyImage, BossKeyImageHL);
    korvane::connectHoverPair(ClearCacheImage, ClearCacheImageHL);
    korvane::connectHoverPair(RefreshImage, RefreshImageHL);
    korvane::connectHoverPair(XuanfuImage, XuanfuImageHL);
    korvane::connectHoverPair(CloseImage, CloseImageHL);
    korvane::connectHoverPair(MinImage, MinImageHL);
    korvane::connectHoverPair(NormalImage, NormalImageHL);
    connectClick(FSImage, FSImageHL, &TForm2::FSImageClick);
    connectClick(NormalImage, NormalImageHL, &TForm2::NormalImageClick);
    connectClick(MinImage, MinImageHL, &TForm2::MinImageClick);
    connectClick(CloseImage, CloseImageHL, &TForm2::CloseImageClick);
    connectClick(RefreshImage, RefreshImageHL, &TForm2::RefreshImageClick);
    connectClick(XuanfuImage, XuanfuImageHL, &TForm2::XuanfuImageClick);
}

void TForm2::connectClick(Picture *plain, Picture *highlighted, void (TForm2::*handler)())
{
    connect(plain, &Picture::clicked, this, handler);
    connect(highlighted, &Picture::clicked, this, handler);
}

void TForm2::FormResize()
{
    // The values are matched by position, so their order must follow the fields of StripWidths.
    const korvane::game::StripWidths widths {WSStateBG->width(), FSImage->width(),
        BossKeyImage->width(), ClearCacheImage->width(), RefreshImage->width(),
        XuanfuImage->width()};
    const auto layout = korvane::game::layoutStrip(width(), height(), GridPanel1->height(), widths);
    Image1->move(0, 0);
    TitleBarBGImage->resize(layout.stripWidth, TitleBarBGImage->height());
    GridPanel1->setGeometry(0, 0, layout.stripWidth, GridPanel1->height());
    WSStateBG->move(layout.wsStateBGLeft, 0);
    // Moves a pair sideways only. With left 200, XuanfuImage goes to (200, 3) and its twin to
    // (200, 6), keeping the heights set in buildStrip.
    const auto place = [](Picture *plain, Picture *highlighted, int left) {
        plain->move(left, plain->y());
        highlighted->move(left, highlighted->y());
    };
    place(CloseImage, CloseImageHL, layout.closeLeft);
    place(NormalImage, NormalImageHL, layout.normalLeft);
    place(MinImage, MinImageHL, layout.minLeft);
    place(FSImage, FSImageHL, layout.fsLeft);
    place(BossKeyImage, BossKeyImageHL, layout.bossKeyLeft);
    place(ClearCacheImage, ClearCacheImageHL, layout.clearCacheLeft);
    place(RefreshImage, RefreshImageHL, layout.refreshLeft);
    place(XuanfuImage, XuanfuImageHL, layout.xuanfuLeft);
    WebBrowser1->setGeometry(layout.browser);
}

void TForm2::FillWorkArea()
{
    // This and the three other sizing operations differ in the function handed to run, which keeps
    // the window handling in one place.
    m_sizing->run(korvane::game::fillWorkArea);
}

void TForm2::ToggleTitleStrip()
{
    m_sizing->run(korvane::game::toggleStrip);
    // Paints at once, where update() would wait for the event loop.
    repaint();
}

void TForm2::FSImageClick()
{
    m_sizing->run(korvane::game::fullScreenClick);
}

void TForm2::NormalImageClick()
{
    m_sizing->run(korvane::game::normalSizeClick);
}

void TForm2::MinImageClick()
{
    // The main window is minimised, not this one; without a main window the click does nothing.
    if (korvane::MainWindow *mainForm = korvane::mainWindow())
        mainForm->minimize();
}

void TForm2::CloseImageClick()
{
    close();
    if (Form1)
        Form1->close();
}

void TForm2::MenuItem2Click()
{
    close();
}

void TForm2::RefreshImageClick()
{
    WebBrowser1->Refresh();
}

void TForm2::XuanfuImageClick()
{
    if (!korvane::confirm(
            QStringLiteral("要离开当前游戏重新选择区服吗？"), QStringLiteral("选服确认")))
        return;
    // Hiding alone would leave the game running unseen, so the empty page replaces it first. The
    // window is hidden rather than closed because closeEvent would close the launcher form as
    // well.
    WebBrowser1->GoHome();
    hide();
    if (Form1)
        Form1->showAndRaise();
}

void TForm2::closeEvent(QCloseEvent *event)
{
    // The base class accepts the event. The other windows are closed here so that the strip's
    // button, the tray menu and the window system's own close all have the same effect.
    QWidget::closeEvent(event);
    if (Form1)
        Form1->close();
    if (korvane::MainWindow *mainForm = korvane::mainWindow())
        mainForm->close();
}

void TForm2::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // FormResize moves and sizes children only, so it cannot set off another resize of this
    // window.
    FormResize();
}

void TForm2::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    update();
}

void TForm2::mousePressEvent(QMouseEvent *event)
{
    // Any bare part of the window is a handle for moving it. The page passes
    // its presses on as well; those stay the page's.
    if (!childAt(event->position().toPoint()))
        startDrag();
}

void TForm2::startDrag()
{
    // There is no native handle until the window has been created. The system takes the move over
    // while the button is still down, which is why callers react to the press and not to the
    // click.
    if (windowHandle())
        windowHandle()->startSystemMove();
}
