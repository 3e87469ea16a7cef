// OrvoClient: attendance. The person-days of a range of at most 31 days are
// built by the database (day types, first and last attendance swipe), judged
// here against the rules (work times and tolerances), stored, and listed (list
// type 10); the statistics sum the stored person-days per person (list type 11).

#include "OrvoClient.h"

#include "CDataBase.h"
#include "Language.h"
#include "RecordText.h"

#include <QCoreApplication>
#include <QTime>

namespace {

constexpr int kAttendanceRecords = 10;
constexpr int kAttendanceStatistics = 11;
// The first page after a query shows this many person-days at the most.
constexpr int kFirstPageRows = 14;
constexpr int kMaxRangeDays = 30;

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

// A time of day moved by some minutes, kept inside its day: a limit past
// midnight would compare before the morning's swipes.
QString LimitText(const QTime& base, int nMinutes)
{
    const int nSeconds = base.msecsSinceStartOfDay() / 1000 + nMinutes * 60;
    return QTime(0, 0).addSecs(std::clamp(nSeconds, 0, 24 * 3600 - 1)).toString("hh:mm:ss");
}

// Whole minutes from a to b (times "hh:mm:ss"); at least 1.
int MinutesBetween(const QString& strFrom, const QString& strTo)
{
    const int nMinutes =
        QTime::fromString(strFrom, "hh:mm:ss").secsTo(QTime::fromString(strTo, "hh:mm:ss")) / 60;
    return nMinutes == 0 ? 1 : nMinutes;
}

enum CheckResult { kNormal = 0, kLateOrEarly = 1, kAbsent = 2, kOvertime = 3 };

}  // namespace

void OrvoClient::SetAttendanceParameter(ATTENDANCE_PARAMETER parameter)
{
    m_AttendanceParameter = parameter;
}

void OrvoClient::CalculateTimeStrByMinutes(int nMinutes, QString& strTime)
{
    strTime.clear();
    if (nMinutes <= 0)
        return;
    int nHours = 0;
    int nRest = nMinutes;
    // Exactly 60 stays 60 minutes.
    if (nMinutes > 60) {
        nHours = nMinutes / 60;
        nRest = nMinutes - 60 * nHours;
    }
    if (nHours > 0)
        strTime += QString::number(nHours) + Tr("hours");
    if (nRest > 0)
        strTime += QString::number(nRest) + Tr("minute");
}

bool OrvoClient::StartAttendanceQuery(const QString& strName, const QString& strDepartment, const QString& strStart,
                                      const QString& strEnd, const QString& strPersonID, bool bWholeDays)
{
    m_AttendanceQuery.strPersonID = strPersonID;
    m_AttendanceQuery.strName = strName;
    // The database takes the department path with doubled backslashes.
    m_AttendanceQuery.strDepartmentName =
        strDepartment == Tr("All") ? QString() : RecordText::DoubleBackslashes(strDepartment);
    m_AttendanceQuery.strStartTime = bWholeDays ? strStart + " 00:00:00" : strStart;
    m_AttendanceQuery.strEndTime = bWholeDays ? strEnd + " 23:59:59" : strEnd;

    const QDateTime start = QDateTime::fromString(strStart + " 00:00:00", "yyyy-MM-dd hh:mm:ss");
    const QDateTime end = QDateTime::fromString(strEnd + " 23:59:59", "yyyy-MM-dd hh:mm:ss");
    if (!start.isValid() || !end.isValid()) {
        OnAlert(Tr("The date range is not valid."));
        return false;
    }
    if (start >= end) {
        OnAlert(Tr("The start date can't later than the end date!"));
        return false;
    }
    if (start.date().daysTo(end.date()) > kMaxRangeDays) {
        OnAlert(Tr("The date range can't more than 30!"));
        return false;
    }
    return true;
}

