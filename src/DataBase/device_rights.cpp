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
    // Each card drawn with its holder and controller, and whether this batch
    // stores its right.
    QStringList drawn;
    const auto addDrawn = [&drawn](const QString& strOwner, const QString& strDevice, const QString& strCard,
                                   bool bRight) {
        drawn << QString("SELECT %1 AS OWNER, %2 AS DEVICE, %3 AS CARD, %4 AS RIGHT_STORED")
                     .arg(SqlQuote::Text(strOwner), SqlQuote::Text(strDevice), SqlQuote::Text(strCard),
                          bRight ? QStringLiteral("1") : QStringLiteral("0"));
    };
    for (const DrawnCardBatch::Changed& changed : batch.changedPersons)
        addDrawn(changed.strCode, changed.strDevice, changed.strCard, false);
    for (const ACCESSRIGHT& right : batch.rights) {
        holders << right.OWNER_CODE;
        addDrawn(right.OWNER_CODE, QString::number(right.DEVICE_CODE), right.CARD_NUMBER, true);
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
        // A right the table holds already takes what the controller reported,
        // its Oper_Type kept, as SaveDeviceRight's insert does.
        if (!rows.isEmpty()
            && !(ExecMainSql("INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                             "TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES "
                             + rows.join(QLatin1Char(','))
                             + " ON DUPLICATE KEY UPDATE DOOR_CODE = VALUES(DOOR_CODE), TIME_TEMPLATE_ID = "
                               "VALUES(TIME_TEMPLATE_ID), RecNumber = VALUES(RecNumber)")
                 && ExecMainSql("UPDATE ACM_OWNER_EXIT A, (SELECT OWNER_CODE, GROUP_CONCAT(CONCAT(TIME_TEMPLATE_ID, "
                                "':', DEVICE_CODE, ':', DOOR_CODE) ORDER BY DEVICE_CODE SEPARATOR ',') CONCAT_RIGHT "
                                "FROM ACM_ACCESS_DEVICE_RIGHT WHERE OWNER_CODE IN "
                                + strHolders
                                + " GROUP BY OWNER_CODE) B SET A.DOOR_RIGHT_DOOR = B.CONCAT_RIGHT WHERE "
                                  "A.OWNER_CODE = B.OWNER_CODE")
                 && ExecMainSql("UPDATE ACM_owner SET OWNER_ACCESS_RIGHT_STATE = 1 WHERE OWNER_CODE IN "
                                + strHolders)))
            return false;
        // The controller returned one card of a holder's list (its right now
        // covers every card of it), or a card its holder no longer holds as
        // stored (another client gave it another one since the window read
        // it): the next download writes the holder's cards as stored there,
        // taking a card given up off.
        return drawn.isEmpty()
               || ExecMainSql("INSERT IGNORE INTO ACM_ACCESS_RIGHT_REWRITE (OWNER_CODE, DEVICE_CODE) SELECT DISTINCT "
                              "O.OWNER_CODE, T.DEVICE FROM ("
                              + drawn.join(QStringLiteral(" UNION ALL "))
                              + ") T JOIN ACM_owner O ON O.OWNER_CODE = T.OWNER WHERE (T.RIGHT_STORED = 1 AND "
                                "O.CARD_NUMBER LIKE '%,%') OR FIND_IN_SET(fCardKey(T.CARD), fCardKeys(O.CARD_NUMBER)) "
                                "= 0");
    });
}
