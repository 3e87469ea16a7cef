// Rights as edits: every grant, change, revocation and copy is written into this
// client's two change tables. The committed right tables change only when the
// controllers accepted a row (the commit) or when a right is read back from one.

#include "CDataBase.h"
#include "Language.h"
#include "Transaction.h"
#include "RightEncoding.h"
#include "SqlQuote.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
// A batch of right edits travels as one execution once it reaches this size.
const int kBatchFlushAbove = 100;
} // namespace

bool CDataBase::SaveRightChange(ACCESSRIGHT right, int nRightType)
{
    LastError().clear();
    return RunInTransaction([&] { return StoreRightChange(right, nRightType) && RevokesYieldTo({{right, nRightType}}); });
}

bool CDataBase::StoreRightChange(ACCESSRIGHT right, int nRightType)
{
    // An edited row is a change no controller has seen: a written mark left
    // from an earlier download would have the commit take it as written. A
    // removal a revoke left in this client's table becomes this edit.
    if (right.OLD_ROLE_CODE.isEmpty())
        right.OLD_ROLE_CODE = "-1";

    // An edit of the pending row (RIGHT_SOURCE 1) is stored whether or not the
    // row is still there: the right writer's commit may have taken it between
    // the editor's read and this save. An update that found no row would be
    // an edit reported saved and lost; the row is written again instead, as
    // a change not yet sent (no written mark, no base).
    QString strSql = RightChangeInsert(right, nRightType);
    if (right.RIGHT_SOURCE == 1) {
        if (nRightType == 1)
            strSql += " ON DUPLICATE KEY UPDATE ROLE_CODE = VALUES(ROLE_CODE), OLD_ROLE_CODE = VALUES(OLD_ROLE_CODE), "
                      "TIME_TEMPLATE_ID = VALUES(TIME_TEMPLATE_ID), Oper_Type = VALUES(Oper_Type), "
                      "RecNumber = VALUES(RecNumber), SyncOK = 0, BASE_RIGHT = NULL, BY_REVOKE = 0";
        else
            strSql += " ON DUPLICATE KEY UPDATE DOOR_CODE = VALUES(DOOR_CODE), "
                      "TIME_TEMPLATE_ID = VALUES(TIME_TEMPLATE_ID), Oper_Type = VALUES(Oper_Type), "
                      "RecNumber = VALUES(RecNumber), SyncOK = 0, BASE_RIGHT = NULL, BY_REVOKE = 0";
    }
    // A right for a person another client deleted after the editor read it
    // (or the file was read) is refused: no download writes a person who is
    // not stored, so the right would be reported saved, never reach a
    // controller and wait for whoever is given the code next. A role another
    // client deleted after the editor listed it is refused too: saved, the
    // person would hold a role that is gone and, once its number is given
    // again, the doors of a role no controller wrote for them. The person's
    // and the role's rows stay locked until the save is in, so a delete
    // waits for it (and then takes the right away with them).
    // A right on a controller another client deleted after the editor listed
    // it is refused alike: the delete took every pending row of the
    // controller, a row stored after it would be reported saved and then
    // dropped, or sent to whichever controller takes the number next.
    const bool bRoleGiven = nRightType == 1 && (right.Oper_Type == 1 || right.Oper_Type == 2) && right.DEVICE_CODE != 0;
    return RunInTransaction([&] {
        if (!RefuseMissingPersons({right.OWNER_CODE}))
            return false;
        if (nRightType == 0 && !RefuseMissingControllers({right.DEVICE_CODE}))
            return false;
        if (bRoleGiven) {
            const QString strRole = QString::number(right.DEVICE_CODE);
            if (!ExecMainSql("SELECT 1 FROM ACM_ACCESS_ROLE WHERE ROLE_CODE = " + strRole + " LOCK IN SHARE MODE"))
                return false;
            if (!MainQuery()->next()) {
                LastError() = TranslateToQString("No such role:") + strRole;
                return false;
            }
        }
        return ExecMainSql(strSql);
    });
}

