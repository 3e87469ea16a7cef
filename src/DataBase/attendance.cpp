// CDataBase: the attendance rules (ACM_ATTENDANCE_TIMEGROUP_INFO, the row with
// ATTENDANCE_CODE '1') and the stored person-days (ACM_ATTENDANCE_PERSON_RECORD).

#include "CDataBase.h"

#include "RecordText.h"
#include "SqlQuote.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

QString Q(const QString& strValue)
{
    return SqlQuote::Text(strValue);
}

QString Q(int nValue)
{
    return QLatin1Char('\'') + QString::number(nValue) + QLatin1Char('\'');
}

// The person-day columns both stores write, and their values in that order.
const char* const kPersonDayColumns =
    "CARD_NUMBER,OWNER_DEP,PERSON_CODE,PERSON_NAME,ATT_TYPE,CHECK_DATE,CHECKIN_TIME,CHECKIN_RESULT,CHECKIN_LATETIME,"
    "CHECKOUT_TIME,CHECKOUT_RESULT,CHECKOUT_EARLYTIME,CHECKOUT_OVERTIME,AWAY_DAY,OPERATE_TIME";

QStringList PersonDayValues(const ATTENDANCE_PERSON_RECORD& record)
{
    // The builder hands the department over with doubled backslashes.
    return {Q(record.CARD_NUMBER),       Q(RecordText::UndoubleBackslashes(record.OWNER_DEP)),
            Q(record.PERSON_CODE),       Q(record.PERSON_NAME),
            Q(record.ATT_TYPE),          Q(record.CHECK_DATE),
            Q(record.CHECKIN_TIME),      Q(record.CHECKIN_RESULT),
            Q(record.CHECKIN_LATETIME),  Q(record.CHECKOUT_TIME),
            Q(record.CHECKOUT_RESULT),   Q(record.CHECKOUT_EARLYTIME),
            Q(record.CHECKOUT_OVERTIME), Q(record.AWAY_DAY),
            "NOW()"};
}

}  // namespace

// --- Rules -------------------------------------------------------------------------------

namespace {

// The rule columns, in the order of RuleValues.
const QStringList kRuleColumns = {"LATENUMBERISLATE",   "LATENUMBERISAWAY",  "LATEAWAYQAUALDAY", "LEAVENUMBERISEARLY",
                                  "LEAVENUMBERISAWAY",  "LEAVEAWAYQAUALDAY", "NUMBERISOVER",     "CARDEVENTNUMBER",
                                  "WORKTIME1",          "OFFWORKTIME1",      "WORKTIME2",        "OFFWORKTIME2",
                                  "SATSUNATT"};

QStringList RuleValues(const ATTENDANCE_PARAMETER& parameter)
{
    return {Q(parameter.LATENUMBERISLATE), Q(parameter.LATENUMBERISAWAY), Q(parameter.LATEAWAYQAUALDAY),
            Q(parameter.LEAVENUMBERISEARLY), Q(parameter.LEAVENUMBERISAWAY), Q(parameter.LEAVEAWAYQAUALDAY),
            Q(parameter.NUMBERISOVER), Q(parameter.CARDEVENTNUMBER), Q(parameter.WORKTIME1), Q(parameter.OFFWORKTIME1),
            Q(parameter.WORKTIME2), Q(parameter.OFFWORKTIME2), Q(parameter.SATSUNATT)};
}

ATTENDANCE_PARAMETER RulesOfRow(const QSqlQuery& query)
{
    ATTENDANCE_PARAMETER parameter;
    parameter.LATENUMBERISLATE = query.value("LATENUMBERISLATE").toInt();
    parameter.LATENUMBERISAWAY = query.value("LATENUMBERISAWAY").toInt();
    parameter.LATEAWAYQAUALDAY = query.value("LATEAWAYQAUALDAY").toInt();
    parameter.LEAVENUMBERISEARLY = query.value("LEAVENUMBERISEARLY").toInt();
    parameter.LEAVENUMBERISAWAY = query.value("LEAVENUMBERISAWAY").toInt();
    parameter.LEAVEAWAYQAUALDAY = query.value("LEAVEAWAYQAUALDAY").toInt();
    parameter.NUMBERISOVER = query.value("NUMBERISOVER").toInt();
    parameter.CARDEVENTNUMBER = query.value("CARDEVENTNUMBER").toInt();
    parameter.WORKTIME1 = query.value("WORKTIME1").toString();
    parameter.OFFWORKTIME1 = query.value("OFFWORKTIME1").toString();
    parameter.WORKTIME2 = query.value("WORKTIME2").toString();
    parameter.OFFWORKTIME2 = query.value("OFFWORKTIME2").toString();
    parameter.SATSUNATT = query.value("SATSUNATT").toString();
    return parameter;
}

}  // namespace

