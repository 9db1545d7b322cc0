#include "bundledqt.h"

#include "executabledirectory.h"

#include <QFile>
#include <QtGlobal>

namespace korvane {

void keepToBundledQt()
{
    if (!QFile::exists(programFilePath(QStringLiteral("qt.conf"))))
        return;
    for (const char *variable : {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH",
             "QTWEBENGINEPROCESS_PATH", "QTWEBENGINE_RESOURCES_PATH", "QTWEBENGINE_LOCALES_PATH",
             "QTWEBENGINE_DICTIONARIES_PATH"})
        qunsetenv(variable);
}

} // namespace korvane
