// OrvoClient: the anti-passback ("repeat enter") and interlock ("door lock")
// editor of the main page: which controllers and doors can take part, the
// per-door flags of the device cache it shows, and the controller tasks that
// write the settings. Their results count the operation down and, for
// anti-passback, store what the controller took (task_results.cpp).

#include "OrvoClient.h"

#include "DeviceOperManager.h"

namespace {

// Door types (DEVICE_Type): one, two or four doors.
constexpr int kOneDoor = 1;
constexpr int kTwoDoors = 2;
constexpr int kFourDoors = 3;
// Readers the anti-passback editor offers: one door has two, more doors four.
constexpr int kReadersOneDoor = 2;
constexpr int kReadersMoreDoors = 4;

// Routes of the anti-passback configuration: the first door group, the second,
// both. Interlock pairs: doors 1 and 2, doors 3 and 4.
const QLatin1String kRouteFirstIn("1"), kRouteFirstOut("2");
const QLatin1String kRouteSecondIn("3"), kRouteSecondOut("4");
const QLatin1String kRouteBothIn("13"), kRouteBothOut("24");
const QLatin1String kPairFirst("01"), kPairSecond("23");

// Door n (from 1) of the controller, null when it has none.
DEVICE_DOOR* Door(DEVICE& device, int n)
{
    return n >= 1 && size_t(n) <= device.doors.size() ? &device.doors[size_t(n - 1)] : nullptr;
}

bool IsOn(DEVICE& device, int n, int DEVICE_DOOR::*flag)
{
    const DEVICE_DOOR* pDoor = Door(device, n);
    return pDoor && pDoor->*flag == 1;
}

bool AllOn(DEVICE& device, const QList<int>& doors, int DEVICE_DOOR::*flag)
{
    for (const int n : doors)
        if (!IsOn(device, n, flag))
            return false;
    return true;
}

void SetFlag(DEVICE& device, const QList<int>& doors, int DEVICE_DOOR::*flag, int nValue)
{
    for (const int n : doors)
        if (DEVICE_DOOR* pDoor = Door(device, n))
            pDoor->*flag = nValue;
}

}  // namespace

void OrvoClient::SetOperDeviceCount(int nOperatorCount, int nOperatorType)
{
    m_nOperDeviceCount = nOperatorCount;
    m_nOperDeviceType = nOperatorType;
    m_strOperResult.clear();
}

void OrvoClient::GetUnQianhuiDev(bool bQianhui)
{
    ExcuteScript(QStringLiteral("ClearQianhuiDevName"));
    ExcuteScript(QStringLiteral("ClearDoorlockDevName"));
    for (const DEVICE& device : m_vecDevice) {
        if (bQianhui)
            ExcuteScript(QStringLiteral("InitQianhuiDevName"), {device.DEVICE_IP, QString::number(device.DEVICE_CODE)});
        else if (device.DEVICE_Type == kTwoDoors || device.DEVICE_Type == kFourDoors)
            ExcuteScript(QStringLiteral("InitDoorLockDevName"), {device.DEVICE_IP, QString::number(device.DEVICE_CODE)});
    }
    if (!bQianhui)
        ExcuteScript(QStringLiteral("AddOrUpdateDoorLock"), {1});
}

void OrvoClient::GetUnQianhuiDoors(QString strDevID)
{
    DEVICE* pDevice = CachedDevice(strDevID.toInt());
    if (!pDevice)
        return;
    DEVICE& d = *pDevice;
    constexpr auto flag = &DEVICE_DOOR::REPEAT_ENTER;
    int nState = 0;
    if (d.DEVICE_Type == kOneDoor)
        nState = IsOn(d, 1, flag) ? 1 : 0;
    else if (d.DEVICE_Type == kTwoDoors)
        nState = AllOn(d, {1, 2}, flag) ? 3 : IsOn(d, 2, flag) ? 2 : IsOn(d, 1, flag) ? 1 : 0;
    else if (d.DEVICE_Type == kFourDoors)
        nState = AllOn(d, {1, 2, 3, 4}, flag) ? 3 : AllOn(d, {3, 4}, flag) ? 2 : AllOn(d, {1, 2}, flag) ? 1 : 0;
    ExcuteScript(QStringLiteral("InitQianhuiDoorName"),
                 {d.DEVICE_Type == kOneDoor ? kReadersOneDoor : kReadersMoreDoors, nState});
}

void OrvoClient::GetUnLockDoors(QString strDevID)
{
    DEVICE* pDevice = CachedDevice(strDevID.toInt());
    if (!pDevice)
        return;
    DEVICE& d = *pDevice;
    constexpr auto flag = &DEVICE_DOOR::DOOR_LOCK;
    QString strNames;
    for (const DEVICE_DOOR& door : d.doors)
        strNames += door.DOOR_NAME + QLatin1Char('!');
    int nState = 0;
    if (d.DEVICE_Type == kTwoDoors)
        nState = AllOn(d, {1, 2}, flag) ? 1 : 0;
    else if (d.DEVICE_Type == kFourDoors)
        nState = AllOn(d, {1, 2, 3, 4}, flag) ? 3 : AllOn(d, {3, 4}, flag) ? 2 : AllOn(d, {1, 2}, flag) ? 1 : 0;
    ExcuteScript(QStringLiteral("InitLockDoorName"), {int(d.doors.size()), strNames, nState});
}

