// OrvoClient: the door-record and alarm pages (list types 1 and 2). A query
// loads one block of 200 pages, newest record first, and a map of the first
// record id of every block; a page inside the loaded block is shown from memory,
// a page of another block loads that block with the id bound from the map, so
// the server never skips the records of earlier blocks. Also the filter lists
// of these pages: areas, departments and doors.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "Language.h"
#include "RecordText.h"

namespace {

constexpr int kDoorRecords = 1;
constexpr int kAlarmRecords = 2;
constexpr int kPagesPerBlock = 200;
// The page's door and department choices that stand for every door.
constexpr int kAllDoors = 5;

QString PageId(int nType)
{
    return nType == kAlarmRecords ? QStringLiteral("alarmrecordlistlbpage")
                                  : QStringLiteral("opendoorrecordlistlbpage");
}

QString DoorFilter(const QString& strDoor)
{
    return strDoor.toInt() == kAllDoors ? QString() : strDoor;
}

}  // namespace

QString OrvoClient::RecordPlace(const QString& strArea, const QString& strDoorName)
{
    if (strArea.trimmed().isEmpty())
        return strDoorName;
    return strArea + QLatin1Char('\\') + strDoorName;
}

// --- Starting a query and loading blocks ------------------------------------------------

void OrvoClient::StartQueryOpenDoorRecord(int nItemCountPerPage, QString strCardNO, QString strName,
                                          QString strDepartmentid, QString strDeviceID, QString strDoorid,
                                          QString starttime, QString endtime, QString strPersonID)
{
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb)
        return;
    const int nRows = std::max(1, nItemCountPerPage);
    std::vector<ACCESS_CARDEVENT>().swap(m_vecOpenDoorRecord);
    m_OpenDoorQuery.strCardNO = strCardNO;
    m_OpenDoorQuery.strDoorID = DoorFilter(strDoorid);
    m_OpenDoorQuery.strDeviceID = strDeviceID;
    m_OpenDoorQuery.strPersonID = strPersonID;
    m_OpenDoorQuery.strName = strName;
    // The database takes the department path with doubled backslashes.
    m_OpenDoorQuery.strDepartmentName = strDepartmentid == TranslateToQString("All")
                                            ? QString()
                                            : RecordText::DoubleBackslashes(strDepartmentid);
    m_OpenDoorQuery.strStartTime = starttime;
    m_OpenDoorQuery.strEndTime = endtime;
    int nTotal = 0;
    m_mapOpenDoorPageStart.clear();
    if (!pDb->GetOpenDoorRecordPage(&m_vecOpenDoorRecord, &m_mapOpenDoorPageStart, m_OpenDoorQuery, &nTotal,
                                    nRows * kPagesPerBlock, 0, 1))
        ShowDbError(pDb->GetLastError());
    m_nOpenDoorQueryRows = nRows;
    m_nOpenDoorPageIdx = 0;
    ExcuteScript(QStringLiteral("SetListTotalNum"), {kDoorRecords, nTotal});
    AddOpenDoorLogToList(1, nRows);
}

void OrvoClient::StartQueryAlarmRecord(int nItemCountPerPage, QString strDeviceID, QString strDoorid,
                                       QString strAlarmType, QString strSolvestate, QString starttime,
                                       QString endtime)
{
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb)
        return;
    const int nRows = std::max(1, nItemCountPerPage);
    m_AlarmQuery.strDoorID = DoorFilter(strDoorid);
    m_AlarmQuery.strDeviceID = strDeviceID;
    m_AlarmQuery.nAlarmType = strAlarmType.toInt();
    m_AlarmQuery.strStartTime = starttime;
    m_AlarmQuery.strEndTime = endtime;
    m_AlarmQuery.nHandleState = strSolvestate.toInt();
    std::vector<ACCESS_CARDEVENT>().swap(m_vecAlarmRecord);
    int nTotal = 0;
    m_mapAlarmPageStart.clear();
    if (!pDb->GetAlarmRecordPage(&m_vecAlarmRecord, &m_mapAlarmPageStart, m_AlarmQuery, &nTotal,
                                 nRows * kPagesPerBlock, 0, 1))
        ShowDbError(pDb->GetLastError());
    m_nAlarmQueryRows = nRows;
    m_nAlarmPageIdx = 0;
    ExcuteScript(QStringLiteral("SetListTotalNum"), {kAlarmRecords, nTotal});
    AddAlarmRecordLogToList(1, nRows);
}

