// CDataBase: the indexes of the door-record and attendance tables, one step of
// the upgrade that runs at every start (called from UpgradeDataBase).
//
// These tables grow by every card swipe and never shrink, so their queries must
// find rows by index: the record pages filter by time, card, person and door and
// count what they find; attendance groups a month of swipes per person and day
// and rewrites the person-days of a date range. Each index is added only when a
// table lacks it, so the step is safe to run again; a failure does not stop the
// client from starting (the queries are then only slower).

#include "CDataBase.h"

#include "SqlQuote.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

namespace {

struct RecordIndex
{
    const char* szTable;
    const char* szName;
    const char* szDefinition;
};

// The same controller, door, reader, card and second is the same event: a
// controller reports it live and again when its stored records are drawn. The
// unique index makes the second copy a duplicate, which the stores count as
// stored. A database of an older version may hold such copies already; adding
// the index then fails and the copies stay (nothing is deleted on a guess).
const RecordIndex kIndexes[] = {
    {"acm_record", "IX_RECORD_EVENT",
     "UNIQUE INDEX `IX_RECORD_EVENT` (`DEVICE_CODE`, `CHANNEL_SEQ`, `UNIT_SEQ`, `CARD_NUMBER`, `SWIPE_TIME`)"},
    // A controller's log is drawn again after a reconnect: the same alarm of the
    // same door, reader, kind, state, person and second is stored once.
    {"acm_alarmlog", "IX_ALARMLOG_EVENT",
     "UNIQUE INDEX `IX_ALARMLOG_EVENT` (`DEVICE_CODE`, `CHANNEL_SEQ`, `UNIT_SEQ`, `ALARM_TYPE`, `ALARM_STAT`, "
     "`ALARM_DATE`, `ALARM_PICTURE`)"},
    {"acm_record", "IX_RECORD_CARD", "INDEX `IX_RECORD_CARD` (`CARD_NUMBER`, `SWIPE_TIME`)"},
    {"acm_record", "IX_RECORD_SWIPE_CODE", "INDEX `IX_RECORD_SWIPE_CODE` (`SWIPE_CODE`, `SWIPE_TIME`)"},
    {"acm_record", "IX_RECORD_DOOR", "INDEX `IX_RECORD_DOOR` (`DEVICE_CODE`, `CHANNEL_SEQ`, `SWIPE_TIME`)"},
    {"acm_attendance_record", "IX_ATTENDANCE_SWIPE_TIME",
     "INDEX `IX_ATTENDANCE_SWIPE_TIME` (`SWIPE_TIME`, `SWIPE_CODE`)"},
    {"acm_attendance_person_record", "IX_ATTENDANCE_PERSON_CHECK_DATE",
     "INDEX `IX_ATTENDANCE_PERSON_CHECK_DATE` (`CHECK_DATE`)"},
};

}  // namespace

void CDataBase::UpgradeRecordIndexes(const QString& strDbName)
{
    QSqlQuery query(ThreadConnection());
    for (const RecordIndex& index : kIndexes) {
        const QString strExists =
            "SELECT 1 FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = " + SqlQuote::Text(strDbName.toLower())
            + " AND TABLE_NAME = " + SqlQuote::Text(index.szTable) + " AND INDEX_NAME = "
            + SqlQuote::Text(index.szName);
        if (!ExecSql(&query, strExists, true) || query.next())
            continue;
        if (!ExecSql(&query, QString("ALTER TABLE `%1` ADD %2").arg(index.szTable, index.szDefinition), true))
            qDebug() << "record index" << index.szName << "not added:" << query.lastError().text();
    }
}
