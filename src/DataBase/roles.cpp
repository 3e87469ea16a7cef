// Roles and their doors. A door added to or taken from a role is only marked
// (Oper_Type 1 or 3), with the client that made the change; the commit of any
// client settles the mark once no role row it concerns is pending in any
// client's change tables. A door whose removal is pending is shown as removed
// and may be added back, which makes it an added door again.

#include "CDataBase.h"
#include "Language.h"
#include "SqlQuote.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
// The doors of a role, named in the order the operator sees them. Doors a role
// still lists but the controller no longer has come back only where asked. A
// door whose removal is pending (Oper_Type 3) is no longer the role's: the
// downloads write the role without it already.
QString RoleDoorQuery(const QString& strRole, bool bPresentDoorsOnly)
{
    return QString("SELECT ACM_DEV_DOOR.*  FROM  ACM_ACCESS_ROLE_DOOR LEFT JOIN ACM_DEV_DOOR  "
                   "ON ACM_ACCESS_ROLE_DOOR.DOOR_CODE = ACM_DEV_DOOR.DOOR_CODE  "
                   "AND ACM_ACCESS_ROLE_DOOR.DEVICE_CODE = ACM_DEV_DOOR.DEVICE_CODE  "
                   "where  ROLE_CODE =%1 AND ACM_ACCESS_ROLE_DOOR.Oper_Type <> 3 %2 order by  ACM_DEV_DOOR.DOOR_NAME ")
        .arg(strRole, bPresentDoorsOnly ? "AND ACM_DEV_DOOR.DOOR_INDEX != '-1'" : "");
}

// A role code handed in as text must be a role number: anything else would
// match rows of no role or of role 0.
bool ParseRoleCode(const QString& strRoleCode, qint64& nCode)
{
    bool bOk = false;
    nCode = strRoleCode.trimmed().toLongLong(&bOk);
    return bOk && nCode >= 0;
}
} // namespace

DEVICE_DOOR CDataBase::DoorFromRow(const QSqlQuery& query, bool bIndexFromDoorCode, bool bReadAttendance)
{
    const QSqlRecord rec = query.record();
    auto value = [&](const char* name) { return query.value(rec.indexOf(name)); };
    DEVICE_DOOR door;
    door.DEVICE_CODE = value("DEVICE_CODE").toInt();
    door.DOOR_CODE = value("DOOR_CODE").toInt();
    door.DOOR_NAME = value("DOOR_NAME").toString();
    door.DOOR_INDEX = bIndexFromDoorCode ? door.DOOR_CODE : value("DOOR_INDEX").toInt();
    door.ENABLE = value("ENABLE").toInt();
    door.IN_READER_ENABLE = value("IN_READER_ENABLE").toInt();
    door.OUT_READER_ENABLE = value("OUT_READER_ENABLE").toInt();
    door.IN_READER_NAME = value("IN_READER_NAME").toString();
    door.OUT_READER_NAME = value("OUT_READER_NAME").toString();
    door.IN_READER_TYPE = static_cast<short>(value("IN_READER_TYPE").toInt());
    door.OUT_READER_TYEP = static_cast<short>(value("OUT_READER_TYEP").toInt());
    door.OPEN_MODE = value("OPEN_MODE").toInt();
    door.LOCK_HOLD_DURATION = value("LOCK_HOLD_DURATION").toInt();
    door.CLOSE_TIMEOUT = value("CLOSE_TIMEOUT").toInt();
    door.OPEN_TIME_TEMP = value("OPEN_TIME_TEMP").toString();
    door.HOLIDAY_TIME_TEMP = value("HOLIDAY_TIME_TEMP").toString();
    door.SECTION_TIME_TEMP = value("SECTION_TIME_TEMP").toString();
    if (bReadAttendance)
        door.READERS_ATTENDANCE = value("READERS_ATTENDANCE").toString();
    door.AREANAME = value("AREANAME").toString();
    return door;
}

