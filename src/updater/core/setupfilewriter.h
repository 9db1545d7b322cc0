#pragma once

#include "updateservices.h"

#include "base/clock.h"

#include <chrono>
#include <functional>
#include <memory>

namespace korvane::updater {

// The setup program's place beside the executable, and the name it is
// downloaded under first so that a half-written one is never taken for it.
inline const QString SetupFileName = QStringLiteral("lastest_setup.exe");
inline const QString DownloadFileName = QStringLiteral("lastest_setup.exe.download");
// Beside the download: what its bytes are the start of, for the next run.
inline constexpr char DownloadRecordSuffix[] = ".record";
// The setup program this version was installed from, kept by the setup.
inline const QString InstalledSetupFileName = QStringLiteral("installed_setup.bin");

// How long a launcher waits for another one of the same version folder to be
// done with its update before it gives up its own.
inline constexpr std::chrono::milliseconds SetupLockWait = std::chrono::minutes(10);

class DirectoryLock;

// Writes downloads into the given directory (with its final separator). Two
// launchers of one installation may update at once: the first to begin holds
// the directory from then until the writer goes, through the hand-over to
// the setup it installed, and the other waits for it (up to lockWait on
// clock, and while stopRequested is false) rather than install the same
// update beside it. The clock must outlive the writer.
class SetupFileWriter : public SetupFiles
{
public:
    explicit SetupFileWriter(QString directory, std::function<bool()> stopRequested = {},
        std::chrono::milliseconds lockWait = SetupLockWait, const Clock &clock = systemClock());
    ~SetupFileWriter() override;
    // Throws when the directory cannot be held or the file cannot be created.
    std::unique_ptr<SetupDownload> begin() override;
    std::unique_ptr<InstalledSetup> installedSetup() const override;

private:
    QString m_directory;
    std::function<bool()> m_stopRequested;
    std::chrono::milliseconds m_lockWait;
    const Clock &m_clock;
    std::unique_ptr<DirectoryLock> m_lock;
};

} // namespace korvane::updater
