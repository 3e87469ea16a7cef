// OrvoClient: a door's access state (normal, always open, always closed) and
// anti-passback, the two settings the door page sets on a controller and a
// write of the door's configuration sends back to it. They live in one place
// that the page and that write both read: what a controller took or reported
// is stored first, then cached, then copied to the controller manager (the
// copy the write sends), and only then shown. A store the database refuses
// puts the controller back to what is stored, so that a door never runs a
// setting that no screen shows and the next write would silently undo.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "DeviceOperManager.h"

#include <QSet>

namespace {

// The door type with four doors (DEVICE_Type).
constexpr int kFourDoorType = 3;

DEVICE_DOOR* DoorByCode(DEVICE& device, int nDoorCode)
{
    for (DEVICE_DOOR& door : device.doors)
        if (door.DOOR_CODE == nDoorCode)
            return &door;
    return nullptr;
}

}  // namespace

QString OrvoClient::TakeDoorSettings(int nDeviceId, const std::vector<DoorSetting>& reported, bool* pChanged)
{
    if (pChanged)
        *pChanged = false;
    DEVICE* pDevice = CachedDevice(nDeviceId);
    if (!pDevice)
        return QString();
    std::vector<DoorSetting> changed;
    QString strDoors;
    for (const DoorSetting& setting : reported) {
        const DEVICE_DOOR* pDoor = DoorByCode(*pDevice, setting.nDoorCode);
        if (!pDoor)
            continue;
        DoorSetting change{setting.nDoorCode};
        if (setting.nOpenMode >= 0 && setting.nOpenMode != pDoor->OPEN_MODE)
            change.nOpenMode = setting.nOpenMode;
        if (setting.nRepeatEnter >= 0 && setting.nRepeatEnter != pDoor->REPEAT_ENTER)
            change.nRepeatEnter = setting.nRepeatEnter;
        if (change.nOpenMode < 0 && change.nRepeatEnter < 0)
            continue;
        changed.push_back(change);
        strDoors += QString::number(change.nDoorCode);
    }
    if (changed.empty())
        return QString();
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb->StoreDoorSettings(nDeviceId, changed)) {
        const QString strError = pDb->GetLastError();
        PutDoorSettingsBack(nDeviceId, strDoors);
        return strError;
    }
    // A lost connection's box may have let the cache change meanwhile.
    pDevice = CachedDevice(nDeviceId);
    if (!pDevice)
        return QString();
    for (const DoorSetting& change : changed) {
        DEVICE_DOOR* pDoor = DoorByCode(*pDevice, change.nDoorCode);
        if (!pDoor)
            continue;
        if (change.nOpenMode >= 0)
            pDoor->OPEN_MODE = change.nOpenMode;
        if (change.nRepeatEnter >= 0)
            pDoor->REPEAT_ENTER = change.nRepeatEnter;
        // This door alone: another door's setting the controller took may be
        // noted in the copy already, ahead of its own store here.
        m_pDevOperManager->NoteDoorSettings(nDeviceId, pDoor->DOOR_INDEX, change.nOpenMode, change.nRepeatEnter);
    }
    if (pChanged)
        *pChanged = true;
    return QString();
}

void OrvoClient::PutDoorSettingsBack(int nDeviceId, const QString& strDoors)
{
    DEVICE* pDevice = CachedDevice(nDeviceId);
    if (!pDevice || strDoors.isEmpty())
        return;
    // The manager's copy holds what is stored; the write sends it.
    for (const QChar c : strDoors)
        if (const DEVICE_DOOR* pDoor = DoorByCode(*pDevice, c.digitValue()))
            m_pDevOperManager->NoteDoorSettings(nDeviceId, pDoor->DOOR_INDEX, pDoor->OPEN_MODE, pDoor->REPEAT_ENTER);
    m_pDevOperManager->AddTaskSetDoorCfg(strDoors, nDeviceId);
}

