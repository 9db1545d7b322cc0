#include "gameentry.h"

#include "base/inifile.h"
#include "base/settings.h"

#include <QUrl>

namespace korvane::launcher {

QString entryText(const IniFile &settings)
{
    return settings.ReadString(
        settings::UrlSection, settings::EnterGameKey, settings::DefaultEnterGame);
}

bool entersGame(const QUrl &url, const QString &enterText, bool gameWindowExists)
{
    if (!gameWindowExists)
        return false;
    const QByteArray engineForm = url.toEncoded();
    const QString encoded = QString::fromLatin1(engineForm);
    const QString decoded = QUrl::fromPercentEncoding(engineForm);
    return encoded.contains(enterText, Qt::CaseSensitive)
        || decoded.contains(enterText, Qt::CaseSensitive);
}

} // namespace korvane::launcher
