/*
 * Checks the window's geometry as plain values, without opening a window. A WindowSizes starts
 * from initialSizes, and commands then change it in place: fillWorkArea, fullScreenClick,
 * toggleStrip, normalSizeClick and setPageFullScreen. Commands that fill the work area first save
 * the window's corner in NormalLeft and NormalTop, and normalSizeClick uses WorkAreaFilled to
 * decide whether to go back to that corner or to fill. The later tests chain commands, because the
 * result depends on what earlier ones saved.
 */
#include "game/core/windowsizes.h"

#include <gtest/gtest.h>

using namespace korvane::game;

namespace {

// The corner is half of what the work area leaves beside a 1000 x 700 window: for 1920 x 1040,
// (1920 - 1000) / 2 = 460 and (1040 - 700) / 2 = 170. An area smaller than the window gives
// negative values: (800 - 1000) / 2 = -100.
TEST(WindowSizes, StartCentredOnTheWorkAreaSizeAtTheOrigin)
{
    struct Case
    {
        QRect workArea;
        QPoint normal;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1040}, {460, 170}},
        {{0, 0, 1280, 774}, {140, 37}},
        {{100, 50, 1200, 700}, {100, 0}}, // the work area's own corner is not added
        {{0, 0, 1281, 775}, {140, 37}}, // halves truncate
        {{0, 0, 800, 600}, {-100, -50}},
    };
    for (const Case &c : cases) {
        const WindowSizes sizes = initialSizes(c.workArea);
        EXPECT_EQ(QPoint(sizes.NormalLeft, sizes.NormalTop), c.normal);
        EXPECT_EQ(sizes.geometry, QRect(c.normal, QSize(1000, 700)));
        EXPECT_EQ(sizes.stripHeight, 30);
        EXPECT_TRUE(sizes.WorkAreaFilled);
    }
}

// The monitor's origin is added to the centred corner: 1920 + 460 = 2380, 1080 + 170 = 1250 and
// -1280 + 140 = -1140. The work area has the same corner in these cases, and it must not be added
// a second time.
TEST(WindowSizes, StartCentredOnThePrimaryMonitorOfSeveral)
{
    struct Case
    {
        QRect workArea;
        QPoint monitorOrigin;
        QPoint normal;
    };
    const Case cases[] = {
        {{1920, 0, 1920, 1040}, {1920, 0}, {2380, 170}}, // primary on the right
        {{0, 1080, 1920, 1040}, {0, 1080}, {460, 1250}}, // primary below
        {{-1280, 0, 1280, 774}, {-1280, 0}, {-1140, 37}}, // primary on the left of the origin
    };
    for (const Case &c : cases) {
        const WindowSizes sizes = initialSizes(c.workArea, c.monitorOrigin);
        EXPECT_EQ(sizes.geometry, QRect(c.normal, QSize(1000, 700)));
    }
}

const QRect WorkArea(0, 0, 1280, 774);

// The state before a command, the command, and the state expected after it. The values in braces
// are geometry, strip height, WorkAreaFilled, NormalLeft and NormalTop.
struct Transition
{
    const char *name;
    WindowSizes before;
    void (*operation)(WindowSizes &, const QRect &);
    WindowSizes after;
};

// Leaves out pageFullScreen, which the test of the page's full screen checks by itself.
void expectSame(const WindowSizes &actual, const WindowSizes &expected)
{
    EXPECT_EQ(actual.geometry, expected.geometry);
    EXPECT_EQ(actual.stripHeight, expected.stripHeight);
    EXPECT_EQ(actual.WorkAreaFilled, expected.WorkAreaFilled);
    EXPECT_EQ(actual.NormalLeft, expected.NormalLeft);
    EXPECT_EQ(actual.NormalTop, expected.NormalTop);
}

// The saved corner starts as 5, 6 in most rows, a value no window here has, so the result shows
// whether a command saved the corner or left it alone. Showing a hidden strip changes the height
// and nothing else, while hiding it also fills the work area and sets WorkAreaFilled.
TEST(WindowSizes, EachCommandChangesOnlyWhatItOwns)
{
    const QRect normalAt200(200, 100, 1000, 700);
    const Transition rows[] = {
        {"game entry", {normalAt200, 30, true, 5, 6}, fillWorkArea, {WorkArea, 30, true, 200, 100}},
        {"game entry keeps a hidden strip and WorkAreaFilled false", {normalAt200, 0, false, 5, 6},
            fillWorkArea, {WorkArea, 0, false, 200, 100}},
        {"full screen", {normalAt200, 30, false, 5, 6}, fullScreenClick,
            {WorkArea, 0, false, 200, 100}},
        {"full screen while filled saves the work area's corner", {WorkArea, 30, true, 5, 6},
            fullScreenClick, {WorkArea, 0, true, 0, 0}},
        {"F11 with the strip shown", {normalAt200, 30, false, 5, 6}, toggleStrip,
            {WorkArea, 0, true, 200, 100}},
        {"F11 with the strip hidden", {normalAt200, 0, false, 5, 6}, toggleStrip,
            {normalAt200, 30, false, 5, 6}},
        {"normal size while WorkAreaFilled", {WorkArea, 30, true, 200, 100}, normalSizeClick,
            {normalAt200, 30, false, 200, 100}},
        {"normal size while not WorkAreaFilled", {normalAt200, 30, false, 5, 6}, normalSizeClick,
            {WorkArea, 30, true, 200, 100}},
    };
    for (const Transition &row : rows) {
        SCOPED_TRACE(row.name);
        WindowSizes sizes = row.before;
        row.operation(sizes, WorkArea);
        expectSame(sizes, row.after);
    }
}

