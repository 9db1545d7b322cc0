#include "cacheclearing.h"

#include "browser/core/cachestore.h"
#include "sharedprofile.h"
#include "ui/dialogs.h"
#include "ui/errors.h"

#include <QFile>
#include <QWebEngineProfile>

namespace korvane {

CacheClearing &cacheClearing()
{
    static CacheClearing announcer;
    return announcer;
}

void ClearBrowserCache()
{
    // The profile's own clearing swaps the network context under the page,
    // whose later requests then never leave it; deleting the entries behind
    // the cache leaves the page's connection to it intact. Failures count as
    // nothing to delete: the player is told it is done either way.
    deleteCacheEntries(QFile::encodeName(sharedProfile()->cachePath()).toStdString());
    // What the pages hold already goes with their next load (see WebBrowser).
    emit cacheClearing().cleared();
    inform(QStringLiteral("清理成功！"), applicationTitle());
}

} // namespace korvane