// A block map holds the first record of every block of the rows per page it
// was built with. A page that now shows another number of rows (the window was
// resized) gets a map of its own before it pages, built over the records of
// the starting query only (those up to its newest), so that its pages, row
// numbers and exports stay those of that query.
void OrvoClient::AdoptRecordRows(int nType, int nCountPerPage)
{
    const int nRows = std::max(1, nCountPerPage);
    const bool bAlarms = nType == kAlarmRecords;
    if (!bAlarms && nType != kDoorRecords)
        return;
    int& nQueryRows = bAlarms ? m_nAlarmQueryRows : m_nOpenDoorQueryRows;
    std::map<int, int>& mapBlocks = bAlarms ? m_mapAlarmPageStart : m_mapOpenDoorPageStart;
    std::vector<ACCESS_CARDEVENT>& vecLoaded = bAlarms ? m_vecAlarmRecord : m_vecOpenDoorRecord;
    if (nRows == nQueryRows)
        return;
    nQueryRows = nRows;
    (bAlarms ? m_nAlarmPageIdx : m_nOpenDoorPageIdx) = 0;
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb || mapBlocks.empty())
        return;
    const int nNewest = mapBlocks.begin()->second;
    std::vector<ACCESS_CARDEVENT>().swap(vecLoaded);
    std::map<int, int> mapRebuilt;
    const bool bRead = bAlarms ? pDb->GetAlarmRecordPage(&vecLoaded, &mapRebuilt, m_AlarmQuery, nullptr,
                                                         nRows * kPagesPerBlock, nNewest, 1)
                               : pDb->GetOpenDoorRecordPage(&vecLoaded, &mapRebuilt, m_OpenDoorQuery, nullptr,
                                                            nRows * kPagesPerBlock, nNewest, 1);
    if (!bRead)
        ShowDbError(pDb->GetLastError());
    mapBlocks.swap(mapRebuilt);
}

void OrvoClient::QueryOpenDoorRecord(int nCoutPerPage, int nQueryTimeIdx, int nStartIdx)
{
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb)
        return;
    AdoptRecordRows(kDoorRecords, nCoutPerPage);
    const int nRows = std::max(1, nCoutPerPage);
    std::vector<ACCESS_CARDEVENT>().swap(m_vecOpenDoorRecord);
    int nStartId = 0;
    if (nQueryTimeIdx > 0) {
        const auto it = m_mapOpenDoorPageStart.find(nQueryTimeIdx);
        // A block the query did not find has no records: block 0's would show
        // under page numbers of their own.
        if (it == m_mapOpenDoorPageStart.end()) {
            AddOpenDoorLogToList(nStartIdx, nRows);
            return;
        }
        nStartId = it->second;
    }
    // A block load counts nothing: the total is the starting query's.
    std::map<int, int> unusedMap;
    if (!pDb->GetOpenDoorRecordPage(&m_vecOpenDoorRecord, &unusedMap, m_OpenDoorQuery, nullptr,
                                    nRows * kPagesPerBlock, nStartId, 0))
        ShowDbError(pDb->GetLastError());
    AddOpenDoorLogToList(nStartIdx, nRows);
}

void OrvoClient::QueryAlarmRecord(int nCoutPerPage, int nQueryTimeIdx, int nStartIdx)
{
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb)
        return;
    AdoptRecordRows(kAlarmRecords, nCoutPerPage);
    const int nRows = std::max(1, nCoutPerPage);
    std::vector<ACCESS_CARDEVENT>().swap(m_vecAlarmRecord);
    int nStartId = 0;
    if (nQueryTimeIdx > 0) {
        const auto it = m_mapAlarmPageStart.find(nQueryTimeIdx);
        if (it == m_mapAlarmPageStart.end()) {
            AddAlarmRecordLogToList(nStartIdx, nRows);
            return;
        }
        nStartId = it->second;
    }
    std::map<int, int> unusedMap;
    if (!pDb->GetAlarmRecordPage(&m_vecAlarmRecord, &unusedMap, m_AlarmQuery, nullptr, nRows * kPagesPerBlock,
                                 nStartId, 0))
        ShowDbError(pDb->GetLastError());
    AddAlarmRecordLogToList(nStartIdx, nRows);
}

// --- Showing a page of the loaded block ---------------------------------------------------

