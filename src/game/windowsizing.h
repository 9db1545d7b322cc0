#pragma once

#include "game/core/windowsizes.h"

#include <QObject>

#include <functional>

class QWidget;

namespace korvane {
class WebBrowser;
}

namespace korvane::game {

// Keeps the game window and its title strip where their size states put
// them, with the page's own full screen laid over them: while the page holds
// the screen the window covers it without the strip, and gets back what the
// states say when the page lets go.
class WindowSizing : public QObject
{
    Q_OBJECT

public:
    using Command = void (*)(WindowSizes &, const QRect &workArea);

    // Puts the window at its initial states. layOut runs after every change,
    // once the strip has its height and the window its geometry.
    WindowSizing(QWidget *window, QWidget *strip, WebBrowser *pane, std::function<void()> layOut);

    // A size command of the player's; a full screen of the page ends first.
    void run(Command command);

private:
    void apply();
    void onPageFullScreen(bool on);

    QWidget *m_window;
    QWidget *m_strip;
    WebBrowser *m_pane;
    std::function<void()> m_layOut;
    WindowSizes m_sizes;
};

} // namespace korvane::game
