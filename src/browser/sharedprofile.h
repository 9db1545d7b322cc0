#pragma once

class QWebEngineProfile;

namespace korvane {

// The one browser profile of both panes: cookies and HTTP cache on disk (XDG
// data and cache locations), so that the login made in the launcher's page is
// the game page's login too. Created on first use.
QWebEngineProfile *sharedProfile();

// Destroys the profile; call once every page that used it is gone.
void releaseSharedProfile();

} // namespace korvane
