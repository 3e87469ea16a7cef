// CDataBase::Transaction: all-or-nothing statements on the calling thread's
// connection, and the book of open transactions that ExecSql consults.

#include "Transaction.h"

#include "Language.h"

#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {
const char* const kTransactionLost =
    "The connection to the database was lost during the change; none of it was stored.";
const char* const kTransactionGaveWay =
    "The database undid the change because another change held what it needed at the same time; none of it was "
    "stored.";
const char* const kCommitUncertain =
    "The connection to the database was lost while the change was being stored; check whether it was stored.";
}

QString CDataBase::Transaction::LostText()
{
    return TranslateToQString(kTransactionLost);
}

// --- The book of open transactions, one entry per connection -----------------------

CDataBase::TransactionState CDataBase::TransactionOf(const QString& strConnection) const
{
    QMutexLocker lock(&m_transactionMutex);
    const auto it = m_transactions.find(strConnection);
    return it == m_transactions.end() ? TransactionState() : it->second;
}

void CDataBase::MarkTransactionLost(const QString& strConnection)
{
    QMutexLocker lock(&m_transactionMutex);
    const auto it = m_transactions.find(strConnection);
    if (it != m_transactions.end())
        it->second.bLost = true;
}

void CDataBase::MarkTransactionFailed(const QString& strConnection, const QString& strFailure, bool bLost,
                                      bool bRunAgain)
{
    QMutexLocker lock(&m_transactionMutex);
    const auto it = m_transactions.find(strConnection);
    if (it == m_transactions.end())
        return;
    it->second.bDoomed = true;
    it->second.bLost = it->second.bLost || bLost;
    it->second.bRunAgain = it->second.bRunAgain || bRunAgain;
    if (it->second.strFailure.isEmpty())
        it->second.strFailure = bRunAgain ? TranslateToQString(kTransactionGaveWay) + " (" + strFailure + ")"
                                          : strFailure;
}

// --- Transaction ---------------------------------------------------------------------

bool CDataBase::RunInTransaction(const std::function<bool()>& work)
{
    // Only the outermost transaction runs the work again: a nested one is a
    // step of work that the outermost runs again as a whole.
    constexpr int kRuns = 3;
    for (int nRun = 1;; ++nRun) {
        Transaction tx(this);
        if (!tx.Begin()) {
            LastError() = tx.ErrorText();
            return false;
        }
        // A change of its own starts without the failure of an earlier one: its
        // success must not read as a failure.
        if (tx.Outermost())
            LastError().clear();
        // A failed step leaves its reason in the last error; the transaction
        // rolls back as it goes out of scope.
        const bool bDone = work();
        if (bDone && tx.Commit())
            return true;
        const bool bRunAgain = tx.Outermost() && tx.RunAgain() && nRun < kRuns;
        if (bDone)
            LastError() = tx.ErrorText();
        if (!bRunAgain)
            return false;
        tx.Rollback();
        LastError().clear();
    }
}

CDataBase::Transaction::~Transaction()
{
    if (m_bOpen)
        Rollback();
}

bool CDataBase::Transaction::RunOwn(const char* pStatement)
{
    // A query of its own: the caller's query keeps the result (or the error)
    // of its last statement.
    QSqlQuery query(m_pDb->ThreadConnection());
    if (m_pDb->ExecSql(&query, QString::fromLatin1(pStatement), true))
        return true;
    m_strError = m_pDb->StatementFailure(query);
    return false;
}

bool CDataBase::Transaction::Begin()
{
    if (m_bOpen)
        return true;
    m_strError.clear();
    m_strConnection = m_pDb->ThreadConnection().connectionName();
    {
        QMutexLocker lock(&m_pDb->m_transactionMutex);
        const auto it = m_pDb->m_transactions.find(m_strConnection);
        if (it != m_pDb->m_transactions.end()) {
            ++it->second.nDepth;
            m_bOpen = true;
            return true;
        }
    }
    TransactionState state;
    state.nDepth = 1;
    state.bReal = m_pDb->m_bSupportTransaction;
    // Not yet in the book: a connection found dropped is healed before the start.
    if (state.bReal && !RunOwn("START TRANSACTION"))
        return false;
    {
        QMutexLocker lock(&m_pDb->m_transactionMutex);
        m_pDb->m_transactions[m_strConnection] = state;
    }
    m_bOpen = true;
    m_bOwner = true;
    return true;
}

bool CDataBase::Transaction::Lost() const
{
    return m_bOpen && m_pDb->TransactionOf(m_strConnection).bLost;
}