int CDataBase::ReadRolesWithDoors(std::vector<ACCESS_ROLE>* pList, const QString& strRoleSql, bool bPresentDoorsOnly)
{
    if (!ExecMainSql(strRoleSql))
        return 0;
    std::vector<ACCESS_ROLE> roles;
    while (MainQuery()->next()) {
        ACCESS_ROLE role;
        role.ROLE_CODE = MainQuery()->value("ROLE_CODE").toInt();
        role.ROLE_NAME = MainQuery()->value("ROLE_NAME").toString();
        roles.push_back(role);
    }
    // The doors are read after the role rows, so every door query has the
    // statement execution's reconnect behind it.
    for (ACCESS_ROLE& role : roles) {
        if (ExecMainSql(RoleDoorQuery(QString::number(role.ROLE_CODE), bPresentDoorsOnly), ErrorMode::AppendItem)) {
            while (MainQuery()->next())
                role.doors.push_back(DoorFromRow(*MainQuery(), bPresentDoorsOnly, true));
        }
        pList->push_back(role);
    }
    return LastError().isEmpty() ? 1 : 0;
}

int CDataBase::GetAllRole(std::vector<ACCESS_ROLE>* pList)
{
    LastError().clear();
    return ReadRolesWithDoors(pList, "SELECT  * FROM  ACM_ACCESS_ROLE  order by  ROLE_CODE ", true);
}

int CDataBase::GetRolesNotOfStaff(std::vector<ACCESS_ROLE>* pList, QString strOwnerCode)
{
    LastError().clear();
    const QString strSql = QString("SELECT  * FROM  ACM_ACCESS_ROLE WHERE ROLE_CODE NOT IN "
                                   "( SELECT ROLE_CODE FROM ACM_ACCESS_ROLE_RIGHT WHERE OWNER_CODE = %1)  order by  ROLE_CODE ")
                               .arg(SqlQuote::Text(strOwnerCode));
    return ReadRolesWithDoors(pList, strSql, false);
}

bool CDataBase::InsertRoleDoor(int nDeviceCode, int nDoorCode, int nRoleCode, ErrorMode mode)
{
    const QString strSql =
        QString(
            "INSERT INTO ACM_ACCESS_ROLE_DOOR(DOOR_CODE,DEVICE_CODE, ROLE_CODE,Oper_Type, OPERATE_TIME, CHANGE_CLIENT)   "
            "VALUES(%1, %2, %3,'1', NOW(), %4 )")
            .arg(QString::number(nDoorCode), QString::number(nDeviceCode), QString::number(nRoleCode),
                 SqlQuote::Text(m_strChangeClient));
    return ExecMainSql(strSql, mode);
}

int CDataBase::AddRole(ACCESS_ROLE role)
{
    LastError().clear();
    const QString strSql =
        QString("INSERT INTO ACM_ACCESS_ROLE ( ROLE_CODE, ROLE_NAME, OPERATE_TIME)VALUES (%1, %2, NOW() )")
            .arg(QString::number(role.ROLE_CODE), SqlQuote::Text(role.ROLE_NAME));
    // One transaction: a role row left behind by a refused door would keep its
    // number, which the editor then offers again for the next role.
    const bool bStored = RunInTransaction([&] {
        if (!ExecMainSql(strSql))
            return false;
        for (const DEVICE_DOOR& door : role.doors) {
            if (!InsertRoleDoor(door.DEVICE_CODE, door.DOOR_CODE, role.ROLE_CODE, ErrorMode::Replace))
                return false;
        }
        return role.doors.empty() || ExecMainSql(" select fSyncRoleInfoToDoor();   ");
    });
    return bStored ? 1 : 0;
}

int CDataBase::ModifyRole(ACCESS_ROLE role)
{
    LastError().clear();
    const QString strSql =
        QString("UPDATE   ACM_ACCESS_ROLE SET  ROLE_NAME = %2, OPERATE_TIME =NOW()  WHERE  ROLE_CODE = %1")
            .arg(QString::number(role.ROLE_CODE), SqlQuote::Text(role.ROLE_NAME));
    if (!ExecMainSql(strSql))
        return 0;
    return LastError().isEmpty() ? 1 : 0;
}

