#include "commandline.h"

#include "executabledirectory.h"
#include "inifile.h"
#include "licensenotices.h"
#include "settings.h"
#include "supportlog.h"

#include <cstdio>

namespace korvane {

CommandLineRequest commandLineRequest(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--version"))
            return CommandLineRequest::PrintVersion;
        if (argument == QLatin1String("--help"))
            return CommandLineRequest::PrintHelp;
        if (argument == QLatin1String("--licenses"))
            return CommandLineRequest::PrintLicenses;
    }
    return CommandLineRequest::StartLauncher;
}

Versions readVersions(const QString &settingsPath)
{
    const IniFile file(settingsPath);
    return {file.ReadString(settings::VersionSection, settings::CurrentKey, {}),
        QStringLiteral(KORVANE_BUILD_VERSION)};
}

QString versionText(const Versions &versions)
{
    // An installation without a version says so instead of printing an empty
    // field the player would have to describe.
    const QString installed = versions.installed.isEmpty() ? QStringLiteral("(not set in conf.ini)")
                                                           : versions.installed;
    return QStringLiteral("Korvane launcher %1\nbuild %2\n").arg(installed, versions.build);
}

QString helpText(const Versions &versions, const QString &logPath)
{
    return versionText(versions)
        + QStringLiteral("\nUsage: korvane [--version | --help | --licenses]\n"
                         "\n"
                         "Without these options the launcher starts; it reads conf.ini beside\n"
                         "the program and needs an X11 display (XWayland in a Wayland session).\n"
                         "\n"
                         "  --version   print the installed and the build's version, then exit\n"
                         "  --help      print this text, then exit\n"
                         "  --licenses  print where the launcher's licence and the notices of\n"
                         "              the libraries it uses are, then exit\n"
                         "\n"
                         "Log for support: %1\n")
              .arg(logPath);
}

bool printRequestedInformation(const QStringList &arguments)
{
    QString text;
    switch (commandLineRequest(arguments)) {
    case CommandLineRequest::StartLauncher:
        return false;
    case CommandLineRequest::PrintVersion:
        text = versionText(readVersions(settingsFilePath()));
        break;
    case CommandLineRequest::PrintHelp:
        text = helpText(readVersions(settingsFilePath()), supportLogPath());
        break;
    case CommandLineRequest::PrintLicenses:
        text = licenseNoticesText(executableDirectory());
        break;
    }
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
    return true;
}

} // namespace korvane
