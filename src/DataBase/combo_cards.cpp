// Multi-card groups: one group per door (ACM_COMBOCARD_GROUP) with up to five
// small groups of members (ACM_COMBOCARD_PERSON), tied to persons by their cards.

#include "CDataBase.h"
#include "Helpers.h"
#include "Language.h"
#include "SqlQuote.h"
#include "Transaction.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The door numbers "0,2" become the right tables' door mask 1010 (door 0 = 8 ...
// door 3 = 1); anything that is no door number 0 to 3 is ignored.
int DoorMask(const QString& strDoors)
{
    int nMask = 0;
    for (const QString& strPiece : strDoors.split(',')) {
        if (strPiece.isEmpty())
            continue;
        const int nDoor = strPiece.toInt();
        if (nDoor >= 0 && nDoor <= 3)
            nMask |= 8 >> nDoor;
    }
    return nMask;
}

// Role codes are numbers; a piece that is none cannot name a role and is dropped
// rather than pasted into the statement.
QString RoleCodeList(const QString& strRoleCodes)
{
    QStringList codes;
    for (const QString& strPiece : strRoleCodes.split(',')) {
        bool bNumber = false;
        const qulonglong nCode = strPiece.trimmed().toULongLong(&bNumber);
        if (bNumber)
            codes << QString::number(nCode);
    }
    return codes.join(',');
}

}  // namespace

QString CDataBase::DoorRightStaffSql(const QMap<int, QString>& doorsByDevice, const QString& strRoleCodes)
{
    QString strRights;
    for (auto it = doorsByDevice.cbegin(); it != doorsByDevice.cend(); ++it) {
        const int nMask = DoorMask(it.value());
        if (nMask == 0)
            continue;
        // Several controllers are joined with AND: a person must hold a right on
        // the chosen doors of every one of them.
        strRights += QString(
                         "%1 EXISTS(select 1 from ACM_ACCESS_DEVICE_RIGHT where "
                         "ACM_ACCESS_DEVICE_RIGHT.OWNER_CODE = acm_owner.OWNER_CODE AND "
                         "ACM_ACCESS_DEVICE_RIGHT.DEVICE_CODE = '%2' AND "
                         "ACM_ACCESS_DEVICE_RIGHT.DOOR_CODE&%3 = %3) ")
                         .arg(strRights.isEmpty() ? QString() : QString(" AND"), QString::number(it.key()),
                              QString::number(nMask));
    }
    const QString strRoles = RoleCodeList(strRoleCodes);
    const QString strRoleHolders =
        QString(
            "EXISTS(select 1 from ACM_OWNER_EXIT where ACM_OWNER_EXIT.OWNER_CODE = acm_owner.OWNER_CODE "
            "AND ACM_OWNER_EXIT.ROLE_CODE IN (%1))")
            .arg(strRoles);

    // Only active persons are offered: the role holders are an alternative to the
    // door rights, never to STATUS, so the alternatives stand in parentheses.
    if (strRights.isEmpty())
        return "SELECT * FROM ACM_owner WHERE STATUS != 0";
    if (strRoles.isEmpty())
        return QString("SELECT * FROM ACM_owner WHERE STATUS != 0 AND (%1)").arg(strRights);
    return QString("SELECT * FROM ACM_owner WHERE STATUS != 0 AND ((%1) OR %2)").arg(strRights, strRoleHolders);
}

bool CDataBase::ReplaceComboMembers(const QString& strGroupId, const COMBOCARD_GROUP& group)
{
    // The members are rewritten as a whole; on an add this also drops members left
    // behind by an earlier group of the same door.
    if (!ExecMainSql(QString("DELETE FROM ACM_COMBOCARD_PERSON WHERE GROUP_ID = %1").arg(SqlQuote::Text(strGroupId))))
        return false;
    for (int i = 0; i < kComboSmallGroups; ++i) {
        // The list a member sits in decides its small group, not its own fields.
        for (const COMBOCARD_PERSON& member : group.SMALLGROUP_PERSONS[i]) {
            if (!ExecMainSql(QString("INSERT INTO ACM_COMBOCARD_PERSON (GROUP_ID, SMALLGROUPNO, CARDID, OPENTYPE) "
                                     "VALUES (%1, %2, %3, %4)")
                                 .arg(SqlQuote::Text(strGroupId), QString::number(i + 1), SqlQuote::Text(member.CARDID),
                                      QString::number(member.OPENTYPE))))
                return false;
        }
    }
    return true;
}

