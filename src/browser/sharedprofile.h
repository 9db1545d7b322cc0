#pragma once

class QWebEngineProfile;

namespace korvane {

// The one browser profile of both panes: cookies and HTTP cache on disk (XDG
// data and cache locations), so that the login made in the launcher's page is
// the game page's login too. Created on first use. Launchers running side by
// side each take a store of their own ("korvane", then "korvane-2", ...),
// held until releaseSharedProfile or the end of the run.
QWebEngineProfile *sharedProfile();

// Destroys the profile; call once every page that used it is gone.
void releaseSharedProfile();

} // namespace korvane
