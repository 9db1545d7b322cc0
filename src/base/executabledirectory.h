#pragma once

#include <QString>

namespace korvane {

// The directory of the running executable, with its final separator. The
// program's own files are found here; the working directory plays no part.
QString executableDirectory();

// The full path of one of the program's own files, given relative to the
// executable's directory ("conf.ini", "Resource/Login.png").
QString programFilePath(const QString &relativeName);

} // namespace korvane
