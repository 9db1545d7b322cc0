#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

namespace korvane::updater {

// What the update server's version file offers: its first line is the
// version, the rest the setup program's path below the server's address.
struct VersionOffer
{
    QString version;
    QString setupPath;
};

// The bytes are decoded as conf.ini is: a byte-order mark decides and is
// dropped, else UTF-8 when they are valid UTF-8, else GB18030. The first line
// feed splits the text; a carriage return right before it ends the version's
// line too, and the line ends at the path's end go. Nothing else is touched:
// blanks and inner line ends stay where they are. A text without a line feed
// offers nothing.
std::optional<VersionOffer> parseVersionFile(const QByteArray &bytes);

// An address below the update server: the server's address, "/", the path,
// joined as they are, so a server address ending in "/" gives "//".
std::string serverAddress(const QString &updaterServer, const QString &path);

} // namespace korvane::updater
