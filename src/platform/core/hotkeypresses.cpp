#include "hotkeypresses.h"

namespace korvane::platform {

bool HotKeyPresses::isNewPress(Qt::Key key, Source source, qint64 timeMs)
{
    const auto last = m_last.find(key);
    if (last != m_last.end() && !last->paired && last->source != source
        && timeMs - last->timeMs <= PairingWindowMs) {
        last->paired = true;
        return false;
    }
    m_last.insert(key, {source, timeMs, false});
    return true;
}

} // namespace korvane::platform
