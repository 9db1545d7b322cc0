#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

// Keeps the event loop running until the condition holds or the deadline
// passes; returns whether the condition held. Tests wait on conditions only.
template<typename Condition> bool waitUntil(Condition condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}
