#include "executabledirectory.h"

#include <QFile>

namespace korvane {

QString executableDirectory()
{
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return executable.left(executable.lastIndexOf(u'/') + 1);
}

QString programFilePath(const QString &relativeName)
{
    return executableDirectory() + relativeName;
}

} // namespace korvane
