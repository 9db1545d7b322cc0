#pragma once

#include "gamesites.h"

#include <QString>

class QUrl;

namespace korvane {
class IniFile;
}

namespace korvane::launcher {

// Where a navigation of the launcher page would show its address.
enum class NavigationPlace { Page, Frame, NewWindow };

// What the launcher does with a navigation of its page.
enum class EntryDecision {
    // The page's own business: it goes on where it was headed.
    CarryOn,
    // Cancelled in the page, and loaded in the game window instead.
    Enter,
    // Cancelled: an entry address that may not reach the game window (not
    // on the web, or off the game sites).
    RefuseOffSite,
    // Cancelled: the game window is the player's, and the hidden launcher
    // page may not replace its game.
    RefuseWhileInGame,
};

struct LauncherState
{
    bool gameWindowExists;
    // From an entry until the launcher is shown again for server selection:
    // the game window is the player's, minimised or in the tray or not, and
    // the hidden launcher page may not replace its game.
    bool inGame;
};

// Which navigations of the launcher page hand over to the game window.
class EntryRule
{
public:
    EntryRule(const QString &enterText, GameSites sites);
    // EnterGame, Homepage and GameSites from conf.ini. The entry text is
    // "blank" when EnterGame is missing, and empty (entering on every
    // navigation) when it is present with no value.
    static EntryRule fromSettings(const IniFile &settings);

    // A navigation enters when its address contains the entry text
    // (case-sensitive; an empty text is found in every address) and only once
    // the game window exists and while not in the game. The address is searched
    // as the engine gives it, percent-encoded, and decoded, so that an
    // operator may write "%20" or a blank, escapes or the characters they
    // stand for. Only http and https addresses on the game sites reach the
    // game window, and the engine's empty page while no sites are listed:
    // an entry address elsewhere stays in its frame, or is refused to the
    // page and to a new window.
    EntryDecision decide(const QUrl &url, NavigationPlace place, LauncherState state) const;

    const QString &enterText() const { return m_enterText; }
    const GameSites &sites() const { return m_sites; }

private:
    bool containsEntryText(const QUrl &url) const;

    QString m_enterText;
    GameSites m_sites;
};

} // namespace korvane::launcher
