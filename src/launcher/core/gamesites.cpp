#include "gamesites.h"

#include <QHostAddress>
#include <QUrl>

#include <libpsl.h>

namespace korvane::launcher {
namespace {

const psl_ctx_t *publicSuffixes()
{
    // The system's list when it has one newer than the library's own copy.
    static const psl_ctx_t *const suffixes = [] {
        const psl_ctx_t *latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return suffixes;
}

bool isAddress(const QString &host)
{
    return !QHostAddress(host).isNull();
}

// A host in one spelling: an IP address in its canonical form, a name in
// lower case ASCII without a trailing dot; empty when it is neither.
QString normalHost(const QString &host)
{
    const QString trimmed = host.trimmed();
    const QHostAddress address(trimmed);
    if (!address.isNull())
        return address.toString();
    QString ascii = QString::fromLatin1(QUrl::toAce(trimmed));
    if (ascii.endsWith(u'.'))
        ascii.chop(1);
    return ascii.toLower();
}

// An operator may write a site as an address; its host is the site.
QString listedHost(const QString &entry)
{
    const QString trimmed = entry.trimmed();
    return normalHost(trimmed.contains(QLatin1String("://")) ? QUrl(trimmed).host() : trimmed);
}

bool onSite(const QString &host, const QString &site)
{
    if (host == site)
        return true;
    return !isAddress(site) && host.endsWith(u'.' + site);
}

} // namespace

QString siteOfHost(const QString &host)
{
    const QString normal = normalHost(host);
    if (normal.isEmpty() || isAddress(normal))
        return normal;
    // The answer points into the name it was given.
    const QByteArray name = normal.toLatin1();
    const char *registrable = psl_registrable_domain(publicSuffixes(), name.constData());
    return registrable ? QString::fromLatin1(registrable) : normal;
}

GameSites::GameSites(const QString &homepage, const QString &listed)
{
    const QString home = siteOfHost(QUrl(homepage).host());
    if (!home.isEmpty())
        m_sites.append(home);
    for (const QString &entry : listed.split(u';', Qt::SkipEmptyParts)) {
        if (entry.trimmed().isEmpty())
            continue;
        m_restricted = true;
        const QString host = listedHost(entry);
        // A public suffix would let every site under it in.
        if (host.isEmpty()
            || (!isAddress(host)
                && psl_is_public_suffix2(publicSuffixes(), host.toLatin1().constData(),
                    PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE)))
            m_ignored.append(entry.trimmed());
        else if (!m_sites.contains(host))
            m_sites.append(host);
    }
    if (!m_restricted)
        m_sites.clear();
}

bool GameSites::allows(const QUrl &url) const
{
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    if (!restricted())
        return true;
    const QString host = normalHost(url.host());
    if (host.isEmpty())
        return false;
    for (const QString &site : m_sites) {
        if (onSite(host, site))
            return true;
    }
    return false;
}

} // namespace korvane::launcher
