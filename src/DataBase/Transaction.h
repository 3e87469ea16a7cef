#pragma once

// Statements that must take effect all together or not at all, on the
// connection of the calling thread. A nested transaction joins the outermost:
// its failure dooms the whole, and only the outermost commits. One that goes
// out of scope unfinished is rolled back.
//
// ExecSql knows about an open transaction of its connection: a connection lost
// inside it is not healed by running the statement again (the server rolled
// the transaction back, so the retry and everything after it would take effect
// on its own). The statement fails, the connection is reopened for later use,
// and the transaction is marked lost: every later statement on that connection
// and the commit fail with LostText(). Any other failed statement inside it
// dooms it: the commit fails with that statement's error. A deadlock's victim
// (and a lock wait that timed out) is lost the same way, and may run again.

#include "CDataBase.h"

#include <QString>

class CDataBase::Transaction
{
public:
    explicit Transaction(CDataBase* pDb) : m_pDb(pDb) {}
    ~Transaction();

    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Starts the transaction (or joins the open one of this connection). The
    // start goes through ExecSql, so a connection that dropped while idle is
    // reopened before the transaction begins rather than inside it.
    bool Begin();
    // Whether the connection holding the transaction was lost.
    bool Lost() const;
    // Whether it was lost to a deadlock or a lock wait, so that the work may
    // run again whole (known after Commit or Rollback too).
    bool RunAgain() const;
    // Whether this is the outermost transaction, not one joined.
    bool Outermost() const { return m_bOwner; }
    // Leaves the last error and ErrorText() alone: the failure that led here
    // stays reported.
    void Rollback();
    bool Commit();
    // Why Begin or Commit failed.
    QString ErrorText() const { return m_strError; }
    // The report of a transaction the server no longer holds.
    static QString LostText();

private:
    bool RunOwn(const char* pStatement);
    // Ends this transaction's share of the open one; the outermost removes it.
    void Leave();

    CDataBase* m_pDb;
    QString m_strConnection;
    bool m_bOpen = false;
    bool m_bOwner = false;
    bool m_bRunAgain = false;
    QString m_strError;
};
