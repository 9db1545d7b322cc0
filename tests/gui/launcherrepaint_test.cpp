#include "launcher/Unit1.h"
#include "launcher/Unit3.h"
#include "launcher/core/launcherlayout.h"
#include "mainform/Unit6.h"
#include "support/waiting.h"

#include <QFile>
#include <QGuiApplication>

#include <memory>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

namespace {

xcb_connection_t *qtConnection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The bytes of X pixmaps that this program's connection holds on the
// server, by the X-Resource extension; -1 when the server cannot tell.
qint64 serverPixmapBytes(xcb_connection_t *connection)
{
    const uint32_t client = xcb_get_setup(connection)->resource_id_base;
    xcb_res_query_client_pixmap_bytes_reply_t *reply = xcb_res_query_client_pixmap_bytes_reply(
        connection, xcb_res_query_client_pixmap_bytes(connection, client), nullptr);
    if (!reply)
        return -1;
    const qint64 bytes = (qint64(reply->bytes_overflow) << 32) | reply->bytes;
    free(reply);
    return bytes;
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : -1;
}

// Every paint of the launcher rebuilds the backdrop, at the launcher's size,
// and the shapes of both windows: a leak there grows by megabytes per paint.
TEST(LauncherRepaint, AThousandPaintsLeaveServerPixmapsAndMemoryWhereTheyWere)
{
    xcb_connection_t *connection = qtConnection();
    ASSERT_NE(connection, nullptr);
    // Made, owned and shown as the start-up does.
    auto form6 = std::make_unique<TForm6>();
    auto form3 = std::make_unique<TForm3>();
    form6->adoptWindow(form3.get());
    form3->show();
    auto form1 = std::make_unique<TForm1>();
    form6->adoptWindow(form1.get());
    form1->show();
    ASSERT_TRUE(waitUntil([&] { return form1->isVisible() && form3->isVisible(); }));

    const auto paint = [&](int times) {
        for (int i = 0; i < times; ++i) {
            form1->repaint();
            QCoreApplication::processEvents();
        }
        // A round trip: the server has carried out every request made so far.
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    };
    paint(300); // caches, the allocator and the page settle first
    const qint64 pixmapsBefore = serverPixmapBytes(connection);
    const qint64 memoryBefore = residentBytes();
    ASSERT_GE(pixmapsBefore, 0) << "the X server has no X-Resource extension";
    paint(1000);
    const qint64 pixmapsAfter = serverPixmapBytes(connection);
    const qint64 memoryAfter = residentBytes();

    // Tolerance: one backdrop's worth of pixmap, a few of memory; a leak of
    // even the 1-bit shape mask per paint would be 90 MB here.
    const QSize launcher = korvane::launcher::LauncherSize;
    const qint64 backdropBytes = qint64(launcher.width()) * launcher.height() * 4;
    EXPECT_LE(pixmapsAfter - pixmapsBefore, backdropBytes)
        << pixmapsBefore << " -> " << pixmapsAfter << " bytes of pixmaps";
    EXPECT_LE(memoryAfter - memoryBefore, 4 * backdropBytes)
        << memoryBefore << " -> " << memoryAfter << " bytes resident";
}

} // namespace
