// CDataBase: what a controller should hold for a card now. A download writes
// rows it read some time before; by its end a card it wrote may be held by
// another person (the code given again, the card reissued) or its person may
// be granted other doors there. The download's end compares each card it
// wrote with what its holder is granted now, and a full download compares
// every card the controller holds (card_reconcile.cpp): both read here.
//
// A grant is what the database will hold once the rows in flight are
// committed: the committed rights and roles; over them the rows (direct or
// role) other clients' downloads have sent or confirmed on a controller (their answers
// confirm them, their commit takes them, whatever this client does); over those this client's own rows that
// its commit takes: those confirmed, and those the running download has just
// sent (its answers confirm them). Rows not confirmed yet are written by the
// downloads that send them, which settle their cards at their end in turn;
// the others are discarded by the commit. A role row of this client is
// taken as it stands (its commit takes every role row of a clean download);
// a companion row, which carries the committed role, adds nothing.

#include "CDataBase.h"

#include "Helpers.h"
#include "SqlQuote.h"

#include <QSet>
#include <QSqlQuery>

namespace {

// Persons (or cards) per statement: a statement stays far below the server's
// packet limit.
constexpr int kChunk = 500;
// A role's time group 255 opens nothing.
constexpr int kNoRightTimeGroup = 255;
constexpr int kMaskDoors = 4;
constexpr int kOperDeleted = 3;

// The direct right and the role right a person is granted, each with how
// strong its source is (committed 0, confirmed by another client 1, this
// client's own 2).
struct DirectRow
{
    int nRank = -1;
    bool bPresent = false;
    int nMask = 0;
    QString strTemplate;
};

struct RoleRow
{
    int nRank = -1;
    bool bPresent = false;
    QString strRole;
    int nTimeGroup = kNoRightTimeGroup;
};

QString DoorPair(int nTimeGroup)
{
    return QStringLiteral("%1").arg(uint(nTimeGroup) & 0xFFu, 2, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

bool CDataBase::ReadCardHolders(const QStringList& cards, QHash<QString, QString>* pHolders)
{
    LastError().clear();
    pHolders->clear();
    // A full download's end asks for every card it removed: a hundred
    // thousand of them, looked up by a set.
    QStringList keys;
    QSet<QString> seen;
    for (const QString& strCard : cards) {
        const QString strKey = CardNumberKey(strCard);
        if (!strKey.isEmpty() && !seen.contains(strKey)) {
            seen.insert(strKey);
            keys << strKey;
        }
    }
    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    for (qsizetype nFrom = 0; nFrom < keys.size(); nFrom += kChunk) {
        if (!ExecThreadSql(query, "SELECT K.CARD_KEY, K.OWNER_CODE FROM ACM_OWNER_CARD K WHERE K.CARD_KEY IN ("
                                      + SqlQuote::TextList(keys.mid(nFrom, kChunk)) + ")"))
            return false;
        while (query.next())
            pHolders->insert(query.value(0).toString(), query.value(1).toString());
    }
    return true;
}

bool CDataBase::ReadGrantDoors(int nDevice, const QStringList& owners, const QSet<QString>& sentOwners,
                               QHash<QString, CardGrant>* pGrants)
{
    pGrants->clear();
    const QString strDevice = QString::number(nDevice);
    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    // Every client's change tables, found on this thread's connection.
    QStringList otherDeviceTables, otherRoleTables;
    if (!ExecThreadSql(query, "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                              "AND LOWER(TABLE_NAME) REGEXP '^[0-9]+_(device|role)_right_change$' ORDER BY TABLE_NAME"))
        return false;
    const QString strOwnDevice = DeviceChangeTable();
    const QString strOwnRole = RoleChangeTable();
    while (query.next()) {
        const QString strName = query.value(0).toString();
        const QString strQuoted = SqlQuote::Identifier(strName);
        const bool bDevice = strName.toLower().contains(QLatin1String("_device_"));
        if (strQuoted.isEmpty() || strQuoted.compare(bDevice ? strOwnDevice : strOwnRole, Qt::CaseInsensitive) == 0)
            continue;
        (bDevice ? otherDeviceTables : otherRoleTables) << strQuoted;
    }

    // The role doors of the controller (a role door's code is the door's
    // place on its controller, as a download reads it), those being
    // withdrawn left out.
    QHash<QString, QList<int>> roleDoors;
    if (!ExecThreadSql(query, "SELECT ROLE_CODE, DOOR_CODE FROM ACM_ACCESS_ROLE_DOOR WHERE DEVICE_CODE = " + strDevice
                                  + " AND Oper_Type <> 3"))
        return false;
    while (query.next()) {
        const int nDoor = query.value(1).toInt();
        if (nDoor >= 0 && nDoor < kMaskDoors)
            roleDoors[query.value(0).toString()] << nDoor;
    }
    const QString strRoles = roleDoors.isEmpty() ? QString() : SqlQuote::TextList(roleDoors.keys());

    QHash<QString, DirectRow> direct;
    QHash<QString, RoleRow> roles;
    const auto readDirect = [&](const QString& strSql, int nRank) {
        if (!ExecThreadSql(query, strSql))
            return false;
        while (query.next()) {
            DirectRow& row = direct[query.value(0).toString()];
            if (nRank < row.nRank)
                continue;
            row.nRank = nRank;
            row.bPresent = query.value(3).toInt() != kOperDeleted;
            row.nMask = query.value(1).toInt();
            row.strTemplate = query.value(2).toString();
        }
        return true;
    };
    const auto readRole = [&](const QString& strSql, int nRank) {
        if (!ExecThreadSql(query, strSql))
            return false;
        while (query.next()) {
            RoleRow& row = roles[query.value(0).toString()];
            if (nRank < row.nRank)
                continue;
            row.nRank = nRank;
            row.strRole = query.value(1).toString();
            row.bPresent = query.value(3).toInt() != kOperDeleted && row.strRole.toInt() > 0;
            bool bOk = false;
            const int nTimeGroup = query.value(2).toString().trimmed().toInt(&bOk);
            row.nTimeGroup = bOk ? nTimeGroup : kNoRightTimeGroup;
        }
        return true;
    };
    const QString strDirectColumns = "SELECT OWNER_CODE, DOOR_CODE, TIME_TEMPLATE_ID, Oper_Type FROM ";
    const QString strRoleColumns = "SELECT OWNER_CODE, ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type FROM ";
    const auto readAll = [&](const QString& strOwnerCondition) {
        const QString strOf = " WHERE DEVICE_CODE = " + strDevice + strOwnerCondition;
        if (!readDirect(strDirectColumns + "ACM_ACCESS_DEVICE_RIGHT" + strOf, 0))
            return false;
        // Another client's row is taken once its download has sent it (its
        // base noted): the controller may have taken it already, its answer
        // not stored yet, and that download's end may have come before this
        // one wrote the card again.
        for (const QString& strTable : otherDeviceTables) {
            if (!readDirect(strDirectColumns + strTable + strOf + " AND (SyncOK = 1 OR BASE_RIGHT IS NOT NULL)", 1))
                return false;
        }
        // This client's rows are taken by its commit once confirmed; a row
        // whose person the running download has just sent is confirmed by
        // that download's answers, which may not be stored yet.
        QString strOwnTaken = " AND (SyncOK = 1";
        if (!sentOwners.isEmpty())
            strOwnTaken += " OR OWNER_CODE IN (" + SqlQuote::TextList(QStringList(sentOwners.cbegin(), sentOwners.cend())) + ")";
        if (!readDirect(strDirectColumns + strOwnDevice + strOf + strOwnTaken + ")", 2))
            return false;
        // Only roles with a door on the controller can grant there; a role
        // row of this client that withdraws one is read all the same.
        const QString strRoleOf = strRoles.isEmpty() ? QString() : " WHERE ROLE_CODE IN (" + strRoles + ")" + strOwnerCondition;
        if (!strRoleOf.isEmpty() && !readRole(strRoleColumns + "ACM_ACCESS_ROLE_RIGHT" + strRoleOf, 0))
            return false;
        // Another client's role row is taken once its download has sent it
        // (its base noted): that download's commit takes it as soon as one
        // controller confirms the person. A companion only carries the
        // committed role, read above.
        const QString strOtherRoleOf = " WHERE BASE_RIGHT IS NOT NULL AND Oper_Type <> 4" + strOwnerCondition;
        for (const QString& strTable : otherRoleTables) {
            if (!readRole(strRoleColumns + strTable + strOtherRoleOf, 1))
                return false;
        }
        // This client's companions carry the committed role as well: over
        // another client's sent row they would bring back the role it changes.
        return readRole(strRoleColumns + strOwnRole + " WHERE Oper_Type <> 4" + strOwnerCondition, 2);
    };
    if (owners.isEmpty()) {
        if (!readAll(QString()))
            return false;
    } else {
        for (qsizetype nFrom = 0; nFrom < owners.size(); nFrom += kChunk) {
            if (!readAll(" AND OWNER_CODE IN (" + SqlQuote::TextList(owners.mid(nFrom, kChunk)) + ")"))
                return false;
        }
    }

    // The doors each person is granted, merged as a card record merges them.
    QSet<QString> everyone;
    for (auto it = direct.cbegin(); it != direct.cend(); ++it)
        everyone.insert(it.key());
    for (auto it = roles.cbegin(); it != roles.cend(); ++it)
        everyone.insert(it.key());
    for (const QString& strOwner : everyone) {
        CardGrant grant;
        const RoleRow role = roles.value(strOwner);
        if (role.bPresent && role.nTimeGroup != kNoRightTimeGroup) {
            for (const int nDoor : roleDoors.value(role.strRole))
                grant.strTemplate.replace(2 * nDoor, 2, DoorPair(role.nTimeGroup));
        }
        const DirectRow right = direct.value(strOwner);
        if (right.bPresent) {
            for (int d = 0; d < kMaskDoors; ++d) {
                if (!((right.nMask >> (kMaskDoors - 1 - d)) & 1))
                    continue;
                QString strPair = right.strTemplate.mid(2 * d, 2).toUpper();
                bool bOk = false;
                strPair.toInt(&bOk, 16);
                grant.strTemplate.replace(2 * d, 2, strPair.size() == 2 && bOk ? strPair : QStringLiteral("FF"));
            }
        }
        for (int d = 0; d < kMaskDoors; ++d) {
            if (grant.strTemplate.mid(2 * d, 2) != QLatin1String("FF"))
                grant.nMask |= 1 << (kMaskDoors - 1 - d);
        }
        if (grant.nMask == 0)
            continue;
        pGrants->insert(strOwner, grant);
    }
    return true;
}

bool CDataBase::ReadCommittedGrants(int nDevice, const QStringList& owners, const QSet<QString>& sentOwners,
                                    QHash<QString, CardGrant>* pGrants)
{
    LastError().clear();
    pGrants->clear();
    // One snapshot for all the reads: another client's commit between them
    // (its sent row gone from its table, the committed row it replaced read
    // before) would show a revoked person granted.
    return RunInTransaction([&] { return ReadCommittedGrantsRows(nDevice, owners, sentOwners, pGrants); });
}

bool CDataBase::ReadCommittedGrantsRows(int nDevice, const QStringList& owners, const QSet<QString>& sentOwners,
                                        QHash<QString, CardGrant>* pGrants)
{
    pGrants->clear();
    QHash<QString, CardGrant> grants;
    if (!ReadGrantDoors(nDevice, owners, sentOwners, &grants))
        return false;
    const QStringList granted = grants.keys();
    // The card data of the persons granted something.
    for (qsizetype nFrom = 0; nFrom < granted.size(); nFrom += kChunk) {
        QHash<QString, ACCESSRIGHT> persons;
        if (!ReadRightPersons(SqlQuote::TextList(granted.mid(nFrom, kChunk)), "ACM_ACCESS_ROLE_RIGHT", &persons))
            return false;
        for (auto it = persons.cbegin(); it != persons.cend(); ++it) {
            CardGrant grant = grants.value(it.key());
            grant.person = it.value();
            grant.person.DEVICE_CODE = nDevice;
            grant.person.DOOR_CODE = grant.nMask;
            grant.person.TIME_TEMPLATE_ID = grant.strTemplate;
            pGrants->insert(it.key(), grant);
        }
    }
    return true;
}

bool CDataBase::ReadGrantedCards(int nDevice, QHash<QString, GrantDoorsAndCards>* pCards)
{
    LastError().clear();
    pCards->clear();
    // One snapshot, as ReadCommittedGrants.
    return RunInTransaction([&] { return ReadGrantedCardsRows(nDevice, pCards); });
}

bool CDataBase::ReadGrantedCardsRows(int nDevice, QHash<QString, GrantDoorsAndCards>* pCards)
{
    pCards->clear();
    QHash<QString, CardGrant> grants;
    if (!ReadGrantDoors(nDevice, {}, {}, &grants))
        return false;
    const QStringList granted = grants.keys();
    pCards->reserve(granted.size());
    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    // Only the card numbers: a controller can hold a hundred thousand
    // persons' cards, whose whole card data would be read for nothing.
    for (qsizetype nFrom = 0; nFrom < granted.size(); nFrom += kChunk) {
        if (!ExecThreadSql(query, "SELECT OWNER_CODE, CARD_NUMBER FROM acm_owner WHERE OWNER_CODE IN ("
                                      + SqlQuote::TextList(granted.mid(nFrom, kChunk)) + ")"))
            return false;
        while (query.next()) {
            const QString strOwner = query.value(0).toString();
            const CardGrant& grant = grants[strOwner];
            GrantDoorsAndCards& cards = (*pCards)[strOwner];
            cards.strCardNumbers = query.value(1).toString();
            cards.nMask = grant.nMask;
            cards.strTemplate = grant.strTemplate;
        }
    }
    return true;
}