bool CDataBase::GetAttendanceParameter(ATTENDANCE_PARAMETER* pParameter)
{
    LastError().clear();
    QSqlQuery query(ThreadConnection());
    if (!ExecSql(&query, "SELECT * FROM ACM_ATTENDANCE_TIMEGROUP_INFO WHERE ATTENDANCE_CODE = '1'", true)) {
        LastError() = StatementFailure(query);
        return false;
    }
    if (!query.next())
        return false;

    const ATTENDANCE_PARAMETER parameter = RulesOfRow(query);
    *pParameter = parameter;
    m_AttendanceParameter = parameter;
    return true;
}

bool CDataBase::SetAttendanceParameter(ATTENDANCE_PARAMETER parameter, const ATTENDANCE_PARAMETER* pRead,
                                       bool* pbOvertaken)
{
    LastError().clear();
    if (pbOvertaken)
        *pbOvertaken = false;
    const QStringList lstValues = RuleValues(parameter);
    // Locked, so that another client's store of the rules waits for this one
    // and then finds its own reading outdated.
    const bool bStored = RunInTransaction([&] {
        QSqlQuery query(ThreadConnection());
        // Only the row with code '1' holds the rules in use; a table holding
        // other rows only gets that row now, or the save would store nothing.
        if (!ExecSql(&query, "SELECT * FROM ACM_ATTENDANCE_TIMEGROUP_INFO WHERE ATTENDANCE_CODE = '1' FOR UPDATE",
                     true)) {
            LastError() = StatementFailure(query);
            return false;
        }
        const bool bExists = query.next();
        // The rules the dialog showed are stored over only as they were: the
        // rules another operator stored meanwhile are not lost unseen.
        if (bExists && pRead && RuleValues(RulesOfRow(query)) != RuleValues(*pRead)) {
            LastError() = ChangedMeanwhileText(SmallForm::AttendanceRules, RowAtVersion::Changed, QString());
            if (pbOvertaken)
                *pbOvertaken = true;
            return false;
        }
        QString strSql;
        if (bExists) {
            QStringList lstSet;
            for (int i = 0; i < kRuleColumns.size(); ++i)
                lstSet << kRuleColumns[i] + " = " + lstValues[i];
            strSql = "UPDATE ACM_ATTENDANCE_TIMEGROUP_INFO SET " + lstSet.join(", ")
                     + ", USER_UPDATETIME = NOW() WHERE ATTENDANCE_CODE = '1'";
        } else {
            strSql = "INSERT INTO ACM_ATTENDANCE_TIMEGROUP_INFO(ATTENDANCE_CODE," + kRuleColumns.join(',')
                     + ",USER_UPDATETIME) VALUES('1', " + lstValues.join(", ") + ", NOW())";
        }
        if (!ExecSql(&query, strSql, true)) {
            LastError() = StatementFailure(query);
            return false;
        }
        return true;
    });
    if (!bStored)
        return false;
    m_AttendanceParameter = parameter;
    return true;
}

// --- Person-days ---------------------------------------------------------------------------

bool CDataBase::AddAttendancePersonRecords(std::vector<ATTENDANCE_PERSON_RECORD>* pVecRecord)
{
    LastError().clear();
    QStringList lstValues;
    lstValues.reserve(int(pVecRecord->size()));
    for (const ATTENDANCE_PERSON_RECORD& record : *pVecRecord) {
        // Days without attendance are built for the page, not stored.
        if (record.ATT_TYPE == 0)
            continue;
        lstValues << "(" + (PersonDayValues(record) << QString::number(record.Check_DAY)).join(QLatin1Char(','))
                         + ")";
    }
    if (lstValues.isEmpty())
        return true;
    // A person-day stored twice is an error here: the build deleted the range
    // first, so a duplicate means the range was not rebuilt as a whole.
    QSqlQuery query(ThreadConnection());
    InsertRows(query, QString("ACM_ATTENDANCE_PERSON_RECORD(%1,Check_DAY)").arg(kPersonDayColumns), lstValues,
               false);
    return LastError().isEmpty();
}

