/*
 * Checks the main form against a real X server: first its shape, task-bar entry and exit on a bare
 * program run, then which F5 presses it reacts to in a full player session. The first test reads
 * window properties through a probe of its own. The second moves the focus between two programs
 * and judges the result by the requests the test site counted.
 */
#include "support/playersession.h"
#include "support/program.h"
#include "support/programwindows.h"
#include "support/waiting.h"
#include "support/xinput.h"
#include "support/xprobe.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(MainFormOnTheDesktop, IsAnInvisibleClickThroughWindowWithTheOnlyTaskBarEntry)
{
    Installation installation;
    ProgramRun program(installation);
    XProbe x;

    xcb_window_t form6 = 0;
    ASSERT_TRUE(waitUntil([&] {
        // The assignment doubles as the condition: 0 keeps the wait polling, and the id found
        // stays in form6 for the checks below.
        return (form6 = x.viewableWindow(program.pid(), ProgramWindows::Caption));
    })) << program.output().toStdString();
    EXPECT_EQ(x.geometry(form6), QRect(0, 0, 320, 240));
    // The window is viewable and has a size, yet an empty bounding region leaves nothing to draw
    // and an empty input region takes no pointer events.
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

class MainFormKeys : public testing::Test, protected PlayerSession
{
};

// F5 is the main form's own key, not a system-wide one: released while another
// program's window has the focus it reloads nothing; the next F5, on the main
// form, reloads the launcher page once.
TEST_F(MainFormKeys, F5InAnotherProgramsWindowReloadsNothing)
{
    ASSERT_NO_FATAL_FAILURE(startPlainGame());
    // Taken before xmessage starts, so that its window is the client that is neither in this list
    // nor the program's own.
    const QList<xcb_window_t> clientsBefore = x.clientList();
    QProcess other;
    other.start("xmessage", {"-geometry", "+700+500", "another program"});
    xcb_window_t otherWindow = 0;
    ASSERT_TRUE(waitUntil([&] {
        for (const xcb_window_t client : x.clientList()) {
            if (!clientsBefore.contains(client)
                && !x.windowsOfProcess(program->pid()).contains(client))
                otherWindow = client;
        }
        return otherWindow && x.isViewable(otherWindow);
    })) << "the other program's window never showed";
    ASSERT_TRUE(xinput::clickUntil(x.geometry(otherWindow).center(), [&] {
        return x.activeWindow() == otherWindow;
    })) << "the other program never took the focus";

    // Counted before the first F5, so a reload by either press shows: from 1 load, the end must be
    // 2, not 3.
    const int homeLoads = site.count("GET", "/home");
    const int loadsFinished = site.requestsTo("/loaded");
    xinput::key("F5");
    ASSERT_TRUE(activateMainForm()) << describe();
    xinput::key("F5");
    ASSERT_TRUE(waitUntil([&] { return site.requestsTo("/loaded") > loadsFinished; }))
        << "the main form's F5 reloaded nothing";
    EXPECT_EQ(site.count("GET", "/home"), homeLoads + 1) << "only the main form's F5 reloaded";
    other.kill();
    other.waitForFinished();
}

} // namespace
