#pragma once

// Watches the window's next import or attendance build on its thread: the
// threads its progress came from and the progress itself, and, when asked,
// holds its thread at one progress step until the test lets it go (the test
// presses Cancel meanwhile, so the cancel lands in the middle, every time).

#include "BackgroundJob.h"
#include "ClientHarness.h"
#include "OrvoClient.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>

class JobWatch : public QObject
{
public:
    // nHoldAt: the progress (items done) at which the job's thread waits; -1 none.
    // starting: the window's signal that announces the jobs watched.
    explicit JobWatch(OrvoClient& client, int nHoldAt = -1,
                      void (OrvoClient::*starting)(BackgroundJob*) = &OrvoClient::JobStartingSignal)
        : m_nHoldAt(nHoldAt)
    {
        connect(
            &client, starting, this,
            [this](BackgroundJob* pJob) {
                connect(
                    pJob, &BackgroundJob::ProgressSignal, pJob,
                    [this](int nDone, int nTotal) {
                        {
                            QMutexLocker lock(&m_mutex);
                            m_threads << QThread::currentThread();
                            m_progress << qMakePair(nDone, nTotal);
                        }
                        if (nDone == m_nHoldAt && !m_bHeld.exchange(true))
                            m_go.acquire();
                    },
                    Qt::DirectConnection);
            },
            Qt::DirectConnection);
    }
    ~JobWatch() override { Release(); }

    bool Held() const { return m_bHeld; }
    void Release()
    {
        if (m_bHeld && !m_bReleased.exchange(true))
            m_go.release();
    }
    // Presses the hint's Cancel while the job's thread is held, lets it go on
    // and waits until the window has ended the job; false when the job was
    // never held or did not end.
    bool CancelWhileHeld(OrvoClient& client)
    {
        if (!QTest::qWaitFor([this] { return Held(); }, 20000) || !client.IsJobRunning())
            return false;
        OrvoClientTestAccess::PressHintCancel(client);
        Release();
        return QTest::qWaitFor([&client] { return !client.IsJobRunning(); }, 20000);
    }
    QList<QThread*> Threads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_threads;
    }
    QList<QPair<int, int>> Progress() const
    {
        QMutexLocker lock(&m_mutex);
        return m_progress;
    }
    // Whether every progress came from one thread that is not the GUI thread.
    bool RanOffTheGuiThread() const
    {
        const QList<QThread*> threads = Threads();
        if (threads.isEmpty())
            return false;
        for (QThread* pThread : threads)
            if (pThread != threads.first() || pThread == QCoreApplication::instance()->thread())
                return false;
        return true;
    }

private:
    const int m_nHoldAt;
    std::atomic<bool> m_bHeld{false};
    std::atomic<bool> m_bReleased{false};
    QSemaphore m_go;
    mutable QMutex m_mutex;
    QList<QThread*> m_threads;
    QList<QPair<int, int>> m_progress;
};
