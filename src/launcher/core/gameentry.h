#pragma once

#include <QString>

namespace korvane {
class IniFile;
}

namespace korvane::launcher {

// The entry text from the settings: "blank" when EnterGame is missing, and
// empty (entering on every navigation) when it is present with no value.
QString entryText(const IniFile &settings);

// Whether a navigation of the launcher page hands over to the game window:
// the address contains the entry text (case-sensitive; an empty text is found
// in every address), and only once the game window exists.
bool entersGame(const QString &url, const QString &enterText, bool gameWindowExists);

} // namespace korvane::launcher
