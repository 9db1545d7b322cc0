/*
 * Sets up a throwaway copy of the built program and runs it as a child process whose HOME and XDG
 * folders lie in that copy's own temporary home. The Installation has to be made first and outlive
 * its runs, because its two temporary folders hold the executable and that home and are removed
 * with it. A failed copy, write or start throws std::runtime_error, while a log that cannot be
 * opened reads as no lines.
 */
#include "program.h"

#include "waiting.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace {

void copyFile(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    // QFile::copy refuses to replace an existing file, so an older one has to go first.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy " + from.toStdString());
}

} // namespace

Installation::Installation(bool withResources)
{
    const QString bin = QStringLiteral(KORVANE_BIN_DIR);
    copyFile(bin + "/korvane", filePath("korvane"));
    copyFile(bin + "/LICENSE", filePath("LICENSE"));
    if (withResources) {
        // The listing is flat: subfolders of Resource are left out, and a missing Resource folder
        // gives an empty list and no error.
        for (const QString &picture : QDir(bin + "/Resource").entryList(QDir::Files))
            copyFile(bin + "/Resource/" + picture, filePath("Resource/" + picture));
    }
}

void Installation::writeFile(const QString &relativeName, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(filePath(relativeName)).absolutePath());
    QFile file(filePath(relativeName));
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        throw std::runtime_error("cannot write " + relativeName.toStdString());
}

void Installation::removeFile(const QString &relativeName)
{
    QFile::remove(filePath(relativeName));
}

QStringList Installation::logLines() const
{
    QFile log(logPath());
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

ProgramRun::ProgramRun(const Installation &installation, const QString &workingDirectory,
    const std::function<void(QProcessEnvironment &)> &adjustEnvironment,
    const QStringList &arguments, const QStringList &wrapper)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = installation.m_home.path();
    environment.insert("HOME", home);
    environment.insert("XDG_DATA_HOME", home + "/data");
    environment.insert("XDG_CACHE_HOME", home + "/cache");
    environment.insert("XDG_CONFIG_HOME", home + "/config");
    environment.insert("XDG_STATE_HOME", home + "/state");
    // The caller's changes come last, so they can replace or remove even the HOME and XDG values
    // set above.
    if (adjustEnvironment)
        adjustEnvironment(environment);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Started from elsewhere: the program must find its files by its own path.
    m_process.setWorkingDirectory(workingDirectory.isEmpty() ? QDir::tempPath() : workingDirectory);
    // With the wrapper {"unshare", "-n"} and the argument "x", the command becomes unshare -n
    // PROGRAM x.
    const QString program = installation.filePath("korvane");
    if (wrapper.isEmpty())
        m_process.start(program, arguments);
    else
        m_process.start(wrapper.first(), wrapper.mid(1) + QStringList {program} + arguments);
    if (!m_process.waitForStarted())
        throw std::runtime_error("cannot start the program");
}

ProgramRun::~ProgramRun()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool ProgramRun::waitForExit(int timeoutMs)
{
    return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
}

QString ProgramRun::output()
{
    // Reading consumes the text: a second call returns what has arrived since the first. Standard
    // error is mixed in, as the channels are merged.
    return QString::fromUtf8(m_process.readAll());
}
