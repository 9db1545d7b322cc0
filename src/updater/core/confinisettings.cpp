/*
 * Builds a new IniFile for every read and copies three strings out of it; the object keeps only
 * the directory, to which the file name is joined with no separator put in between.
 */
#include "confinisettings.h"

#include "base/inifile.h"
#include "base/settings.h"

namespace korvane::updater {

ConfIniSettings::ConfIniSettings(QString programDirectory)
    : m_programDirectory(std::move(programDirectory))
{ }

UpdateSettings ConfIniSettings::read()
{
    const IniFile file(m_programDirectory + settings::FileName);
    UpdateSettings values;
    values.versionFile = file.ReadString(settings::UrlSection, settings::VersionFileKey, {});
    values.updaterServer = file.ReadString(settings::UrlSection, settings::UpdaterServerKey, {});
    values.current = file.ReadString(settings::VersionSection, settings::CurrentKey, {});
    return values;
}

} // namespace korvane::updater
