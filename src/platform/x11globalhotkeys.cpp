#include "globalhotkeys.h"
#include "mergedhotkeys.h"
#include "nullglobalhotkeys.h"
#include "platform/core/platformrequest.h"
#include "portalglobalshortcuts.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QList>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// xkb.h names a struct member "explicit", which C++ reserves.
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit

#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>

namespace korvane::platform {
namespace {

struct KeyBinding
{
    Qt::Key key;
    xcb_keysym_t keysym;
};

const KeyBinding Bindings[] = {{Qt::Key_F10, XK_F10}, {Qt::Key_F11, XK_F11}};

// Num Lock and Caps Lock must not stop a key from working, so each key is
// grabbed under every combination of the two.
const uint16_t LockCombinations[]
    = {0, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK};

class X11GlobalHotKeys : public GlobalHotKeys, public QAbstractNativeEventFilter
{
public:
    X11GlobalHotKeys(xcb_connection_t *connection, QObject *parent)
        : GlobalHotKeys(parent)
        , m_connection(connection)
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root)
        , m_symbols(xcb_key_symbols_alloc(connection))
    {
        const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(connection, &xcb_xkb_id);
        if (xkb && xkb->present)
            m_xkbFirstEvent = xkb->first_event;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11GlobalHotKeys() override
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        ungrabAll();
        xcb_flush(m_connection);
        xcb_key_symbols_free(m_symbols);
    }

    int registerKey(const QString &name, Qt::Key key) override
    {
        const QByteArray atomName = name.toUtf8();
        auto *atomReply = xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 0, atomName.size(), atomName.constData()), nullptr);
        const int id = atomReply ? static_cast<int>(atomReply->atom) : 0;
        std::free(atomReply);

        for (const KeyBinding &binding : Bindings) {
            if (binding.key == key) {
                m_registered.append(binding);
                grab(binding);
            }
        }
        return id;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const uint8_t eventType = event->response_type & 0x7F;
        if (eventType == XCB_KEY_PRESS)
            return onKeyPress(static_cast<const xcb_key_press_event_t *>(message));
        // Qt reads a new keyboard map as well, so these are never consumed.
        if (isKeyboardMapChange(event))
            reloadKeyboardMap();
        return false;
    }

private:
    bool onKeyPress(const xcb_key_press_event_t *press)
    {
        if (press->event != m_root)
            return false;
        const auto found = m_keyOfCode.constFind(press->detail);
        if (found == m_keyOfCode.constEnd())
            return false;
        emit pressed(found.value());
        return true;
    }

    // A client that speaks XKB, as Qt does, hears of a changed map through
    // XKB's own events instead of the core MappingNotify.
    bool isKeyboardMapChange(const xcb_generic_event_t *event) const
    {
        const uint8_t eventType = event->response_type & 0x7F;
        if (eventType == XCB_MAPPING_NOTIFY) {
            const auto *mapping = reinterpret_cast<const xcb_mapping_notify_event_t *>(event);
            return mapping->request == XCB_MAPPING_KEYBOARD
                || mapping->request == XCB_MAPPING_MODIFIER;
        }
        if (m_xkbFirstEvent == 0 || eventType != m_xkbFirstEvent)
            return false;
        const uint8_t xkbType
            = reinterpret_cast<const xcb_xkb_map_notify_event_t *>(event)->xkbType;
        return xkbType == XCB_XKB_MAP_NOTIFY || xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY;
    }

    // A changed keyboard map can move F10 and F11 to other key codes; the
    // grabs follow them, and the old codes are given back.
    void reloadKeyboardMap()
    {
        xcb_key_symbols_free(m_symbols);
        m_symbols = xcb_key_symbols_alloc(m_connection);
        ungrabAll();
        for (const KeyBinding &binding : std::as_const(m_registered))
            grab(binding);
    }

    void grab(const KeyBinding &binding)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, binding.keysym);
        if (!codes)
            return;
        for (xcb_keycode_t *code = codes; *code != XCB_NO_SYMBOL; ++code) {
            for (uint16_t modifiers : LockCombinations) {
                xcb_generic_error_t *error = xcb_request_check(m_connection,
                    xcb_grab_key_checked(m_connection, 1, m_root, modifiers, *code,
                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
                // BadAccess: another program holds the key; it stays theirs.
                if (!error) {
                    m_grabs.append({*code, modifiers});
                    m_keyOfCode.insert(*code, binding.key);
                }
                std::free(error);
            }
        }
        std::free(codes);
    }

    // Only what this program grabbed is released: a combination that another
    // program holds stays theirs.
    void ungrabAll()
    {
        for (const Grab &grab : std::as_const(m_grabs))
            xcb_ungrab_key(m_connection, grab.code, m_root, grab.modifiers);
        m_grabs.clear();
        m_keyOfCode.clear();
    }

    struct Grab
    {
        xcb_keycode_t code;
        uint16_t modifiers;
    };

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    xcb_key_symbols_t *m_symbols;
    uint8_t m_xkbFirstEvent = 0;
    QList<KeyBinding> m_registered;
    QList<Grab> m_grabs;
    QHash<xcb_keycode_t, Qt::Key> m_keyOfCode;
};

} // namespace

std::unique_ptr<GlobalHotKeys> createGlobalHotKeys()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return std::make_unique<NullGlobalHotKeys>();
    if (!isWaylandSession(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY")))
        return std::make_unique<X11GlobalHotKeys>(x11->connection(), nullptr);
    return std::make_unique<MergedHotKeys>(new X11GlobalHotKeys(x11->connection(), nullptr),
        new PortalGlobalShortcuts(nullptr), nullptr);
}

} // namespace korvane::platform
