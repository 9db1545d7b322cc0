#include "Unit2.h"

#include "app/Unit6.h"
#include "app/core/executabledirectory.h"
#include "app/core/picturefile.h"
#include "browser/cacheclearing.h"
#include "browser/gamekeyfilter.h"
#include "browser/webbrowser.h"
#include "game/core/striplayout.h"
#include "game/trayactivation.h"
#include "launcher/Unit1.h"
#include "platform/globalhotkeys.h"
#include "platform/windowsystem.h"
#include "ui/dialogs.h"
#include "ui/picture.h"

#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QWindow>

TForm2 *Form2 = nullptr;

namespace {

const QString TitlePicture = QStringLiteral("Resource/Title.png");
constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;

Picture *makePicture(QWidget *parent, const QString &name, int top, bool shown)
{
    auto *picture = new Picture(parent, QImage(QStringLiteral(":/game/%1.png").arg(name)));
    picture->setObjectName(name);
    picture->move(0, top);
    picture->setVisible(shown);
    return picture;
}

QRect workArea()
{
    return korvane::platform::windowSystem().primaryWorkArea();
}

} // namespace

TForm2::TForm2()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_reference(Form2, this)
{
    setWindowTitle(QStringLiteral("Korvane"));
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));
    if (Form6) {
        Form6->adoptWindow(this);
        connect(Form6, &TForm6::restored, this, [this] {
            if (m_waitingInTaskBar)
                RestoreFromTray();
        });
    }

    buildStrip();
    WebBrowser1 = new korvane::WebBrowser(this);
    new korvane::GameKeyFilter(WebBrowser1, this);
    connect(
        WebBrowser1, &korvane::WebBrowser::pageFullScreenChanged, this, &TForm2::onPageFullScreen);

    PopupMenu1 = new QMenu(this);
    MenuItem1 = PopupMenu1->addAction(QStringLiteral("清理缓存"));
    N1 = PopupMenu1->addSeparator();
    MenuItem2 = PopupMenu1->addAction(QStringLiteral("退出"));
    connect(MenuItem1, &QAction::triggered, this, &TForm2::MenuItem1Click);
    connect(MenuItem2, &QAction::triggered, this, &TForm2::MenuItem2Click);

    m_sizes = korvane::game::initialSizes(
        workArea(), korvane::platform::windowSystem().primaryMonitor().topLeft());
    applySizes();

    Image1->setImage(korvane::loadPngPicture(korvane::programFilePath(TitlePicture)));
    FormCreate();
}

TForm2::~TForm2()
{
    DeleteTrayIcon();
}

void TForm2::FormCreate()
{
    auto *hotKeys = korvane::platform::createGlobalHotKeys(this).release();
    HotKeyId = hotKeys->registerKey(QStringLiteral("MyHotKey"), VK_F10);
    HotKeyId2 = hotKeys->registerKey(QStringLiteral("MyHotKey2"), VK_F11);
    connect(hotKeys, &korvane::platform::GlobalHotKeys::pressed, this, &TForm2::onHotKey);
}

void TForm2::onHotKey(int virtualKey)
{
    if (virtualKey == VK_F10) {
        if (isVisible())
            BossKeyImageHLClick();
        else
            RestoreFromTray();
    } else if (virtualKey == VK_F11) {
        ToggleTitleStrip();
    }
}

void TForm2::BossKeyImageHLClick()
{
    // Where no tray can show the icon, the task-bar button stays, minimised, so
    // that the player has a way back besides F10.
    const bool trayPresent = QSystemTrayIcon::isSystemTrayAvailable();
    if (Form6 && trayPresent)
        Form6->hide();
    hide();
    if (Form6 && !trayPresent) {
        // After the hide: the main form's restore then brings the game back
        // through RestoreFromTray, not as one of its minimised windows.
        m_waitingInTaskBar = true;
        Form6->minimize();
    }
    // Music left playing would give the player away.
    WebBrowser1->page()->setAudioMuted(true);
    AddTrayIcon();
}

