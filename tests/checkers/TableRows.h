#pragma once

// Tables of a test database as rows of text, for the checkers that compare
// what an operation left with what it should have left: every column of a
// row, invisible ones too, the rows sorted and each labelled with its table.
// The columns the server fills anew at every run (ids it counts up, the
// statement's clock, a download's stamp of the rows it sends, a row's
// version) are left out
// where two runs are compared. Save copies rows aside, into tables of the
// same shape named with a prefix, and Restore puts them back, so that an
// operation can run again from the same start.

#include "DbTestFixture.h"

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <functional>

class TableRows
{
public:
    // name: the table a label stands for (a label may be a placeholder for a
    // table of this client); the label itself when not given.
    explicit TableRows(DbTestFixture* pFixture, std::function<QString(const QString&)> name = {},
                       const QString& strAside = QStringLiteral("aside_"))
        : m_pFx(pFixture), m_name(std::move(name)), m_strAside(strAside)
    {
    }

    // Learns the tables' columns and makes their copies aside; volatileColumns
    // ("table.COLUMN") are left out of a comparison besides those the server
    // fills anew. The first error, "" when none.
    QString Learn(const QStringList& labels, const QStringList& volatileColumns = {})
    {
        for (const QString& strLabel : labels) {
            const QString strName = Name(strLabel);
            if (m_columns.contains(strName))
                continue;
            QSqlQuery query = m_pFx->Admin();
            if (!query.exec("SELECT COLUMN_NAME, DATA_TYPE, EXTRA FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '"
                            + m_pFx->dbName().toLower() + "' AND TABLE_NAME = '" + strName
                            + "' ORDER BY ORDINAL_POSITION"))
                return strLabel + ": " + query.lastError().text();
            QStringList columns, volatiles;
            while (query.next()) {
                // A generated column takes no value of its own; it follows the others.
                const QString strExtra = query.value(2).toString();
                if (strExtra.contains(QLatin1String("GENERATED"), Qt::CaseInsensitive))
                    continue;
                const QString strColumnName = query.value(0).toString();
                const QString strColumn = "`" + strColumnName + "`";
                columns << strColumn;
                const QString strType = query.value(1).toString();
                if (strExtra.contains(QLatin1String("auto_increment")) || strType == QLatin1String("datetime")
                    || strType == QLatin1String("timestamp")
                    || strColumnName.compare(QLatin1String("SEND_STAMP"), Qt::CaseInsensitive) == 0
                    || strColumnName.compare(QLatin1String("ROW_VERSION"), Qt::CaseInsensitive) == 0
                    || volatileColumns.contains(strName + '.' + strColumnName, Qt::CaseInsensitive))
                    volatiles << strColumn;
            }
            if (columns.isEmpty())
                return "no table " + strName;
            m_columns[strName] = columns;
            m_volatile[strName] = volatiles;
            QString strError = m_pFx->AdminExec("DROP TABLE IF EXISTS `" + m_strAside + strName + "`");
            if (strError.isEmpty())
                strError = m_pFx->AdminExec("CREATE TABLE `" + m_strAside + strName + "` LIKE `" + strName + "`");
            if (!strError.isEmpty())
                return strLabel + ": " + strError;
        }
        return QString();
    }

    QString Save(const QStringList& labels) { return Copy(labels, true); }
    QString Restore(const QStringList& labels) { return Copy(labels, false); }

    // Every row of the tables, sorted, as "label: a|b|c" (NULL as "NULL");
    // bStable leaves out the volatile columns.
    QStringList Rows(const QStringList& labels, bool bStable) const
    {
        QStringList all;
        for (const QString& strLabel : labels) {
            const QString strName = Name(strLabel);
            QStringList columns = m_columns.value(strName);
            if (bStable)
                for (const QString& strColumn : m_volatile.value(strName))
                    columns.removeAll(strColumn);
            QSqlQuery query = m_pFx->Admin();
            if (!query.exec("SELECT " + columns.join(',') + " FROM `" + strName + "`")) {
                all << strLabel + ": not read: " + query.lastError().text();
                continue;
            }
            QStringList rows;
            while (query.next()) {
                QStringList values;
                for (int i = 0; i < columns.size(); ++i)
                    values << (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
                rows << strLabel + ": " + values.join('|');
            }
            rows.sort();
            all << rows;
        }
        return all;
    }

    // The rows one list has and the other lacks, one per line; "" when equal.
    static QString Difference(const QStringList& expected, const QStringList& actual)
    {
        QStringList lines;
        for (const QString& strRow : expected)
            if (!actual.contains(strRow))
                lines << "  missing " + strRow;
        for (const QString& strRow : actual)
            if (!expected.contains(strRow))
                lines << "  extra   " + strRow;
        return lines.join('\n');
    }

private:
    QString Name(const QString& strLabel) const { return (m_name ? m_name(strLabel) : strLabel).toLower(); }

    QString Copy(const QStringList& labels, bool bSave)
    {
        for (const QString& strLabel : labels) {
            const QString strName = Name(strLabel);
            const QString strColumns = m_columns.value(strName).join(',');
            const QString strFrom = "`" + (bSave ? strName : m_strAside + strName) + "`";
            const QString strTo = "`" + (bSave ? m_strAside + strName : strName) + "`";
            QString strError = m_pFx->AdminExec("DELETE FROM " + strTo);
            if (strError.isEmpty())
                strError = m_pFx->AdminExec("INSERT INTO " + strTo + " (" + strColumns + ") SELECT " + strColumns
                                            + " FROM " + strFrom);
            if (!strError.isEmpty())
                return strLabel + ": " + strError;
        }
        return bSave ? QString() : RestoreVersions(labels);
    }

    // The rows put back took new versions, and putting back a door or a
    // member raised its controller's or group's: each row gets the version it
    // was saved with, which a store setting it alone leaves as it is.
    QString RestoreVersions(const QStringList& labels)
    {
        static const QHash<QString, QString> kKeys = {
            {"acm_owner", "OWNER_CODE"}, {"acm_dev_control", "DEVICE_CODE"}, {"acm_combocard_group", "GROUP_ID"}};
        for (const QString& strLabel : labels) {
            const QString strName = Name(strLabel);
            if (!kKeys.contains(strName) || !m_columns.value(strName).contains("`ROW_VERSION`"))
                continue;
            const QString strError = m_pFx->AdminExec(
                QString("UPDATE `%1` T JOIN `%2%1` A ON A.`%3` = T.`%3` SET T.ROW_VERSION = A.ROW_VERSION")
                    .arg(strName, m_strAside, kKeys.value(strName)));
            if (!strError.isEmpty())
                return strLabel + ": " + strError;
        }
        return QString();
    }

    DbTestFixture* m_pFx;
    std::function<QString(const QString&)> m_name;
    QString m_strAside;
    // Per table: its columns, and those the server fills anew.
    QHash<QString, QStringList> m_columns;
    QHash<QString, QStringList> m_volatile;
};