bool OrvoClient::TakeStoredDoorSettings(const QList<int>& devices)
{
    QMap<int, std::vector<DoorSetting>> stored;
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb->ReadDoorSettings(devices, &stored)) {
        ShowDbError(pDb->GetLastError());
        return false;
    }
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        DEVICE* pDevice = CachedDevice(it.key());
        if (!pDevice)
            continue;
        bool bRepeatChanged = false;
        for (const DoorSetting& setting : it.value()) {
            // A door this window holds as stored keeps its copy: it may hold
            // a setting the controller took whose store is on its way.
            DEVICE_DOOR* pDoor = DoorByCode(*pDevice, setting.nDoorCode);
            if (!pDoor || (pDoor->OPEN_MODE == setting.nOpenMode && pDoor->REPEAT_ENTER == setting.nRepeatEnter))
                continue;
            bRepeatChanged = bRepeatChanged || pDoor->REPEAT_ENTER != setting.nRepeatEnter;
            pDoor->OPEN_MODE = setting.nOpenMode;
            pDoor->REPEAT_ENTER = setting.nRepeatEnter;
            m_pDevOperManager->NoteDoorSettings(it.key(), pDoor->DOOR_INDEX, setting.nOpenMode, setting.nRepeatEnter);
        }
        if (bRepeatChanged)
            ShowRepeatEnterState(*pDevice);
    }
    // The doors' hold times and schedules as stored too: another client's
    // door-parameter dialog may have set them since this window read them,
    // and the window and the manager's copy hold what the write goes with.
    for (const int nDeviceId : devices) {
        DEVICE stored;
        const CDataBase::RowRead read = pDb->ReadStoredDevice(nDeviceId, &stored);
        if (read == CDataBase::RowRead::Failed) {
            ShowDbError(pDb->GetLastError());
            return false;
        }
        DEVICE* pDevice = CachedDevice(nDeviceId);
        if (read != CDataBase::RowRead::Read || !pDevice)
            continue;
        for (const DEVICE_DOOR& storedDoor : stored.doors) {
            DEVICE_DOOR* pDoor = DoorByCode(*pDevice, storedDoor.DOOR_CODE);
            if (!pDoor)
                continue;
            pDoor->LOCK_HOLD_DURATION = storedDoor.LOCK_HOLD_DURATION;
            pDoor->CLOSE_TIMEOUT = storedDoor.CLOSE_TIMEOUT;
            pDoor->OPEN_TIME_TEMP = storedDoor.OPEN_TIME_TEMP;
            pDoor->HOLIDAY_TIME_TEMP = storedDoor.HOLIDAY_TIME_TEMP;
            pDoor->SECTION_TIME_TEMP = storedDoor.SECTION_TIME_TEMP;
            m_pDevOperManager->NoteDoorParameters(nDeviceId, pDoor->DOOR_INDEX, *pDoor);
        }
    }
    return true;
}

void OrvoClient::ShowRepeatEnterState(const DEVICE& device)
{
    bool bOn = false;
    for (const DEVICE_DOOR& door : device.doors)
        bOn = bOn || door.REPEAT_ENTER == 1;
    ExcuteScript(QStringLiteral("changeRepeatEnterUseIcon"), {device.DEVICE_IP, bOn ? 1 : 0});
}

std::vector<DoorSetting> OrvoClient::RouteDoorSettings(const DEVICE& device, const QString& strFirst)
{
    // As the controller switches its doors for the route (door_route.cpp): a
    // door text of one digit checks the first door pair for 1 or 2, else the
    // second (a pair is one door below four doors); two digits check every
    // door; any other text none.
    QSet<int> on;
    bool bAll = false;
    if (strFirst.size() == 1) {
        const int nFirst = strFirst.toInt();
        const bool bFirstPair = nFirst == 1 || nFirst == 2;
        if (device.DEVICE_Type == kFourDoorType)
            on = bFirstPair ? QSet<int>{0, 1} : QSet<int>{2, 3};
        else
            on = {bFirstPair ? 0 : 1};
    } else if (strFirst.size() == 2) {
        bAll = true;
    }
    std::vector<DoorSetting> settings;
    for (const DEVICE_DOOR& door : device.doors)
        settings.push_back({door.DOOR_CODE, -1, bAll || on.contains(door.DOOR_CODE) ? 1 : 0});
    return settings;
}
