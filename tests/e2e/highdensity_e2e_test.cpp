#include "launcher/core/launcherlayout.h"
#include "support/pictures.h"
#include "support/playersession.h"
#include "support/waiting.h"
#include "support/xinput.h"

#include <QProcess>

#include <gtest/gtest.h>

// Runs on a 3840 x 2160 Xvfb with IceWM. The program runs at a device pixel
// ratio of 2 (QT_SCALE_FACTOR) and of 1.5 (the X resource Xft.dpi at 144, as a
// desktop's scaling sets it); every designed size is in logical pixels.
namespace {

using korvane::launcher::BrowserPane;
using korvane::launcher::LauncherSize;

const QRect Transparent(20, 20, 100, 100); // a hole in the test artwork
const QColor Artwork(30, 60, 120);
const QPoint CloseButton = korvane::launcher::CloseButtonAt + QPoint(14, 15);

QByteArray testArtwork()
{
    QImage image(LauncherSize, QImage::Format_ARGB32);
    image.fill(Artwork);
    for (int y = Transparent.top(); y <= Transparent.bottom(); ++y) {
        for (int x = Transparent.left(); x <= Transparent.right(); ++x)
            image.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
    return pngBytes(image);
}

bool near(QRgb a, QColor b)
{
    return qAbs(qRed(a) - b.red()) < 12 && qAbs(qGreen(a) - b.green()) < 12
        && qAbs(qBlue(a) - b.blue()) < 12;
}

bool magenta(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) > 200;
}

void setXftDpi(int dpi)
{
    QProcess xrdb;
    xrdb.start("xrdb", {"-merge"});
    xrdb.write(QStringLiteral("Xft.dpi: %1\n").arg(dpi).toUtf8());
    xrdb.closeWriteChannel();
    if (!xrdb.waitForFinished() || xrdb.exitCode() != 0)
        throw std::runtime_error("xrdb failed");
}

struct Scaling
{
    const char *name;
    qreal ratio;
    const char *scaleFactor; // QT_SCALE_FACTOR, or null
    int xftDpi;
};

class HighDensity : public testing::TestWithParam<Scaling>
{
protected:
    void SetUp() override
    {
        setXftDpi(GetParam().xftDpi);
        game.installation.writeFile("Resource/Login.png", testArtwork());
        ASSERT_NO_FATAL_FAILURE(game.startPlainGame([](QProcessEnvironment &environment) {
            environment.remove("QT_SCALE_FACTOR");
            if (GetParam().scaleFactor)
                environment.insert("QT_SCALE_FACTOR", GetParam().scaleFactor);
        }));
    }

    void TearDown() override { setXftDpi(96); }

    // A logical point of the launcher on the screen: the centre of its device pixel.
    QPoint device(QPoint logical) { return QPointF(QPointF(logical) * ratio()).toPoint(); }
    qreal ratio() { return GetParam().ratio; }

    bool ours(QPoint point)
    {
        const unsigned long window = xinput::windowUnderPointer(point);
        for (xcb_window_t own : game.x.viewableWindows(game.program->pid())) {
            if (own == window)
                return true;
        }
        return false;
    }

