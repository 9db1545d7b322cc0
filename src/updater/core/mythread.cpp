#include "mythread.h"

#include "app/core/executabledirectory.h"
#include "app/core/supportlog.h"
#include "confinisettings.h"
#include "programlimits.h"
#include "setupfilewriter.h"
#include "shellhandover.h"
#include "signedsetup.h"
#include "trustedkeys.h"
#include "updatecheck.h"

#include <QFile>

using namespace korvane::updater;

namespace {

class SupportLog : public UpdateLog
{
public:
    void event(const QString &line) override { korvane::logEvent(line); }
};

} // namespace

UpdateConfig UpdateConfig::program()
{
    return {korvane::executableDirectory(), compiledTrustedKeys(), "/bin/sh", programHttpLimits()};
}

MyThread::MyThread(HttpClient &http, WindowSteps &windows, UpdateConfig config)
    : m_http(http)
    , m_windows(windows)
    , m_config(std::move(config))
{ }

MyThread::~MyThread()
{
    WaitFor();
}

void MyThread::Execute()
{
    ConfIniSettings settings(m_config.programDirectory);
    SetupFileWriter files(m_config.programDirectory, [this] { return Terminated(); });
    const TrustedKeyCheck signature(m_config.trustedKeys);
    ShellHandOver handOver(
        QFile::encodeName(m_config.programDirectory + HandOverScriptName).toStdString(),
        m_config.shell);
    SupportLog log;
    runUpdateCheck({settings, m_http, m_windows, files, signature, handOver, log},
        [this] { return Terminated(); });
}
