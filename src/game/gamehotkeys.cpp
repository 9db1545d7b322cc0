#include "gamehotkeys.h"

#include "platform/globalhotkeys.h"

namespace korvane::game {

GameHotKeys::GameHotKeys(QObject *parent)
    : QObject(parent)
    , m_keys(platform::createGlobalHotKeys())
{
    // Told apart by the key, not by the identifier it was registered under.
    connect(m_keys.get(), &platform::GlobalHotKeys::pressed, this, [this](Qt::Key key) {
        if (key == Qt::Key_F10)
            emit bossKeyPressed();
        else if (key == Qt::Key_F11)
            emit stripKeyPressed();
    });
}

GameHotKeys::~GameHotKeys() = default;

GameHotKeys::Identifiers GameHotKeys::registerKeys()
{
    const int bossKey = m_keys->registerKey(QStringLiteral("MyHotKey"), Qt::Key_F10);
    const int stripKey = m_keys->registerKey(QStringLiteral("MyHotKey2"), Qt::Key_F11);
    return {bossKey, stripKey};
}

} // namespace korvane::game
