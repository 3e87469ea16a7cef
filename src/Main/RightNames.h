#pragma once

// The texts of a person's rights as the right list and the right file show
// them: the door items ("time group:door" joined by ",") and the role
// ("time group:role"). The window makes them from its caches; a job makes
// them from copies of those caches taken when it starts, so that its thread
// never reads what the window changes meanwhile.

#include "DeviceRecords.h"
#include "RightDoorLookup.h"
#include "ScheduleRecords.h"

#include <QString>

#include <vector>

class RightNames
{
public:
    RightNames(std::vector<DEVICE> devices, std::vector<TIME_GROUP> timeGroups, std::vector<ACCESS_ROLE> roles,
               QString strDefault);
    // The lookup points into the copies.
    RightNames(const RightNames&) = delete;
    RightNames& operator=(const RightNames&) = delete;

    QString DoorItems(const QString& strRightDoor, bool bForFile) const
    {
        return DoorItems(strRightDoor, bForFile, m_devices, &m_lookup, m_timeGroups, m_strDefault);
    }
    QString RoleText(const QString& strRole, const QString& strRoleTime, bool bForFile) const
    {
        return RoleText(strRole, strRoleTime, bForFile, m_roles, m_timeGroups, m_strDefault);
    }

    // bForFile escapes the names as a right file holds them (RightFileText.h)
    // and names the controller of a door whose name several controllers share
    // ("door@controller"). Without a lookup the controllers are scanned.
    // strDefault names time group 0.
    static QString DoorItems(const QString& strRightDoor, bool bForFile, const std::vector<DEVICE>& devices,
                             const RightDoorLookup* pLookup, const std::vector<TIME_GROUP>& timeGroups,
                             const QString& strDefault);
    // Empty when the role is 0 or not among roles. bForFile escapes the two
    // names as the door items' are, or a role or time group holding ":"
    // would come back as another role.
    static QString RoleText(const QString& strRole, const QString& strRoleTime, bool bForFile,
                            const std::vector<ACCESS_ROLE>& roles, const std::vector<TIME_GROUP>& timeGroups,
                            const QString& strDefault);

private:
    const std::vector<DEVICE> m_devices;
    const std::vector<TIME_GROUP> m_timeGroups;
    const std::vector<ACCESS_ROLE> m_roles;
    const QString m_strDefault;
    const RightDoorLookup m_lookup;
};
