// The 128 weekly time-group slots: ACM_TIME_GROUP holds one row per slot and
// ACM_TIME seven day rows per slot, mirroring the controllers' fixed schedule table.

#include "CDataBase.h"
#include "Language.h"
#include "SqlQuote.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

const int kSlotCount = 128;
const int kDaysPerWeek = 7;

// ACM_TIME has no column for a day's enabled flag, so TIME_Count carries it:
// 0 for a day that grants no time, non-zero for one whose segments are in force.
// Rows written before that rule always hold 1 and so read as enabled.
int StoredTimeCount(const TIME_GROUP_DAY& day)
{
    if (day.DAY_ENABLE == 0)
        return 0;
    return day.TIME_Count > 0 ? day.TIME_Count : 1;
}

}  // namespace

bool CDataBase::IsBlankSlotName(const QString& strName)
{
    return strName.trimmed().isEmpty();
}

bool CDataBase::RefuseBlankSlotName(const QString& strName)
{
    if (!IsBlankSlotName(strName))
        return false;
    LastError() = TranslateToQString("A name of only blanks is no name.");
    return true;
}

int CDataBase::NextFreeSlot(const char* pTable, const char* pNumberColumn, const char* pNameColumn)
{
    // A free slot is one whose name has no characters at all: the server's
    // comparison pads with blanks, so "name = ''" would take a slot named with
    // blanks for a free one, and the next new entry would overwrite it.
    // MIN/MAX over no matching row is NULL; IFNULL turns it into the "0" the
    // allotment tests for, so that only a failed look-up reads as empty text.
    const QString strFree = QueryFirstValue(QString("SELECT IFNULL(MIN(%1), 0) FROM %2 WHERE CHAR_LENGTH(%3) = 0")
                                                .arg(QLatin1String(pNumberColumn), QLatin1String(pTable),
                                                     QLatin1String(pNameColumn)),
                                            0);
    if (strFree.isEmpty())
        return 0;
    if (strFree != "0")
        return strFree.toInt();

    const QString strLast = QueryFirstValue(QString("SELECT IFNULL(MAX(%1), 0) FROM %2 WHERE CHAR_LENGTH(%3) > 0")
                                                .arg(QLatin1String(pNumberColumn), QLatin1String(pTable),
                                                     QLatin1String(pNameColumn)),
                                            0);
    if (strLast.isEmpty())
        return 0;
    if (strLast != "0")
        return strLast.toInt() + 1;
    return -1;
}

int CDataBase::GetNewTimeGroupNo()
{
    const int nSlot = NextFreeSlot("acm_time_group", "GROUP_NUMBNER", "GROUP_NAME");
    if (nSlot >= 0)
        return nSlot;

    // Neither a free nor a named slot: an empty table, seeded once. Day rows left
    // over from an earlier table would otherwise double the seeded ones.
    if (!ExecMainSql("TRUNCATE TABLE acm_time_group") || !ExecMainSql("TRUNCATE TABLE ACM_TIME"))
        return 0;
    for (int nSlot = 1; nSlot <= kSlotCount; ++nSlot) {
        if (!ExecMainSql(QString("INSERT INTO acm_time_group (GROUP_NUMBNER, GROUP_NAME, Oper_Type, REPEAT_TYPE) "
                                 "VALUES (%1, '', '0', '3')")
                             .arg(nSlot)))
            return 0;
        for (int nDay = 1; nDay <= kDaysPerWeek; ++nDay) {
            if (!ExecMainSql(QString("INSERT INTO ACM_TIME (TIME_TEMP_ID, WEEEK_INDEX, TIME_START1, TIME_END1, "
                                     "TIME_START2, TIME_END2, TIME_START3, TIME_END3, TIME_START4, TIME_END4, "
                                     "TIME_Count) VALUES (%1, '%2', '00:00', '23:59', '00:00', '00:00', "
                                     "'00:00', '00:00', '00:00', '00:00', 1)")
                                 .arg(QString::number(nSlot), QString::number(nDay))))
                return 0;
        }
    }
    return 1;
}

