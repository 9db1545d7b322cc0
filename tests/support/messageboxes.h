#pragma once

#include <QList>
#include <QMessageBox>
#include <QTimer>

// A message box that a test saw and answered.
struct SeenMessageBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QStringList buttonTexts; // in the order of QMessageBox::StandardButton: OK before Cancel
};

// Answers every message box of this process, from its creation to its end,
// with the given button, and records what each box said.
class MessageBoxAnswerer
{
public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok);

    const QList<SeenMessageBox> &seen() const { return m_seen; }
    bool waitForBoxes(int count, int timeoutMs = 10000);

private:
    void answerOpenBoxes();

    QMessageBox::StandardButton m_answer;
    QList<SeenMessageBox> m_seen;
    QTimer m_timer;
};
