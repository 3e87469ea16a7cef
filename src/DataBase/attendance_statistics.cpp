// CDataBase: attendance computation. The person-days of a date range are built
// from the active persons, the day types (workday, weekend by the rules, holiday)
// and the first and last attendance swipe of each person and day; the main
// window judges them against the rules and stores them. The statistics sum the
// stored person-days per person.

#include "CDataBase.h"

#include "Language.h"
#include "RecordText.h"
#include "SqlQuote.h"
#include "Transaction.h"

#include <QDate>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Holidays of type 1 are days off; the other holiday types do not change the
// day's attendance.
bool IsDayOff(const QDate& day, const std::vector<HOLIDAY>& vecHolidays)
{
    for (const HOLIDAY& holiday : vecHolidays)
        if (holiday.HOLIDAY_TYPE == 1 && holiday.START_DATE.isValid() && holiday.END_DATE.isValid()
            && holiday.START_DATE <= day && day <= holiday.END_DATE)
            return true;
    return false;
}

// The rule digit of a weekend day: SATSUNATT's first character for Saturday,
// its last for Sunday (0 no attendance, 1 workday, 2 weekend overtime).
int WeekendRule(const QDate& day, const QString& strSatSun)
{
    if (strSatSun.isEmpty())
        return 0;
    const QChar c = day.dayOfWeek() == Qt::Saturday ? strSatSun.front() : strSatSun.back();
    return c.isDigit() ? c.digitValue() : 0;
}

// ATT_TYPE of a day: 3 holiday, the weekend rule on Saturday and Sunday, else 1.
int DayType(const QDate& day, const std::vector<HOLIDAY>& vecHolidays, const QString& strSatSun)
{
    if (IsDayOff(day, vecHolidays))
        return 3;
    if (day.dayOfWeek() == Qt::Saturday || day.dayOfWeek() == Qt::Sunday)
        return WeekendRule(day, strSatSun);
    return 1;
}

// The three filters of the attendance queries on their columns: person code and
// name anywhere in the column, department path as a prefix.
QString PersonFilter(const RECORD_QUERY_CONDITION& condition, const QString& strCodeColumn,
                     const QString& strNameColumn, const QString& strDeptColumn)
{
    QString strFilter;
    if (!condition.strPersonID.isEmpty())
        strFilter += " AND " + strCodeColumn + " LIKE '%" + SqlQuote::LikeBody(condition.strPersonID) + "%'";
    if (!condition.strName.isEmpty())
        strFilter += " AND " + strNameColumn + " LIKE '%" + SqlQuote::LikeBody(condition.strName) + "%'";
    if (!condition.strDepartmentName.isEmpty())
        strFilter += " AND " + strDeptColumn + " LIKE '"
                     + RecordText::DepartmentLikeBody(condition.strDepartmentName) + "%'";
    return strFilter;
}

// The condition's active persons, as the build reads them.
QString ActivePersons(const RECORD_QUERY_CONDITION& condition, const QString& strColumns)
{
    return "SELECT " + strColumns + " FROM acm_owner WHERE STATUS = 1 AND ATTSTATUS = 0"
           + PersonFilter(condition, "OWNER_CODE", "OWNER_Name", "DEPT_FULL_NAME");
}

QString RangeOfDays(const RECORD_QUERY_CONDITION& condition)
{
    return " CHECK_DATE >= " + SqlQuote::Text(condition.strStartTime.left(10))
           + " AND CHECK_DATE <= " + SqlQuote::Text(condition.strEndTime.left(10));
}

}  // namespace

bool CDataBase::BuildAttendancePersonDays(std::vector<ATTENDANCE_PERSON_RECORD>* pVecRecord,
                                          RECORD_QUERY_CONDITION condition)
{
    LastError().clear();
    // The range is deleted and read again as one step: a read that fails puts
    // the stored person-days back.
    Transaction tx(this);
    if (!tx.Begin()) {
        LastError() = tx.ErrorText();
        return false;
    }
    QSqlQuery query(ThreadConnection());
    if (!ExecSql(&query,
                 "DELETE FROM ACM_ATTENDANCE_PERSON_RECORD WHERE" + RangeOfDays(condition)
                     + PersonFilter(condition, "PERSON_CODE", "PERSON_NAME", "OWNER_DEP"),
                 true)) {
        LastError() = StatementFailure(query);
        return false;
    }
    std::vector<ATTENDANCE_PERSON_RECORD> persons;
    std::vector<std::pair<QString, int>> days;
    if (!ReadAttendancePersons(condition, &persons, &days))
        return false;
    for (ATTENDANCE_PERSON_RECORD& record : persons) {
        for (const auto& day : days) {
            record.CHECK_DATE = day.first;
            record.ATT_TYPE = day.second;
            pVecRecord->push_back(record);
        }
    }
    if (!ReadAttendanceSwipes(condition, QStringList(), pVecRecord))
        return false;
    if (!tx.Commit()) {
        LastError() = tx.ErrorText();
        return false;
    }
    return true;
}

