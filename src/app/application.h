#pragma once

#include <QApplication>

namespace korvane {

// The application object: an exception that escapes an event handler is shown
// in an error box and the loop goes on.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace korvane
