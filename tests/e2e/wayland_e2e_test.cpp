/*
 * Starts the real program as a child process inside a Wayland session and judges it from outside,
 * by its X11 windows, its output, its exit code and its log. The fixture checks the session and
 * writes the configuration, and each test then loops over environments, launching one program per
 * case from that same installation. One test expects working windows on XWayland whatever platform
 * was requested; the other expects a prompt exit with a one-line reason when no X display can be
 * reached.
 */
#include "support/program.h"
#include "support/programwindows.h"
#include "support/waiting.h"
#include "support/xprobe.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

#include <gtest/gtest.h>

// Runs in a headless Wayland session with XWayland (scripts/wayland-session.sh),
// where Qt would pick its Wayland platform for the program if left alone.
namespace {

const QString Notice = QStringLiteral("the launcher runs on X11");
const QString NoDisplay = QStringLiteral("needs an X11 display (XWayland in a Wayland session)");

class WaylandSession : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
        // Without Qt's Wayland platform the test would prove nothing.
        ASSERT_TRUE(QFileInfo::exists(
            QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms/libqwayland-generic.so"));
        installation.writeFile("conf.ini", "[URL]\nHomepage=about:blank\n");
    }

    // GoogleTest builds a new fixture object for each test, but the cases looped over within one
    // test share this installation.
    Installation installation;
};

TEST_F(WaylandSession, TheProgramShowsItsX11WindowsOnXWayland)
{
    struct Case
    {
        const char *forced; // QT_QPA_PLATFORM, or null
        bool noticed;
    };
    // Only a request for a platform other than xcb earns the notice; leaving the variable unset
    // must stay silent.
    const Case cases[] = {{nullptr, false}, {"wayland", true}, {"xcb", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.forced ? c.forced : "(unset)");
        ProgramRun program(installation, QString(), [&](QProcessEnvironment &environment) {
            // Drops a value inherited from the test's own environment, which would otherwise leak
            // into the unset case.
            environment.remove("QT_QPA_PLATFORM");
            if (c.forced)
                environment.insert("QT_QPA_PLATFORM", c.forced);
        });
        XProbe x;
        ProgramWindows windows(x, program.pid());
        xcb_window_t form1 = 0, form6 = 0;
        // Both ids are looked up again on every poll and stay 0 until found, so the viewability
        // check runs only once both windows exist.
        ASSERT_TRUE(waitUntil(
            [&] {
                form1 = windows.launcher();
                form6 = windows.mainForm();
                return form1 && form6 && x.isViewable(form6);
            },
            30000))
            << program.output().toStdString();
        EXPECT_TRUE(x.shape(form6, XProbe::ShapeKind::Bounding).isEmpty());
        EXPECT_TRUE(x.shape(form6, XProbe::ShapeKind::Input).isEmpty());
        EXPECT_FALSE(x.shape(form1, XProbe::ShapeKind::Input).isEmpty());

        program.terminate();
        ASSERT_TRUE(program.waitForExit());
        EXPECT_FALSE(program.crashed());
        EXPECT_EQ(program.exitCode(), 0);
        const QString output = program.output();
        EXPECT_EQ(output.contains(Notice), c.noticed) << output.toStdString();
        // Counting catches a notice printed twice, which the check above would let through.
        EXPECT_EQ(output.count(Notice), c.noticed ? 1 : 0);
    }
    // The support log tells the operator which desktop each start found.
    const QStringList starts = installation.logLines().filter(" start: ");
    // The three runs log to one installation, so three start lines are expected, one per case.
    EXPECT_EQ(starts.size(), std::size(cases));
    EXPECT_EQ(starts.filter(", desktop XWayland, ").size(), starts.size())
        << starts.join('\n').toStdString();
}

// A display number with no server behind it.
QString deadDisplay()
{
    // Either a socket or a lock file marks a number as taken: if X90 exists and 91 has neither,
    // the result is ":91".
    for (int number = 90;; ++number) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
            && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            return QStringLiteral(":%1").arg(number);
    }
}

TEST_F(WaylandSession, WithoutAnXDisplayItSaysWhyAndEndsWithCode1)
{
    struct Case
    {
        const char *name;
        QString display; // empty: DISPLAY unset
        QString reason;
    };
    // Picked once, so that the display handed to the program and the one expected in its message
    // agree.
    const QString dead = deadDisplay();
    const Case cases[] = {
        {"no DISPLAY", QString(), QStringLiteral("DISPLAY is not set")},
        {"a display that does not open", dead,
            QStringLiteral("cannot open the X display \"%1\"").arg(dead)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun program(installation, QString(), [&](QProcessEnvironment &environment) {
            environment.remove("QT_QPA_PLATFORM");
            // SetUp guarantees that DISPLAY is set here, so the first case needs it removed
            // explicitly.
            environment.remove("DISPLAY");
            if (!c.display.isEmpty())
                environment.insert("DISPLAY", c.display);
        });
        ASSERT_TRUE(program.waitForExit(10000)) << "it must not hang";
        EXPECT_FALSE(program.crashed());
        EXPECT_EQ(program.exitCode(), 1);
        const QString output = program.output();
        EXPECT_TRUE(output.contains(NoDisplay)) << output.toStdString();
        EXPECT_TRUE(output.contains(c.reason)) << output.toStdString();
        // Trimming drops the final line break, so "a\n" counts 0 and passes, while "a\nb\n" counts
        // 1 and fails.
        EXPECT_EQ(output.trimmed().count('\n'), 0) << "one line: " << output.toStdString();
    }
}

} // namespace
