/*
 * Polls the application's top-level widgets on a timer, recording and answering each visible
 * message box. The timer also fires in the nested event loop of a modal box, so a box is answered
 * while its caller is blocked in exec().
 */
#include "messageboxes.h"

#include "waiting.h"

#include <QAbstractButton>
#include <QApplication>

MessageBoxAnswerer::MessageBoxAnswerer(QMessageBox::StandardButton answer)
    : m_answer(answer)
{
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { answerOpenBoxes(); });
    m_timer.start();
}

bool MessageBoxAnswerer::waitForBoxes(int count, int timeoutMs)
{
    return waitUntil([&] { return m_seen.size() >= count; }, timeoutMs);
}

void MessageBoxAnswerer::answerOpenBoxes()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box || !box->isVisible() || box->property("answeredByTest").toBool())
            continue;
        // Marked before the click, so a box still visible at the next tick is not recorded twice.
        box->setProperty("answeredByTest", true);
        QStringList buttonTexts;
        // Ascending bits fix the order: Ok is bit 10, Cancel bit 22.
        for (int bit = 0; bit < 32; ++bit) {
            const auto standard = static_cast<QMessageBox::StandardButton>(1u << bit);
            if (box->standardButtons() & standard)
                buttonTexts.append(box->button(standard)->text());
        }
        m_seen.append(
            {box->windowTitle(), box->text(), box->icon(), box->standardButtons(), buttonTexts});
        QAbstractButton *button = box->button(m_answer);
        if (button)
            button->click();
        else
            box->reject();
    }
}
