#include "licensenotices.h"

#include <QFileInfo>

namespace korvane {

QString licenseNoticesText(const QString &programDirectory)
{
    const QString license = programDirectory + QStringLiteral("LICENSE");
    QString text = QFileInfo::exists(license)
        ? QStringLiteral("The launcher's licence: %1\n").arg(license)
        : QStringLiteral("The launcher's licence, LICENSE, is missing from %1\n")
              .arg(programDirectory);
    // A bundled runtime brings licenses/ with it; a launcher on the system's Qt
    // has none.
    const QString notices = programDirectory + QStringLiteral("licenses/");
    if (!QFileInfo::exists(notices + QStringLiteral("INDEX"))) {
        return text
            + QStringLiteral("Qt, Qt WebEngine and the other libraries it uses are the system's: "
                             "their notices are in /usr/share/doc/PACKAGE/copyright.\n");
    }
    return text
        + QStringLiteral(
            "The notices of Qt, Qt WebEngine and the other libraries it carries: %1\n"
            "  INDEX              each file, its Debian package, version and licences\n"
            "  NOTICE             how to replace the Qt libraries, and where the "
            "sources are\n"
            "  PACKAGE/copyright  each package's copyright and licence texts\n")
              .arg(notices);
}

} // namespace korvane
