// The commit of written rights. What a controller confirmed is folded into the
// committed right tables, the per-person summaries follow, and the settled
// rows leave the change tables; a row no controller confirmed (its controller
// offline, out of service or not reached) stays pending for the next download.
//
// A controller holds exactly what the database grants, also with several
// clients on one database, each with its own change tables:
//
// - A controller answers per person: it confirmed the person's whole card
//   record, the direct right on it and the role together. Before a download
//   every (person, controller) that is to be written gets a device row
//   (PrepareChangedRights), so each answer marks exactly one row, and every
//   row sent records the committed right it was sent against (BASE_RIGHT).
// - A confirmed row is folded in only when the committed right is still the
//   one it was sent against. Otherwise another client committed a right of
//   that person and controller meanwhile; which of the two writes the
//   controller kept is unknown, so this row is dropped and the pair is marked
//   for rewriting (ACM_ACCESS_RIGHT_REWRITE).
// - A card record carries the doors of the person's role as they were when
//   the row was sent (ROLE_DOORS_BASE): when the role's doors have changed
//   since, or the role is gone, a confirmation of it is out of date; its
//   direct right is folded in and the pair is marked for rewriting. So is a
//   confirmation from a controller that a full download (of any client) has
//   written since the row was sent (FULL_WRITES_BASE): it wrote the committed
//   rights over the row. A download of changes by another client may write
//   over the row the same way (a companion carries the committed right): its
//   commit marks such confirmed rows of other clients as written over.
// - A pending role row is taken as written when at least one controller
//   confirmed its person in this batch (or when no enabled controller has a
//   door of it): then the role holds in the database, and every controller it
//   concerns that did not confirm is marked for rewriting. A role row that is
//   stale is dropped, and every controller it concerns is marked: it may have
//   been written where no answer tells (still on its way, or its companion
//   gone with a commit that ran while the download did).
// - The rewrite marks are shared: the next download of changes by any client
//   writes the committed right of each marked pair, and the commit after it
//   clears the marks its controllers confirmed. So after any interleaving of
//   edits, downloads and commits of several clients, one more download by
//   either leaves every reachable controller equal to the database. When two
//   clients change one right at once, the one whose commit comes first wins;
//   the other's edit is dropped at its commit.
// - A change of a role's doors holds at once (the downloads write the doors
//   a role holds, the marks aside) and marks every person of the role on the
//   controllers of those doors for rewriting (ModifyRoleDoors). The door's
//   mark (Oper_Type 1 or 3) is settled by the commit of any client once no
//   role row of the role is pending in any client's change tables. Until then
//   the mark keeps the door's controller among those a role row concerns.
// - A controller out of service is written by no download, but its persons
//   are not forgotten: a role taken as written marks it for rewriting like
//   any controller that did not confirm, and the mark waits until the
//   controller is back in service.
//
// The commit is one transaction. Were it to stop half-way, the change tables
// could be emptied with their merge undone, and rows a controller accepted would
// be lost for good; so any failing statement rolls the whole commit back and
// the change rows wait for the next commit (at the latest, the next start).
// That is also why the change tables are emptied with DELETE: TRUNCATE would
// commit everything before it on its own.

#include "CDataBase.h"
#include "Transaction.h"
#include "SqlQuote.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Decisions the commit writes into SyncOK before it merges anything.
// Device rows: kSettled confirmed and matching the database; kWrittenStale
// confirmed but no longer the committed right (dropped, pair rewritten);
// kWrittenRoleBehind confirmed, its direct right folded in, but the role it
// carried is not the one the database keeps (pair rewritten).
// Role rows: kSettled taken as written (companions: still the committed role);
// kWrittenStale dropped; 0 pending.
const QString kSettled = QStringLiteral("1");
const QString kWrittenStale = QStringLiteral("2");
const QString kWrittenRoleBehind = QStringLiteral("3");
// The base of full writes of a confirmed row that another client's download
// wrote over.
const QString kWrittenOver = QString::number(CDataBase::kWrittenOverFullWrites);

}  // namespace

QString CDataBase::DeviceChangeTable() const
{
    return SqlQuote::Identifier(m_strDeviceRightChangeTable);
}

QString CDataBase::RoleChangeTable() const
{
    return SqlQuote::Identifier(m_strRoleRightChangeTable);
}

