#pragma once

#include <QList>

class QTranslator;

namespace korvane {

// Tells the support log how this launcher starts: its versions and Qt's, the
// desktop (X11, or XWayland in a Wayland session), whether a tray is there,
// the screen's scale, the player's language and the translations taken for
// it, and the settings as read from conf.ini (addresses without their
// queries; conf.ini holds no cookies or passwords). Call once the application
// object exists.
void logStart(const QList<QTranslator *> &translations);

} // namespace korvane
