#pragma once

#include <QString>
#include <QStringList>

class QUrl;

namespace korvane::launcher {

// The sites an entry into the game may lead to: the home page's own site and
// those the operator lists in GameSites. An address is on a site when its
// host is the site or a host under it; a site is a registrable domain (from
// the public suffix list), a host name, or an IP address. No list means no
// restriction, as before the key existed.
class GameSites
{
public:
    GameSites(const QString &homepage, const QString &listed);

    bool restricted() const { return m_restricted; }
    // Only http and https addresses have a site; any other address is on none.
    bool allows(const QUrl &url) const;
    // For the support log: the sites in force, the home page's first.
    QStringList sites() const { return m_sites; }
    // Listed entries that name no site (a public suffix such as "com", or
    // not a host at all), left out.
    QStringList ignored() const { return m_ignored; }

private:
    bool m_restricted = false;
    QStringList m_sites;
    QStringList m_ignored;
};

// The registrable domain of a host ("example.co.uk" for "a.b.example.co.uk"),
// or the host itself for an IP address or a host with no registrable domain
// (such as "localhost"); lower case, international names in their ASCII form.
QString siteOfHost(const QString &host);

} // namespace korvane::launcher
