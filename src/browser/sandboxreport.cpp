#include "sandboxreport.h"

#include "base/supportlog.h"
#include "browser/core/enginesandbox.h"

#include <QFile>

#include <optional>

namespace korvane {
namespace {

std::optional<SandboxFacts> &factsToReport()
{
    static std::optional<SandboxFacts> facts;
    return facts;
}

QByteArray processStatus(const QString &process)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(process));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void reportSandboxAtFirstRenderer(const SandboxFacts &facts)
{
    factsToReport() = facts;
}

void rendererSeen(qint64 pid)
{
    std::optional<SandboxFacts> &facts = factsToReport();
    if (!facts || pid <= 0)
        return;
    // A renderer that is gone already tells nothing; the next one will.
    const QByteArray renderer = processStatus(QString::number(pid));
    if (renderer.isEmpty())
        return;
    const bool ownNamespaces = inNestedPidNamespace(renderer, processStatus("self"));
    if (!ownNamespaces && !facts->turnedOff)
        readNamespaceLimits(*facts);
    logEvent(sandboxReport(*facts, ownNamespaces));
    facts.reset();
}

} // namespace korvane
