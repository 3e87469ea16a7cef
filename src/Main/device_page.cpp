// OrvoClient: the device list of the main page and the door icons of its
// monitoring view, drawn from the device register and the state words the
// task results and live events keep in the cached doors; a controller put in
// or out of service, and the removals that waited for it downloaded when it
// is back.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "DeviceOperManager.h"
#include "DoorState.h"
#include "Language.h"
#include "OperationChain.h"

#include <memory>

namespace {

// Door icons of the monitoring view.
enum DoorIcon
{
    kIconMonitoredClosed = 1,  // also monitored without a door state
    kIconMonitoredOpen = 2,
    kIconClosed = 3,
    kIconOpen = 4,
    kIconOnline = 5,
    kIconOffline = 6,
};

// A door's area is the area or one of its sub-areas.
bool InArea(const QString& strDoorArea, const QString& strArea)
{
    return strDoorArea == strArea || strDoorArea.startsWith(strArea + QLatin1Char('\\'));
}

bool HasDoorInArea(const DEVICE& device, const QString& strArea)
{
    for (const DEVICE_DOOR& door : device.doors)
        if (InArea(door.AREANAME, strArea))
            return true;
    return false;
}

}  // namespace

int OrvoClient::DoorIconState(int nDoorState)
{
    using namespace DoorState;
    const bool bOpenKnown = (nDoorState & OpenKnown) != 0;
    const bool bClosed = bOpenKnown && (nDoorState & Closed) != 0;
    if (nDoorState & Monitored)
        return bOpenKnown && !bClosed ? kIconMonitoredOpen : kIconMonitoredClosed;
    if (bClosed)
        return kIconClosed;
    if (bOpenKnown)
        return kIconOpen;
    if ((nDoorState & Online) == Online)
        return kIconOnline;
    return kIconOffline;
}

void OrvoClient::RefreshDevicePage()
{
    RebuildDevShowList();
    ExcuteScript(QStringLiteral("GetnRecordsOnePage"), {0});
    GetPageRecords(kDeviceListType, m_nCountOnePage, 1);
    ExcuteScript(QStringLiteral("SetListTotalNum"), {kDeviceListType, int(m_vecDevice.size())});
}

void OrvoClient::CheckHaveDevice()
{
    ExcuteScript(QStringLiteral("bCheckHaveDoor"), {m_vecDevice.empty() ? 1 : 0});
}

void OrvoClient::IsWorkDevice(QString strDeviceID, int bWork)
{
    DEVICE* pDevice = CachedDevice(strDeviceID.toInt());
    if (!pDevice || RefusedWhileDeleting(pDevice->DEVICE_CODE))
        return;
    if (pDevice->ENABLE == bWork)
        return;
    const int nCode = pDevice->DEVICE_CODE;
    // The switch stores its flag alone, on the controller as stored now: an
    // address or a door another client stored since this window read the
    // controller is not put back. The database first: a controller the
    // database still holds as it was keeps its icons.
    CDataBase* pDb = CDataBase::GetInstance();
    // The page shows the switch already; the controller's row is sent again
    // only when it is stored otherwise than the window held it.
    QVariantList expectedRow = DeviceRow(*pDevice);
    expectedRow[2] = bWork;
    bool bGone = false;
    if (!pDb->SetDeviceInService(nCode, bWork, CDataBase::DeviceRowName(*pDevice), &bGone)) {
        if (!bGone) {
            ShowDbError(pDb->GetLastError());
            return;
        }
        OnAlert(pDb->GetLastError());
        ReloadDeviceRecord(nCode);
        return;
    }
    // The window and the manager take the controller as stored: the login
    // and the download below go to the address the database holds.
    if (!ReadDeviceAgain(nCode, false)) {
        ShowDbError(pDb->GetLastError());
        pDevice = CachedDevice(nCode);
        if (!pDevice)
            return;
        pDevice->ENABLE = bWork;
        for (DEVICE_DOOR& door : pDevice->doors)
            door.ENABLE = bWork;
        m_pDevOperManager->UpdateDeviceInfo(pDevice);
    }
    pDevice = CachedDevice(nCode);
    if (!pDevice)
        return;
    if (DeviceRow(*pDevice) != expectedRow)
        EmitPageRow(QStringLiteral("ChangeDevToList"), DeviceRow(*pDevice));
    // A controller added out of service was never registered with the
    // manager: put in service, it is registered now and logs in.
    if (bWork == 1 && !m_pDevOperManager->FindDevice(nCode)) {
        ReRegisterDevice(nCode);
        m_pDevOperManager->AddTaskLogin(nCode);
    } else if (bWork == 1 && m_loginDueDevices.remove(nCode)) {
        // Its connection changed while it was out of service.
        m_pDevOperManager->AddTaskLogin(nCode);
    }
    ListDoorIcon(QString(), QString(), bWork == 1 ? 1 : 0);
    // Back in service, the controller gets the removals queued while no
    // download wrote it.
    if (bWork == 1)
        DownloadQueuedRemovals(nCode);
}

