// DeviceOper: login and logout, the stages that report a fresh login to the
// main window, and switching the stream of live events on and off.

#include "DeviceOper.h"

#include "ControllerLib.h"
#include "RecordFields.h"
#include "DeviceOperManager.h"
#include "Language.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kCapsName = "accessControlManager.getCaps";
constexpr int kCapsReplySize = 128;
constexpr int kCapsWaitMs = 800;
constexpr int kDoorStateWaitMs = 3000;
constexpr int kRouteWaitMs = 1000;
constexpr int kGeneralWaitMs = 500;
constexpr int kRebootWaitMs = 3000;

// The door digits whose states a login reports, and those whose
// configurations it reads, by the door count the controller gave.
QString StateDoors(int nDoorCount)
{
    return nDoorCount == 2 ? QStringLiteral("01") : nDoorCount == 4 ? QStringLiteral("0123") : QStringLiteral("0");
}

QString ConfigDoors(int nDoorCount)
{
    return nDoorCount == 1 ? QStringLiteral("0") : nDoorCount == 4 ? QStringLiteral("0123") : QStringLiteral("01");
}

// The route of doors that must be passed in order: the door texts of all
// routes joined.
int RouteNumber(const QString& strJoined)
{
    if (strJoined == QLatin1String("12"))
        return 1;
    if (strJoined == QLatin1String("34"))
        return 2;
    if (strJoined == QLatin1String("1234") || strJoined == QLatin1String("1324"))
        return 3;
    return 1;
}

}  // namespace

bool DeviceOper::GetAccessCaps(int* pDoorCount)
{
    char reply[kCapsReplySize + 1] = {};
    int nReturned = 0;
    if (!controllerlib::QueryCapabilities(GetLoginHandle(), kCapsName, -1, reply, kCapsReplySize, &nReturned,
                                          kCapsWaitMs))
        return false;
    controllerlib::AccessCaps caps{};
    int nParsed = 0;
    if (!controllerlib::ParseConfig(kCapsName, reply, &caps, int(sizeof(caps)), &nParsed)
        || nParsed != int(sizeof(caps)))
        return false;
    if (pDoorCount)
        *pDoorCount = caps.doorCount;
    return true;
}

long DeviceOper::LoginDevice(bool bStages)
{
    if (m_bDestroying)
        return 0;
    if (GetLoginHandle() != 0) {
        if (GetAccessCaps(&m_nDoorCount))
            return GetLoginHandle();
        LogoutDevice();
    }

    m_lUpgradeHandle = 0;
    QString strProblem;
    char szIP[sizeof(m_szIP)];
    char szUser[sizeof(m_szUser)];
    char szPwd[sizeof(m_szPwd)];
    int nPort;
    {
        QReadLocker lock(&m_lock);
        strProblem = m_strAccountProblem;
        std::memcpy(szIP, m_szIP, sizeof(szIP));
        std::memcpy(szUser, m_szUser, sizeof(szUser));
        std::memcpy(szPwd, m_szPwd, sizeof(szPwd));
        nPort = m_nPort;
    }
    long lHandle = 0;
    if (strProblem.isEmpty()) {
        controllerlib::LoginDeviceInfo info{};
        int nError = 0;
        lHandle = controllerlib::Login(szIP, nPort, szUser, szPwd, 0, nullptr, &info, &nError);
    }
    std::memset(szPwd, 0, sizeof(szPwd));
    if (lHandle <= 0) {
        QString strText = QString::fromUtf8(TranslateText("LoginDevice error!"));
        if (!strProblem.isEmpty())
            strText += QLatin1Char(' ') + strProblem;
        Emit(OPER_MSG_FAILED, strText, OPER_TASK_LOGIN);
        return 0;
    }
    m_lLoginHandle = lHandle;
    m_bListening = false;
    if (bStages)
        RunLoginStages();
    return lHandle;
}

