// OrvoClient: attendance. The person-days of a range of at most 31 days are
// built on a thread of their own (AttendanceBuild: day types, first and last
// attendance swipe, judged against the rules, stored a few hundred persons at
// a time) and listed here (list type 10), a page at a time as the page asks
// for it: the window holds their count and the page shown, never the days of
// the whole range. The statistics sum the stored person-days per person (list
// type 11) and are held whole: one row per person.

#include "OrvoClient.h"

#include "AttendanceBuild.h"
#include "BackgroundJob.h"
#include "CDataBase.h"
#include "Language.h"
#include "RecordText.h"

#include <QDateTime>

#include <algorithm>
#include <memory>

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

void OrvoClient::ForgetAttendanceList()
{
    m_vecAttendanceRecord.clear();
    m_nAttendanceRecordCount = 0;
    m_nAttendanceRowsFrom = 0;
    m_nAttendancePageIdx = 1;
}

bool OrvoClient::ReadAttendanceList(QString* pError)
{
    CDataBase* pDb = CDataBase::GetInstance();
    int nCount = 0;
    std::vector<ATTENDANCE_PERSON_RECORD> vecFirst;
    if (!pDb->GetAttendanceRecordCount(m_AttendanceQuery, &nCount)
        || !pDb->GetAttendanceRecordPage(&vecFirst, m_AttendanceQuery, 0, std::min(nCount, kFirstPageRows))) {
        *pError = pDb->GetLastError();
        return false;
    }
    m_AttendanceListQuery = m_AttendanceQuery;
    m_nAttendanceRecordCount = nCount;
    m_vecAttendanceRecord = std::move(vecFirst);
    m_nAttendanceRowsFrom = 0;
    m_nAttendancePageIdx = 1;
    m_bAttendancePageFailed = false;
    return true;
}

void OrvoClient::SendAttendanceList()
{
    ExcuteScript(QStringLiteral("clearAllAttendanceRecordListItem"));
    for (const ATTENDANCE_PERSON_RECORD& day : m_vecAttendanceRecord)
        SendAttendanceRow(1, day);
    ExcuteScript(QStringLiteral("SetListTotalNum"), {kAttendanceRecords, m_nAttendanceRecordCount});
}

void OrvoClient::ShowAttendancePage(int nCountOnePage, int nPageIdx)
{
    // A page past the end shows no rows and reads nothing.
    const qint64 nFrom = qint64(nCountOnePage) * (nPageIdx - 1);
    const int nRows = int(std::clamp<qint64>(m_nAttendanceRecordCount - nFrom, 0, nCountOnePage));
    std::vector<ATTENDANCE_PERSON_RECORD> vecPage;
    CDataBase* pDb = CDataBase::GetInstance();
    if (nRows > 0
        && (!pDb
            || !pDb->GetAttendanceRecordPage(&vecPage, m_AttendanceListQuery, int(nFrom), nRows,
                                             m_nAttendanceRecordCount))) {
        // The page cleared its list when it asked: the rows in hand go back
        // with their page number.
        for (const ATTENDANCE_PERSON_RECORD& day : m_vecAttendanceRecord)
            SendAttendanceRow(m_nAttendanceRowsFrom + 1, day);
        ExcuteScript(QStringLiteral("SetListTotalNumNoPageIndex"),
                     {kAttendanceRecords, m_nAttendanceRecordCount, m_nAttendancePageIdx});
        if (!m_bAttendancePageFailed) {
            m_bAttendancePageFailed = true;
            ShowDbError(pDb ? pDb->GetLastError() : QString());
        }
        return;
    }
    m_bAttendancePageFailed = false;
    m_vecAttendanceRecord = std::move(vecPage);
    m_nAttendanceRowsFrom = int(std::min<qint64>(nFrom, m_nAttendanceRecordCount));
    m_nAttendancePageIdx = nPageIdx;
    for (const ATTENDANCE_PERSON_RECORD& day : m_vecAttendanceRecord)
        SendAttendanceRow(int(nFrom + 1), day);
}

