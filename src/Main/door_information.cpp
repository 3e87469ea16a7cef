// OrvoClient: what the monitoring page shows of a door it points at, taken from
// the controller cache that the login fills in, and the door icon of a door
// that the door parameter dialog switched.

#include "OrvoClient.h"

#include "DeviceOperManager.h"
#include "Language.h"

#include <QTime>

namespace {

QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

}  // namespace

// A page door id: the device id followed by one door digit.
bool OrvoClient::FindPageDoor(const QString& strDoorId, const DEVICE** ppDevice, const DEVICE_DOOR** ppDoor)
{
    if (strDoorId.size() < 2)
        return false;
    const DEVICE* pDevice = CachedDevice(strDoorId.left(strDoorId.size() - 1).toInt());
    if (!pDevice)
        return false;
    const int nDoor = strDoorId.right(1).toInt();
    for (const DEVICE_DOOR& door : pDevice->doors) {
        if (door.DOOR_CODE == nDoor) {
            *ppDevice = pDevice;
            *ppDoor = &door;
            return true;
        }
    }
    return false;
}

void OrvoClient::GetControlAndDoorInfo(QString strDoorId)
{
    const DEVICE* pDevice = nullptr;
    const DEVICE_DOOR* pDoor = nullptr;
    if (!FindPageDoor(strDoorId, &pDevice, &pDoor))
        return;
    m_strInfoDoorId = strDoorId;
    ShowControlInfo(*pDevice, *pDoor);
    // The counts read at login grow old as cards are written or drawn: a
    // controller that is logged in is asked again, and its answer redraws the
    // panel (StoreDeviceInfo). One that is not is left alone rather than
    // logged in for this.
    if (pDevice->LOGIN_ID > 0)
        m_pDevOperManager->AddTaskGetDeviceInfo(pDevice->DEVICE_CODE);
}

void OrvoClient::ShowControlInfo(const DEVICE& device, const DEVICE_DOOR& door)
{
    // INFO_COUNT1 and 2: the access records and cards the controller holds;
    // CFG_VALUE1: the door's hold time from its configuration read at login.
    ExcuteScript(QStringLiteral("displayControlInfoRightCornor"),
                 {device.DEVICE_IP, device.INFO_COUNT1, device.INFO_COUNT2, door.CFG_VALUE1, device.SOFTWARE_VERSION});
}

void OrvoClient::GetDoorInfo(QString strDevIdDoorID)
{
    const DEVICE* pDevice = nullptr;
    const DEVICE_DOOR* pDoor = nullptr;
    if (!FindPageDoor(strDevIdDoorID, &pDevice, &pDoor))
        return;
    QString strMode;
    switch (pDoor->OPEN_MODE) {
    case 0:
        strMode = Tr("Normal");
        break;
    case 1:
        strMode = Tr("always close");
        break;
    case 2:
        strMode = Tr("always open");
        break;
    default:
        break;
    }
    QString strReaders = pDoor->IN_READER_NAME;
    if (!pDoor->OUT_READER_NAME.isEmpty())
        strReaders += QLatin1Char(',') + pDoor->OUT_READER_NAME;
    const QString strAttendance =
        pDoor->READERS_ATTENDANCE.contains(QLatin1Char('1')) ? Tr("Working") : QString();
    ExcuteScript(QStringLiteral("GetDoorInfo"), {pDevice->DEVICE_CODE, strMode, strReaders, strAttendance});
}

void OrvoClient::StoreDeviceInfo(QString strIP, QString strInfo)
{
    // "<access records>+<cards>+<version text>"
    DEVICE* pDevice = CachedDeviceByIP(strIP);
    if (!pDevice)
        return;
    pDevice->INFO_COUNT1 = strInfo.section(QLatin1Char('+'), 0, 0).toInt();
    pDevice->INFO_COUNT2 = strInfo.section(QLatin1Char('+'), 1, 1).toInt();
    pDevice->SOFTWARE_VERSION = strInfo.section(QLatin1Char('+'), 2);
    const DEVICE* pShown = nullptr;
    const DEVICE_DOOR* pDoor = nullptr;
    if (FindPageDoor(m_strInfoDoorId, &pShown, &pDoor) && pShown == pDevice)
        ShowControlInfo(*pShown, *pDoor);
}

void OrvoClient::ShowDoorControlResult(int nDeviceId, int nDoor, QString strIP, QString strDoorName, int nResult)
{
    const QString strText = Tr(nResult == 1 ? "Opening " : "Closing ") + strIP + QLatin1Char(' ') + strDoorName
                            + Tr(" door is successful!");
    AppendExcuteScriptToBuff(QStringLiteral("changeDoorIcon"),
                             {3, QString::number(nDeviceId) + QString::number(nDoor), nResult,
                              QTime::currentTime().toString(QStringLiteral("hh:mm:ss")), strIP, strText});
}
