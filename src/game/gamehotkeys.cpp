#include "gamehotkeys.h"

#include "platform/globalhotkeys.h"

namespace korvane::game {
namespace {

constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;

} // namespace

GameHotKeys::GameHotKeys(QObject *parent)
    : QObject(parent)
    , m_keys(platform::createGlobalHotKeys(this).release())
{
    // Told apart by the key, not by the identifier it was registered under.
    connect(m_keys, &platform::GlobalHotKeys::pressed, this, [this](int virtualKey) {
        if (virtualKey == VK_F10)
            emit bossKeyPressed();
        else if (virtualKey == VK_F11)
            emit stripKeyPressed();
    });
}

GameHotKeys::Identifiers GameHotKeys::registerKeys()
{
    const int bossKey = m_keys->registerKey(QStringLiteral("MyHotKey"), VK_F10);
    const int stripKey = m_keys->registerKey(QStringLiteral("MyHotKey2"), VK_F11);
    return {bossKey, stripKey};
}

} // namespace korvane::game
