// OrvoClient: one page of a list of the main page, taken from what the window
// holds in memory, except the attendance days, whose page is read from the
// database when it is asked for (attendance.cpp); and the rows of the
// door-record, alarm, attendance and attendance statistics lists.
//
// Paths travel to the page as data with single backslashes; the record and
// attendance rows come from the database with them doubled and are undoubled
// here.

#include "OrvoClient.h"

#include "Language.h"
#include "RecordText.h"

namespace {

enum ListType {
    kDoorRecords = 1,
    kAlarmRecords = 2,
    kDevices = 5,
    kPersons = 6,
    kRights = 7,
    kComboCards = 9,
    kAttendanceRecords = 10,
    kAttendanceStatistics = 11,
};

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

const char* const kTimeFormat = "yyyy-MM-dd hh:mm:ss";

// The entries [first, last) of page n of c rows of a list of nCount entries.
struct PageSpan
{
    int nFirst = 0;
    int nEnd = 0;
};

PageSpan SpanOf(int c, int n, int nCount)
{
    const qint64 nFirst = std::min<qint64>(qint64(c) * (n - 1), nCount);
    const qint64 nEnd = std::min<qint64>(qint64(c) * n, nCount);
    return {int(nFirst), int(std::max(nFirst, nEnd))};
}

// Register lists: the page is moved back to the last page that has entries.
int LastFilledPage(int c, int n, int nCount)
{
    if (nCount <= 0)
        return 1;
    while (n > 1 && qint64(c) * (n - 1) >= nCount)
        --n;
    return n;
}

// The alarm text of an alarm kind, and whether its place is the controller.
struct AlarmKind
{
    int nType;
    const char* pKey;
    bool bPlaceIsDevice;
};

const AlarmKind kAlarmKinds[] = {
    {3, "Duress", false},
    {4, "DoorNotClose", false},
    {5, "BreakIn", false},
    {6, "Repeatenter", false},
    {7, "ChassisIntruded", true},
    {8, "ChassisIntrudedEnd", true},
    {11, "AlarmLocal start", false},
    {12, "AlarmLocal end", false},
    {13, "ReaderChassisIntruded", true},
    {14, "AlarmLocal", false},
    {16, "device offline!", false},
    {19, "ReaderChassisIntrudedEnd", true},
    {24, "BlacklistCard", false},
};

constexpr int kBlacklistAlarm = 24;
constexpr int kRemoteOpenResult = 353;

}  // namespace

