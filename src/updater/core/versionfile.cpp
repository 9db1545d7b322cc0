#include "versionfile.h"

#include "base/textdecoding.h"

namespace korvane::updater {
namespace {

// Editors on Windows end lines in CR LF, and most end the last line too.
QString withoutFinalLineEnds(QString text)
{
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

} // namespace

std::optional<VersionOffer> parseVersionFile(const QByteArray &bytes)
{
    // Operators write this file with the same editors as conf.ini, so it is
    // read by the same rule, which drops a byte-order mark.
    const QString text = decodeSettingsText(bytes);
    const qsizetype lineFeed = text.indexOf(u'\n');
    if (lineFeed < 0)
        return std::nullopt;
    QString version = text.left(lineFeed);
    if (version.endsWith(u'\r'))
        version.chop(1);
    // No address can hold a line end (the HTTP client refuses it), so cutting
    // them off the end turns a path that never downloaded into the one meant
    // and changes none that did.
    return VersionOffer {version, withoutFinalLineEnds(text.mid(lineFeed + 1))};
}

std::string serverAddress(const QString &updaterServer, const QString &path)
{
    return (updaterServer + u'/' + path).toStdString();
}

} // namespace korvane::updater
