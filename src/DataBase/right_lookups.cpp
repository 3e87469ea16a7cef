// The role rights a download writes, and one person's current right for an edit.

#include "CDataBase.h"
#include "Helpers.h"
#include "SqlQuote.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

int CDataBase::GetRoleRightList(std::vector<ACCESSRIGHT>* pList, QString strOwner, int nRole, QString strOwnerList,
                                QString strRoleList, int nDevice, QString strDeviceList, bool bFromChangeTable)
{
    // The lists arrive as SQL value lists from the controller manager; they are
    // read item by item and rebuilt before they reach the statement.
    bool bOk = true;
    const QString strOwners = strOwnerList.trimmed().isEmpty() ? QString() : CheckedTextList(strOwnerList, bOk);
    const QString strRoles = !bOk || strRoleList.trimmed().isEmpty() ? QString() : CheckedNumberList(strRoleList, bOk);
    const QString strDevices =
        !bOk || strDeviceList.trimmed().isEmpty() ? QString() : CheckedNumberList(strDeviceList, bOk);
    if (!bOk)
        return 0;

    // Which role rights: those of persons whose role (or the role they leave) has
    // a door on the controllers in question, and who hold no committed direct
    // right on a controller of their role there. Such a direct right already
    // carries the role's doors in the device-right list.
    QString strSql =
        "SELECT\t  ACM_ACCESS_ROLE_RIGHT.OWNER_CODE,   ACM_ACCESS_ROLE_RIGHT.ROLE_CODE ,ACM_ACCESS_ROLE_RIGHT.OLD_ROLE_CODE ,"
        "ACM_ACCESS_ROLE_RIGHT.TIME_TEMPLATE_ID, ACM_ACCESS_ROLE_RIGHT.Oper_Type,\t ACM_ACCESS_ROLE_RIGHT.RecNumber,\t "
        "acm_owner.OWNER_Name, acm_owner.CARD_NUMBER, acm_owner.CARD_TYPE, acm_owner.USE_NUMBER, acm_owner.START_DATE, "
        "acm_owner.END_DATE, acm_owner.PASSWORD, acm_owner.FingerPrint1Data, acm_owner.FingerPrint2Data, "
        "acm_owner.FingerPrint1Property, acm_owner.FingerPrint2Property, acm_owner.FingerPrint3Data, "
        "acm_owner.FingerPrint3Property, acm_owner.FirstEnter, acm_owner.ORVOSTATUS, acm_owner.SUPERPASSWORD, "
        "acm_owner.OLD_CARD_NUMBER  FROM\t\t "
        "ACM_ACCESS_ROLE_RIGHT   JOIN  acm_owner  ON ACM_ACCESS_ROLE_RIGHT.OWNER_CODE = acm_owner.OWNER_CODE     "
        "WHERE  NOT EXISTS ( SELECT 1 FROM    ACM_ACCESS_DEVICE_RIGHT  A  LEFT JOIN acm_access_role_door C ON "
        "A.DEVICE_CODE= C.DEVICE_CODE WHERE  A.OWNER_CODE = ACM_ACCESS_ROLE_RIGHT.OWNER_CODE AND  C.ROLE_CODE = "
        "ACM_ACCESS_ROLE_RIGHT.ROLE_CODE   %3 ) AND  EXISTS(SELECT 1 FROM  acm_access_role_door WHERE  "
        "(acm_access_role_door.ROLE_CODE = ACM_ACCESS_ROLE_RIGHT.ROLE_CODE or acm_access_role_door.ROLE_CODE = "
        "ACM_ACCESS_ROLE_RIGHT.OLD_ROLE_CODE) %1) %2";

    // The direct-right test always reads the committed device rights; only the
    // role rights come from the change table. The table is named before any
    // value goes in, so no value is ever taken for a table name.
    const QString strRoleTable = bFromChangeTable ? RoleChangeTable() : QString("ACM_ACCESS_ROLE_RIGHT");
    strSql.replace("ACM_ACCESS_ROLE_RIGHT", strRoleTable, Qt::CaseSensitive);

    QString strRoleDoorFilter, strRoleRightFilter, strDirectFilter;
    if (nDevice >= 0) {
        strRoleDoorFilter += QString(" AND ACM_ACCESS_ROLE_DOOR.DEVICE_CODE = %1  ").arg(nDevice);
        strDirectFilter += QString(" AND A.DEVICE_CODE = %1  ").arg(nDevice);
    }
    if (!strDevices.isEmpty()) {
        strRoleDoorFilter += QString(" AND ACM_ACCESS_ROLE_DOOR.DEVICE_CODE IN (%1)  ").arg(strDevices);
        strDirectFilter += QString(" AND A.DEVICE_CODE IN (%1)  ").arg(strDevices);
    }
    if (nRole >= 0)
        strRoleRightFilter += QString(" AND %1.ROLE_CODE =%2  ").arg(strRoleTable, QString::number(nRole));
    if (!strOwner.isEmpty())
        strRoleRightFilter += QString(" AND %1.OWNER_CODE = %2  ").arg(strRoleTable, SqlQuote::Text(strOwner));
    if (!strRoles.isEmpty())
        strRoleRightFilter += QString(" AND %1.ROLE_CODE IN (%2)   ").arg(strRoleTable, strRoles);
    if (!strOwners.isEmpty())
        strRoleRightFilter += QString(" AND %1.OWNER_CODE IN (%2) ").arg(strRoleTable, strOwners);

    // Placeholders filled in one call, so a value can never be taken for one.
    strSql = strSql.arg(strRoleDoorFilter, strRoleRightFilter, strDirectFilter);
    const QString strOrder = QString(" order by %1.OWNER_CODE  ").arg(strRoleTable);
    return GetRoleRightBySql(pList, strSql, strOrder);
}

