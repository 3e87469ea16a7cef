/*
 * Paces waits by polling: each pass handles events, tests the condition, then sleeps briefly.
 * Slots run inside these waits, so callers must expect their state to change meanwhile.
 */
#include "ReaderWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace {

constexpr int kRealTime = 100;
// The longest sleep between two passes of event handling: the 1 ms of the
// reader protocols.
constexpr qint64 kStepNsec = 1000 * 1000;

std::atomic<int> g_nScalePercent{kRealTime};

qint64 ScaledNsec(int nMsec)
{
    // Widened to 64 bits before multiplying: 1200 ms at 50 percent gives 600,000,000 ns.
    return qint64(nMsec) * 1000 * 1000 * g_nScalePercent / kRealTime;
}

}  // namespace

namespace ReaderWait {

void Pause(int nMsec)
{
    Until(nMsec, [] { return false; });
}

bool Until(int nMsec, const std::function<bool()>& done)
{
    const qint64 nLimit = ScaledNsec(nMsec);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::processEvents();
        // Tested before the time limit, so even a zero wait handles events and checks once.
        if (done())
            return true;
        const qint64 nLeft = nLimit - clock.nsecsElapsed();
        if (nLeft <= 0)
            return false;
        QThread::usleep(static_cast<unsigned long>(qMin(nLeft, kStepNsec) / 1000));
    }
}

int TimerInterval(int nMsec)
{
    return int(qMax<qint64>(1, ScaledNsec(nMsec) / (1000 * 1000)));
}

void SetTimeScale(int nPercent)
{
    g_nScalePercent = qMax(1, nPercent);
}

}  // namespace ReaderWait