void TForm2::RestoreFromTray()
{
    m_waitingInTaskBar = false;
    show();
    raise();
    activateWindow();
    if (Form6) {
        Form6->restore();
        Form6->show();
    }
    WebBrowser1->page()->setAudioMuted(false);
    DeleteTrayIcon();
}

void TForm2::AddTrayIcon()
{
    if (!m_trayIcon) {
        m_trayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/korvane.png")), this);
        connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { onTrayActivated(reason); });
    }
    m_trayIcon->show();
}

void TForm2::DeleteTrayIcon()
{
    if (m_trayIcon)
        m_trayIcon->hide();
}

void TForm2::onTrayActivated(int reason)
{
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        RestoreFromTray();
        break;
    case QSystemTrayIcon::Context:
        PopupMenu1->popup(QCursor::pos());
        break;
    case QSystemTrayIcon::Trigger:
        // Trays that speak StatusNotifierItem never report a double-click:
        // their activation is the only way back.
        if (korvane::trayReportsOnlyActivation())
            RestoreFromTray();
        break;
    default:
        break;
    }
}

void TForm2::ClearCacheImageHLClick()
{
    korvane::ClearBrowserCache();
}

void TForm2::MenuItem1Click()
{
    korvane::ClearBrowserCache();
}

void TForm2::buildStrip()
{
    GridPanel1 = new QWidget(this);
    GridPanel1->setGeometry(0, 0, width(), korvane::game::StripHeight);
    // Created in paint order: each picture paints over those made before it.
    TitleBarBGImage = makePicture(GridPanel1, "TitleBarBG", 0, true);
    TitleBarBGImage->setStretch(true);
    TitleBarBGImage->resize(width(), korvane::game::StripHeight);
    WSStateBG = makePicture(GridPanel1, "WSStateBG", 0, true);
    Image1 = new Picture(GridPanel1);
    FSImage = makePicture(GridPanel1, "FS", 3, true);
    BossKeyImage = makePicture(GridPanel1, "BossKey", 3, true);
    ClearCacheImage = makePicture(GridPanel1, "ClearCache", 3, true);
    RefreshImage = makePicture(GridPanel1, "Refresh", 3, true);
    XuanfuImage = makePicture(GridPanel1, "Xuanfu", 3, true);
    CloseImage = makePicture(GridPanel1, "Close", 3, true);
    MinImage = makePicture(GridPanel1, "Min", 3, true);
    NormalImage = makePicture(GridPanel1, "Normal", 3, true);
    BossKeyImageHL = makePicture(GridPanel1, "BossKeyHL", 3, false);
    ClearCacheImageHL = makePicture(GridPanel1, "ClearCacheHL", 3, false);
    CloseImageHL = makePicture(GridPanel1, "CloseHL", 3, false);
    FSImageHL = makePicture(GridPanel1, "FSHL", 3, false);
    MinImageHL = makePicture(GridPanel1, "MinHL", 3, false);
    NormalImageHL = makePicture(GridPanel1, "NormalHL", 3, false);
    RefreshImageHL = makePicture(GridPanel1, "RefreshHL", 3, false);
    XuanfuImageHL = makePicture(GridPanel1, "XuanfuHL", 6, false);

    connect(TitleBarBGImage, &Picture::pressed, this, &TForm2::startDrag);
    connect(BossKeyImageHL, &Picture::clicked, this, &TForm2::BossKeyImageHLClick);
    connect(ClearCacheImageHL, &Picture::clicked, this, &TForm2::ClearCacheImageHLClick);
    connectHover(FSImage, FSImageHL);
    connectHover(BossKeyImage, BossKeyImageHL);
    connectHover(ClearCacheImage, ClearCacheImageHL);
    connectHover(RefreshImage, RefreshImageHL);
    connectHover(XuanfuImage, XuanfuImageHL);
    connectHover(CloseImage, CloseImageHL);
    connectHover(MinImage, MinImageHL);
    connectHover(NormalImage, NormalImageHL);
    connectClick(FSImage, FSImageHL, &TForm2::FSImageClick);
    connectClick(NormalImage, NormalImageHL, &TForm2::NormalImageClick);
    connectClick(MinImage, MinImageHL, &TForm2::MinImageClick);
    connectClick(CloseImage, CloseImageHL, &TForm2::CloseImageClick);
    connectClick(RefreshImage, RefreshImageHL, &TForm2::RefreshImageClick);
    connectClick(XuanfuImage, XuanfuImageHL, &TForm2::XuanfuImageClick);
}

