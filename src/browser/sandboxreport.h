#pragma once

#include <QtGlobal>

namespace korvane {

struct SandboxFacts;

// The support log tells once per run how the engine's sandbox holds its
// renderers, as seen in the first renderer that runs: whether it is in
// namespaces of its own, and if not, why not.
void reportSandboxAtFirstRenderer(const SandboxFacts &facts);
// Called with each renderer's process id as the engine starts it.
void rendererStarted(qint64 pid);

} // namespace korvane