int CDataBase::GetStaffRight(ACCESSRIGHT* pRight, int nRightType, bool bFromChangeTable)
{
    LastError().clear();
    const bool bRole = nRightType == 1;
    const QString strTable = bRole ? (bFromChangeTable ? RoleChangeTable() : QString("ACM_ACCESS_ROLE_RIGHT"))
                                   : (bFromChangeTable ? DeviceChangeTable() : QString("ACM_ACCESS_DEVICE_RIGHT"));
    const QString strSql =
        bRole ? QString(
                    "SELECT OWNER_CODE, ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type,\t  RecNumber\t FROM\t%1 WHERE   "
                    "OWNER_CODE = %2  ")
                    .arg(strTable, SqlQuote::Text(pRight->OWNER_CODE))
              : QString(
                    "SELECT\t  OWNER_CODE,   DOOR_CODE,\t    DEVICE_CODE,   TIME_TEMPLATE_ID, Oper_Type,\t RecNumber\t "
                    "FROM\t\t%1 "
                    "WHERE   OWNER_CODE = %2 AND DEVICE_CODE =%3 ")
                    .arg(strTable, SqlQuote::Text(pRight->OWNER_CODE), QString::number(pRight->DEVICE_CODE));
    if (!ExecMainSql(strSql))
        return 0;
    if (MainQuery()->next()) {
        const QSqlRecord rec = MainQuery()->record();
        const int nDoor = rec.indexOf("DOOR_CODE");
        const int nRoleCode = rec.indexOf("ROLE_CODE");
        pRight->DOOR_CODE = nDoor < 0 ? 0 : MainQuery()->value(nDoor).toInt();
        if (nRoleCode >= 0)
            pRight->DEVICE_CODE = MainQuery()->value(nRoleCode).toInt();
        pRight->TIME_TEMPLATE_ID = MainQuery()->value("TIME_TEMPLATE_ID").toString();
        pRight->Oper_Type = static_cast<short>(MainQuery()->value("Oper_Type").toInt());
        pRight->RecNumber = MainQuery()->value("RecNumber").toLongLong();
        pRight->RIGHT_SOURCE = bFromChangeTable ? 1 : 2;
        return 1;
    }
    if (bFromChangeTable) {
        // No pending edit: the committed right is the starting point. Its read
        // failing is a failure of this lookup too.
        return GetStaffRight(pRight, nRightType, false);
    }
    pRight->TIME_TEMPLATE_ID.clear();
    pRight->RIGHT_SOURCE = 2;
    return 1;
}

