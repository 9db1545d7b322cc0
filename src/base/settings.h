#pragma once

#include <QString>

namespace korvane {

// conf.ini's sections, keys and defaults, shared by the launcher and the updater.
namespace settings {

inline const QString FileName = QStringLiteral("conf.ini");

inline const QString UrlSection = QStringLiteral("URL");
inline const QString HomepageKey = QStringLiteral("Homepage");
inline const QString EnterGameKey = QStringLiteral("EnterGame");
// The sites an entry into the game may lead to, besides the home page's own.
inline const QString GameSitesKey = QStringLiteral("GameSites");
inline const QString VersionFileKey = QStringLiteral("VersionFile");
inline const QString UpdaterServerKey = QStringLiteral("UpdaterServer");

inline const QString VersionSection = QStringLiteral("Version");
inline const QString CurrentKey = QStringLiteral("Current");

// Opened when conf.ini names no home page.
inline const QString DefaultHomepage = QStringLiteral("https://www.hao123.com/");
inline const QString DefaultEnterGame = QStringLiteral("blank");

} // namespace settings

// Full path of conf.ini beside the executable.
QString settingsFilePath();

} // namespace korvane
