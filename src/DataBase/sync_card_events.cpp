// CDataBase: card events handed on to the customer's database. Sync type 2
// writes every opened door into the customer's Oracle table, sync type 3 every
// card event of a known person into its change-record system.
//
// The hand-off is made durable before anything else: the statements go into the
// spool of their sync type, and the worker loop sends them from there, in order,
// marking each one in the spool once it has arrived. An exit, a crash or a
// customer's server that is away loses nothing: what the spool holds is sent at
// the next start, and after a crash or a power loss at most the statement on
// its way is sent again. Storing the local door records never waits for the
// customer's server.

#include "CDataBase.h"

#include "KWConcreteTask.h"
#include "KWMessageLoopManager.h"
#include "Language.h"
#include "MessageLoopId.h"
#include "RecordText.h"
#include "SqlSpool.h"
#include "SyncDialect.h"

#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

// The open method of a remote opening, which carries no card.
constexpr int kOpenTypeRemote = 5;
// The card number the Oracle table gets for such an opening.
const char* const kNoCardNumber = "00000000";
// The wait before the worker asks a customer's server again that it could not
// reach: doubled after each failure, from the first to the last.
constexpr int kFirstSendRetryMs = 1000;
constexpr int kLastSendRetryMs = 30000;

// Prepares an event for the Oracle table; false when it is not sent there:
// without a card (unless opened remotely), or a refused swipe, which stays in
// the local records only.
bool PrepareOracleCardEvent(ACCESS_CARDEVENT* pEvent)
{
    if (pEvent->CARD_NUMBER.isEmpty()) {
        if (pEvent->OPEN_TYPE != kOpenTypeRemote)
            return false;
        pEvent->CARD_NUMBER = kNoCardNumber;
    }
    if (pEvent->EVENT_STATUS == 0)
        return false;
    pEvent->OWNER_NAME = RecordText::UndoubleBackslashes(pEvent->OWNER_NAME);
    return true;
}

// The change-record system knows persons by card and code; events without
// either mean nothing there.
bool IsChangeRecordCardEvent(const ACCESS_CARDEVENT& event)
{
    return !event.CARD_NUMBER.isEmpty() && !event.SWIPE_CODE.isEmpty();
}

}  // namespace

QString CDataBase::CardEventSpoolName(int nSyncType)
{
    return TranslateToQString(nSyncType == 2 ? "SyncCardEventInfoToOracleDB" : "Task_LMTQSyncCardEvent");
}

std::shared_ptr<SqlSpoolQueue> CDataBase::CardEventSpool() const
{
    QMutexLocker lock(&m_syncMutex);
    return m_pCardEventSpool;
}

// --- The hand-off (the thread that stores the door records) -----------------------------

quint64 CDataBase::HandOffCardEvents(std::vector<ACCESS_CARDEVENT> vecEvent, bool bPostSend, bool* pWritten)
{
    return SpoolCardEventStatements(CardEventStatements(std::move(vecEvent)), bPostSend, pWritten);
}

QStringList CDataBase::CardEventStatements(std::vector<ACCESS_CARDEVENT> vecEvent)
{
    const int nSyncType = m_nSyncType;
    QStringList statements;
    if ((nSyncType != 2 && nSyncType != 3) || !CardEventSpool())
        return statements;
    // The statements are made here, with the quoting of the customer
    // connection's driver; nothing is sent from this thread.
    const QSqlDatabase db = SyncThreadConnection();
    const SyncDialect dialect = SyncDialectOf(db);
    for (ACCESS_CARDEVENT& event : vecEvent) {
        if (nSyncType == 2 && PrepareOracleCardEvent(&event))
            statements << SyncStatements::OracleCardEvent(dialect, event);
        else if (nSyncType == 3 && IsChangeRecordCardEvent(event))
            statements << SyncStatements::ChangeRecordCardEvent(dialect, event);
    }
    return statements;
}

quint64 CDataBase::SpoolCardEventStatements(const QStringList& statements, bool bPostSend, bool* pWritten)
{
    if (pWritten)
        *pWritten = false;
    const int nSyncType = m_nSyncType;
    const std::shared_ptr<SqlSpoolQueue> pSpool = CardEventSpool();
    if ((nSyncType != 2 && nSyncType != 3) || !pSpool)
        return 0;
    const quint64 nFirst = pSpool->Append(statements, pWritten);
    if (nFirst != 0 && bPostSend)
        PostCardEventSend();
    return nFirst;
}

void CDataBase::PostCardEventSend()
{
    // After the customer's server could not be reached the worker waits a
    // while before it asks again: a server that is down or silent would
    // otherwise be asked once per stored event, each time holding the worker
    // (up to the login time-out) and costing the machine a connection attempt.
    // The events wait in the spool meanwhile.
    const qint64 nWaitMs = m_nSendNotBefore.load() - SteadyMs();
    if (nWaitMs > 0) {
        ArmCardEventRetry(nWaitMs);
        return;
    }
    // One send at a time is queued: it takes everything the spool holds.
    if (m_bSendPosted.exchange(true))
        return;
    if (!PostWorkerTask(Quillmoor::MakeMemberTask(&CDataBase::Task_SendCardEvents, this),
                        "&CDataBase::Task_SendCardEvents", "CDataBase::HandOffCardEvents", __LINE__))
        m_bSendPosted = false;
}

qint64 CDataBase::SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CDataBase::ArmCardEventRetry(qint64 nWaitMs)
{
    if (m_bSendRetryArmed.exchange(true))
        return;
    // The window thread's timer: the thread that stores may have no event loop.
    QMetaObject::invokeMethod(
        this,
        [this, nWaitMs] {
            QTimer::singleShot(int(nWaitMs), this, [this] {
                m_bSendRetryArmed = false;
                const std::shared_ptr<SqlSpoolQueue> pSpool = CardEventSpool();
                if (pSpool && pSpool->Count() != 0)
                    PostCardEventSend();
            });
        },
        Qt::QueuedConnection);
}