void OrvoClient::AddOpenDoorLogToList(int nlogPageIdx, int nCountPerPage)
{
    AdoptRecordRows(kDoorRecords, nCountPerPage);
    const int nPage = std::max(1, nlogPageIdx);
    const int nRows = std::max(1, nCountPerPage);
    ExcuteScript(QStringLiteral("clearAllDoorRecordListItem"));
    const qint64 nBase = qint64(nRows) * kPagesPerBlock * m_nOpenDoorPageIdx;
    const size_t nFirst = size_t(nRows) * size_t(nPage - 1);
    for (size_t i = nFirst; i < m_vecOpenDoorRecord.size() && i < nFirst + size_t(nRows); ++i)
        SendDoorRecordRow(qint64(i) + 1 + nBase, m_vecOpenDoorRecord[i]);
}

void OrvoClient::AddAlarmRecordLogToList(int nAlarmPageIdx, int nCountPerPage)
{
    AdoptRecordRows(kAlarmRecords, nCountPerPage);
    const int nPage = std::max(1, nAlarmPageIdx);
    const int nRows = std::max(1, nCountPerPage);
    ExcuteScript(QStringLiteral("clearAllAlarmRecordListItem"));
    const qint64 nBase = qint64(nRows) * kPagesPerBlock * m_nAlarmPageIdx;
    const size_t nFirst = size_t(nRows) * size_t(nPage - 1);
    for (size_t i = nFirst; i < m_vecAlarmRecord.size() && i < nFirst + size_t(nRows); ++i)
        SendAlarmRow(qint64(i) + 1 + nBase, m_vecAlarmRecord[i], true);
}

// --- Navigation ------------------------------------------------------------------------------

void OrvoClient::ShowRecordPage(int nType, int nCountPerPage, int nLocalPage)
{
    if (nType == kDoorRecords)
        AddOpenDoorLogToList(nLocalPage, nCountPerPage);
    else if (nType == kAlarmRecords)
        AddAlarmRecordLogToList(nLocalPage, nCountPerPage);
}

void OrvoClient::LoadRecordBlock(int nType, int nCountPerPage, int nBlock, int nLocalPage)
{
    if (nType == kDoorRecords) {
        m_nOpenDoorPageIdx = nBlock;
        QueryOpenDoorRecord(nCountPerPage, nBlock, nLocalPage);
    } else if (nType == kAlarmRecords) {
        m_nAlarmPageIdx = nBlock;
        QueryAlarmRecord(nCountPerPage, nBlock, nLocalPage);
    }
}

namespace {

// Page nPage of a result of nPageCount pages: from memory when it lies in the
// loaded block, else by loading its block.
struct PageTarget
{
    bool bLoad = false;
    int nBlock = 0;
    int nLocalPage = 1;
};

PageTarget TargetOf(int nPage, int nPageCount, int nLoadedBlock)
{
    if (nPageCount <= kPagesPerBlock)
        return {false, 0, nPage};
    const int nBlock = (nPage - 1) / kPagesPerBlock;
    return {nBlock != nLoadedBlock, nBlock, nPage - kPagesPerBlock * nBlock};
}

}  // namespace

void OrvoClient::LogManageFirstBtn(int nType, int nCountPerPage, int nItemCount)
{
    AdoptRecordRows(nType, nCountPerPage);
    if (nItemCount > 0) {
        const int nBlock = nType == kAlarmRecords ? m_nAlarmPageIdx : m_nOpenDoorPageIdx;
        if (nBlock <= 0)
            ShowRecordPage(nType, nCountPerPage, 1);
        else
            LoadRecordBlock(nType, nCountPerPage, 0, 1);
    }
    ExcuteScript(QStringLiteral("SetListPageIdx"), {PageId(nType), 1});
}

void OrvoClient::LogManageUpBtn(int nType, int nCountPerPage, int nCurPageIdx, int nPageCount)
{
    if (nCurPageIdx <= 1)
        return;
    LogManageEditPageIdx(nType, nCountPerPage, nCurPageIdx - 1, nPageCount);
}

void OrvoClient::LogManageDownBtn(int nType, int nCountPerPage, int nCurPageIdx, int nPageCount)
{
    if (nCurPageIdx >= nPageCount)
        return;
    LogManageEditPageIdx(nType, nCountPerPage, nCurPageIdx + 1, nPageCount);
}

void OrvoClient::LogManageLastBtn(int nType, int nCountPerPage, int nPageCount)
{
    LogManageEditPageIdx(nType, nCountPerPage, nPageCount, nPageCount);
}

