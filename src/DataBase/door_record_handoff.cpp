// CDataBase: the door records' hand-off to the customer's spool, made durable
// from the moment the records are stored.
//
// A door record is stored in the local database and its statement for the
// customer then goes into the spool's file. A process that dies between the
// two would lose the event for the customer: the controller delivers it again,
// but then it is a local duplicate and never handed off. So the events stored
// new are also kept in ACM_RECORD_HANDOFF, in the records' own transaction,
// under a batch of this call and the client that stored them. The statements
// go into the spool's file after a line that names the batch, and the store
// does not wait for the disk: the spool syncs the file on a thread of its own,
// and the next store's transaction clears the batches synced by then. At a
// start the client hands off what its earlier run left there and clears it; a
// batch the spool's file names reached the file already (the process died
// after the append, before the clear) and is only cleared, not handed off a
// second time.
//
// What is kept is the customer's statements themselves, made once for the row
// and the spool, many to a row under the sync type they were made for. Earlier
// versions kept each event, as the live-event spool writes it, in a row of its
// own: that cost the server as much again as the door records, and making the
// event's text cost the client three times the records. Such rows are still
// read, and their statements made at the start.
//
// A batch is cleared only when its statements are synced in the file: a spool
// that cannot be written keeps the batch, and the next start hands it off
// again. The customer may then get such an event twice, never none. A start
// with the hand-off switched off drops what is left.

#include "CDataBase.h"

#include "EventSpool.h"
#include "SqlQuote.h"
#include "SqlSpool.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <algorithm>

namespace {

// Statements kept in one row: some 150 kB of text.
constexpr int kStatementsPerRow = 1000;
// Rows read back per statement at a start.
constexpr int kResumeRows = 100;
// A row of statements begins with this and the sync type they were made for,
// on a line of its own; each statement follows on its own line. A row as
// earlier versions kept it is an event's JSON text, which begins with "{".
const QLatin1String kStatementsHead("statements ");

QString UnescapedLine(QStringView line)
{
    QString strOut;
    strOut.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c != QLatin1Char('\\') || i + 1 == line.size()) {
            strOut += c;
            continue;
        }
        const QChar next = line[++i];
        strOut += next == QLatin1Char('n') ? QChar('\n') : next == QLatin1Char('r') ? QChar('\r') : next;
    }
    return strOut;
}

}  // namespace

void CDataBase::SetHandOffHold(std::function<void()> hold, HandOffPoint point)
{
    if (point == HandOffPoint::BeforeSync) {
        if (const std::shared_ptr<SqlSpoolQueue> pSpool = CardEventSpool())
            pSpool->SetSyncHold(std::move(hold));
        return;
    }
    QMutexLocker lock(&m_syncMutex);
    m_handOffHold = std::move(hold);
}

bool CDataBase::ClearSyncedHandOffs(QSqlQuery& query, QStringList* pCleared)
{
    pCleared->clear();
    const std::shared_ptr<SqlSpoolQueue> pSpool = CardEventSpool();
    if (!pSpool)
        return true;
    const QStringList batches = pSpool->SyncedBatches();
    if (batches.isEmpty())
        return true;
    QStringList lstQuoted;
    for (const QString& strBatch : batches)
        lstQuoted << SqlQuote::Text(strBatch);
    if (!ExecSql(&query,
                 "DELETE FROM ACM_RECORD_HANDOFF WHERE CLIENT = " + SqlQuote::Text(m_strChangeClient) + " AND BATCH IN ("
                     + lstQuoted.join(',') + ")",
                 true)) {
        LastError() += StatementFailure(query);
        return false;
    }
    *pCleared = batches;
    return true;
}

QString CDataBase::NewHandOffBatch()
{
    const QString strBatch = QUuid::createUuid().toString(QUuid::Id128);
    QMutexLocker lock(&m_syncMutex);
    m_handOffBatches.insert(strBatch);
    return strBatch;
}

bool CDataBase::KeepForHandOff(QSqlQuery& query, const QString& strBatch, const QStringList& statements)
{
    const QString strHead = "INSERT INTO ACM_RECORD_HANDOFF(CLIENT,BATCH,EVENT) VALUES ("
                            + SqlQuote::Text(m_strChangeClient) + "," + SqlQuote::Text(strBatch) + ",";
    for (qsizetype nFirst = 0; nFirst < statements.size(); nFirst += kStatementsPerRow) {
        const qsizetype nEnd = std::min(statements.size(), nFirst + kStatementsPerRow);
        QString strRow = kStatementsHead + QString::number(m_nSyncType.load());
        strRow.reserve(strRow.size() + (nEnd - nFirst) * 160);
        for (qsizetype i = nFirst; i < nEnd; ++i) {
            strRow += QLatin1Char('\n');
            AppendEscapedStatement(&strRow, statements[i]);
        }
        QString strSql = strHead;
        SqlQuote::AppendText(&strSql, strRow);
        strSql += QLatin1Char(')');
        if (!ExecSql(&query, strSql, true)) {
            LastError() += StatementFailure(query);
            return false;
        }
    }
    return true;
}

