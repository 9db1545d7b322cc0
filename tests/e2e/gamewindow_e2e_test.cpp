#include "support/playersession.h"
#include "support/waiting.h"
#include "support/xinput.h"

#include <QImage>

#include <optional>

#include <gtest/gtest.h>

namespace {

using korvane::game::StripLayout;

const QString HomePage = QStringLiteral(R"(<!doctype html><html><body style="margin:0">
<a href="/play/?server=1" style="position:absolute; left:0; top:0; width:150px; height:60px;
   display:block; background:#ccc">enter</a>
<script>addEventListener('load', function () { fetch('/ready'); });</script>
</body></html>)");

// Tells the server it is still there, so a test sees it was not replaced.
const QString GamePage = QStringLiteral(R"(<!doctype html><html><body>
<script>var n = 0; setInterval(function () { fetch('/alive?n=' + (++n)); }, 150);</script>
</body></html>)");

// A bare stretch of the strip's background, right of the title picture.
const QPoint StripBackground(350, 15);

bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 8 && qAbs(qGreen(a) - qGreen(b)) <= 8
        && qAbs(qBlue(a) - qBlue(b)) <= 8;
}

class GameWindow : public testing::Test, protected PlayerSession
{
protected:
    void SetUp() override
    {
        site.page("/home", HomePage);
        site.page("/play/", GamePage);
        site.page("/ready", "");
        site.page("/alive", "");
        start("/home", "/ready");
        clickInPage({40, 20});
        ASSERT_TRUE(waitUntil([&] { return gameShownOverWorkArea(); })) << describe();
        ASSERT_TRUE(waitUntil([&] { return alive() > 0; }));
    }

    int alive() { return site.lastQuery("/alive").section('=', 1).toInt(); }
    QPoint origin() { return x.geometry(gameWindow()).topLeft(); }

    void toNormalSize()
    {
        const QRect workArea = x.workArea();
        const QRect normal(
            QPoint(workArea.width() / 2 - 500, workArea.height() / 2 - 350), QSize(1000, 700));
        xinput::click(stripButton(&StripLayout::normalLeft, 28, 3, 26));
        ASSERT_TRUE(waitUntil([&] { return x.geometry(gameWindow()) == normal; })) << describe();
    }
};

struct PicturePair
{
    const char *name;
    int StripLayout::*left;
    QSize size;
    int litTop; // the plain picture's top is 3
};

// A point of the strip where the two pictures of a pair, each at its own top,
// are both opaque and plainly differ, and where the lit one would show
// another colour if it were drawn three pixels higher or lower; with the
// colour each shows there.
struct Telltale
{
    QPoint point; // in the strip
    QRgb dark;
    QRgb lit;
};

bool plainlyDiffer(QRgb a, QRgb b)
{
    return qAlpha(a) == 255 && qAlpha(b) == 255
        && qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) > 90;
}

std::optional<Telltale> telltale(const PicturePair &pair, int left)
{
    const QImage plain = QImage(QStringLiteral(":/game/%1.png").arg(pair.name))
                             .convertToFormat(QImage::Format_ARGB32);
    const QImage lit = QImage(QStringLiteral(":/game/%1HL.png").arg(pair.name))
                           .convertToFormat(QImage::Format_ARGB32);
    const int height = pair.size.height();
    for (int litY = 3; litY < height - 3; ++litY) {
        const int y = pair.litTop + litY; // in the strip
        if (y - 3 >= height)
            break;
        for (int x = 0; x < pair.size.width(); ++x) {
            const QRgb d = plain.pixel(x, y - 3);
            const QRgb l = lit.pixel(x, litY);
            if (plainlyDiffer(d, l) && plainlyDiffer(l, lit.pixel(x, litY - 3))
                && plainlyDiffer(l, lit.pixel(x, litY + 3)))
                return Telltale {{left + x, y}, d, l};
        }
    }
    return std::nullopt;
}

// Each of the eight pairs lights when the pointer enters its plain picture
// and goes dark when the pointer leaves the lit one; XuanfuImageHL is drawn
// three pixels lower than XuanfuImage.
TEST_F(GameWindow, EachPictureButtonLightsOnEntryAndGoesDarkOnLeave)
{
    const PicturePair pairs[] = {
        {"FS", &StripLayout::fsLeft, {59, 24}, 3},
        {"BossKey", &StripLayout::bossKeyLeft, {97, 24}, 3},
        {"ClearCache", &StripLayout::clearCacheLeft, {78, 24}, 3},
        {"Refresh", &StripLayout::refreshLeft, {78, 24}, 3},
        {"Xuanfu", &StripLayout::xuanfuLeft, {59, 24}, 6},
        {"Min", &StripLayout::minLeft, {28, 26}, 3},
        {"Normal", &StripLayout::normalLeft, {28, 26}, 3},
        {"Close", &StripLayout::closeLeft, {28, 26}, 3},
    };
    const QRect window = x.geometry(gameWindow());
    const StripLayout layout = korvane::game::layoutStrip(window.width(), window.height(), 30, {});
    for (const PicturePair &pair : pairs) {
        SCOPED_TRACE(pair.name);
        const std::optional<Telltale> tell = telltale(pair, layout.*pair.left);
        ASSERT_TRUE(tell) << "the two pictures do not differ where both are opaque";
        const QPoint onScreen = window.topLeft() + tell->point;
        const auto shows = [&](QRgb colour) {
            return waitUntil([&] { return near(x.screenPixel(onScreen), colour); });
        };
        ASSERT_TRUE(shows(tell->dark)) << "dark before";
        xinput::moveTo(window.topLeft() + QPoint(layout.*pair.left, 3) + QPoint(10, 10));
        EXPECT_TRUE(shows(tell->lit)) << "lit on entry";
        xinput::moveTo(window.topLeft() + StripBackground);
        EXPECT_TRUE(shows(tell->dark)) << "dark on leave";
    }
}