void OrvoClient::GetPageRecords(int nType, int nCountOnePage, int nPageIdx)
{
    if (WaitsForRecordBlock(nType, [=] { GetPageRecords(nType, nCountOnePage, nPageIdx); }))
        return;
    const int c = std::max(1, nCountOnePage);
    int n = std::max(1, nPageIdx);

    // The per-list page state of the register lists.
    auto registerList = [&](int nCount, int& nPageState, int& nRowState, const auto& sendEntry) {
        n = LastFilledPage(c, n, nCount);
        const PageSpan span = SpanOf(c, n, nCount);
        for (int i = span.nFirst; i < span.nEnd; ++i)
            sendEntry(i);
        nPageState = n;
        nRowState = span.nEnd - span.nFirst;
        ExcuteScript(QStringLiteral("SetListTotalNumNoPageIndex"), {nType, nCount, n});
    };

    switch (nType) {
    case kDoorRecords:
    case kAlarmRecords:
    case kAttendanceStatistics: {
        // The rows of the loaded results; a page beyond them shows none.
        const int nCount = nType == kDoorRecords    ? int(m_vecOpenDoorRecord.size())
                           : nType == kAlarmRecords ? int(m_vecAlarmRecord.size())
                                                    : int(m_vecAttendanceStatistics.size());
        const PageSpan span = SpanOf(c, n, nCount);
        const int nNumber = c * (n - 1) + 1;
        for (int i = span.nFirst; i < span.nEnd; ++i) {
            if (nType == kDoorRecords)
                SendDoorRecordRow(nNumber, m_vecOpenDoorRecord[size_t(i)]);
            else if (nType == kAlarmRecords)
                SendAlarmRow(nNumber, m_vecAlarmRecord[size_t(i)], false);
            else
                SendAttendanceStatisticsRow(nNumber, m_vecAttendanceStatistics[size_t(i)]);
        }
        break;
    }
    case kAttendanceRecords:
        ShowAttendancePage(c, n);
        break;
    case kDevices: {
        // The controller list is copied first: sending a row may change it.
        const QList<DEVICE*> listDevices = m_listDevShow;
        registerList(int(listDevices.size()), m_nDevPageIdx, m_nDevPageRows,
                     [&](int i) { AddManualDevice(false, *listDevices[i], false, true); });
        break;
    }
    case kPersons: {
        const QList<STAFF*> listStaff = m_listStaffShow;
        registerList(int(listStaff.size()), m_nStaffPageIdx, m_nStaffPageRows,
                     [&](int i) { AddStaffRecord(*listStaff[i], false, true, ReportAtOnce, nullptr); });
        break;
    }
    case kRights: {
        const QList<QString> listIds = m_listRightStaffID;
        registerList(int(listIds.size()), m_nRightPageIdx, m_nRightPageRows, [&](int i) {
            STAFF* pStaff = FindStaff(listIds[i], QString(), QString());
            if (!pStaff)
                return;
            FillRightNames(pStaff);
            AddStaffRightRow(*pStaff, pStaff->RIGHT_DOOR_NAMES, false);
        });
        break;
    }
    case kComboCards: {
        const std::vector<COMBOCARD_GROUP> vecGroups = m_vecComboCard;
        registerList(int(vecGroups.size()), m_nComboCardPageIdx, m_nComboCardPageRows,
                     [&](int i) { AddMuchCardOpenDoorRecord(vecGroups[size_t(i)], false); });
        break;
    }
    default:
        break;
    }
    // Only the list drawn loses its ticks: the right list is drawn again after
    // every read, which must not untick the persons the operator is about to
    // delete.
    ExcuteScript(QStringLiteral("OnClearAllCheck"), {nType});
    m_nCountOnePage = c;
    m_nPageIdx = n;
}

// --- Texts of a row, shared with the exports ----------------------------------------

QString OrvoClient::OpenMethodAndResult(const ACCESS_CARDEVENT& record)
{
    QString strMethod = GetOpenMethodText(record.OPEN_TYPE);
    QString strResult;
    GetOpenResultText(record.OPEN_RESULT, strResult);
    if (strResult.contains(Tr("result  0x160")) || record.OPEN_RESULT == kRemoteOpenResult)
        strMethod = Tr("Open door by remote request.");
    if (!strResult.isEmpty())
        strMethod += strResult;
    return strMethod;
}

QString OrvoClient::AlarmTypeText(const ACCESS_CARDEVENT& record, QString& strPlace)
{
    QString strAlarm;
    for (const AlarmKind& kind : kAlarmKinds) {
        if (kind.nType != record.ALARM_TYPE)
            continue;
        strAlarm = Tr(kind.pKey);
        if (kind.bPlaceIsDevice)
            strPlace = record.DEVICE_NAME;
        break;
    }
    if (record.ALARM_TYPE == kBlacklistAlarm) {
        QString strResult;
        GetOpenResultText(record.ALARM_STAT, strResult);
        if (!strResult.isEmpty())
            strPlace += QLatin1Char(',') + strResult;
    }
    return strAlarm;
}

QString OrvoClient::CheckResultText(int nResult, bool bCheckIn)
{
    switch (nResult) {
    case 1:
        return Tr(bCheckIn ? "Late Check" : "leave early");
    case 2:
        return Tr("Absent Work");
    case 3:
        return Tr("Overtime");
    default:
        return Tr("natural Check");
    }
}

QString OrvoClient::AttendanceDateText(const QString& strCheckDate)
{
    const QDate day = QDate::fromString(strCheckDate, "yyyy-MM-dd");
    return day.isValid() ? day.toString("yyyy-MM-dd ddd") : strCheckDate;
}

QString OrvoClient::AttendanceDayTypeText(int nDayType)
{
    return nDayType == 0 ? QString() : TranslateToQString("Attendance Type" + std::to_string(nDayType));
}