int CDataBase::DeleteRole(QString strRoleCode, std::vector<DEVICE_DOOR>* pLeft)
{
    qint64 nRole = 0;
    if (!ParseRoleCode(strRoleCode, nRole)) {
        LastError() = TranslateToQString("Not a role code:") + strRoleCode;
        return 0;
    }
    const QString strRole = QString::number(nRole);

    // The role, its doors and its persons go together or not at all; a failure
    // rolls back what the statements before it did.
    const QStringList statements = {
        QString("delete from ACM_ACCESS_ROLE_DOOR where ROLE_CODE = %1").arg(strRole),
        QString("delete from ACM_ACCESS_ROLE      WHERE  ROLE_CODE  = %1").arg(strRole),
        QString("delete from ACM_ACCESS_ROLE_RIGHT      WHERE  ROLE_CODE  = %1").arg(strRole),
        QString("UPDATE   ACM_OWNER_EXIT SET ROLE_CODE = 0, ROLE_TIME_ID =''      WHERE  ROLE_CODE  = %1 ").arg(strRole),
        // Take the code out of the door role lists as a whole item: 15 and 25 stay
        // when 5 goes, and whatever else a list holds (an empty item after a
        // trailing "," included) is kept as it was.
        QString("UPDATE ACM_DEV_DOOR SET ROLE_IDS = "
                "SUBSTRING(REPLACE(REPLACE(CONCAT(',', ROLE_IDS, ','), ',%1,', ','), ',%1,', ','), 2, "
                "GREATEST(LENGTH(REPLACE(REPLACE(CONCAT(',', ROLE_IDS, ','), ',%1,', ','), ',%1,', ',')) - 2, 0)) "
                "WHERE FIND_IN_SET('%1', ROLE_IDS) > 0")
            .arg(strRole),
    };
    // A pending role row of a person who held the role was sent, or is to be
    // sent, against the committed role this delete takes away. Any client's
    // row of that kind is now against no role: were it to keep its base, its
    // commit would take the delete for another client's edit of the person's
    // role and drop the operator's change (a switch to another role, say) for
    // good. Only a base equal to the committed role is moved: one that
    // differed already stays out of date.
    // A pending switch to the deleted role ends, as the role's persons do,
    // with no role: committed as it was, the person would keep a role that
    // is gone and hold the doors of the next role given its number, which no
    // controller would ever get. It is an edit no controller has seen.
    const auto adjustPending = [&] {
        QStringList deviceTables, roleTables;
        if (!ReadClientChangeTables(&deviceTables, &roleTables) || !MarkRolePersonsForRewrite(strRole, roleTables))
            return false;
        for (const QString& strTable : roleTables) {
            if (!ExecMainSql(QString("UPDATE %1 Q JOIN ACM_ACCESS_ROLE_RIGHT G ON G.OWNER_CODE = Q.OWNER_CODE "
                                     "SET Q.BASE_RIGHT = '' WHERE G.ROLE_CODE = %2 AND Q.BASE_RIGHT = %3")
                                 .arg(strTable, strRole, CommittedRoleRightText("G")))
                || !ExecMainSql(QString("UPDATE %1 SET Oper_Type = 3, SyncOK = 0, BASE_RIGHT = NULL "
                                        "WHERE ROLE_CODE = %2 AND Oper_Type IN (1, 2)")
                                    .arg(strTable, strRole)))
                return false;
        }
        return true;
    };
    // A door given to the role after its withdrawal (by another client,
    // while the delete's download ran) was never taken from the role's
    // persons: the delete writes its controller once the role is gone.
    const auto readLeft = [&] {
        std::vector<DEVICE_DOOR> doors;
        return !pLeft || ReadRoleDoorRows(int(nRole), &doors, pLeft);
    };
    const bool bDeleted = RunInTransaction([&] {
        if (!readLeft() || !adjustPending())
            return false;
        for (const QString& strSql : statements) {
            if (!ExecMainSql(strSql))
                return false;
        }
        return true;
    });
    if (!bDeleted && pLeft)
        pLeft->clear();
    return bDeleted ? 1 : 0;
}

