#pragma once

#include <QImage>
#include <QRegion>
#include <QString>

#include <future>

namespace korvane::launcher {

// The launcher picture and the backdrop drawn from it, with the backdrop's
// pixels whose alpha is above 0.
struct LauncherArtwork
{
    QImage picture;
    QImage backdrop;
    QRegion backdropPixels;
};

// Loads the launcher picture and draws the backdrop on a thread of its own, so
// that the work overlaps the page engine's start instead of following it.
// take() waits for the result; a picture that cannot be loaded raises its
// error there, where loading it in place would have raised it.
class ArtworkLoading
{
public:
    explicit ArtworkLoading(const QString &picturePath);

    LauncherArtwork take();

private:
    std::future<LauncherArtwork> m_result;
};

} // namespace korvane::launcher
