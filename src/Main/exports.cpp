// OrvoClient: the exports of the main page's lists to a file chosen by the
// operator: rights, persons and controllers (all rows of the list or the ticked
// ones), the attendance days and statistics of the last query, and the door
// records and alarms of the last query (the loaded block, or every block read
// again).
//
// Every export is tab-separated UTF-8 text written through CExcelOper's text
// mode, whatever name the file is given: a name ending in ".txt" gets bare
// cells, any other name quoted ones. The right, person and controller files
// have the header texts and columns the imports compare and read, so a file
// written here reads back there.

#include "OrvoClient.h"

#include "AttendanceExport.h"
#include "CDataBase.h"
#include "CExcelOper.h"
#include "CORVOMessageBox.h"
#include "ExportTextFile.h"
#include "Language.h"
#include "Prompts.h"
#include "RecordFileExport.h"
#include "RecordText.h"
#include "RightFileExport.h"
#include "RightNames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

const char* const kTimeFormat = "yyyy-MM-dd hh:mm:ss";
// The record pages load blocks of 200 pages (records.cpp).
constexpr int kPagesPerBlock = 200;
// The record exports open the progress hint whatever number of rows they write.
constexpr int kAlwaysShowHint = -1;

const QStringList kRightHeader = {"Staff Number", "Staff Name", "Door", "Role"};
const QStringList kPersonHeader = {"Staff Number", "Staff Name", "Card Number", "Dept",
                                   "Sex",          "Card Type",  "FingerCount"};
const QStringList kDeviceHeader = {"DeviceID", "DeviceIP", "DeviceType", "AreaName", "Doors"};
const QStringList kAttendanceHeader = {
    "No.",           "Staff Number",    "Staff Name",     "Department",       "Attendance Date",
    "Attendance Type", "Check In Time", "Check In Result", "Late In Time",    "Check Out Time",
    "Check Out Result", "Leave Early Time", "Overtime Time", "Away Days",     "Statistics Time"};
const QStringList kStatisticsHeader = {"No.",         "Staff Number",      "Staff Name",        "Department",
                                       "Attendance Days", "Late Minutes",  "Early Minutes",     "Away Days",
                                       "General Over Time", "Check Days",  "WeekEnd Check Days", "Holiday Check Days"};
const QStringList kDoorRecordHeader = {"No.", "Name", "Card", "Department", "Time", "Region", "Style of opening door"};
const QStringList kAlarmHeader = {"No.", "Door", "Alarm type", "Time", "Alarm Describe"};

// Paths read from the record tables come with their backslashes doubled; the
// files hold them single.
QString FilePath(const QString& strText)
{
    return RecordText::UndoubleBackslashes(RecordText::UndoubleBackslashes(strText));
}

QString CardTypeText(int nCardType)
{
    switch (nCardType) {
    case 1:
        return Tr("VIPCard");
    case 2:
        return Tr("VisitorCard");
    case 3:
        return Tr("PatrolCard");
    case 4:
        return Tr("BlacklistCard");
    case 5:
        return Tr("IntimidateCard");
    case 255:
        return Tr("MatherCard");
    default:
        return Tr("generalcard");
    }
}

QString FingerCount(const STAFF& staff)
{
    int nCount = 0;
    for (const QString* pData : {&staff.FingerPrint1Data, &staff.FingerPrint2Data, &staff.FingerPrint3Data})
        if (!pData->isEmpty())
            ++nCount;
    return QString::number(nCount);
}

// A duration of the attendance day file: a moment late or early still counts
// as a minute there.
QString DurationText(int nMinutes)
{
    QString strText;
    OrvoClient::CalculateTimeStrByMinutes(nMinutes == 0 ? 1 : nMinutes, strText);
    return strText;
}

QString MinutesText(int nMinutes)
{
    QString strText;
    OrvoClient::CalculateTimeStrByMinutes(nMinutes, strText);
    return strText;
}

QString HalfDaysText(int nHalfDays)
{
    return QString::number(nHalfDays / 2.0, 'g', 6);
}

}  // namespace

// --- Writing a file -------------------------------------------------------------------------

