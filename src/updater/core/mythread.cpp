/*
 * Runs the given work with Terminated() as its stop check.
 */
#include "mythread.h"

#include <utility>

MyThread::MyThread(Work work)
    : m_work(std::move(work))
{ }

MyThread::~MyThread()
{
    // Must come before m_work is destroyed, since Execute may still be running it.
    WaitFor();
}

void MyThread::Execute()
{
    m_work([this] { return Terminated(); });
}
