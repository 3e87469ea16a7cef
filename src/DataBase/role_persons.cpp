// The persons of a role: queued for rewriting when the role's doors change, read
// as card records for the controller writers, and listed with the role's name.

#include "CDataBase.h"
#include "RightRows.h"
#include "SqlQuote.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace RightRows;

int CDataBase::AddRoleRightChange(int nRoleCode, int nOperType)
{
    // Idempotent: a person already pending keeps the change the operator made
    // (a role it is leaving or joining covers the role's controllers anyway)
    // and is sent again; a companion row becomes a change of its own. Either
    // way the row counts as not yet sent.
    const QString strSql =
        QString(
            "INSERT INTO    %1(OWNER_CODE,ROLE_CODE,TIME_TEMPLATE_ID,Oper_Type,RecNumber)    "
            "SELECT OWNER_CODE,ROLE_CODE,TIME_TEMPLATE_ID,%3,RecNumber FROM  ACM_ACCESS_ROLE_RIGHT   "
            "WHERE    ACM_ACCESS_ROLE_RIGHT.ROLE_CODE = %2    "
            "ON DUPLICATE KEY UPDATE Oper_Type = IF(%1.Oper_Type = 4, VALUES(Oper_Type), %1.Oper_Type), "
            "SyncOK = 0, BASE_RIGHT = NULL")
            .arg(RoleChangeTable(), QString::number(nRoleCode), QString::number(nOperType));
    return ExecMainSql(strSql) ? 1 : 0;
}

int CDataBase::GetRoleRightBySql(std::vector<ACCESSRIGHT>* pList, QString strSql, QString strOrder)
{
    if (strOrder.isEmpty())
        strOrder = " order by ACM_ACCESS_ROLE_DOOR.DEVICE_CODE,ACM_ACCESS_ROLE_RIGHT.OWNER_CODE,"
                   "ACM_ACCESS_ROLE_DOOR.Oper_Type,ACM_ACCESS_ROLE_DOOR.DOOR_CODE  ";
    // On the calling thread's connection, like GetRightBySql.
    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    if (!ExecThreadSql(query, strSql + strOrder))
        return 0;
    const RightColumns col(query.record());
    while (query.next()) {
        // The device fields say "no direct right": the role travels in the role fields.
        ACCESSRIGHT right;
        right.DEVICE_CODE = -1;
        right.DOOR_CODE = 0;
        right.Oper_Type = 3;
        right.RecNumber = -1;
        ReadPersonFields(right, query, col);
        right.ROLE_CODE = At(query, col.ROLE_CODE).toString();
        right.OLD_ROLE_CODE = At(query, col.OLD_ROLE_CODE).toString();
        right.ROLE_TIME_TEMPLATE_ID = At(query, col.TIME_TEMPLATE_ID).toInt();
        right.ROLE_Oper_Type = static_cast<short>(At(query, col.Oper_Type).toInt());
        right.ROLE_RecNumber = At(query, col.RecNumber).toLongLong();
        pList->push_back(right);
    }
    return LastError().isEmpty() ? 1 : 0;
}

int CDataBase::GetRoleStaff(std::vector<ROLE_RIGHT_INFO>* pList, QString strOwnerCode, int nRoleCode)
{
    QString strSql =
        "SELECT\t  ACM_ACCESS_ROLE_RIGHT.OWNER_CODE,   ACM_ACCESS_ROLE_RIGHT.TIME_TEMPLATE_ID, ACM_ACCESS_ROLE_RIGHT.Oper_Type,\t "
        "ACM_ACCESS_ROLE_RIGHT.RecNumber,\t acm_owner.OWNER_Name, acm_owner.CARD_NUMBER, acm_owner.CARD_TYPE, "
        "acm_owner.USE_NUMBER, acm_owner.START_DATE, acm_owner.END_DATE, acm_owner.PASSWORD, acm_owner.FingerPrint1Data, "
        "acm_owner.FingerPrint2Data, acm_owner.FingerPrint1Property, acm_owner.FingerPrint2Property, "
        "acm_owner.FingerPrint3Data, acm_owner.FingerPrint3Property, acm_owner.FirstEnter, acm_owner.ORVOSTATUS, "
        "acm_owner.SUPERPASSWORD, ACM_ACCESS_ROLE.ROLE_CODE, ACM_ACCESS_ROLE.ROLE_NAME FROM\t\tACM_ACCESS_ROLE_RIGHT   "
        "JOIN  acm_owner  ON ACM_ACCESS_ROLE_RIGHT.OWNER_CODE = acm_owner.OWNER_CODE    "
        "JOIN  ACM_ACCESS_ROLE on ACM_ACCESS_ROLE.ROLE_CODE = ACM_ACCESS_ROLE_RIGHT.ROLE_CODE ";
    if (nRoleCode >= 0)
        strSql += QString(" WHERE ACM_ACCESS_ROLE_RIGHT.ROLE_CODE =%1  ").arg(nRoleCode);
    if (!strOwnerCode.isEmpty())
        strSql += QString(" AND ACM_ACCESS_ROLE_RIGHT.OWNER_CODE = %1  ").arg(SqlQuote::Text(strOwnerCode));
    return GetRoleStaffBySql(pList, strSql);
}

int CDataBase::GetRoleStaffBySql(std::vector<ROLE_RIGHT_INFO>* pList, QString strSql)
{
    if (!ExecMainSql(strSql + " order by ACM_ACCESS_ROLE.ROLE_NAME  "))
        return 0;
    const QSqlRecord rec = MainQuery()->record();
    const int nRoleName = rec.indexOf("ROLE_NAME"), nRole = rec.indexOf("ROLE_CODE"),
              nTemplate = rec.indexOf("TIME_TEMPLATE_ID"), nOwner = rec.indexOf("OWNER_CODE"),
              nOper = rec.indexOf("Oper_Type"), nName = rec.indexOf("OWNER_Name"), nCard = rec.indexOf("CARD_NUMBER");
    auto at = [this](int nColumn) { return nColumn < 0 ? QVariant() : MainQuery()->value(nColumn); };
    while (MainQuery()->next()) {
        ROLE_RIGHT_INFO info;
        info.ROLE_CODE = at(nRole).toInt();
        info.ROLE_NAME = at(nRoleName).toString();
        info.TIME_TEMPLATE_ID = at(nTemplate).toString();
        info.TIME_TEMPLATE_NO = at(nTemplate).toInt();
        info.OWNER_CODE = at(nOwner).toString();
        info.Oper_Type = static_cast<short>(at(nOper).toInt());
        info.OWNER_Name = at(nName).toString();
        info.CARD_NUMBER = at(nCard).toString();
        pList->push_back(info);
    }
    return LastError().isEmpty() ? 1 : 0;
}
