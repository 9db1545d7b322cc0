#include "gameentry.h"

#include "app/core/inifile.h"
#include "app/core/settings.h"

namespace korvane::launcher {

QString entryText(const IniFile &settings)
{
    return settings.ReadString(
        settings::UrlSection, settings::EnterGameKey, settings::DefaultEnterGame);
}

bool entersGame(const QString &url, const QString &enterText, bool gameWindowExists)
{
    return gameWindowExists && url.contains(enterText, Qt::CaseSensitive);
}

} // namespace korvane::launcher
