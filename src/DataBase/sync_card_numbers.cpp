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
    // The person read at the run's start had no card; an operator may have
    // given it one since, which the customer's card must not replace (the
    // card replaced would keep opening, with nothing that removes it).
    const QString strOwner = SqlQuote::Text(pStaff->OWNER_CODE);
    bool bStored = false;
    LastError().clear();
    const bool bDone = RunInTransaction([&] {
        bStored = false;
        if (!ExecMainSql("SELECT CARD_NUMBER, OLD_CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = " + strOwner
                         + " FOR UPDATE"))
            return false;
        if (!MainQuery()->next() || !MainQuery()->value(0).toString().trimmed().isEmpty())
            return true;
        // A card the person dropped earlier and takes again is no longer a dropped one.
        const QString strDropped = DroppedCards(MainQuery()->value(1).toString(), strCard);
        // Two persons with one card would open each other's doors.
        if (!RefuseCardsOfOthers({{pStaff->OWNER_CODE, strCard, QString()}})
            || !ExecMainSql("UPDATE ACM_owner SET CARD_NUMBER = " + SqlQuote::Text(strCard)
                            + ", OLD_CARD_NUMBER = " + SqlQuote::Text(strDropped) + " WHERE OWNER_CODE = " + strOwner)
            || !MarkCardRecordsForRewrite(strOwner, QString()))
            return false;
        bStored = true;
        return true;
    });
    if (!bDone) {
        *pError = LastError();
        return false;
    }
    if (bStored)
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
    // Each person's failure, in the order met: a store clears the last error
    // when it starts.
    QString strErrors;
    for (STAFF& staff : *pVecStaff) {
        if (!staff.CARD_NUMBER.isEmpty())
            continue;
        QString strError;
        if (!TakeOverCardNumber(&staff, &strError))
            strErrors += strError;
    }
    LastError() = strErrors;
    return strErrors.isEmpty();
}
