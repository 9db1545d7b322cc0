#include "supportlog.h"

#include "logfile.h"
#include "logrules.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

namespace korvane {

QString supportLogPath()
{
    return supportlog::logDirectory(qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath()) + u'/'
        + supportlog::LogFileName;
}

void logEvent(const QString &event)
{
    try {
        // Never destroyed: the update worker may still log while the program ends.
        static LogFile *const log = new LogFile(supportLogPath(), supportlog::MaxLogBytes);
        log->append(supportlog::formatLogLine(
            QDateTime::currentDateTimeUtc(), QCoreApplication::applicationPid(), event));
    } catch (...) {
        // A log is no reason to stop the launcher.
    }
}

} // namespace korvane
