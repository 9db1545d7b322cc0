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
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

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
    return QStringLiteral("start: launcher %1 (build %2), Qt %3, engine Qt WebEngine %4 "
                          "(Chromium %5), desktop %6, tray %7, scale %8, language %9, "
                          "Qt translations: %10")
        .arg(versions.installed.isEmpty() ? QStringLiteral("(none)") : versions.installed,
            versions.build, QString::fromLatin1(qVersion()),
            QString::fromLatin1(qWebEngineVersion()),
            QString::fromLatin1(qWebEngineChromiumVersion()), desktop,
            QSystemTrayIcon::isSystemTrayAvailable() ? QStringLiteral("yes") : QStringLiteral("no"),
            QString::number(screen ? screen->devicePixelRatio() : 1.0), QLocale::system().name(),
            catalogues.isEmpty() ? QStringLiteral("none") : catalogues.join(u' '));
}

// Which sites an entry into the game may lead to, as the operator set them.
QString gameSitesFacts(const launcher::GameSites &sites)
{
    if (!sites.restricted())
        return QStringLiteral("GameSites unset: every site may enter the game");
    QString facts = QStringLiteral("GameSites=%1").arg(sites.sites().join(u';'));
    if (!sites.ignored().isEmpty()) {
        facts += QStringLiteral(" (ignored, naming no site of their own: %1)")
                     .arg(sites.ignored().join(u';'));
    }
    return facts;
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
    const launcher::EntryRule entry = launcher::EntryRule::fromSettings(file);
    return QStringLiteral("settings: %1: Homepage=%2 EnterGame=%3 %4 VersionFile=%5 "
                          "UpdaterServer=%6 Current=%7")
        .arg(path, address(UrlSection, HomepageKey, DefaultHomepage), entry.enterText(),
            gameSitesFacts(entry.sites()), address(UrlSection, VersionFileKey, {}),
            address(UrlSection, UpdaterServerKey, {}),
            file.ReadString(VersionSection, CurrentKey, {}));
}

} // namespace

void logStart(const QList<QTranslator *> &translations)
{
    logEvent(startFacts(translations));
    logEvent(settingsFacts());
}

} // namespace korvane
