#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

// Real pointer and key input through the XTEST extension (xdotool), as a
// player's mouse and keyboard would give it.
namespace xinput {

void run(const QStringList &arguments);
void moveTo(QPoint point);
void click(QPoint point);
void drag(QPoint from, QPoint to);
void key(const QString &keys);
// The top-level client window under the pointer, as xdotool finds it.
unsigned long windowUnderPointer(QPoint point);

} // namespace xinput
