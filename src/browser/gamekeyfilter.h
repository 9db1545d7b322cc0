#pragma once

#include <QObject>
#include <QPointer>

namespace korvane {

class WebBrowser;

// Gives the game page its keystrokes ahead of every application and window
// shortcut, for as long as it lives. It only ever accepts shortcut overrides:
// every key event still reaches its receiver.
class GameKeyFilter : public QObject
{
    Q_OBJECT

public:
    explicit GameKeyFilter(WebBrowser *pane, QObject *parent = nullptr);
    ~GameKeyFilter() override;

    bool eventFilter(QObject *receiver, QEvent *event) override;

private:
    bool isForPane() const;

    QPointer<WebBrowser> m_pane;
};

} // namespace korvane
