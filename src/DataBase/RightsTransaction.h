#pragma once

// The transaction of the right writes that must happen all together or not at
// all (the commit, a batch of change rows, a role deletion, the legacy
// conversion). A nested one joins the outermost; a failure inside dooms the
// whole. Rolled back when it goes out of scope unfinished.
//
// Every statement still runs through ExecSql, which reopens a lost connection
// and retries: a statement retried that way runs outside the transaction. So
// Intact() asks the server whether this very connection still holds the
// transaction, and the callers run nothing more once it does not.

#include "CDataBase.h"

#include <QString>

class CDataBase::RightsTransaction
{
public:
    explicit RightsTransaction(CDataBase* pDb) : m_pDb(pDb) {}
    ~RightsTransaction();

    RightsTransaction(const RightsTransaction&) = delete;
    RightsTransaction& operator=(const RightsTransaction&) = delete;

    bool Begin();
    // Whether the transaction is still open on the connection that began it.
    bool Intact();
    void Rollback();
    bool Commit();
    // Why Begin or Commit failed.
    QString ErrorText() const { return m_strError; }
    // The report of a transaction the server no longer holds.
    static QString LostText();

private:
    bool ConnectionId(qint64& nId, bool& bInTransaction);

    CDataBase* m_pDb;
    bool m_bOpen = false;
    bool m_bOwner = false;
    QString m_strError;
};
