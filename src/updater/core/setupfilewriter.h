#pragma once

#include "updateservices.h"

namespace korvane::updater {

// The setup program's place beside the executable, and the name it is
// downloaded under first so that a half-written one is never taken for it.
inline const QString SetupFileName = QStringLiteral("lastest_setup.exe");
inline const QString DownloadFileName = QStringLiteral("lastest_setup.exe.download");

// Writes downloads into the given directory (with its final separator).
class SetupFileWriter : public SetupFiles
{
public:
    explicit SetupFileWriter(QString directory);
    std::unique_ptr<SetupDownload> begin() override;

private:
    QString m_directory;
};

} // namespace korvane::updater
