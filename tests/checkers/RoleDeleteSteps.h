#pragma once

// Role deletes for the interleaving checker, made as the role list makes
// them: every door the database holds for the role at the press withdrawn
// (whatever the client's list shows) with the role's persons marked for
// rewriting, the download of those doors' controllers and its commit; the
// role deleted only when that download went through (else the doors given
// back); then the controllers of a door another client gave the role
// meanwhile written too.
//
// A client's list of roles is what its window read: "role-list" reads it
// (the window's start), and the next delete works from it, however stale. A
// delete with no list read takes the role as stored at the press.
// "delete-role 7" is the whole delete; "delete-role-withdrawn 7" stops once
// the withdrawal is downloaded and committed, so that the other client's
// steps fall between it and "delete-role-rest 7", as they may between the
// window's queued steps.

#include "InterleavingClient.h"

#include <QMap>
#include <QStringList>

#include <memory>
#include <vector>

class RoleDeleteSteps
{
public:
    static void Attach(InterleavingClient& client)
    {
        auto pSteps = std::make_shared<RoleDeleteSteps>(client);
        client.AddStepHandler([pSteps](InterleavingClient&, const QStringList& words) { return pSteps->Step(words); });
    }

    explicit RoleDeleteSteps(InterleavingClient& client) : m_client(client) {}

    bool Step(const QStringList& words)
    {
        const QString strWhat = words.value(0);
        const int nRole = words.value(1).toInt();
        if (strWhat == "role-list") {
            ReadList();
        } else if (strWhat == "delete-role") {
            if (Withdraw(nRole))
                DeleteWithdrawn(nRole);
        } else if (strWhat == "delete-role-withdrawn") {
            if (Withdraw(nRole))
                m_withdrawn << nRole;
        } else if (strWhat == "delete-role-rest") {
            if (m_withdrawn.removeOne(nRole))
                DeleteWithdrawn(nRole);
        } else if (strWhat == "person-lives-reset") {
            // A new sequence: no list read, no delete half made. (Passed on.)
            m_listed.clear();
            m_withdrawn.clear();
            return false;
        } else {
            return false;
        }
        return true;
    }

private:
    void ReadList()
    {
        std::vector<ACCESS_ROLE> roles;
        if (m_client.Db()->GetAllRole(&roles) != 1) {
            m_client.Fail("roles not read: " + m_client.Db()->GetLastError());
            return;
        }
        m_listed.clear();
        for (const ACCESS_ROLE& role : roles)
            m_listed.insert(role.ROLE_CODE, role);
    }

    // The role as the client's list shows it.
    ACCESS_ROLE Listed(int nRole)
    {
        if (m_listed.contains(nRole))
            return m_listed.value(nRole);
        ACCESS_ROLE role;
        role.ROLE_CODE = nRole;
        m_client.Db()->ReadStoredRole(nRole, &role);
        return role;
    }

    // A door string of the role list's map: "0000:0000", door n's digit at
    // position n and the withdrawal's flag at n + 5.
    static QMap<int, QString> DoorMap(const std::vector<DEVICE_DOOR>& doors)
    {
        QMap<int, QString> map;
        for (const DEVICE_DOOR& door : doors) {
            QString& strDoors = map[door.DEVICE_CODE];
            if (strDoors.isEmpty())
                strDoors = QStringLiteral("0000:0000");
            if (door.DOOR_CODE < 0 || door.DOOR_CODE > 3)
                continue;
            strDoors[door.DOOR_CODE] = QChar('0' + door.DOOR_CODE);
            strDoors[door.DOOR_CODE + 5] = QLatin1Char('3');
        }
        return map;
    }

    // The download of the map's controllers and its commit, as the window
    // runs a role's download; false when a controller reported an error.
    bool WriteDoors(const QMap<int, QString>& map)
    {
        auto pError = std::make_shared<bool>(false);
        const QMetaObject::Connection watch =
            QObject::connect(DeviceOperManager::Instance(), &DeviceOperManager::DeviceProcessSignal,
                             [pError](QString, int, int, QString strError) {
                                 if (!strError.isEmpty() && strError != QLatin1String("norun"))
                                     *pError = true;
                             });
        m_client.DoorDownload(map);
        m_client.Quiet();
        QObject::disconnect(watch);
        m_client.Commit();
        m_client.Quiet();
        return !*pError;
    }

    bool Withdraw(int nRole)
    {
        CDataBase* pDb = m_client.Db();
        std::vector<DEVICE_DOOR> doors, marked;
        bool bGone = false;
        if (pDb->WithdrawRoleDoors(Listed(nRole), &doors, &marked, &bGone) != 1)
            return false;
        if (doors.empty() || WriteDoors(DoorMap(doors)))
            return true;
        // Not every controller took the role without its doors: it stays,
        // with the doors this delete withdrew.
        pDb->AddRoleDoorsBack(nRole, marked);
        return false;
    }

    void DeleteWithdrawn(int nRole)
    {
        std::vector<DEVICE_DOOR> left;
        if (m_client.Db()->DeleteRole(QString::number(nRole), &left) != 1)
            return;
        m_listed.remove(nRole);
        m_client.Note({"role-deleted", QString::number(nRole)});
        if (!left.empty())
            WriteDoors(DoorMap(left));
    }

    InterleavingClient& m_client;
    QMap<int, ACCESS_ROLE> m_listed;
    QList<int> m_withdrawn;
};
