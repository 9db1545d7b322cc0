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

    // Outside UTF-16, a line feed is the byte 0x0A whatever the decoding, and
    // no broken sequence before it may swallow it.
    if (!bytes.startsWith("\xFF\xFE"))
        require(offer.has_value() == bytes.contains('\n'));
    if (!offer)
        return 0;

    // Valid UTF-8 comes back byte for byte, line ends included. (A mark is
    // the decoding's choice; what follows it is left to the settings reader's
    // own fuzz target.)
    if (isUtf8(bytes) && !bytes.startsWith("\xEF\xBB\xBF"))
        require((offer->version + u'\n' + offer->setupPath).toUtf8() == bytes);

    const QString server = QStringLiteral("http://u.example/base");
    const std::string address = serverAddress(server, offer->setupPath);
    require(address.rfind("http://u.example/base/", 0) == 0);
    return 0;
}
