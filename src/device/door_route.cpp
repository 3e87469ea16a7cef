// DeviceOper: two controller-wide door settings of the door page: the
// repeat-enter route ("OpenDoorRoute", the order in which a person must pass
// the doors, with repeat-enter checking switched on or off per door) and the
// door interlock ("AccessControlGeneral", a group of doors never open at once).

#include "DeviceOper.h"

#include "ControllerLib.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kRouteConfig = "OpenDoorRoute";
constexpr const char* kGeneralConfig = "AccessControlGeneral";
constexpr int kWriteWaitMs = 500;
// Door texts of a route: one digit per door of a two-door route, two digits
// per route of a four-door route, 1-based.
constexpr int kTwoDoorRouteText = 1;
constexpr int kFourDoorRouteText = 2;
constexpr int kRouteCount = 2;

}  // namespace

bool DeviceOper::SwitchRepeatEnter(int nDoor, bool bOn)
{
    CFG_ACCESS_EVENT_INFO info{};
    if (!GetDoorAccessControlCfg(nDoor, &info))
        return false;
    info.route_flag = bOn ? 1 : 0;
    info.repeat_enter_alarm = bOn ? 1 : 0;
    if (!SetDoorAccessControlCfg(QString::number(nDoor), info))
        return false;
    NoteDoorSettings(nDoor, -1, info.repeat_enter_alarm);
    return true;
}

void DeviceOper::SetOpenDoorRoute(const QString& strFirst, const QString& strSecond)
{
    if (GetLoginHandle() <= 0) {
        Emit(OPER_MSG_NOT_LOGIN, QString(), OPER_TASK_SET_REPEAT_ENTER);
        return;
    }
    controllerlib::DoorRouteConfig route{};
    const int nDoors = std::clamp(m_nDoorCount, 0, kMaxDoors);
    // A door the controller refused to switch keeps checking as it did: the
    // route is then a failure, whatever else took, so that the window never
    // records a door as switched that was not.
    bool bSwitched = true;
    auto switchDoor = [&](int nDoor, bool bOn) {
        if (nDoor < nDoors)
            bSwitched = SwitchRepeatEnter(nDoor, bOn) && bSwitched;
    };
    auto setDoor = [&route](int nRoute, int nIndex, const QString& strDoor) {
        const QByteArray door = strDoor.toLatin1();
        char* pField = route.routes[nRoute].doors[nIndex];
        std::memcpy(pField, door.constData(), std::min(size_t(door.size()), sizeof(route.routes[0].doors[0]) - 1));
    };
    if (strFirst.size() == kTwoDoorRouteText) {
        route.routeCount = kRouteCount;
        route.routes[0].doorCount = 1;
        setDoor(0, 0, strFirst);
        route.routes[1].doorCount = 1;
        setDoor(1, 0, strSecond);
        for (int d = 0; d < nDoors; ++d)
            switchDoor(d, false);
        // A route through doors 1 and 2 checks at the first door pair, any
        // other at the second; a controller of fewer doors has one door per pair.
        const int nFirst = strFirst.toInt();
        const bool bFirstPair = nFirst == 1 || nFirst == 2;
        if (m_nDoorCount == kMaxDoors) {
            switchDoor(bFirstPair ? 0 : 2, true);
            switchDoor(bFirstPair ? 1 : 3, true);
        } else {
            switchDoor(bFirstPair ? 0 : 1, true);
        }
    } else if (strFirst.size() == kFourDoorRouteText) {
        route.routeCount = kRouteCount;
        const QString texts[kRouteCount] = {strFirst, strSecond};
        for (int r = 0; r < kRouteCount; ++r) {
            route.routes[r].doorCount = 2;
            setDoor(r, 0, texts[r].mid(0, 1));
            setDoor(r, 1, texts[r].mid(1, 1));
        }
        for (int d = 0; d < nDoors; ++d)
            switchDoor(d, true);
    } else {
        for (int d = 0; d < nDoors; ++d)
            switchDoor(d, false);
    }

    std::memset(m_pConfigBuffer.get(), 0, kConfigBufferSize);
    bool bResult = bSwitched
                   && controllerlib::PackConfig(kRouteConfig, &route, int(sizeof(route)), m_pConfigBuffer.get(),
                                                kConfigBufferSize);
    for (int r = 0; bResult && r < route.routeCount; ++r) {
        int nError = 0;
        int nRestart = 0;
        bResult = controllerlib::SetConfig(GetLoginHandle(), kRouteConfig, r, m_pConfigBuffer.get(),
                                           kConfigBufferSize, &nError, &nRestart, kWriteWaitMs);
    }
    Emit(bResult ? OPER_MSG_SUCCESS : OPER_MSG_FAILED, strFirst, OPER_TASK_SET_REPEAT_ENTER);
}

void DeviceOper::SetDoorLockCfg(const QString& strDoors, const QString& strSecond, int nUse)
{
    if (GetLoginHandle() <= 0) {
        Emit(OPER_MSG_NOT_LOGIN, QString(), OPER_TASK_SET_DOOR_LOCK);
        return;
    }
    controllerlib::AccessGeneralConfig general{};
    general.interlockPresent = 1;
    general.interlockEnable = nUse == 1 ? 1 : 0;
    general.interlockGroupCount = 1;
    controllerlib::InterlockGroup& group = general.interlockGroups[0];
    const int nMaxDoors = int(std::size(group.doors));
    if (strSecond.isEmpty()) {
        const QString strDigits = strDoors.isEmpty() ? QStringLiteral("0") : strDoors;
        for (const QChar c : strDigits) {
            if (group.doorCount >= nMaxDoors)
                break;
            group.doors[group.doorCount++] = QString(c).toInt();
        }
    } else {
        for (int d = 0; d < kMaxDoors; ++d)
            group.doors[group.doorCount++] = d;
    }
    std::memset(m_pConfigBuffer.get(), 0, kConfigBufferSize);
    if (!controllerlib::PackConfig(kGeneralConfig, &general, int(sizeof(general)), m_pConfigBuffer.get(),
                                   kConfigBufferSize)) {
        Emit(OPER_MSG_FAILED, QString(), OPER_TASK_SET_DOOR_LOCK);
        return;
    }
    int nError = 0;
    int nRestart = 0;
    const bool bResult = controllerlib::SetConfig(GetLoginHandle(), kGeneralConfig, -1, m_pConfigBuffer.get(),
                                                  kConfigBufferSize, &nError, &nRestart, kWriteWaitMs);
    Emit(bResult ? OPER_MSG_SUCCESS : OPER_MSG_FAILED, QString(), OPER_TASK_SET_DOOR_LOCK);
}