QString CDataBase::ComboMembersRefusal(const COMBOCARD_GROUP& group)
{
    // A member beyond what the controller holds could not be written: the
    // door would open for the others without it.
    for (int i = 0; i < kComboSmallGroups; ++i) {
        const int nMembers = int(group.SMALLGROUP_PERSONS[size_t(i)].size());
        if (nMembers > kComboSmallGroupMembers)
            return TranslateToQString("Small group %1 lists %2 members; a controller's door group holds at most %3 "
                                      "per small group. Nothing was saved.")
                .arg(i + 1)
                .arg(nMembers)
                .arg(kComboSmallGroupMembers);
    }
    return QString();
}

QString CDataBase::ComboGroupName(const COMBOCARD_GROUP& group)
{
    const QString strId = ComboCardGroupId(group.DOORNO, group.DEVICENO);
    return group.DOOR_NAME.isEmpty() ? strId : group.DOOR_NAME + QLatin1Char('(') + strId + QLatin1Char(')');
}

bool CDataBase::AddMuchCardOpenDoor(COMBOCARD_GROUP group, bool* pbOvertaken)
{
    LastError().clear();
    if (pbOvertaken)
        *pbOvertaken = false;
    if (const QString strRefusal = ComboMembersRefusal(group); !strRefusal.isEmpty()) {
        LastError() = strRefusal;
        return false;
    }
    const QString strGroupId = ComboCardGroupId(group.DOORNO, group.DEVICENO);
    ClampComboCardCounts(group);
    // The group row and its members go in together: a member refused half-way
    // must not leave a group that the controllers would be sent without it.
    Transaction tx(this);
    if (!tx.Begin()) {
        LastError() = tx.ErrorText();
        return false;
    }
    // A door holds one group: one another operator gave it since this window
    // listed the door free is theirs, not stored over (no version read is
    // ever 0, so any group found counts as changed).
    switch (LockRowAtVersion(VersionedRow::ComboGroup, strGroupId, 0)) {
    case RowAtVersion::Gone:
        break;
    case RowAtVersion::Failed:
        return false;
    case RowAtVersion::Held:
    case RowAtVersion::Changed:
        LastError() = OtherOperatorText(VersionedRow::ComboGroup, RowAtVersion::Changed, ComboGroupName(group));
        if (pbOvertaken)
            *pbOvertaken = true;
        return false;
    }
    if (!ExecMainSql(
            QString("INSERT INTO ACM_COMBOCARD_GROUP (GROUP_ID, DOORNO, DEVICENO, VALIDPERSONCOUNT, GROUPCOUNT, "
                    "VALIDGROUPCOUNT, ENABLE, SMALLGROUP1_VALIDPERSONCOUNT, SMALLGROUP2_VALIDPERSONCOUNT, "
                    "SMALLGROUP3_VALIDPERSONCOUNT, SMALLGROUP4_VALIDPERSONCOUNT, SMALLGROUP5_VALIDPERSONCOUNT) "
                    "VALUES (%1, '%2', '%3', '%4', '%5', '%6', %7, '%8', '%9', '%10', '%11', '%12')")
                .arg(SqlQuote::Text(strGroupId), QString::number(group.DOORNO), QString::number(group.DEVICENO),
                     QString::number(group.VALIDPERSONCOUNT), QString::number(group.GROUPCOUNT),
                     QString::number(group.VALIDGROUPCOUNT), QString::number(group.ENABLE ? 1 : 0),
                     QString::number(group.SMALLGROUP1_VALIDPERSONCOUNT),
                     QString::number(group.SMALLGROUP2_VALIDPERSONCOUNT),
                     QString::number(group.SMALLGROUP3_VALIDPERSONCOUNT),
                     QString::number(group.SMALLGROUP4_VALIDPERSONCOUNT),
                     QString::number(group.SMALLGROUP5_VALIDPERSONCOUNT))))
        return false;
    return ReplaceComboMembers(strGroupId, group) && CommitComboWrite(tx);
}