QString OrvoClient::ChooseExportPath(const QString& strName, bool bPersons, bool* pQuoted)
{
    const QString strFilter = QStringLiteral("Excel(*.xls);;") + Tr("Text files") + QStringLiteral("(*.txt)");
    // The chooser starts in the operator's home folder with the file's name.
    QString strPath = m_pPrompts->GetSaveFileName(this, Tr("Open File"), QDir::homePath() + strName, strFilter);
    if (strPath.isEmpty())
        return QString();

    const QString strExt4 = strPath.right(4).toLower();
    const QString strExt5 = strPath.right(5).toLower();
    if (strExt4 != QLatin1String(".xls") && strExt5 != QLatin1String(".xlsx") && strExt4 != QLatin1String(".txt"))
        strPath += bPersons ? QStringLiteral(".xls") : QStringLiteral(".xlsx");
    // Quoting follows the name as chosen, before an extension was added.
    *pQuoted = strExt4 != QLatin1String(".txt");
    return strPath;
}

QStringList OrvoClient::ExportHeader(const QStringList& headerKeys)
{
    QStringList header;
    for (const QString& strKey : headerKeys)
        header << TranslateToQString(strKey.toStdString());
    return header;
}

bool OrvoClient::WriteExportFile(const QString& strName, bool bPersons, const QStringList& headerKeys,
                                 int nEntries, const std::function<QString(const ExportRowSink&)>& writeRows)
{
    bool bQuoted = true;
    const QString strPath = ChooseExportPath(strName, bPersons, &bQuoted);
    if (strPath.isEmpty())
        return false;

    if (!CExcelOper::GetInstance()->Open(strPath, bQuoted ? QString() : QStringLiteral(".txt"), true)) {
        OnAlert(CExcelOper::GetInstance()->GetLastError());
        return false;
    }
    if (nEntries != 0)
        ShowProcessHint(1, 0, Tr("Operation in progress."), Tr("wait..."), QString());
    // The hint lets pending events run, among them an import, which destroys
    // the file object when it ends: the object is taken only after it.
    CExcelOper* pFile = CExcelOper::GetInstance();

    int nRow = 0;
    const ExportRowSink addRow = [pFile, &nRow](const QStringList& cells) {
        ++nRow;
        for (int i = 0; i < cells.size(); ++i)
            pFile->SetCell(nRow, i + 1, cells[i]);
    };
    addRow(ExportHeader(headerKeys));
    QString strError = writeRows(addRow);

    // A file that could not be written completely is reported, not finished as "ok".
    if (!pFile->Save(strPath) && strError.isEmpty())
        strError = pFile->GetLastError();
    pFile->Close();
    ShowProcessHint(1, 1, Tr("Finish"), Tr("Finish"), strError.isEmpty() ? QStringLiteral("ok") : strError);
    return true;
}

std::unique_ptr<ExportTextFile> OrvoClient::OpenJobExportFile(const QString& strName)
{
    if (RefuseWhileJobRuns())
        return nullptr;
    bool bQuoted = true;
    const QString strPath = ChooseExportPath(strName, false, &bQuoted);
    if (strPath.isEmpty())
        return nullptr;
    auto pFile = std::make_unique<ExportTextFile>(strPath, bQuoted);
    if (!pFile->Open()) {
        OnAlert(pFile->ErrorText());
        return nullptr;
    }
    return pFile;
}

// --- The lists of the register ---------------------------------------------------------------

// An entry of a list export is the cells of its row; an id of the selection
// that names nothing cached gives an entry without cells, which writes no row.
void OrvoClient::ExportList(bool bAll, const QString& strName, bool bPersons, const QStringList& headerKeys,
                            const std::function<QList<QStringList>(bool bAllRows, const QList<QString>&)>& entriesOf)
{
    const QList<QString> listSelected = TakeOperIds();
    const int nAnswer = m_pPrompts->ShowMessage(this, Tr("confirm"),
                                                Tr("confirm  All Export,selected Export, Cancel?"), MESSAGEBOX_QUERY);
    if (nAnswer != MESSAGEBOX_RESULT_CANCEL) {
        const QList<QStringList> entries = entriesOf(bAll || nAnswer == MESSAGEBOX_RESULT_ALL, listSelected);
        WriteExportFile(strName, bPersons, headerKeys, int(entries.size()), [&](const ExportRowSink& addRow) {
            for (const QStringList& cells : entries)
                if (!cells.isEmpty())
                    addRow(cells);
            return QString();
        });
    }
}

