#pragma once

#include "ui/formreference.h"
#include "ui/mainwindow.h"

#include <QList>
#include <QPointer>

// The main form: never seen, it carries the program's one task-bar button and
// owns every other window, so that minimising or closing it acts on the whole
// program. Releasing F5 on it reloads the pages that are showing.
class TForm6 : public korvane::MainWindow
{
    Q_OBJECT

public:
    TForm6();

    // Makes a later form one of this form's owned windows: it gets no task-bar
    // button and leaves and comes back with this form's minimise and restore.
    // Called before the window is first shown: the window manager reads the
    // task-bar hint when it maps the window.
    void adoptWindow(QWidget *owned);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void hideOwnedWindows();
    void showOwnedWindowsAgain();

    korvane::FormReference<TForm6> m_reference;
    QList<QPointer<QWidget>> m_ownedWindows;
    QList<QPointer<QWidget>> m_hiddenByMinimize;
    bool m_minimized = false;
};

extern TForm6 *Form6;