bool CDataBase::RefuseMissingPersons(const QStringList& persons)
{
    // Each code compared as the person table compares codes; the persons'
    // rows (and the gaps of those missing) stay locked to the commit.
    QStringList codes;
    for (int i = 0; i < persons.size(); ++i)
        codes << QStringLiteral("SELECT %1 AS N, %2 AS CODE").arg(i).arg(SqlQuote::Text(persons[i]));
    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    if (!ExecThreadSql(query, "SELECT T.CODE, O.OWNER_CODE IS NULL FROM (" + codes.join(QStringLiteral(" UNION ALL "))
                                  + ") T LEFT JOIN ACM_owner O ON O.OWNER_CODE = T.CODE AND O.STATUS <> 0 ORDER BY T.N "
                                    "LOCK IN SHARE MODE"))
        return false;
    while (query.next()) {
        if (query.value(1).toInt() != 0) {
            LastError() = TranslateToQString("No such person:") + query.value(0).toString();
            return false;
        }
    }
    return true;
}

bool CDataBase::RefuseMissingControllers(const QList<int>& controllers)
{
    QStringList codes;
    for (int nCode : controllers)
        codes << QStringLiteral("SELECT %1 AS CODE").arg(nCode);
    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    if (!ExecThreadSql(query, "SELECT T.CODE FROM (" + codes.join(QStringLiteral(" UNION ")) + ") T LEFT JOIN "
                              "ACM_DEV_CONTROL C ON C.DEVICE_CODE = T.CODE WHERE C.DEVICE_CODE IS NULL ORDER BY T.CODE "
                              "LOCK IN SHARE MODE"))
        return false;
    QStringList missing;
    while (query.next())
        missing << query.value(0).toString();
    if (missing.isEmpty())
        return true;
    LastError() = TranslateToQString("No such controller:") + missing.join(',');
    return false;
}

bool CDataBase::SaveRightChanges(const std::vector<std::pair<ACCESSRIGHT, int>>& changes)
{
    LastError().clear();
    return RunInTransaction([&] {
        for (const auto& change : changes) {
            if (!StoreRightChange(change.first, change.second))
                return false;
        }
        return RevokesYieldTo(changes);
    });
}

bool CDataBase::RevokesYieldTo(const std::vector<std::pair<ACCESSRIGHT, int>>& edits)
{
    // The keys edited, persons a statement at most: a statement stays far
    // below the server's packet limit and finds its rows by the key.
    constexpr int kKeysPerStatement = 500;
    QStringList devicePairs, rolePersons;
    for (const auto& [right, nRightType] : edits) {
        if (nRightType == 1)
            rolePersons << SqlQuote::Text(right.OWNER_CODE);
        else
            devicePairs << QString("(O.OWNER_CODE = %1 AND O.DEVICE_CODE = %2)")
                               .arg(SqlQuote::Text(right.OWNER_CODE), QString::number(right.DEVICE_CODE));
    }
    rolePersons.removeDuplicates();
    devicePairs.removeDuplicates();
    QStringList deviceWhere, roleWhere;
    for (qsizetype nFrom = 0; nFrom < devicePairs.size(); nFrom += kKeysPerStatement)
        deviceWhere << devicePairs.mid(nFrom, kKeysPerStatement).join(" OR ");
    for (qsizetype nFrom = 0; nFrom < rolePersons.size(); nFrom += kKeysPerStatement)
        roleWhere << "O.OWNER_CODE IN (" + rolePersons.mid(nFrom, kKeysPerStatement).join(',') + ")";
    return RevokesYieldTo(deviceWhere, roleWhere);
}

