#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "ui/formreference.h"

// The main form: never seen, it carries the program's one task-bar button and
// owns every other window, so that minimising or closing it acts on the whole
// program. Releasing F5 on it reloads the pages that are showing.
class TForm6 : public QWidget
{
    Q_OBJECT

public:
    TForm6();

    // Makes a later form one of this form's owned windows: it gets no task-bar
    // button and leaves and comes back with this form's minimise and restore.
    void adoptWindow(QWidget *owned);

    void minimize();
    // Takes the main form out of its minimised state, as its task-bar button does.
    void restore();

signals:
    // The main form came back from its minimised state (task bar, dock, Alt+Tab).
    void restored();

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
