// The input is the body of the update server's version file.

#include "updater/core/versionfile.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void require(bool condition)
{
    // abort() makes libFuzzer keep the input as a finding.
    if (!condition)
        std::abort();
}

// Keeps a leading byte-order mark as a character, as the reader must.
QString decoded(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace korvane::updater;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto offer = parseVersionFile(bytes);

    const qsizetype lineFeed = bytes.indexOf('\n');
    require(offer.has_value() == (lineFeed >= 0));
    if (!offer)
        return 0;

    // Splitting at the first line feed and decoding must not depend on the
    // order: a broken sequence never swallows the line feed or moves it.
    require(offer->version == decoded(bytes.left(lineFeed)));
    require(offer->setupPath == decoded(bytes.mid(lineFeed + 1)));
    // Nothing is touched: valid text comes back byte for byte, mark and line ends included.
    if (isUtf8(bytes))
        require((offer->version + u'\n' + offer->setupPath).toUtf8() == bytes);

    const QString server = QStringLiteral("http://u.example/base");
    const std::string address = serverAddress(server, offer->setupPath);
    require(address.rfind("http://u.example/base/", 0) == 0);
    return 0;
}