void OrvoClient::LogManageEditPageIdx(int nType, int nCountPerPage, int nCurPageIdx, int nPageCount)
{
    AdoptRecordRows(nType, nCountPerPage);
    const int nPage = std::max(1, std::min(std::max(nCurPageIdx, 1), nPageCount));
    const int nLoaded = nType == kAlarmRecords ? m_nAlarmPageIdx : m_nOpenDoorPageIdx;
    const PageTarget target = TargetOf(nPage, nPageCount, nLoaded);
    if (target.bLoad)
        LoadRecordBlock(nType, nCountPerPage, target.nBlock, target.nLocalPage);
    else
        ShowRecordPage(nType, nCountPerPage, target.nLocalPage);
    ExcuteScript(QStringLiteral("SetListPageIdx"), {PageId(nType), nPage});
}

// --- Filter lists -------------------------------------------------------------------------------

QString OrvoClient::DoorList() const
{
    QString strDoors;
    for (const DEVICE& device : m_vecDevice)
        for (const DEVICE_DOOR& door : device.doors)
            strDoors += QString::number(door.DEVICE_CODE) + QString::number(door.DOOR_CODE) + QLatin1Char('!')
                        + door.DOOR_NAME + QLatin1Char('=');
    return strDoors;
}

void OrvoClient::GetAllArea()
{
    std::vector<AREA> vecArea;
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb->GetAllArea(&vecArea)) {
        vecArea.clear();
        ShowDbError(pDb->GetLastError());
    }
    QString strAreas;
    for (const AREA& area : vecArea)
        strAreas += area.AREAR_TID + QLatin1Char('!') + area.FULL_NAME + QLatin1Char('=');
    ExcuteScript(QStringLiteral("InitArea"), {strAreas});
}

void OrvoClient::GetAllDepartment()
{
    std::vector<DEPARTMENT> vecDept;
    if (!DepartmentDlgList(&vecDept))
        return;
    QString strDepartments;
    for (const DEPARTMENT& dept : vecDept)
        strDepartments += RecordText::UndoubleBackslashes(dept.DEPT_ID) + QLatin1Char('!')
                          + RecordText::UndoubleBackslashes(dept.FULL_NAME) + QLatin1Char('=');
    ExcuteScript(QStringLiteral("InitDepartment"), {strDepartments});
}

void OrvoClient::GetAllDoorAndDepartment()
{
    const QString strToday = QDate::currentDate().toString("yyyy-MM-dd");
    const QString strNow = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
    const QString strDayStart = strToday + " 00:00:00";
    ExcuteScript(QStringLiteral("resetInPutValue"), {QStringLiteral("AlarmRecordStartTime"), strDayStart});
    ExcuteScript(QStringLiteral("resetInPutValue"), {QStringLiteral("AlarmRecordEndTime"), strNow});
    ExcuteScript(QStringLiteral("resetInPutValue"), {QStringLiteral("DoorRecordStartTime"), strDayStart});
    ExcuteScript(QStringLiteral("resetInPutValue"), {QStringLiteral("DoorRecordEndTime"), strNow});
    ExcuteScript(QStringLiteral("resetInPutValue"), {QStringLiteral("AttendanceRecordStartTime"), strToday});
    ExcuteScript(QStringLiteral("resetInPutValue"),
                 {QStringLiteral("AttendanceRecordEndTime"), QDate::currentDate().toString("yyyy-MM-dd")});
    ExcuteScript(QStringLiteral("InitOpendoorRecordAllCbo"));
    std::vector<DEPARTMENT> vecDept;
    if (DepartmentDlgList(&vecDept)) {
        for (const DEPARTMENT& dept : vecDept)
            ExcuteScript(QStringLiteral("InitOpendoorRecordDepnameCbo"),
                         {RecordText::UndoubleBackslashes(dept.DEPT_ID) + QLatin1Char('!')
                          + RecordText::UndoubleBackslashes(dept.FULL_NAME)});
    }
    ExcuteScript(QStringLiteral("getAllDevDoorID"), {DoorList()});
    ExcuteScript(QStringLiteral("InitOpendoorRecordDoornameCbo"));
}

void OrvoClient::GetAllDoor()
{
    ExcuteScript(QStringLiteral("getAllDevDoorID"), {DoorList()});
    ExcuteScript(QStringLiteral("InitAlarmRecordDoornameAllCbo"));
    ExcuteScript(QStringLiteral("InitAlarmRecordDoornameCbo"));
    ExcuteScript(QStringLiteral("InitAlarmRecordCbo"));
}
