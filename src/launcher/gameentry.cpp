#include "gameentry.h"

namespace korvane::launcher {

bool entersGame(const QString &url, const QString &enterText, bool gameWindowExists)
{
    return gameWindowExists && url.contains(enterText, Qt::CaseSensitive);
}

} // namespace korvane::launcher
