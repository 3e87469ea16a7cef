// The change tables of every client on this database. Each client keeps its
// pending edits in tables of its own, named by its address; what one client
// decides for a controller, a card or a role door must not undo what another
// client still has pending, nor leave behind what another client has in
// flight. Tables come from the server's catalogue, and only names of the
// change tables' own form are used, each as a checked identifier.

#include "CDataBase.h"

#include "SqlQuote.h"

#include <QSqlQuery>

#include <algorithm>

bool CDataBase::ReadClientChangeTables(QStringList* pDeviceTables, QStringList* pRoleTables)
{
    pDeviceTables->clear();
    pRoleTables->clear();
    if (!ExecMainSql("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                     "AND LOWER(TABLE_NAME) REGEXP '^[0-9]+_(device|role)_right_change$' ORDER BY TABLE_NAME"))
        return false;
    while (MainQuery()->next()) {
        const QString strName = MainQuery()->value(0).toString();
        const QString strQuoted = SqlQuote::Identifier(strName);
        if (strQuoted.isEmpty())
            continue;
        (strName.toLower().contains(QLatin1String("_device_")) ? pDeviceTables : pRoleTables)->append(strQuoted);
    }
    // This client's own, should the catalogue not show them yet.
    if (!pDeviceTables->contains(DeviceChangeTable(), Qt::CaseInsensitive))
        pDeviceTables->append(DeviceChangeTable());
    if (!pRoleTables->contains(RoleChangeTable(), Qt::CaseInsensitive))
        pRoleTables->append(RoleChangeTable());
    return true;
}

QString CDataBase::UnionOfTables(const QStringList& tables, const QString& strColumns)
{
    QStringList selects;
    for (const QString& strTable : tables)
        selects << QString("SELECT %1 FROM %2").arg(strColumns, strTable);
    return "(" + selects.join(QLatin1String(" UNION ALL ")) + ")";
}

bool CDataBase::ReadRolesPendingElsewhere(QStringList* pRoles)
{
    pRoles->clear();
    QStringList deviceTables, roleTables;
    if (!ReadClientChangeTables(&deviceTables, &roleTables))
        return false;
    // The catalogue may spell the names in lower case.
    const QString strOwn = RoleChangeTable();
    roleTables.erase(std::remove_if(roleTables.begin(), roleTables.end(),
                                    [&](const QString& strTable) {
                                        return strTable.compare(strOwn, Qt::CaseInsensitive) == 0;
                                    }),
                     roleTables.end());
    if (roleTables.isEmpty())
        return true;
    // A plain read, which takes no locks: another client's commit, which
    // reads this client's tables the same way, must not wait for this one.
    if (!ExecMainSql(QString("SELECT DISTINCT K.ROLE_CODE FROM (SELECT Q.ROLE_CODE FROM %1 Q UNION "
                             "SELECT Q.OLD_ROLE_CODE FROM %1 Q UNION SELECT G.ROLE_CODE FROM %1 Q "
                             "JOIN ACM_ACCESS_ROLE_RIGHT G ON G.OWNER_CODE = Q.OWNER_CODE) K "
                             "WHERE K.ROLE_CODE IS NOT NULL")
                         .arg(UnionOfTables(roleTables, "OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE"))))
        return false;
    while (MainQuery()->next())
        *pRoles << QString::number(MainQuery()->value(0).toLongLong());
    return true;
}
