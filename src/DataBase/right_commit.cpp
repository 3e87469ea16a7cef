// The commit of written rights: what the controllers accepted (SyncOK 1) goes
// into the committed right tables, the per-person summaries follow, and the
// accepted rows and the companion rows leave the change tables. A row no
// controller accepted (its controller offline, out of service or not reached)
// stays pending for the next download, and so do the role-door marks a batch
// with errors did not settle: an edit is never lost because a controller could
// not be reached.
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
    if (!ExecMainSql(strSql, ErrorMode::Append))
        bOk = false;
}

int CDataBase::CommitRoleRightChanges()
{
    LastError().clear();
    Transaction tx(this);
    if (!tx.Begin()) {
        LastError() = tx.ErrorText();
        return 0;
    }
    const QString R = RoleChangeTable();
    const QString D = DeviceChangeTable();
    bool bOk = true;
    // No error in the batch: every role change counts as written.
    CommitStatement(tx, "UPDATE " + R + " SET  SyncOK= 1    WHERE  SyncOK = 0 ", bOk);
    CommitStatement(tx,
                    "UPDATE   ACM_OWNER_EXIT," + R
                        + " R SET ACM_OWNER_EXIT.ROLE_CODE = R.ROLE_CODE ,    ACM_OWNER_EXIT.ROLE_TIME_ID = "
                          "R.TIME_TEMPLATE_ID         WHERE  ACM_OWNER_EXIT.OWNER_CODE  = R.OWNER_CODE AND R.Oper_Type <3 "
                          "AND R.SyncOK= 1 ",
                    bOk);
    CommitStatement(tx,
                    "UPDATE   ACM_OWNER_EXIT," + R
                        + " R SET ACM_OWNER_EXIT.ROLE_CODE = 0 ,    ACM_OWNER_EXIT.ROLE_TIME_ID = ''         WHERE  "
                          "ACM_OWNER_EXIT.OWNER_CODE  = R.OWNER_CODE AND R.Oper_Type = 3 AND R.SyncOK= 1 ",
                    bOk);
    CommitStatement(tx, "UPDATE ACM_ACCESS_ROLE_DOOR    SET  Oper_Type = 0    WHERE   Oper_Type  != 3 ", bOk);
    CommitStatement(tx, "delete from  ACM_ACCESS_ROLE_DOOR    WHERE   Oper_Type  = 3 ", bOk);
    CommitStatement(tx, " select fSyncRoleInfoToDoor();   ", bOk);
    CommitStatement(tx, "delete from " + R + "  WHERE  " + R + ".Oper_Type =4     ", bOk);
    CommitStatement(tx, "delete from " + D + "  WHERE  " + D + ".Oper_Type =4     ", bOk);
    RunRightCommit(tx, bOk);
    return FinishRightCommit(tx, bOk);
}

int CDataBase::CommitRightChanges()
{
    // A text left by an earlier call must not make this commit report failure.
    LastError().clear();
    Transaction tx(this);
    if (!tx.Begin()) {
        LastError() = tx.ErrorText();
        return 0;
    }
    bool bOk = true;
    RunRightCommit(tx, bOk);
    return FinishRightCommit(tx, bOk);
}

