// OrvoClient: the rows the operator ticks in the lists of the main page, and
// the one operation the page then starts on all of them: deleting controllers,
// persons, time groups and holidays, removing persons' rights, upgrading the
// firmware of controllers one after the other, and deleting, enabling and
// disabling multi-card groups. The exports of the same slot are in exports.cpp.
// Each operation calls the operations of the list it acts on and frames the
// batch with the progress hint.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "DeviceOperManager.h"
#include "Language.h"
#include "Prompts.h"

#include <algorithm>

namespace {

// The device-operation state of the controller-by-controller upgrade.
constexpr int kStateUpgrade = 2;
// Operation states of a multi-card group sent to its controllers.
constexpr int kGroupChanged = 2;
constexpr int kGroupRemoved = 3;
// The operation types of OnStartOper.
enum BatchOperation {
    kDeleteControllers = 0,
    kDeletePersons = 1,
    kRevokeRights = 2,
    kExportRights = 3,
    kExportPersons = 4,
    kExportControllers = 5,
    kExportAttendanceRecords = 8,
    kUpgradeFirmware = 9,
    kExportAttendanceStatistics = 10,
    kDeleteTimeGroups = 201,
    kDeleteHolidays = 202,
    kDeleteComboCards = 205,
    kEnableComboCards = 206,
    kDisableComboCards = 207,
    // An export of all rows, whatever the operator would answer.
    kExportAll = 1000,
};

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

void OpeningHint(OrvoClient& client)
{
    client.ShowProcessHint(1, 0, Tr("Operation in progress."), Tr("wait..."), QString());
}

}  // namespace

void OrvoClient::OnSetOperID(QString strID)
{
    // The page relies on this order: the first two ids as they came, every
    // later one in front of them (a, b, c, d are held as d, c, a, b).
    if (m_pListOperID->size() < 2)
        m_pListOperID->append(strID);
    else
        m_pListOperID->prepend(strID);
}

void OrvoClient::OnStartOper(int nOperType)
{
    switch (nOperType) {
    case kDeleteControllers:
        DeleteSelectedControllers();
        return;
    case kDeletePersons:
        DeleteSelectedPersons();
        return;
    case kRevokeRights:
        RevokeSelectedPersonsRights();
        return;
    case kExportRights:
    case kExportAll + kExportRights:
        ExportRights(nOperType > kExportAll);
        return;
    case kExportPersons:
    case kExportAll + kExportPersons:
        ExportPersons(nOperType > kExportAll);
        return;
    case kExportControllers:
    case kExportAll + kExportControllers:
        ExportControllers(nOperType > kExportAll);
        return;
    case kExportAttendanceRecords:
        ExportAttendanceRecords();
        return;
    case kExportAttendanceStatistics:
        ExportAttendanceStatistics();
        return;
    case kUpgradeFirmware:
        UpgradeSelectedControllers();
        return;
    case kDeleteTimeGroups:
    case kDeleteHolidays:
        DeleteSelectedSchedules(nOperType == kDeleteHolidays);
        return;
    case kDeleteComboCards:
    case kEnableComboCards:
    case kDisableComboCards:
        SetSelectedComboCards(nOperType);
        return;
    default:
        ClearOperIDs();
        FinishBatchOperation();
        return;
    }
}

void OrvoClient::FinishBatchOperation()
{
    ShowProcessHint(1, 1, Tr("Finish"), Tr("Finish"), QStringLiteral("ok"));
}

void OrvoClient::DeleteSelectedControllers()
{
    const QList<QString> ids = TakeOperIds();
    OpeningHint(*this);
    // The deletes run on a thread of their own; the list ends when they did.
    QStringList toDelete;
    int nBusy = -1;
    for (const QString& strId : ids) {
        if (IsDeviceDeleting(strId.toInt()))
            nBusy = strId.toInt();
        else if (!toDelete.contains(strId))
            toDelete << strId;
    }
    if (nBusy >= 0)
        RefusedWhileDeleting(nBusy);
    DeleteDevices(
        toDelete,
        [this] {
            ListDoorIcon(QString(), QString(), 0);
            ExcuteScript(QStringLiteral("clearAllDevListItem"));
            GetPageRecords(kDeviceListType, m_nCountOnePage, m_nPageIdx);
            FinishBatchOperation();
        },
        true);
}

void OrvoClient::DeleteSelectedPersons()
{
    // The delete keeps its own list: the page may tick more rows and send
    // them for its next operation while this one waits for its download.
    const QList<QString> ids = TakeOperIds();
    OpeningHint(*this);
    // The end of the download closes the progress hint.
    DeletePersons(ids, m_nPageIdx, false, true);
}

void OrvoClient::RevokeSelectedPersonsRights()
{
    const QList<QString> ids = TakeOperIds();
    OpeningHint(*this);
    for (const QString& strId : ids)
        OnDeleteRightStaff(strId, false);
    ClearOperDevices();
    StartDownloadStaffList(ids);
}

