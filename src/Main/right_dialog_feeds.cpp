// OrvoClient: what the right dialogs list from the window's caches: the doors of
// an area, the persons of departments, and one person's rights split into the
// doors it may and may not open.

#include "OrvoClient.h"

#include "Language.h"
#include "RightEncoding.h"

#include <QHash>

void OrvoClient::ListDoorsForRightDlg(QString strAreaName, int nMode)
{
    if (nMode != 1 && nMode != 2)
        return;
    const bool bAll = strAreaName == TranslateToQString("All");
    const QString strPrefix = bAll ? QString() : strAreaName + QLatin1Char('\\');
    for (const DEVICE& device : m_vecDevice) {
        if (device.ENABLE == 0 || (!bAll && !device.DOOR_AREA_NAMES.contains(strAreaName)))
            continue;
        const size_t nDoors = std::min(DoorCountOfType(device.DEVICE_Type), device.doors.size());
        for (size_t i = 0; i < nDoors; ++i) {
            const DEVICE_DOOR& door = device.doors[i];
            if (door.ENABLE != 0 && (door.AREANAME.startsWith(strPrefix) || door.AREANAME == strAreaName))
                AddRightDlgDoorItem(nMode, door, device.DEVICE_CODE);
        }
    }
}

void OrvoClient::ListStaffForRightDlg(QString strDepartments, int nMode)
{
    const QStringList parts = strDepartments.split(QLatin1Char('/'));
    const QString strNoDepartment = TranslateToQString("no dep persons");
    const QString strAll = TranslateToQString("All");
    for (const STAFF& staff : m_vecStaff) {
        // Only persons in service with a card can be given rights.
        if (staff.ORVOSTATUS != 0 || staff.CARD_NUMBER.isEmpty())
            continue;
        for (const QString& strPart : parts) {
            bool bAccept = false;
            if (strPart.isEmpty())
                bAccept = false;
            else if (strPart == strNoDepartment)
                bAccept = staff.DEPT_FULL_NAME.isEmpty();
            else if (strPart == strAll)
                bAccept = true;
            else
                bAccept = staff.DEPT_FULL_NAME.contains(strPart);
            if (bAccept) {
                AddRightDlgStaffItem(nMode, staff);
                break;
            }
        }
    }
}

int OrvoClient::SplitRightDoors(const std::vector<ACCESSRIGHT>& vecRights, std::vector<DEVICE_DOOR>* pSelected,
                                std::vector<DEVICE_DOOR>* pUnselected)
{
    // The cache is put in the order of the controller ids; the device list keeps
    // pointing at its controllers.
    QList<int> shownCodes;
    for (const DEVICE* pDevice : m_listDevShow)
        shownCodes << pDevice->DEVICE_CODE;
    std::stable_sort(m_vecDevice.begin(), m_vecDevice.end(),
                     [](const DEVICE& a, const DEVICE& b) { return a.DEVICE_CODE < b.DEVICE_CODE; });
    QHash<int, DEVICE*> byCode;
    for (DEVICE& device : m_vecDevice)
        if (!byCode.contains(device.DEVICE_CODE))
            byCode.insert(device.DEVICE_CODE, &device);
    m_listDevShow.clear();
    for (int nCode : shownCodes)
        if (DEVICE* pDevice = byCode.value(nCode))
            m_listDevShow << pDevice;

    // A right is found by its controller: one on a controller that is not
    // cached, or not in service, is left out instead of holding up the others.
    QHash<int, const ACCESSRIGHT*> rightOf;
    for (const ACCESSRIGHT& right : vecRights)
        if (!rightOf.contains(right.DEVICE_CODE))
            rightOf.insert(right.DEVICE_CODE, &right);
    for (const DEVICE& device : m_vecDevice) {
        if (device.ENABLE != 1)
            continue;
        const ACCESSRIGHT* pRight = rightOf.value(device.DEVICE_CODE);
        for (const DEVICE_DOOR& door : device.doors) {
            const bool bSelected = pRight && (pRight->DOOR_CODE & RightEncoding::DoorMask(door.DOOR_CODE)) != 0;
            (bSelected ? pSelected : pUnselected)->push_back(door);
        }
    }
    return 1;
}
