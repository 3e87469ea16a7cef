#pragma once

// Another operator's client of the same database, played in this process: a
// thread of its own, on which the database object gives it a connection of
// its own. Its work runs there, waited for (Run) or beside this thread's
// (Start, then Done), so that a test can put the other client's store
// between two statements of this client's, or at the same time.

#include "DbTestFixture.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>

class OtherClientThread
{
public:
    OtherClientThread()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    ~OtherClientThread()
    {
        m_thread.quit();
        m_thread.wait();
    }
    OtherClientThread(const OtherClientThread&) = delete;
    OtherClientThread& operator=(const OtherClientThread&) = delete;

    // work on the other client's thread; its result once it has ended.
    qint64 Run(const std::function<qint64()>& work)
    {
        qint64 nResult = 0;
        QMetaObject::invokeMethod(&m_context, [&] { nResult = work(); }, Qt::BlockingQueuedConnection);
        return nResult;
    }

    // work on the other client's thread, while this one goes on.
    void Start(std::function<qint64()> work)
    {
        m_bDone = false;
        QMetaObject::invokeMethod(&m_context, [this, work = std::move(work)] {
            m_nResult = work();
            m_bDone = true;
        });
    }
    bool Done() const { return m_bDone; }
    qint64 Result() const { return m_nResult; }

private:
    QThread m_thread;
    QObject m_context;
    std::atomic<bool> m_bDone{true};
    std::atomic<qint64> m_nResult{0};
};

// The connections of the fixture's database inside a locking read (a store
// taking its slot) but the fixture's own: while a client holds the slot, the
// other one waits there.
inline int LockingReads(DbTestFixture& fx)
{
    return fx
        .AdminValue("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND DB = '"
                    + fx.dbName().toLower() + "' AND INFO LIKE '%FOR UPDATE'")
        .toInt();
}