bool CDataBase::ModifyMuchCardOpenDoor(COMBOCARD_GROUP group)
{
    return StoreComboGroup(group, false, nullptr);
}

bool CDataBase::StoreComboGroupAsRead(const COMBOCARD_GROUP& group, bool* pbOvertaken)
{
    return StoreComboGroup(group, true, pbOvertaken);
}

bool CDataBase::StoreComboGroup(COMBOCARD_GROUP group, bool bAsRead, bool* pbOvertaken)
{
    LastError().clear();
    if (pbOvertaken)
        *pbOvertaken = false;
    if (const QString strRefusal = ComboMembersRefusal(group); !strRefusal.isEmpty()) {
        LastError() = strRefusal;
        return false;
    }
    const QString strGroupId = ComboCardGroupId(group.DOORNO, group.DEVICENO);
    // The old members are deleted before the new ones go in: a member refused
    // half-way must leave the group as it was, not emptied.
    Transaction tx(this);
    if (!tx.Begin()) {
        LastError() = tx.ErrorText();
        return false;
    }
    // A dialog's group goes in whole only over the group it read: another
    // operator's member, count or delete since would be undone unseen. Any
    // store needs the group still there: its members alone would be left
    // behind, for no group.
    if (bAsRead) {
        if (!HoldsRowVersion(VersionedRow::ComboGroup, strGroupId, group.nRowVersion, ComboGroupName(group),
                             pbOvertaken))
            return false;
    } else if (const RowAtVersion state = LockRowAtVersion(VersionedRow::ComboGroup, strGroupId, 0);
               state == RowAtVersion::Failed || state == RowAtVersion::Gone) {
        if (state == RowAtVersion::Gone)
            LastError() = OtherOperatorText(VersionedRow::ComboGroup, state, ComboGroupName(group));
        return false;
    }
    if (!ExecMainSql(
            QString("UPDATE ACM_COMBOCARD_GROUP SET VALIDPERSONCOUNT = %1, GROUPCOUNT = %2, VALIDGROUPCOUNT = %3, "
                    "ENABLE = %4, SMALLGROUP1_VALIDPERSONCOUNT = '%5', SMALLGROUP2_VALIDPERSONCOUNT = '%6', "
                    "SMALLGROUP3_VALIDPERSONCOUNT = '%7', SMALLGROUP4_VALIDPERSONCOUNT = '%8', "
                    "SMALLGROUP5_VALIDPERSONCOUNT = '%9' WHERE GROUP_ID = %10")
                .arg(QString::number(group.VALIDPERSONCOUNT), QString::number(group.GROUPCOUNT),
                     QString::number(group.VALIDGROUPCOUNT), QString::number(group.ENABLE ? 1 : 0),
                     QString::number(group.SMALLGROUP1_VALIDPERSONCOUNT),
                     QString::number(group.SMALLGROUP2_VALIDPERSONCOUNT),
                     QString::number(group.SMALLGROUP3_VALIDPERSONCOUNT),
                     QString::number(group.SMALLGROUP4_VALIDPERSONCOUNT),
                     QString::number(group.SMALLGROUP5_VALIDPERSONCOUNT), SqlQuote::Text(strGroupId))))
        return false;
    return ReplaceComboMembers(strGroupId, group) && CommitComboWrite(tx);
}

bool CDataBase::CommitComboWrite(Transaction& tx)
{
    if (tx.Commit())
        return true;
    LastError() = tx.ErrorText();
    return false;
}

bool CDataBase::SetMuchCardOpenDoorEnable(QString strGroupId, bool bEnable)
{
    return ExecMainSql(QString("UPDATE ACM_COMBOCARD_GROUP SET ENABLE = %1 WHERE GROUP_ID = %2")
                           .arg(QString::number(bEnable ? 1 : 0), SqlQuote::Text(strGroupId)));
}

