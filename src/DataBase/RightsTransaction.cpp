/*
 * Brackets right writes in one server transaction whose depth, doomed flag and connection number
 * are kept in CDataBase, so nested objects share them. The object that finds depth 0 becomes the
 * owner and alone sends START TRANSACTION, COMMIT or ROLLBACK; the others only move the depth and
 * can doom the whole. Begin comes first, then the statements with Intact between them, then
 * Commit; an object left open is rolled back by its destructor.
 */
#include "RightsTransaction.h"

#include "Language.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
const char* const kTransactionLost =
    "The connection to the database was lost during the change; none of it was stored.";
const char* const kCommitUncertain =
    "The connection to the database was lost while the change was being stored; check whether it was stored.";
}

QString CDataBase::RightsTransaction::LostText()
{
    return TranslateToQString(kTransactionLost);
}

CDataBase::RightsTransaction::~RightsTransaction()
{
    if (m_bOpen)
        Rollback();
}

bool CDataBase::RightsTransaction::ConnectionId(qint64& nId, bool& bInTransaction)
{
    if (!m_pDb->ExecSql(m_pDb->m_pQuery, "SELECT CONNECTION_ID(), @@in_transaction", true) || !m_pDb->m_pQuery->next())
        return false;
    nId = m_pDb->m_pQuery->value(0).toLongLong();
    bInTransaction = m_pDb->m_pQuery->value(1).toInt() == 1;
    return true;
}

bool CDataBase::RightsTransaction::Begin()
{
    if (m_bOpen)
        return true;
    // Joining sends nothing to the server: at depth 1 a nested Begin makes it 2, and m_bOwner
    // stays false.
    if (m_pDb->m_nRightsTxDepth > 0) {
        ++m_pDb->m_nRightsTxDepth;
        m_bOpen = true;
        return true;
    }
    m_pDb->m_bRightsTxDoomed = false;
    m_pDb->m_bRightsTxReal = m_pDb->m_bSupportTransaction;
    if (m_pDb->m_bRightsTxReal) {
        bool bInTransaction = false;
        if (!m_pDb->ExecSql(m_pDb->m_pQuery, "START TRANSACTION", true)
            || !ConnectionId(m_pDb->m_nRightsTxConnection, bInTransaction)) {
            // The error text is read before the ROLLBACK, which runs on the same query object and
            // would replace it.
            m_strError = m_pDb->m_pQuery->lastError().text();
            m_pDb->ExecSql(m_pDb->m_pQuery, "ROLLBACK", true);
            return false;
        }
    }
    ++m_pDb->m_nRightsTxDepth;
    m_bOpen = true;
    m_bOwner = true;
    return true;
}

bool CDataBase::RightsTransaction::Intact()
{
    if (!m_bOpen)
        return false;
    // Without transaction support no START TRANSACTION was sent, so there is no server state to
    // compare.
    if (!m_pDb->m_bRightsTxReal)
        return true;
    qint64 nId = 0;
    bool bInTransaction = false;
    // Both checks are needed: a reopened connection has another number, and the same connection
    // may no longer be in a transaction.
    return ConnectionId(nId, bInTransaction) && bInTransaction && nId == m_pDb->m_nRightsTxConnection;
}

void CDataBase::RightsTransaction::Rollback()
{
    if (!m_bOpen)
        return;
    m_bOpen = false;
    --m_pDb->m_nRightsTxDepth;
    // A nested object cannot undo its part alone, so it leaves a mark that makes the owner's
    // Commit roll back.
    if (!m_bOwner) {
        m_pDb->m_bRightsTxDoomed = true;
        return;
    }
    if (m_pDb->m_bRightsTxReal)
        m_pDb->ExecSql(m_pDb->m_pQuery, "ROLLBACK", true);
    m_pDb->m_bRightsTxDoomed = false;
}

bool CDataBase::RightsTransaction::Commit()
{
    if (!m_bOpen)
        return false;
    if (!m_bOwner) {
        m_bOpen = false;
        --m_pDb->m_nRightsTxDepth;
        return !m_pDb->m_bRightsTxDoomed;
    }
    if (m_pDb->m_bRightsTxDoomed) {
        Rollback();
        m_strError = LostText();
        return false;
    }
    if (!m_pDb->m_bRightsTxReal) {
        m_bOpen = false;
        --m_pDb->m_nRightsTxDepth;
        return true;
    }
    // Checked before COMMIT, because on a reopened connection COMMIT would succeed with nothing to
    // store.
    if (!Intact()) {
        Rollback();
        m_strError = LostText();
        return false;
    }
    if (!m_pDb->ExecSql(m_pDb->m_pQuery, "COMMIT", true)) {
        m_strError = m_pDb->m_pQuery->lastError().text();
        Rollback();
        return false;
    }
    m_bOpen = false;
    --m_pDb->m_nRightsTxDepth;
    // A COMMIT that had to be retried on a new connection ran on an empty
    // session: whether the server committed before the old one dropped is unknown.
    qint64 nId = 0;
    bool bInTransaction = false;
    if (!ConnectionId(nId, bInTransaction) || nId != m_pDb->m_nRightsTxConnection) {
        m_strError = TranslateToQString(kCommitUncertain);
        return false;
    }
    return true;
}