bool CDataBase::ReadAttendancePersons(const RECORD_QUERY_CONDITION& condition,
                                      std::vector<ATTENDANCE_PERSON_RECORD>* pPersons,
                                      std::vector<std::pair<QString, int>>* pDays)
{
    LastError().clear();
    const QDateTime start = QDateTime::fromString(condition.strStartTime, "yyyy-MM-dd hh:mm:ss");
    const QDateTime end = QDateTime::fromString(condition.strEndTime, "yyyy-MM-dd hh:mm:ss");
    if (!start.isValid() || !end.isValid()) {
        LastError() = TranslateToQString("The date range is not valid.");
        return false;
    }
    // A holiday list that cannot be read leaves every day a normal day.
    std::vector<HOLIDAY> vecHolidays;
    if (!GetAllHoliday(&vecHolidays))
        LastError().clear();
    const QString strSatSun = m_AttendanceParameter.SATSUNATT;
    // The days of the range with their types, computed once for all persons.
    for (QDateTime walk = start; walk <= end; walk = walk.addDays(1)) {
        const QDate day = walk.date();
        const int nType = DayType(day, vecHolidays, strSatSun);
        if (nType != 0)
            pDays->emplace_back(day.toString("yyyy-MM-dd"), nType);
    }

    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    if (!ExecSql(&query, ActivePersons(condition, "OWNER_CODE, OWNER_Name, DEPT_FULL_NAME") + " ORDER BY OWNER_CODE",
                 true)) {
        LastError() = StatementFailure(query);
        return false;
    }
    while (query.next()) {
        ATTENDANCE_PERSON_RECORD record;
        record.PERSON_CODE = query.value(0).toString();
        record.PERSON_NAME = query.value(1).toString();
        record.OWNER_DEP = RecordText::DoubleBackslashes(query.value(2).toString());
        pPersons->push_back(record);
    }
    return true;
}

bool CDataBase::ReadAttendanceSwipes(const RECORD_QUERY_CONDITION& condition, const QStringList& persons,
                                     std::vector<ATTENDANCE_PERSON_RECORD>* pDays)
{
    LastError().clear();
    // Person code and day of every person-day, for the swipes below.
    QHash<QString, size_t> hashRecord;
    hashRecord.reserve(qsizetype(pDays->size()));
    for (size_t i = 0; i < pDays->size(); ++i)
        hashRecord.insert((*pDays)[i].PERSON_CODE + QLatin1Char('\n') + (*pDays)[i].CHECK_DATE, i);

    QStringList quoted;
    for (const QString& strPerson : persons)
        quoted << SqlQuote::Text(strPerson);
    // First and last swipe per person and day; swipes without a person code
    // belong to nobody.
    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    if (!ExecSql(&query,
                 "SELECT SWIPE_CODE, DATE_FORMAT(DATE(SWIPE_TIME), '%Y-%m-%d'), "
                 "DATE_FORMAT(MIN(SWIPE_TIME), '%H:%i:%s'), DATE_FORMAT(MAX(SWIPE_TIME), '%H:%i:%s') "
                 "FROM ACM_ATTENDANCE_RECORD "
                 "WHERE SWIPE_CODE <> '' AND SWIPE_TIME >= "
                     + SqlQuote::Text(condition.strStartTime) + " AND SWIPE_TIME <= "
                     + SqlQuote::Text(condition.strEndTime)
                     + (quoted.isEmpty() ? QString() : " AND SWIPE_CODE IN (" + quoted.join(QLatin1Char(',')) + ")")
                     + PersonFilter(condition, "SWIPE_CODE", "SWIPE_NAME", "OWNER_DEP")
                     + " GROUP BY SWIPE_CODE, DATE(SWIPE_TIME)",
                 true)) {
        LastError() = StatementFailure(query);
        return false;
    }
    // The server writes the day and the times as text: a date-time value would
    // cost a look at the local time zone per swipe on the client.
    while (query.next()) {
        const auto it = hashRecord.constFind(query.value(0).toString() + QLatin1Char('\n') + query.value(1).toString());
        if (it == hashRecord.constEnd())
            continue;
        ATTENDANCE_PERSON_RECORD& record = (*pDays)[it.value()];
        record.CHECKIN_TIME = query.value(2).toString();
        record.CHECKOUT_TIME = query.value(3).toString();
    }
    return true;
}

