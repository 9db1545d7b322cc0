#include "platform/nativewindow.h"
#include "platform/windowsystem.h"
#include "support/waiting.h"
#include "support/xprobe.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Lets the test throw away the native window, as Qt does when a page's GL
// surface first appears in a window.
class Window : public QWidget
{
public:
    void recreateNativeWindow()
    {
        destroy(true, false);
        create();
    }
};

TEST(NativeWindow, WhatTheServerWasToldOutlivesANewNativeWindow)
{
    Window window;
    window.setWindowTitle(QStringLiteral("native window test"));
    window.resize(200, 100);
    int applied = 0;
    korvane::platform::keepApplied(&window, [&] {
        ++applied;
        ASSERT_TRUE(korvane::platform::hasNativeWindow(&window));
        korvane::platform::windowSystem().setSkipTaskbar(&window);
        korvane::platform::windowSystem().setShapes(
            &window, QRegion(0, 0, 50, 50), QRegion(0, 0, 50, 50));
    });
    EXPECT_FALSE(korvane::platform::hasNativeWindow(&window));
    EXPECT_EQ(applied, 0);

    XProbe x;
    const auto toldTheServer = [&](xcb_window_t id) {
        return x.isViewable(id) && x.netWmState(id).contains("_NET_WM_STATE_SKIP_TASKBAR")
            && x.shape(id, XProbe::ShapeKind::Input) == QList<QRect> {QRect(0, 0, 50, 50)};
    };

    window.show();
    const xcb_window_t first = window.winId();
    EXPECT_TRUE(waitUntil([&] { return toldTheServer(first); }));
    const int appliedOnShow = applied;
    EXPECT_GE(appliedOnShow, 1);

    window.hide();
    window.recreateNativeWindow();
    window.show();
    const xcb_window_t second = window.winId();
    ASSERT_NE(second, first);
    EXPECT_TRUE(waitUntil([&] { return toldTheServer(second); }));
    EXPECT_GT(applied, appliedOnShow);
}

} // namespace
