#pragma once

#include <QHash>
#include <Qt>

namespace korvane::platform {

// One key press may reach the program twice: through the desktop portal's
// global shortcut and through the X11 key grab (under XWayland the grab sees
// keys while one of the program's windows has the focus). A press from one
// source that follows a press of the same key from the other source within
// the pairing window is the same press; presses from one source always count.
class HotKeyPresses
{
public:
    enum class Source { X11Grab, Portal };

    static constexpr qint64 PairingWindowMs = 300;

    // Whether the press at the given time (milliseconds, monotonic) is a new
    // one that the program acts on.
    bool isNewPress(Qt::Key key, Source source, qint64 timeMs);

private:
    struct LastPress
    {
        Source source;
        qint64 timeMs;
        bool paired;
    };
    QHash<Qt::Key, LastPress> m_last;
};

} // namespace korvane::platform
