#include "artwork.h"

#include "backdrop.h"
#include "base/picturefile.h"

namespace korvane::launcher {

ArtworkLoading::ArtworkLoading(const QString &picturePath)
    : m_result(std::async(std::launch::async, [picturePath] {
        LauncherArtwork artwork;
        artwork.picture = loadPngPicture(picturePath);
        artwork.backdrop = buildBackdrop(artwork.picture);
        artwork.backdropPixels = visiblePixels(artwork.backdrop);
        return artwork;
    }))
{ }

LauncherArtwork ArtworkLoading::take()
{
    return m_result.get();
}

} // namespace korvane::launcher