// While the page holds the screen the window shows no strip; any size
// command ends that first and then acts as it would have before the page
// took the screen.
TEST(WindowSizes, CommandsDuringThePagesFullScreenActOnTheStatesBeforeIt)
{
    const QRect normalAt200(200, 100, 1000, 700);
    const struct
    {
        const char *name;
        void (*operation)(WindowSizes &, const QRect &);
        WindowSizes before;
    } rows[] = {
        {"F11 from normal size", toggleStrip, {normalAt200, 30, false, 5, 6}},
        {"F11 with the strip hidden", toggleStrip, {WorkArea, 0, true, 5, 6}},
        {"full screen from the work area", fullScreenClick, {WorkArea, 30, true, 5, 6}},
        {"normal size", normalSizeClick, {WorkArea, 30, true, 200, 100}},
        {"game entry", fillWorkArea, {normalAt200, 30, false, 5, 6}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The expected state comes from running the same command on a copy that was not in the
        // page's full screen, so this test does not repeat the rules of the table above.
        WindowSizes expected = row.before;
        row.operation(expected, WorkArea);

        WindowSizes sizes = row.before;
        setPageFullScreen(sizes, true);
        // Only the strip that is shown goes to 0. The stored stripHeight has to survive, because
        // the command acts on it next.
        EXPECT_EQ(shownStripHeight(sizes), 0);
        row.operation(sizes, WorkArea);
        EXPECT_FALSE(sizes.pageFullScreen);
        expectSame(sizes, expected);
        EXPECT_EQ(shownStripHeight(sizes), expected.stripHeight);
    }
}

TEST(WindowSizes, PagesFullScreenThenF11ThenF11ThenNormalSize)
{
    const QRect normal(200, 100, 1000, 700);
    WindowSizes sizes {normal, 30, false, 0, 0}; // the player chose normal size
    setPageFullScreen(sizes, true);
    // Ends the page's full screen and then acts as F11 does from normal size: it saves 200, 100,
    // fills the work area and hides the strip.
    toggleStrip(sizes, WorkArea);
    expectSame(sizes, {WorkArea, 0, true, 200, 100});
    // Esc now belongs to the page: nothing to do here.
    toggleStrip(sizes, WorkArea);
    expectSame(sizes, {WorkArea, 30, true, 200, 100});
    normalSizeClick(sizes, WorkArea);
    expectSame(sizes, {normal, 30, false, 200, 100});

    // Given back by the page: everything as it was.
    setPageFullScreen(sizes, true);
    setPageFullScreen(sizes, false);
    expectSame(sizes, {normal, 30, false, 200, 100});
    EXPECT_EQ(shownStripHeight(sizes), 30);
}

// The fill saves 300, 200 but leaves WorkAreaFilled true, as initialSizes set it. That is why the
// first click goes back to the saved corner and the second, with the flag now false, fills again.
TEST(WindowSizes, NormalSizeTwiceFromFilledComesBackFilled)
{
    WindowSizes sizes = initialSizes(WorkArea);
    sizes.geometry.moveTo(300, 200);
    fillWorkArea(sizes, WorkArea); // game entry
    normalSizeClick(sizes, WorkArea);
    EXPECT_EQ(sizes.geometry, QRect(300, 200, 1000, 700)) << "back where it was before the fill";
    normalSizeClick(sizes, WorkArea);
    EXPECT_EQ(sizes.geometry, WorkArea);
    EXPECT_TRUE(sizes.WorkAreaFilled);
}

// fullScreenClick leaves WorkAreaFilled false although the window fills the work area. The first
// normal click therefore fills again and saves the corner 0, 0 over 200, 100; the second brings
// back the size, but at the work area's corner.
TEST(WindowSizes, FullScreenFromNormalSizeTakesTwoNormalClicksToRestore)
{
    WindowSizes sizes {QRect(200, 100, 1000, 700), 30, false, 200, 100};
    fullScreenClick(sizes, WorkArea);
    EXPECT_FALSE(sizes.WorkAreaFilled);
    toggleStrip(sizes, WorkArea); // F11 shows the strip again
    EXPECT_EQ(sizes.stripHeight, 30);

    normalSizeClick(sizes, WorkArea); // fills again: no visible change
    EXPECT_EQ(sizes.geometry, WorkArea);
    EXPECT_EQ(QPoint(sizes.NormalLeft, sizes.NormalTop), WorkArea.topLeft());
    normalSizeClick(sizes, WorkArea);
    EXPECT_EQ(sizes.geometry, QRect(WorkArea.topLeft(), QSize(1000, 700)));
}

// The same double click after another way in: normal size clears WorkAreaFilled, and fillWorkArea
// does not set it again. The next click saves 0, 0 in place of 200, 100, so the last one ends at
// the work area's corner.
TEST(WindowSizes, EnteringAgainAfterNormalSizeFillsButKeepsWorkAreaFilledFalse)
{
    WindowSizes sizes {WorkArea, 30, true, 200, 100};
    normalSizeClick(sizes, WorkArea); // the player picks normal size
    fillWorkArea(sizes, WorkArea); // back to server selection, then enter again
    EXPECT_EQ(sizes.geometry, WorkArea);
    EXPECT_FALSE(sizes.WorkAreaFilled);
    normalSizeClick(sizes, WorkArea);
    EXPECT_EQ(sizes.geometry, WorkArea);
    EXPECT_EQ(QPoint(sizes.NormalLeft, sizes.NormalTop), WorkArea.topLeft());
    normalSizeClick(sizes, WorkArea);
    EXPECT_EQ(sizes.geometry, QRect(WorkArea.topLeft(), QSize(1000, 700)));
}

} // namespace
