// OrvoClient: attendance. The person-days of a range of at most 31 days are
// built on a thread of their own (AttendanceBuild: day types, first and last
// attendance swipe, judged against the rules, stored a few hundred persons at
// a time) and listed here (list type 10); the statistics sum the stored
// person-days per person (list type 11).

#include "OrvoClient.h"

#include "AttendanceBuild.h"
#include "CDataBase.h"
#include "Language.h"
#include "RecordText.h"

#include <QDateTime>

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
    AttendanceBuild::Judge(m_vecAttendanceRecord, m_AttendanceParameter);
}

void OrvoClient::ExcuteAttendanceRecord(QString strName, QString strDepartmentName, QString starttime,
                                        QString endtime, QString strPersonID)
{
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb || IsJobRunning())
        return;
    m_vecAttendanceRecord.clear();
    if (!StartAttendanceQuery(strName, strDepartmentName, starttime, endtime, strPersonID, true))
        return;
    ShowProcessHint(1, 0, Tr("Operation in progress."), Tr("wait..."), QString());
    auto pBuild = std::make_unique<AttendanceBuild>(m_AttendanceQuery, m_AttendanceParameter);
    AttendanceBuild* pStarting = pBuild.get();
    RunJob(
        std::move(pBuild), [this](BackgroundJob* pJob) { FinishAttendanceBuild(pJob); },
        [pStarting] { pStarting->Start(); });
}

void OrvoClient::FinishAttendanceBuild(BackgroundJob* pJob)
{
    auto* pBuild = static_cast<AttendanceBuild*>(pJob);
    // What is stored is listed, after a cancel or a failure part-way too.
    if (pBuild->ListRead() && (pBuild->Done() > 0 || pBuild->GetOutcome() == AttendanceBuild::Outcome::Built)) {
        ExcuteScript(QStringLiteral("clearAllAttendanceRecordListItem"));
        m_vecAttendanceRecord = pBuild->TakeList();
        const int nCount = int(m_vecAttendanceRecord.size());
        for (int i = 0; i < std::min(nCount, kFirstPageRows); ++i)
            SendAttendanceRow(1, m_vecAttendanceRecord[size_t(i)]);
        ExcuteScript(QStringLiteral("SetListTotalNum"), {kAttendanceRecords, nCount});
    }
    ShowProcessHint(1, 1, Tr("Finish"), Tr("Finish"), QStringLiteral("ok"));
    const QString strDone = Tr("Persons built:") + QStringLiteral(" %1 / %2. ").arg(pBuild->Done()).arg(pBuild->Total());
    switch (pBuild->GetOutcome()) {
    case AttendanceBuild::Outcome::Built:
        if (!pBuild->ListRead())
            ShowDbError(pBuild->ErrorText());
        break;
    case AttendanceBuild::Outcome::Cancelled:
        OnOK(Tr("Cancelled.") + QStringLiteral(" ") + strDone
                + Tr("The other persons keep the attendance they had."));
        break;
    case AttendanceBuild::Outcome::Failed:
        ShowDbError(pBuild->Done() > 0 ? pBuild->ErrorText() + QStringLiteral("\r\n") + strDone
                                             + Tr("The other persons keep the attendance they had.")
                                       : pBuild->ErrorText());
        break;
    }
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