void OrvoClient::FillRightNames(STAFF* pStaff)
{
    // The names of a person's rights are made once and kept.
    if (pStaff->RIGHT_DOOR_NAMES.isEmpty() && pStaff->ROLE_RIGHT_TEXT.isEmpty())
        GetAccessRightDoorNames(pStaff->DOOR_RIGHT_DOOR, pStaff->RIGHT_DOOR_NAMES, pStaff->ROLE_CODE,
                                pStaff->ROLE_TIME_ID, pStaff->ROLE_RIGHT_TEXT);
}

// --- Rows -------------------------------------------------------------------------------------

void OrvoClient::SendDoorRecordRow(const QVariant& number, const ACCESS_CARDEVENT& record)
{
    const QString strName = record.SWIPE_NAME == QLatin1String("()") ? QString() : record.SWIPE_NAME;
    ExcuteScript(QStringLiteral("AddDoorRecordToList"),
                 {number, strName, record.CARD_NUMBER, RecordText::UndoubleBackslashes(record.OWNER_NAME),
                  record.SWIPE_TIME.toString(kTimeFormat),
                  RecordPlace(RecordText::UndoubleBackslashes(record.MEMO), record.CHANNEL_NAME),
                  OpenMethodAndResult(record)});
}

void OrvoClient::SendAlarmRow(const QVariant& number, const ACCESS_CARDEVENT& record, bool bDeviceWhenNoArea)
{
    QString strPlace = RecordText::UndoubleBackslashes(record.MEMO);
    if (bDeviceWhenNoArea && strPlace.isEmpty())
        strPlace = record.DEVICE_NAME;
    const QString strAlarm = AlarmTypeText(record, strPlace);
    ExcuteScript(QStringLiteral("AddAlarmRecordToList"),
                 {number, record.CHANNEL_NAME, strAlarm, record.SWIPE_TIME.toString(kTimeFormat), strPlace});
}

void OrvoClient::SendAttendanceRow(int nNumber, const ATTENDANCE_PERSON_RECORD& record)
{
    QString strLate, strEarly, strOver;
    if (record.CHECKIN_RESULT == 1)
        CalculateTimeStrByMinutes(record.CHECKIN_LATETIME, strLate);
    if (record.CHECKOUT_RESULT == 1)
        CalculateTimeStrByMinutes(record.CHECKOUT_EARLYTIME, strEarly);
    if (record.CHECKOUT_OVERTIME > 0)
        CalculateTimeStrByMinutes(record.CHECKOUT_OVERTIME, strOver);
    ExcuteScript(QStringLiteral("AddAttendanceRecordToList"),
                 {nNumber, record.PERSON_NAME, record.PERSON_CODE, RecordText::UndoubleBackslashes(record.OWNER_DEP),
                  AttendanceDateText(record.CHECK_DATE), AttendanceDayTypeText(record.ATT_TYPE), record.CHECKIN_TIME,
                  CheckResultText(record.CHECKIN_RESULT, true), strLate, record.CHECKOUT_TIME, CheckResultText(record.CHECKOUT_RESULT, false), strEarly, strOver});
}

void OrvoClient::SendAttendanceStatisticsRow(int nNumber, const ATTENDANCE_STATISTICS& statistics)
{
    auto minutes = [](int nMinutes) {
        QString strTime;
        CalculateTimeStrByMinutes(nMinutes, strTime);
        return strTime;
    };
    ExcuteScript(QStringLiteral("AddAttendanceStRecordToList"),
                 {nNumber, statistics.PERSON_NAME, statistics.PERSON_CODE,
                  RecordText::UndoubleBackslashes(statistics.OWNER_DEP), QString::number(statistics.WORK_DAYS),
                  minutes(statistics.AllLateTime), minutes(statistics.AllEarlyTime),
                  QString::number(statistics.AllAwayDays / 2.0, 'g', 6), minutes(statistics.AllOverTime),
                  QString::number(statistics.AllCounts), minutes(statistics.WEEKEND_OVERTIME),
                  minutes(statistics.HOLIDAY_OVERTIME)});
}
