#include "gameentry.h"

#include "base/inifile.h"
#include "base/settings.h"

#include <QUrl>

namespace korvane::launcher {
namespace {

bool isEmptyPage(const QUrl &url)
{
    return url.scheme() == QLatin1String("about") && url.path() == QLatin1String("blank");
}

} // namespace

EntryRule::EntryRule(const QString &enterText, GameSites sites)
    : m_enterText(enterText)
    , m_sites(std::move(sites))
{ }

EntryRule EntryRule::fromSettings(const IniFile &settings)
{
    using namespace settings;
    return EntryRule(settings.ReadString(UrlSection, EnterGameKey, DefaultEnterGame),
        GameSites(settings.ReadString(UrlSection, HomepageKey, DefaultHomepage),
            settings.ReadString(UrlSection, GameSitesKey, {})));
}

bool EntryRule::containsEntryText(const QUrl &url) const
{
    const QByteArray engineForm = url.toEncoded();
    const QString encoded = QString::fromLatin1(engineForm);
    const QString decoded = QUrl::fromPercentEncoding(engineForm);
    return encoded.contains(m_enterText, Qt::CaseSensitive)
        || decoded.contains(m_enterText, Qt::CaseSensitive);
}

EntryDecision EntryRule::decide(const QUrl &url, NavigationPlace place, LauncherState state) const
{
    if (!state.gameWindowExists || !containsEntryText(url))
        return EntryDecision::CarryOn;
    if (state.inGame)
        return EntryDecision::RefuseWhileInGame;
    // The empty page shows nothing, and entered before sites could be listed.
    if (m_sites.allows(url) || (!m_sites.restricted() && isEmptyPage(url)))
        return EntryDecision::Enter;
    return place == NavigationPlace::Frame ? EntryDecision::CarryOn : EntryDecision::RefuseOffSite;
}

} // namespace korvane::launcher
