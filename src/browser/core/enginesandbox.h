#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvane {

// What decides how the engine's sandbox can hold its renderers on this system.
struct SandboxFacts
{
    bool runsAsRoot = false;
    // QTWEBENGINE_DISABLE_SANDBOX, or --no-sandbox among the engine's flags.
    bool turnedOff = false;
    // How a trial of the namespaces the engine makes (user, then PID and
    // network in it) ended: 0 when they were made, else the error number.
    int namespaceTrialError = 0;
    // The kernel's switches for user namespaces, where it has them.
    std::optional<int> apparmorRestrictsUserNamespaces;
    std::optional<int> unprivilegedUserNamespaceClone;
    std::optional<int> maxUserNamespaces;
};

// Whether the environment turns the sandbox off: QTWEBENGINE_DISABLE_SANDBOX
// set to anything, or --no-sandbox in QTWEBENGINE_CHROMIUM_FLAGS.
bool sandboxTurnedOff(const std::optional<QByteArray> &disableSandbox,
    const std::optional<QByteArray> &chromiumFlags);

// Why the engine's renderers cannot have namespaces of their own here.
QString namespacesUnavailableCause(const SandboxFacts &facts);

// The support log's line on the sandbox, once a renderer has been seen in
// namespaces of its own or in the launcher's.
QString sandboxReport(const SandboxFacts &facts, bool rendererInOwnNamespaces);

// The one line that says why the program ends at once: the engine stops when
// it is run as root with its sandbox on. Nothing otherwise.
std::optional<QString> refusalAsRoot(const SandboxFacts &facts);

// Whether a process is in a PID namespace below the reader's, from the
// NSpid lines of its /proc/PID/status and the reader's: one more level of
// nesting means a namespace of its own.
bool inNestedPidNamespace(const QByteArray &processStatus, const QByteArray &ownStatus);

// What the program needs at start: whether it runs as root, and whether the
// environment turns the sandbox off.
SandboxFacts readSandboxSetting();
// The kernel's switches and the trial, made in a short-lived child process:
// read only where a renderer turned out to lack namespaces of its own, to
// name the cause, so that no start pays for the trial.
void readNamespaceLimits(SandboxFacts &facts);

} // namespace korvane
