#pragma once

#include <QApplication>

namespace korvane {

// The application object: an exception that escapes an event handler is
// logged and shown in an error box, and the loop ends with exit code 1.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace korvane
