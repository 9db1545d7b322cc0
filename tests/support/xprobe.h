#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

// Looks at the X server the way a window manager or a player would: which
// windows a process has, where they are, what they are called, their shapes
// and their window-manager state. Connects to $DISPLAY.
class XProbe
{
public:
    enum class ShapeKind { Bounding, Input };

    XProbe();
    ~XProbe();
    XProbe(const XProbe &) = delete;
    XProbe &operator=(const XProbe &) = delete;

    // Every window that carries the process id, mapped or not.
    QList<xcb_window_t> windowsOfProcess(qint64 pid);
    // The mapped window of the process with that name, or 0.
    xcb_window_t viewableWindow(qint64 pid, const QString &name);
    // The clients that the window manager lists, as the task bar sees them.
    QList<xcb_window_t> clientList();
    QList<xcb_window_t> taskBarEntriesOf(qint64 pid);

    QString name(xcb_window_t window);
    bool isViewable(xcb_window_t window);
    QRect geometry(xcb_window_t window); // in root coordinates
    QList<QRect> shape(xcb_window_t window, ShapeKind kind);
    QStringList netWmState(xcb_window_t window);
    QRect workArea();
    // The window the window manager last activated, or 0.
    xcb_window_t activeWindow();
    // Where the pointer is, in root coordinates.
    QPoint pointer();
    // Whether some client holds the keyboard grabbed; asked without taking
    // the grab.
    bool keyboardGrabbed();

    // The mapped windows of the process.
    QList<xcb_window_t> viewableWindows(qint64 pid);
    // Position of the client in the window manager's stacking order, bottom
    // first; -1 when it is not listed.
    int stackingIndex(xcb_window_t window);
    // The colour on the screen at a point, as the player sees it.
    QRgb screenPixel(const QPoint &point);
    // The colours on the screen over a rectangle, in one go.
    QImage screenImage(const QRect &rect);

    // Asks the window manager to close the window, as a task bar's menu does.
    void requestClose(xcb_window_t window);
    // Asks the window manager to activate the window, as a task-bar click does.
    void requestActivate(xcb_window_t window);

private:
    xcb_atom_t atom(const char *name);
    void sendToRoot(xcb_window_t window, const char *message, quint32 first, quint32 second);
    QList<quint32> cardinals(xcb_window_t window, const char *property, xcb_atom_t type);

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
};
