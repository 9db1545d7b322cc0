#include "globalhotkeys.h"
#include "mergedhotkeys.h"
#include "noglobalhotkeys.h"
#include "portalglobalshortcuts.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>

namespace korvane::platform {
namespace {

struct KeyBinding
{
    int virtualKey;
    xcb_keysym_t keysym;
};

const KeyBinding Bindings[] = {{0x79, XK_F10}, {0x7A, XK_F11}};

class X11GlobalHotKeys : public GlobalHotKeys, public QAbstractNativeEventFilter
{
public:
    X11GlobalHotKeys(xcb_connection_t *connection, QObject *parent)
        : GlobalHotKeys(parent)
        , m_connection(connection)
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root)
        , m_symbols(xcb_key_symbols_alloc(connection))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11GlobalHotKeys() override
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        xcb_key_symbols_free(m_symbols);
    }

    int registerKey(const QString &name, int virtualKey) override
    {
        const QByteArray atomName = name.toUtf8();
        auto *atomReply = xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 0, atomName.size(), atomName.constData()), nullptr);
        const int id = atomReply ? static_cast<int>(atomReply->atom) : 0;
        std::free(atomReply);

        for (const KeyBinding &binding : Bindings) {
            if (binding.virtualKey == virtualKey)
                grab(binding);
        }
        return id;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7F) != XCB_KEY_PRESS)
            return false;
        const auto *press = static_cast<const xcb_key_press_event_t *>(message);
        if (press->event != m_root)
            return false;
        const auto found = m_grabbed.constFind(press->detail);
        if (found == m_grabbed.constEnd())
            return false;
        emit pressed(found.value());
        return true;
    }

private:
    void grab(const KeyBinding &binding)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, binding.keysym);
        if (!codes)
            return;
        // Num Lock and Caps Lock must not stop the key from working.
        const uint16_t lockCombinations[]
            = {0, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK};
        for (xcb_keycode_t *code = codes; *code != XCB_NO_SYMBOL; ++code) {
            bool anyTaken = false;
            for (uint16_t modifiers : lockCombinations) {
                xcb_generic_error_t *error = xcb_request_check(m_connection,
                    xcb_grab_key_checked(m_connection, 1, m_root, modifiers, *code,
                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
                // BadAccess: another program holds the key; it stays theirs.
                if (!error)
                    anyTaken = true;
                std::free(error);
            }
            if (anyTaken)
                m_grabbed.insert(*code, binding.virtualKey);
        }
        std::free(codes);
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    xcb_key_symbols_t *m_symbols;
    QHash<xcb_keycode_t, int> m_grabbed;
};

} // namespace

std::unique_ptr<GlobalHotKeys> createGlobalHotKeys(QObject *parent)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection()) {
        return std::make_unique<MergedHotKeys>(new X11GlobalHotKeys(x11->connection(), nullptr),
            new PortalGlobalShortcuts(nullptr), parent);
    }
    return std::make_unique<NoGlobalHotKeys>(parent);
}

} // namespace korvane::platform