// The doors' anti-passback flags, their store and the editor's mark follow the
// controller's answer (RouteOrPairResult), never the request: a route the
// controller refused, or one the database could not store, leaves every one of
// them as it was, and what the doors check is always what a write of their
// configuration sends. The mark goes with every answer that took, so the
// editor shows what the controller now checks whichever slot asked.
void OrvoClient::UploadRepeatenterCfg(QString strDevID, QString repeatEnterIn, QString repeatEnterOut, int)
{
    const DEVICE* pDevice = CachedDevice(strDevID.toInt());
    if (!pDevice)
        return;
    if (repeatEnterIn.isEmpty())
        m_pDevOperManager->AddTaskSetRepeatEnter(QString(), QString(), pDevice->DEVICE_CODE);
    else
        m_pDevOperManager->AddTaskSetRepeatEnter(repeatEnterIn, repeatEnterOut, pDevice->DEVICE_CODE);
}

void OrvoClient::UseRepeatEnterCfg(int bUse, QString strIP, QString strInfo)
{
    const DEVICE* pDevice = CachedDeviceByIP(strIP);
    if (!pDevice)
        return;
    const bool bFirst = strInfo.contains(QLatin1Char('1'));
    const bool bSecond = strInfo.contains(QLatin1Char('3'));
    // A one-door controller has only the first group.
    const bool bApplies = pDevice->DEVICE_Type == kOneDoor ? bFirst && !bSecond
                          : pDevice->DEVICE_Type == kTwoDoors || pDevice->DEVICE_Type == kFourDoors
                              ? bFirst || bSecond
                              : false;
    if (!bApplies)
        return;
    if (bUse == 0)
        m_pDevOperManager->AddTaskSetRepeatEnter(QString(), QString(), pDevice->DEVICE_CODE);
    else if (bFirst && bSecond)
        m_pDevOperManager->AddTaskSetRepeatEnter(kRouteBothIn, kRouteBothOut, pDevice->DEVICE_CODE);
    else if (bFirst)
        m_pDevOperManager->AddTaskSetRepeatEnter(kRouteFirstIn, kRouteFirstOut, pDevice->DEVICE_CODE);
    else
        m_pDevOperManager->AddTaskSetRepeatEnter(kRouteSecondIn, kRouteSecondOut, pDevice->DEVICE_CODE);
}

void OrvoClient::DeleteRepeatenter(QString strAllDevID)
{
    QMap<int, QList<int>> mapDoors;
    ParseDoorIdList(strAllDevID, &mapDoors, false);
    for (const int nDeviceId : mapDoors.keys())
        UploadRepeatenterCfg(QString::number(nDeviceId), QString(), QString(), 0);
}

void OrvoClient::UploadDoorLockCfg(QString strDevID, QString strLockDoorID1, QString strLockDoorID2, int nUse,
                                   int bUpdateIcon)
{
    DEVICE* pDevice = CachedDevice(strDevID.toInt());
    if (!pDevice)
        return;
    DEVICE& d = *pDevice;
    constexpr auto flag = &DEVICE_DOOR::DOOR_LOCK;
    if (strLockDoorID1.isEmpty()) {
        // Off: whatever is paired now.
        if (d.DEVICE_Type == kTwoDoors) {
            if (IsOn(d, 1, flag)) {
                strLockDoorID1 = kPairFirst;
                SetFlag(d, {1, 2}, flag, 0);
            }
        } else if (d.DEVICE_Type == kFourDoors) {
            if (IsOn(d, 1, flag) && IsOn(d, 3, flag)) {
                strLockDoorID1 = kPairFirst;
                strLockDoorID2 = kPairSecond;
                SetFlag(d, {1, 2, 3, 4}, flag, 0);
            } else if (IsOn(d, 3, flag)) {
                strLockDoorID1 = kPairSecond;
                SetFlag(d, {3, 4}, flag, 0);
            } else if (IsOn(d, 1, flag)) {
                strLockDoorID1 = kPairFirst;
                SetFlag(d, {1, 2}, flag, 0);
            }
        }
    } else if (d.DEVICE_Type == kTwoDoors) {
        if (strLockDoorID1 == kPairFirst)
            SetFlag(d, {1, 2}, flag, nUse);
    } else if (d.DEVICE_Type == kFourDoors) {
        if (strLockDoorID1 == kPairFirst && strLockDoorID2 == kPairSecond)
            SetFlag(d, {1, 2, 3, 4}, flag, nUse);
        else if (strLockDoorID2 == kPairSecond)
            SetFlag(d, {3, 4}, flag, nUse);
        else if (strLockDoorID1 == kPairFirst)
            SetFlag(d, {1, 2}, flag, nUse);
    }
    m_pDevOperManager->AddTaskSetDoorLock(strLockDoorID1, strLockDoorID2, nUse, d.DEVICE_CODE);
    if (bUpdateIcon == 1)
        ExcuteScript(QStringLiteral("changeDoorlockUseIcon"), {d.DEVICE_IP, nUse});
}

void OrvoClient::DeleteDoorlock(QString strAllDevID)
{
    QMap<int, QList<int>> mapDoors;
    ParseDoorIdList(strAllDevID, &mapDoors, false);
    for (const int nDeviceId : mapDoors.keys())
        UploadDoorLockCfg(QString::number(nDeviceId), QString(), QString(), 0, 0);
}