void CDataBase::RunRightCommit(Transaction& tx, bool& bOk)
{
    const QString R = RoleChangeTable();
    const QString D = DeviceChangeTable();

    CommitStatement(tx, "delete from " + R + "  WHERE  " + R + ".Oper_Type =4     ", bOk);
    CommitStatement(tx,
                    "UPDATE   ACM_OWNER_EXIT A  SET A.DOOR_RIGHT_DOOR = ''   WHERE   NOT EXISTS (select OWNER_CODE from "
                    "ACM_ACCESS_DEVICE_RIGHT B WHERE a.OWNER_CODE = B.OWNER_CODE) ",
                    bOk);
    CommitStatement(tx, "delete from " + D + "  WHERE  " + D + ".Oper_Type =4     ", bOk);

    // Role rights.
    CommitStatement(tx,
                    "delete from ACM_ACCESS_ROLE_RIGHT     WHERE EXISTS (select OWNER_CODE FROM " + R
                        + " where     ACM_ACCESS_ROLE_RIGHT.OWNER_CODE= " + R + ".OWNER_CODE AND  " + R
                        + ".Oper_Type =3   AND " + R + ".SyncOK = 1)    ",
                    bOk);
    CommitStatement(tx,
                    "UPDATE ACM_ACCESS_ROLE_RIGHT," + R + "   SET ACM_ACCESS_ROLE_RIGHT.ROLE_CODE = " + R
                        + ".ROLE_CODE,    ACM_ACCESS_ROLE_RIGHT.TIME_TEMPLATE_ID = " + R
                        + ".TIME_TEMPLATE_ID,    ACM_ACCESS_ROLE_RIGHT.RecNumber = " + R
                        + ".RecNumber    WHERE    ACM_ACCESS_ROLE_RIGHT.OWNER_CODE= " + R + ".OWNER_CODE AND  " + R
                        + ".Oper_Type <> 3   AND " + R + ".SyncOK = 1   ",
                    bOk);
    // A role row not taken as written still carries the record number the
    // controller gave the person's card.
    CommitStatement(tx,
                    "UPDATE ACM_ACCESS_ROLE_RIGHT," + R + "   SET  ACM_ACCESS_ROLE_RIGHT.RecNumber = " + R
                        + ".RecNumber    WHERE    ACM_ACCESS_ROLE_RIGHT.OWNER_CODE= " + R + ".OWNER_CODE AND  " + R
                        + ".Oper_Type <> 3   AND " + R + ".SyncOK = 0  AND " + R + ".RecNumber != -1 ",
                    bOk);
    CommitStatement(tx,
                    "INSERT INTO    ACM_ACCESS_ROLE_RIGHT(OWNER_CODE,ROLE_CODE,TIME_TEMPLATE_ID,Oper_Type,RecNumber)    "
                    "SELECT OWNER_CODE,ROLE_CODE,TIME_TEMPLATE_ID,0,RecNumber FROM  "
                        + R + "   WHERE    " + R + ".Oper_Type <> 3 AND  " + R
                        + ".SyncOK = 1     ON DUPLICATE KEY UPDATE      ACM_ACCESS_ROLE_RIGHT.RecNumber = " + R
                        + ".RecNumber  ",
                    bOk);
    CommitStatement(tx, "DELETE FROM " + R + " WHERE SyncOK = 1", bOk);

    // Device rights: a written deletion removes the person's whole right on the
    // controller, whatever its mask; written changes and additions are upserted.
    CommitStatement(tx,
                    "delete from ACM_ACCESS_DEVICE_RIGHT     WHERE EXISTS (select OWNER_CODE FROM " + D
                        + " where    ACM_ACCESS_DEVICE_RIGHT.OWNER_CODE=" + D
                        + ".OWNER_CODE AND  ACM_ACCESS_DEVICE_RIGHT.DEVICE_CODE=" + D + ".DEVICE_CODE AND " + D
                        + ".Oper_Type =3   AND " + D + ".SyncOK = 1)    ",
                    bOk);
    for (const char* strOperType : {"2", "1"}) {
        CommitStatement(tx,
                        "INSERT INTO   ACM_ACCESS_DEVICE_RIGHT(OWNER_CODE,DOOR_CODE, DEVICE_CODE,TIME_TEMPLATE_ID,Oper_Type,"
                        "RecNumber)    SELECT OWNER_CODE,DOOR_CODE,DEVICE_CODE,TIME_TEMPLATE_ID,0,RecNumber FROM "
                            + D + "   WHERE   " + D + ".Oper_Type = " + strOperType + "  AND " + D
                            + ".SyncOK = 1     ON DUPLICATE KEY UPDATE    ACM_ACCESS_DEVICE_RIGHT.DOOR_CODE =" + D
                            + ".DOOR_CODE,   ACM_ACCESS_DEVICE_RIGHT.TIME_TEMPLATE_ID =" + D
                            + ".TIME_TEMPLATE_ID,   ACM_ACCESS_DEVICE_RIGHT.RecNumber =" + D + ".RecNumber  ",
                        bOk);
    }
    // The right summary of every person with a written device row.
    CommitStatement(tx,
                    "UPDATE   ACM_OWNER_EXIT A , (select   OWNER_CODE, GROUP_CONCAT(CONCAT(TIME_TEMPLATE_ID,':', "
                    "DEVICE_CODE,':',DOOR_CODE)   ORDER BY DEVICE_CODE   SEPARATOR ',')  CONCAT_RIGHT FROM "
                    "ACM_ACCESS_DEVICE_RIGHT   WHERE EXISTS (SELECT 1 FROM "
                        + D
                        + "  O WHERE O.OWNER_CODE = ACM_ACCESS_DEVICE_RIGHT.OWNER_CODE  AND O.SyncOK= 1 )  GROUP BY "
                          "OWNER_CODE)   B SET A.DOOR_RIGHT_DOOR = B.CONCAT_RIGHT   WHERE  A.OWNER_CODE  = B.OWNER_CODE  ",
                    bOk);
    CommitStatement(tx,
                    "UPDATE   ACM_OWNER_EXIT A , (select   OWNER_CODE,  '' CONCAT_RIGHT FROM " + D
                        + "  H WHERE  H.SyncOK= 1 AND NOT   EXISTS (SELECT 1 FROM ACM_ACCESS_DEVICE_RIGHT  O WHERE "
                          "O.OWNER_CODE = H.OWNER_CODE   )  GROUP BY OWNER_CODE)   B SET A.DOOR_RIGHT_DOOR = "
                          "B.CONCAT_RIGHT   WHERE  A.OWNER_CODE  = B.OWNER_CODE  ",
                    bOk);
    CommitStatement(tx,
                    "UPDATE   ACM_OWNER A , (select   OWNER_CODE FROM " + D
                        + "  H WHERE  H.SyncOK= 1 AND NOT   EXISTS (SELECT 1 FROM ACM_ACCESS_DEVICE_RIGHT  O WHERE "
                          "O.OWNER_CODE = H.OWNER_CODE   )  )   B SET A. OWNER_ACCESS_RIGHT_STATE =2    WHERE  "
                          "A.OWNER_CODE  = B.OWNER_CODE  ",
                    bOk);
    CommitStatement(tx, "DELETE FROM " + D + " WHERE SyncOK = 1", bOk);

    // Role-door edits that no error-free batch carried to the controllers stay
    // marked for the next one. A role that no person holds has nothing on any
    // controller (a new role is saved without a controller write): its added
    // doors count at once.
    CommitStatement(tx,
                    "UPDATE ACM_ACCESS_ROLE_DOOR SET Oper_Type = 0 WHERE Oper_Type = 1 AND NOT EXISTS "
                    "(SELECT 1 FROM ACM_ACCESS_ROLE_RIGHT G WHERE G.ROLE_CODE = ACM_ACCESS_ROLE_DOOR.ROLE_CODE)",
                    bOk);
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
