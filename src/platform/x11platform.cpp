#include "x11platform.h"

#include "base/supportlog.h"
#include "platform/core/platformrequest.h"

#include <QByteArray>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

namespace korvane::platform {

bool chooseX11Platform()
{
    const std::string notice = foreignPlatformNotice(std::getenv("QT_QPA_PLATFORM"));
    if (!notice.empty()) {
        std::fprintf(stderr, "%s\n", notice.c_str());
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
    } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
    }

    const char *display = std::getenv("DISPLAY");
    xcb_connection_t *connection = display && *display ? xcb_connect(display, nullptr) : nullptr;
    const bool opens = connection && !xcb_connection_has_error(connection);
    if (connection)
        xcb_disconnect(connection);
    if (!opens) {
        const std::string message = missingX11DisplayMessage(display);
        std::fprintf(stderr, "%s\n", message.c_str());
        logEvent(QString::fromStdString(message));
    }
    return opens;
}

} // namespace korvane::platform
