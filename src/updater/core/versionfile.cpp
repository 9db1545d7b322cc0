#include "versionfile.h"

#include "base/textdecoding.h"

namespace korvane::updater {

std::optional<VersionOffer> parseVersionFile(const QByteArray &bytes)
{
    // Operators write this file with the same editors as conf.ini, so it is
    // read by the same rule. A byte-order mark picks the decoding and still
    // belongs to the version, as it always has: such a file offers a version
    // that never equals the installed one.
    QString text = decodeSettingsText(bytes);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xEF\xBB\xBF"))
        text.prepend(QChar(QChar::ByteOrderMark));
    const qsizetype lineFeed = text.indexOf(u'\n');
    if (lineFeed < 0)
        return std::nullopt;
    return VersionOffer {text.left(lineFeed), text.mid(lineFeed + 1)};
}

std::string serverAddress(const QString &updaterServer, const QString &path)
{
    return (updaterServer + u'/' + path).toStdString();
}

} // namespace korvane::updater
