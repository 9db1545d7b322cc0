#pragma once

#include "support/setupprograms.h"

#include <QList>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

// How a command runs in the bare system, besides as the player with the
// tree's own everything.
struct BareSystemRunOptions
{
    QString workingDirectory = QStringLiteral("/home/player");
    QStringList environment; // NAME=VALUE
    QStringList binds; // HOST-PATH:INSIDE-PATH, read-only
};

// A bare Debian 12 system as a player's stock desktop has it: the tree that
// scripts/make-bare-system.sh builds below the build folder, and commands run
// in it by scripts/run-in-bare-system.sh as its user "player" on this test's
// X server. Paths "inside" are as the programs in the tree see them.
class BareSystem
{
public:
    // Builds the tree with these packages, or finds it built with them.
    explicit BareSystem(const QStringList &packages);

    // Empty when the tree is there; otherwise why not.
    QString failure() const { return m_failure; }
    QString hostPath(const QString &inside) const { return m_root + inside; }

    using RunOptions = BareSystemRunOptions;
    // Runs a command to its end, as the player.
    CommandResult run(const QStringList &command, const RunOptions &options = {}) const;
    // Starts a command as the player; its output and errors merged.
    std::unique_ptr<QProcess> start(
        const QStringList &command, const RunOptions &options = {}) const;

    // Runs a command in the tree as root, as a package's scripts run.
    CommandResult runAsRoot(const QStringList &command) const;

    // The player's processes in the tree whose program lies below the inside
    // folder, with their programs' inside paths.
    QList<qint64> processesBelow(const QString &insideFolder) const;
    QString programOf(qint64 pid) const;
    // Ends them all.
    void endProcessesBelow(const QString &insideFolder) const;

    // The shared libraries that the packages and everything they depend on
    // hold, as the real inside paths that a process's maps show.
    QSet<QString> librariesOf(const QStringList &packages) const;
    // The shared libraries a process has mapped, as inside paths.
    QStringList mappedLibraries(qint64 pid) const;

private:
    QStringList runnerArguments(const QStringList &command, const RunOptions &options) const;
    QString inside(const QString &path) const;

    QString m_root;
    QString m_failure;
};

// The Debian packages a requirements file of the bundled setup names, the
// DEBIAN column of its lines of the given kind ("lib", "tool", "font").
QStringList debianPackages(const QByteArray &requirements, const QStringList &kinds);
