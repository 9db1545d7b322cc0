#include "nullwindowsystem.h"

#include <QGuiApplication>
#include <QScreen>

namespace korvane::platform {

QRect NullWindowSystem::primaryWorkArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect NullWindowSystem::primaryMonitor()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace korvane::platform
