// Which controllers took a pending time group or holiday. A slot stored or
// freed is pending (Oper_Type not 0) until every controller has written it,
// in service or not; each controller's report is kept in
// ACM_SCHEDULE_DEVICE_SYNC, so an upload offers a controller only the slots
// it has not written yet, and a controller that was offline or out of
// service gets them at the next upload it takes part in. Storing or freeing a
// slot forgets its reports and counts the slot's stores (SYNC_VERSION): the
// controllers must take the new one, and a report of a store overtaken
// meanwhile is not counted. A deleted controller has nothing more to write.

#include "CDataBase.h"

#include <QSet>
#include <QSqlQuery>

#include <map>

const CDataBase::ScheduleTable CDataBase::s_timeGroups = {
    1,
    "ACM_TIME_GROUP",
    "GROUP_NUMBNER",
    "GROUP_NAME",
    "TimeZone limit exceeded",
    "Another operator deleted this time group while it was open here. Nothing was saved.",
    "Another operator changed this time group while it was open here. Nothing was saved; the list shows the time "
    "group as it is stored now.",
    "Another operator changed or deleted this time group after the list showed it. Nothing was deleted; the list "
    "shows the time group as it is stored now."};
const CDataBase::ScheduleTable CDataBase::s_holidays = {
    2,
    "ACM_HOLIDAY",
    "HOLIDAY_NUMBNER",
    "HOLIDAY_NAME",
    "Holiday limit exceeded",
    "Another operator deleted this holiday while it was open here. Nothing was saved.",
    "Another operator changed this holiday while it was open here. Nothing was saved; the list shows the holiday as "
    "it is stored now.",
    "Another operator changed or deleted this holiday after the list showed it. Nothing was deleted; the list shows "
    "the holiday as it is stored now."};

QString CDataBase::NotWrittenBy(const ScheduleTable& table, int nDeviceCode)
{
    return QString("NOT EXISTS (SELECT 1 FROM ACM_SCHEDULE_DEVICE_SYNC S WHERE S.KIND = %1 AND S.SLOT_NUMBER = %2.%3 "
                   "AND S.DEVICE_CODE = %4)")
        .arg(QString::number(table.nKind), QLatin1String(table.pTable), QLatin1String(table.pNumberColumn),
             QString::number(nDeviceCode));
}

bool CDataBase::ForgetScheduleWrites(const ScheduleTable& table, const QString& strSlots)
{
    // Forgotten before the slot changes: should the change then fail, the
    // controllers only write the slot once more.
    return ExecMainSql(QString("DELETE FROM ACM_SCHEDULE_DEVICE_SYNC WHERE KIND = %1 AND SLOT_NUMBER IN "
                               "(SELECT %2 FROM %3 WHERE %4)")
                           .arg(QString::number(table.nKind), QLatin1String(table.pNumberColumn),
                                QLatin1String(table.pTable), strSlots));
}

QString CDataBase::ScheduleSlot(const ScheduleTable& table, int nSlot)
{
    return QString("%1 = %2").arg(QLatin1String(table.pNumberColumn), QString::number(nSlot));
}

bool CDataBase::FreeScheduleSlots(const ScheduleTable& table, const QString& strSlots)
{
    LastError().clear();
    return RunInTransaction([&] {
        return ForgetScheduleWrites(table, strSlots)
               && ExecMainSql(QString("UPDATE %1 SET %2 = '', Oper_Type = '3', SYNC_VERSION = SYNC_VERSION + 1 WHERE %3")
                                  .arg(QLatin1String(table.pTable), QLatin1String(table.pNameColumn), strSlots));
    });
}

bool CDataBase::SetScheduleSlotSynced(const ScheduleTable& table, int nSlot)
{
    LastError().clear();
    const QString strSlot = ScheduleSlot(table, nSlot);
    return RunInTransaction([&] {
        return ForgetScheduleWrites(table, strSlot)
               && ExecMainSql(QString("UPDATE %1 SET Oper_Type = '0' WHERE %2").arg(QLatin1String(table.pTable), strSlot));
    });
}

bool CDataBase::SettleWrittenSchedules(const ScheduleTable& table, const QString& strSlots)
{
    const QString strTable = QLatin1String(table.pTable);
    const QString strNumber = QLatin1String(table.pNumberColumn);
    const QString strKind = QString::number(table.nKind);
    return ExecMainSql(QString("UPDATE %1 SET Oper_Type = '0' WHERE (%2) AND Oper_Type <> '0' AND NOT EXISTS (SELECT 1 "
                               "FROM acm_dev_control C WHERE NOT EXISTS (SELECT 1 FROM ACM_SCHEDULE_DEVICE_SYNC S "
                               "WHERE S.KIND = %3 AND S.SLOT_NUMBER = %1.%4 AND S.DEVICE_CODE = C.DEVICE_CODE))")
                           .arg(strTable, strSlots, strKind, strNumber))
           && ExecMainSql(QString("DELETE FROM ACM_SCHEDULE_DEVICE_SYNC WHERE KIND = %1 AND SLOT_NUMBER NOT IN "
                                  "(SELECT %2 FROM %3 WHERE Oper_Type <> '0')")
                              .arg(strKind, strNumber, strTable));
}

bool CDataBase::SetScheduleSyncOK(const ScheduleTable& table, int nSlot, int nDeviceCode, qint64 nSyncVersion,
                                  qint64 nUpload)
{
    return SetSchedulesSyncOK({{&table == &s_holidays, nSlot, nDeviceCode, nSyncVersion, nUpload}});
}

