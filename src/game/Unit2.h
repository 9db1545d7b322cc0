#pragma once

#include "ui/formreference.h"

#include <QWidget>

namespace korvane {
class Picture;
}
class QMenu;
class QAction;
namespace korvane {
class WebBrowser;
}
namespace korvane::game {
class GameHotKeys;
class GameTray;
class WindowSizing;
} // namespace korvane::game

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

    QWidget *GridPanel1;
    korvane::Picture *TitleBarBGImage;
    korvane::Picture *WSStateBG;
    korvane::Picture *Image1;
    korvane::Picture *FSImage;
    korvane::Picture *BossKeyImage;
    korvane::Picture *ClearCacheImage;
    korvane::Picture *RefreshImage;
    korvane::Picture *XuanfuImage;
    korvane::Picture *CloseImage;
    korvane::Picture *MinImage;
    korvane::Picture *NormalImage;
    korvane::Picture *BossKeyImageHL;
    korvane::Picture *ClearCacheImageHL;
    korvane::Picture *CloseImageHL;
    korvane::Picture *FSImageHL;
    korvane::Picture *MinImageHL;
    korvane::Picture *NormalImageHL;
    korvane::Picture *RefreshImageHL;
    korvane::Picture *XuanfuImageHL;
    korvane::WebBrowser *WebBrowser1;
    QMenu *PopupMenu1;
    QAction *MenuItem1;
    QAction *N1;
    QAction *MenuItem2;

    // What registering F10 and F11 as system-wide keys gave back.
    int HotKeyId = 0;
    int HotKeyId2 = 0;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void buildStrip();
    void connectClick(
        korvane::Picture *plain, korvane::Picture *highlighted, void (TForm2::*handler)());
    void startDrag();
    void FormCreate();
    // Lays out the strip and the page for the current client size.
    void FormResize();
    // Hides the title strip, filling the work area, or shows it again.
    void ToggleTitleStrip();
    void onBossKey();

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
    void AddTrayIcon();
    void DeleteTrayIcon();

    korvane::FormReference<TForm2> m_reference;
    korvane::game::WindowSizing *m_sizing = nullptr;
    korvane::game::GameTray *m_tray = nullptr;
    korvane::game::GameHotKeys *m_hotKeys = nullptr;
};

extern TForm2 *Form2;