bool CDataBase::EnableStoredComboGroup(const QString& strGroupId, bool bEnable, const QString& strName,
                                       bool* pbOvertaken)
{
    LastError().clear();
    if (pbOvertaken)
        *pbOvertaken = false;
    // Only the switch's own column, on the group as stored now: its members
    // and counts stay what the last store left. A group deleted meanwhile is
    // not made again by a switch of its old copy.
    return RunInTransaction([&] {
        const RowAtVersion state = LockRowAtVersion(VersionedRow::ComboGroup, strGroupId, 0);
        if (state == RowAtVersion::Failed)
            return false;
        if (state == RowAtVersion::Gone) {
            LastError() = OtherOperatorText(VersionedRow::ComboGroup, state, strName);
            if (pbOvertaken)
                *pbOvertaken = true;
            return false;
        }
        return SetMuchCardOpenDoorEnable(strGroupId, bEnable);
    });
}

bool CDataBase::DeleteMuchCardOpenDoor(QString strGroupId)
{
    LastError().clear();
    // A delete reported failed keeps the group whole: the window still lists
    // it, and its members must still be there when it is sent again.
    return RunInTransaction([&] {
        return ExecMainSql(QString("DELETE FROM ACM_COMBOCARD_GROUP WHERE GROUP_ID = %1").arg(SqlQuote::Text(strGroupId)))
               && ExecMainSql(
                   QString("DELETE FROM ACM_COMBOCARD_PERSON WHERE GROUP_ID = %1").arg(SqlQuote::Text(strGroupId)));
    });
}

QString CDataBase::ComboCardHoldersSql(const QStringList& keys)
{
    return QString(
               "SELECT C.CARD_KEY, O.OWNER_CODE, O.OWNER_Name, O.CARD_NUMBER FROM ACM_OWNER_CARD C JOIN ACM_owner O "
               "ON O.OWNER_CODE = C.OWNER_CODE WHERE C.CARD_KEY IN (%1) AND O.STATUS != '0'")
        .arg(SqlQuote::TextList(keys));
}

QHash<QString, CDataBase::ComboCardHolder> CDataBase::TakeComboCardHolders(QSqlQuery& query)
{
    QHash<QString, ComboCardHolder> holders;
    while (query.next())
        holders.insert(query.value(0).toString(),
                       {query.value(1).toString(), query.value(2).toString(), query.value(3).toString()});
    return holders;
}

const CDataBase::ComboCardHolder* CDataBase::ComboMemberHolder(const QString& strSaved,
                                                                const QHash<QString, ComboCardHolder>& holders)
{
    for (const QString& strKey : CardNumberKeys(strSaved)) {
        const auto holder = holders.constFind(strKey);
        if (holder != holders.cend())
            return &*holder;
    }
    return nullptr;
}

bool CDataBase::ReadComboMembers(QSqlQuery& memberQuery, COMBOCARD_GROUP* pGroup)
{
    // A member is tied to its person by the cards it was saved with, each in
    // the cards' one form (the keys of ACM_OWNER_CARD): a person whose card
    // was written in another form since, or who holds a list of cards, stays
    // in the group. A member none of whose cards a person in service holds
    // drops out of the group here.
    std::vector<COMBOCARD_PERSON> members;
    const QString strMembers = QString(
                                   "SELECT SMALLGROUPNO, CARDID, OPENTYPE FROM ACM_COMBOCARD_PERSON WHERE GROUP_ID = %1 "
                                   "AND SMALLGROUPNO BETWEEN 1 AND %2")
                                   .arg(SqlQuote::Text(pGroup->GROUP_ID), QString::number(kComboSmallGroups));
    if (!ExecThreadSql(memberQuery, strMembers))
        return false;
    QStringList keys;
    while (memberQuery.next()) {
        COMBOCARD_PERSON member;
        member.GROUP_ID = pGroup->GROUP_ID;
        member.SMALLGROUPNO = memberQuery.value(0).toInt();
        member.CARDID = memberQuery.value(1).toString();
        member.OPENTYPE = memberQuery.value(2).toInt();
        for (const QString& strKey : CardNumberKeys(member.CARDID))
            if (!keys.contains(strKey))
                keys << strKey;
        members.push_back(member);
    }
    if (keys.isEmpty())
        return true;
    if (!ExecThreadSql(memberQuery, ComboCardHoldersSql(keys)))
        return false;
    const QHash<QString, ComboCardHolder> holders = TakeComboCardHolders(memberQuery);
    for (COMBOCARD_PERSON& member : members) {
        const ComboCardHolder* pHolder = ComboMemberHolder(member.CARDID, holders);
        if (!pHolder)
            continue;
        member.OWNER_CODE = pHolder->strOwnerCode;
        member.OWNER_Name = pHolder->strOwnerName;
        pGroup->SMALLGROUP_PERSONS[size_t(member.SMALLGROUPNO - 1)].push_back(member);
    }
    return true;
}

