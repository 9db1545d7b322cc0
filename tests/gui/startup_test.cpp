/*
 * Drives korvane::runForms and TForm6 through runs of the event loop and checks what is left
 * afterwards. Steps that need a running loop are posted with a zero timer before runForms blocks,
 * and they end by closing Form6 so that it returns. What the X server and the window manager do
 * comes with a delay, so it is awaited rather than checked at once.
 */
#include "app/startup.h"
#include "base/error.h"
#include "mainform/Unit6.h"
#include "support/messageboxes.h"
#include "support/waiting.h"
#include "support/xprobe.h"
#include "ui/errors.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QList<QWidget *> visibleTopLevels()
{
    QList<QWidget *> visible;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // topLevelWidgets() lists hidden windows too.
        if (widget->isVisible())
            visible.append(widget);
    }
    return visible;
}

TEST(StartupFailure, ShowsOneBoxEndsWithCodeOneAndLeavesNoWindow)
{
    // Has to exist before runForms, since the box is shown inside that call.
    MessageBoxAnswerer answerer;
    // Stays false only if the throw in the first entry keeps the second from being reached.
    bool laterFormCreated = false;
    const int exitCode = korvane::runForms(*qApp, [] { return new TForm6; },
        {
            {[]() -> QWidget * { throw korvane::Error("图片缺失"); }, korvane::AtStart::Shown},
            {[&]() -> QWidget * {
                 laterFormCreated = true;
                 return new QWidget;
             },
                korvane::AtStart::Shown},
        });
    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(laterFormCreated);
    ASSERT_EQ(answerer.seen().size(), 1);
    EXPECT_EQ(answerer.seen().first().text, "图片缺失");
    EXPECT_EQ(answerer.seen().first().icon, QMessageBox::Critical);
    EXPECT_EQ(Form6, nullptr);
    EXPECT_TRUE(visibleTopLevels().isEmpty());
}

TEST(MainForm, ClosingItEndsTheLoopWithCodeZero)
{
    QTimer::singleShot(0, [] {
        ASSERT_NE(Form6, nullptr);
        Form6->close();
    });
    const int exitCode = korvane::runForms(*qApp, [] { return new TForm6; }, {});
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Form6, nullptr);
}

// The task-bar hint is applied when a window is shown: a form owned only after
// its first show would keep a task-bar button of its own.
TEST(MainForm, OwnsEachLaterFormBeforeItIsShownAndShowsOnlyThoseSeenFromTheStart)
{
    // A QPointer turns null when its widget is deleted, which is how the last check learns that
    // the forms have gone.
    QPointer<QWidget> seen;
    QPointer<QWidget> unseen;
    XProbe x;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(seen && unseen && Form6);
        EXPECT_FALSE(unseen->isVisible());
        const xcb_window_t window = seen->winId();
        EXPECT_TRUE(waitUntil([&] {
            return x.isViewable(window)
                && x.netWmState(window).contains("_NET_WM_STATE_SKIP_TASKBAR");
        })) << x.netWmState(window).join(' ').toStdString();

        Form6->minimize();
        EXPECT_TRUE(waitUntil([&] { return !seen->isVisible(); }));
        Form6->restore();
        EXPECT_TRUE(waitUntil([&] { return seen->isVisible(); }));
        EXPECT_FALSE(unseen->isVisible());
        Form6->close();
    });
    const int exitCode = korvane::runForms(*qApp, [] { return new TForm6; },
        {
            {[&] { return seen = new QWidget; }, korvane::AtStart::Shown},
            {[&] { return unseen = new QWidget; }, korvane::AtStart::Hidden},
        });
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(seen.isNull() && unseen.isNull()) << "the owned forms go with the main form";
}

TEST(MainForm, MinimiseHidesTheOwnedWindowsThatWereShowingAndRestoreBringsThemBack)
{
    // Declared first and so destroyed last: both widgets on the stack are gone before the form
    // that adopted them.
    TForm6 form6;
    QWidget shown;
    QWidget hidden;
    form6.adoptWindow(&shown);
    form6.adoptWindow(&hidden);
    shown.show();
    ASSERT_TRUE(waitUntil([&] { return shown.isVisible(); }));

    form6.minimize();
    ASSERT_TRUE(waitUntil([&] { return !shown.isVisible(); }));
    EXPECT_FALSE(hidden.isVisible());

    // Clears only the minimised flag and does not call restore(), so the form has to act on the
    // change of state itself.
    form6.setWindowState(form6.windowState() & ~Qt::WindowMinimized);
    ASSERT_TRUE(waitUntil([&] { return shown.isVisible(); }));
    EXPECT_FALSE(hidden.isVisible());
}

} // namespace
