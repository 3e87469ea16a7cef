#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

class QThreadPool;

// Work that grows with the site (a batch of rights, an import, an attendance
// build) on a thread of its own, so that the windows stay live. Start returns
// at once; the work reports progress (done / total) and its end as queued
// signals. The database gives the thread a connection of its own.
//
// A cancel is only a request: the work asks Progress between its items (a
// person, a row) and stops there, so that what it stored is whole. What was
// done is the work's to say once FinishedSignal arrived.
//
// A subclass whose work reads its members calls Stop() first in its own
// destructor: the thread must end before those members go.
class BackgroundJob : public QObject
{
    Q_OBJECT

public:
    explicit BackgroundJob(QObject* parent = nullptr);
    // Cancels a running job and waits for its thread.
    ~BackgroundJob() override;

    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Runs work on the job's thread; false when the job was started already.
    bool Start(std::function<void()> work);
    // The same on a thread of pPool (whose threads, and their connections,
    // outlive the job): for short jobs asked for often, where starting a
    // thread and opening its connection is a good part of the work. The pool
    // must outlive the job.
    bool Start(std::function<void()> work, QThreadPool* pPool);
    // Any thread; the work stops at its next item.
    void Cancel() { m_bCancel = true; }
    bool IsCancelled() const { return m_bCancel; }
    bool IsRunning() const { return (m_thread.joinable() || m_pooled.valid()) && !m_bFinished; }

    // From the work: tells the progress; false once a cancel was asked for.
    bool Progress(int nDone, int nTotal);

signals:
    // Items done so far of nTotal (queued; the job's thread).
    void ProgressSignal(int nDone, int nTotal);
    // The work returned; its thread ends at once.
    void FinishedSignal();

protected:
    // Cancels and waits for the thread.
    void Stop();

private:
    // The work as the job's thread runs it: then the end is told.
    std::function<void()> Ending(std::function<void()> work);

    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bFinished{false};
    std::thread m_thread;
    // The end of work started on a pool.
    std::future<void> m_pooled;
};
