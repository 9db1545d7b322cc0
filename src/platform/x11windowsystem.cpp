#include "x11windowsystem.h"

#include "nullwindowsystem.h"

#include "platform/core/primaryworkarea.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <xcb/shape.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace korvane::platform {
namespace {

struct FreeDeleter
{
    void operator()(void *pointer) const { std::free(pointer); }
};
template<typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

std::vector<xcb_rectangle_t> toRectangles(const QRegion &region, qreal scale)
{
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect &rect : region) {
        const QRect device(QPoint(qRound(rect.left() * scale), qRound(rect.top() * scale)),
            QPoint(
                qRound((rect.right() + 1) * scale) - 1, qRound((rect.bottom() + 1) * scale) - 1));
        rectangles.push_back({static_cast<int16_t>(device.x()), static_cast<int16_t>(device.y()),
            static_cast<uint16_t>(device.width()), static_cast<uint16_t>(device.height())});
    }
    return rectangles;
}

// Qt keeps each screen's device-pixel origin as its logical origin and
// scales positions on it about that point.
QRect deviceGeometry(const QScreen *screen)
{
    const QRect logical = screen->geometry();
    const qreal scale = screen->devicePixelRatio();
    return QRect(logical.topLeft(),
        QSize(qRound(logical.width() * scale), qRound(logical.height() * scale)));
}

QRect toLogical(const QRect &device, const QScreen *screen)
{
    const QPoint origin = screen->geometry().topLeft();
    const qreal scale = screen->devicePixelRatio();
    const QPoint offset = device.topLeft() - origin;
    return QRect(origin + QPoint(qRound(offset.x() / scale), qRound(offset.y() / scale)),
        QSize(qRound(device.width() / scale), qRound(device.height() / scale)));
}

} // namespace

X11WindowSystem::X11WindowSystem(xcb_connection_t *connection)
    : m_connection(connection)
{ }

xcb_atom_t X11WindowSystem::atom(const char *name)
{
    const auto cookie = xcb_intern_atom(m_connection, 0, std::strlen(name), name);
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

void X11WindowSystem::setShapes(QWidget *window, const QRegion &bounding, const QRegion &input)
{
    const auto id = static_cast<xcb_window_t>(window->winId());
    const qreal scale = window->devicePixelRatioF();
    const auto boundingRects = toRectangles(bounding, scale);
    const auto inputRects = toRectangles(input, scale);
    xcb_shape_rectangles(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
        XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, boundingRects.size(), boundingRects.data());
    xcb_shape_rectangles(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
        XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, inputRects.size(), inputRects.data());
    xcb_flush(m_connection);
}

void X11WindowSystem::setSkipTaskbar(QWidget *window)
{
    // Set on the unmapped window: Qt keeps atoms it finds there when it maps
    // the window, and the window manager reads the state at map time.
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t netWmState = atom("_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");

    std::vector<xcb_atom_t> states;
    const auto cookie = xcb_get_property(m_connection, 0, id, netWmState, XCB_ATOM_ATOM, 0, 1024);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, cookie, nullptr));
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        states.assign(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4);
    }
    if (std::find(states.begin(), states.end(), skipTaskbar) == states.end()) {
        states.push_back(skipTaskbar);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32,
            states.size(), states.data());
    }
    // A mapped window's state belongs to the window manager: ask it.
    if (window->isVisible()) {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = netWmState;
        message.data.data32[0] = 1; // add
        message.data.data32[1] = skipTaskbar;
        message.data.data32[3] = 1; // from an application
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_send_event(m_connection, 0, root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char *>(&message));
    }
    xcb_flush(m_connection);
}

QList<quint32> X11WindowSystem::rootCardinals(const char *property)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    const auto cookie
        = xcb_get_property(m_connection, 0, root, atom(property), XCB_ATOM_CARDINAL, 0, 1024);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, cookie, nullptr));
    QList<quint32> values;
    if (!reply || reply->format != 32)
        return values;
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
        values.append(data[i]);
    return values;
}

QList<QRect> X11WindowSystem::rootRectangles(const QByteArray &property)
{
    const QList<quint32> values = rootCardinals(property.constData());
    QList<QRect> rectangles;
    for (int i = 0; i + 3 < values.size(); i += 4) {
        rectangles.append(QRect(static_cast<qint32>(values[i]), static_cast<qint32>(values[i + 1]),
            static_cast<qint32>(values[i + 2]), static_cast<qint32>(values[i + 3])));
    }
    return rectangles;
}

QRect X11WindowSystem::primaryWorkArea()
{
    // _NET_WORKAREA spans every monitor, one rectangle per desktop; Qt's
    // available geometry ignores it when there are several monitors.
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return {};
    DesktopLayout layout;
    const auto screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        if (screen == primary)
            layout.primary = layout.monitors.size();
        layout.monitors.append(deviceGeometry(screen));
    }
    const xcb_screen_t *root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    layout.screen = QRect(0, 0, root->width_in_pixels, root->height_in_pixels);
    const QList<quint32> current = rootCardinals("_NET_CURRENT_DESKTOP");
    const int desktop = current.isEmpty() ? 0 : static_cast<int>(current.first());
    const QList<QRect> areas = rootRectangles("_NET_WORKAREA");
    if (desktop < areas.size())
        layout.workArea = areas.at(desktop);
    layout.monitorWorkAreas = rootRectangles("_GTK_WORKAREAS_D" + QByteArray::number(desktop));
    return toLogical(korvane::platform::primaryWorkArea(layout), primary);
}

QRect X11WindowSystem::primaryMonitor()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry() : QRect();
}

WindowSystem &windowSystem()
{
    static std::unique_ptr<WindowSystem> instance = []() -> std::unique_ptr<WindowSystem> {
        auto *x11
            = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (x11 && x11->connection())
            return std::make_unique<X11WindowSystem>(x11->connection());
        return std::make_unique<NullWindowSystem>();
    }();
    return *instance;
}

} // namespace korvane::platform