void CDataBase::CommitStatement(Transaction& tx, const QString& strSql, bool& bOk)
{
    // Once the transaction is lost every further statement would fail with the
    // same report: one is enough.
    if (tx.Lost()) {
        bOk = false;
        return;
    }
    // On the calling thread's connection: the commit at the end of a download
    // runs on a thread of its own, the one at start-up on the window's.
    QSqlQuery query(ThreadConnection());
    if (!ExecThreadSql(query, strSql, ErrorMode::Append))
        bOk = false;
}

int CDataBase::CommitRoleRightChanges()
{
    // Role rows are taken as written person by person, by what the controllers
    // confirmed, never for a whole batch: both commits are one.
    return CommitRightChanges();
}

int CDataBase::CommitRightChanges()
{
    return CommitRightChanges({});
}

int CDataBase::CommitRightChanges(const std::function<bool(int nDone, int nTotal)>& progress)
{
    // A commit that lost to a deadlock (the right writer's thread and the
    // window's commit meet on the same rows) stored nothing: it runs again
    // whole, a few times at most.
    constexpr int kRuns = 3;
    for (int nRun = 1;; ++nRun) {
        // A text left by an earlier call must not make this commit report failure.
        LastError().clear();
        Transaction tx(this);
        if (!tx.Begin()) {
            LastError() = tx.ErrorText();
            return 0;
        }
        bool bOk = true;
        RunRightCommit(tx, bOk, progress);
        const int nResult = FinishRightCommit(tx, bOk);
        if (nResult == 1 || nRun == kRuns || !tx.Outermost() || !tx.RunAgain())
            return nResult;
    }
}