bool CDataBase::Transaction::RunAgain() const
{
    return m_bRunAgain || (m_bOpen && m_pDb->TransactionOf(m_strConnection).bRunAgain);
}

void CDataBase::Transaction::Leave()
{
    m_bOpen = false;
    QMutexLocker lock(&m_pDb->m_transactionMutex);
    const auto it = m_pDb->m_transactions.find(m_strConnection);
    if (it == m_pDb->m_transactions.end())
        return;
    m_bRunAgain = it->second.bRunAgain;
    if (m_bOwner)
        m_pDb->m_transactions.erase(it);
    else
        --it->second.nDepth;
}

void CDataBase::Transaction::Rollback()
{
    if (!m_bOpen)
        return;
    if (!m_bOwner) {
        {
            QMutexLocker lock(&m_pDb->m_transactionMutex);
            m_pDb->m_transactions[m_strConnection].bDoomed = true;
        }
        Leave();
        return;
    }
    const TransactionState state = m_pDb->TransactionOf(m_strConnection);
    // The server already rolled back a lost transaction; the reopened
    // connection holds none.
    if (state.bReal && !state.bLost) {
        const QString strLastError = m_pDb->LastError();
        const QString strError = m_strError;
        // A rollback that fails must not leave the transaction open on the
        // connection: it would keep its locks and take in every statement
        // after it. The connection is closed instead (the server then rolls
        // back what it held) and the next statement opens it again.
        if (!RunOwn("ROLLBACK") && !m_pDb->TransactionOf(m_strConnection).bLost)
            m_pDb->ThreadConnection().close();
        m_pDb->LastError() = strLastError;
        m_strError = strError;
    }
    Leave();
}

bool CDataBase::Transaction::Commit()
{
    if (!m_bOpen)
        return false;
    const TransactionState state = m_pDb->TransactionOf(m_strConnection);
    if (!m_bOwner) {
        Leave();
        if (!state.bDoomed && !state.bLost)
            return true;
        // The part's own caller is told why, not only the outermost.
        m_strError = state.strFailure.isEmpty() ? LostText() : state.strFailure;
        return false;
    }
    if (state.bDoomed || state.bLost) {
        Rollback();
        m_strError = state.strFailure.isEmpty() ? LostText() : state.strFailure;
        return false;
    }
    if (!state.bReal) {
        Leave();
        return true;
    }
    // Still in the book: a COMMIT whose connection drops is not sent again on
    // a fresh connection, where it would commit nothing and report success.
    if (!RunOwn("COMMIT")) {
        const TransactionState after = m_pDb->TransactionOf(m_strConnection);
        // A commit the server refused as a deadlock's victim stored nothing; a
        // connection lost under it leaves the outcome unknown.
        if (after.bLost && !after.bRunAgain)
            m_strError = TranslateToQString(kCommitUncertain);
        Rollback();
        return false;
    }
    Leave();
    return true;
}

// --- Savepoints --------------------------------------------------------------------

bool CDataBase::SetSavepoint(const QString& strName)
{
    const QString strConnection = ThreadConnection().connectionName();
    QSqlQuery query(ThreadConnection());
    if (!ExecSql(&query, "SAVEPOINT " + strName, true)) {
        LastError() = StatementFailure(query);
        return false;
    }
    QMutexLocker lock(&m_transactionMutex);
    const auto it = m_transactions.find(strConnection);
    if (it != m_transactions.end())
        it->second.savepoints.insert(strName, {it->second.bDoomed, it->second.strFailure});
    return true;
}

bool CDataBase::RollbackToSavepoint(const QString& strName)
{
    const QString strConnection = ThreadConnection().connectionName();
    // What failed before the point still fails the transaction; what failed
    // after it was undone with everything else after it. The server rolled
    // a lost transaction back whole: there is no point to go back to.
    if (TransactionOf(strConnection).bLost) {
        LastError() = Transaction::LostText();
        return false;
    }
    QSqlQuery query(ThreadConnection());
    if (!ExecSql(&query, "ROLLBACK TO SAVEPOINT " + strName, true)) {
        LastError() = StatementFailure(query);
        return false;
    }
    QMutexLocker lock(&m_transactionMutex);
    const auto it = m_transactions.find(strConnection);
    if (it != m_transactions.end() && !it->second.bLost) {
        const auto point = it->second.savepoints.constFind(strName);
        if (point != it->second.savepoints.constEnd()) {
            it->second.bDoomed = point->first;
            it->second.strFailure = point->second;
        }
    }
    return true;
}

bool CDataBase::ThreadTransactionLost()
{
    return TransactionOf(ThreadConnection().connectionName()).bLost;
}
