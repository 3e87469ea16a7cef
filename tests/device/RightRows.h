#pragma once

// Rights written as one line each for the download tests, e.g.
//   "P1 mask=12 tt=0203FFFF card=1A2B3C4D"
//   "P2 dev=-1 role=7 roper=0 rtg=3 card=22"
// The first word is the person code; the rest are key=value pairs (an empty
// value is allowed: "card="). Defaults: a direct right on controller 1 with no
// door and no time, Oper_Type 1 (added), no role (ROLE_Oper_Type 3), card
// "C<code>", never written (RecNumber -1).

#include "PersonRecords.h"

#include <QStringList>

#include <vector>

inline ACCESSRIGHT RightRow(const QString& strLine)
{
    const QStringList words = strLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ACCESSRIGHT right;
    right.OWNER_CODE = words.value(0);
    right.OWNER_Name = QStringLiteral("Name ") + right.OWNER_CODE;
    right.DEVICE_CODE = 1;
    right.TIME_TEMPLATE_ID = QStringLiteral("FFFFFFFF");
    right.Oper_Type = 1;
    right.ROLE_Oper_Type = 3;
    right.OLD_ROLE_CODE = QStringLiteral("-1");
    right.ROLE_RecNumber = 0;
    right.CARD_NUMBER = QStringLiteral("C") + right.OWNER_CODE;
    for (int i = 1; i < words.size(); ++i) {
        const QString strKey = words[i].section(QLatin1Char('='), 0, 0);
        const QString strValue = words[i].section(QLatin1Char('='), 1);
        if (strKey == QLatin1String("dev"))
            right.DEVICE_CODE = strValue.toInt();
        else if (strKey == QLatin1String("mask"))
            right.DOOR_CODE = strValue.toInt();
        else if (strKey == QLatin1String("tt"))
            right.TIME_TEMPLATE_ID = strValue;
        else if (strKey == QLatin1String("oper"))
            right.Oper_Type = short(strValue.toInt());
        else if (strKey == QLatin1String("role"))
            right.ROLE_CODE = strValue;
        else if (strKey == QLatin1String("oldrole"))
            right.OLD_ROLE_CODE = strValue;
        else if (strKey == QLatin1String("rtg"))
            right.ROLE_TIME_TEMPLATE_ID = strValue.toInt();
        else if (strKey == QLatin1String("roper"))
            right.ROLE_Oper_Type = short(strValue.toInt());
        else if (strKey == QLatin1String("card"))
            right.CARD_NUMBER = strValue;
        else if (strKey == QLatin1String("oldcard"))
            right.OLD_CARD_NUMBER = strValue;
        else if (strKey == QLatin1String("rec"))
            right.RecNumber = strValue.toLongLong();
        else if (strKey == QLatin1String("rolerec"))
            right.ROLE_RecNumber = strValue.toLongLong();
        else if (strKey == QLatin1String("sp"))
            right.SUPERPASSWORD = strValue;
        else if (strKey == QLatin1String("fp")) {
            // Fingerprint texts of these lengths, in order.
            QString* prints[] = {&right.FingerPrint1Data, &right.FingerPrint2Data, &right.FingerPrint3Data};
            const QStringList lengths = strValue.split(QLatin1Char(','));
            for (int p = 0; p < lengths.size() && p < 3; ++p)
                *prints[p] = QString(QStringLiteral("5A")).repeated(lengths[p].toInt()).left(lengths[p].toInt());
        }
    }
    return right;
}

inline std::vector<ACCESSRIGHT> RightRows(const QStringList& lines)
{
    std::vector<ACCESSRIGHT> rows;
    for (const QString& strLine : lines)
        rows.push_back(RightRow(strLine));
    return rows;
}
