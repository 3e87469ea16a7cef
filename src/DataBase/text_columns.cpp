// CDataBase: the text columns of a database made by an older version, one step
// of the upgrade that runs at every start (called from UpgradeDataBase).
//
// Older versions made every table in the 3-byte utf8 character set, which has
// no room for emoji and rare CJK characters. Each table still in it is rebuilt
// in utf8mb4, column by column, and each column keeps its comparison: a
// case-sensitive utf8_bin column becomes utf8mb4_bin, a utf8_general_ci one
// utf8mb4_general_ci. A table already converted is not touched again.

#include "CDataBase.h"

#include "SqlQuote.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

// The utf8mb4 twin of a 3-byte utf8 collation (the server names them utf8mb3_...
// or, older, utf8_...); "" for one that is not such a collation.
QString FourByteCollation(const QString& strCollation)
{
    QString strSuffix;
    if (strCollation.startsWith("utf8mb3_"))
        strSuffix = strCollation.mid(8);
    else if (strCollation.startsWith("utf8_"))
        strSuffix = strCollation.mid(5);
    else
        return QString();
    const QString strTwin = "utf8mb4_" + strSuffix;
    return SqlQuote::IsValidIdentifier(strTwin) ? strTwin : QString();
}

const char* const kThreeByte = "('utf8', 'utf8mb3')";

}  // namespace

bool CDataBase::ConvertTextToUtf8mb4(const QString& strDbName)
{
    const QString strSchema = SqlQuote::Text(strDbName.toLower());

    // The database's own default, for tables made later by hand or by a script.
    if (RowExists("SELECT 1 FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = " + strSchema
                  + " AND DEFAULT_CHARACTER_SET_NAME IN " + kThreeByte)
        && !ExecMainSql("ALTER DATABASE " + SqlQuote::Identifier(strDbName.toLower())
                            + " CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci",
                        ErrorMode::AppendItem))
        return false;

    QSqlQuery query(ThreadConnection());
    if (!ExecSql(&query,
                 "SELECT T.TABLE_NAME, T.TABLE_COLLATION FROM information_schema.TABLES T WHERE T.TABLE_SCHEMA = "
                     + strSchema
                     + " AND T.TABLE_TYPE = 'BASE TABLE' AND (T.TABLE_COLLATION LIKE 'utf8mb3\\_%' "
                       "OR T.TABLE_COLLATION LIKE 'utf8\\_%' OR EXISTS (SELECT 1 FROM information_schema.COLUMNS C "
                       "WHERE C.TABLE_SCHEMA = T.TABLE_SCHEMA AND C.TABLE_NAME = T.TABLE_NAME "
                       "AND C.CHARACTER_SET_NAME IN "
                     + kThreeByte + "))",
                 true)) {
        LastError() += StatementFailure(query) + "\t;";
        return false;
    }
    QList<QPair<QString, QString>> tables;
    while (query.next())
        tables.append({query.value(0).toString(), query.value(1).toString()});

    for (const auto& table : tables) {
        // A table whose name cannot be written as an identifier is not one of ours.
        const QString strTable = SqlQuote::Identifier(table.first);
        if (strTable.isEmpty())
            continue;
        QStringList changes;
        const QString strTableCollation = FourByteCollation(table.second);
        if (!strTableCollation.isEmpty())
            changes << "DEFAULT CHARACTER SET utf8mb4 COLLATE " + strTableCollation;

        if (!ExecSql(&query,
                     "SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, COLUMN_COMMENT, COLLATION_NAME, "
                     "EXTRA FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                         + strSchema + " AND TABLE_NAME = " + SqlQuote::Text(table.first)
                         + " AND CHARACTER_SET_NAME IN " + kThreeByte + " ORDER BY ORDINAL_POSITION",
                     true)) {
            LastError() += StatementFailure(query) + "\t;";
            return false;
        }
        while (query.next()) {
            const QString strColumn = SqlQuote::Identifier(query.value(0).toString());
            const QString strCollation = FourByteCollation(query.value(5).toString());
            // A generated column follows its expression; it is not rewritten.
            if (strColumn.isEmpty() || strCollation.isEmpty()
                || query.value(6).toString().contains("GENERATED", Qt::CaseInsensitive))
                continue;
            // The type and the default are the server's own rendering of the
            // column's definition (the default as an SQL literal, NULL when the
            // column has none), so the column comes back as it was, wider only
            // in its bytes.
            QString strDefinition = "MODIFY COLUMN " + strColumn + " " + query.value(1).toString()
                                    + " CHARACTER SET utf8mb4 COLLATE " + strCollation
                                    + (query.value(2).toString() == "YES" ? " NULL" : " NOT NULL");
            if (!query.value(3).isNull())
                strDefinition += " DEFAULT " + query.value(3).toString();
            if (!query.value(4).toString().isEmpty())
                strDefinition += " COMMENT " + SqlQuote::Text(query.value(4).toString());
            changes << strDefinition;
        }
        if (changes.isEmpty())
            continue;
        if (!ExecMainSql("ALTER TABLE " + strTable + " " + changes.join(", "), ErrorMode::AppendItem))
            return false;
    }
    return true;
}
