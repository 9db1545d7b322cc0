#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

// Real pointer and key input through the XTEST extension (xdotool), as a
// player's mouse and keyboard would give it. Each call returns once the X
// server has the input.
namespace xinput {

void run(const QStringList &arguments);
void moveTo(QPoint point);
void click(QPoint point, int button = 1);
// Two clicks as quick as a player's double-click.
void doubleClick(QPoint point);
// Clicks at the point until the condition holds, looking after each click for
// up to patienceMs: a window takes no input before its first frame is up, and a
// player whose click was lost clicks again. False when it never held.
bool clickUntil(
    QPoint point, const std::function<bool()> &seen, int button = 1, int patienceMs = 1000);
// Drags a window with the left button. The pointer leaves the press point only
// once the window manager has taken up the move, so that the window travels
// as far as the pointer.
void drag(QPoint from, QPoint to);
void key(const QString &keys);
// The top-level client window under the pointer, as xdotool finds it.
unsigned long windowUnderPointer(QPoint point);

} // namespace xinput