// The persons of the list are copied from the cache a slice at a time (at a
// site, one pass over every person held the window some 200 ms); their door
// and role texts are made and written on a thread of their own
// (RightFileExport), and the hint shows the progress and its Cancel leaves no
// file.
void OrvoClient::ExportRights(bool bAll)
{
    const QList<QString> listSelected = *m_pListOperID;
    const int nAnswer = m_pPrompts->ShowMessage(this, Tr("confirm"),
                                                Tr("confirm  All Export,selected Export, Cancel?"), MESSAGEBOX_QUERY);
    ClearOperIDs();
    if (nAnswer == MESSAGEBOX_RESULT_CANCEL)
        return;
    std::unique_ptr<ExportTextFile> pFile = OpenJobExportFile(QStringLiteral("/right"));
    if (!pFile)
        return;
    const QList<QString> ids = bAll || nAnswer == MESSAGEBOX_RESULT_ALL ? m_listRightStaffID : listSelected;
    auto pExport = std::make_unique<RightFileExport>(
        std::move(pFile), ExportHeader(kRightHeader),
        std::make_unique<const RightNames>(m_vecDevice, m_vecTimeGroup, m_vecRole, Tr("Default")));
    RightFileExport* pStarting = pExport.get();
    RunFileExport(std::move(pExport), [this, pStarting, ids] { CollectRightExportPersons(pStarting, ids); });
}

namespace {

// Cached persons looked at between two looks at the clock, and the time a
// slice may hold the window.
constexpr int kCollectStep = 256;
constexpr int kCollectSliceMs = 5;

}  // namespace

struct OrvoClient::RightExportCollection
{
    QList<QString> ids;
    qsizetype nNextId = 0;
    // Code to the first position of its person in the cache, built a slice
    // at a time from position 0 up to nIndexed; begun again whenever the
    // cache changed, since positions may have moved.
    QHash<QString, size_t> index;
    size_t nIndexed = 0;
    quint64 nGeneration = 0;
    std::vector<RightFileExport::Person> persons;
};

void OrvoClient::CollectRightExportPersons(RightFileExport* pExport, const QList<QString>& ids)
{
    auto pCollection = std::make_shared<RightExportCollection>();
    pCollection->ids = ids;
    pCollection->nGeneration = m_nStaffCacheGeneration;
    pCollection->index.reserve(qsizetype(m_vecStaff.size()));
    pCollection->persons.reserve(size_t(ids.size()));
    // Goes with the export, whichever way it ends.
    auto* pSlices = new QTimer(pExport);
    pSlices->setInterval(0);
    connect(pSlices, &QTimer::timeout, pExport, [this, pExport, pSlices, pCollection] {
        if (!pExport->IsCancelled() && !CollectRightExportSlice(*pCollection))
            return;
        pSlices->stop();
        pExport->Start(std::move(pCollection->persons));
    });
    pSlices->start();
}

bool OrvoClient::CollectRightExportSlice(RightExportCollection& collection) const
{
    QElapsedTimer slice;
    slice.start();
    for (int nStep = 1;; ++nStep) {
        if (nStep % kCollectStep == 0 && slice.hasExpired(kCollectSliceMs))
            return false;
        if (collection.nGeneration != m_nStaffCacheGeneration || collection.nIndexed > m_vecStaff.size()) {
            collection.index.clear();
            collection.nIndexed = 0;
            collection.nGeneration = m_nStaffCacheGeneration;
        }
        if (collection.nIndexed < m_vecStaff.size()) {
            const QString& strCode = m_vecStaff[collection.nIndexed].OWNER_CODE;
            if (!collection.index.contains(strCode))
                collection.index.insert(strCode, collection.nIndexed);
            ++collection.nIndexed;
            continue;
        }
        if (collection.nNextId >= collection.ids.size())
            return true;
        const QString& strId = collection.ids[collection.nNextId];
        // An id that names no cached person writes no row.
        const auto found = strId.trimmed().isEmpty() ? collection.index.cend() : collection.index.constFind(strId);
        if (found != collection.index.cend() && m_vecStaff[*found].OWNER_CODE != strId) {
            // A person's code changed in place: the index is made again.
            collection.index.clear();
            collection.nIndexed = 0;
            continue;
        }
        ++collection.nNextId;
        if (found == collection.index.cend())
            continue;
        const STAFF& staff = m_vecStaff[*found];
        collection.persons.push_back({strId, staff.OWNER_Name, staff.DOOR_RIGHT_DOOR, staff.ROLE_CODE,
                                      staff.ROLE_TIME_ID});
    }
}

