#include "xprobe.h"

#include <QColor>

#include <xcb/shape.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

} // namespace

XProbe::XProbe()
{
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection))
        throw std::runtime_error("cannot connect to the X server");
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
}

XProbe::~XProbe()
{
    xcb_disconnect(m_connection);
}

xcb_atom_t XProbe::atom(const char *name)
{
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

QList<quint32> XProbe::cardinals(xcb_window_t window, const char *property, xcb_atom_t type)
{
    QList<quint32> values;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, window, atom(property), type, 0, 4096), nullptr));
    if (!reply || reply->format != 32)
        return values;
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        values.append(data[i]);
    return values;
}

QList<xcb_window_t> XProbe::windowsOfProcess(qint64 pid)
{
    QList<xcb_window_t> found;
    QList<xcb_window_t> pending {m_root};
    while (!pending.isEmpty()) {
        const xcb_window_t window = pending.takeFirst();
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        if (!tree)
            continue;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            pending.append(children[i]);
            const QList<quint32> pids = cardinals(children[i], "_NET_WM_PID", XCB_ATOM_CARDINAL);
            if (!pids.isEmpty() && pids.first() == pid)
                found.append(children[i]);
        }
    }
    return found;
}

xcb_window_t XProbe::viewableWindow(qint64 pid, const QString &windowName)
{
    for (xcb_window_t window : windowsOfProcess(pid)) {
        if (isViewable(window) && name(window) == windowName)
            return window;
    }
    return 0;
}

QList<xcb_window_t> XProbe::clientList()
{
    QList<xcb_window_t> clients;
    for (quint32 id : cardinals(m_root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW))
        clients.append(id);
    return clients;
}

QList<xcb_window_t> XProbe::taskBarEntriesOf(qint64 pid)
{
    const QList<xcb_window_t> own = windowsOfProcess(pid);
    QList<xcb_window_t> entries;
    for (xcb_window_t client : clientList()) {
        if (own.contains(client) && !netWmState(client).contains("_NET_WM_STATE_SKIP_TASKBAR"))
            entries.append(client);
    }
    return entries;
}

QString XProbe::name(xcb_window_t window)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection,
        xcb_get_property(
            m_connection, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 4096),
        nullptr));
    if (!reply)
        return {};
    return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())),
        xcb_get_property_value_length(reply.get()));
}

bool XProbe::isViewable(xcb_window_t window)
{
    Reply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

QRect XProbe::geometry(xcb_window_t window)
{
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
    if (!geometry || !origin)
        return {};
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

QList<QRect> XProbe::shape(xcb_window_t window, ShapeKind kind)
{
    const xcb_shape_kind_t shapeKind
        = kind == ShapeKind::Bounding ? XCB_SHAPE_SK_BOUNDING : XCB_SHAPE_SK_INPUT;
    Reply<xcb_shape_get_rectangles_reply_t> reply(xcb_shape_get_rectangles_reply(
        m_connection, xcb_shape_get_rectangles(m_connection, window, shapeKind), nullptr));
    QList<QRect> rectangles;
    if (!reply)
        return rectangles;
    const xcb_rectangle_t *rects = xcb_shape_get_rectangles_rectangles(reply.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
        rectangles.append(QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height));
    return rectangles;
}

QStringList XProbe::netWmState(xcb_window_t window)
{
    QStringList states;
    for (quint32 state : cardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM)) {
        Reply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, state), nullptr));
        if (reply)
            states.append(QString::fromLatin1(
                xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get())));
    }
    return states;
}

QRect XProbe::workArea()
{
    const QList<quint32> area = cardinals(m_root, "_NET_WORKAREA", XCB_ATOM_CARDINAL);
    if (area.size() < 4)
        return {};
    return QRect(area[0], area[1], area[2], area[3]);
}

xcb_window_t XProbe::activeWindow()
{
    const QList<quint32> active = cardinals(m_root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return active.isEmpty() ? 0 : active.first();
}

QPoint XProbe::pointer()
{
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    return reply ? QPoint(reply->root_x, reply->root_y) : QPoint(-1, -1);
}

bool XProbe::keyboardGrabbed()
{
    // A grab dated before any grab the server has seen fails as too early,
    // unless another client holds the keyboard.
    const xcb_timestamp_t longAgo = 1;
    Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(m_connection,
        xcb_grab_keyboard(
            m_connection, 0, m_root, longAgo, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }
    return reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

QList<xcb_window_t> XProbe::viewableWindows(qint64 pid)
{
    QList<xcb_window_t> viewable;
    for (xcb_window_t window : windowsOfProcess(pid)) {
        if (isViewable(window))
            viewable.append(window);
    }
    return viewable;
}

int XProbe::stackingIndex(xcb_window_t window)
{
    return cardinals(m_root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW).indexOf(window);
}

QRgb XProbe::screenPixel(const QPoint &point)
{
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(m_connection,
        xcb_get_image(
            m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, point.x(), point.y(), 1, 1, ~0u),
        nullptr));
    if (!reply || xcb_get_image_data_length(reply.get()) < 4)
        return 0;
    const uint8_t *bgrx = xcb_get_image_data(reply.get());
    return qRgb(bgrx[2], bgrx[1], bgrx[0]);
}

QImage XProbe::screenImage(const QRect &rect)
{
    QImage image(rect.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    // In bands, so that no reply outgrows what the server sends at once.
    const int band = 128;
    for (int top = 0; top < rect.height(); top += band) {
        const int rows = qMin(band, rect.height() - top);
        Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, rect.x(), rect.y() + top,
                rect.width(), rows, ~0u),
            nullptr));
        if (!reply || xcb_get_image_data_length(reply.get()) < rect.width() * rows * 4)
            throw std::runtime_error("cannot read the screen");
        const auto *bgrx = reinterpret_cast<const quint32 *>(xcb_get_image_data(reply.get()));
        for (int y = 0; y < rows; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(top + y));
            for (int x = 0; x < rect.width(); ++x)
                line[x] = 0xff000000u | (bgrx[y * rect.width() + x] & 0xffffffu);
        }
    }
    return image;
}

void XProbe::sendToRoot(xcb_window_t window, const char *message, quint32 first, quint32 second)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(message);
    event.data.data32[0] = first;
    event.data.data32[1] = second;
    xcb_send_event(m_connection, 0, m_root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&event));
    xcb_flush(m_connection);
}

void XProbe::requestClose(xcb_window_t window)
{
    // Source 2: a pager or task bar.
    sendToRoot(window, "_NET_CLOSE_WINDOW", XCB_CURRENT_TIME, 2);
}

void XProbe::requestActivate(xcb_window_t window)
{
    sendToRoot(window, "_NET_ACTIVE_WINDOW", 2, XCB_CURRENT_TIME);
}
