#include "support/program.h"
#include "support/programwindows.h"
#include "support/waiting.h"
#include "support/xprobe.h"

#include <gtest/gtest.h>

namespace {

TEST(MainFormOnTheDesktop, IsAnInvisibleClickThroughWindowWithTheOnlyTaskBarEntry)
{
    Installation installation;
    ProgramRun program(installation);
    XProbe x;

    xcb_window_t form6 = 0;
    ASSERT_TRUE(waitUntil([&] {
        return (form6 = x.viewableWindow(program.pid(), ProgramWindows::Caption));
    })) << program.output().toStdString();
    EXPECT_EQ(x.geometry(form6), QRect(0, 0, 320, 240));
    EXPECT_TRUE(x.shape(form6, XProbe::ShapeKind::Bounding).isEmpty());
    EXPECT_TRUE(x.shape(form6, XProbe::ShapeKind::Input).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !x.taskBarEntriesOf(program.pid()).isEmpty(); }));
    EXPECT_EQ(x.taskBarEntriesOf(program.pid()), QList<xcb_window_t> {form6});

    // Closing it from the task bar ends the program, successfully.
    x.requestClose(form6);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_FALSE(program.crashed());
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
