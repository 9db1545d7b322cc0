// The input is the body of the update server's version file.

#include "updater/core/versionfile.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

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

bool isLineEnds(QStringView text)
{
    for (QChar c : text) {
        if (c != u'\n' && c != u'\r')
            return false;
    }
    return true;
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
    require(!offer->version.contains(u'\n'));
    require(!offer->setupPath.endsWith(u'\n') && !offer->setupPath.endsWith(u'\r'));

    // Valid UTF-8 after its mark, if any, comes back as it was but for the
    // line ends that the editor added: one CR before the first line feed, and
    // those after the path.
    const QByteArray unmarked = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    if (isUtf8(unmarked)) {
        const QString text = QString::fromUtf8(unmarked);
        const qsizetype lineFeed = text.indexOf(u'\n');
        const bool crLf = lineFeed > 0 && text.at(lineFeed - 1) == u'\r';
        require(offer->version == text.left(crLf ? lineFeed - 1 : lineFeed));
        const QStringView rest = QStringView(text).mid(lineFeed + 1);
        require(rest.startsWith(offer->setupPath));
        require(isLineEnds(rest.mid(offer->setupPath.size())));
    }

    const QString server = QStringLiteral("http://u.example/base");
    const std::string address = serverAddress(server, offer->setupPath);
    require(address.rfind("http://u.example/base/", 0) == 0);
    return 0;
}
