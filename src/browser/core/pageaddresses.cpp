#include "pageaddresses.h"

namespace korvane {
namespace {

bool schemeIn(const QUrl &url, std::initializer_list<QLatin1String> schemes)
{
    const QString scheme = url.scheme();
    for (QLatin1String allowed : schemes) {
        if (scheme == allowed)
            return true;
    }
    return false;
}

} // namespace

bool pageMayReach(const QUrl &url)
{
    return url.isValid()
        && schemeIn(url,
            {QLatin1String("http"), QLatin1String("https"), QLatin1String("about"),
                QLatin1String("data"), QLatin1String("blob")});
}

bool opensOutside(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
        && schemeIn(url, {QLatin1String("http"), QLatin1String("https")});
}

bool committedWithoutAsking(const QUrl &url)
{
    return schemeIn(url, {QLatin1String("about")});
}

} // namespace korvane