static void FillComboGroup(const QSqlQuery& query, COMBOCARD_GROUP* pGroup, bool bWithRoles)
{
    pGroup->DOORNO = query.value("DOORNO").toInt();
    pGroup->DEVICENO = query.value("DEVICENO").toInt();
    pGroup->DEVICE_IP = query.value("DEVICE_IP").toString();
    pGroup->DOOR_NAME = query.value("DOOR_NAME").toString();
    pGroup->VALIDPERSONCOUNT = query.value("VALIDPERSONCOUNT").toInt();
    pGroup->GROUPCOUNT = query.value("GROUPCOUNT").toInt();
    pGroup->VALIDGROUPCOUNT = query.value("VALIDGROUPCOUNT").toInt();
    if (bWithRoles)
        pGroup->ROLE_IDS = query.value("ROLE_IDS").toString();
    pGroup->ENABLE = query.value("ENABLE").toString() == "1";
    pGroup->SMALLGROUP1_VALIDPERSONCOUNT = query.value("SMALLGROUP1_VALIDPERSONCOUNT").toInt();
    pGroup->SMALLGROUP2_VALIDPERSONCOUNT = query.value("SMALLGROUP2_VALIDPERSONCOUNT").toInt();
    pGroup->SMALLGROUP3_VALIDPERSONCOUNT = query.value("SMALLGROUP3_VALIDPERSONCOUNT").toInt();
    pGroup->SMALLGROUP4_VALIDPERSONCOUNT = query.value("SMALLGROUP4_VALIDPERSONCOUNT").toInt();
    pGroup->SMALLGROUP5_VALIDPERSONCOUNT = query.value("SMALLGROUP5_VALIDPERSONCOUNT").toInt();
    pGroup->nRowVersion = query.value("ROW_VERSION").toLongLong();
}

// Only groups of an enabled controller and an enabled door are read; a group
// whose own ENABLE is 0 is.
static QString ComboGroupSql(bool bWithRoles, const QString& strCondition)
{
    return QString(
               "SELECT ACM_COMBOCARD_GROUP.*, ACM_COMBOCARD_GROUP.ROW_VERSION, ACM_DEV_CONTROL.DEVICE_IP, "
               "ACM_DEV_DOOR.DOOR_NAME%1 "
               "FROM ACM_COMBOCARD_GROUP LEFT JOIN ACM_DEV_CONTROL ON ACM_COMBOCARD_GROUP.DEVICENO = "
               "ACM_DEV_CONTROL.DEVICE_CODE LEFT JOIN ACM_DEV_DOOR ON ACM_COMBOCARD_GROUP.DOORNO = "
               "ACM_DEV_DOOR.DOOR_CODE AND ACM_COMBOCARD_GROUP.DEVICENO = ACM_DEV_DOOR.DEVICE_CODE "
               "WHERE ACM_DEV_CONTROL.ENABLE != '0' AND ACM_DEV_DOOR.ENABLE != 0%2")
        .arg(bWithRoles ? ", ACM_DEV_DOOR.ROLE_IDS" : "", strCondition);
}

bool CDataBase::ReadComboGroups(const QString& strSql, std::vector<COMBOCARD_GROUP>* pGroups, bool bWithRoles)
{
    LastError().clear();
    if (!ExecMainSql(strSql))
        return false;
    // The group rows stay open on the main query while the members are read.
    QSqlQuery memberQuery(ThreadConnection());
    while (MainQuery()->next()) {
        COMBOCARD_GROUP group;
        group.GROUP_ID = MainQuery()->value("GROUP_ID").toString();
        FillComboGroup(*MainQuery(), &group, bWithRoles);
        // A group without the members it has would be written to its door
        // as one that nobody opens, or stored back without them.
        if (!ReadComboMembers(memberQuery, &group))
            return false;
        pGroups->push_back(group);
    }
    return true;
}