bool CDataBase::SaveAttendancePersonRecord(ATTENDANCE_PERSON_RECORD record)
{
    LastError().clear();
    if (record.ATT_TYPE == 0)
        return true;
    // One row per person and day (the table's unique key): the row of that
    // person and day takes the new values, or a new row is made.
    QStringList lstUpdate;
    for (const QString& strColumn : QString(kPersonDayColumns).split(QLatin1Char(','))) {
        if (strColumn == "CHECK_DATE")
            continue;
        lstUpdate << strColumn + " = VALUES(" + strColumn + ")";
    }
    QSqlQuery query(ThreadConnection());
    if (!ExecSql(&query,
                 QString("INSERT INTO ACM_ATTENDANCE_PERSON_RECORD(%1) VALUES (%2) ON DUPLICATE KEY UPDATE %3")
                     .arg(kPersonDayColumns, PersonDayValues(record).join(QLatin1Char(',')),
                          lstUpdate.join(QLatin1Char(','))),
                 true)) {
        LastError() = StatementFailure(query);
        return false;
    }
    return true;
}

// --- The listed person-days ----------------------------------------------------------------

namespace {

// The person-days GetAttendanceRecord lists: those of the date range and the
// filters. Their order is CHECK_DATE, PERSON_CODE, then ID, which the index on
// (CHECK_DATE, PERSON_CODE) serves, the row id being part of every index.
QString ListedDaysCondition(const RECORD_QUERY_CONDITION& condition)
{
    QString strWhere = "CHECK_DATE >= " + Q(condition.strStartTime.left(10))
                       + " AND CHECK_DATE <= " + Q(condition.strEndTime.left(10));
    if (!condition.strPersonID.isEmpty())
        strWhere += " AND PERSON_CODE LIKE '%" + SqlQuote::LikeBody(condition.strPersonID) + "%'";
    if (!condition.strName.isEmpty())
        strWhere += " AND PERSON_NAME LIKE '%" + SqlQuote::LikeBody(condition.strName) + "%'";
    if (!condition.strDepartmentName.isEmpty())
        strWhere += " AND OWNER_DEP LIKE '" + RecordText::DepartmentLikeBody(condition.strDepartmentName) + "%'";
    return strWhere;
}

const char* const kListedDaysOrder = " ORDER BY CHECK_DATE, PERSON_CODE, ID";

// The rows after a position of that order. A person code may be NULL in rows
// of older installations; the order puts those first within their date. The
// condition is a flat OR of index ranges: the server reads such a one from
// the position on, while a nested one makes it scan the range from its start.
QString AfterPosition(const CDataBase::AttendanceListPosition& after)
{
    const QString strDate = "CHECK_DATE = " + Q(after.strCheckDate);
    const QString strId = " AND ID > " + QString::number(after.nId);
    const QString strLater = "CHECK_DATE > " + Q(after.strCheckDate);
    if (after.bCodeNull)
        return "(" + strLater + " OR (" + strDate + " AND PERSON_CODE IS NOT NULL) OR (" + strDate
               + " AND PERSON_CODE IS NULL" + strId + "))";
    const QString strCode = Q(after.strPersonCode);
    return "(" + strLater + " OR (" + strDate + " AND PERSON_CODE > " + strCode + ") OR (" + strDate
           + " AND PERSON_CODE = " + strCode + strId + "))";
}

// Appends the rows of a person-day query; pLast, when given, takes the
// position of the last row read. The columns are found once: a lookup by name
// for every value costs more than the rest of the read.
void ReadPersonDays(QSqlQuery& query, std::vector<ATTENDANCE_PERSON_RECORD>* pVecRecord,
                    CDataBase::AttendanceListPosition* pLast = nullptr)
{
    const QSqlRecord columns = query.record();
    const int nId = columns.indexOf("ID");
    const int nCode = columns.indexOf("PERSON_CODE");
    const int nCard = columns.indexOf("CARD_NUMBER");
    const int nName = columns.indexOf("PERSON_NAME");
    const int nDep = columns.indexOf("OWNER_DEP");
    const int nDate = columns.indexOf("CHECK_DATE");
    const int nType = columns.indexOf("ATT_TYPE");
    const int nIn = columns.indexOf("CHECKIN_TIME");
    const int nInResult = columns.indexOf("CHECKIN_RESULT");
    const int nLate = columns.indexOf("CHECKIN_LATETIME");
    const int nOut = columns.indexOf("CHECKOUT_TIME");
    const int nOutResult = columns.indexOf("CHECKOUT_RESULT");
    const int nEarly = columns.indexOf("CHECKOUT_EARLYTIME");
    const int nOver = columns.indexOf("CHECKOUT_OVERTIME");
    const int nAway = columns.indexOf("AWAY_DAY");
    const int nOperated = columns.indexOf("OPERATE_TIME");
    while (query.next()) {
        ATTENDANCE_PERSON_RECORD record;
        record.PERSON_CODE = query.value(nCode).toString();
        record.CARD_NUMBER = query.value(nCard).toString();
        record.PERSON_NAME = query.value(nName).toString();
        record.OWNER_DEP = RecordText::DoubleBackslashes(query.value(nDep).toString());
        record.CHECK_DATE = query.value(nDate).toString();
        record.ATT_TYPE = query.value(nType).toInt();
        record.CHECKIN_TIME = query.value(nIn).toString();
        record.CHECKIN_RESULT = query.value(nInResult).toInt();
        record.CHECKIN_LATETIME = query.value(nLate).toInt();
        record.CHECKOUT_TIME = query.value(nOut).toString();
        record.CHECKOUT_RESULT = query.value(nOutResult).toInt();
        record.CHECKOUT_EARLYTIME = query.value(nEarly).toInt();
        record.CHECKOUT_OVERTIME = query.value(nOver).toInt();
        record.AWAY_DAY = query.value(nAway).toInt();
        record.OPERATE_TIME = query.value(nOperated).toDateTime();
        if (pLast) {
            pLast->bStart = false;
            pLast->strCheckDate = record.CHECK_DATE;
            pLast->bCodeNull = query.isNull(nCode);
            pLast->strPersonCode = record.PERSON_CODE;
            pLast->nId = query.value(nId).toULongLong();
        }
        pVecRecord->push_back(std::move(record));
    }
}

}  // namespace

