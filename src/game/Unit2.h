#pragma once

#include "app/formreference.h"
#include "game/core/windowsizes.h"

#include <QWidget>

class Picture;
class QMenu;
class QAction;
class QSystemTrayIcon;
namespace korvane {
class WebBrowser;
}

// The game window: a skinned frame with a title strip of picture buttons over
// the game page, filling the work area or at its normal size.
class TForm2 : public QWidget
{
    Q_OBJECT

public:
    TForm2();
    ~TForm2() override;

    // Saves the position and gives the window the desktop work area.
    void FillWorkArea();
    // Lays out the strip and the page for the current client size.
    void FormResize();
    // Hides the title strip, filling the work area, or shows it again.
    void ToggleTitleStrip();

    QWidget *GridPanel1;
    Picture *TitleBarBGImage;
    Picture *WSStateBG;
    Picture *Image1;
    Picture *FSImage;
    Picture *BossKeyImage;
    Picture *ClearCacheImage;
    Picture *RefreshImage;
    Picture *XuanfuImage;
    Picture *CloseImage;
    Picture *MinImage;
    Picture *NormalImage;
    Picture *BossKeyImageHL;
    Picture *ClearCacheImageHL;
    Picture *CloseImageHL;
    Picture *FSImageHL;
    Picture *MinImageHL;
    Picture *NormalImageHL;
    Picture *RefreshImageHL;
    Picture *XuanfuImageHL;
    korvane::WebBrowser *WebBrowser1;
    QMenu *PopupMenu1;
    QAction *MenuItem1;
    QAction *N1;
    QAction *MenuItem2;

    void FSImageClick();
    void NormalImageClick();
    void MinImageClick();
    void CloseImageClick();
    void RefreshImageClick();
    void XuanfuImageClick();
    void MenuItem2Click();
    void BossKeyImageHLClick();
    void RestoreFromTray();
    void ClearCacheImageHLClick();
    void MenuItem1Click();

    // Identifiers of the system-wide keys: the atoms of their names.
    int HotKeyId = 0;
    int HotKeyId2 = 0;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void buildStrip();
    void connectHover(Picture *plain, Picture *highlighted);
    void connectClick(Picture *plain, Picture *highlighted, void (TForm2::*handler)());
    void applySizes();
    // A command on the size states; the page's full screen ends first.
    void runSizeCommand(void (*command)(korvane::game::WindowSizes &, const QRect &));
    void startDrag();
    void onPageFullScreen(bool on);
    void FormCreate();
    void onHotKey(int virtualKey);
    void AddTrayIcon();
    void DeleteTrayIcon();
    void onTrayActivated(int reason);

    korvane::FormReference<TForm2> m_reference;
    korvane::game::WindowSizes m_sizes;
    QSystemTrayIcon *m_trayIcon = nullptr;
    // Hidden by the boss key with no tray to show the icon: the main form's
    // minimised task-bar button is the way back.
    bool m_waitingInTaskBar = false;
};

extern TForm2 *Form2;
