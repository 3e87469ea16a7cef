#pragma once

// Statement parts of the master-data writers: a list of columns with their
// values, written once and used for both the INSERT and the UPDATE of a row,
// and the backslash treatment of tree paths.

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

// Columns and their values in statement order. Every value is quoted through
// SqlQuote, numbers too (the tables take them as text).
class SqlColumnValues
{
public:
    void Add(const char* pColumn, const QString& strValue);
    void Add(const char* pColumn, qint64 nValue);
    // "yyyy-MM-dd"; a null date gives NULL.
    void Add(const char* pColumn, const QDate& date);

    // "INSERT INTO table (c1,c2) VALUES ('v1','v2')"
    QString InsertInto(const QString& strTable) const;
    // One INSERT of many rows of the same columns (the columns of the first):
    // "INSERT INTO table (c1,c2) VALUES ('v1','v2'),('w1','w2')".
    static QString InsertRowsInto(const QString& strTable, const std::vector<SqlColumnValues>& rows);
    // "c1 = 'v1',c2 = 'v2'" for an UPDATE ... SET.
    QString Assignments() const;

private:
    QStringList m_columns;
    QStringList m_values;
};

// Tree paths (department and area names, id paths) arrive with single or with
// doubled backslashes between their levels; both are stored with single ones.
// Every pair of backslashes, taken from the left, becomes one; the quoting then
// escapes what is left, so three in a row are stored as two.
QString SinglePathBackslashes(const QString& strPath);
