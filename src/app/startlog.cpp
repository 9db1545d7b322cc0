#include "startlog.h"

#include "base/commandline.h"
#include "base/inifile.h"
#include "base/logrules.h"
#include "base/settings.h"
#include "base/supportlog.h"
#include "launcher/core/gameentry.h"
#include "platform/core/platformrequest.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTranslator>

#include <cstdlib>

namespace korvane {
namespace {

QString startFacts(const QList<QTranslator *> &translations)
{
    const Versions versions = readVersions(settingsFilePath());
    const QString desktop
        = isWaylandSession(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"))
        ? QStringLiteral("XWayland")
        : QStringLiteral("X11");
    const QScreen *screen = QGuiApplication::primaryScreen();
    QStringList catalogues;
    for (const QTranslator *translator : translations)
        catalogues.append(QFileInfo(translator->filePath()).fileName());
    return QStringLiteral("start: launcher %1 (build %2), Qt %3, desktop %4, tray %5, scale %6, "
                          "language %7, Qt translations: %8")
        .arg(versions.installed.isEmpty() ? QStringLiteral("(none)") : versions.installed,
            versions.build, QString::fromLatin1(qVersion()), desktop,
            QSystemTrayIcon::isSystemTrayAvailable() ? QStringLiteral("yes") : QStringLiteral("no"),
            QString::number(screen ? screen->devicePixelRatio() : 1.0), QLocale::system().name(),
            catalogues.isEmpty() ? QStringLiteral("none") : catalogues.join(u' '));
}

QString settingsFacts()
{
    using namespace settings;
    const QString path = settingsFilePath();
    if (!QFileInfo::exists(path))
        return QStringLiteral("settings: no %1, defaults used").arg(path);
    const IniFile file(path);
    const auto address = [&](const QString &section, const QString &key, const QString &fallback) {
        return supportlog::loggableAddress(file.ReadString(section, key, fallback));
    };
    return QStringLiteral("settings: %1: Homepage=%2 EnterGame=%3 VersionFile=%4 "
                          "UpdaterServer=%5 Current=%6")
        .arg(path, address(UrlSection, HomepageKey, DefaultHomepage), launcher::entryText(file),
            address(UrlSection, VersionFileKey, {}), address(UrlSection, UpdaterServerKey, {}),
            file.ReadString(VersionSection, CurrentKey, {}));
}

} // namespace

void logStart(const QList<QTranslator *> &translations)
{
    logEvent(startFacts(translations));
    logEvent(settingsFacts());
}

} // namespace korvane