void DeviceOper::RunLoginStages()
{
    GetAccessCaps(&m_nDoorCount);

    // Repeat-enter flags of the doors, then the route number (only when a door
    // checks repeated entry), the login handle and each door's reading stamp:
    // "<flags>!<route>=<handle>#<stamp>,<stamp>...".
    QString strRepeat;
    QStringList stamps;
    CFG_ACCESS_EVENT_INFO door{};
    const int nDoors = std::clamp(m_nDoorCount, 0, kMaxDoors);
    for (int nDoor = 0; nDoor < nDoors; ++nDoor) {
        stamps << QString::number(DoorReadingStamp(nDoor));
        GetDoorAccessControlCfg(nDoor, &door);
        strRepeat += door.repeat_enter_alarm != 0 ? QLatin1Char('1') : QLatin1Char('0');
    }
    const int nRoute = GetOpenDoorRouteNumber();
    strRepeat += QLatin1Char('!');
    strRepeat += strRepeat.contains(QLatin1Char('1')) ? QString::number(nRoute) : QStringLiteral("0");
    strRepeat += QLatin1Char('=') + QString::number(GetLoginHandle());
    strRepeat += QLatin1Char('#') + stamps.join(QLatin1Char(','));
    m_strRepeatEnterText = strRepeat;

    Emit(OPER_MSG_REPEAT_ENTER_CFG, strRepeat, OPER_TASK_LOGIN);
    Emit(OPER_MSG_DOOR_LOCK_CFG, DoorLockText(), OPER_TASK_LOGIN);

    QString strStates;
    GetDoorStatusText(StateDoors(m_nDoorCount), &strStates);
    if (!strStates.isEmpty())
        Emit(OPER_MSG_DOOR_STATUS, strStates, OPER_TASK_LOGIN);

    ReportDoorAccessControlCfgs(ConfigDoors(m_nDoorCount));

    const QString strInfo = GetDeviceInfoText();
    if (!strInfo.isEmpty())
        Emit(OPER_MSG_SUCCESS, strInfo, OPER_TASK_GET_DEVICE_INFO);
}

// The interlocked doors: "0123" for a group of all four, "01" or "23" for a
// pair, empty when interlock is off or set up otherwise.
QString DeviceOper::DoorLockText()
{
    controllerlib::AccessGeneralConfig general{};
    GetAccessControlGeneralCfg(&general);
    if (general.interlockPresent == 0 || general.interlockEnable == 0 || general.interlockGroupCount != 1)
        return QString();
    const controllerlib::InterlockGroup& group = general.interlockGroups[0];
    if (group.doorCount == 4)
        return QStringLiteral("0123");
    if (group.doorCount == 2) {
        const int a = std::min(group.doors[0], group.doors[1]);
        const int b = std::max(group.doors[0], group.doors[1]);
        if (a == 0 && b == 1)
            return QStringLiteral("01");
        if (a == 2 && b == 3)
            return QStringLiteral("23");
    }
    return QString();
}

void DeviceOper::LogoutDevice()
{
    const long lHandle = GetLoginHandle();
    if (lHandle == 0)
        return;
    StopListen(QString(), false);
    StopUpgrade();
    controllerlib::Logout(lHandle);
    m_lLoginHandle = 0;
    m_bListening = false;
}

// A connection the controller dropped while idle (a restart, a network
// break) shows only at the next call on it, before the library's report of
// the drop is handled. The last call's error says so. A controller that
// restarted may have changed its door states (and nothing of that came while
// the connection was gone), so the login runs its stages as a first login
// does: the main window redraws the doors, takes the new handle and the
// controller's settings; listening is resumed as it was.
bool DeviceOper::LoginAgainIfDropped()
{
    const unsigned int nError = controllerlib::GetLastError();
    if (nError != controllerlib::ERR_DISCONNECTED && nError != controllerlib::ERR_NOT_LOGGED_IN)
        return false;
    if (m_bDestroying || GetLoginHandle() == 0)
        return false;
    const bool bListened = m_bListening;
    LogoutDevice();
    if (LoginDevice(true) <= 0)
        return false;
    if (bListened)
        StartListen(QString());
    return true;
}

void DeviceOper::CheckConnection()
{
    if (GetLoginHandle() > 0 && !GetAccessCaps(&m_nDoorCount))
        LoginAgainIfDropped();
}

bool DeviceOper::RebootDevice()
{
    return controllerlib::ControlDevice(GetLoginHandle(), controllerlib::CONTROL_REBOOT, nullptr, kRebootWaitMs) != 0;
}