bool CDataBase::RevokesYieldTo(const QStringList& deviceWhere, const QStringList& roleWhere)
{
    // A revoke of a person turns every row pending for the person, in every
    // client's tables, into a removal (MarkPersonsRemoved). When its download
    // fails the person stays, and those removals wait for their clients'
    // next downloads. An edit of the same right made since, by any client, is
    // the later word: a removal the revoke left in another client's table
    // must not be sent after it and take it away. Such a removal becomes a
    // companion (Oper_Type 4) carrying the committed right: no commit takes
    // it, and its client's next download drops it (and writes the pair only
    // should it be marked for rewriting).
    //
    // It keeps what tells of a sending of it that may still be on its way.
    // One not yet answered marks nothing any more (no stamp), but keeps a
    // base: a commit that takes this client's edit for the pair then marks
    // the pair for rewriting, as for any companion on its way. One its
    // controller confirmed already, not yet committed, counts as written
    // over: its commit marks the pair for rewriting, so that the controller,
    // which no longer holds the right, gets the database's right again.
    //
    // The statements pick the rows by the conditions (on alias O, which the
    // edit chose: its keys); the edit is this client's row of the key that
    // no revoke made and that is no companion.
    if (deviceWhere.isEmpty() && roleWhere.isEmpty())
        return true;
    QStringList deviceTables, roleTables;
    if (!ReadClientChangeTables(&deviceTables, &roleTables))
        return false;
    const QString D = DeviceChangeTable();
    const QString R = RoleChangeTable();
    QStringList statements;
    for (const QString& strTable : deviceTables) {
        if (strTable.compare(D, Qt::CaseInsensitive) == 0)
            continue;
        for (const QString& strWhere : deviceWhere)
            statements << QString("UPDATE %1 O JOIN %2 E ON E.OWNER_CODE = O.OWNER_CODE AND E.DEVICE_CODE = "
                                  "O.DEVICE_CODE LEFT JOIN ACM_ACCESS_DEVICE_RIGHT A ON A.OWNER_CODE = O.OWNER_CODE "
                                  "AND A.DEVICE_CODE = O.DEVICE_CODE SET O.Oper_Type = 4, "
                                  "O.DOOR_CODE = COALESCE(A.DOOR_CODE, 0), "
                                  "O.TIME_TEMPLATE_ID = COALESCE(A.TIME_TEMPLATE_ID, 'FFFFFFFF'), "
                                  "O.RecNumber = COALESCE(A.RecNumber, -1), O.BASE_RIGHT = COALESCE(O.BASE_RIGHT, %3), "
                                  "O.SEND_STAMP = IF(O.SyncOK = 1, O.SEND_STAMP, NULL), "
                                  "O.FULL_WRITES_BASE = IF(O.SyncOK = 1, %4, O.FULL_WRITES_BASE), O.BY_REVOKE = 0 "
                                  "WHERE O.BY_REVOKE = 1 AND E.BY_REVOKE = 0 AND E.Oper_Type <> 4 AND (%5)")
                              .arg(strTable, D, CommittedDeviceRightText("A"), QString::number(kWrittenOverFullWrites),
                                   strWhere);
    }
    // A role row: the committed role rides along with the person's device
    // rows as a companion; a person without a committed role needs none.
    for (const QString& strTable : roleTables) {
        if (strTable.compare(R, Qt::CaseInsensitive) == 0)
            continue;
        for (const QString& strWhere : roleWhere) {
            const QString strJoin = QString("%1 O JOIN %2 E ON E.OWNER_CODE = O.OWNER_CODE "
                                            "LEFT JOIN ACM_ACCESS_ROLE_RIGHT G ON G.OWNER_CODE = O.OWNER_CODE")
                                        .arg(strTable, R);
            const QString strPicked =
                QString("O.BY_REVOKE = 1 AND E.BY_REVOKE = 0 AND E.Oper_Type <> 4 AND (%1)").arg(strWhere);
            statements << QString("UPDATE %1 SET O.Oper_Type = 4, O.ROLE_CODE = G.ROLE_CODE, O.OLD_ROLE_CODE = -1, "
                                  "O.TIME_TEMPLATE_ID = G.TIME_TEMPLATE_ID, O.RecNumber = G.RecNumber, O.BY_REVOKE = 0 "
                                  "WHERE %2 AND G.OWNER_CODE IS NOT NULL")
                              .arg(strJoin, strPicked)
                       << QString("DELETE O FROM %1 WHERE %2 AND G.OWNER_CODE IS NULL").arg(strJoin, strPicked);
        }
    }
    // On the calling thread's connection: a batch stores on a thread of its own.
    QSqlQuery query(ThreadConnection());
    for (const QString& strSql : statements) {
        if (!ExecThreadSql(query, strSql))
            return false;
    }
    return true;
}

