// The 128 holiday slots of ACM_HOLIDAY, mirroring the controllers' fixed holiday table.

#include "CDataBase.h"
#include "SqlQuote.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

const int kSlotCount = 128;
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// A column the select does not yield, or NULL, reads as empty text or 0.
QVariant Column(const QSqlQuery& query, const char* pszName)
{
    const int nIndex = query.record().indexOf(pszName);
    return nIndex < 0 ? QVariant() : query.value(nIndex);
}

void FillHoliday(const QSqlQuery& query, HOLIDAY* pHoliday)
{
    pHoliday->TIME_TEMP_ID = Column(query, "TIME_TEMP_ID").toInt();
    pHoliday->HOLIDAY_NUMBNER = Column(query, "HOLIDAY_NUMBNER").toInt();
    pHoliday->HOLIDAY_TYPE = Column(query, "HOLIDAY_TYPE").toInt();
    pHoliday->HOLIDAY_NAME = Column(query, "HOLIDAY_NAME").toString();
    pHoliday->MEMO = Column(query, "MEMO").toString();
    pHoliday->GROUP_NAME = Column(query, "GROUP_NAME").toString();
    pHoliday->START_DATE = QDate::fromString(Column(query, "START_DATE").toString(), kDateFormat);
    pHoliday->END_DATE = QDate::fromString(Column(query, "END_DATE").toString(), kDateFormat);
    pHoliday->nSyncVersion = Column(query, "SYNC_VERSION").toLongLong();
}

const char* const kHolidayWithGroup =
    "SELECT ACM_HOLIDAY.*, ACM_HOLIDAY.SYNC_VERSION, ACM_TIME_GROUP.GROUP_NAME FROM ACM_HOLIDAY "
    "LEFT JOIN ACM_TIME_GROUP ON ACM_HOLIDAY.TIME_TEMP_ID = ACM_TIME_GROUP.GROUP_NUMBNER ";

}  // namespace

int CDataBase::GetNewHolidayNo()
{
    const int nSlot = NextFreeSlot("ACM_HOLIDAY", "HOLIDAY_NUMBNER", "HOLIDAY_NAME");
    if (nSlot >= 0)
        return nSlot;

    // The seed names no column that the schema upgrade adds: it runs before the upgrade.
    if (!ExecMainSql("TRUNCATE TABLE ACM_HOLIDAY"))
        return 0;
    for (int nSlot = 1; nSlot <= kSlotCount; ++nSlot) {
        if (!ExecMainSql(
                QString("INSERT INTO ACM_HOLIDAY (HOLIDAY_NUMBNER, HOLIDAY_NAME, Oper_Type) VALUES (%1, '', '0')")
                    .arg(nSlot)))
            return 0;
    }
    return 1;
}

bool CDataBase::ReadHolidays(const QString& strSql, std::vector<HOLIDAY>* pHolidays, HOLIDAY* pOne)
{
    LastError().clear();
    // On a query of the calling thread's connection: the attendance computation
    // reads the holidays on any thread, inside its own transaction.
    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    if (!ExecSql(&query, strSql, true)) {
        LastError() = StatementFailure(query);
        return false;
    }
    if (pOne) {
        if (!query.next())
            return false;
        FillHoliday(query, pOne);
        return true;
    }
    while (query.next()) {
        HOLIDAY holiday;
        FillHoliday(query, &holiday);
        pHolidays->push_back(holiday);
    }
    return true;
}

bool CDataBase::GetHoliday(int nHolidayNo, HOLIDAY* pHoliday)
{
    return ReadHolidays(QString(kHolidayWithGroup) + QString("WHERE HOLIDAY_NUMBNER = %1").arg(nHolidayNo), nullptr,
                        pHoliday);
}

bool CDataBase::GetAllHoliday(std::vector<HOLIDAY>* pHolidays)
{
    return ReadHolidays(QString(kHolidayWithGroup) + "WHERE CHAR_LENGTH(HOLIDAY_NAME) > 0", pHolidays, nullptr);
}

