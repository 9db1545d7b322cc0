#pragma once

#include <QtGlobal>

namespace korvane {

struct SandboxFacts;

// The support log tells once per run how the engine's sandbox holds its
// renderers, as seen in the first renderer that runs: whether it is in
// namespaces of its own, and if not, why not.
void reportSandboxAtFirstRenderer(const SandboxFacts &facts);
// Called with a page's renderer's process id once the page has loaded: the
// engine tells no earlier for certain.
void rendererSeen(qint64 pid);

} // namespace korvane
