#include "base/error.h"
#include "base/picturefile.h"
#include "launcher/core/artwork.h"
#include "launcher/core/backdrop.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvane::launcher;

namespace {

TEST(ArtworkLoading, GivesThePictureWithTheBackdropAndItsVisiblePixels)
{
    QTemporaryDir dir;
    // Opaque on the left, see-through on the right: the backdrop's visible
    // pixels are the left half only, and none of the margin beyond the picture.
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x)
            image.setPixel(x, y, qRgba(10, 20, 30, 200));
    }
    const QString path = dir.filePath("Login.png");
    ASSERT_TRUE(image.save(path, "PNG"));

    const LauncherArtwork artwork = ArtworkLoading(path).take();

    EXPECT_EQ(artwork.picture, korvane::loadPngPicture(path));
    EXPECT_EQ(artwork.backdrop, buildBackdrop(artwork.picture));
    EXPECT_EQ(artwork.backdropPixels, QRegion(0, 0, 100, 100));
}

TEST(ArtworkLoading, ABadPictureRaisesItsErrorWhenTakenAndNeverWhenLeft)
{
    QTemporaryDir dir;
    QFile text(dir.filePath("text.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();

    for (const QString &name : {QStringLiteral("absent.png"), QStringLiteral("text.png")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        std::string expected;
        try {
            korvane::loadPngPicture(path);
        } catch (const korvane::Error &error) {
            expected = error.what();
        }
        ASSERT_FALSE(expected.empty());

        ArtworkLoading loading(path);
        try {
            loading.take();
            ADD_FAILURE() << "no error raised";
        } catch (const korvane::Error &error) {
            EXPECT_EQ(error.what(), expected);
        }
        // A start that fails before the picture is taken leaves the loading
        // behind untaken: it must end quietly.
        {
            ArtworkLoading untaken(path);
        }
    }
}

} // namespace
