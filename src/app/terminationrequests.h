#pragma once

#include <QObject>

class QSocketNotifier;

namespace korvane {

// Turns SIGTERM, SIGINT and SIGHUP (a session ending, a service manager, a
// Ctrl+C) into a signal on the GUI thread, so that the program ends the way
// closing its main form does: the download stops and leaves no partial file.
class TerminationRequests : public QObject
{
    Q_OBJECT

public:
    explicit TerminationRequests(QObject *parent = nullptr);
    ~TerminationRequests() override;

signals:
    void requested();

private:
    void readSignals();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace korvane