void CDataBase::ReadTimeGroupDays(QSqlQuery& dayQuery, TIME_GROUP* pGroup, bool bSorted)
{
    QString strSql = QString("SELECT * FROM ACM_TIME WHERE TIME_TEMP_ID = %1").arg(pGroup->GROUP_NUMBNER);
    if (bSorted)
        strSql += " ORDER BY WEEEK_INDEX";
    if (!ExecThreadSql(dayQuery, strSql, ErrorMode::AppendItem))
        return;
    // A free slot holds no schedule: whatever its old days said, a group that
    // takes the slot starts with every day enabled.
    const bool bFreeSlot = pGroup->GROUP_NAME.isEmpty();
    const QSqlRecord columns = dayQuery.record();
    const int nCount = columns.indexOf("TIME_Count");
    while (dayQuery.next()) {
        TIME_GROUP_DAY day;
        day.TIME_TEMP_ID = dayQuery.value("TIME_TEMP_ID").toInt();
        day.GROUP_NAME = pGroup->GROUP_NAME;
        day.WEEEK_INDEX = dayQuery.value("WEEEK_INDEX").toInt();
        const QVariant count = dayQuery.value(nCount);
        day.TIME_Count = count.toInt();
        day.DAY_ENABLE = (bFreeSlot || count.isNull() || day.TIME_Count != 0) ? 1 : 0;
        day.TIME_START1 = dayQuery.value("TIME_START1").toString();
        day.TIME_END1 = dayQuery.value("TIME_END1").toString();
        day.TIME_START2 = dayQuery.value("TIME_START2").toString();
        day.TIME_END2 = dayQuery.value("TIME_END2").toString();
        day.TIME_START3 = dayQuery.value("TIME_START3").toString();
        day.TIME_END3 = dayQuery.value("TIME_END3").toString();
        day.TIME_START4 = dayQuery.value("TIME_START4").toString();
        day.TIME_END4 = dayQuery.value("TIME_END4").toString();
        pGroup->days.push_back(day);
    }
}

static void FillTimeGroupSlot(const QSqlQuery& query, TIME_GROUP* pGroup)
{
    pGroup->GROUP_NUMBNER = query.value("GROUP_NUMBNER").toInt();
    pGroup->REPEAT_TYPE = query.value("REPEAT_TYPE").toInt();
    pGroup->GROUP_NAME = query.value("GROUP_NAME").toString();
    pGroup->MEMO = query.value("MEMO").toString();
    // Read where the select names it (the column is invisible to "*"): an
    // upload reports the store it wrote, an editor stores over the store it read.
    const int nVersion = query.record().indexOf("SYNC_VERSION");
    if (nVersion >= 0)
        pGroup->nSyncVersion = query.value(nVersion).toLongLong();
}

bool CDataBase::GetTimeGroup(int nGroupNo, TIME_GROUP* pGroup)
{
    LastError().clear();
    if (!ExecMainSql(QString("SELECT *, SYNC_VERSION FROM ACM_TIME_GROUP WHERE GROUP_NUMBNER = %1").arg(nGroupNo)))
        return false;
    if (!MainQuery()->next())
        return false;
    FillTimeGroupSlot(*MainQuery(), pGroup);

    // In week order: the editor's page shows the days by their place in the group.
    QSqlQuery dayQuery(ThreadConnection());
    ReadTimeGroupDays(dayQuery, pGroup, true);
    return LastError().isEmpty();
}

bool CDataBase::GetTimeGroupBySql(std::vector<TIME_GROUP>* pGroups, QString strSql)
{
    LastError().clear();
    if (!ExecMainSql(strSql))
        return false;
    QSqlQuery dayQuery(ThreadConnection());
    while (MainQuery()->next()) {
        TIME_GROUP group;
        FillTimeGroupSlot(*MainQuery(), &group);
        ReadTimeGroupDays(dayQuery, &group, true);
        pGroups->push_back(group);
    }
    return LastError().isEmpty();
}

bool CDataBase::GetAllTimeGroup(std::vector<TIME_GROUP>* pGroups)
{
    return GetTimeGroupBySql(pGroups,
                             "SELECT *, SYNC_VERSION FROM ACM_TIME_GROUP WHERE CHAR_LENGTH(GROUP_NAME) > 0 order by "
                             "Update_TIME");
}

bool CDataBase::GetChangedTimeGroup(std::vector<TIME_GROUP>* pGroups)
{
    return GetTimeGroupBySql(pGroups,
                             "SELECT *, SYNC_VERSION FROM ACM_TIME_GROUP WHERE Oper_Type !='0' order by Update_TIME");
}

bool CDataBase::StoreTimeGroup(const TIME_GROUP& group, int nOperType)
{
    LastError().clear();
    if (RefuseBlankSlotName(group.GROUP_NAME))
        return false;
    // The group and its days are one change: an upload must never read a
    // group with some days of the old one.
    return RunInTransaction([&] { return StoreTimeGroupRows(group, nOperType); });
}

