/*
 * Converts paths between single and doubled backslashes on a copy; a department filter is
 * undoubled before it is escaped for LIKE.
 */
#include "RecordText.h"

#include "SqlQuote.h"

namespace RecordText {

QString UndoubleBackslashes(const QString& strText)
{
    QString strOut = strText;
    // Three in a row become two.
    strOut.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return strOut;
}

QString DoubleBackslashes(const QString& strText)
{
    QString strOut = strText;
    strOut.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return strOut;
}

QString DepartmentLikeBody(const QString& strFilter)
{
    return SqlQuote::LikeBody(UndoubleBackslashes(strFilter));
}

}  // namespace RecordText
