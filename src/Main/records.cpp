// OrvoClient: the door-record and alarm pages (list types 1 and 2). A query
// loads one block of 200 pages, newest record first, and a map of the first
// record id of every block; a page inside the loaded block is shown from memory,
// a page of another block loads that block with the id bound from the map, so
// the server never skips the records of earlier blocks. Also the filter lists
// of these pages: areas, departments and doors.

#include "OrvoClient.h"

#include "BackgroundJob.h"
#include "CDataBase.h"
#include "Language.h"
#include "RecordText.h"

#include <QThreadPool>

#include <algorithm>
#include <future>
#include <iterator>
#include <utility>

namespace {

constexpr int kDoorRecords = 1;
constexpr int kAlarmRecords = 2;
constexpr int kPagesPerBlock = 200;
// The page's door and department choices that stand for every door.
constexpr int kAllDoors = 5;
// The record readers: a query's job runs on one and reads its first block on
// another, and a superseded query may still be in its statement while the
// next starts. An idle reader and its connection end after this long.
constexpr int kRecordReaders = 8;
constexpr int kRecordReaderIdleMs = 10 * 60 * 1000;

// Runs work on another record reader when one is free, else here and now (a
// query's job runs on a reader itself and must never wait for a reader that
// waits for it); its result comes through the future.
template <typename Work>
auto OnOtherReader(QThreadPool* pReaders, Work work) -> std::future<decltype(work())>
{
    auto pTask = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
    std::future<decltype(work())> result = pTask->get_future();
    if (!pReaders->tryStart([pTask] { (*pTask)(); }))
        (*pTask)();
    return result;
}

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

// What a starting query's job found: the total and the first page's rows,
// then the rest of the first block, then the first id of every block.
struct OrvoClient::RecordQueryRead
{
    bool bAlarms = false;
    OPENDOOR_QUERY_CONDITION doorQuery;
    ALARM_QUERY_CONDITION alarmQuery;
    int nRows = 1;
    std::vector<ACCESS_CARDEVENT> records;
    int nTotal = 0;
    // The newest record counted, and the first page's rows as read: where
    // the rest of the block begins.
    int nNewest = 0;
    int nShown = 0;
    int nLastShown = 0;
    bool bRowsRead = false;
    std::vector<ACCESS_CARDEVENT> rest;
    bool bRestRead = false;
    std::map<int, int> blocks;
    bool bBlocksRead = false;
    QString strError;
};

namespace {

// What a starting query's job reports as its progress: the first page's rows
// and the total, then the rest of the first block.
constexpr int kPageRead = 1;
constexpr int kRestRead = 2;

}  // namespace

void OrvoClient::StartQueryOpenDoorRecord(int nItemCountPerPage, QString strCardNO, QString strName,
                                          QString strDepartmentid, QString strDeviceID, QString strDoorid,
                                          QString starttime, QString endtime, QString strPersonID)
{
    auto pRead = std::make_shared<RecordQueryRead>();
    OPENDOOR_QUERY_CONDITION& query = pRead->doorQuery;
    query.strCardNO = strCardNO;
    query.strDoorID = DoorFilter(strDoorid);
    query.strDeviceID = strDeviceID;
    query.strPersonID = strPersonID;
    query.strName = strName;
    // The database takes the department path with doubled backslashes.
    query.strDepartmentName = strDepartmentid == TranslateToQString("All")
                                  ? QString()
                                  : RecordText::DoubleBackslashes(strDepartmentid);
    query.strStartTime = starttime;
    query.strEndTime = endtime;
    pRead->nRows = std::max(1, nItemCountPerPage);
    StartRecordQuery(std::move(pRead));
}

void OrvoClient::StartQueryAlarmRecord(int nItemCountPerPage, QString strDeviceID, QString strDoorid,
                                       QString strAlarmType, QString strSolvestate, QString starttime,
                                       QString endtime)
{
    auto pRead = std::make_shared<RecordQueryRead>();
    pRead->bAlarms = true;
    ALARM_QUERY_CONDITION& query = pRead->alarmQuery;
    query.strDoorID = DoorFilter(strDoorid);
    query.strDeviceID = strDeviceID;
    query.nAlarmType = strAlarmType.toInt();
    query.strStartTime = starttime;
    query.strEndTime = endtime;
    query.nHandleState = strSolvestate.toInt();
    pRead->nRows = std::max(1, nItemCountPerPage);
    StartRecordQuery(std::move(pRead));
}

// A month of a site's records takes the server a second or more to count: the
// count and the first page's rows are read at once by two record readers,
// threads with connections of their own, and the page shows them as soon as
// they are in. The rest of the first block follows on the job's reader while
// another looks for the first ids of the other blocks; a page of the list
// asked for meanwhile waits for what it needs. Until the rows are in the list
// shows and pages what the query before found. A query asked for meanwhile
// supersedes the one running: that one stops at its next step and what it
// found is never shown. The readers keep their connections between queries:
// on a loaded machine opening two took as long as a tenth of the query.
void OrvoClient::StartRecordQuery(std::shared_ptr<RecordQueryRead> pRead)
{
    RecordQuery& running = m_recordQueries[pRead->bAlarms ? 1 : 0];
    // The rows of a query before whose block is still partly read keep their
    // pages waiting until this query's rows are in (or it failed).
    running.bRowsShown = false;
    running.deferredPage = nullptr;
    RunRecordQuery(std::move(pRead));
}

// A query whose rows are shown but whose rest of the first block or blocks'
// first ids could not be read: what is missing is read again, on the same
// readers, from the newest record the query counted, so that pages, row
// numbers and total stay those of that query.
bool OrvoClient::ReadUnfinishedRecordsAgain(int nType)
{
    RecordQuery& running = m_recordQueries[nType == kAlarmRecords ? 1 : 0];
    if (!running.pUnfinished)
        return false;
    // A query running brings the missing part or rows of its own.
    if (running.pJob)
        return true;
    auto pRead = std::make_shared<RecordQueryRead>(*running.pUnfinished);
    pRead->strError.clear();
    pRead->rest.clear();
    if (!pRead->bBlocksRead)
        pRead->blocks.clear();
    running.bRowsShown = true;
    running.bRestPending = !pRead->bRestRead;
    RunRecordQuery(std::move(pRead));
    return true;
}

void OrvoClient::RunRecordQuery(std::shared_ptr<RecordQueryRead> pRead)
{
    if (!m_pRecordReaders) {
        m_pRecordReaders = std::make_unique<QThreadPool>();
        m_pRecordReaders->setMaxThreadCount(kRecordReaders);
        m_pRecordReaders->setExpiryTimeout(kRecordReaderIdleMs);
    }
    QThreadPool* pReaders = m_pRecordReaders.get();
    RecordQuery& running = m_recordQueries[pRead->bAlarms ? 1 : 0];
    if (running.pJob) {
        running.pJob->Cancel();
        m_supersededRecordQueries.push_back(std::move(running.pJob));
    }
    running.pJob = std::make_unique<BackgroundJob>();
    BackgroundJob* pJob = running.pJob.get();
    connect(
        pJob, &BackgroundJob::ProgressSignal, this,
        [this, pJob, pRead](int nDone, int) {
            if (m_recordQueries[pRead->bAlarms ? 1 : 0].pJob.get() != pJob)
                return;
            if (nDone == kPageRead)
                ShowQueriedRecords(*pRead);
            else
                TakeRestOfRecordBlock(*pRead);
        },
        Qt::QueuedConnection);
    connect(
        pJob, &BackgroundJob::FinishedSignal, this, [this, pJob, pRead] { FinishRecordQuery(pJob, pRead); },
        Qt::QueuedConnection);
    pJob->Start(
        [pJob, pRead, pReaders] {
            // A query read again has its rows shown already.
            if (!pRead->bRowsRead) {
                if (!ReadFirstRecordPage(*pRead, pReaders))
                    return;
                // From here on the window owns the rows; this thread writes
                // only the rest of the block and the blocks.
                if (!pJob->Progress(kPageRead, kRestRead))
                    return;
            }
            ReadRestOfRecordBlock(pJob, *pRead, pReaders);
        },
        pReaders);
}

bool OrvoClient::ReadRecordRows(const RecordQueryRead& read, int nLimit, int nStartId,
                                std::vector<ACCESS_CARDEVENT>* pRows, QString* pError)
{
    // A reader's error text stays on its thread: it is taken there.
    CDataBase* pDb = CDataBase::GetInstance();
    std::map<int, int> unusedMap;
    const bool bRead = read.bAlarms
                           ? pDb->GetAlarmRecordPage(pRows, &unusedMap, read.alarmQuery, nullptr, nLimit, nStartId, 0)
                           : pDb->GetOpenDoorRecordPage(pRows, &unusedMap, read.doorQuery, nullptr, nLimit, nStartId, 0);
    if (!bRead)
        *pError = pDb->GetLastError();
    return bRead;
}

bool OrvoClient::ReadFirstRecordPage(RecordQueryRead& read, QThreadPool* pReaders)
{
    CDataBase* pDb = CDataBase::GetInstance();
    // The count and the first page need nothing of each other: both run at
    // once, the page on another reader.
    QString strPageError;
    std::future<bool> pageRead =
        OnOtherReader(pReaders, [&] { return ReadRecordRows(read, read.nRows, 0, &read.records, &strPageError); });
    int nNewest = 0;
    const bool bCounted = read.bAlarms ? pDb->CountAlarmRecords(read.alarmQuery, &read.nTotal, &nNewest)
                                       : pDb->CountOpenDoorRecords(read.doorQuery, &read.nTotal, &nNewest);
    const QString strCountError = bCounted ? QString() : pDb->GetLastError();
    const bool bPageRead = pageRead.get();
    if (!bCounted || !bPageRead) {
        read.strError = bCounted ? strPageError : strCountError;
        return false;
    }
    // A record stored between the two reads: the page is read again up to
    // the newest record counted, so that rows, blocks and total agree. Only
    // the page: the rest of the block is read once, after.
    const int nPageNewest = read.records.empty() ? 0 : read.records.front().ID;
    if (nPageNewest != nNewest) {
        read.records.clear();
        if (nNewest > 0 && !ReadRecordRows(read, read.nRows, nNewest, &read.records, &read.strError))
            return false;
    }
    read.nNewest = nNewest;
    read.nShown = int(read.records.size());
    read.nLastShown = read.nShown > 0 ? read.records.back().ID : 0;
    read.bRowsRead = true;
    return true;
}

// What of the rest of the first block and the blocks' first ids is not in
// yet, both at once.
void OrvoClient::ReadRestOfRecordBlock(BackgroundJob* pJob, RecordQueryRead& read, QThreadPool* pReaders)
{
    CDataBase* pDb = CDataBase::GetInstance();
    const int nBlockRows = read.nRows * kPagesPerBlock;
    QString strBlocksError;
    std::future<bool> blocksRead;
    if (!read.bBlocksRead)
        blocksRead = OnOtherReader(pReaders, [&] {
            if (read.nTotal <= nBlockRows || read.nNewest == 0) {
                if (read.nNewest > 0)
                    read.blocks[0] = read.nNewest;
                return true;
            }
            const bool bRead =
                read.bAlarms ? pDb->GetAlarmRecordBlocks(&read.blocks, read.alarmQuery, nBlockRows, read.nNewest)
                             : pDb->GetOpenDoorRecordBlocks(&read.blocks, read.doorQuery, nBlockRows, read.nNewest);
            if (!bRead)
                strBlocksError = pDb->GetLastError();
            return bRead;
        });
    if (!read.bRestRead) {
        // The records of the block below the page shown, if there are any.
        const bool bMore = read.nShown == read.nRows && read.nTotal > read.nShown && read.nLastShown > 1;
        read.bRestRead = !bMore
                         || ReadRecordRows(read, nBlockRows - read.nShown, read.nLastShown - 1, &read.rest,
                                           &read.strError);
        // A rest that failed leaves the pages of the block waiting for the end.
        if (read.bRestRead)
            pJob->Progress(kRestRead, kRestRead);
    }
    if (blocksRead.valid()) {
        read.bBlocksRead = blocksRead.get();
        if (!read.bBlocksRead && read.strError.isEmpty())
            read.strError = strBlocksError;
    }
}

void OrvoClient::ShowQueriedRecords(RecordQueryRead& read)
{
    RecordQuery& running = m_recordQueries[read.bAlarms ? 1 : 0];
    running.bRowsShown = true;
    // A page asked for of the rows before is moot: these are shown from their
    // first page. So is what the rows before still missed.
    running.bRestPending = false;
    running.deferredPage = nullptr;
    running.pUnfinished = nullptr;
    const int nType = read.bAlarms ? kAlarmRecords : kDoorRecords;
    std::map<int, int>& mapBlocks = read.bAlarms ? m_mapAlarmPageStart : m_mapOpenDoorPageStart;
    mapBlocks.clear();
    if (!read.records.empty())
        mapBlocks[0] = read.records.front().ID;
    if (read.bAlarms) {
        m_AlarmQuery = read.alarmQuery;
        m_vecAlarmRecord.swap(read.records);
        m_nAlarmQueryRows = read.nRows;
        m_nAlarmPageIdx = 0;
    } else {
        m_OpenDoorQuery = read.doorQuery;
        m_vecOpenDoorRecord.swap(read.records);
        m_nOpenDoorQueryRows = read.nRows;
        m_nOpenDoorPageIdx = 0;
    }
    std::vector<ACCESS_CARDEVENT>().swap(read.records);
    ExcuteScript(QStringLiteral("SetListTotalNum"), {nType, read.nTotal});
    ShowRecordPage(nType, read.nRows, 1);
    // The other pages of the block wait for the rest of it.
    running.bRestPending = true;
}

void OrvoClient::TakeRestOfRecordBlock(RecordQueryRead& read)
{
    RecordQuery& running = m_recordQueries[read.bAlarms ? 1 : 0];
    // The loaded block is still the page shown: every page waited meanwhile.
    std::vector<ACCESS_CARDEVENT>& vecLoaded = read.bAlarms ? m_vecAlarmRecord : m_vecOpenDoorRecord;
    vecLoaded.insert(vecLoaded.end(), std::make_move_iterator(read.rest.begin()),
                     std::make_move_iterator(read.rest.end()));
    std::vector<ACCESS_CARDEVENT>().swap(read.rest);
    running.bRestPending = false;
    if (running.deferredPage)
        std::exchange(running.deferredPage, nullptr)();
}

bool OrvoClient::WaitsForRecordBlock(int nType, std::function<void()> page)
{
    if (nType != kDoorRecords && nType != kAlarmRecords)
        return false;
    RecordQuery& running = m_recordQueries[nType == kAlarmRecords ? 1 : 0];
    // Rows shown without the rest of their block or the blocks' first ids:
    // the page waits for what a query running may bring, else for that part
    // read again.
    if (!running.bRestPending && !running.pUnfinished)
        return false;
    running.deferredPage = std::move(page);
    if (!running.bRestPending)
        ReadUnfinishedRecordsAgain(nType);
    return true;
}

void OrvoClient::FinishRecordQuery(BackgroundJob* pJob, const std::shared_ptr<RecordQueryRead>& pRead)
{
    const RecordQueryRead& read = *pRead;
    RecordQuery& running = m_recordQueries[read.bAlarms ? 1 : 0];
    if (running.pJob.get() != pJob) {
        // A superseded query: its thread has emitted its last signal and ends at once.
        const auto it = std::find_if(m_supersededRecordQueries.begin(), m_supersededRecordQueries.end(),
                                     [pJob](const std::unique_ptr<BackgroundJob>& p) { return p.get() == pJob; });
        if (it != m_supersededRecordQueries.end())
            m_supersededRecordQueries.erase(it);
        return;
    }
    const std::unique_ptr<BackgroundJob> pDone = std::move(running.pJob);
    std::function<void()> deferredPage = std::move(running.deferredPage);
    running.deferredPage = nullptr;
    running.bRestPending = false;
    if (!read.bRowsRead) {
        ShowDbError(read.strError);
        if (deferredPage)
            deferredPage();
        return;
    }
    // A page resized meanwhile has built a map and block of its own rows.
    const int nQueryRows = read.bAlarms ? m_nAlarmQueryRows : m_nOpenDoorQueryRows;
    if (read.bBlocksRead && nQueryRows == read.nRows)
        (read.bAlarms ? m_mapAlarmPageStart : m_mapOpenDoorPageStart) = read.blocks;
    const bool bWhole = read.bRestRead && read.bBlocksRead;
    running.pUnfinished = bWhole || nQueryRows != read.nRows ? nullptr : pRead;
    if (!bWhole) {
        // Said once; the page stays as it is, and the next page asked for
        // reads what is missing again.
        ShowDbError(read.strError);
        return;
    }
    if (deferredPage)
        deferredPage();
}

bool OrvoClient::RecordBlocksPending(int nType) const
{
    const RecordQuery& running = m_recordQueries[nType == kAlarmRecords ? 1 : 0];
    return running.pJob && running.bRowsShown;
}

bool OrvoClient::IsRecordQueryRunning(int nType) const
{
    return m_recordQueries[nType == kAlarmRecords ? 1 : 0].pJob != nullptr;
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
    if (WaitsForRecordBlock(kDoorRecords, [=] { QueryOpenDoorRecord(nCoutPerPage, nQueryTimeIdx, nStartIdx); }))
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
    if (WaitsForRecordBlock(kAlarmRecords, [=] { QueryAlarmRecord(nCoutPerPage, nQueryTimeIdx, nStartIdx); }))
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
    if (WaitsForRecordBlock(kDoorRecords, [=] { AddOpenDoorLogToList(nlogPageIdx, nCountPerPage); }))
        return;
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
    if (WaitsForRecordBlock(kAlarmRecords, [=] { AddAlarmRecordLogToList(nAlarmPageIdx, nCountPerPage); }))
        return;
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
    // The block's first id is still being looked for: the page loads once it is in.
    if (nBlock > 0 && RecordBlocksPending(nType)) {
        m_recordQueries[nType == kAlarmRecords ? 1 : 0].deferredPage = [this, nType, nCountPerPage, nBlock,
                                                                           nLocalPage] {
            LoadRecordBlock(nType, nCountPerPage, nBlock, nLocalPage);
        };
        return;
    }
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
    if (WaitsForRecordBlock(nType, [=] { LogManageFirstBtn(nType, nCountPerPage, nItemCount); }))
        return;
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
    if (WaitsForRecordBlock(nType, [=] { LogManageEditPageIdx(nType, nCountPerPage, nCurPageIdx, nPageCount); }))
        return;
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