void CDataBase::RunRightCommit(Transaction& tx, bool& bOk, const std::function<bool(int, int)>& progress)
{
    const QString R = RoleChangeTable();
    const QString D = DeviceChangeTable();
    const QString W = "ACM_ACCESS_RIGHT_REWRITE";
    QStringList pendingElsewhere, deviceTables, roleTables;
    if (!ReadRolesPendingElsewhere(&pendingElsewhere) || !ReadClientChangeTables(&deviceTables, &roleTables)) {
        bOk = false;
        return;
    }
    // The statements are gathered first, so that the progress knows their number.
    QStringList statements;
    auto run = [&](const QString& strSql) { statements << strSql; };

    // --- A controller another client deleted meanwhile keeps no right: what
    // it confirmed is gone with it, and a controller that takes its number
    // later never got it. A change saved for it after its delete (the editor
    // read the right before) can never be written: it goes too, or it would
    // stay pending for good.
    run(QString("DELETE X FROM %1 X WHERE NOT EXISTS (SELECT 1 FROM acm_dev_control C "
                "WHERE C.DEVICE_CODE = X.DEVICE_CODE)")
            .arg(D));

    // --- What this client's download wrote to a controller may have gone
    // over what another client's row had written there for the same person.
    // Which came last is unknown. A confirmed row of the other client is
    // weighed at its commit as one a full download wrote over: its right is
    // folded in and the pair rewritten. An answer to a sending of it still on
    // its way marks nothing (no stamp); the row goes out again. Should the
    // other client commit first instead, this client's rows are seen as
    // stale by their base.
    for (const QString& strTable : deviceTables) {
        if (strTable.compare(D, Qt::CaseInsensitive) == 0)
            continue;
        run(QString("UPDATE %1 O JOIN %2 X ON X.OWNER_CODE = O.OWNER_CODE AND X.DEVICE_CODE = O.DEVICE_CODE "
                    "SET O.FULL_WRITES_BASE = IF(O.SyncOK = 1, %3, O.FULL_WRITES_BASE), "
                    "O.SEND_STAMP = IF(O.SyncOK = 1, O.SEND_STAMP, NULL) "
                    "WHERE X.SyncOK = 1 AND (O.SyncOK = 1 OR O.SEND_STAMP IS NOT NULL)")
                .arg(strTable, D, kWrittenOver));
    }

    // --- Every controller whose confirmation this commit takes counts it, and
    // its row stays locked to the end: a full download ending meanwhile waits,
    // so the count of full writes read below is the last one (NoteFullRightWrite).
    run(QString("UPDATE acm_dev_control C SET C.RIGHT_COMMITS = C.RIGHT_COMMITS + 1 WHERE EXISTS (SELECT 1 FROM %1 X "
                "WHERE X.DEVICE_CODE = C.DEVICE_CODE AND X.SyncOK = 1)")
            .arg(D));

    // --- What each row amounts to, against the committed rights as they are now.
    run(QString("UPDATE %1 Q LEFT JOIN ACM_ACCESS_ROLE_RIGHT G ON G.OWNER_CODE = Q.OWNER_CODE SET Q.SyncOK = CASE "
                "WHEN Q.BASE_RIGHT IS NOT NULL AND Q.BASE_RIGHT <> %3 THEN %4 "
                "WHEN Q.Oper_Type = 4 THEN %5 "
                // Confirmed entries of a row edited since they were sent carried the row before the edit.
                "WHEN EXISTS (SELECT 1 FROM %2 E WHERE E.OWNER_CODE = Q.OWNER_CODE AND E.SyncOK = 1) "
                "THEN IF(Q.BASE_RIGHT IS NULL, 0, %5) "
                "WHEN NOT EXISTS (SELECT 1 FROM acm_dev_control C JOIN ACM_ACCESS_ROLE_DOOR T "
                "ON T.DEVICE_CODE = C.DEVICE_CODE WHERE C.ENABLE = 1 AND %6) THEN %5 "
                "ELSE 0 END")
            .arg(R, D, CommittedRoleRightText("G"), kWrittenStale, kSettled, RoleRowConcerns()));
    run(QString("UPDATE %1 X LEFT JOIN ACM_ACCESS_DEVICE_RIGHT A ON A.OWNER_CODE = X.OWNER_CODE "
                "AND A.DEVICE_CODE = X.DEVICE_CODE SET X.SyncOK = CASE "
                "WHEN X.BASE_RIGHT IS NOT NULL AND X.BASE_RIGHT <> %3 THEN %4 "
                "WHEN EXISTS (SELECT 1 FROM %2 Q WHERE Q.OWNER_CODE = X.OWNER_CODE AND Q.SyncOK <> %5) THEN %6 "
                // The card record carried the role's doors as they were when
                // it was sent: changed since, the controller is rewritten.
                "WHEN EXISTS (SELECT 1 FROM %2 Q WHERE Q.OWNER_CODE = X.OWNER_CODE AND Q.ROLE_DOORS_BASE IS NOT NULL "
                "AND Q.ROLE_DOORS_BASE <> %7) THEN %6 "
                // A full download wrote the controller after this row, or
                // may be writing it still (its count odd: its end not noted).
                "WHEN X.FULL_WRITES_BASE IS NOT NULL AND (X.FULL_WRITES_BASE <> COALESCE(%8, X.FULL_WRITES_BASE) "
                "OR MOD(COALESCE(%8, 0), 2) = 1) THEN %6 "
                "ELSE %5 END WHERE X.SyncOK = 1")
            .arg(D, R, CommittedDeviceRightText("A"), kWrittenStale, kSettled, kWrittenRoleBehind,
                 RoleDoorsText("Q"), FullWritesText("X")));

    // --- The controllers that may hold something else than the database will.
    run(QString("INSERT IGNORE INTO %1 (OWNER_CODE, DEVICE_CODE) SELECT OWNER_CODE, DEVICE_CODE FROM %2 "
                "WHERE SyncOK IN (%3, %4)")
            .arg(W, D, kWrittenStale, kWrittenRoleBehind));
    run(QString("INSERT IGNORE INTO %1 (OWNER_CODE, DEVICE_CODE) SELECT K.OWNER_CODE, K.DEVICE_CODE FROM (%2) K "
                "WHERE NOT EXISTS (SELECT 1 FROM %3 E WHERE E.OWNER_CODE = K.OWNER_CODE "
                "AND E.DEVICE_CODE = K.DEVICE_CODE AND E.SyncOK = %4)")
            .arg(W, ConcernedControllers(QString("Q.SyncOK = %1").arg(kSettled), true), D, kSettled));
    // A stale role row went out (it has a base) and may have been written on
    // any controller it concerns, also where no answer of it is left to tell:
    // one still on its way, or one whose companion an earlier commit of this
    // client dropped while the download ran. They are all rewritten.
    run(QString("INSERT IGNORE INTO %1 (OWNER_CODE, DEVICE_CODE) SELECT K.OWNER_CODE, K.DEVICE_CODE FROM (%2) K")
            .arg(W, ConcernedControllers(QString("Q.SyncOK = %1").arg(kWrittenStale), true)));
    run(QString("DELETE W FROM %1 W JOIN %2 E ON E.OWNER_CODE = W.OWNER_CODE AND E.DEVICE_CODE = W.DEVICE_CODE "
                "WHERE E.SyncOK = %3")
            .arg(W, D, kSettled));
    // A companion of another client for a pair this commit takes went out
    // with the committed right of its time, and may have been written over
    // this client's row; its answer marks nothing now (its stamp went above).
    // That client's next download drops it unanswered and makes companions
    // only for marked pairs: the pair stays marked, so that one more download
    // writes it as the database has it.
    // So may a row of another client that its controller confirmed: that
    // client may send it again before it commits (a download of changes
    // takes its confirmations back), and the mark lets the next download of
    // either client write the pair as the database has it.
    for (const QString& strTable : deviceTables) {
        if (strTable.compare(D, Qt::CaseInsensitive) == 0)
            continue;
        run(QString("INSERT IGNORE INTO %1 (OWNER_CODE, DEVICE_CODE) SELECT O.OWNER_CODE, O.DEVICE_CODE FROM %2 O "
                    "JOIN %3 X ON X.OWNER_CODE = O.OWNER_CODE AND X.DEVICE_CODE = O.DEVICE_CODE WHERE X.SyncOK <> 0 "
                    "AND (O.SyncOK = 1 OR (O.Oper_Type = 4 AND O.SyncOK = 0 AND O.SEND_STAMP IS NULL "
                    "AND O.BASE_RIGHT IS NOT NULL))")
                .arg(W, strTable, D));
    }

    // --- Roles taken as written.
    run("UPDATE   ACM_OWNER_EXIT," + R
        + " R SET ACM_OWNER_EXIT.ROLE_CODE = R.ROLE_CODE ,    ACM_OWNER_EXIT.ROLE_TIME_ID = "
          "R.TIME_TEMPLATE_ID         WHERE  ACM_OWNER_EXIT.OWNER_CODE  = R.OWNER_CODE AND R.Oper_Type <3 "
          "AND R.SyncOK= 1 ");
    run("UPDATE   ACM_OWNER_EXIT," + R
        + " R SET ACM_OWNER_EXIT.ROLE_CODE = 0 ,    ACM_OWNER_EXIT.ROLE_TIME_ID = ''         WHERE  "
          "ACM_OWNER_EXIT.OWNER_CODE  = R.OWNER_CODE AND R.Oper_Type = 3 AND R.SyncOK= 1 ");
    run("UPDATE   ACM_OWNER_EXIT A  SET A.DOOR_RIGHT_DOOR = ''   WHERE   NOT EXISTS (select OWNER_CODE from "
        "ACM_ACCESS_DEVICE_RIGHT B WHERE a.OWNER_CODE = B.OWNER_CODE) ");
    run("delete from ACM_ACCESS_ROLE_RIGHT     WHERE EXISTS (select OWNER_CODE FROM " + R
        + " where     ACM_ACCESS_ROLE_RIGHT.OWNER_CODE= " + R + ".OWNER_CODE AND  " + R + ".Oper_Type =3   AND " + R
        + ".SyncOK = 1)    ");
    // A companion taken as written is the committed role itself: it passes on
    // the record number the controllers gave the card.
    run("UPDATE ACM_ACCESS_ROLE_RIGHT," + R + "   SET ACM_ACCESS_ROLE_RIGHT.ROLE_CODE = " + R
        + ".ROLE_CODE,    ACM_ACCESS_ROLE_RIGHT.TIME_TEMPLATE_ID = " + R
        + ".TIME_TEMPLATE_ID,    ACM_ACCESS_ROLE_RIGHT.RecNumber = " + R
        + ".RecNumber    WHERE    ACM_ACCESS_ROLE_RIGHT.OWNER_CODE= " + R + ".OWNER_CODE AND  " + R
        + ".Oper_Type <> 3   AND " + R + ".SyncOK = 1   ");
    // A role row not taken as written still carries the record number the
    // controller gave the person's card.
    run("UPDATE ACM_ACCESS_ROLE_RIGHT," + R + "   SET  ACM_ACCESS_ROLE_RIGHT.RecNumber = " + R
        + ".RecNumber    WHERE    ACM_ACCESS_ROLE_RIGHT.OWNER_CODE= " + R + ".OWNER_CODE AND  " + R
        + ".Oper_Type <> 3   AND " + R + ".SyncOK = 0  AND " + R + ".RecNumber != -1 ");
    run("INSERT INTO    ACM_ACCESS_ROLE_RIGHT(OWNER_CODE,ROLE_CODE,TIME_TEMPLATE_ID,Oper_Type,RecNumber)    "
        "SELECT OWNER_CODE,ROLE_CODE,TIME_TEMPLATE_ID,0,RecNumber FROM  "
        + R + "   WHERE    " + R + ".Oper_Type NOT IN (3, 4) AND  " + R
        + ".SyncOK = 1     ON DUPLICATE KEY UPDATE      ACM_ACCESS_ROLE_RIGHT.RecNumber = " + R + ".RecNumber  ");

    // --- Device rights: a written deletion removes the person's whole right on
    // the controller, whatever its mask; written changes and additions are
    // upserted; a companion passes on its record number only.
    const QString strWritten = QString(" IN (%1, %2) ").arg(kSettled, kWrittenRoleBehind);
    run("delete from ACM_ACCESS_DEVICE_RIGHT     WHERE EXISTS (select OWNER_CODE FROM " + D
        + " where    ACM_ACCESS_DEVICE_RIGHT.OWNER_CODE=" + D + ".OWNER_CODE AND  ACM_ACCESS_DEVICE_RIGHT.DEVICE_CODE="
        + D + ".DEVICE_CODE AND " + D + ".Oper_Type =3   AND " + D + ".SyncOK" + strWritten + ")    ");
    for (const char* strOperType : {"2", "1"}) {
        run("INSERT INTO   ACM_ACCESS_DEVICE_RIGHT(OWNER_CODE,DOOR_CODE, DEVICE_CODE,TIME_TEMPLATE_ID,Oper_Type,"
            "RecNumber)    SELECT OWNER_CODE,DOOR_CODE,DEVICE_CODE,TIME_TEMPLATE_ID,0,RecNumber FROM "
            + D + "   WHERE   " + D + ".Oper_Type = " + strOperType + "  AND " + D + ".SyncOK" + strWritten
            + "     ON DUPLICATE KEY UPDATE    ACM_ACCESS_DEVICE_RIGHT.DOOR_CODE =" + D
            + ".DOOR_CODE,   ACM_ACCESS_DEVICE_RIGHT.TIME_TEMPLATE_ID =" + D
            + ".TIME_TEMPLATE_ID,   ACM_ACCESS_DEVICE_RIGHT.RecNumber =" + D + ".RecNumber  ");
    }
    run(QString("UPDATE ACM_ACCESS_DEVICE_RIGHT A JOIN %1 X ON X.OWNER_CODE = A.OWNER_CODE "
                "AND X.DEVICE_CODE = A.DEVICE_CODE SET A.RecNumber = X.RecNumber WHERE X.Oper_Type = 4 "
                "AND X.SyncOK %2 AND X.RecNumber <> -1")
            .arg(D, strWritten));
    // The right summary of every person with a written device row.
    run("UPDATE   ACM_OWNER_EXIT A , (select   OWNER_CODE, GROUP_CONCAT(CONCAT(TIME_TEMPLATE_ID,':', "
        "DEVICE_CODE,':',DOOR_CODE)   ORDER BY DEVICE_CODE   SEPARATOR ',')  CONCAT_RIGHT FROM "
        "ACM_ACCESS_DEVICE_RIGHT   WHERE EXISTS (SELECT 1 FROM "
        + D + "  O WHERE O.OWNER_CODE = ACM_ACCESS_DEVICE_RIGHT.OWNER_CODE  AND O.SyncOK" + strWritten
        + ")  GROUP BY OWNER_CODE)   B SET A.DOOR_RIGHT_DOOR = B.CONCAT_RIGHT   WHERE  A.OWNER_CODE  = B.OWNER_CODE  ");
    run("UPDATE   ACM_OWNER_EXIT A , (select   OWNER_CODE,  '' CONCAT_RIGHT FROM " + D + "  H WHERE  H.SyncOK"
        + strWritten
        + "AND NOT   EXISTS (SELECT 1 FROM ACM_ACCESS_DEVICE_RIGHT  O WHERE "
          "O.OWNER_CODE = H.OWNER_CODE   )  GROUP BY OWNER_CODE)   B SET A.DOOR_RIGHT_DOOR = "
          "B.CONCAT_RIGHT   WHERE  A.OWNER_CODE  = B.OWNER_CODE  ");
    run("UPDATE   ACM_OWNER A , (select   OWNER_CODE FROM " + D + "  H WHERE  H.SyncOK" + strWritten
        + "AND NOT   EXISTS (SELECT 1 FROM ACM_ACCESS_DEVICE_RIGHT  O WHERE "
          "O.OWNER_CODE = H.OWNER_CODE   )  )   B SET A. OWNER_ACCESS_RIGHT_STATE =2    WHERE  "
          "A.OWNER_CODE  = B.OWNER_CODE  ");

    // --- What is settled leaves the change tables; companions are made anew
    // by the next download. A companion no controller has answered yet may
    // still be on its way (a commit runs while its download does), and may
    // reach its controller after another client's row for the pair: it stays
    // until this client's next download, without its stamp (its answer marks
    // nothing): the commit taking that row keeps the pair marked, a revoke of
    // the person makes it a removal, and a delete of the person queues the
    // person's cards for the controller.
    run(QString("DELETE FROM %1 WHERE SyncOK <> 0 OR Oper_Type = 4").arg(R));
    run(QString("UPDATE %1 SET SEND_STAMP = NULL WHERE SyncOK = 0 AND Oper_Type = 4").arg(D));
    run(QString("DELETE FROM %1 WHERE SyncOK <> 0").arg(D));

    // --- Role-door marks, whoever made them, once no role row they concern
    // is pending in any client's change tables: a client that made a mark
    // and is gone would otherwise leave it for good.
    QString strSettleable =
        QString("NOT EXISTS (SELECT 1 FROM %1 Q LEFT JOIN ACM_ACCESS_ROLE_RIGHT G "
                "ON G.OWNER_CODE = Q.OWNER_CODE WHERE Q.ROLE_CODE = T.ROLE_CODE OR Q.OLD_ROLE_CODE = T.ROLE_CODE "
                "OR G.ROLE_CODE = T.ROLE_CODE)")
            .arg(R);
    if (!pendingElsewhere.isEmpty())
        strSettleable += QString(" AND T.ROLE_CODE NOT IN (%1)").arg(pendingElsewhere.join(','));
    run("UPDATE ACM_ACCESS_ROLE_DOOR T SET T.Oper_Type = 0, T.CHANGE_CLIENT = NULL WHERE T.Oper_Type = 1 AND "
        + strSettleable);
    run("DELETE T FROM ACM_ACCESS_ROLE_DOOR T WHERE T.Oper_Type = 3 AND " + strSettleable);
    run(" select fSyncRoleInfoToDoor();   ");

    // Cards queued for a controller that is gone have nothing left to leave.
    run("DELETE Q FROM ACM_CARD_REMOVAL Q LEFT JOIN acm_dev_control C ON C.DEVICE_CODE = Q.DEVICE_CODE "
        "WHERE C.DEVICE_CODE IS NULL");
    // Marks of persons or controllers that are gone have nothing left to write.
    run(QString("DELETE W FROM %1 W LEFT JOIN acm_owner O ON O.OWNER_CODE = W.OWNER_CODE LEFT JOIN acm_dev_control C "
                "ON C.DEVICE_CODE = W.DEVICE_CODE WHERE O.OWNER_CODE IS NULL OR C.DEVICE_CODE IS NULL")
            .arg(W));

    for (int i = 0; i < statements.size(); ++i) {
        if (progress && !progress(i, int(statements.size()))) {
            bOk = false;
            return;
        }
        CommitStatement(tx, statements.at(i), bOk);
    }
}

QString CDataBase::RoleRowConcerns()
{
    // Whether the role door T (of an enabled controller C) concerns the
    // pending role row Q of a person whose committed role right is G (a LEFT
    // JOIN): a door of the new, the old or the committed role, marked or not.
    // A row that keeps the role as it is rewrites the person (a new card, say)
    // on every controller of the role.
    return "(T.ROLE_CODE = Q.ROLE_CODE OR T.ROLE_CODE = Q.OLD_ROLE_CODE OR T.ROLE_CODE = G.ROLE_CODE)";
}

int CDataBase::FinishRightCommit(Transaction& tx, bool bOk)
{
    if (!bOk) {
        tx.Rollback();
        return 0;
    }
    if (!tx.Commit()) {
        LastError() += tx.ErrorText();
        return 0;
    }
    return LastError().isEmpty() ? 1 : 0;
}
