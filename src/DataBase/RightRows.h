#pragma once

// Reading right rows: the columns of a right result are looked up by name once
// per query, and the person's card data is read the same way for direct and
// role rights.

#include "PersonRecords.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace RightRows {

// Column positions of a right result, looked up once per query.
struct RightColumns
{
    explicit RightColumns(const QSqlRecord& rec)
        : DOOR_CODE(rec.indexOf("DOOR_CODE")), DEVICE_CODE(rec.indexOf("DEVICE_CODE")),
          TIME_TEMPLATE_ID(rec.indexOf("TIME_TEMPLATE_ID")), OWNER_CODE(rec.indexOf("OWNER_CODE")),
          Oper_Type(rec.indexOf("Oper_Type")), OWNER_Name(rec.indexOf("OWNER_Name")),
          CARD_NUMBER(rec.indexOf("CARD_NUMBER")), CARD_TYPE(rec.indexOf("CARD_TYPE")),
          USE_NUMBER(rec.indexOf("USE_NUMBER")), START_DATE(rec.indexOf("START_DATE")),
          END_DATE(rec.indexOf("END_DATE")), PASSWORD(rec.indexOf("PASSWORD")), RecNumber(rec.indexOf("RecNumber")),
          FingerPrint1Property(rec.indexOf("FingerPrint1Property")), FingerPrint1Data(rec.indexOf("FingerPrint1Data")),
          FingerPrint2Property(rec.indexOf("FingerPrint2Property")), FingerPrint2Data(rec.indexOf("FingerPrint2Data")),
          FingerPrint3Property(rec.indexOf("FingerPrint3Property")), FingerPrint3Data(rec.indexOf("FingerPrint3Data")),
          FirstEnter(rec.indexOf("FirstEnter")), ORVOSTATUS(rec.indexOf("ORVOSTATUS")),
          SUPERPASSWORD(rec.indexOf("SUPERPASSWORD")), ROLE_CODE(rec.indexOf("ROLE_CODE")),
          OLD_ROLE_CODE(rec.indexOf("OLD_ROLE_CODE")), ROLE_TIME_TEMPLATE_ID(rec.indexOf("ROLE_TIME_TEMPLATE_ID")),
          ROLE_Oper_Type(rec.indexOf("ROLE_Oper_Type")), ROLE_RecNumber(rec.indexOf("ROLE_RecNumber")),
          OLD_CARD_NUMBER(rec.indexOf("OLD_CARD_NUMBER")), SEND_STAMP(rec.indexOf("SEND_STAMP"))
    {
    }
    int DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, OWNER_CODE, Oper_Type, OWNER_Name, CARD_NUMBER, CARD_TYPE,
        USE_NUMBER, START_DATE, END_DATE, PASSWORD, RecNumber, FingerPrint1Property, FingerPrint1Data,
        FingerPrint2Property, FingerPrint2Data, FingerPrint3Property, FingerPrint3Data, FirstEnter, ORVOSTATUS,
        SUPERPASSWORD, ROLE_CODE, OLD_ROLE_CODE, ROLE_TIME_TEMPLATE_ID, ROLE_Oper_Type, ROLE_RecNumber,
        OLD_CARD_NUMBER, SEND_STAMP;
};

// A column the result lacks, or a NULL (a person without a role row in an outer
// join), reads as an empty text or 0.
inline QVariant At(const QSqlQuery& query, int nColumn)
{
    if (nColumn < 0 || query.isNull(nColumn))
        return QVariant();
    return query.value(nColumn);
}

// The person's card data that travels with every right row.
inline void ReadPersonFields(ACCESSRIGHT& right, const QSqlQuery& query, const RightColumns& col)
{
    right.OWNER_CODE = At(query, col.OWNER_CODE).toString();
    right.OWNER_Name = At(query, col.OWNER_Name).toString();
    right.CARD_NUMBER = At(query, col.CARD_NUMBER).toString();
    right.CARD_TYPE = At(query, col.CARD_TYPE).toInt();
    right.USE_NUMBER = At(query, col.USE_NUMBER).toInt();
    right.START_DATE = At(query, col.START_DATE).toDateTime();
    right.END_DATE = At(query, col.END_DATE).toDateTime();
    right.PASSWORD = At(query, col.PASSWORD).toString();
    right.FingerPrint1Property = At(query, col.FingerPrint1Property).toString();
    right.FingerPrint1Data = At(query, col.FingerPrint1Data).toString();
    right.FingerPrint2Property = At(query, col.FingerPrint2Property).toString();
    right.FingerPrint2Data = At(query, col.FingerPrint2Data).toString();
    right.FingerPrint3Property = At(query, col.FingerPrint3Property).toString();
    right.FingerPrint3Data = At(query, col.FingerPrint3Data).toString();
    right.FirstEnter = At(query, col.FirstEnter).toInt();
    right.ORVOSTATUS = At(query, col.ORVOSTATUS).toInt();
    right.SUPERPASSWORD = At(query, col.SUPERPASSWORD).toString();
    right.OLD_CARD_NUMBER = At(query, col.OLD_CARD_NUMBER).toString();
}

// The person's role row that travels with every right row of the person (a
// LEFT JOIN: none reads as an empty role).
inline void ReadRoleFields(ACCESSRIGHT& right, const QSqlQuery& query, const RightColumns& col)
{
    right.ROLE_CODE = At(query, col.ROLE_CODE).toString();
    right.OLD_ROLE_CODE = At(query, col.OLD_ROLE_CODE).toString();
    right.ROLE_TIME_TEMPLATE_ID = At(query, col.ROLE_TIME_TEMPLATE_ID).toInt();
    right.ROLE_Oper_Type = static_cast<short>(At(query, col.ROLE_Oper_Type).toInt());
    right.ROLE_RecNumber = At(query, col.ROLE_RecNumber).toLongLong();
}

} // namespace RightRows
