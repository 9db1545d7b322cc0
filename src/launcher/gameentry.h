#pragma once

#include <QString>

namespace korvane::launcher {

// Whether a navigation of the launcher page hands over to the game window:
// the address contains the entry text (case-sensitive; an empty text is found
// in every address), and only once the game window exists.
bool entersGame(const QString &url, const QString &enterText, bool gameWindowExists);

} // namespace korvane::launcher
