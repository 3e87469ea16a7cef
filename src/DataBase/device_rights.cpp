// A right read back from a controller is already on that controller: it goes
// straight into the committed right table, past the change tables and the
// commit, and the person's summary follows at once.

#include "CDataBase.h"
#include "SqlQuote.h"

#include <QSqlError>
#include <QSqlQuery>

int CDataBase::SaveDeviceRight(ACCESSRIGHT right, int nSaveMode)
{
    LastError().clear();
    const QString strOwner = SqlQuote::Text(right.OWNER_CODE);
    // The main window asks for an insert when its cache holds no right of the
    // person on that controller; a cache that is behind the table must not lose
    // the right the controller reported, so a row that exists takes it as the
    // update would (its Oper_Type stays).
    const QString strSql =
        nSaveMode == 1
            ? QString(
                  "INSERT INTO   ACM_ACCESS_DEVICE_RIGHT(OWNER_CODE,DOOR_CODE, DEVICE_CODE,TIME_TEMPLATE_ID,Oper_Type,"
                  "RecNumber)     VALUES(%1,%2, %3,%4, 0, %5) ON DUPLICATE KEY UPDATE DOOR_CODE = VALUES(DOOR_CODE), "
                  "TIME_TEMPLATE_ID = VALUES(TIME_TEMPLATE_ID), RecNumber = VALUES(RecNumber)")
                  .arg(strOwner, QString::number(right.DOOR_CODE), QString::number(right.DEVICE_CODE),
                       SqlQuote::Text(right.TIME_TEMPLATE_ID), QString::number(right.RecNumber))
            : QString(
                  "UPDATE ACM_ACCESS_DEVICE_RIGHT set  ACM_ACCESS_DEVICE_RIGHT.DOOR_CODE =%1,   "
                  "ACM_ACCESS_DEVICE_RIGHT.TIME_TEMPLATE_ID =%2,   ACM_ACCESS_DEVICE_RIGHT.RecNumber =%3    WHERE   "
                  "ACM_ACCESS_DEVICE_RIGHT.OWNER_CODE=%4 AND  ACM_ACCESS_DEVICE_RIGHT.DEVICE_CODE=%5")
                  .arg(QString::number(right.DOOR_CODE), SqlQuote::Text(right.TIME_TEMPLATE_ID),
                       QString::number(right.RecNumber), strOwner, QString::number(right.DEVICE_CODE));

    const QString strSummary =
        QString("UPDATE   ACM_OWNER_EXIT A , (select   OWNER_CODE, GROUP_CONCAT(CONCAT(TIME_TEMPLATE_ID,':', DEVICE_CODE,"
                "':',DOOR_CODE)   ORDER BY DEVICE_CODE   SEPARATOR ',')  CONCAT_RIGHT FROM ACM_ACCESS_DEVICE_RIGHT   WHERE   "
                "OWNER_CODE = %1    GROUP BY OWNER_CODE)   B SET A.DOOR_RIGHT_DOOR = B.CONCAT_RIGHT   WHERE  A.OWNER_CODE  "
                "=  %1 ")
            .arg(strOwner);
    const QString strState =
        QString("UPDATE   ACM_OWNER A  SET A. OWNER_ACCESS_RIGHT_STATE =1    WHERE  A.OWNER_CODE  = %1").arg(strOwner);
    // The right, the summary and the person's state together or not at all: a
    // right stored without its summary was reported as not stored.
    return RunInTransaction([&] {
        return ExecMainSql(strSql) && ExecMainSql(strSummary) && ExecMainSql(strState);
    }) ? 1 : 0;
}

bool CDataBase::StoreDrawnCards(const DrawnCardBatch& batch)
{
    LastError().clear();
    if (!MainQuery())
        return false;
    QStringList holders;
    QStringList rows;
    QStringList pairs;
    for (const ACCESSRIGHT& right : batch.rights) {
        holders << right.OWNER_CODE;
        pairs << QString("(%1, %2)").arg(SqlQuote::Text(right.OWNER_CODE), QString::number(right.DEVICE_CODE));
        rows << QString("(%1, %2, %3, %4, 0, %5)")
                    .arg(SqlQuote::Text(right.OWNER_CODE), QString::number(right.DOOR_CODE),
                         QString::number(right.DEVICE_CODE), SqlQuote::Text(right.TIME_TEMPLATE_ID),
                         QString::number(right.RecNumber));
    }
    const QString strHolders = "(" + SqlQuote::TextList(holders) + ")";
    return RunInTransaction([&] {
        // A person's rewrite marks are taken from the rights it held before
        // this batch: its new right is the controller read's, left out anyway.
        // Only what the controller holds otherwise is stored, on the person
        // as stored now: another client's edit of the rest stays.
        for (const DrawnCardBatch::Changed& changed : batch.changedPersons) {
            if (!StoreStaffFieldsRows(changed.strCode, changed.fields, changed.strDevice, nullptr))
                return false;
        }
        if (!batch.newPersons.empty() && !AddStaffsRows(batch.newPersons))
            return false;
        if (rows.isEmpty())
            return true;
        // A right the table holds already takes what the controller reported,
        // its Oper_Type kept, as SaveDeviceRight's insert does.
        return ExecMainSql("INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                           "TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES "
                           + rows.join(QLatin1Char(','))
                           + " ON DUPLICATE KEY UPDATE DOOR_CODE = VALUES(DOOR_CODE), TIME_TEMPLATE_ID = "
                             "VALUES(TIME_TEMPLATE_ID), RecNumber = VALUES(RecNumber)")
               && ExecMainSql("UPDATE ACM_OWNER_EXIT A, (SELECT OWNER_CODE, GROUP_CONCAT(CONCAT(TIME_TEMPLATE_ID, "
                              "':', DEVICE_CODE, ':', DOOR_CODE) ORDER BY DEVICE_CODE SEPARATOR ',') CONCAT_RIGHT "
                              "FROM ACM_ACCESS_DEVICE_RIGHT WHERE OWNER_CODE IN "
                              + strHolders
                              + " GROUP BY OWNER_CODE) B SET A.DOOR_RIGHT_DOOR = B.CONCAT_RIGHT WHERE A.OWNER_CODE "
                                "= B.OWNER_CODE")
               && ExecMainSql("UPDATE ACM_owner SET OWNER_ACCESS_RIGHT_STATE = 1 WHERE OWNER_CODE IN " + strHolders)
               // The controller returned one card of a holder's list; the
               // right now covers every card of it, and the others are
               // written there by the next download.
               && ExecMainSql("INSERT IGNORE INTO ACM_ACCESS_RIGHT_REWRITE (OWNER_CODE, DEVICE_CODE) SELECT "
                              "R.OWNER_CODE, R.DEVICE_CODE FROM ACM_ACCESS_DEVICE_RIGHT R JOIN ACM_owner O ON "
                              "O.OWNER_CODE = R.OWNER_CODE WHERE (R.OWNER_CODE, R.DEVICE_CODE) IN ("
                              + pairs.join(QLatin1Char(',')) + ") AND O.CARD_NUMBER LIKE '%,%'");
    });
}