bool CDataBase::MarkRolePersonsForRewrite(const QString& strRole, const QStringList& roleTables)
{
    // Every person the role reached a controller through, held or pending,
    // is marked for rewriting there: a card another person dropped may have
    // been left on that controller for such a person's pending role, which
    // will never write it now.
    const QString strMark = "INSERT IGNORE INTO ACM_ACCESS_RIGHT_REWRITE (OWNER_CODE, DEVICE_CODE) SELECT DISTINCT "
                            "Q.OWNER_CODE, T.DEVICE_CODE FROM %1 Q JOIN ACM_ACCESS_ROLE_DOOR T ON T.ROLE_CODE = "
                            + strRole + " WHERE Q.ROLE_CODE = " + strRole;
    if (!ExecMainSql(strMark.arg("ACM_ACCESS_ROLE_RIGHT")))
        return false;
    for (const QString& strTable : roleTables) {
        if (!ExecMainSql(strMark.arg(strTable) + " OR Q.OLD_ROLE_CODE = " + strRole))
            return false;
    }
    return true;
}

bool CDataBase::LockRoleRow(int nRoleCode, QString* pstrName, bool* pbGone)
{
    *pbGone = false;
    if (!ExecMainSql(QString("SELECT ROLE_NAME FROM ACM_ACCESS_ROLE WHERE ROLE_CODE = %1 FOR UPDATE").arg(nRoleCode)))
        return false;
    if (!MainQuery()->next()) {
        *pbGone = true;
        return false;
    }
    *pstrName = MainQuery()->value(0).toString();
    return true;
}

int CDataBase::WithdrawRoleDoors(const ACCESS_ROLE& listed, std::vector<DEVICE_DOOR>* pDoors,
                                 std::vector<DEVICE_DOOR>* pMarked, bool* pbGone)
{
    // What the role's persons lose is what the database holds for the role
    // at the press, not what this window listed: a door another client gave
    // the role since opens for them as well, and stays on its controller for
    // a role that is gone unless it is withdrawn with the others.
    LastError().clear();
    const QString strRole = QString::number(listed.ROLE_CODE);
    const bool bMarked = RunInTransaction([&] {
        QString strName;
        if (!LockRoleRow(listed.ROLE_CODE, &strName, pbGone)) {
            if (*pbGone)
                LastError() = ChangedMeanwhileText(SmallForm::Role, RowAtVersion::Gone, listed.ROLE_NAME);
            return false;
        }
        // A removal pending already (another client's) is that client's to
        // settle; it is not this delete's to give back.
        if (!ReadRoleDoorRows(listed.ROLE_CODE, pDoors, pMarked))
            return false;
        if (pDoors->empty())
            return true;
        QStringList deviceTables, roleTables;
        return ExecMainSql(QString("UPDATE ACM_ACCESS_ROLE_DOOR SET Oper_Type = '3', CHANGE_CLIENT = %1 "
                                   "WHERE ROLE_CODE = %2")
                               .arg(SqlQuote::Text(m_strChangeClient), strRole))
               && ReadClientChangeTables(&deviceTables, &roleTables) && MarkRolePersonsForRewrite(strRole, roleTables);
    });
    if (!bMarked) {
        pDoors->clear();
        pMarked->clear();
    }
    return bMarked ? 1 : 0;
}

bool CDataBase::ReadRoleDoorRows(int nRoleCode, std::vector<DEVICE_DOOR>* pDoors,
                                 std::vector<DEVICE_DOOR>* pNotWithdrawn)
{
    pDoors->clear();
    pNotWithdrawn->clear();
    if (!ExecMainSql(QString("SELECT T.DEVICE_CODE, T.DOOR_CODE, T.Oper_Type, D.DOOR_NAME, D.AREANAME "
                             "FROM ACM_ACCESS_ROLE_DOOR T LEFT JOIN ACM_DEV_DOOR D ON D.DEVICE_CODE = "
                             "T.DEVICE_CODE AND D.DOOR_CODE = T.DOOR_CODE WHERE T.ROLE_CODE = %1 "
                             "ORDER BY T.DEVICE_CODE, T.DOOR_CODE")
                         .arg(nRoleCode)))
        return false;
    while (MainQuery()->next()) {
        DEVICE_DOOR door;
        door.DEVICE_CODE = MainQuery()->value(0).toInt();
        door.DOOR_CODE = MainQuery()->value(1).toInt();
        door.DOOR_NAME = MainQuery()->value(3).toString();
        door.AREANAME = MainQuery()->value(4).toString();
        pDoors->push_back(door);
        if (MainQuery()->value(2).toInt() != 3)
            pNotWithdrawn->push_back(door);
    }
    return true;
}