void OrvoClient::ExportPersons(bool bAll)
{
    ExportList(bAll, QStringLiteral("/person"), true, kPersonHeader, [this](bool bAllRows, const QList<QString>& ids) {
        QList<const STAFF*> listPersons;
        if (bAllRows)
            listPersons = QList<const STAFF*>(m_listStaffShow.begin(), m_listStaffShow.end());
        else
            for (const QString& strId : ids)
                listPersons << FindStaff(strId, QString(), QString());
        QList<QStringList> entries;
        for (const STAFF* pStaff : listPersons)
            entries << (pStaff ? QStringList{pStaff->OWNER_CODE, pStaff->OWNER_Name, pStaff->CARD_NUMBER,
                                             pStaff->DEPT_FULL_NAME, Tr(pStaff->OWNER_SEX == 1 ? "woman" : "man"),
                                             CardTypeText(pStaff->CARD_TYPE), FingerCount(*pStaff)}
                               : QStringList());
        return entries;
    });
}

void OrvoClient::ExportControllers(bool bAll)
{
    ExportList(bAll, QStringLiteral("/Device"), false, kDeviceHeader, [this](bool bAllRows, const QList<QString>& ids) {
        QList<QPair<QString, const DEVICE*>> listDevices;
        if (bAllRows)
            for (const DEVICE* pDevice : m_listDevShow)
                listDevices.append({QString::number(pDevice->DEVICE_CODE), pDevice});
        else
            for (const QString& strId : ids)
                listDevices.append({strId, FindDeviceByID(strId)});
        QList<QStringList> entries;
        for (const auto& [strId, pDevice] : listDevices)
            entries << (pDevice ? QStringList{strId, pDevice->DEVICE_IP, m_pMapDoorGroup->key(pDevice->DEVICE_Type),
                                              pDevice->DOOR_AREA_NAMES, pDevice->CONTROL_DOORS}
                                : QStringList());
        return entries;
    });
}

// --- Attendance ----------------------------------------------------------------------------------

QStringList OrvoClient::AttendanceDayCells(int nNumber, const ATTENDANCE_PERSON_RECORD& day)
{
    return {QString::number(nNumber),
            day.PERSON_CODE,
            day.PERSON_NAME,
            FilePath(day.OWNER_DEP),
            AttendanceDateText(day.CHECK_DATE),
            AttendanceDayTypeText(day.ATT_TYPE),
            day.CHECKIN_TIME,
            CheckResultText(day.CHECKIN_RESULT, true),
            day.CHECKIN_RESULT == 1 ? DurationText(day.CHECKIN_LATETIME) : QString(),
            day.CHECKOUT_TIME,
            CheckResultText(day.CHECKOUT_RESULT, false),
            day.CHECKOUT_RESULT == 1 ? DurationText(day.CHECKOUT_EARLYTIME) : QString(),
            day.CHECKOUT_OVERTIME > 0 ? DurationText(day.CHECKOUT_OVERTIME) : QString(),
            day.AWAY_DAY > 0 ? HalfDaysText(day.AWAY_DAY) + Tr("Day") : QString(),
            day.OPERATE_TIME.toString(kTimeFormat)};
}

// The days of the list are read and written a part at a time on a thread of
// their own (AttendanceExport), never held whole; the hint shows the progress
// and its Cancel leaves no file.
void OrvoClient::ExportAttendanceRecords()
{
    ClearOperIDs();
    std::unique_ptr<ExportTextFile> pFile = OpenJobExportFile(QStringLiteral("/AttRecord"));
    if (!pFile)
        return;
    if (m_nAttendanceRecordCount == 0) {
        // An empty list, or one that could not be read, writes its header alone.
        pFile->WriteRow(ExportHeader(kAttendanceHeader));
        ShowProcessHint(1, 1, Tr("Finish"), Tr("Finish"), pFile->Commit() ? QStringLiteral("ok") : pFile->ErrorText());
        return;
    }
    RunFileExport(std::make_unique<AttendanceExport>(std::move(pFile), ExportHeader(kAttendanceHeader),
                                                     m_AttendanceListQuery, &OrvoClient::AttendanceDayCells));
}

