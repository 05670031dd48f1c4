#pragma once
// Waiting for Qt signals in tests without sleeping: run the event loop until a
// condition holds or the time runs out.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace skav::test {

template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace skav::test