void OrvoClient::JudgeAttendanceDays()
{
    const ATTENDANCE_PARAMETER& rules = m_AttendanceParameter;
    const QTime workStart = QTime::fromString(rules.WORKTIME1, "hh:mm");
    const QTime workEnd = QTime::fromString(rules.OFFWORKTIME1, "hh:mm");
    const QString strWorkStart = workStart.toString("hh:mm:ss");
    const QString strWorkEnd = workEnd.toString("hh:mm:ss");
    const QString strLate = LimitText(workStart, rules.LATENUMBERISLATE);
    const QString strLateAbsent = LimitText(workStart, rules.LATENUMBERISAWAY);
    const QString strEarly = LimitText(workEnd, -rules.LEAVENUMBERISEARLY);
    const QString strEarlyAbsent = LimitText(workEnd, -rules.LEAVENUMBERISAWAY);
    const QString strOver = LimitText(workEnd, rules.NUMBERISOVER);

    // Times "hh:mm:ss" compare as text in time order.
    for (ATTENDANCE_PERSON_RECORD& day : m_vecAttendanceRecord) {
        if (day.ATT_TYPE == 0)
            continue;
        day.Check_DAY = 0;
        if (day.CHECKOUT_TIME == day.CHECKIN_TIME)
            day.CHECKOUT_TIME.clear();

        if (day.ATT_TYPE >= 2) {
            // A rest day or holiday counts only with both swipes, as overtime.
            if (day.CHECKIN_TIME.isEmpty()) {
                day.CHECKIN_RESULT = kAbsent;
                day.ATT_TYPE = 0;
            } else {
                day.CHECKIN_RESULT = kOvertime;
            }
            if (day.CHECKOUT_TIME.isEmpty()) {
                day.CHECKOUT_RESULT = kAbsent;
                day.ATT_TYPE = 0;
            } else {
                day.CHECKOUT_RESULT = kOvertime;
                day.CHECKOUT_OVERTIME = MinutesBetween(day.CHECKIN_TIME, day.CHECKOUT_TIME);
            }
        } else {
            if (day.CHECKIN_TIME.isEmpty()) {
                day.CHECKIN_RESULT = kAbsent;
                day.AWAY_DAY = 1;
            } else if (day.CHECKIN_TIME > strLateAbsent) {
                day.CHECKIN_RESULT = kAbsent;
                day.CHECKIN_LATETIME = 0;
                day.AWAY_DAY = rules.LATEAWAYQAUALDAY;
                day.Check_DAY = 1;
            } else if (day.CHECKIN_TIME > strLate) {
                day.CHECKIN_RESULT = kLateOrEarly;
                day.CHECKIN_LATETIME = MinutesBetween(strWorkStart, day.CHECKIN_TIME);
                day.Check_DAY = 1;
            } else {
                day.CHECKIN_RESULT = kNormal;
                day.Check_DAY = 1;
            }

            if (day.CHECKOUT_TIME.isEmpty()) {
                day.CHECKOUT_RESULT = kAbsent;
                day.AWAY_DAY += 1;
            } else if (day.CHECKOUT_TIME < strEarlyAbsent) {
                day.CHECKOUT_RESULT = kAbsent;
                day.CHECKOUT_EARLYTIME = 0;
                day.AWAY_DAY += rules.LEAVEAWAYQAUALDAY;
                day.Check_DAY = 1;
            } else if (day.CHECKOUT_TIME < strEarly) {
                day.CHECKOUT_RESULT = kLateOrEarly;
                day.CHECKOUT_EARLYTIME = MinutesBetween(day.CHECKOUT_TIME, strWorkEnd);
                day.Check_DAY = 1;
            } else if (day.CHECKOUT_TIME > strOver) {
                day.CHECKOUT_RESULT = kOvertime;
                day.CHECKOUT_OVERTIME = MinutesBetween(strOver, day.CHECKOUT_TIME);
                day.Check_DAY = 1;
            } else {
                day.CHECKOUT_RESULT = kNormal;
                day.Check_DAY = 1;
            }
        }
        // At most one day of absence.
        if (day.ATT_TYPE != 0 && day.AWAY_DAY > 2)
            day.AWAY_DAY = 2;
    }
}