QString CDataBase::RightChangeInsert(const ACCESSRIGHT& right, int nRightType) const
{
    if (nRightType == 1) {
        // OLD_ROLE_CODE is written by the batch too: the download and the
        // companion rows find the doors of the role a person leaves through it.
        const QString strOldRole = right.OLD_ROLE_CODE.isEmpty() ? QString("-1") : right.OLD_ROLE_CODE;
        return QString(
                   "INSERT INTO %1 (OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) "
                   "VALUES (%2, %3, %4, %5, %6, %7)")
            .arg(RoleChangeTable(), SqlQuote::Text(right.OWNER_CODE), QString::number(right.DEVICE_CODE),
                 SqlQuote::Text(strOldRole), SqlQuote::Text(right.TIME_TEMPLATE_ID), QString::number(right.Oper_Type),
                 QString::number(right.RecNumber));
    }
    return QString(
               "INSERT INTO %1 (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) "
               "VALUES (%2, %3, %4, %5, %6, %7)")
        .arg(DeviceChangeTable(), SqlQuote::Text(right.OWNER_CODE), QString::number(right.DOOR_CODE),
             QString::number(right.DEVICE_CODE), SqlQuote::Text(right.TIME_TEMPLATE_ID),
             QString::number(right.Oper_Type), QString::number(right.RecNumber));
}

bool CDataBase::AddRightChangeToBatch(ACCESSRIGHT right, int nRightType)
{
    return QueueRightChange(RightChangeInsert(right, nRightType));
}

bool CDataBase::ModifyRightChangeToBatch(ACCESSRIGHT right, int nRightType)
{
    QString strSql;
    if (nRightType == 1)
        strSql = QString(
                     "UPDATE %1 SET Oper_Type = %2, TIME_TEMPLATE_ID = %3, RecNumber = %4, SyncOK = 0, "
                     "BASE_RIGHT = NULL WHERE OWNER_CODE = %5 AND ROLE_CODE = %6")
                     .arg(RoleChangeTable(), QString::number(right.Oper_Type), SqlQuote::Text(right.TIME_TEMPLATE_ID),
                          QString::number(right.RecNumber), SqlQuote::Text(right.OWNER_CODE),
                          QString::number(right.DEVICE_CODE));
    else
        strSql = QString(
                     "UPDATE %1 SET Oper_Type = %2, TIME_TEMPLATE_ID = %3, RecNumber = %4, SyncOK = 0, "
                     "BASE_RIGHT = NULL WHERE OWNER_CODE = %5 AND DEVICE_CODE = %6 AND DOOR_CODE = %7")
                     .arg(DeviceChangeTable(), QString::number(right.Oper_Type), SqlQuote::Text(right.TIME_TEMPLATE_ID),
                          QString::number(right.RecNumber), SqlQuote::Text(right.OWNER_CODE),
                          QString::number(right.DEVICE_CODE), QString::number(right.DOOR_CODE));
    return QueueRightChange(strSql);
}

bool CDataBase::QueueRightChange(const QString& strSql)
{
    m_pSqlList->append(strSql);
    if (m_pSqlList->size() > kBatchFlushAbove)
        return FlushRightChangeBatch();
    return true;
}

bool CDataBase::FlushRightChangeBatch()
{
    if (m_pSqlList->isEmpty())
        return true;

    // The queue is taken out whole before it runs. A batch that fails is rolled
    // back and dropped: the operator is told once, by this flush, and neither
    // does every later flush fail again with it nor do its edits, reported as
    // failed, reach the controllers with later ones.
    QString strBatch;
    for (const QString& strSql : *m_pSqlList)
        strBatch += strSql + ";\n";
    m_pSqlList->clear();

    // One transaction: a statement that fails part-way must not leave the
    // statements before it written.
    Transaction tx(this);
    if (!tx.Begin()) {
        LastError() = tx.ErrorText();
        return false;
    }
    if (!ExecMainSql(strBatch)) {
        tx.Rollback();
        return false;
    }
    if (!tx.Commit()) {
        LastError() = tx.ErrorText();
        return false;
    }
    return true;
}

