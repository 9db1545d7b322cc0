#pragma once

#include <QString>

class QUrl;

namespace korvane {
class IniFile;
}

namespace korvane::launcher {

// The entry text from the settings: "blank" when EnterGame is missing, and
// empty (entering on every navigation) when it is present with no value.
QString entryText(const IniFile &settings);

// Whether a navigation of the launcher page hands over to the game window:
// the address contains the entry text (case-sensitive; an empty text is found
// in every address), and only once the game window exists. The address is
// searched as the engine gives it, percent-encoded, and decoded, so that an
// operator may write "%20" or a blank, escapes or the characters they stand for.
bool entersGame(const QUrl &url, const QString &enterText, bool gameWindowExists);

} // namespace korvane::launcher
