#include "RightNames.h"

#include "OrvoClient.h"
#include "RightEncoding.h"
#include "RightFileText.h"

#include <algorithm>

namespace {

const TIME_GROUP* FirstTimeGroup(const std::vector<TIME_GROUP>& vecGroups, int nNumber)
{
    for (const TIME_GROUP& group : vecGroups)
        if (group.GROUP_NUMBNER == nNumber)
            return &group;
    return nullptr;
}

// "any time" as a text says it: the window's name for it, and in a file,
// nothing before the ":" when a time group has that name, which the import
// would take for that group.
QString AnyTimeName(const std::vector<TIME_GROUP>& timeGroups, const QString& strDefault, bool bForFile)
{
    if (!bForFile)
        return strDefault;
    for (const TIME_GROUP& group : timeGroups)
        if (group.GROUP_NAME == strDefault)
            return QString();
    return RightFileText::Escape(strDefault);
}

// A time group as a file writes it: by its name when that names it alone,
// else by its number. The name "any time" has in a file does not: once that
// group is deleted, the import would read it as any time.
QString FileTimeGroup(const std::vector<TIME_GROUP>& timeGroups, int nNumber, const QString& strDefault)
{
    const TIME_GROUP* pGroup = FirstTimeGroup(timeGroups, nNumber);
    if (pGroup && !pGroup->GROUP_NAME.isEmpty() && pGroup->GROUP_NAME != strDefault
        && std::count_if(timeGroups.begin(), timeGroups.end(),
                         [pGroup](const TIME_GROUP& group) { return group.GROUP_NAME == pGroup->GROUP_NAME; })
               == 1)
        return RightFileText::Escape(pGroup->GROUP_NAME);
    return RightFileText::NumberedTimeGroup(nNumber);
}

}  // namespace

RightNames::RightNames(std::vector<DEVICE> devices, std::vector<TIME_GROUP> timeGroups,
                       std::vector<ACCESS_ROLE> roles, QString strDefault)
    : m_devices(std::move(devices)),
      m_timeGroups(std::move(timeGroups)),
      m_roles(std::move(roles)),
      m_strDefault(std::move(strDefault)),
      m_lookup(m_devices)
{
}

QString RightNames::DoorItems(const QString& strRightDoor, bool bForFile, const std::vector<DEVICE>& devices,
                              const RightDoorLookup* pLookup, const std::vector<TIME_GROUP>& timeGroups,
                              const QString& strDefault)
{
    QString strDoorNames;
    const QString strAnyTime = AnyTimeName(timeGroups, strDefault, bForFile);
    for (const QString& strEntry : strRightDoor.split(QLatin1Char(','))) {
        if (strEntry.isEmpty())
            continue;
        const QStringList parts = strEntry.split(QLatin1Char(':'));
        if (parts.size() != 3 || parts[1].isEmpty())
            continue;
        const int nDevice = parts[1].toInt();
        const int nMask = parts[2].toInt();
        const QString& strTemplate = parts[0];
        const DEVICE* pDevice = nullptr;
        if (pLookup) {
            pDevice = pLookup->Device(nDevice);
        } else {
            const auto device = std::find_if(devices.begin(), devices.end(),
                                             [nDevice](const DEVICE& d) { return d.DEVICE_CODE == nDevice; });
            pDevice = device == devices.end() ? nullptr : &*device;
        }
        if (!pDevice)
            continue;
        for (const DEVICE_DOOR& door : pDevice->doors) {
            if ((nMask & RightEncoding::DoorMask(door.DOOR_CODE)) == 0)
                continue;
            // A file escapes the names (RightFileText.h), so that every name
            // comes back as it went, and names the controller of a door whose
            // name another controller's door has too, or the import could not
            // tell them apart.
            const auto text = [bForFile](const QString& strName) {
                return bForFile ? RightFileText::Escape(strName) : strName;
            };
            QString strDoor = text(door.DOOR_NAME);
            if (bForFile) {
                const size_t nSameName = pLookup ? size_t(pLookup->DoorsNamed(door.DOOR_NAME))
                                                 : OrvoClient::DoorsNamedExactly(devices, door.DOOR_NAME, 0).size();
                if (nSameName > 1)
                    strDoor += QLatin1Char('@') + QString::number(nDevice);
            }
            // Two hexadecimal digits per door, door 0 first: the door's time group.
            const int nGroup = RightEncoding::DoorPair(strTemplate, door.DOOR_CODE).toInt(nullptr, 16);
            if (nGroup == 0) {
                strDoorNames += strAnyTime + ":" + strDoor + ",";
            } else if (bForFile) {
                // Written bare, the import would give the door the last time group named before it.
                strDoorNames += FileTimeGroup(timeGroups, nGroup, strDefault) + ":" + strDoor + ",";
            } else if (const TIME_GROUP* pGroup = FirstTimeGroup(timeGroups, nGroup)) {
                strDoorNames += text(pGroup->GROUP_NAME) + ":" + strDoor + ",";
            } else {
                strDoorNames += strDoor + ",";
            }
        }
    }
    if (!strDoorNames.isEmpty())
        strDoorNames.chop(1);
    return strDoorNames;
}

QString RightNames::RoleText(const QString& strRole, const QString& strRoleTime, bool bForFile,
                             const std::vector<ACCESS_ROLE>& roles, const std::vector<TIME_GROUP>& timeGroups,
                             const QString& strDefault)
{
    const int nRole = strRole.toInt();
    const auto role = std::find_if(roles.begin(), roles.end(),
                                   [nRole](const ACCESS_ROLE& r) { return nRole > 0 && r.ROLE_CODE == nRole; });
    if (role == roles.end() || role->ROLE_NAME.isEmpty())
        return QString();
    const auto text = [bForFile](const QString& strName) {
        return bForFile ? RightFileText::Escape(strName) : strName;
    };
    const int nRoleTime = strRoleTime.toInt();
    if (nRoleTime == 0)
        return AnyTimeName(timeGroups, strDefault, bForFile) + ":" + text(role->ROLE_NAME);
    if (bForFile)
        return FileTimeGroup(timeGroups, nRoleTime, strDefault) + ":" + text(role->ROLE_NAME);
    if (const TIME_GROUP* pGroup = FirstTimeGroup(timeGroups, nRoleTime))
        return text(pGroup->GROUP_NAME) + ":" + text(role->ROLE_NAME);
    return text(role->ROLE_NAME);
}