bool CDataBase::CopyDoorRight(int nSourceDevice, int nSourceDoor, int nTargetDevice, int nTargetDoor)
{
    if (nSourceDevice == nTargetDevice && nSourceDoor == nTargetDoor)
        return true;
    const int nTargetMask = RightEncoding::DoorMask(nTargetDoor);
    const int nSourceMask = RightEncoding::DoorMask(nSourceDoor);
    LastError().clear();
    if (nTargetMask == 0 || nSourceMask == 0) {
        LastError() = TranslateToQString("Not a door number:")
                         + QString("%1, %2").arg(QString::number(nSourceDoor), QString::number(nTargetDoor));
        return false;
    }

    // Replaces the target door's pair of a template with the source door's pair.
    auto splice = [&](const QString& strBase, const QString& strSourceColumn) {
        return QString("CONCAT(LEFT(%1, %3 * 2), MID(%2, %4 * 2 + 1, 2), RIGHT(%1, 6 - %3 * 2))")
            .arg(strBase, strSourceColumn, QString::number(nTargetDoor), QString::number(nSourceDoor));
    };

    // Persons with no right at all on the target controller get a new row.
    const QString strNew =
        QString(
            "INSERT INTO %1 (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) "
            "SELECT B.OWNER_CODE, %2, %3, %4, 1, B.RecNumber FROM ACM_ACCESS_DEVICE_RIGHT B "
            "WHERE B.DEVICE_CODE = %5 AND B.DOOR_CODE & %6 = %6 "
            "AND NOT EXISTS (SELECT 1 FROM ACM_ACCESS_DEVICE_RIGHT C WHERE C.OWNER_CODE = B.OWNER_CODE AND "
            "C.DEVICE_CODE = %3) "
            "AND NOT EXISTS (SELECT 1 FROM %1 D WHERE D.OWNER_CODE = B.OWNER_CODE AND D.DEVICE_CODE = %3)")
            .arg(DeviceChangeTable(), QString::number(nTargetMask), QString::number(nTargetDevice),
                 splice("'FFFFFFFF'", "B.TIME_TEMPLATE_ID"), QString::number(nSourceDevice),
                 QString::number(nSourceMask));
    // Committed rights on the target controller that lack the door are widened.
    const QString strMerge =
        QString(
            "INSERT INTO %1 (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) "
            "SELECT A.OWNER_CODE, A.DOOR_CODE | %3, %2, %4, 1, A.RecNumber "
            "FROM ACM_ACCESS_DEVICE_RIGHT A JOIN ACM_ACCESS_DEVICE_RIGHT B ON B.OWNER_CODE = A.OWNER_CODE "
            "WHERE A.DEVICE_CODE = %2 AND A.DOOR_CODE & %3 = 0 AND B.DEVICE_CODE = %5 AND B.DOOR_CODE & %6 = %6 "
            "AND NOT EXISTS (SELECT 1 FROM %1 D WHERE D.OWNER_CODE = A.OWNER_CODE AND D.DEVICE_CODE = %2)")
            .arg(DeviceChangeTable(), QString::number(nTargetDevice), QString::number(nTargetMask),
                 splice("A.TIME_TEMPLATE_ID", "B.TIME_TEMPLATE_ID"), QString::number(nSourceDevice),
                 QString::number(nSourceMask));
    // Pending rows on the target controller take the door too; a pending delete
    // stays a delete.
    const QString strPending =
        QString(
            "UPDATE %1 A JOIN ACM_ACCESS_DEVICE_RIGHT B ON B.OWNER_CODE = A.OWNER_CODE "
            "SET A.DOOR_CODE = A.DOOR_CODE | %2, A.TIME_TEMPLATE_ID = %3 "
            "WHERE A.DEVICE_CODE = %4 AND B.DEVICE_CODE = %5 AND B.DOOR_CODE & %6 = %6")
            .arg(DeviceChangeTable(), QString::number(nTargetMask), splice("A.TIME_TEMPLATE_ID", "B.TIME_TEMPLATE_ID"),
                 QString::number(nTargetDevice), QString::number(nSourceDevice), QString::number(nSourceMask));
    // All three or none: a copy stopped half-way would send some persons the
    // door and not others, and a second try would skip those it reached.
    // Rows of the target controller this copy wrote are edits made now.
    // A target controller another client deleted is refused, as a right
    // saved for it is; its row stays locked until the copy is in.
    return RunInTransaction([&] {
        return RefuseMissingControllers({nTargetDevice}) && ExecMainSql(strNew) && ExecMainSql(strMerge)
               && ExecMainSql(strPending)
               && RevokesYieldTo({"O.DEVICE_CODE = " + QString::number(nTargetDevice)}, {});
    });
}

