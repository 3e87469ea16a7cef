// CDataBase: card numbers from the customer's card-change table (sync type 1).
// A person registered without a card number takes the newest card code the
// customer's SQL Server lists for the person's job number.

#include "CDataBase.h"

#include "Helpers.h"
#include "Language.h"
#include "SqlQuote.h"
#include "SyncDialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

bool CDataBase::OpenSyncForThisThread(QString* pError)
{
    QSqlDatabase syncDb = SyncThreadConnection();
    if (!syncDb.isValid()) {
        *pError = GetSyncError().isEmpty()
                      ? TranslateToQString("No connection to the customer's database is configured.")
                      : GetSyncError();
        return false;
    }
    QString strError;
    if (syncDb.isOpen() || OpenSyncDb(syncDb, &strError))
        return true;
    *pError = TranslateToQString("Database connect error:") + strError;
    return false;
}

bool CDataBase::NewestCustomerCard(const QString& strOwnerCode, QString* pCard, QString* pError)
{
    pCard->clear();
    QSqlDatabase syncDb = SyncThreadConnection();
    QSqlQuery syncQuery(syncDb);
    syncQuery.setForwardOnly(true);
    // The statement depends on the server behind the connection: open it first.
    if (!SyncReady(syncDb, true)
        || !ExecSyncSql(&syncQuery, SyncStatements::NewestCardChange(SyncDialectOf(syncDb), strOwnerCode),
                        kSyncConnection, true)) {
        *pError = GetSyncFailure().strText;
        return false;
    }
    // The customer's number kept whole, in the one case cards are stored in.
    if (syncQuery.next())
        *pCard = CustomerCardNumber(syncQuery.value(0).toString());
    return true;
}

bool CDataBase::StoreCustomerCard(STAFF* pStaff, const QString& strCard, QString* pError)
{
    // Two persons with one card would open each other's doors. Card numbers
    // are compared as the operator's searches compare them, without case.
    QSqlQuery query(ThreadConnection());
    if (!ExecSql(&query,
                 QString("SELECT OWNER_CODE, OWNER_Name FROM ACM_owner WHERE CARD_NUMBER = '%1' COLLATE "
                         "utf8mb4_general_ci AND OWNER_CODE <> '%2' LIMIT 1")
                     .arg(SqlQuote::Escape(strCard), SqlQuote::Escape(pStaff->OWNER_CODE)),
                 true)) {
        *pError = StatementFailure(query);
        return false;
    }
    if (query.next()) {
        *pError = TranslateToQString("The card number %1 is already held by %2 (%3).")
                      .arg(strCard, query.value(1).toString(), query.value(0).toString());
        return false;
    }

    if (!ExecSql(&query,
                 QString("UPDATE   ACM_owner SET  CARD_NUMBER = '%2'   where OWNER_CODE = '%1'")
                     .arg(SqlQuote::Escape(pStaff->OWNER_CODE), SqlQuote::Escape(strCard)),
                 true)) {
        *pError = StatementFailure(query);
        return false;
    }
    pStaff->CARD_NUMBER = strCard;
    return true;
}

bool CDataBase::TakeOverCardNumber(STAFF* pStaff, QString* pError)
{
    QString strCard;
    if (!NewestCustomerCard(pStaff->OWNER_CODE, &strCard, pError))
        return false;
    return strCard.isEmpty() || StoreCustomerCard(pStaff, strCard, pError);
}

bool CDataBase::SyncStaffCardNumber(STAFF* pStaff)
{
    if (!pStaff->CARD_NUMBER.isEmpty())
        return true;
    LastError().clear();
    QString strError;
    if (TakeOverCardNumber(pStaff, &strError))
        return true;
    LastError() = strError;
    return false;
}

bool CDataBase::SyncStaffCardNumbers(std::vector<STAFF>* pVecStaff)
{
    LastError().clear();
    for (STAFF& staff : *pVecStaff) {
        if (!staff.CARD_NUMBER.isEmpty())
            continue;
        QString strError;
        if (!TakeOverCardNumber(&staff, &strError))
            LastError() += strError;
    }
    return LastError().isEmpty();
}