void OrvoClient::ExcuteAttendanceRecord(QString strName, QString strDepartmentName, QString starttime,
                                        QString endtime, QString strPersonID)
{
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb)
        return;
    m_vecAttendanceRecord.clear();
    if (!StartAttendanceQuery(strName, strDepartmentName, starttime, endtime, strPersonID, true))
        return;
    ShowProcessHint(1, 0, Tr("Operation in progress."), Tr("wait..."), QString());
    ShowProcessHint(1, 0, Tr("Operation in progress."), Tr("wait..."), QString());
    QCoreApplication::processEvents();

    // Nothing is judged or stored from person-days that could not be built.
    if (!pDb->BuildAttendancePersonDays(&m_vecAttendanceRecord, m_AttendanceQuery)) {
        const QString strError = pDb->GetLastError();
        m_vecAttendanceRecord.clear();
        ShowProcessHint(1, 1, Tr("Finish"), Tr("Finish"), QStringLiteral("ok"));
        ShowDbError(strError);
        return;
    }
    JudgeAttendanceDays();

    QCoreApplication::processEvents();
    const bool bStored = pDb->AddAttendancePersonRecords(&m_vecAttendanceRecord);
    const QString strStoreError = bStored ? QString() : pDb->GetLastError();
    ShowProcessHint(1, 0, Tr("Operation in progress."), Tr("wait..."), QString());
    if (bStored) {
        ExcuteScript(QStringLiteral("clearAllAttendanceRecordListItem"));
        m_vecAttendanceRecord.clear();
        if (!pDb->GetAttendanceRecord(&m_vecAttendanceRecord, m_AttendanceQuery))
            ShowDbError(pDb->GetLastError());
        const int nCount = int(m_vecAttendanceRecord.size());
        for (int i = 0; i < std::min(nCount, kFirstPageRows); ++i)
            SendAttendanceRow(1, m_vecAttendanceRecord[size_t(i)]);
        ExcuteScript(QStringLiteral("SetListTotalNum"), {kAttendanceRecords, nCount});
    }
    ShowProcessHint(1, 1, Tr("Finish"), Tr("Finish"), QStringLiteral("ok"));
    if (!bStored)
        ShowDbError(strStoreError);
}

void OrvoClient::QueryAttendanceRecord(QString strName, QString strDepartmentName, QString starttime,
                                       QString endtime, QString strPersonID)
{
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb)
        return;
    m_vecAttendanceRecord.clear();
    if (!StartAttendanceQuery(strName, strDepartmentName, starttime, endtime, strPersonID, false))
        return;
    ShowProcessHint(1, 0, Tr("Operation in progress."), Tr("wait..."), QString());
    const bool bRead = pDb->GetAttendanceRecord(&m_vecAttendanceRecord, m_AttendanceQuery);
    const QString strError = bRead ? QString() : pDb->GetLastError();
    // The rows of an earlier query go before the new ones come.
    ExcuteScript(QStringLiteral("clearAllAttendanceRecordListItem"));
    const int nCount = int(m_vecAttendanceRecord.size());
    for (int i = 0; i < std::min(nCount, kFirstPageRows); ++i)
        SendAttendanceRow(1, m_vecAttendanceRecord[size_t(i)]);
    ExcuteScript(QStringLiteral("SetListTotalNum"), {kAttendanceRecords, nCount});
    ShowProcessHint(1, 1, Tr("Finish"), Tr("Finish"), QStringLiteral("ok"));
    if (!bRead)
        ShowDbError(strError);
}

void OrvoClient::QueryAttendanceStRecord(QString strName, QString strDepartmentName, QString starttime,
                                         QString endtime, QString strPersonID)
{
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb)
        return;
    m_vecAttendanceStatistics.clear();
    if (!StartAttendanceQuery(strName, strDepartmentName, starttime, endtime, strPersonID, false))
        return;
    ShowProcessHint(1, 0, Tr("Operation in progress."), Tr("wait..."), QString());
    const bool bRead = pDb->GetAttendanceStatistics(&m_vecAttendanceStatistics, m_AttendanceQuery);
    const QString strError = bRead ? QString() : pDb->GetLastError();
    ExcuteScript(QStringLiteral("clearAllAttendanceRecordListItem"));
    const int nCount = int(m_vecAttendanceStatistics.size());
    for (int i = 0; i < std::min(nCount, kFirstPageRows); ++i)
        SendAttendanceStatisticsRow(1, m_vecAttendanceStatistics[size_t(i)]);
    ExcuteScript(QStringLiteral("SetListTotalNum"), {kAttendanceStatistics, nCount});
    ShowProcessHint(1, 1, Tr("Finish"), Tr("Finish"), QStringLiteral("ok"));
    if (!bRead)
        ShowDbError(strError);
}

void OrvoClient::OnBtnClickAttGeneralInfo()
{
    OpenAttendanceParameterDlg(m_AttendanceParameter);
}