void OrvoClient::UpgradeSelectedControllers()
{
    // A refusal ends the operation like an empty file choice: the ids are
    // taken first, so none joins the next operation, which the page reports
    // afresh.
    const QList<QString> ids = TakeOperIds();
    // Nothing ticked, nothing to upgrade.
    if (ids.isEmpty()) {
        FinishBatchOperation();
        return;
    }
    // The upgrade steers the controllers' batches itself, one controller after
    // another: beside a download, a delete, a drawing or a job it would take
    // their batch's end for its own, and theirs would never end. Asked before
    // the question and again after the file's choice: both let the page's
    // calls run.
    if (RefuseWhileOperationRuns())
        return;
    if (m_pPrompts->ShowMessage(this, Tr("confirm"), Tr("Confirm  upgrade selected devices?"), 1) == 0)
        return;
    const QString strFile = m_pPrompts->GetOpenFileName(this, Tr("please select upgrade file"), QStringLiteral("/"),
                                                        QStringLiteral("upgrade file(*.bin)"));
    if (strFile.isEmpty() || RefuseWhileOperationRuns())
        return;
    m_strUpgradeFile = strFile;
    OpeningHint(*this);
    // The state and the list first: an upgrade that reaches no controller ends
    // inside the call, and that end takes the next id (download_progress.cpp).
    m_upgradeQueue = ids;
    const QString strFirst = m_upgradeQueue.takeFirst();
    m_nDevOperState = kStateUpgrade;
    m_pDevOperManager->SetOneDeviceDoors(strFirst, QStringLiteral("0123"));
    m_pDevOperManager->AddTaskUpgrade(m_strUpgradeFile);
}

void OrvoClient::DeleteSelectedSchedules(bool bHolidays)
{
    const QList<QString> ids = TakeOperIds();
    if (ids.isEmpty()) {
        FinishBatchOperation();
        return;
    }
    OpeningHint(*this);
    // What was not freed is told once, for all the rows.
    QStringList refusals;
    for (const QString& strId : ids) {
        QString strWhy;
        if (!FreeListedSchedule(bHolidays, strId.toInt(), &strWhy) && !strWhy.isEmpty())
            refusals << strWhy;
    }
    refusals.removeDuplicates();
    if (!refusals.isEmpty())
        OnAlert(refusals.join(QStringLiteral("\r\n")));
    ClearOperDevices();
    if (bHolidays)
        StartUploadHolidays();
    else
        StartUploadTimeGroups();
    // The end of the upload closes the progress hint.
}

void OrvoClient::SetSelectedComboCards(int nOperType)
{
    const bool bDelete = nOperType == kDeleteComboCards;
    const bool bEnable = nOperType == kEnableComboCards;
    const int nOperState = bDelete ? kGroupRemoved : kGroupChanged;
    const QList<QString> ids = TakeOperIds();
    if (!ids.isEmpty())
        OpeningHint(*this);

    CDataBase* pDb = CDataBase::GetInstance();
    QList<int> devices;
    std::vector<COMBOCARD_GROUP> copies;
    QString strErrors;
    // Groups another operator deleted meanwhile, said in their own words.
    QString strOvertaken;
    bool bAnySent = false;
    for (const QString& strId : ids) {
        const COMBOCARD_GROUP* pCached = FindMuchCardOpenDoor(strId);
        if (!pCached)
            continue;
        COMBOCARD_GROUP group = *pCached;
        if (bDelete) {
            // A group leaves its controller only once the database let it go:
            // one still stored would show as guarding its door while its
            // controller no longer asks for several cards. A refusal is shown.
            const size_t nCached = m_vecComboCard.size();
            OnDeleteMuchCardOpenDoor(strId, false);
            if (m_vecComboCard.size() == nCached)
                continue;
        } else {
            // The switch alone is stored, on the group as stored now, as the
            // single group's switch stores it; a group another operator
            // deleted meanwhile is refused, leaves the list and is not sent.
            bool bOvertaken = false;
            const bool bStored =
                pDb->EnableStoredComboGroup(strId, bEnable, CDataBase::ComboGroupName(group), &bOvertaken);
            if (!bStored)
                (bOvertaken ? strOvertaken : strErrors) += pDb->GetLastError() + QStringLiteral("\r\n");
            else
                SetMuchCardOpenDoorStatus(strId, bEnable);
            ReloadMuchCardOpenDoorRecord(strId);
            if (!bStored)
                continue;
            // What its controller gets is read again as the database holds
            // it at the write (DeviceOper::PrepareDoorGroups).
            if (const COMBOCARD_GROUP* pStored = FindMuchCardOpenDoor(strId))
                group = *pStored;
        }
        // The id is "door|controller".
        const int nDevice = strId.mid(strId.indexOf(QLatin1Char('|')) + 1).toInt();
        if (!devices.contains(nDevice))
            devices << nDevice;
        bAnySent = true;
        group.ENABLE = bEnable;
        group.OPER_TYPE = nOperState;
        copies.push_back(group);
    }
    if (bAnySent) {
        RegisterDevicesForLogin(devices);
        m_pDevOperManager->AddTaskDownloadComboCardList(copies);
    }
    if (!strErrors.isEmpty())
        ShowDbError(strErrors);
    if (!strOvertaken.isEmpty())
        OnAlert(strOvertaken.trimmed());
    FinishBatchOperation();
}