// XuanfuImageHL lies three pixels lower than XuanfuImage: entering the plain
// picture in its top three rows lights the pair with the pointer above the lit
// one, which therefore stays lit when the pointer goes elsewhere, until the
// pointer has entered and left the lit picture itself.
TEST_F(GameWindow, XuanfuEnteredInItsTopRowsStaysLitUntilTheLitPictureIsLeft)
{
    const PicturePair xuanfu {"Xuanfu", &StripLayout::xuanfuLeft, {59, 24}, 6};
    const PicturePair refresh {"Refresh", &StripLayout::refreshLeft, {78, 24}, 3};
    const QRect window = x.geometry(gameWindow());
    const StripLayout layout = korvane::game::layoutStrip(window.width(), window.height(), 30, {});
    const std::optional<Telltale> tell = telltale(xuanfu, layout.xuanfuLeft);
    const std::optional<Telltale> refreshTell = telltale(refresh, layout.refreshLeft);
    ASSERT_TRUE(tell && refreshTell);
    const auto shows = [&](const Telltale &t, QRgb colour) {
        return waitUntil([&] { return near(x.screenPixel(window.topLeft() + t.point), colour); });
    };
    ASSERT_TRUE(shows(*tell, tell->dark));

    for (const int row : {3, 4, 5}) {
        SCOPED_TRACE(row);
        xinput::moveTo(window.topLeft() + StripBackground);
        xinput::moveTo(window.topLeft() + QPoint(layout.xuanfuLeft + 20, row));
        EXPECT_TRUE(shows(*tell, tell->lit)) << "lit on entry";
        // Elsewhere on the strip, over another button that lights in turn.
        xinput::moveTo(window.topLeft() + QPoint(layout.refreshLeft + 20, 15));
        ASSERT_TRUE(shows(*refreshTell, refreshTell->lit));
        EXPECT_TRUE(near(x.screenPixel(window.topLeft() + tell->point), tell->lit))
            << "still lit: the pointer never was over the lit picture";
        // Into the lit picture and out again.
        xinput::moveTo(window.topLeft() + QPoint(layout.xuanfuLeft + 20, 15));
        xinput::moveTo(window.topLeft() + StripBackground);
        EXPECT_TRUE(shows(*tell, tell->dark)) << "dark once the lit picture was left";
    }
}

// Dragging moves the window by exactly the pointer's way, within the pixel or
// two that the window manager's move may round.
TEST_F(GameWindow, DraggingByTheStripMovesTheWindowByThePointersWay)
{
    toNormalSize();
    const QPoint way(-120, 90);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const QPoint before = origin();
        xinput::drag(before + StripBackground, before + StripBackground + way);
        // The window manager may finish its move a moment after the release.
        waitUntil([&] { return (origin() - before - way).manhattanLength() <= 2; });
        const QPoint moved = origin() - before;
        EXPECT_LE(qAbs(moved.x() - way.x()), 2) << moved.x();
        EXPECT_LE(qAbs(moved.y() - way.y()), 2) << moved.y();
    }
}

TEST_F(GameWindow, MinimiseAndRestoreFromTheTaskBarBringTheSameWindowBack)
{
    toNormalSize();
    const QRect before = x.geometry(gameWindow());
    xinput::click(stripButton(&StripLayout::minLeft, 28, 3, 26));
    ASSERT_TRUE(waitUntil([&] { return gameWindow() == 0; }));
    EXPECT_EQ(form1(), 0u) << "the launcher stays hidden";

    x.requestActivate(form6());
    ASSERT_TRUE(waitUntil([&] { return gameWindow() != 0; }));
    EXPECT_TRUE(waitUntil([&] { return x.geometry(gameWindow()) == before; })) << describe();
    EXPECT_EQ(form1(), 0u);
}

TEST_F(GameWindow, RefreshReloadsOnlyTheGamePage)
{
    ASSERT_TRUE(waitUntil([&] { return alive() >= 8; }));
    const int homeLoads = site.count("GET", "/home");
    const int gameLoads = site.count("GET", "/play/?server=1");
    xinput::click(stripButton(&StripLayout::refreshLeft, 78));
    ASSERT_TRUE(waitUntil([&] { return site.count("GET", "/play/?server=1") == gameLoads + 1; }));
    ASSERT_TRUE(waitUntil([&] { return alive() < 8; })) << "the page started over";
    EXPECT_EQ(site.count("GET", "/home"), homeLoads);
}

TEST_F(GameWindow, CancelInTheServerPromptLeavesEverythingAsItWas)
{
    toNormalSize();
    const QRect before = x.geometry(gameWindow());
    const int gameLoads = site.count("GET", "/play/?server=1");
    xinput::click(stripButton(&StripLayout::xuanfuLeft, 59));
    xcb_window_t prompt = 0;
    ASSERT_TRUE(waitUntil([&] { return (prompt = titledWindow(QStringLiteral("选服确认"))); }));
    xinput::key("Escape");
    ASSERT_TRUE(waitUntil([&] { return !x.isViewable(prompt); }));

    const int aliveAfter = alive();
    ASSERT_TRUE(waitUntil([&] { return alive() >= aliveAfter + 3; })) << "the game page goes on";
    EXPECT_EQ(x.geometry(gameWindow()), before);
    EXPECT_EQ(form1(), 0u) << "the launcher stays hidden";
    EXPECT_EQ(site.count("GET", "/play/?server=1"), gameLoads);
}

} // namespace