bool CDataBase::GetAttendanceRecord(std::vector<ATTENDANCE_PERSON_RECORD>* pVecRecord,
                                    RECORD_QUERY_CONDITION condition)
{
    LastError().clear();
    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    if (!ExecSql(&query,
                 "SELECT * FROM ACM_ATTENDANCE_PERSON_RECORD WHERE " + ListedDaysCondition(condition)
                     + kListedDaysOrder,
                 true)) {
        LastError() = StatementFailure(query);
        return false;
    }
    ReadPersonDays(query, pVecRecord);
    return true;
}

bool CDataBase::GetAttendanceRecordCount(const RECORD_QUERY_CONDITION& condition, int* pCount)
{
    LastError().clear();
    QSqlQuery query(ThreadConnection());
    if (!ExecSql(&query, "SELECT COUNT(*) FROM ACM_ATTENDANCE_PERSON_RECORD WHERE " + ListedDaysCondition(condition),
                 true)
        || !query.next()) {
        LastError() = StatementFailure(query);
        return false;
    }
    *pCount = query.value(0).toInt();
    return true;
}

bool CDataBase::GetAttendanceRecordPage(std::vector<ATTENDANCE_PERSON_RECORD>* pVecRecord,
                                        const RECORD_QUERY_CONDITION& condition, int nFrom, int nRows,
                                        int nListCount)
{
    LastError().clear();
    nFrom = std::max(0, nFrom);
    if (nRows <= 0)
        return true;
    // The rows skipped are found in the index alone, from the nearer end of
    // the list; only the page's rows are read whole.
    QString strInner = kListedDaysOrder;
    int nSkip = nFrom;
    if (nListCount >= 0 && nFrom > nListCount / 2 && nFrom < nListCount) {
        strInner = " ORDER BY CHECK_DATE DESC, PERSON_CODE DESC, ID DESC";
        nRows = std::min(nRows, nListCount - nFrom);
        nSkip = nListCount - nFrom - nRows;
    }
    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    if (!ExecSql(&query,
                 QString("SELECT r.* FROM ACM_ATTENDANCE_PERSON_RECORD r JOIN (SELECT ID FROM "
                         "ACM_ATTENDANCE_PERSON_RECORD WHERE %1%2 LIMIT %3 OFFSET %4) page ON r.ID = page.ID "
                         "ORDER BY r.CHECK_DATE, r.PERSON_CODE, r.ID")
                     .arg(ListedDaysCondition(condition), strInner, QString::number(nRows), QString::number(nSkip)),
                 true)) {
        LastError() = StatementFailure(query);
        return false;
    }
    ReadPersonDays(query, pVecRecord);
    return true;
}

bool CDataBase::GetAttendanceRecordsAfter(std::vector<ATTENDANCE_PERSON_RECORD>* pVecRecord,
                                          const RECORD_QUERY_CONDITION& condition, AttendanceListPosition* pAfter,
                                          int nRows)
{
    LastError().clear();
    if (nRows <= 0)
        return true;
    QString strWhere = ListedDaysCondition(condition);
    if (!pAfter->bStart)
        strWhere += " AND " + AfterPosition(*pAfter);
    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    if (!ExecSql(&query,
                 "SELECT * FROM ACM_ATTENDANCE_PERSON_RECORD WHERE " + strWhere + kListedDaysOrder + " LIMIT "
                     + QString::number(nRows),
                 true)) {
        LastError() = StatementFailure(query);
        return false;
    }
    ReadPersonDays(query, pVecRecord, pAfter);
    return true;
}