int CDataBase::AddRoleDoorsBack(int nRoleCode, const std::vector<DEVICE_DOOR>& doors)
{
    LastError().clear();
    const bool bStored = RunInTransaction([&] {
        QString strName;
        bool bGone = false;
        if (!LockRoleRow(nRoleCode, &strName, &bGone)) {
            if (bGone)
                LastError() = TranslateToQString("The role was deleted meanwhile; nothing was stored.");
            return false;
        }
        return StoreRoleDoorMarks(nRoleCode, doors, {});
    });
    return bStored ? 1 : 0;
}

CDataBase::RowRead CDataBase::ReadStoredRole(int nRoleCode, ACCESS_ROLE* pRole)
{
    // Read as the window's list is read at the start (GetAllRole).
    LastError().clear();
    std::vector<ACCESS_ROLE> roles;
    if (ReadRolesWithDoors(&roles, QString("SELECT * FROM ACM_ACCESS_ROLE WHERE ROLE_CODE = %1").arg(nRoleCode), true)
        != 1)
        return RowRead::Failed;
    if (roles.empty())
        return RowRead::Gone;
    *pRole = roles.front();
    return RowRead::Read;
}

int CDataBase::GetRoleDoors(ACCESS_ROLE* pRole)
{
    LastError().clear();
    pRole->doors.clear();
    if (!ExecMainSql(RoleDoorQuery(QString::number(pRole->ROLE_CODE), false), ErrorMode::AppendItem))
        return 0;
    while (MainQuery()->next())
        pRole->doors.push_back(DoorFromRow(*MainQuery(), false, true));
    return LastError().isEmpty() ? 1 : 0;
}

int CDataBase::GetDoorsNotInRole(std::vector<DEVICE_DOOR>* pList, QString strRoleCode)
{
    qint64 nRole = 0;
    if (!ParseRoleCode(strRoleCode, nRole)) {
        LastError() += TranslateToQString("Not a role code:") + strRoleCode + "\t;";
        return 0;
    }
    const QString strSql =
        QString("SELECT ACM_DEV_DOOR.* FROM  ACM_DEV_DOOR LEFT JOIN ACM_DEV_CONTROL ON acm_dev_control.DEVICE_CODE = "
                "ACM_DEV_DOOR.DEVICE_CODE  where ACM_DEV_DOOR.ENABLE= 1 AND acm_dev_control.ENABLE = 1 AND  NOT EXISTS("
                "select DOOR_CODE from  ACM_ACCESS_ROLE_DOOR  where ACM_DEV_DOOR.DOOR_CODE =ACM_ACCESS_ROLE_DOOR.DOOR_CODE\t "
                "and ACM_DEV_DOOR.DEVICE_CODE = ACM_ACCESS_ROLE_DOOR.DEVICE_CODE AND  ROLE_CODE =%1 "
                "AND ACM_ACCESS_ROLE_DOOR.Oper_Type <> 3 )  "
                "order by ACM_DEV_DOOR.DOOR_NAME ")
            .arg(nRole);
    if (!ExecMainSql(strSql, ErrorMode::AppendItem))
        return 0;
    while (MainQuery()->next())
        pList->push_back(DoorFromRow(*MainQuery(), false, false));
    return 1;
}

int CDataBase::AddRoleDoor(int nDeviceCode, int nDoorCode, int nRoleCode)
{
    const QString strDoor = QString("DEVICE_CODE = %1 AND DOOR_CODE = %2 AND ROLE_CODE = %3")
                                .arg(QString::number(nDeviceCode), QString::number(nDoorCode),
                                     QString::number(nRoleCode));
    // A door added back while its removal is pending is an added door again:
    // some controllers may have been written without it already.
    if (!ExecMainSql("UPDATE ACM_ACCESS_ROLE_DOOR SET Oper_Type = '1', CHANGE_CLIENT = "
                     + SqlQuote::Text(m_strChangeClient) + " WHERE " + strDoor + " AND Oper_Type = 3"))
        return 0;
    if (RowExists("SELECT ID from ACM_ACCESS_ROLE_DOOR where " + strDoor))
        return 1;
    return InsertRoleDoor(nDeviceCode, nDoorCode, nRoleCode, ErrorMode::Replace) ? 1 : 0;
}

