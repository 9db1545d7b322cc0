/*
 * Builds a root tree through a script, runs commands in it, and reads from outside what its
 * processes and packages hold. The constructor fixes the root folder and keeps the reason if the
 * build fails; the other methods work from that root. Two sets of libraries can then be compared:
 * those the dpkg database says the packages bring, and those /proc shows a process has mapped.
 * Both are given as paths inside the tree, with the root folder cut off.
 */
#include "baresystem.h"

#include "support/files.h"
#include "support/waiting.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <signal.h>
#include <sys/stat.h>

namespace {

// Long enough for debootstrap and the packages on a cold cache.
constexpr int TreeBuildTimeoutMs = 30 * 60 * 1000;
constexpr uid_t PlayerUid = 1000;

struct InstalledPackage
{
    QStringList dependencies; // each entry: alternatives separated by '|'
};

// The installed packages of the tree's dpkg database, by name, with what
// each depends on; a virtual package's name leads to its providers.
struct PackageDatabase
{
    QMap<QString, InstalledPackage> packages;
    QMap<QString, QStringList> providers;

    // Gathers the "Key: value" lines of a stanza in fields and files them when a blank line ends
    // it.
    explicit PackageDatabase(const QByteArray &status)
    {
        QMap<QString, QString> fields;
        QString last;
        const auto finish = [&] {
            // The leading space matters: "install ok installed" counts, "install ok
            // half-installed" does not.
            if (fields.value("Status").endsWith(" installed")) {
                const QString name = fields.value("Package");
                // Stanzas with the same name, as for two architectures, share one entry and add up
                // their dependencies.
                InstalledPackage &package = packages[name];
                for (const char *key : {"Depends", "Pre-Depends"})
                    package.dependencies += fields.value(key).split(',', Qt::SkipEmptyParts);
                for (const QString &provided :
                    fields.value("Provides").split(',', Qt::SkipEmptyParts))
                    providers[bareName(provided)].append(name);
            }
            fields.clear();
        };
        for (const QByteArray &rawLine : status.split('\n')) {
            const QString line = QString::fromUtf8(rawLine);
            if (line.isEmpty()) {
                finish();
            } else if (line.startsWith(' ')) {
                // A line that starts with a space continues the value of the key before it.
                fields[last] += line;
            } else {
                last = line.section(':', 0, 0);
                // Only the first colon parts key from value, so "Depends: libc6:amd64" keeps its
                // second one.
                fields[last] = line.section(':', 1).trimmed();
            }
        }
        // The last stanza may have no blank line after it. If it had one, fields is empty and this
        // adds nothing.
        finish();
    }

    // "name:arch (>= version)" -> "name"
    static QString bareName(const QString &relation)
    {
        return relation.trimmed().section(' ', 0, 0).section(':', 0, 0);
    }

    // The installed packages that satisfy one alternative of a relation.
    QStringList installedFor(const QString &relation) const
    {
        // Versions are not compared, and each installed alternative counts, not just the first:
        // for "a | b" with a installed and b provided by c, the result is a and c.
        QStringList names;
        for (const QString &alternative : relation.split('|')) {
            const QString name = bareName(alternative);
            if (packages.contains(name))
                names.append(name);
            names += providers.value(name);
        }
        return names;
    }

    // Works through a list of names still to visit. A name already seen is skipped, so circular
    // dependencies come to an end, and a name that is no installed package adds nothing.
    QSet<QString> closure(const QStringList &roots) const
    {
        QSet<QString> seen;
        QStringList pending = roots;
        while (!pending.isEmpty()) {
            const QString name = pending.takeLast();
            if (seen.contains(name) || !packages.contains(name))
                continue;
            seen.insert(name);
            for (const QString &relation : packages[name].dependencies)
                pending += installedFor(relation);
        }
        return seen;
    }
};

bool isSharedLibrary(const QString &path)
{
    // Matches "libz.so" and "libz.so.1.2.13", but not "libz.so.conf".
    static const QRegularExpression library(QStringLiteral(R"(\.so(\.[0-9.]+)?$)"));
    return library.match(path).hasMatch();
}

} // namespace

BareSystem::BareSystem(const QStringList &packages)
    : m_root(QStringLiteral(KORVANE_BUILD_DIR "/bare-system"))
{
    const CommandResult built
        = runCommand(sourcePath("scripts/make-bare-system.sh"), QStringList {m_root} + packages,
            QProcessEnvironment::systemEnvironment(), QString(), TreeBuildTimeoutMs);
    if (built.exitCode != 0)
        m_failure = "the bare system was not built: " + built.output + built.errors;
}

QStringList BareSystem::runnerArguments(const QStringList &command, const RunOptions &options) const
{
    // The options come first, then the tree's root, then the command, as in: --display :1 --cd
    // /home/player --env A=b ROOT ls.
    QStringList arguments {
        "--display", qEnvironmentVariable("DISPLAY"), "--cd", options.workingDirectory};
    for (const QString &variable : options.environment)
        arguments += {"--env", variable};
    for (const QString &bind : options.binds)
        arguments += {"--bind", bind};
    return arguments + QStringList {m_root} + command;
}

