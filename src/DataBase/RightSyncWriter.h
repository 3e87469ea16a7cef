#pragma once

// What the controllers of a right download confirmed, and the commit at its
// end, stored off the thread of the windows. A download of a large site brings
// a confirmation per card and controller, and its commit works through every
// right of the site: neither may hold up the window. The calls return at once;
// a thread of the writer's own works in order on its own database connection.
//
// - Confirmations are gathered for up to a second (or a few thousand of them)
//   and marked in one transaction (CDataBase::SetRightsSyncOK).
// - A commit asked for runs only after every confirmation handed over before
//   it is stored, so it takes exactly what the controllers confirmed
//   (CDataBase::CommitRightChanges). It reports its progress statement by
//   statement, and its end.
// - A write the database refuses leaves its rows pending, so the next
//   download writes them again; it is reported once, until a write succeeds
//   again, and never counted as written.
// - Stop writes what is still queued and ends the thread. A commit that has
//   not finished by then is given up within the bound (rolled back: the next
//   download's commit, or the next start, makes it), never the confirmations.
//
// Start it after the database object, stop it (or delete it) before the
// database object goes.

#include "CDataBase.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class RightSyncWriter : public QObject
{
    Q_OBJECT

public:
    explicit RightSyncWriter(CDataBase* pDataBase, QObject* parent = nullptr);
    ~RightSyncWriter() override;

    RightSyncWriter(const RightSyncWriter&) = delete;
    RightSyncWriter& operator=(const RightSyncWriter&) = delete;

    void Start();
    // Writes what is queued and ends the thread; a running commit is given up
    // after nBoundMs. False when queued confirmations could not be written
    // (their rows stay pending).
    bool Stop(int nBoundMs = 5000);

    // One controller's entry "<device>/<person>/<record number>/ok/<send stamp>"
    // (the stamp names the download that sent the row; an empty one names
    // none). A record number or stamp that is no number is refused at once
    // (false, *pError says why).
    bool AddConfirmation(int nDeviceCode, const QString& strOwnerCode, const QString& strRecNumber,
                         QString* pError, const QString& strSendStamp = QString());
    // The commit of written rights after everything handed over before;
    // CommitFinishedSignal tells its end.
    void RequestCommit();

    struct Counts
    {
        qint64 nWritten = 0;   // confirmations marked in the database
        qint64 nFailed = 0;    // confirmations whose write failed (rows still pending)
        qint64 nQueued = 0;    // handed over, not yet written
        int nCommits = 0;      // commits finished (made or failed)
    };
    Counts GetCounts() const;

signals:
    // Confirmations the database did not take; once until a write succeeds again.
    void ConfirmationsFailedSignal(int nCount, QString strError);
    // Before each statement of a commit.
    void CommitProgressSignal(int nDone, int nTotal);
    // A commit has ended: made (bOk), or not and rolled back (strError).
    void CommitFinishedSignal(bool bOk, QString strError);

private:
    void Run();
    void Write(const std::vector<CDataBase::RightConfirmation>& batch);
    void Commit();

    CDataBase* m_pDataBase;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<CDataBase::RightConfirmation> m_queue;
    int m_nCommitsAsked = 0;
    bool m_bStop = false;
    // Whether the thread runs a commit, and on which server connection: Stop
    // interrupts its statement past the bound. Under m_mutex.
    bool m_bInCommit = false;
    qint64 m_nCommitConnection = 0;
    bool m_bFinished = false;
    std::condition_variable m_finished;
    std::thread m_thread;

    std::atomic<bool> m_bStopAsked{false};
    // The writer's thread only.
    bool m_bFailing = false;

    std::atomic<qint64> m_nWritten{0};
    std::atomic<qint64> m_nFailed{0};
    std::atomic<int> m_nCommits{0};
    // What a Stop found unwritten.
    std::atomic<bool> m_bLeftUnwritten{false};
};