bool CDataBase::GetRecordOwners(int nDevice, const QList<qint64>& numbers, QMultiHash<qint64, QString>* pOwners)
{
    if (numbers.isEmpty())
        return true;
    QStringList values;
    for (const qint64 nNumber : numbers)
        values << QString::number(nNumber);
    const QString strNumbers = values.join(',');
    const QString strDevice = QString::number(nDevice);
    // A role right's record number is the person's on every controller of the
    // role; 0 there is the column's default, no written card.
    const QString strSql =
        QString("SELECT RecNumber, OWNER_CODE FROM ACM_ACCESS_DEVICE_RIGHT WHERE DEVICE_CODE = %1 AND RecNumber IN (%2) "
                "UNION SELECT R.RecNumber, R.OWNER_CODE FROM ACM_ACCESS_ROLE_RIGHT R WHERE R.RecNumber IN (%2) "
                "AND R.RecNumber <> 0 AND EXISTS (SELECT 1 FROM ACM_ACCESS_ROLE_DOOR D "
                "WHERE D.ROLE_CODE = R.ROLE_CODE AND D.DEVICE_CODE = %1)")
            .arg(strDevice, strNumbers);
    if (!ExecMainSql(strSql))
        return false;
    while (MainQuery()->next())
        pOwners->insert(MainQuery()->value(0).toLongLong(), MainQuery()->value(1).toString());
    return true;
}

bool CDataBase::GetCardHolders(int nDevice, const QStringList& cards, QMultiHash<QString, QString>* pHolders)
{
    if (cards.isEmpty())
        return true;
    QStringList deviceTables, roleTables;
    if (!ReadClientChangeTables(&deviceTables, &roleTables))
        return false;
    const QString strDevice = QString::number(nDevice);
    // A card is one card in all its forms ("A10000", "00A10000"): the person
    // whose list names it in another form holds it as well (found through the
    // card keys), besides one whose list names it as written (a person out of
    // service, or one of older data sharing the card, has no key row).
    QStringList held, keys;
    for (const QString& strCard : cards) {
        held << "FIND_IN_SET(" + SqlQuote::Text(strCard.trimmed()) + ", REPLACE(O.CARD_NUMBER, ' ', '')) > 0";
        const QString strKey = CardNumberKey(strCard);
        if (!strKey.isEmpty() && !keys.contains(strKey))
            keys << strKey;
    }
    if (!keys.isEmpty())
        held << "O.OWNER_CODE IN (SELECT K.OWNER_CODE FROM ACM_OWNER_CARD K WHERE K.CARD_KEY IN ("
                    + SqlQuote::TextList(keys) + "))";
    // A right reaches the controller when it is committed there, pending
    // there in some client's change tables (a revocation too: its download
    // removes the card itself), or the pair is marked for rewriting.
    QStringList reaches = {
        QString("EXISTS (SELECT 1 FROM ACM_ACCESS_DEVICE_RIGHT A WHERE A.OWNER_CODE = O.OWNER_CODE "
                "AND A.DEVICE_CODE = %1)")
            .arg(strDevice),
        QString("EXISTS (SELECT 1 FROM ACM_ACCESS_ROLE_RIGHT G JOIN ACM_ACCESS_ROLE_DOOR T ON T.ROLE_CODE = G.ROLE_CODE "
                "WHERE G.OWNER_CODE = O.OWNER_CODE AND T.DEVICE_CODE = %1)")
            .arg(strDevice),
        QString("EXISTS (SELECT 1 FROM ACM_ACCESS_RIGHT_REWRITE W WHERE W.OWNER_CODE = O.OWNER_CODE "
                "AND W.DEVICE_CODE = %1)")
            .arg(strDevice),
        QString("EXISTS (SELECT 1 FROM %1 X WHERE X.OWNER_CODE = O.OWNER_CODE AND X.DEVICE_CODE = %2)")
            .arg(UnionOfTables(deviceTables, "OWNER_CODE, DEVICE_CODE"), strDevice),
        QString("EXISTS (SELECT 1 FROM %1 Q JOIN ACM_ACCESS_ROLE_DOOR T ON T.ROLE_CODE = Q.ROLE_CODE "
                "OR T.ROLE_CODE = Q.OLD_ROLE_CODE WHERE Q.OWNER_CODE = O.OWNER_CODE AND T.DEVICE_CODE = %2)")
            .arg(UnionOfTables(roleTables, "OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE"), strDevice),
    };
    const QString strSql = QString("SELECT O.OWNER_CODE, O.CARD_NUMBER FROM acm_owner O WHERE (%1) AND (%2)")
                               .arg(held.join(" OR "), reaches.join(" OR "));
    if (!ExecMainSql(strSql))
        return false;
    while (MainQuery()->next()) {
        const QString strOwner = MainQuery()->value(0).toString();
        const QStringList ownKeys = CardNumberKeys(MainQuery()->value(1).toString());
        for (const QString& strCard : cards) {
            if (ownKeys.contains(CardNumberKey(strCard)))
                pHolders->insert(strCard, strOwner);
        }
    }
    return true;
}
