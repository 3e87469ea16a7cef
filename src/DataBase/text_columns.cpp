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

#include <QMap>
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

    if (!ExecMainSql("SELECT T.TABLE_NAME, T.TABLE_COLLATION FROM information_schema.TABLES T WHERE T.TABLE_SCHEMA = "
                         + strSchema
                         + " AND T.TABLE_TYPE = 'BASE TABLE' AND (T.TABLE_COLLATION LIKE 'utf8mb3\\_%' "
                           "OR T.TABLE_COLLATION LIKE 'utf8\\_%' OR EXISTS (SELECT 1 FROM information_schema.COLUMNS C "
                           "WHERE C.TABLE_SCHEMA = T.TABLE_SCHEMA AND C.TABLE_NAME = T.TABLE_NAME "
                           "AND C.CHARACTER_SET_NAME IN "
                         + kThreeByte + "))",
                     ErrorMode::AppendItem))
        return false;
    QList<QPair<QString, QString>> tables;
    while (MainQuery()->next())
        tables.append({MainQuery()->value(0).toString(), MainQuery()->value(1).toString()});

    for (const auto& table : tables) {
        // A table whose name cannot be written as an identifier is not one of ours.
        const QString strTable = SqlQuote::Identifier(table.first);
        if (strTable.isEmpty())
            continue;
        QStringList changes;
        const QString strTableCollation = FourByteCollation(table.second);
        if (!strTableCollation.isEmpty())
            changes << "DEFAULT CHARACTER SET utf8mb4 COLLATE " + strTableCollation;

        if (!ExecMainSql("SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, COLUMN_COMMENT, "
                         "COLLATION_NAME, EXTRA FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                             + strSchema + " AND TABLE_NAME = " + SqlQuote::Text(table.first)
                             + " AND CHARACTER_SET_NAME IN " + kThreeByte + " ORDER BY ORDINAL_POSITION",
                         ErrorMode::AppendItem))
            return false;
        const QSqlQuery& query = *MainQuery();
        while (MainQuery()->next()) {
            const QString strColumn = SqlQuote::Identifier(query.value(0).toString());
            const QString strCollation = FourByteCollation(query.value(5).toString());
            // A generated column follows its expression; it is not rewritten.
            if (strColumn.isEmpty() || strCollation.isEmpty()
                || query.value(6).toString().contains("GENERATED", Qt::CaseInsensitive))
                continue;
            // The type and the default are the server's own rendering of the
            // column's definition (the default as an SQL expression, SQL NULL
            // for a column without one), so the column comes back as it was,
            // wider only in its bytes.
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

namespace {

// A text column that holds a copy of a wider value: the definition it gets, and
// its width in characters (65535 for a text column).
struct WideColumn
{
    const char* szTable;
    const char* szColumn;
    int nWidth;
    const char* szDefinition;
};

// Card numbers as wide as acm_owner.CARD_NUMBER, person names as OWNER_Name,
// departments as DEPT_FULL_NAME, door and reader names as the door's, an alarm's
// person text as a door's AREANAME, a controller's door names as four door names
// and their separators. Older versions cut such copies, and a card that shared
// its first ten digits with another lost its swipes as "duplicates"; a strict
// session refuses them instead, so the columns must hold them. A person's right
// summary grows with the number of controllers and has no fixed width.
const WideColumn kWideColumns[] = {
    {"acm_attendance_record", "CARD_NUMBER", 50,
     "varchar(50) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL DEFAULT NULL COMMENT 'access card number'"},
    {"acm_attendance_record", "SWIPE_NAME", 100,
     "varchar(100) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL DEFAULT NULL "
     "COMMENT 'name of the person who swiped'"},
    {"acm_attendance_record", "OWNER_DEP", 2000,
     "varchar(2000) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL DEFAULT NULL COMMENT 'department'"},
    {"acm_attendance_record", "DOOR_NAME", 100,
     "varchar(100) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL COMMENT 'door name'"},
    {"acm_attendance_record", "READER_NAME", 100,
     "varchar(100) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL COMMENT 'reader name'"},
    {"acm_attendance_person_record", "CARD_NUMBER", 50,
     "varchar(50) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL DEFAULT NULL COMMENT 'access card number'"},
    {"acm_attendance_person_record", "PERSON_NAME", 100,
     "varchar(100) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL DEFAULT NULL COMMENT 'person name'"},
    {"acm_attendance_person_record", "OWNER_DEP", 2000,
     "varchar(2000) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL DEFAULT NULL COMMENT 'department'"},
    {"acm_alarmlog", "ALARM_PICTURE", 2000,
     "varchar(2000) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci NULL DEFAULT '' COMMENT 'picture'"},
    {"acm_alarmlog", "HANDLE_USER", 2000,
     "varchar(2000) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci NULL DEFAULT '' COMMENT 'handled by'"},
    {"acm_dev_control", "CONTROL_DOORS", 500,
     "varchar(500) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci NULL DEFAULT '' "
     "COMMENT 'doors of the controller'"},
    // A person's DEPT_ID holds the department's full name, a door's AREANAME
    // the area's full name, and the door and attendance records keep the door's
    // area: as wide as the paths they copy.
    {"acm_owner", "DEPT_ID", 2000,
     "varchar(2000) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci NULL DEFAULT '' COMMENT 'department id'"},
    {"acm_dev_door", "AREANAME", 2000,
     "varchar(2000) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL DEFAULT NULL COMMENT 'AREANAME'"},
    {"acm_record", "MEMO", 2000,
     "varchar(2000) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci NULL DEFAULT '' COMMENT 'remark'"},
    {"acm_attendance_record", "OWNER_AREA", 2000,
     "varchar(2000) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL DEFAULT NULL COMMENT 'area'"},
    {"acm_owner_exit", "DOOR_RIGHT_DOOR", 65535,
     "text CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL DEFAULT '' "
     "COMMENT 'device rights: TIME_TEMPLATE_ID:DEVICE_CODE:DOOR_CODE joined by commas'"},
};

}  // namespace

bool CDataBase::WidenCopiedTextColumns()
{
    // One ALTER per table, so that a table is rebuilt once.
    QMap<QString, QStringList> changes;
    for (const WideColumn& column : kWideColumns) {
        if (!RowExists(QString("SELECT 1 FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                               "AND TABLE_NAME = %1 AND COLUMN_NAME = %2 AND CHARACTER_MAXIMUM_LENGTH < %3")
                           .arg(SqlQuote::Text(QLatin1String(column.szTable)),
                                SqlQuote::Text(QLatin1String(column.szColumn)), QString::number(column.nWidth))))
            continue;
        changes[QLatin1String(column.szTable)]
            << QString("MODIFY COLUMN `%1` %2").arg(QLatin1String(column.szColumn), QLatin1String(column.szDefinition));
    }
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (!ExecMainSql("ALTER TABLE `" + it.key() + "` " + it.value().join(", "), ErrorMode::AppendItem))
            return false;
    }
    return true;
}