    PlayerSession game {GetParam().ratio};
};

TEST_P(HighDensity, TheLauncherLinesUpInDevicePixels)
{
    const xcb_window_t form1 = game.form1();
    const QRect launcher = game.x.geometry(form1);
    EXPECT_EQ(launcher.topLeft(), QPoint(0, 0));
    EXPECT_NEAR(launcher.width(), LauncherSize.width() * ratio(), 1);
    EXPECT_NEAR(launcher.height(), LauncherSize.height() * ratio(), 1);

    // The page pane sits in the artwork's frame: green inside, artwork outside.
    const QRect pane(
        device(BrowserPane.topLeft()), device(BrowserPane.bottomRight() + QPoint(1, 1)));
    ASSERT_TRUE(waitUntil([&] {
        const QImage screen = game.x.screenImage(launcher);
        return near(screen.pixel(pane.topLeft() + QPoint(1, 1)), Qt::green)
            && near(screen.pixel(pane.bottomRight() - QPoint(2, 2)), Qt::green)
            && near(screen.pixel(pane.topLeft() - QPoint(2, 2)), Artwork)
            && near(screen.pixel(pane.bottomRight() + QPoint(2, 2)), Artwork);
    })) << game.describe();

    // Not one magenta pixel of the colour key anywhere on the launcher.
    const QImage screen = game.x.screenImage(launcher);
    int magentaPixels = 0;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x)
            magentaPixels += magenta(screen.pixel(x, y));
    }
    EXPECT_EQ(magentaPixels, 0);
    // The artwork is drawn at its size times the ratio: its hole too.
    EXPECT_FALSE(near(screen.pixel(device(Transparent.center())), Artwork));
    EXPECT_TRUE(near(screen.pixel(device(Transparent.topLeft()) - QPoint(2, 2)), Artwork));

    // Presses: through the hole to what is beneath, on the artwork, the
    // button and the page to the launcher, right up to the hole's edges.
    EXPECT_FALSE(ours(device(Transparent.center())));
    EXPECT_FALSE(ours(device(Transparent.topLeft())));
    EXPECT_FALSE(ours(device(Transparent.bottomRight())));
    EXPECT_TRUE(ours(device(Transparent.topLeft()) - QPoint(1, 1)));
    EXPECT_TRUE(ours(device(Transparent.bottomRight() + QPoint(1, 1)) + QPoint(1, 1)));
    EXPECT_TRUE(ours(device({200, 300})));
    EXPECT_TRUE(ours(device(BrowserPane.center())));
    EXPECT_EQ(xinput::windowUnderPointer(device(CloseButton - QPoint(0, 8))), form1);

    // A press on the close button's visible pixels asks, as at scale 1.
    xinput::click(device(CloseButton));
    EXPECT_TRUE(waitUntil([&] { return game.titledWindow(QStringLiteral("退出确认")) != 0; }))
        << game.describe();
    xinput::key("Escape");
}

TEST_P(HighDensity, TheGameWindowFillsTheWorkAreaInItsSizeStates)
{
    const QRect workArea = game.x.workArea();
    ASSERT_NO_FATAL_FAILURE(game.enterPlainGame());
    auto filled = [&] {
        const QRect window = game.x.geometry(game.gameWindow());
        // At 1.5 a work area of an odd number of device pixels has no exact
        // logical size: one device pixel either way.
        return qAbs(window.left() - workArea.left()) <= 1
            && qAbs(window.top() - workArea.top()) <= 1
            && qAbs(window.width() - workArea.width()) <= 1
            && qAbs(window.height() - workArea.height()) <= 1;
    };
    ASSERT_TRUE(waitUntil(filled)) << game.describe();

    // The strip is 30 logical pixels high; the blue page starts below it.
    const int strip = qRound(30 * ratio());
    const int column = workArea.center().x();
    auto stripHeight = [&] {
        const QImage edge = game.x.screenImage(QRect(column, workArea.top(), 1, strip + 4));
        int blueFrom = -1;
        for (int y = 0; y < edge.height() && blueFrom < 0; ++y) {
            if (near(edge.pixel(0, y), Qt::blue))
                blueFrom = y;
        }
        return blueFrom;
    };
    ASSERT_TRUE(waitUntil([&] { return qAbs(stripHeight() - strip) <= 1; }))
        << "the page starts at device row " << stripHeight() << ", not " << strip;

    // Full screen on the strip: the page takes the whole work area.
    const QRect window = game.x.geometry(game.gameWindow());
    const auto layout = korvane::game::layoutStrip(
        qRound(window.width() / ratio()), qRound(window.height() / ratio()), 30, {});
    xinput::click(window.topLeft() + device({layout.fsLeft + 29, 15}));
    ASSERT_TRUE(waitUntil([&] { return stripHeight() == 0; })) << game.describe();
    EXPECT_TRUE(filled());

    // The page's own full screen covers the whole screen.
    ASSERT_TRUE(game.pressInGame(window.center())) << game.describe();
    EXPECT_TRUE(waitUntil([&] {
        return game.x.geometry(game.gameWindow()) == QRect(0, 0, 3840, 2160);
    })) << game.describe();
}

INSTANTIATE_TEST_SUITE_P(Scales, HighDensity,
    testing::Values(
        Scaling {"QT_SCALE_FACTOR_2", 2.0, "2", 96}, Scaling {"Xft_dpi_144", 1.5, nullptr, 144}),
    [](const testing::TestParamInfo<Scaling> &test) { return std::string(test.param.name); });

} // namespace
