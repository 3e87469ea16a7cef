/*
 * Builds INSERT and UPDATE text from two parallel lists, column names and finished SQL values.
 * Each Add appends one entry to both, so an index names the same column in either list, and the
 * builders only join them. Values are quoted when added, column and table names are not.
 */
#include "SqlColumnValues.h"

#include "SqlQuote.h"

void SqlColumnValues::Add(const char* pColumn, const QString& strValue)
{
    m_columns << QString::fromLatin1(pColumn);
    m_values << SqlQuote::Text(strValue);
}

void SqlColumnValues::Add(const char* pColumn, qint64 nValue)
{
    Add(pColumn, QString::number(nValue));
}

void SqlColumnValues::Add(const char* pColumn, const QDate& date)
{
    // A date column takes no empty text (the session is strict): a date that is
    // not there is NULL, which reads back as a null date just the same.
    if (!date.isValid()) {
        // NULL goes into the list directly, since the text overload would quote it into the string
        // 'NULL'.
        m_columns << QString::fromLatin1(pColumn);
        m_values << QStringLiteral("NULL");
        return;
    }
    Add(pColumn, date.toString("yyyy-MM-dd"));
}

QString SqlColumnValues::InsertInto(const QString& strTable) const
{
    // One arg call with all three texts: chained calls would replace a "%3" that occurs inside a
    // value.
    return QString("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(strTable, m_columns.join(QLatin1Char(',')), m_values.join(QLatin1Char(',')));
}

// Rows are matched by position alone, so each must have added the same columns in the same order
// as the first.
QString SqlColumnValues::InsertRowsInto(const QString& strTable, const std::vector<SqlColumnValues>& rows)
{
    QStringList values;
    values.reserve(qsizetype(rows.size()));
    for (const SqlColumnValues& row : rows)
        values << QLatin1Char('(') + row.m_values.join(QLatin1Char(',')) + QLatin1Char(')');
    return QString("INSERT INTO %1 (%2) VALUES %3")
        .arg(strTable, rows.empty() ? QString() : rows.front().m_columns.join(QLatin1Char(',')),
             values.join(QLatin1Char(',')));
}

QString SqlColumnValues::Assignments() const
{
    QStringList parts;
    parts.reserve(m_columns.size());
    for (int i = 0; i < m_columns.size(); ++i)
        parts << m_columns.at(i) + " = " + m_values.at(i);
    return parts.join(QLatin1Char(','));
}

QString SinglePathBackslashes(const QString& strPath)
{
    QString strOut = strPath;
    return strOut.replace(QLatin1String("\\\\"), QLatin1String("\\"));
}