void CDataBase::NoteCardEventServer(bool bReached)
{
    if (bReached) {
        m_nSendBackoffMs = 0;
        m_nSendNotBefore = 0;
        return;
    }
    const int nBackoffMs = std::clamp(m_nSendBackoffMs.load() * 2, kFirstSendRetryMs, kLastSendRetryMs);
    m_nSendBackoffMs = nBackoffMs;
    m_nSendNotBefore = SteadyMs() + nBackoffMs;
}

// --- Sending (the worker loop) -------------------------------------------------------------

void CDataBase::Task_SendCardEvents()
{
    // Cleared first: what is spooled from now on posts a send of its own.
    m_bSendPosted = false;
    SendSpooledCardEvents(false);
}

bool CDataBase::SendSpooledCardEvents(bool bRetryRefused)
{
    const std::shared_ptr<SqlSpoolQueue> pSpool = CardEventSpool();
    if (!pSpool)
        return true;
    const bool bChangeRecords = m_nSyncType == 3;
    const char* const pModule = bChangeRecords ? "Task_LMTQSyncCardEvent" : "SyncCardEventInfoToOracleDB";
    QSqlQuery query(SyncThreadConnection());
    bool bDelivered = false;
    bool bUnreachable = false;

    // One pass over the statements never sent, or over those the server
    // refused before. False once the connection is gone: the rest waits.
    auto send = [&](bool bRefused) {
        SqlSpoolQueue::Entry entry;
        for (quint64 nLast = 0; pSpool->Next(nLast, &entry); nLast = entry.nId) {
            if (entry.bTried != bRefused)
                continue;
            if (m_bStopHandOff.load())
                return false;
            // Nothing goes out before it is on the disk, nor before the marks
            // of what went out before it are: a store appends while a pass
            // runs, and the spool's own thread syncs behind it. A power loss
            // keeps of the file only what was synced; a statement sent and
            // then lost from it (its hand-off rows stay and hand it off
            // again), or one whose mark was lost, would reach the customer a
            // second time. So at most the statement on its way goes twice.
            if (!pSpool->Sync())
                return false;
            if (ExecSyncSql(&query, entry.strSql, kSyncConnection, false)) {
                pSpool->MarkSent(entry.nId);
                bDelivered = true;
                continue;
            }
            const SyncFailure failure = ThreadSyncFailure();
            const SyncErrors::Kind kind =
                SyncErrors::Classify(failure.strNativeCode, failure.strSqlState, failure.strText);
            WriteOperLog(pModule, 0, 0, "SyncCardEventInfo", failure.strText);
            if (bChangeRecords && !entry.bTried)
                emit SendFinshedResult(4, 0, failure.strText);
            if (kind == SyncErrors::Kind::Duplicate) {
                pSpool->MarkSent(entry.nId);
                continue;
            }
            if (kind == SyncErrors::Kind::LostConnection) {
                bUnreachable = true;
                return false;
            }
            // Refused for good: it stays, without holding back the others.
            pSpool->MarkTried(entry.nId);
        }
        return true;
    };
    // What the server refused is tried again after a success and at a start.
    if (send(false) && (bRetryRefused || bDelivered))
        send(true);
    if (bUnreachable || bDelivered)
        NoteCardEventServer(!bUnreachable);
    // The marks of the last statements, before the file is emptied or
    // rewritten.
    pSpool->Sync();
    pSpool->Compact();
    return pSpool->Count() == 0;
}

bool CDataBase::FinishCardEventHandOff(int nWaitMs)
{
    const std::shared_ptr<SqlSpoolQueue> pSpool = CardEventSpool();
    if (!pSpool || pSpool->Count() == 0)
        return true;
    const auto done = std::make_shared<QSemaphore>(0);
    const auto task = std::make_shared<Quillmoor::CKWConcreteTask<void>>([this, done] {
        SendSpooledCardEvents(false);
        done->release();
    });
    if (!Quillmoor::PostTaskToLoop(Quillmoor::ML_WORKER, task))
        return false;
    if (!done->tryAcquire(1, nWaitMs)) {
        // The statement on its way ends the send; the rest stays spooled for
        // the next start.
        m_bStopHandOff = true;
        return false;
    }
    return pSpool->Count() == 0;
}

// --- Type 2: Oracle ----------------------------------------------------------------------

bool CDataBase::SyncCardEventInfo(ACCESS_CARDEVENT event)
{
    if (m_nSyncType != 2)
        return false;
    ACCESS_CARDEVENT prepared = event;
    if (!PrepareOracleCardEvent(&prepared))
        return true;
    const std::shared_ptr<SqlSpoolQueue> pSpool = CardEventSpool();
    const quint64 nId = HandOffCardEvents({event}, false);
    if (!pSpool || nId == 0)
        return false;
    SendSpooledCardEvents(false);
    return !pSpool->Contains(nId);
}

bool CDataBase::SyncOldCardEventInfo()
{
    return SendSpooledCardEvents(true);
}

// --- Type 3: the change-record system ----------------------------------------------------

void CDataBase::LMTQSyncCardEvent(ACCESS_CARDEVENT event)
{
    if (m_nSyncType == 3)
        HandOffCardEvents({event}, true);
}

void CDataBase::Task_LMTQSyncCardEvent(ACCESS_CARDEVENT event)
{
    if (m_nSyncType != 3)
        return;
    HandOffCardEvents({event}, false);
    SendSpooledCardEvents(false);
}