bool CDataBase::SettleSchedulesWithout(qint64 nDeviceCode)
{
    return ExecMainSql(QString("DELETE FROM ACM_SCHEDULE_DEVICE_SYNC WHERE DEVICE_CODE = %1").arg(nDeviceCode))
           && SettleWrittenSchedules(s_timeGroups, "TRUE") && SettleWrittenSchedules(s_holidays, "TRUE");
}

bool CDataBase::SetSchedulesSyncOK(const std::vector<SCHEDULE_WRITE>& writes)
{
    LastError().clear();
    // One report row per slot for all its controllers, and the slot settled
    // once: at a site of a thousand controllers a slot is reported a thousand
    // times an upload. Only the store the controller was given counts: a slot
    // stored again while it wrote the one before must be written once more;
    // so must a slot another client's upload may have written over
    // meanwhile (schedule_uploads.cpp).
    std::map<std::tuple<bool, int, qint64, qint64>, QStringList> devicesBySlot;
    for (const SCHEDULE_WRITE& write : writes)
        devicesBySlot[{write.bHoliday, write.nSlot, write.nSyncVersion, write.nUploadId}]
            << QString::number(write.nDeviceCode);
    return RunInTransaction([&] {
        for (const auto& [slot, devices] : devicesBySlot) {
            const auto& [bHoliday, nSlot, nSyncVersion, nUpload] = slot;
            const ScheduleTable& table = bHoliday ? s_holidays : s_timeGroups;
            // "SELECT 11 AS DEVICE_CODE UNION ALL SELECT 12 ...": the reporting controllers as a table.
            QString strReporters = QStringLiteral("SELECT ") + devices.first() + QStringLiteral(" AS DEVICE_CODE");
            for (qsizetype i = 1; i < devices.size(); ++i)
                strReporters += QStringLiteral(" UNION ALL SELECT ") + devices.at(i);
            if (!ExecMainSql(QString("INSERT IGNORE INTO ACM_SCHEDULE_DEVICE_SYNC (KIND, SLOT_NUMBER, DEVICE_CODE) "
                                     "SELECT %1, %2, D.DEVICE_CODE FROM (%3) D WHERE EXISTS "
                                     "(SELECT 1 FROM %4 WHERE %5 AND Oper_Type <> '0' AND SYNC_VERSION = %6) AND %7")
                                 .arg(QString::number(table.nKind), QString::number(nSlot), strReporters,
                                      QLatin1String(table.pTable), ScheduleSlot(table, nSlot),
                                      QString::number(nSyncVersion),
                                      UploadRanAlone(table, nUpload, nSlot, nSyncVersion)))
                || !SettleWrittenSchedules(table, ScheduleSlot(table, nSlot)))
                return false;
        }
        return true;
    });
}

bool CDataBase::GetScheduleWrites(const ScheduleTable& table, QHash<int, QSet<int>>* pWrittenBy)
{
    LastError().clear();
    pWrittenBy->clear();
    if (!ExecMainSql(QString("SELECT S.SLOT_NUMBER, S.DEVICE_CODE FROM ACM_SCHEDULE_DEVICE_SYNC S JOIN %1 T ON "
                             "T.%2 = S.SLOT_NUMBER AND T.Oper_Type <> '0' WHERE S.KIND = %3")
                         .arg(QLatin1String(table.pTable), QLatin1String(table.pNumberColumn),
                              QString::number(table.nKind))))
        return false;
    while (MainQuery()->next())
        (*pWrittenBy)[MainQuery()->value(0).toInt()].insert(MainQuery()->value(1).toInt());
    return true;
}

bool CDataBase::GetTimeGroupWrites(QHash<int, QSet<int>>* pWrittenBy)
{
    return GetScheduleWrites(s_timeGroups, pWrittenBy);
}

bool CDataBase::GetHolidayWrites(QHash<int, QSet<int>>* pWrittenBy)
{
    return GetScheduleWrites(s_holidays, pWrittenBy);
}

bool CDataBase::GetChangedTimeGroup(std::vector<TIME_GROUP>* pGroups, int nDeviceCode)
{
    return GetTimeGroupBySql(pGroups, "SELECT *, SYNC_VERSION FROM ACM_TIME_GROUP WHERE Oper_Type !='0' AND "
                                          + NotWrittenBy(s_timeGroups, nDeviceCode) + " order by Update_TIME");
}

bool CDataBase::SetTimeGroupSyncOK(int nGroupNo, int nDeviceCode, qint64 nSyncVersion, qint64 nUploadId)
{
    return SetScheduleSyncOK(s_timeGroups, nGroupNo, nDeviceCode, nSyncVersion, nUploadId);
}

bool CDataBase::GetChangedHoliday(std::vector<HOLIDAY>* pHolidays, int nDeviceCode)
{
    return ReadHolidays("SELECT *, SYNC_VERSION FROM ACM_HOLIDAY WHERE Oper_Type !='0' AND " + NotWrittenBy(s_holidays, nDeviceCode),
                        pHolidays, nullptr);
}

bool CDataBase::SetHolidaySyncOK(int nHolidayNo, int nDeviceCode, qint64 nSyncVersion, qint64 nUploadId)
{
    return SetScheduleSyncOK(s_holidays, nHolidayNo, nDeviceCode, nSyncVersion, nUploadId);
}
