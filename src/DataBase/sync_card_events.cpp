// CDataBase: card events handed on to the customer's database. Sync type 2
// writes every opened door into the customer's Oracle table, sync type 3 every
// card event of a known person into its change-record system. Both run on the
// worker loop, so that storing the local door records never waits for the
// customer's server, and both keep what the server could not take.

#include "CDataBase.h"

#include "KWConcreteTask.h"
#include "Language.h"
#include "RecordText.h"
#include "SqlSpool.h"
#include "SyncDialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// The open method of a remote opening, which carries no card.
constexpr int kOpenTypeRemote = 5;
// The card number the Oracle table gets for such an opening.
const char* const kNoCardNumber = "00000000";

QString OracleSpool()
{
    return TranslateToQString("SyncCardEventInfoToOracleDB");
}

QString ChangeRecordSpool()
{
    return TranslateToQString("Task_LMTQSyncCardEvent");
}

}  // namespace

// --- Type 2: Oracle ----------------------------------------------------------------------

void CDataBase::PostSyncCardEventInfo(const ACCESS_CARDEVENT& event)
{
    PostWorkerTask(Quillmoor::MakeMemberTask(&CDataBase::SyncCardEventInfo, this, event),
                   "&CDataBase::SyncCardEventInfo", "CDataBase::AddOpenDoorRecords", __LINE__);
}

bool CDataBase::SyncCardEventInfo(ACCESS_CARDEVENT event)
{
    if (event.CARD_NUMBER.isEmpty()) {
        if (event.OPEN_TYPE != kOpenTypeRemote)
            return true;
        event.CARD_NUMBER = kNoCardNumber;
    }
    // Only openings: a refused swipe stays in the local records.
    if (event.EVENT_STATUS == 0)
        return true;
    event.OWNER_NAME = RecordText::UndoubleBackslashes(event.OWNER_NAME);

    QSqlDatabase db = SyncThreadConnection();
    QSqlQuery query(db);
    const QString strSql = SyncStatements::OracleCardEvent(SyncDialectOf(db), event);
    if (ExecSyncSql(&query, strSql, kSyncConnection, false)) {
        SyncOldCardEventInfo();
        return true;
    }
    const SyncFailure failure = GetSyncFailure();
    if (SyncErrors::Classify(failure.strNativeCode, failure.strSqlState, failure.strText)
        == SyncErrors::Kind::Duplicate) {
        WriteOperLog("SyncCardEventInfoToOracleDB", 0, 0, "SyncCardEventInfo", failure.strText);
        return true;
    }
    WriteOperLog("SyncCardEventInfoToOracleDB", 0, 0, "SyncCardEventInfo", failure.strText);
    HoldStatement(&m_lstFailedOracleSql, OracleSpool(), strSql);
    return false;
}

bool CDataBase::SyncOldCardEventInfo()
{
    return ResendHeldStatements(&m_lstFailedOracleSql, OracleSpool());
}

// --- Type 3: the change-record system ----------------------------------------------------

void CDataBase::LMTQSyncCardEvent(ACCESS_CARDEVENT event)
{
    if (m_nSyncType != 3)
        return;
    PostWorkerTask(Quillmoor::MakeMemberTask(&CDataBase::Task_LMTQSyncCardEvent, this, event),
                   "&CDataBase::Task_LMTQSyncCardEvent", "CDataBase::LMTQSyncCardEvent", __LINE__);
}

void CDataBase::Task_LMTQSyncCardEvent(ACCESS_CARDEVENT event)
{
    // The change-record system knows persons by card and code; events without
    // either mean nothing there.
    if (event.CARD_NUMBER.isEmpty() || event.SWIPE_CODE.isEmpty())
        return;

    QSqlDatabase db = SyncThreadConnection();
    QSqlQuery query(db);
    const QString strSql = SyncStatements::ChangeRecordCardEvent(SyncDialectOf(db), event);
    if (ExecSyncSql(&query, strSql, kSyncConnection, false)) {
        ResendHeldStatements(&m_lstFailedChangeRecordSql, ChangeRecordSpool());
        return;
    }
    const SyncFailure failure = GetSyncFailure();
    WriteOperLog("Task_LMTQSyncCardEvent", 0, 0, "SyncCardEventInfo", failure.strText);
    if (SyncErrors::Classify(failure.strNativeCode, failure.strSqlState, failure.strText)
        != SyncErrors::Kind::Duplicate)
        HoldStatement(&m_lstFailedChangeRecordSql, ChangeRecordSpool(), strSql);
    emit SendFinshedResult(4, 0, failure.strText);
}
