#pragma once

#include "formreference.h"

#include <QWidget>

namespace korvane {

// The main form as the forms it owns see it: the window with the program's one
// task-bar button, whose minimise takes their windows with it and whose close
// ends the program. The owned forms reach it through mainWindow(), so that
// they need not know the main form's own class, which refreshes their pages.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    void minimize();
    // Takes the main form out of its minimised state, as its task-bar button does.
    void restore();

signals:
    // The main form came back from its minimised state (task bar, dock, Alt+Tab).
    void restored();

protected:
    explicit MainWindow(Qt::WindowFlags flags);

private:
    FormReference<MainWindow> m_reference;
};

// The main form while it exists, else null.
MainWindow *mainWindow();

} // namespace korvane