void CDataBase::HandOffStoredBatch(const QStringList& statements, const QString& strBatch)
{
    const std::shared_ptr<SqlSpoolQueue> pSpool = CardEventSpool();
    if (!statements.isEmpty() && pSpool) {
        std::function<void()> hold;
        {
            QMutexLocker lock(&m_syncMutex);
            hold = m_handOffHold;
        }
        if (hold)
            hold();
        // Not synced here: the rows stay until the spool has synced the file,
        // and a later store clears them. A file that did not take them keeps
        // them for the next start.
        pSpool->AppendBatch({strBatch}, statements);
        PostCardEventSend();
    }
    QMutexLocker lock(&m_syncMutex);
    m_handOffBatches.remove(strBatch);
}

void CDataBase::ResumeCardEventHandOff()
{
    const int nSyncType = m_nSyncType;
    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    const QString strClient = SqlQuote::Text(m_strChangeClient);
    if (nSyncType != 2 && nSyncType != 3) {
        // The hand-off is switched off: what a dead run left for it is not
        // sent to a customer who is no longer told of card events, possibly
        // much later, when a hand-off is switched on again.
        if (!ExecSql(&query, "DELETE FROM ACM_RECORD_HANDOFF WHERE CLIENT = " + strClient, true))
            qWarning().noquote() << "door records left for a hand-off now switched off cannot be dropped:"
                                 << StatementFailure(query);
        else if (query.numRowsAffected() > 0)
            qWarning().noquote() << "the customer hand-off is switched off: door records left for it by an earlier run"
                                 << "are dropped, not handed off:" << query.numRowsAffected() << "rows";
        return;
    }
    const std::shared_ptr<SqlSpoolQueue> pSpool = CardEventSpool();
    if (!pSpool)
        return;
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
        QStringList statements;
        std::vector<ACCESS_CARDEVENT> vecEvent;
        QStringList lstIds;
        // The batches handed off now, and those the spool's file holds.
        QStringList lstBatches, lstInFile;
        int nRead = 0;
        int nOtherType = 0;
        {
            QMutexLocker lock(&m_syncMutex);
            while (query.next()) {
                ++nRead;
                nAfterId = query.value(0).toLongLong();
                // A batch this run is storing right now is its store's to hand
                // off; one this run handed off and could not clear is in the spool.
                const QString strBatch = query.value(1).toString();
                if (m_handOffBatches.contains(strBatch))
                    continue;
                lstIds << QString::number(nAfterId);
                // In the file already: the run that stored it died before its clear.
                if (pSpool->HoldsBatch(strBatch)) {
                    lstInFile << strBatch;
                    continue;
                }
                lstBatches << strBatch;
                const QString strRow = query.value(2).toString();
                if (!strRow.startsWith(kStatementsHead)) {
                    for (const QString& strLine : strRow.split(QLatin1Char('\n'))) {
                        SpooledEvent spooled;
                        if (EventSpool::FromLine(strLine.toUtf8(), &spooled))
                            vecEvent.push_back(spooled.event);
                        else
                            qWarning() << "a stored door record's hand-off line cannot be read; dropped:" << nAfterId;
                    }
                    continue;
                }
                const QList<QStringView> lines = QStringView(strRow).split(QLatin1Char('\n'));
                // Statements made for the other customer system are not sent
                // to this one.
                if (lines.front().mid(kStatementsHead.size()).toInt() != nSyncType) {
                    ++nOtherType;
                    continue;
                }
                for (qsizetype i = 1; i < lines.size(); ++i)
                    statements << UnescapedLine(lines[i]);
            }
        }
        if (nRead == 0)
            break;
        if (nOtherType > 0)
            qWarning() << "door records kept for the hand-off of another sync type are dropped, not handed off:"
                       << nOtherType << "rows";
        if (lstIds.isEmpty())
            continue;
        statements += CardEventStatements(std::move(vecEvent));
        // Named by the batches it came from: a start that dies before the
        // clear below finds them in the file next time.
        bool bWritten = statements.isEmpty();
        if (!statements.isEmpty()) {
            pSpool->AppendBatch(lstBatches, statements, &bWritten);
            PostCardEventSend();
        }
        if (!bWritten || !pSpool->Sync())
            return;
        QSqlQuery clear(ThreadConnection());
        if (!ExecSql(&clear, "DELETE FROM ACM_RECORD_HANDOFF WHERE ID IN (" + lstIds.join(',') + ")", true)) {
            qWarning().noquote() << "stored door records handed off, but their hand-off rows stay:"
                                 << StatementFailure(clear);
            return;
        }
        pSpool->ForgetBatches(lstBatches + lstInFile);
    }
    // Every row left was read and cleared: the names of batches the file
    // holds from before are not needed any more.
    pSpool->ForgetLoadedBatches();
}
