#include "launcher/core/backdrop.h"

#include <gtest/gtest.h>

using namespace korvane::launcher;

namespace {

QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

TEST(Backdrop, IsTheLauncherSizePremultipliedWithThePictureAtItsOwnSize)
{
    struct Case
    {
        QSize picture;
        QPoint inside;
        QPoint outside; // (-1, -1) when the picture covers everything
    };
    const Case cases[] = {
        {{1065, 671}, {1064, 670}, {-1, -1}},
        {{1000, 600}, {999, 599}, {1000, 300}},
        {{1000, 600}, {500, 599}, {500, 600}},
        {{1200, 800}, {1064, 670}, {-1, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height());
        const QImage backdrop = buildBackdrop(filled(c.picture, QColor(255, 0, 0, 128)));
        EXPECT_EQ(backdrop.size(), QSize(1065, 671));
        EXPECT_EQ(backdrop.format(), QImage::Format_ARGB32_Premultiplied);
        const QRgb covered = backdrop.pixel(c.inside);
        EXPECT_EQ(qAlpha(covered), 128);
        EXPECT_NEAR(qRed(covered), 128, 1) << "colour is premultiplied by alpha";
        EXPECT_EQ(qGreen(covered), 0);
        if (c.outside.x() >= 0) {
            EXPECT_EQ(backdrop.pixel(c.outside), 0u) << "margin stays fully transparent";
        }
    }
}

TEST(BackdropRegion, CutsHolesAndGivesBackWhatIsCutTwice)
{
    struct Case
    {
        const char *name;
        QRect browser, minimize, close;
        QPoint point;
        bool inRegion;
    };
    const QRect browser(315, 186, 560, 340), minimize(878, 170, 27, 27), close(904, 178, 29, 30);
    const Case cases[] = {
        {"artwork corner", browser, minimize, close, {0, 0}, true},
        {"far corner", browser, minimize, close, {1064, 670}, true},
        {"outside the launcher", browser, minimize, close, {1065, 671}, false},
        {"inside the page", browser, minimize, close, {400, 300}, false},
        {"page's last pixel", browser, minimize, close, {874, 525}, false},
        {"just right of the page", browser, minimize, close, {875, 300}, true},
        {"close button centre", browser, minimize, close, {918, 193}, false},
        {"close button box corner, outside its ellipse", browser, minimize, close, {904, 178},
            true},
        {"minimise button centre", browser, minimize, close, {891, 183}, false},
        {"button over the page: cut twice", QRect(100, 100, 200, 200), QRect(150, 150, 40, 40),
            QRect(600, 100, 20, 20), {170, 170}, true},
        {"page outside the button", QRect(100, 100, 200, 200), QRect(150, 150, 40, 40),
            QRect(600, 100, 20, 20), {120, 120}, false},
        {"all three over one point", QRect(100, 100, 200, 200), QRect(150, 150, 40, 40),
            QRect(150, 150, 40, 40), {170, 170}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(backdropRegion(c.browser, c.minimize, c.close).contains(c.point), c.inRegion);
    }
}

TEST(VisiblePixels, AreExactlyThePixelsWithAlphaAboveZero)
{
    QImage image(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = ((x * 7 + y * 13) % 5 == 0) ? 0 : ((x + y) % 3 == 0 ? 1 : 255);
            image.setPixel(x, y, qRgba(10, 20, 30, alpha));
        }
    }
    // Equal rows next to each other end up in one band.
    for (int x = 0; x < image.width(); ++x)
        image.setPixel(x, 22, image.pixel(x, 21));

    const QPoint offset(5, 9);
    const QRegion region = visiblePixels(image, offset);
    for (int y = -1; y <= image.height(); ++y) {
        for (int x = -1; x <= image.width(); ++x) {
            const bool visible = image.rect().contains(x, y) && qAlpha(image.pixel(x, y)) > 0;
            EXPECT_EQ(region.contains(QPoint(x, y) + offset), visible) << x << "," << y;
        }
    }
}

TEST(VisiblePixels, FullyTransparentPictureHasNone)
{
    EXPECT_TRUE(visiblePixels(filled({20, 20}, Qt::transparent)).isEmpty());
}

} // namespace
