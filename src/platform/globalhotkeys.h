#pragma once

#include <QObject>

#include <memory>

namespace korvane::platform {

// Keys that reach the program whichever application has the keyboard focus.
// Keys are Windows virtual-key codes (F10 = 0x79, F11 = 0x7A).
class GlobalHotKeys : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Registers the key under a name and returns the name's identifier. A key
    // that another program holds is not an error: it then never fires here.
    virtual int registerKey(const QString &name, int virtualKey) = 0;

signals:
    void pressed(int virtualKey);
};

// Under X the X11 grab; in a Wayland session (through XWayland) together with
// the desktop portal's global shortcuts, where the session offers them; else a
// twin that registers nothing.
std::unique_ptr<GlobalHotKeys> createGlobalHotKeys(QObject *parent);

} // namespace korvane::platform