int CDataBase::DeleteRoleDoor(int nDeviceCode, int nDoorCode, int nRoleCode)
{
    const QString strSql =
        QString(
            "UPDATE ACM_ACCESS_ROLE_DOOR SET Oper_Type = '3', CHANGE_CLIENT = %4 where DEVICE_CODE = %1 "
            "AND DOOR_CODE = %2 AND ROLE_CODE = %3 ")
            .arg(QString::number(nDeviceCode), QString::number(nDoorCode), QString::number(nRoleCode),
                 SqlQuote::Text(m_strChangeClient));
    if (!ExecMainSql(strSql))
        return 0;
    return 1;
}

int CDataBase::ModifyRoleDoors(const ACCESS_ROLE& role, const std::vector<DEVICE_DOOR>& added,
                               const std::vector<DEVICE_DOOR>& removed, const QString* pReadName, bool* pbOvertaken)
{
    // The name, the door marks and the role's persons marked for rewriting on
    // the controllers of those doors go together or not at all: marks without
    // their persons would never reach a controller. The role holds its new
    // doors at once; the rewrite marks are shared, so should this client's
    // download not reach a controller, the next download of any client writes
    // the persons there.
    LastError().clear();
    if (pbOvertaken)
        *pbOvertaken = false;
    const bool bStored = RunInTransaction([&] {
        // A role deleted meanwhile (by another client, say) is not brought
        // back by a change of its name or doors: its row is read and kept
        // locked first. The editor's name goes over the stored one only
        // while that is the name it read, compared as typed (a change of
        // case is another operator's change too).
        QString strStoredName;
        bool bGone = false;
        if (!LockRoleRow(role.ROLE_CODE, &strStoredName, &bGone)) {
            if (bGone)
                LastError() = pReadName
                                  ? ChangedMeanwhileText(SmallForm::Role, RowAtVersion::Gone, *pReadName)
                                  : TranslateToQString("The role was deleted meanwhile; nothing was stored.");
            if (bGone && pbOvertaken)
                *pbOvertaken = pReadName != nullptr;
            return false;
        }
        if (pReadName && strStoredName != *pReadName) {
            LastError() = ChangedMeanwhileText(SmallForm::Role, RowAtVersion::Changed, *pReadName);
            if (pbOvertaken)
                *pbOvertaken = true;
            return false;
        }
        return ModifyRole(role) == 1 && StoreRoleDoorMarks(role.ROLE_CODE, added, removed);
    });
    return bStored ? 1 : 0;
}

bool CDataBase::StoreRoleDoorMarks(int nRoleCode, const std::vector<DEVICE_DOOR>& added,
                                   const std::vector<DEVICE_DOOR>& removed)
{
    QStringList devices;
    for (const std::vector<DEVICE_DOOR>* pDoors : {&added, &removed}) {
        for (const DEVICE_DOOR& door : *pDoors) {
            if (!devices.contains(QString::number(door.DEVICE_CODE)))
                devices << QString::number(door.DEVICE_CODE);
        }
    }
    for (const DEVICE_DOOR& door : added) {
        if (AddRoleDoor(door.DEVICE_CODE, door.DOOR_CODE, nRoleCode) != 1)
            return false;
    }
    for (const DEVICE_DOOR& door : removed) {
        if (DeleteRoleDoor(door.DEVICE_CODE, door.DOOR_CODE, nRoleCode) != 1)
            return false;
    }
    return devices.isEmpty()
           || ExecMainSql(QString("INSERT IGNORE INTO ACM_ACCESS_RIGHT_REWRITE (OWNER_CODE, DEVICE_CODE) "
                                  "SELECT G.OWNER_CODE, C.DEVICE_CODE FROM ACM_ACCESS_ROLE_RIGHT G "
                                  "JOIN acm_dev_control C ON C.DEVICE_CODE IN (%1) WHERE G.ROLE_CODE = %2")
                              .arg(devices.join(','), QString::number(nRoleCode)));
}
