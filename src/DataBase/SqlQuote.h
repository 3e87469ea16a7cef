#pragma once

// The one way values get into statement text. Every statement of the client is
// text; nothing read from a window, a file, a controller or the database itself
// is pasted into it unquoted. Windows that hand a condition to a "...BySql"
// method build it with these helpers too.
//
// The escaping is that of the client library for a UTF-8 connection: the
// connection runs with character set utf8/utf8mb4 and with backslash escapes
// enabled (the session's sql_mode is set explicitly at every connect, see
// connection.cpp), so doubling the backslash and escaping the quote characters
// keeps every value a value.

#include <QList>
#include <QString>
#include <QStringList>

namespace SqlQuote {

// The value escaped for use between single quotes in a template such as
// "WHERE USER_ID ='%1'". Fill several placeholders with one multi-argument
// arg(a, b, c) call: a chain .arg(a).arg(b) would replace a "%2" that a stands
// for with b.
QString Escape(const QString& strValue);

// The value escaped and put between single quotes.
QString Text(const QString& strValue);
// The same appended to *pOut: statements of many rows are built in one text.
void AppendText(QString* pOut, const QString& strValue);

// The value escaped for use inside a LIKE pattern between single quotes: '%' and
// '_' in the value match only themselves. Put your own wildcards around it:
// "LIKE '%" + SqlQuote::LikeBody(x) + "%'".
QString LikeBody(const QString& strValue);

// A list for "IN (...)": "1,2,3". An empty list gives "NULL", so that "IN (NULL)"
// matches nothing instead of being a syntax error.
QString IntList(const QList<int>& values);

// The same for text values: "'a','b'" (each escaped); empty gives "NULL".
QString TextList(const QStringList& values);

// Identifiers cannot be escaped into safety the way values can: a database or
// table name is accepted only when it is 1 to 64 characters of ASCII letters,
// digits, '_' and '$'.
bool IsValidIdentifier(const QString& strName);

// The identifier between back quotes, or an empty text when it is not valid.
QString Identifier(const QString& strName);

}  // namespace SqlQuote