bool DeviceOper::RestoreDefaults()
{
    return controllerlib::ControlDevice(GetLoginHandle(), controllerlib::CONTROL_RESTORE_DEFAULTS, nullptr,
                                        kRebootWaitMs)
           != 0;
}

bool DeviceOper::StartListen(const QString& strText)
{
    if (GetLoginHandle() == 0) {
        Emit(OPER_MSG_NOT_LOGIN, QStringLiteral("no Login"), OPER_TASK_START_LISTEN);
        return false;
    }
    bool bOk = true;
    if (!m_bListening) {
        controllerlib::SetMessageCallback(&DeviceOperManager::MessageCallback, DeviceOperManager::Instance());
        bOk = controllerlib::StartListen(GetLoginHandle());
    }
    if (!bOk) {
        Emit(OPER_MSG_FAILED, strText, OPER_TASK_START_LISTEN);
        return false;
    }
    Emit(OPER_MSG_SUCCESS, strText, OPER_TASK_START_LISTEN);
    m_bListening = true;
    return true;
}

bool DeviceOper::StopListen(const QString& strText, bool bAlwaysReport)
{
    if (GetLoginHandle() <= 0)
        return true;
    if (m_bListening) {
        controllerlib::StopListen(GetLoginHandle());
        m_bListening = false;
        Emit(OPER_MSG_SUCCESS, strText, OPER_TASK_STOP_LISTEN);
    } else if (bAlwaysReport) {
        Emit(OPER_MSG_SUCCESS, strText, OPER_TASK_STOP_LISTEN);
    }
    return true;
}

void DeviceOper::GetDoorStatusText(const QString& strDoors, QString* pResult)
{
    if (!pResult)
        return;
    pResult->clear();
    for (const QChar c : strDoors) {
        const int nDoor = QString(c).toInt();
        if (!IsLogin())
            continue;
        controllerlib::DoorStateQuery query{};
        query.size = int32_t(sizeof(query));
        query.door = nDoor;
        int nReturned = 0;
        if (controllerlib::QueryDeviceState(GetLoginHandle(), controllerlib::QUERY_DOOR_STATE,
                                            reinterpret_cast<char*>(&query), int(sizeof(query)), &nReturned,
                                            kDoorStateWaitMs))
            *pResult += QStringLiteral("%1=%2;").arg(nDoor).arg(query.state);
    }
}

int DeviceOper::GetOpenDoorRouteNumber()
{
    if (!IsLogin())
        return -1;
    controllerlib::DoorRouteConfig routes{};
    std::memset(m_pConfigBuffer.get(), 0, kConfigBufferSize);
    int nError = 0;
    if (!controllerlib::GetConfig(GetLoginHandle(), "OpenDoorRoute", -1, m_pConfigBuffer.get(), kConfigBufferSize,
                                  &nError, kRouteWaitMs))
        return -1;
    int nParsed = 0;
    if (!controllerlib::ParseConfig("OpenDoorRoute", m_pConfigBuffer.get(), &routes, int(sizeof(routes)), &nParsed))
        return -1;
    if (routes.routeCount < 1)
        return 0;
    // The count comes from the controller; the record holds at most 16 routes.
    const int nRoutes = std::min<int>(routes.routeCount, int(std::size(routes.routes)));
    QString strJoined;
    for (int r = 0; r < nRoutes; ++r) {
        for (const auto& door : routes.routes[r].doors)
            strJoined += FieldText(door, sizeof(door));
    }
    return RouteNumber(strJoined);
}

int DeviceOper::GetAccessControlGeneralCfg(controllerlib::AccessGeneralConfig* pInfo)
{
    if (!pInfo)
        return 0;
    std::memset(pInfo, 0, sizeof(*pInfo));
    std::memset(m_pConfigBuffer.get(), 0, kConfigBufferSize);
    int nError = 0;
    if (!controllerlib::GetConfig(GetLoginHandle(), "AccessControlGeneral", -1, m_pConfigBuffer.get(),
                                  kConfigBufferSize, &nError, kGeneralWaitMs))
        return 0;
    int nParsed = 0;
    if (!controllerlib::ParseConfig("AccessControlGeneral", m_pConfigBuffer.get(), pInfo, int(sizeof(*pInfo)),
                                    &nParsed))
        return 0;
    return 1;
}