bool CDataBase::CopyStaffRight(QString strSourceOwner, QString strTargetOwner, int nSourceRole, int nTargetRole)
{
    if (strSourceOwner == strTargetOwner)
        return true;
    LastError().clear();
    const QString strSource = SqlQuote::Text(strSourceOwner);
    const QString strTarget = SqlQuote::Text(strTargetOwner);

    // The source's rights against what the target holds on each controller:
    // its pending change first (an edit or a copy not yet written, read and
    // locked here so that it is built on, never inserted twice), else its
    // committed right.
    const QString strRights =
        QString("SELECT P.DEVICE_CODE, P.TIME_TEMPLATE_ID, D.DOOR_CODE, D.TIME_TEMPLATE_ID, D.Oper_Type, D.RecNumber, "
                "Q.DOOR_CODE, Q.TIME_TEMPLATE_ID, Q.RecNumber FROM ACM_ACCESS_DEVICE_RIGHT P "
                "LEFT JOIN %1 D ON D.OWNER_CODE = %2 AND D.DEVICE_CODE = P.DEVICE_CODE "
                "LEFT JOIN ACM_ACCESS_DEVICE_RIGHT Q ON Q.OWNER_CODE = %2 AND Q.DEVICE_CODE = P.DEVICE_CODE "
                "WHERE P.OWNER_CODE = %3 FOR UPDATE")
            .arg(DeviceChangeTable(), strTarget, strSource);
    // The role change row of a pending one keeps the role the controllers hold.
    const QString strRole =
        QString("INSERT INTO %1 (OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) "
                "SELECT %2, ROLE_CODE, %3, TIME_TEMPLATE_ID, 2, -1 FROM ACM_ACCESS_ROLE_RIGHT WHERE OWNER_CODE = %4 "
                "ON DUPLICATE KEY UPDATE ROLE_CODE = VALUES(ROLE_CODE), TIME_TEMPLATE_ID = VALUES(TIME_TEMPLATE_ID), "
                "Oper_Type = 2, SyncOK = 0, BASE_RIGHT = NULL, BY_REVOKE = 0")
            .arg(RoleChangeTable(), strTarget, QString::number(nTargetRole), strSource);

    // All of it or none: a copy stopped half-way would leave the target with
    // some of the source's controllers, and a second try would skip them.
    return RunInTransaction([&] {
        if (!RefuseMissingPersons({strTargetOwner}) || !ExecMainSql(strRights))
            return false;
        std::vector<ACCESSRIGHT> changes;
        while (MainQuery()->next()) {
            const QSqlQuery& row = *MainQuery();
            ACCESSRIGHT right;
            right.OWNER_CODE = strTargetOwner;
            right.DEVICE_CODE = row.value(0).toInt();
            const QString strSourceTemplate = row.value(1).toString();
            const bool bPending = !row.isNull(4);
            const bool bPendingHolds = bPending && row.value(4).toInt() != 3;
            const bool bCommitted = !row.isNull(6);
            // A pending withdrawal leaves nothing to build on: the source's
            // right replaces it.
            const int nMask = bPendingHolds ? row.value(2).toInt() : (bPending ? 0 : row.value(6).toInt());
            const QString strTemplate =
                bPendingHolds ? row.value(3).toString() : (bPending ? QString() : row.value(7).toString());
            if (!bPendingHolds && (bPending || !bCommitted)) {
                if (!RightEncoding::MergeTemplates(0, QStringLiteral("FFFFFFFF"), strSourceTemplate, right.DOOR_CODE,
                                                   right.TIME_TEMPLATE_ID))
                    continue;
            } else if (!RightEncoding::MergeTemplates(nMask, strTemplate, strSourceTemplate, right.DOOR_CODE,
                                                      right.TIME_TEMPLATE_ID)) {
                continue;
            }
            right.Oper_Type = bPendingHolds && row.value(4).toInt() != 1 ? 2 : 1;
            right.RecNumber = bPending ? row.value(5).toLongLong() : (bCommitted ? row.value(8).toLongLong() : -1);
            right.RIGHT_SOURCE = 1;
            changes.push_back(right);
        }
        std::vector<std::pair<ACCESSRIGHT, int>> edits;
        for (const ACCESSRIGHT& right : changes) {
            if (!StoreRightChange(right, 0))
                return false;
            edits.push_back({right, 0});
        }
        if (nSourceRole > 0 && nSourceRole != nTargetRole) {
            if (!ExecMainSql(strRole))
                return false;
            // The target's role row, should the source hold a role to give.
            if (MainQuery()->numRowsAffected() > 0) {
                ACCESSRIGHT role;
                role.OWNER_CODE = strTargetOwner;
                edits.push_back({role, 1});
            }
        }
        return RevokesYieldTo(edits);
    });
}