void OrvoClient::DownloadQueuedRemovals(int nDeviceId)
{
    // A person deleted while the controller was out of service had its
    // cards queued for it, and nothing else would start a download there.
    // What waits is read from the database when the operation starts; the
    // download is queued behind a running one like any other, and when it
    // cannot reach the controller the cards stay queued and its hint tells
    // the controller's failure.
    auto pOwners = std::make_shared<QStringList>();
    std::vector<OperationChain::Step> steps;
    steps.push_back([this, nDeviceId, pOwners](OperationChain::Operation& operation) {
        CDataBase* pDb = CDataBase::GetInstance();
        if (!pDb->CardRemovalOwners(nDeviceId, pOwners.get())) {
            ShowDbError(pDb->GetLastError());
            operation.Finish();
        } else if (pOwners->isEmpty()) {
            operation.Finish();
        } else {
            operation.Next();
        }
    });
    steps.push_back([this, nDeviceId, pOwners](OperationChain::Operation& operation) {
        RunRemovalDownload(*pOwners, {nDeviceId}, operation);
    });
    m_pOperations->Start(std::move(steps));
}

void OrvoClient::ListDoorIcon(QString strAreaID, QString strAreaname, int nOperationtype)
{
    const bool bAllAreas = strAreaID.isEmpty();
    QString strItems;
    bool bSelected = false;
    for (DEVICE& device : m_vecDevice) {
        if (device.ENABLE != 1)
            continue;
        if (!bAllAreas && !device.DOOR_AREA_NAMES.contains(strAreaname))
            continue;
        bSelected = true;
        for (DEVICE_DOOR& door : device.doors) {
            door.VIEW_MARK = bAllAreas || InArea(door.AREANAME, strAreaname) ? 1 : -1;
            if (door.VIEW_MARK != 1 || door.ENABLE == 0)
                continue;
            // Joined, not formatted: a door name may hold "%1" itself.
            strItems += QString::number(door.DEVICE_CODE) + QString::number(door.DOOR_CODE) + QLatin1Char('!')
                        + door.DOOR_NAME + QLatin1Char('!') + QString::number(DoorIconState(door.DOOR_STATE))
                        + QLatin1Char('=');
        }
    }
    const QString strShow = QStringLiteral("AddOrUpdatedoorIconEx");
    const QString strKeep = QStringLiteral("DeleteAleadyAdddoor");
    if (bAllAreas) {
        if (!bSelected)
            ExcuteScript(QStringLiteral("bCheckHaveDoor"), {true});
        else if (nOperationtype == 1)
            ExcuteScript(strShow, {strItems});
        else if (nOperationtype == 0)
            ExcuteScript(strKeep, {strItems});
    } else if (nOperationtype == 1) {
        if (bSelected)
            ExcuteScript(strShow, {strItems});
        else
            ExcuteScript(strKeep, {QString()});
    } else if (nOperationtype == 0) {
        ExcuteScript(strKeep, {strItems});
    }
    ExcuteScript(QStringLiteral("SelectAllDoor"));
}

void OrvoClient::OnSearchDevByIdOrIP(QString strSearch, QString strID, QString strIP, QString strAreaID)
{
    ExcuteScript(QStringLiteral("clearAllDevListItem"));
    m_listDevShow.clear();
    if (!strSearch.isEmpty()) {
        for (DEVICE& device : m_vecDevice)
            if (QString::number(device.DEVICE_CODE).contains(strSearch) || device.DEVICE_IP.contains(strSearch))
                m_listDevShow.append(&device);
    } else if (strID.isEmpty() && strIP.isEmpty() && strAreaID.isEmpty()) {
        RebuildDevShowList();
    } else {
        QList<DEVICE*> passed;
        for (DEVICE& device : m_vecDevice) {
            if (!strID.isEmpty()) {
                // The id filter takes the first controller whose id contains it.
                if (!QString::number(device.DEVICE_CODE).contains(strID))
                    continue;
                passed.append(&device);
                break;
            }
            passed.append(&device);
        }
        const bool bAnyArea = strAreaID.isEmpty() || strAreaID == QString::fromUtf8(TranslateText("All"));
        for (DEVICE* pDevice : passed) {
            if (!strIP.isEmpty() && !pDevice->DEVICE_IP.contains(strIP))
                continue;
            if (!bAnyArea && !(pDevice->DOOR_AREA_NAMES.contains(strAreaID) && HasDoorInArea(*pDevice, strAreaID)))
                continue;
            m_listDevShow.append(CachedDevice(pDevice->DEVICE_CODE));
        }
    }
    GetPageRecords(kDeviceListType, m_nCountOnePage, 1);
    ExcuteScript(QStringLiteral("SetListTotalNum"), {kDeviceListType, int(m_listDevShow.size())});
}
