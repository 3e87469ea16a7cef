// CDataBase: the indexes of the door-record and attendance tables and of the
// persons' cards, one step of the upgrade that runs at every start (called
// from UpgradeDataBase).
//
// These tables grow by every card swipe and never shrink, so their queries must
// find rows by index: the record pages filter by time, card, person and door and
// count what they find; attendance groups a month of swipes per person and day,
// rewrites the person-days of a date range and lists them a page at a time in
// date and person order. An index is added when a table
// lacks it and built again when it holds other columns than these, so the step
// is safe to run again; a failure does not stop the client from starting (the
// queries are then only slower).

#include "CDataBase.h"

#include "SqlQuote.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

struct RecordIndex
{
    const char* szTable;
    const char* szName;
    bool bUnique;
    const char* szColumns;  // in index order, joined by ","
    // A unique index that is new to a table: rows that repeat an earlier row's
    // key are re-deliveries of one event and go first (the earliest one stays).
    bool bRemoveCopies;
};

// The same controller, door, reader, card, second, open method and outcome (the
// door opened or not) is the same event: a controller reports it live and again
// when its stored records are drawn. The unique index makes the second copy a
// duplicate, which the stores count as stored. Two different events at one
// reader in one second (an opening by another method, an accepted swipe after a
// refused one) differ in the key and are both kept. The outcome is DOOR_OPENED
// and not OPEN_RESULT itself: a refused swipe carries its refusal code live but
// not always when it is drawn again.
//
// The alarm log's key already holds the kind of the alarm: a controller's log
// drawn again after a reconnect stores each alarm of a door, reader, kind,
// state, person and second once.
const RecordIndex kIndexes[] = {
    {"acm_record", "IX_RECORD_EVENT", true,
     "DEVICE_CODE,CHANNEL_SEQ,UNIT_SEQ,CARD_NUMBER,SWIPE_TIME,OPEN_TYPE,DOOR_OPENED", true},
    {"acm_alarmlog", "IX_ALARMLOG_EVENT", true,
     "DEVICE_CODE,CHANNEL_SEQ,UNIT_SEQ,ALARM_TYPE,ALARM_STAT,ALARM_DATE,ALARM_PICTURE", false},
    {"acm_record", "IX_RECORD_CARD", false, "CARD_NUMBER,SWIPE_TIME", false},
    {"acm_record", "IX_RECORD_SWIPE_CODE", false, "SWIPE_CODE,SWIPE_TIME", false},
    {"acm_record", "IX_RECORD_DOOR", false, "DEVICE_CODE,CHANNEL_SEQ,SWIPE_TIME", false},
    {"acm_attendance_record", "IX_ATTENDANCE_SWIPE_TIME", false, "SWIPE_TIME,SWIPE_CODE", false},
    {"acm_attendance_person_record", "IX_ATTENDANCE_PERSON_CHECK_DATE", false, "CHECK_DATE,PERSON_CODE", false},
    // A person's card is looked for by its stored form whenever a person is
    // saved or imported; older databases may lack the index.
    {"acm_owner", "IX_OWNER_CARD_NUMBER", false, "CARD_NUMBER", false},
};

QString QuotedColumns(const QStringList& columns)
{
    QStringList quoted;
    for (const QString& strColumn : columns)
        quoted << SqlQuote::Identifier(strColumn);
    return quoted.join(", ");
}

}  // namespace

void CDataBase::UpgradeRecordIndexes(const QString& strDbName)
{
    QSqlQuery query(ThreadConnection());
    auto run = [&](const QString& strSql, const char* szIndex) {
        if (ExecSql(&query, strSql, true))
            return true;
        qDebug() << "record index" << szIndex << "not added:" << query.lastError().text();
        return false;
    };

    // Whether the door opened, kept with each row for the event key.
    run("ALTER TABLE `acm_record` ADD COLUMN IF NOT EXISTS `DOOR_OPENED` tinyint "
        "AS (IF(`OPEN_RESULT` = '0', 1, 0)) PERSISTENT COMMENT '1 when the door opened'",
        "IX_RECORD_EVENT");

    for (const RecordIndex& index : kIndexes) {
        const QStringList columns = QString::fromLatin1(index.szColumns).split(',');
        if (!ExecSql(&query,
                     "SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX SEPARATOR ',') "
                     "FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = "
                         + SqlQuote::Text(strDbName.toLower()) + " AND TABLE_NAME = "
                         + SqlQuote::Text(index.szTable) + " AND INDEX_NAME = " + SqlQuote::Text(index.szName),
                     true)
            || !query.next())
            continue;
        const QString strPresent = query.value(0).toString();
        if (strPresent.compare(index.szColumns, Qt::CaseInsensitive) == 0)
            continue;

        const QString strTable = SqlQuote::Identifier(index.szTable);
        const QString strName = SqlQuote::Identifier(index.szName);
        const QString strAdd = QString(index.bUnique ? "ADD UNIQUE INDEX %1 (%2)" : "ADD INDEX %1 (%2)")
                                   .arg(strName, QuotedColumns(columns));
        // An index of other columns is built again in one statement. Its rows
        // held no two of one key then, nor do they under a key of more columns.
        if (!strPresent.isEmpty()) {
            run("ALTER TABLE " + strTable + " DROP INDEX " + strName + ", " + strAdd, index.szName);
            continue;
        }
        if (index.bRemoveCopies) {
            // A unique index leaves rows with a NULL in its key apart; so does this.
            const QString strComplete = columns.join(" IS NOT NULL AND ") + " IS NOT NULL";
            if (!run(QString("DELETE FROM %1 WHERE %2 AND ID NOT IN (SELECT ID FROM (SELECT MIN(ID) AS ID FROM %1 "
                             "WHERE %2 GROUP BY %3) AS FIRST_COPY)")
                         .arg(strTable, strComplete, QuotedColumns(columns)),
                     index.szName))
                continue;
        }
        run("ALTER TABLE " + strTable + " " + strAdd, index.szName);
    }
}