bool CDataBase::GetAllMuchCardOpenDoor(std::vector<COMBOCARD_GROUP>* pGroups)
{
    return ReadComboGroups(ComboGroupSql(true, QString()), pGroups, true);
}

bool CDataBase::GetDeviceMuchCardOpenDoor(std::vector<COMBOCARD_GROUP>* pGroups, int nDeviceCode)
{
    return ReadComboGroups(ComboGroupSql(false, QString(" AND ACM_COMBOCARD_GROUP.DEVICENO = '%1'").arg(nDeviceCode)),
                           pGroups, false);
}

bool CDataBase::GetMuchCardOpenDoor(QString strGroupId, COMBOCARD_GROUP* pGroup)
{
    LastError().clear();
    if (!ExecMainSql(
            ComboGroupSql(false, QString(" AND ACM_COMBOCARD_GROUP.GROUP_ID = %1").arg(SqlQuote::Text(strGroupId)))))
        return false;
    if (!MainQuery()->next())
        return true;
    FillComboGroup(*MainQuery(), pGroup, false);
    pGroup->GROUP_ID = strGroupId;
    QSqlQuery memberQuery(ThreadConnection());
    return ReadComboMembers(memberQuery, pGroup);
}

CDataBase::RowRead CDataBase::ReadStoredComboGroup(const QString& strGroupId, COMBOCARD_GROUP* pGroup)
{
    std::vector<COMBOCARD_GROUP> groups;
    if (!pGroup
        || !ReadComboGroups(
            ComboGroupSql(true, QString(" AND ACM_COMBOCARD_GROUP.GROUP_ID = %1").arg(SqlQuote::Text(strGroupId))),
            &groups, true))
        return RowRead::Failed;
    if (groups.empty())
        return RowRead::Gone;
    *pGroup = std::move(groups.front());
    return RowRead::Read;
}

bool CDataBase::TakeComboMembersNow(std::vector<COMBOCARD_GROUP>* pGroups)
{
    LastError().clear();
    // Every group of the site in one read: each card key once.
    QStringList keys;
    QSet<QString> seen;
    for (const COMBOCARD_GROUP& group : *pGroups)
        for (const std::vector<COMBOCARD_PERSON>& members : group.SMALLGROUP_PERSONS)
            for (const COMBOCARD_PERSON& member : members)
                for (const QString& strKey : CardNumberKeys(member.CARDID))
                    if (!seen.contains(strKey)) {
                        seen.insert(strKey);
                        keys << strKey;
                    }
    QHash<QString, ComboCardHolder> holders;
    if (!keys.isEmpty()) {
        if (!ExecMainSql(ComboCardHoldersSql(keys)))
            return false;
        holders = TakeComboCardHolders(*MainQuery());
    }
    // The person a member was shown with when the window read the group may
    // have given the card up since: the holder now decides, on every path.
    for (COMBOCARD_GROUP& group : *pGroups) {
        for (std::vector<COMBOCARD_PERSON>& members : group.SMALLGROUP_PERSONS) {
            std::vector<COMBOCARD_PERSON> written;
            QStringList persons;
            for (const COMBOCARD_PERSON& member : members) {
                const ComboCardHolder* pHolder = ComboMemberHolder(member.CARDID, holders);
                const QStringList cards = pHolder ? CardNumberKeys(pHolder->strCards) : QStringList();
                if (cards.isEmpty() || persons.contains(pHolder->strOwnerCode))
                    continue;
                persons << pHolder->strOwnerCode;
                COMBOCARD_PERSON person = member;
                person.CARDID = cards.first();
                person.OWNER_CODE = pHolder->strOwnerCode;
                person.OWNER_Name = pHolder->strOwnerName;
                written.push_back(person);
            }
            members.swap(written);
        }
    }
    return true;
}

bool CDataBase::GetDoorRightStaff(std::vector<STAFF>* pStaffs, QMap<int, QString>* pDoorsByDevice,
                                  QString strRoleCodes)
{
    if (!pStaffs || !pDoorsByDevice)
        return false;
    return GetStaffBySql(pStaffs, DoorRightStaffSql(*pDoorsByDevice, strRoleCodes));
}
