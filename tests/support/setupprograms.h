#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>

// What the setup program and its scripts need in tests: commands run to their
// end, a player's private HOME with XDG folders of its own, and the menu
// entry read as a desktop reads it.

struct CommandResult
{
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs a program to its end; a program that does not end in time (two minutes
// unless told) is killed and reported with exit code -1.
CommandResult runCommand(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
    const QString &workingDirectory = QString(), int timeoutMs = 120000);

// scripts/make-setup.sh with the given arguments.
CommandResult makeSetup(const QStringList &arguments);
QString sourcePath(const QString &relativeName);
QString binPath(const QString &relativeName);

class PlayerHome
{
public:
    PlayerHome();

    QString path() const { return m_dir.path(); }
    QString dataHome() const { return m_dir.filePath("data"); }
    QString cacheHome() const { return m_dir.filePath("cache"); }
    QString defaultPrefix() const { return dataHome() + "/korvane"; }
    QString desktopEntryFile() const { return dataHome() + "/applications/korvane.desktop"; }
    // What the player's launchers write for support.
    QString supportLogFile() const { return m_dir.filePath("state/korvane/korvane.log"); }
    QProcessEnvironment environment() const;

    // Runs a setup program as a player does: sh SETUP ARGUMENTS, from HOME.
    CommandResult runSetup(const QString &setup, const QStringList &arguments = {}) const;

private:
    QTemporaryDir m_dir;
};

// Every file, folder and link below a folder, as relative paths with a mark
// for links ("name -> target"), sorted: a picture of what is there.
QStringList fileTree(const QString &directory);

// The menu entry's keys, and its Exec split into arguments with the quoting
// a desktop applies.
struct DesktopEntry
{
    QStringList exec;
    QString path;
    QString icon;

    static DesktopEntry read(const QString &file);
};

// The programs of an installation's version folders that are running, found
// among all processes by the program they run.
class InstalledLaunchers
{
public:
    explicit InstalledLaunchers(QString prefix)
        : m_prefix(std::move(prefix))
    { }

    QList<qint64> pids() const;
    // The name of the version folder whose program the process runs, or empty.
    QString versionOf(qint64 pid) const;
    // Kills every one; a helper still waiting to start one goes first.
    void killAll() const;

private:
    QString m_prefix;
};
