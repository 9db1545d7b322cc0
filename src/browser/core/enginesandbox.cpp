#include "enginesandbox.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvane {
namespace {

std::optional<QByteArray> environmentValue(const char *name)
{
    const char *value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return QByteArray(value);
}

std::optional<int> kernelSwitch(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const int value = file.readAll().trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The engine makes a user namespace and, in it, PID and network namespaces
// for its helpers; a kernel or a security module may refuse either step.
int namespaceTrial()
{
    const pid_t child = fork();
    if (child < 0)
        return errno;
    if (child == 0) {
        if (unshare(CLONE_NEWUSER) != 0 || unshare(CLONE_NEWPID | CLONE_NEWNET) != 0)
            _exit(errno & 0xff);
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return errno;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : EPERM;
}

int nestingLevels(const QByteArray &status)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith("NSpid:"))
            return int(line.mid(6).simplified().split(' ').size());
    }
    return 0;
}

} // namespace

bool sandboxTurnedOff(
    const std::optional<QByteArray> &disableSandbox, const std::optional<QByteArray> &chromiumFlags)
{
    if (disableSandbox)
        return true;
    if (!chromiumFlags)
        return false;
    for (const QByteArray &flag : chromiumFlags->simplified().split(' ')) {
        if (flag == "--no-sandbox")
            return true;
    }
    return false;
}

QString namespacesUnavailableCause(const SandboxFacts &facts)
{
    const int error = facts.namespaceTrialError;
    if (facts.apparmorRestrictsUserNamespaces.value_or(0) == 1
        && (error == EPERM || error == EACCES))
        return QStringLiteral("AppArmor restricts unprivileged user namespaces "
                              "(kernel.apparmor_restrict_unprivileged_userns = 1) and no AppArmor "
                              "profile allows them to the engine's helper process");
    if (facts.unprivilegedUserNamespaceClone == 0)
        return QStringLiteral("the kernel allows no unprivileged user namespaces "
                              "(kernel.unprivileged_userns_clone = 0)");
    if (facts.maxUserNamespaces == 0)
        return QStringLiteral("user namespaces are turned off (user.max_user_namespaces = 0)");
    if (error == ENOSPC || error == EUSERS)
        return QStringLiteral("the limit on user namespaces is reached (user.max_user_namespaces "
                              "of this or an enclosing namespace)");
    if (error == EPERM || error == EACCES)
        return QStringLiteral("making user namespaces is not permitted here (a container's or "
                              "security module's policy)");
    return QStringLiteral("user namespaces cannot be made here (%1)")
        .arg(QString::fromLocal8Bit(std::strerror(error)));
}

QString sandboxReport(const SandboxFacts &facts, bool rendererInOwnNamespaces)
{
    if (facts.turnedOff)
        return QStringLiteral("sandbox: turned off (QTWEBENGINE_DISABLE_SANDBOX or --no-sandbox): "
                              "the engine's renderers run with the launcher's rights");
    if (rendererInOwnNamespaces)
        return QStringLiteral("sandbox: the engine's renderers run in user, PID and network "
                              "namespaces of their own, under seccomp-bpf");
    const QString cause = facts.namespaceTrialError == 0
        ? QStringLiteral("the engine did not make them, though this process can")
        : namespacesUnavailableCause(facts);
    return QStringLiteral("sandbox: seccomp-bpf only: the engine's renderers run in the "
                          "launcher's user, PID and network namespaces, because %1")
        .arg(cause);
}

std::optional<QString> refusalAsRoot(const SandboxFacts &facts)
{
    if (!facts.runsAsRoot || facts.turnedOff)
        return std::nullopt;
    return QStringLiteral("Korvane does not run as root: its page engine refuses to start its "
                          "sandbox for root. Start it as your own user.");
}

bool inNestedPidNamespace(const QByteArray &processStatus, const QByteArray &ownStatus)
{
    const int own = nestingLevels(ownStatus);
    return own > 0 && nestingLevels(processStatus) > own;
}

SandboxFacts readSandboxSetting()
{
    SandboxFacts facts;
    facts.runsAsRoot = geteuid() == 0;
    facts.turnedOff = sandboxTurnedOff(environmentValue("QTWEBENGINE_DISABLE_SANDBOX"),
        environmentValue("QTWEBENGINE_CHROMIUM_FLAGS"));
    return facts;
}

void readNamespaceLimits(SandboxFacts &facts)
{
    facts.apparmorRestrictsUserNamespaces
        = kernelSwitch(QStringLiteral("/proc/sys/kernel/apparmor_restrict_unprivileged_userns"));
    facts.unprivilegedUserNamespaceClone
        = kernelSwitch(QStringLiteral("/proc/sys/kernel/unprivileged_userns_clone"));
    facts.maxUserNamespaces = kernelSwitch(QStringLiteral("/proc/sys/user/max_user_namespaces"));
    if (!facts.turnedOff && !facts.runsAsRoot)
        facts.namespaceTrialError = namespaceTrial();
}

} // namespace korvane