void OrvoClient::RunFileExport(std::unique_ptr<FileExportJob> pExport, std::function<void()> start)
{
    ShowProcessHint(1, 0, Tr("Operation in progress."), Tr("wait..."), QString());
    FileExportJob* pStarting = pExport.get();
    // The hint lets pending events run: a job the page started meanwhile
    // keeps the thread, and this export writes nothing.
    if (!RunJob(
            std::move(pExport),
            [this](BackgroundJob* pJob) {
                auto* pDone = static_cast<FileExportJob*>(pJob);
                FinishFileExport(pDone->GetOutcome() == FileExportJob::Outcome::Cancelled,
                                 pDone->GetOutcome() == FileExportJob::Outcome::Failed, pDone->ErrorText());
            },
            [pStarting, start = std::move(start)] {
                if (start)
                    start();
                else
                    pStarting->Start();
            }))
        ShowProcessHint(1, 1, Tr("Finish"), Tr("Finish"), Tr("No file was written."));
}

void OrvoClient::FinishFileExport(bool bCancelled, bool bFailed, const QString& strError)
{
    QString strResult = QStringLiteral("ok");
    if (bCancelled)
        strResult = Tr("Cancelled.") + QStringLiteral(" ") + Tr("No file was written.");
    else if (bFailed)
        strResult = strError + QStringLiteral(" ") + Tr("No file was written.");
    ShowProcessHint(1, 1, Tr("Finish"), Tr("Finish"), strResult);
}

void OrvoClient::ExportAttendanceStatistics()
{
    const std::vector<ATTENDANCE_STATISTICS> vecStatistics = m_vecAttendanceStatistics;
    WriteExportFile(QStringLiteral("/AttStRecord"), false, kStatisticsHeader, int(vecStatistics.size()),
                    [&](const ExportRowSink& addRow) {
                        int nNumber = 0;
                        for (const ATTENDANCE_STATISTICS& person : vecStatistics) {
                            addRow({QString::number(++nNumber), person.PERSON_CODE, person.PERSON_NAME,
                                    FilePath(person.OWNER_DEP), QString::number(person.WORK_DAYS),
                                    MinutesText(person.AllLateTime), MinutesText(person.AllEarlyTime),
                                    HalfDaysText(person.AllAwayDays), MinutesText(person.AllOverTime),
                                    QString::number(person.AllCounts), MinutesText(person.WEEKEND_OVERTIME),
                                    MinutesText(person.HOLIDAY_OVERTIME)});
                        }
                        return QString();
                    });
    ClearOperIDs();
}

// --- Door records and alarms ------------------------------------------------------------------------

QStringList OrvoClient::DoorRecordCells(int nNumber, const ACCESS_CARDEVENT& record, bool bLoadedBlock)
{
    const QString strName =
        record.SWIPE_CODE.isEmpty() ? QString() : record.SWIPE_NAME + QLatin1Char('(') + record.SWIPE_CODE + QLatin1Char(')');
    // The loaded block's times have always gone out behind a blank.
    const QString strTime = (bLoadedBlock ? QStringLiteral(" ") : QString()) + record.SWIPE_TIME.toString(kTimeFormat);
    return {QString::number(nNumber), strName, record.CARD_NUMBER, FilePath(record.OWNER_NAME), strTime,
            FilePath(RecordPlace(record.MEMO.trimmed(), record.CHANNEL_NAME)), OpenMethodAndResult(record)};
}

QStringList OrvoClient::AlarmCells(int nNumber, const ACCESS_CARDEVENT& record)
{
    QString strPlace = record.MEMO;
    const QString strAlarm = AlarmTypeText(record, strPlace);
    if (strPlace.isEmpty())
        strPlace = record.DEVICE_NAME;
    return {QString::number(nNumber), record.CHANNEL_NAME, strAlarm,
            QLatin1Char(' ') + record.SWIPE_TIME.toString(kTimeFormat), strPlace};
}

// What a record export writes, taken when the operator asks for it: the
// loaded block, or the query and its block map to read every block again.
struct OrvoClient::RecordExport
{
    bool bAlarms = false;
    int nBlockRows = 0;
    bool bWholeResultLoaded = false;
    std::vector<ACCESS_CARDEVENT> vecLoaded;
    std::map<int, int> mapBlocks;
    OPENDOOR_QUERY_CONDITION doorQuery;
    ALARM_QUERY_CONDITION alarmQuery;
};

