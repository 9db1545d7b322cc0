#include "application.h"

#include "base/error.h"
#include "base/supportlog.h"
#include "ui/errors.h"

namespace korvane {

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("korvane"));
    // Only closing the main form ends the program.
    setQuitOnLastWindowClosed(false);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Qt cannot go on once an exception has passed through an event
        // handler: only the loop may still be ended. The player is told why,
        // and support finds it in the log before the box.
        const std::exception_ptr error = std::current_exception();
        logEvent(QStringLiteral("end: an exception escaped an event handler: %1")
                     .arg(exceptionText(error)));
        showException(error);
        exit(1);
        return true;
    }
}

} // namespace korvane
