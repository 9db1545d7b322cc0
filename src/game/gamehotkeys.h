#pragma once

#include <QObject>

#include <memory>

namespace korvane::platform {
class GlobalHotKeys;
}

namespace korvane::game {

// The game's two system-wide keys: F10, the boss key, and F11, which hides or
// shows the title strip. They act whichever application has the focus.
class GameHotKeys : public QObject
{
    Q_OBJECT

public:
    struct Identifiers
    {
        int bossKey;
        int stripKey;
    };

    explicit GameHotKeys(QObject *parent);
    ~GameHotKeys() override;

    // Registers F10 under "MyHotKey" and F11 under "MyHotKey2" and returns the
    // identifiers of those names. A key that another program holds is not
    // reported: it then never fires here.
    Identifiers registerKeys();

signals:
    void bossKeyPressed();
    void stripKeyPressed();

private:
    const std::unique_ptr<platform::GlobalHotKeys> m_keys;
};

} // namespace korvane::game