CommandResult BareSystem::run(const QStringList &command, const RunOptions &options) const
{
    return runCommand(
        sourcePath("scripts/run-in-bare-system.sh"), runnerArguments(command, options));
}

std::unique_ptr<QProcess> BareSystem::start(
    const QStringList &command, const RunOptions &options) const
{
    // The caller owns the process and gets it without a wait for its start. A QProcess destroyed
    // while its program runs kills that program.
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(sourcePath("scripts/run-in-bare-system.sh"), runnerArguments(command, options));
    return process;
}

CommandResult BareSystem::runAsRoot(const QStringList &command) const
{
    return runCommand("chroot", QStringList {m_root} + command);
}

QString BareSystem::inside(const QString &path) const
{
    // The tree is its processes' root: the kernel names their files from
    // there, or, where that root is out of the reader's sight, from ours.
    return path.startsWith(m_root + "/") ? path.mid(m_root.size()) : path;
}

QString BareSystem::programOf(qint64 pid) const
{
    // The link cannot be read once the process has gone; the result is then empty and lies below
    // no folder.
    return inside(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)));
}

QList<qint64> BareSystem::processesBelow(const QString &insideFolder) const
{
    QList<qint64> pids;
    for (const QString &name : QDir("/proc").entryList(QDir::Dirs)) {
        bool isNumber = false;
        const qint64 pid = name.toLongLong(&isNumber);
        struct stat status
        {
        };
        // /proc also holds folders that are no process, and a process can end between the listing
        // and this stat.
        if (!isNumber || stat(QFile::encodeName("/proc/" + name).constData(), &status) != 0
            || status.st_uid != PlayerUid)
            continue;
        if (programOf(pid).startsWith(insideFolder + "/"))
            pids.append(pid);
    }
    return pids;
}

void BareSystem::endProcessesBelow(const QString &insideFolder) const
{
    for (qint64 pid : processesBelow(insideFolder))
        kill(static_cast<pid_t>(pid), SIGKILL);
    // SIGKILL takes effect after kill returns, so wait for the processes to go. The list above was
    // taken once: one started since is waited for, but not killed.
    waitUntil([&] { return processesBelow(insideFolder).isEmpty(); });
}

QSet<QString> BareSystem::librariesOf(const QStringList &packages) const
{
    const PackageDatabase database(readFile(hostPath("/var/lib/dpkg/status")));
    QSet<QString> libraries;
    for (const QString &package : database.closure(packages)) {
        const QString info = hostPath("/var/lib/dpkg/info/");
        QByteArray list = readFile(info + package + ".list");
        // dpkg puts the architecture into the list's name for packages that can be installed for
        // several at once.
        list += readFile(info + package + ":amd64.list");
        for (const QByteArray &entry : list.split('\n')) {
            const QString path = QString::fromUtf8(entry);
            if (!isSharedLibrary(path))
                continue;
            // Links such as libz.so.1 and the file they lead to become one entry. The path is
            // resolved on the host, so a missing file gives an empty path and an absolute link may
            // lead out of the tree; the check below drops both.
            const QString real = QFileInfo(hostPath(path)).canonicalFilePath();
            if (real.startsWith(m_root + "/"))
                libraries.insert(inside(real));
        }
    }
    return libraries;
}

QStringList BareSystem::mappedLibraries(qint64 pid) const
{
    // Skips the five columns before the path. Mappings without a file, such as [heap], have no
    // leading slash and do not match; the mark of a deleted file is left out of the captured path.
    static const QRegularExpression mapping(
        QStringLiteral(R"(^(?:\S+\s+){5}(/.*?)(?: \(deleted\))?$)"));
    QStringList libraries;
    for (const QByteArray &line : readFile(QStringLiteral("/proc/%1/maps").arg(pid)).split('\n')) {
        const QRegularExpressionMatch match = mapping.match(QString::fromUtf8(line));
        if (match.hasMatch() && isSharedLibrary(match.captured(1)))
            libraries.append(inside(match.captured(1)));
    }
    // A library is usually mapped in several parts, each with a line of its own.
    libraries.removeDuplicates();
    return libraries;
}

QStringList debianPackages(const QByteArray &requirements, const QStringList &kinds)
{
    QStringList packages;
    for (const QByteArray &line : requirements.split('\n')) {
        // Runs of spaces that align the columns become one, so "lib   z   zlib1g" gives zlib1g as
        // the third field. Lines with fewer than three fields are skipped.
        const QStringList fields = QString::fromUtf8(line).simplified().split(' ');
        if (fields.size() >= 3 && kinds.contains(fields[0]))
            packages.append(fields[2]);
    }
    packages.removeDuplicates();
    return packages;
}
