#include "hotkeypresses.h"

namespace korvane::platform {

bool HotKeyPresses::isNewPress(int virtualKey, Source source, qint64 timeMs)
{
    const auto last = m_last.find(virtualKey);
    if (last != m_last.end() && !last->paired && last->source != source
        && timeMs - last->timeMs <= PairingWindowMs) {
        last->paired = true;
        return false;
    }
    m_last.insert(virtualKey, {source, timeMs, false});
    return true;
}

} // namespace korvane::platform
