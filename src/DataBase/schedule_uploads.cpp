// Uploads of the time groups and holidays as every client sees them. Two
// clients' uploads of one slot reach a controller over separate connections
// in either order, so a controller could keep the older store while the other
// client's report of the newer one settled the slot. Each upload is noted
// with the stores of the slots it read and the time it ran
// (ACM_SCHEDULE_UPLOAD, ACM_SCHEDULE_UPLOAD_SLOT); a controller's report
// counts only when no upload of another client ran at the same time with the
// slot read at another store: the slot then stays pending for that controller
// and its next upload writes it again. The uploads of one client reach a
// controller in the order they were made, so they never stand in each
// other's way.
//
// A client holds a lock of the server while its uploads are open; an open
// upload whose client is gone (its connection dropped the lock) counts as
// running until the next upload of any client ends it. The lock is named by
// the client, not by its connection (client_locks.cpp): when the connection
// is made again (the server restarted, the connection was killed or timed
// out) the client takes the same lock again at once, and its uploads that
// another client ended meanwhile as those of a client that is gone run on.
// Named by the connection, a running upload would stay ownerless after a
// reconnect: another client's next upload would end it, the two would no
// longer count as overlapping, and a controller could keep the older store of
// a slot that the other client's report settled.

#include "CDataBase.h"
#include "SqlQuote.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// Uploads that ended longer ago no longer decide anything; a report of an
// upload that began longer ago counts for nothing.
constexpr const char* kUploadsKept = "INTERVAL 1 DAY";

}  // namespace

QString CDataBase::ScheduleUploadLock()
{
    // One for all of this client's uploads: they are made one after another.
    return ClientLockName(QStringLiteral("upload"), false);
}

QString CDataBase::ReopenScheduleUploads(const QString& strLock)
{
    QStringList ids;
    {
        QMutexLocker lock(&m_clientLockMutex);
        for (const qint64 nUpload : m_openScheduleUploads[strLock])
            ids << QString::number(nUpload);
    }
    if (ids.isEmpty())
        return QString();
    // Ended by another client while the lock was down, they still run.
    return QString("UPDATE ACM_SCHEDULE_UPLOAD SET ENDED = NULL WHERE CLIENT_LOCK = %1 AND UPLOAD_ID IN (%2)")
        .arg(SqlQuote::Text(strLock), ids.join(','));
}

qint64 CDataBase::BeginScheduleUpload(bool bHolidays)
{
    LastError().clear();
    const QString strLockName = ScheduleUploadLock();
    const QString strLock = SqlQuote::Text(strLockName);
    if (!HoldClientLock(strLockName, [this, strLockName] { return ReopenScheduleUploads(strLockName); }))
        return 0;
    qint64 nUpload = 0;
    const bool bStarted = RunInTransaction([&] {
        nUpload = 0;
        if (!ExecMainSql("UPDATE ACM_SCHEDULE_UPLOAD SET ENDED = NOW(6) WHERE ENDED IS NULL AND "
                         "IS_USED_LOCK(CLIENT_LOCK) IS NULL")
            || !ExecMainSql(QString("DELETE S FROM ACM_SCHEDULE_UPLOAD_SLOT S JOIN ACM_SCHEDULE_UPLOAD U ON "
                                    "U.UPLOAD_ID = S.UPLOAD_ID WHERE U.ENDED < NOW(6) - %1")
                                .arg(kUploadsKept))
            || !ExecMainSql(QString("DELETE FROM ACM_SCHEDULE_UPLOAD WHERE ENDED < NOW(6) - %1").arg(kUploadsKept))
            || !ExecMainSql(QString("INSERT INTO ACM_SCHEDULE_UPLOAD (KIND, CLIENT_LOCK, STARTED) VALUES (%1, %2, "
                                    "NOW(6))")
                                .arg(bHolidays ? s_holidays.nKind : s_timeGroups.nKind)
                                .arg(strLock))
            || !ExecMainSql("SELECT LAST_INSERT_ID()") || !MainQuery()->next())
            return false;
        nUpload = MainQuery()->value(0).toLongLong();
        return nUpload > 0;
    });
    if (!bStarted)
        return 0;
    QMutexLocker lock(&m_clientLockMutex);
    m_openScheduleUploads[strLockName].insert(nUpload);
    return nUpload;
}

bool CDataBase::NoteScheduleUploadSlots(qint64 nUpload, const QList<QPair<int, qint64>>& slotStores)
{
    LastError().clear();
    return RunInTransaction([&] {
        for (qsizetype nFrom = 0; nFrom < slotStores.size(); nFrom += 128) {
            QStringList rows;
            for (qsizetype i = nFrom; i < std::min(slotStores.size(), nFrom + 128); ++i)
                rows << QString("(%1, %2, %3)").arg(nUpload).arg(slotStores.at(i).first).arg(slotStores.at(i).second);
            if (!ExecMainSql("INSERT INTO ACM_SCHEDULE_UPLOAD_SLOT (UPLOAD_ID, SLOT_NUMBER, SYNC_VERSION) VALUES "
                             + rows.join(',')))
                return false;
        }
        return ExecMainSql(QString("UPDATE ACM_SCHEDULE_UPLOAD SET SLOTS_READ = 1 WHERE UPLOAD_ID = %1").arg(nUpload));
    });
}

bool CDataBase::EndScheduleUploads(const QList<qint64>& uploads)
{
    LastError().clear();
    if (uploads.isEmpty())
        return true;
    {
        QMutexLocker lock(&m_clientLockMutex);
        for (auto& [strLock, open] : m_openScheduleUploads) {
            for (const qint64 nUpload : uploads)
                open.remove(nUpload);
        }
    }
    QStringList ids;
    for (const qint64 nUpload : uploads)
        ids << QString::number(nUpload);
    return ExecMainSql(
        QString("UPDATE ACM_SCHEDULE_UPLOAD SET ENDED = NOW(6) WHERE ENDED IS NULL AND UPLOAD_ID IN (%1)").arg(ids.join(',')));
}

QString CDataBase::UploadRanAlone(const ScheduleTable& table, qint64 nUpload, int nSlot, qint64 nSyncVersion)
{
    if (nUpload <= 0)
        return QStringLiteral("TRUE");
    // Another client's upload that ran while this one did: it may have
    // written the slot at another store after this one.
    return QString("EXISTS (SELECT 1 FROM ACM_SCHEDULE_UPLOAD U WHERE U.UPLOAD_ID = %1 AND U.STARTED > NOW(6) - %2 "
                   "AND NOT EXISTS (SELECT 1 FROM ACM_SCHEDULE_UPLOAD V WHERE V.KIND = %3 AND V.CLIENT_LOCK <> "
                   "U.CLIENT_LOCK AND V.STARTED < COALESCE(U.ENDED, NOW(6)) AND (V.ENDED IS NULL OR V.ENDED > "
                   "U.STARTED) AND (V.SLOTS_READ = 0 OR EXISTS (SELECT 1 FROM ACM_SCHEDULE_UPLOAD_SLOT W WHERE "
                   "W.UPLOAD_ID = V.UPLOAD_ID AND W.SLOT_NUMBER = %4 AND W.SYNC_VERSION <> %5))))")
        .arg(nUpload)
        .arg(QLatin1String(kUploadsKept))
        .arg(table.nKind)
        .arg(nSlot)
        .arg(nSyncVersion);
}
