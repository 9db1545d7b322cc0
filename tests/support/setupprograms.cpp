/*
 * Runs commands to their end for setup tests and inspects what they leave behind: file trees, the
 * menu entry and the processes still running. PlayerHome supplies the private environment that
 * runSetup hands to runCommand. DesktopEntry::read undoes the file's escaping in two stages, and
 * InstalledLaunchers recognises launchers through /proc, so that part needs Linux. Failures are
 * mostly returned as values, such as exit code -1, an empty entry or an empty version, for the
 * test to check.
 */
#include "setupprograms.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <signal.h>

CommandResult runCommand(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment, const QString &workingDirectory, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    CommandResult result;
    // This is false as well for a program that could not be started, so that case gets the same
    // message and the default exit code -1. What the program printed before being killed is not
    // passed on.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.errors = QStringLiteral("did not end: ") + program;
        return result;
    }
    // After a crash exitCode() has no meaning, so -1 stands for an end by a signal.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString sourcePath(const QString &relativeName)
{
    return QStringLiteral(KORVANE_SOURCE_DIR "/") + relativeName;
}

QString binPath(const QString &relativeName)
{
    return QStringLiteral(KORVANE_BIN_DIR "/") + relativeName;
}

CommandResult makeSetup(const QStringList &arguments)
{
    return runCommand(sourcePath("scripts/make-setup.sh"), arguments);
}

PlayerHome::PlayerHome()
{
    // The data folder is the one made ahead; the cache, config and state folders are just paths
    // until something creates them.
    QDir(m_dir.path()).mkpath("data");
}

QProcessEnvironment PlayerHome::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", path());
    environment.insert("XDG_DATA_HOME", dataHome());
    environment.insert("XDG_CACHE_HOME", cacheHome());
    environment.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
    environment.insert("XDG_STATE_HOME", m_dir.filePath("state"));
    return environment;
}

CommandResult PlayerHome::runSetup(const QString &setup, const QStringList &arguments) const
{
    // Given to sh as an argument, the setup file needs no execute permission. The working folder
    // is the player's home, so a relative setup path would be looked up there.
    return runCommand("sh", QStringList {setup} + arguments, environment(), path());
}

QStringList fileTree(const QString &directory)
{
    QStringList tree;
    // Links are listed but not entered, as FollowSymlinks is not set. QDir::System brings in links
    // whose target is missing.
    QDirIterator it(directory,
        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
        QDirIterator::Subdirectories);
    const QDir base(directory);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        QString line = base.relativeFilePath(entry.filePath());
        if (entry.isSymLink())
            line += " -> " + entry.symLinkTarget();
        tree.append(line);
    }
    // The iterator promises no order; sorting lets two trees be compared directly.
    tree.sort();
    return tree;
}

namespace {

// Values are strings with \\ for a backslash; Exec then splits on blanks
// outside double quotes, in which \" \` \$ and \\ stand for the character.
QStringList splitExec(const QString &value)
{
    QStringList arguments;
    QString current;
    bool quoted = false;
    // Remembers that quotes were seen, so that "" yields an empty argument while a run of blanks
    // yields none: a "" "b c"  d gives four arguments, the second of them empty.
    bool any = false;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // Inside quotes the character after a backslash is taken as it stands, so an escaped quote
        // does not end the quoting. Outside quotes the backslash itself is kept.
        if (quoted && c == '\\' && i + 1 < value.size()) {
            current += value[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any || !current.isEmpty())
                arguments.append(current);
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        arguments.append(current);
    // Done after splitting, on finished arguments: 100%% becomes 100%, while a field code such as
    // %u stays in the argument.
    for (QString &argument : arguments)
        argument.replace("%%", "%");
    return arguments;
}

// A string value's escapes: \s \n \t \r and \\.
QString unescapeString(const QString &value)
{
    QString text;
    for (int i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        // Both characters are consumed in one pass, so two backslashes followed by s give a
        // backslash and an s, not a backslash and a blank.
        const QChar escaped = value[++i];
        if (escaped == 's')
            text += ' ';
        else if (escaped == 'n')
            text += '\n';
        else if (escaped == 't')
            text += '\t';
        else if (escaped == 'r')
            text += '\r';
        else
            text += escaped;
    }
    return text;
}

} // namespace

DesktopEntry DesktopEntry::read(const QString &file)
{
    DesktopEntry entry;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return entry;
    for (const QByteArray &rawLine : input.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine);
        const QString key = line.section('=', 0, 0);
        // Everything after the first = belongs to the value, so Exec=env A=1 keeps its second =.
        // Exec is then unescaped again by splitExec: four backslashes within quotes in the file
        // become two here and one in the argument.
        const QString value = unescapeString(line.section('=', 1));
        if (key == "Exec")
            entry.exec = splitExec(value);
        else if (key == "Path")
            entry.path = value;
        else if (key == "Icon")
            entry.icon = value;
    }
    return entry;
}

QList<qint64> InstalledLaunchers::pids() const
{
    QList<qint64> pids;
    if (m_prefix.isEmpty())
        return pids;
    for (const QString &name : QDir("/proc").entryList(QDir::Dirs)) {
        bool isNumber = false;
        const qint64 pid = name.toLongLong(&isNumber);
        // Names in /proc that are not numbers are passed over, and so are processes whose exe link
        // cannot be read, for which versionOf returns an empty string.
        if (isNumber && !versionOf(pid).isEmpty())
            pids.append(pid);
    }
    return pids;
}

QString InstalledLaunchers::versionOf(qint64 pid) const
{
    // The kernel gives the resolved path of the executable, so the prefix must be free of symbolic
    // links to match. With the prefix /p, /p/versions/1.2/korvane gives 1.2.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    const QString versions = m_prefix + "/versions/";
    if (m_prefix.isEmpty() || !exe.startsWith(versions) || !exe.endsWith("/korvane"))
        return QString();
    return exe.mid(versions.size()).section('/', 0, 0);
}

void InstalledLaunchers::killAll() const
{
    for (const QString &name : QDir("/proc").entryList(QDir::Dirs)) {
        QFile command("/proc/" + name + "/cmdline");
        // Arguments in cmdline are separated by zero bytes, so the zeros on both sides demand a
        // whole argument that is not the first. The length 17 (15 letters and signs plus two
        // zeros) is needed because the text would otherwise end at its leading zero.
        if (command.open(QIODevice::ReadOnly)
            && command.readAll().contains(QByteArray("\0korvane-restart\0", 17)))
            kill(name.toInt(), SIGKILL);
    }
    // The processes are listed after the helpers have been killed, so a launcher that a helper had
    // just started is found too.
    for (const qint64 pid : pids())
        kill(static_cast<pid_t>(pid), SIGKILL);
}
