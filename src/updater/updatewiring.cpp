#include "updatewiring.h"

#include "base/executabledirectory.h"
#include "base/supportlog.h"
#include "updater/core/confinisettings.h"
#include "updater/core/programlimits.h"
#include "updater/core/setupfilewriter.h"
#include "updater/core/shellhandover.h"
#include "updater/core/signedsetup.h"
#include "updater/core/trustedkeys.h"
#include "updater/core/updatecheck.h"

#include <QFile>

namespace korvane::updater {
namespace {

class SupportLog : public UpdateLog
{
public:
    void event(const QString &line) override { korvane::logEvent(line); }
};

} // namespace

UpdateConfig programUpdateConfig()
{
    return {korvane::executableDirectory(), compiledTrustedKeys(), "/bin/sh", programHttpLimits()};
}

std::unique_ptr<MyThread> makeUpdateWorker(
    HttpClient &http, WindowSteps &windows, const UpdateConfig &config)
{
    return std::make_unique<MyThread>([&http, &windows, config](const StopRequested &stopped) {
        ConfIniSettings settings(config.programDirectory);
        SetupFileWriter files(config.programDirectory, stopped, SetupLockWait, *config.clock);
        const TrustedKeyCheck signature(config.trustedKeys);
        ShellHandOver handOver(
            QFile::encodeName(config.programDirectory + HandOverScriptName).toStdString(),
            config.shell);
        SupportLog log;
        runUpdateCheck({settings, http, windows, files, signature, handOver, log, *config.clock,
                           std::chrono::seconds(config.httpLimits.wholeDownload),
                           std::chrono::milliseconds(config.httpLimits.firstRetryWait)},
            stopped);
    });
}

} // namespace korvane::updater