void TForm2::connectHover(Picture *plain, Picture *highlighted)
{
    connect(plain, &Picture::mouseEntered, this, [plain, highlighted] {
        plain->hide();
        highlighted->show();
    });
    connect(highlighted, &Picture::mouseLeft, this, [plain, highlighted] {
        plain->show();
        highlighted->hide();
    });
}

void TForm2::connectClick(Picture *plain, Picture *highlighted, void (TForm2::*handler)())
{
    connect(plain, &Picture::clicked, this, handler);
    connect(highlighted, &Picture::clicked, this, handler);
}

void TForm2::applySizes()
{
    GridPanel1->resize(GridPanel1->width(), korvane::game::shownStripHeight(m_sizes));
    if (m_sizes.pageFullScreen) {
        setWindowState(windowState() | Qt::WindowFullScreen);
    } else {
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        setGeometry(m_sizes.geometry);
    }
    FormResize();
}

void TForm2::runSizeCommand(void (*command)(korvane::game::WindowSizes &, const QRect &))
{
    // While the page holds the screen the window's geometry is the screen's,
    // not the player's: the states keep what it was.
    const bool pageHeldScreen = m_sizes.pageFullScreen;
    if (!pageHeldScreen)
        m_sizes.geometry = geometry();
    command(m_sizes, workArea());
    applySizes();
    if (pageHeldScreen)
        WebBrowser1->leavePageFullScreen();
}

void TForm2::FormResize()
{
    const korvane::game::StripWidths widths {WSStateBG->width(), FSImage->width(),
        BossKeyImage->width(), ClearCacheImage->width(), RefreshImage->width(),
        XuanfuImage->width()};
    const auto layout = korvane::game::layoutStrip(width(), height(), GridPanel1->height(), widths);
    Image1->move(0, 0);
    TitleBarBGImage->resize(layout.stripWidth, TitleBarBGImage->height());
    GridPanel1->setGeometry(0, 0, layout.stripWidth, GridPanel1->height());
    WSStateBG->move(layout.wsStateBGLeft, 0);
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
    runSizeCommand(korvane::game::fillWorkArea);
}

void TForm2::ToggleTitleStrip()
{
    runSizeCommand(korvane::game::toggleStrip);
    repaint();
}

void TForm2::FSImageClick()
{
    runSizeCommand(korvane::game::fullScreenClick);
}

void TForm2::NormalImageClick()
{
    runSizeCommand(korvane::game::normalSizeClick);
}

void TForm2::MinImageClick()
{
    if (Form6)
        Form6->minimize();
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
    WebBrowser1->GoHome();
    hide();
    if (Form1)
        Form1->showAndRaise();
}

void TForm2::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (Form1)
        Form1->close();
    if (Form6)
        Form6->close();
}

void TForm2::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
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
    if (windowHandle())
        windowHandle()->startSystemMove();
}

void TForm2::onPageFullScreen(bool on)
{
    // The page's own full screen covers the whole screen without the strip and
    // gives back exactly what was there. A size command may have ended it
    // already, before the page confirms.
    if (on == m_sizes.pageFullScreen)
        return;
    if (on) {
        m_sizes.geometry = geometry();
        // The window manager makes a window full screen on the monitor it is
        // on: put it on the primary one first if the player moved it away.
        const QRect primary = korvane::platform::windowSystem().primaryMonitor();
        if (!primary.contains(geometry().center()))
            setGeometry(primary);
    }
    korvane::game::setPageFullScreen(m_sizes, on);
    applySizes();
}
