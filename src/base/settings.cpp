#include "settings.h"

#include "executabledirectory.h"

namespace korvane {

QString settingsFilePath()
{
    return programFilePath(settings::FileName);
}

} // namespace korvane
