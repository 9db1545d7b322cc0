#include "versionfile.h"

#include <QStringDecoder>

namespace korvane::updater {

std::optional<VersionOffer> parseVersionFile(const QByteArray &bytes)
{
    // Qt's decoders drop a leading byte-order mark unless told to keep it.
    QStringDecoder decoder(QStringDecoder::Utf8,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes);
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
