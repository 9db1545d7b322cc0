#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// A private copy of the built program with its files beside it, so that a test
// can change conf.ini or the pictures without touching the build, and runs of
// it keep their browser data apart.
class Installation
{
public:
    // Copies the program, its LICENSE and, when withResources, Resource/ from
    // the build.
    explicit Installation(bool withResources = true);

    QString directory() const { return m_dir.path(); }
    QString filePath(const QString &relativeName) const { return m_dir.filePath(relativeName); }
    void writeFile(const QString &relativeName, const QByteArray &contents);
    void removeFile(const QString &relativeName);
    // The home folder runs of it get, and their support log, whose state
    // folder ProgramRun puts under that home.
    QString homeDirectory() const { return m_home.path(); }
    QString logPath() const { return m_home.filePath("state/korvane/korvane.log"); }
    // The support log's lines so far.
    QStringList logLines() const;

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_home;

    friend class ProgramRun;
};

// One run of the installed program, ended (killed if need be) when it goes.
class ProgramRun
{
public:
    // Without a working directory it starts in the system's temporary one.
    // adjustEnvironment may change the environment the program gets, as a
    // player's session would; arguments are given to the program. A wrapper
    // command (unshare, say) that ends by executing its last arguments, the
    // program and its arguments, starts it in its place, with the same pid.
    explicit ProgramRun(const Installation &installation,
        const QString &workingDirectory = QString(),
        const std::function<void(QProcessEnvironment &)> &adjustEnvironment = {},
        const QStringList &arguments = {}, const QStringList &wrapper = {});
    ~ProgramRun();

    qint64 pid() const { return m_process.processId(); }
    bool waitForExit(int timeoutMs = 15000);
    // Sends SIGTERM, as a session's end or a service manager does.
    void terminate() { m_process.terminate(); }
    int exitCode() const { return m_process.exitCode(); }
    bool crashed() const { return m_process.exitStatus() == QProcess::CrashExit; }
    QString output();

private:
    QProcess m_process;
};