bool CDataBase::StoreTimeGroupRows(const TIME_GROUP& group, int nOperType)
{
    if (!ForgetScheduleWrites(s_timeGroups, ScheduleSlot(s_timeGroups, group.GROUP_NUMBNER)))
        return false;
    // Every statement fills its place holders in one pass: a value that holds "%2"
    // must stay a value, not become a place holder of a later arg().
    if (!ExecMainSql(QString("UPDATE ACM_TIME_GROUP SET GROUP_NAME = %1, REPEAT_TYPE = '%2', MEMO = %3, "
                             "Oper_Type = '%4', SYNC_VERSION = SYNC_VERSION + 1 WHERE GROUP_NUMBNER = %5")
                         .arg(SqlQuote::Text(group.GROUP_NAME), QString::number(group.REPEAT_TYPE),
                              SqlQuote::Text(group.MEMO), QString::number(nOperType),
                              QString::number(group.GROUP_NUMBNER))))
        return false;

    for (const TIME_GROUP_DAY& day : group.days) {
        const QString strTimes =
            QString(
                "TIME_START1 = %1, TIME_END1 = %2, TIME_START2 = %3, TIME_END2 = %4, "
                "TIME_START3 = %5, TIME_END3 = %6, TIME_START4 = %7, TIME_END4 = %8, TIME_Count = %9")
                .arg(SqlQuote::Text(day.TIME_START1), SqlQuote::Text(day.TIME_END1), SqlQuote::Text(day.TIME_START2),
                     SqlQuote::Text(day.TIME_END2), SqlQuote::Text(day.TIME_START3), SqlQuote::Text(day.TIME_END3),
                     SqlQuote::Text(day.TIME_START4), SqlQuote::Text(day.TIME_END4),
                     QString::number(StoredTimeCount(day)));
        const QString strSlot = QString::number(day.TIME_TEMP_ID);
        const QString strWeekDay = QString::number(day.WEEEK_INDEX);
        const QString strDay = QString("TIME_TEMP_ID = %1 AND WEEEK_INDEX = '%2'").arg(strSlot, strWeekDay);
        const QString strSql = RowExists("SELECT ID FROM ACM_TIME WHERE " + strDay)
                                   ? QString("UPDATE ACM_TIME SET %1 WHERE %2").arg(strTimes, strDay)
                                   : QString("INSERT INTO ACM_TIME SET TIME_TEMP_ID = %1, WEEEK_INDEX = '%2', %3")
                                         .arg(strSlot, strWeekDay, strTimes);
        if (!ExecMainSql(strSql))
            return false;
    }
    return true;
}

CDataBase::SlotStore CDataBase::SaveEditedTimeGroup(TIME_GROUP* pGroup, bool bNew,
                                                    const std::function<QString(int nSlot)>& nameOfSlot)
{
    TIME_GROUP stored;
    const SlotStore outcome =
        SaveEditedSlot(s_timeGroups, bNew, pGroup->GROUP_NUMBNER, pGroup->GROUP_NAME, pGroup->nSyncVersion,
                       [&](int nSlot, qint64 nStore) {
                           stored = *pGroup;
                           stored.GROUP_NUMBNER = nSlot;
                           stored.nSyncVersion = nStore;
                           if (bNew && nameOfSlot)
                               stored.GROUP_NAME = nameOfSlot(nSlot);
                           // The days go with the slot the store took, not the
                           // one the editor read them from.
                           for (TIME_GROUP_DAY& day : stored.days) {
                               day.TIME_TEMP_ID = nSlot;
                               day.GROUP_NAME = stored.GROUP_NAME;
                           }
                           return StoreTimeGroupRows(stored, 2);
                       });
    if (outcome == SlotStore::Stored)
        *pGroup = stored;
    return outcome;
}

bool CDataBase::ModifyTimeGroup(TIME_GROUP group)
{
    return StoreTimeGroup(group, 2);
}

bool CDataBase::AddTimeGroup(TIME_GROUP group)
{
    return StoreTimeGroup(group, 1);
}

bool CDataBase::DeleteTimeGroup(int nGroupNo)
{
    // The day rows stay: the next group stored in the slot overwrites them.
    return FreeScheduleSlots(s_timeGroups, ScheduleSlot(s_timeGroups, nGroupNo));
}

bool CDataBase::DeleteTimeGroupByName(QString strName)
{
    // The empty name marks free slots, not a group, and a name of blanks equals
    // it for the server: freeing "it" would only queue a needless write of a
    // free slot.
    if (IsBlankSlotName(strName))
        return true;
    const QString strNo = QueryFirstValue(
        QString("SELECT GROUP_NUMBNER FROM ACM_TIME_GROUP WHERE GROUP_NAME = %1").arg(SqlQuote::Text(strName)), 0);
    return DeleteTimeGroup(strNo.toInt());
}

bool CDataBase::SetTimeGroupSyncOK(int nGroupNo)
{
    return SetScheduleSlotSynced(s_timeGroups, nGroupNo);
}
