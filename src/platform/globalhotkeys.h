#pragma once

#include <QObject>
#include <Qt>

#include <memory>

namespace korvane::platform {

// Keys that reach the program whichever application has the keyboard focus.
class GlobalHotKeys : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Registers the key under a name and returns the name's identifier. A key
    // that another program holds is not an error: it then never fires here.
    virtual int registerKey(const QString &name, Qt::Key key) = 0;

signals:
    void pressed(Qt::Key key);
};

// Under X the X11 grab; in a Wayland session (through XWayland) together with
// the desktop portal's global shortcuts, where the session offers them; else a
// twin that registers nothing. The caller owns it, without a parent.
std::unique_ptr<GlobalHotKeys> createGlobalHotKeys();

} // namespace korvane::platform
