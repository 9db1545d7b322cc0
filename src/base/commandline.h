#pragma once

#include <QString>
#include <QStringList>

namespace korvane {

// What the arguments after the program's name ask for. Only --version, --help
// and --licenses are read, and the first of them decides; every other argument
// is left to start the launcher as before, as a menu entry or a script may pass
// one.
enum class CommandLineRequest { StartLauncher, PrintVersion, PrintHelp, PrintLicenses };

CommandLineRequest commandLineRequest(const QStringList &arguments);

struct Versions
{
    QString installed; // conf.ini's [Version] Current, as the updater reads it
    QString build; // the version this program was built as
};

// The version the settings file beside the program names, and the build's.
Versions readVersions(const QString &settingsPath);

// What --version prints: one line per version, ending in a line break.
QString versionText(const Versions &versions);
// What --help prints: the versions, the usage and where the log is.
QString helpText(const Versions &versions, const QString &logPath);

// Answers --version, --help and --licenses on standard output, from the files
// beside the program and without a display; false when the arguments ask for the
// launcher instead.
bool printRequestedInformation(const QStringList &arguments);

} // namespace korvane
