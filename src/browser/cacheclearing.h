#pragma once

#include <QObject>

namespace korvane {

// Tells the browser panes that the cache was cleared, so that each page
// loads what it held again.
class CacheClearing : public QObject
{
    Q_OBJECT

signals:
    void cleared();
};

// The one announcer of the run.
CacheClearing &cacheClearing();

// Empties the shared browser profile's HTTP cache, keeping every cookie, and
// tells the player it is done. The page shown is left as it is.
void ClearBrowserCache();

} // namespace korvane