void OrvoClient::ExcuteAttendanceRecord(QString strName, QString strDepartmentName, QString starttime,
                                        QString endtime, QString strPersonID)
{
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb || RefuseWhileJobRuns())
        return;
    ForgetAttendanceList();
    if (!StartAttendanceQuery(strName, strDepartmentName, starttime, endtime, strPersonID, true))
        return;
    ShowProcessHint(1, 0, Tr("Operation in progress."), Tr("wait..."), QString());
    auto pBuild = std::make_unique<AttendanceBuild>(m_AttendanceQuery, m_AttendanceParameter);
    AttendanceBuild* pStarting = pBuild.get();
    if (!RunJob(
            std::move(pBuild), [this](BackgroundJob* pJob) { FinishAttendanceBuild(pJob); },
            [pStarting] { pStarting->Start(); }))
        RefusedJobStart();
}

void OrvoClient::FinishAttendanceBuild(BackgroundJob* pJob)
{
    auto* pBuild = static_cast<AttendanceBuild*>(pJob);
    // What is stored is listed, after a cancel or a failure part-way too; a
    // list that cannot be read leaves the page as it was.
    QString strListError;
    if (pBuild->Done() > 0 || pBuild->GetOutcome() == AttendanceBuild::Outcome::Built) {
        if (ReadAttendanceList(&strListError))
            SendAttendanceList();
    }
    ShowProcessHint(1, 1, Tr("Finish"), Tr("Finish"), QStringLiteral("ok"));
    const QString strDone = Tr("Persons built:") + QStringLiteral(" %1 / %2. ").arg(pBuild->Done()).arg(pBuild->Total());
    switch (pBuild->GetOutcome()) {
    case AttendanceBuild::Outcome::Built:
        if (!strListError.isEmpty())
            ShowDbError(strListError);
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
    ForgetAttendanceList();
    if (!StartAttendanceQuery(strName, strDepartmentName, starttime, endtime, strPersonID, false))
        return;
    ShowProcessHint(1, 0, Tr("Operation in progress."), Tr("wait..."), QString());
    QString strError;
    const bool bRead = ReadAttendanceList(&strError);
    // The rows of an earlier query go before the new ones come; a query
    // that cannot be read shows none.
    SendAttendanceList();
    ShowProcessHint(1, 1, Tr("Finish"), Tr("Finish"), QStringLiteral("ok"));
    if (!bRead)
        ShowDbError(strError);
}

void OrvoClient::QueryAttendanceStRecord(QString strName, QString strDepartmentName, QString starttime,
                                         QString endtime, QString strPersonID)
{
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb || RefuseWhileJobRuns())
        return;
    m_vecAttendanceStatistics.clear();
    if (!StartAttendanceQuery(strName, strDepartmentName, starttime, endtime, strPersonID, false))
        return;
    ShowProcessHint(1, 0, Tr("Operation in progress."), Tr("wait..."), QString());
    // The statistics of a site's month take seconds to read: they are read on
    // a job with its own connection, the window shows them when they are in.
    struct Read
    {
        std::vector<ATTENDANCE_STATISTICS> statistics;
        bool bRead = false;
        QString strError;
    };
    auto pRead = std::make_shared<Read>();
    const RECORD_QUERY_CONDITION condition = m_AttendanceQuery;
    const bool bStarted = RunImportRows(
        [pRead, condition](BackgroundJob&) {
            CDataBase* pJobDb = CDataBase::GetInstance();
            pRead->bRead = pJobDb->GetAttendanceStatistics(&pRead->statistics, condition);
            if (!pRead->bRead)
                pRead->strError = pJobDb->GetLastError();
        },
        [this, pRead] {
            m_vecAttendanceStatistics = std::move(pRead->statistics);
            ExcuteScript(QStringLiteral("clearAllAttendanceRecordListItem"));
            const int nCount = int(m_vecAttendanceStatistics.size());
            for (int i = 0; i < std::min(nCount, kFirstPageRows); ++i)
                SendAttendanceStatisticsRow(1, m_vecAttendanceStatistics[size_t(i)]);
            ExcuteScript(QStringLiteral("SetListTotalNum"), {kAttendanceStatistics, nCount});
            ShowProcessHint(1, 1, Tr("Finish"), Tr("Finish"), QStringLiteral("ok"));
            if (!pRead->bRead)
                ShowDbError(pRead->strError);
        });
    if (!bStarted)
        RefusedJobStart();
}

void OrvoClient::OnBtnClickAttGeneralInfo()
{
    OpenAttendanceParameterDlg(m_AttendanceParameter);
}