bool CDataBase::ReplaceAttendancePersonDays(const RECORD_QUERY_CONDITION& condition, const QStringList& persons,
                                            std::vector<ATTENDANCE_PERSON_RECORD>* pDays)
{
    LastError().clear();
    if (persons.isEmpty())
        return true;
    Transaction tx(this);
    if (!tx.Begin()) {
        LastError() = tx.ErrorText();
        return false;
    }
    QStringList quoted;
    for (const QString& strPerson : persons)
        quoted << SqlQuote::Text(strPerson);
    QSqlQuery query(ThreadConnection());
    if (!ExecSql(&query,
                 "DELETE FROM ACM_ATTENDANCE_PERSON_RECORD WHERE" + RangeOfDays(condition) + " AND PERSON_CODE IN ("
                     + quoted.join(QLatin1Char(',')) + ")",
                 true)) {
        LastError() = StatementFailure(query);
        return false;
    }
    if (!AddAttendancePersonRecords(pDays))
        return false;
    if (!tx.Commit()) {
        LastError() = tx.ErrorText();
        return false;
    }
    return true;
}

bool CDataBase::DeleteAttendanceOfOthers(const RECORD_QUERY_CONDITION& condition)
{
    LastError().clear();
    QSqlQuery query(ThreadConnection());
    if (!ExecSql(&query,
                 "DELETE FROM ACM_ATTENDANCE_PERSON_RECORD WHERE" + RangeOfDays(condition)
                     + PersonFilter(condition, "PERSON_CODE", "PERSON_NAME", "OWNER_DEP")
                     + " AND (PERSON_CODE IS NULL OR PERSON_CODE NOT IN (" + ActivePersons(condition, "OWNER_CODE")
                     + "))",
                 true)) {
        LastError() = StatementFailure(query);
        return false;
    }
    return true;
}

bool CDataBase::GetAttendanceStatistics(std::vector<ATTENDANCE_STATISTICS>* pVecStatistics,
                                        RECORD_QUERY_CONDITION condition)
{
    LastError().clear();
    const QString strFirstDay = condition.strStartTime.left(10);
    const QString strLastDay = condition.strEndTime.left(10);
    const QDate first = QDate::fromString(strFirstDay, "yyyy-MM-dd");
    const QDate last = QDate::fromString(strLastDay, "yyyy-MM-dd");
    if (!first.isValid() || !last.isValid()) {
        LastError() = TranslateToQString("The date range is not valid.");
        return false;
    }

    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);

    // A holiday list that cannot be read leaves every day a normal day.
    std::vector<HOLIDAY> vecHolidays;
    if (!GetAllHoliday(&vecHolidays))
        LastError().clear();
    // Working days: the days a person is due to attend. Weekend days of the
    // overtime rule (2) are not among them.
    int nWorkDays = 0;
    for (QDate day = first; day <= last; day = day.addDays(1))
        if (DayType(day, vecHolidays, m_AttendanceParameter.SATSUNATT) == 1)
            ++nWorkDays;

    // The texts of a person are the same in every row of a group; MAX() picks
    // one without leaving the grouping to the server's mode.
    if (!ExecSql(&query,
                 "SELECT SUM(CHECKIN_LATETIME), SUM(CHECKOUT_EARLYTIME), SUM(CHECKOUT_OVERTIME), SUM(AWAY_DAY), "
                 "SUM(Check_DAY), MAX(OWNER_DEP), PERSON_CODE, MAX(PERSON_NAME), ATT_TYPE "
                 "FROM ACM_ATTENDANCE_PERSON_RECORD WHERE CHECK_DATE >= "
                     + SqlQuote::Text(strFirstDay) + " AND CHECK_DATE <= " + SqlQuote::Text(strLastDay)
                     + PersonFilter(condition, "PERSON_CODE", "PERSON_NAME", "OWNER_DEP")
                     + " GROUP BY PERSON_CODE, ATT_TYPE ORDER BY PERSON_CODE, ATT_TYPE",
                 true)) {
        LastError() = StatementFailure(query);
        return false;
    }

    bool bHavePerson = false;
    ATTENDANCE_STATISTICS current;
    while (query.next()) {
        const QString strCode = query.value(6).toString();
        if (strCode.isEmpty())
            continue;
        const bool bNewPerson = !bHavePerson || strCode != current.PERSON_CODE;
        if (bNewPerson) {
            if (bHavePerson)
                pVecStatistics->push_back(current);
            current = ATTENDANCE_STATISTICS();
            current.PERSON_CODE = strCode;
            current.PERSON_NAME = query.value(7).toString();
            current.OWNER_DEP = RecordText::DoubleBackslashes(query.value(5).toString());
            current.WORK_DAYS = nWorkDays;
            // Attended days count on the person's first day type of the range.
            current.AllCounts = query.value(4).toInt();
            bHavePerson = true;
        }
        switch (query.value(8).toInt()) {
        case 1:
            current.AllLateTime = query.value(0).toInt();
            current.AllEarlyTime = query.value(1).toInt();
            current.AllOverTime = query.value(2).toInt();
            current.AllAwayDays = query.value(3).toInt();
            break;
        case 2:
            current.WEEKEND_OVERTIME = query.value(2).toInt();
            break;
        case 3:
            current.HOLIDAY_OVERTIME = query.value(2).toInt();
            break;
        default:
            break;
        }
    }
    if (bHavePerson)
        pVecStatistics->push_back(current);
    return true;
}