// The loaded block is written as it was loaded; a result larger than one
// block is read again block by block on a thread of its own (RecordFileExport),
// each from the first record id the starting query found for it, so that the
// file holds the whole result of that query and nothing stored since.
QString OrvoClient::WriteRecords(const RecordExport& source, const ExportRowSink& addRow)
{
    int nNumber = 0;
    for (const ACCESS_CARDEVENT& record : source.vecLoaded)
        addRow(source.bAlarms ? AlarmCells(++nNumber, record) : DoorRecordCells(++nNumber, record, true));
    return QString();
}

void OrvoClient::ExportRecords(bool bAlarms, int nCoutPerPage, int nRecordTotalCount)
{
    if (nRecordTotalCount <= 0)
        return;
    // The file is the whole result: its blocks' first ids must be in, and
    // the whole first block where the file is that block.
    if (RecordBlocksPending(bAlarms ? 2 : 1) || ReadUnfinishedRecordsAgain(bAlarms ? 2 : 1)) {
        OnAlert(Tr("Another operation is still running. Try again when it has finished."));
        return;
    }
    RecordExport source;
    source.bAlarms = bAlarms;
    // The blocks are those of the map the page last paged with, whatever the
    // page's rows per page are now.
    Q_UNUSED(nCoutPerPage);
    source.nBlockRows = (bAlarms ? m_nAlarmQueryRows : m_nOpenDoorQueryRows) * kPagesPerBlock;
    source.bWholeResultLoaded = nRecordTotalCount < source.nBlockRows;
    if (source.bWholeResultLoaded)
        source.vecLoaded = bAlarms ? m_vecAlarmRecord : m_vecOpenDoorRecord;
    else if (bAlarms)
        source.mapBlocks = m_mapAlarmPageStart;
    else
        source.mapBlocks = m_mapOpenDoorPageStart;
    source.doorQuery = m_OpenDoorQuery;
    source.alarmQuery = m_AlarmQuery;
    const QString strName = bAlarms ? QStringLiteral("/AlarmRecord") : QStringLiteral("/DoorRecord");
    const QStringList& headerKeys = bAlarms ? kAlarmHeader : kDoorRecordHeader;
    if (source.bWholeResultLoaded) {
        WriteExportFile(strName, false, headerKeys, kAlwaysShowHint,
                        [&](const ExportRowSink& addRow) { return WriteRecords(source, addRow); });
        return;
    }
    // A result of several blocks is read and written on a thread of its own.
    std::unique_ptr<ExportTextFile> pFile = OpenJobExportFile(strName);
    if (!pFile)
        return;
    std::vector<int> blockStarts;
    for (const auto& block : source.mapBlocks)
        blockStarts.push_back(block.second);
    const int nBlockRows = source.nBlockRows;
    RecordFileExport::ReadBlock readBlock = [bAlarms, nBlockRows, doorQuery = source.doorQuery,
                                             alarmQuery = source.alarmQuery](
                                                int nStartId, std::vector<ACCESS_CARDEVENT>* pRecords, QString* pError) {
        CDataBase* pDb = CDataBase::GetInstance();
        std::map<int, int> mapUnused;
        const bool bRead =
            bAlarms ? pDb->GetAlarmRecordPage(pRecords, &mapUnused, alarmQuery, nullptr, nBlockRows, nStartId, 0)
                    : pDb->GetOpenDoorRecordPage(pRecords, &mapUnused, doorQuery, nullptr, nBlockRows, nStartId, 0);
        if (!bRead)
            *pError = Tr("DB OPERATOR error:") + pDb->GetLastError();
        return bRead;
    };
    RecordFileExport::CellsOf cellsOf = [bAlarms](int nNumber, const ACCESS_CARDEVENT& record) {
        return bAlarms ? AlarmCells(nNumber, record) : DoorRecordCells(nNumber, record, false);
    };
    RunFileExport(std::make_unique<RecordFileExport>(std::move(pFile), ExportHeader(headerKeys), std::move(blockStarts),
                                                     std::move(readBlock), std::move(cellsOf)));
}

void OrvoClient::ExportOpenDoorRecord(int nCoutPerPage, int nRecordTotalCount)
{
    ExportRecords(false, nCoutPerPage, nRecordTotalCount);
}

void OrvoClient::ExportAlarmRecord(int nCoutPerPage, int nRecordTotalCount)
{
    ExportRecords(true, nCoutPerPage, nRecordTotalCount);
}