bool CDataBase::GetChangedHoliday(std::vector<HOLIDAY>* pHolidays)
{
    return ReadHolidays("SELECT *, SYNC_VERSION FROM ACM_HOLIDAY WHERE Oper_Type !='0'", pHolidays, nullptr);
}

bool CDataBase::StoreHoliday(const HOLIDAY& holiday, int nOperType)
{
    LastError().clear();
    if (RefuseBlankSlotName(holiday.HOLIDAY_NAME))
        return false;
    return RunInTransaction([&] { return StoreHolidayRow(holiday, nOperType); });
}

bool CDataBase::StoreHolidayRow(const HOLIDAY& holiday, int nOperType)
{
    // A null date is stored as the empty text, which reads back as a null date.
    const QString strStore =
        QString("UPDATE ACM_HOLIDAY SET TIME_TEMP_ID = '%1', HOLIDAY_NAME = %2, START_DATE = %3, END_DATE = %4, "
                "MEMO = %5, HOLIDAY_TYPE = %6, Oper_Type = '%7', SYNC_VERSION = SYNC_VERSION + 1 "
                "WHERE HOLIDAY_NUMBNER = %8")
            .arg(QString::number(holiday.TIME_TEMP_ID), SqlQuote::Text(holiday.HOLIDAY_NAME),
                 SqlQuote::Text(holiday.START_DATE.toString(kDateFormat)),
                 SqlQuote::Text(holiday.END_DATE.toString(kDateFormat)), SqlQuote::Text(holiday.MEMO),
                 QString::number(holiday.HOLIDAY_TYPE), QString::number(nOperType),
                 QString::number(holiday.HOLIDAY_NUMBNER));
    return ForgetScheduleWrites(s_holidays, ScheduleSlot(s_holidays, holiday.HOLIDAY_NUMBNER)) && ExecMainSql(strStore);
}

CDataBase::SlotStore CDataBase::SaveEditedHoliday(HOLIDAY* pHoliday, bool bNew,
                                                  const std::function<QString(int nSlot)>& nameOfSlot)
{
    HOLIDAY stored;
    const SlotStore outcome = SaveEditedSlot(s_holidays, bNew, pHoliday->HOLIDAY_NUMBNER, pHoliday->HOLIDAY_NAME,
                                             pHoliday->nSyncVersion, [&](int nSlot, qint64 nStore) {
                                                 stored = *pHoliday;
                                                 stored.HOLIDAY_NUMBNER = nSlot;
                                                 stored.nSyncVersion = nStore;
                                                 if (bNew && nameOfSlot)
                                                     stored.HOLIDAY_NAME = nameOfSlot(nSlot);
                                                 return StoreHolidayRow(stored, 2);
                                             });
    if (outcome == SlotStore::Stored)
        *pHoliday = stored;
    return outcome;
}

bool CDataBase::ModifyHoliday(HOLIDAY holiday)
{
    return StoreHoliday(holiday, 2);
}

bool CDataBase::AddHoliday(HOLIDAY holiday)
{
    return StoreHoliday(holiday, 1);
}

bool CDataBase::DeleteHoliday(int nHolidayNo)
{
    // Dates, memo, type and time group stay until the next holiday takes the slot.
    return FreeScheduleSlots(s_holidays, ScheduleSlot(s_holidays, nHolidayNo));
}

bool CDataBase::DeleteHolidayByName(QString strName)
{
    // The empty name marks free slots, not a holiday, and a name of blanks
    // equals it for the server: "freeing" them would queue every free slot for a
    // needless write.
    if (IsBlankSlotName(strName))
        return true;
    return FreeScheduleSlots(s_holidays, "HOLIDAY_NAME = " + SqlQuote::Text(strName));
}

bool CDataBase::SetHolidaySyncOK(int nHolidayNo)
{
    return SetScheduleSlotSynced(s_holidays, nHolidayNo);
}
