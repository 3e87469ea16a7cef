// CDataBase: the door records' hand-off to the customer's spool, made durable
// from the moment the records are stored.
//
// A door record is stored in the local database and its statement for the
// customer then goes into the spool's file. A process that dies between the
// two would lose the event for the customer: the controller delivers it again,
// but then it is a local duplicate and never handed off. So the events stored
// new are also kept in ACM_RECORD_HANDOFF, in the records' own transaction,
// under a batch of this call and the client that stored them; the batch is
// cleared once the statements are synced into the spool's file. At a start the
// client hands off what its earlier run left there, and clears it.
//
// A batch is cleared only when its statements reached the file: a spool that
// cannot be written keeps the batch, and the next start hands it off again, as
// does a clear that failed. The customer may then get such an event twice,
// never none.

#include "CDataBase.h"

#include "EventSpool.h"
#include "SqlQuote.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

// Rows read back per statement at a start.
constexpr int kResumeRows = 1000;

}  // namespace

void CDataBase::SetHandOffHold(std::function<void()> hold)
{
    QMutexLocker lock(&m_syncMutex);
    m_handOffHold = std::move(hold);
}

QString CDataBase::NewHandOffBatch()
{
    const QString strBatch = QUuid::createUuid().toString(QUuid::Id128);
    QMutexLocker lock(&m_syncMutex);
    m_handOffBatches.insert(strBatch);
    return strBatch;
}

bool CDataBase::KeepForHandOff(QSqlQuery& query, const QString& strBatch,
                               const std::vector<ACCESS_CARDEVENT>& vecEvent)
{
    const QString strHead = "(" + SqlQuote::Text(m_strChangeClient) + "," + SqlQuote::Text(strBatch) + ",";
    QStringList lstRows;
    lstRows.reserve(int(vecEvent.size()));
    for (const ACCESS_CARDEVENT& event : vecEvent)
        lstRows << strHead + SqlQuote::Text(QString::fromUtf8(EventSpool::ToLine({false, event}))) + ")";
    if (ExecSql(&query, "INSERT INTO ACM_RECORD_HANDOFF(CLIENT,BATCH,EVENT) VALUES " + lstRows.join(','), true))
        return true;
    LastError() += StatementFailure(query);
    return false;
}

void CDataBase::HandOffStoredBatch(std::vector<ACCESS_CARDEVENT> vecEvent, const QString& strBatch)
{
    if (!vecEvent.empty()) {
        std::function<void()> hold;
        {
            QMutexLocker lock(&m_syncMutex);
            hold = m_handOffHold;
        }
        if (hold)
            hold();
        bool bWritten = false;
        HandOffCardEvents(std::move(vecEvent), true, &bWritten);
        if (bWritten) {
            // A batch whose clear failed is cleared with the next one, so that
            // a later start does not hand it off a second time.
            QStringList lstBatches, lstQuoted;
            {
                QMutexLocker lock(&m_syncMutex);
                m_handOffUncleared.insert(strBatch);
                lstBatches = m_handOffUncleared.values();
            }
            for (const QString& strOne : std::as_const(lstBatches))
                lstQuoted << SqlQuote::Text(strOne);
            // The caller's error stays as the store left it: the records are
            // stored and handed off, whatever this clear meets.
            const QString strError = LastError();
            QSqlQuery query(ThreadConnection());
            if (ExecSql(&query,
                        "DELETE FROM ACM_RECORD_HANDOFF WHERE CLIENT = " + SqlQuote::Text(m_strChangeClient)
                            + " AND BATCH IN (" + lstQuoted.join(',') + ")",
                        true)) {
                QMutexLocker lock(&m_syncMutex);
                for (const QString& strOne : std::as_const(lstBatches))
                    m_handOffUncleared.remove(strOne);
            } else {
                qWarning().noquote() << "door records handed off, but their hand-off rows stay until the next store:"
                                     << StatementFailure(query);
            }
            LastError() = strError;
        }
    }
    QMutexLocker lock(&m_syncMutex);
    m_handOffBatches.remove(strBatch);
}

void CDataBase::ResumeCardEventHandOff()
{
    const int nSyncType = m_nSyncType;
    if ((nSyncType != 2 && nSyncType != 3) || !CardEventSpool())
        return;
    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    const QString strClient = SqlQuote::Text(m_strChangeClient);
    qint64 nAfterId = 0;
    for (;;) {
        if (!ExecSql(&query,
                     QString("SELECT ID, BATCH, EVENT FROM ACM_RECORD_HANDOFF WHERE CLIENT = %1 AND ID > %2 "
                             "ORDER BY ID LIMIT %3")
                         .arg(strClient)
                         .arg(nAfterId)
                         .arg(kResumeRows),
                     true)) {
            qWarning().noquote() << "stored door records not handed off yet cannot be read:"
                                 << StatementFailure(query);
            return;
        }
        std::vector<ACCESS_CARDEVENT> vecEvent;
        QStringList lstIds;
        int nRead = 0;
        {
            QMutexLocker lock(&m_syncMutex);
            while (query.next()) {
                ++nRead;
                nAfterId = query.value(0).toLongLong();
                // A batch this run is storing right now is its store's to hand
                // off; one this run handed off and could not clear is in the spool.
                const QString strBatch = query.value(1).toString();
                if (m_handOffBatches.contains(strBatch) || m_handOffUncleared.contains(strBatch))
                    continue;
                SpooledEvent spooled;
                if (EventSpool::FromLine(query.value(2).toByteArray(), &spooled))
                    vecEvent.push_back(spooled.event);
                else
                    qWarning() << "a stored door record's hand-off row cannot be read; dropped:" << nAfterId;
                lstIds << QString::number(nAfterId);
            }
        }
        if (nRead == 0)
            return;
        if (lstIds.isEmpty())
            continue;
        bool bWritten = false;
        HandOffCardEvents(std::move(vecEvent), true, &bWritten);
        if (!bWritten)
            return;
        QSqlQuery clear(ThreadConnection());
        if (!ExecSql(&clear, "DELETE FROM ACM_RECORD_HANDOFF WHERE ID IN (" + lstIds.join(',') + ")", true)) {
            qWarning().noquote() << "stored door records handed off, but their hand-off rows stay:"
                                 << StatementFailure(clear);
            return;
        }
    }
}
