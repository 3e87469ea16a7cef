/*
 * Asks ODBC directly, by two routes. The SQLSTATE and server name are read through handles
 * borrowed from Qt's live objects, which stay Qt's to free. The driver and data source lookups
 * need no connection: they share one loop over the driver manager's list, on an environment of
 * their own. Failures are not reported apart: they come back as an empty string or false.
 */
#include "SyncOdbc.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>

#include <sql.h>
#include <sqlext.h>

namespace {

// The ODBC handle behind a Qt handle variant (statement or connection).
SQLHANDLE HandleOf(const QVariant& handle)
{
    if (!handle.isValid() || handle.isNull())
        return SQL_NULL_HANDLE;
    // The variant's data is the handle value itself, so constData() points to a SQLHANDLE and
    // needs one dereference.
    return *static_cast<const SQLHANDLE*>(handle.constData());
}

// Calls visit(name) for each entry the driver manager lists (drivers or data
// sources), until visit returns true.
template <typename List, typename Visit>
bool AnyListed(List list, Visit visit)
{
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return false;
    // Must come before the listing: the driver manager refuses calls on an environment whose ODBC
    // version is not set.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    bool bFound = false;
    SQLCHAR name[512];
    SQLSMALLINT nNameLength = 0;
    SQLCHAR attributes[1024];
    SQLSMALLINT nAttributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (!bFound
           && SQL_SUCCEEDED(list(env, direction, name, SQLSMALLINT(sizeof name), &nNameLength, attributes,
                                 SQLSMALLINT(sizeof attributes), &nAttributesLength))) {
        bFound = visit(QString::fromUtf8(reinterpret_cast<const char*>(name)));
        // Asking for the first entry again would return the same one forever.
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return bFound;
}

}  // namespace

namespace SyncOdbc {

QString SqlState(const QSqlDatabase& db, const QSqlQuery& query)
{
    if (db.driverName() != QLatin1String("QODBC") || !query.result())
        return QString();
    const SQLHANDLE statement = HandleOf(query.result()->handle());
    if (statement == SQL_NULL_HANDLE)
        return QString();
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
    SQLINTEGER nNative = 0;
    SQLCHAR message[SQL_MAX_MESSAGE_LENGTH];
    SQLSMALLINT nLength = 0;
    // Record 1 is the first diagnostic. The next ODBC call on this statement discards it, so ask
    // before the query is used again.
    if (!SQL_SUCCEEDED(SQLGetDiagRecA(SQL_HANDLE_STMT, statement, 1, state, &nNative, message,
                                      SQLSMALLINT(sizeof message), &nLength)))
        return QString();
    return QString::fromLatin1(reinterpret_cast<const char*>(state));
}

QString DbmsName(const QSqlDatabase& db)
{
    if (db.driverName() != QLatin1String("QODBC") || !db.isOpen())
        return QString();
    const SQLHANDLE connection = HandleOf(db.driver()->handle());
    if (connection == SQL_NULL_HANDLE)
        return QString();
    SQLCHAR name[256] = {};
    SQLSMALLINT nLength = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoA(connection, SQL_DBMS_NAME, name, SQLSMALLINT(sizeof name), &nLength)))
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(name));
}

bool DriverInstalled(const QString& strDriver)
{
    // The match is exact and case-sensitive: "freetds" does not find "FreeTDS".
    return AnyListed(SQLDriversA, [&](const QString& strName) { return strName == strDriver; });
}

bool DataSourceExists(const QString& strDsn)
{
    // SQL_FETCH_FIRST starts a list of both user and system data sources.
    return AnyListed(SQLDataSourcesA, [&](const QString& strName) { return strName == strDsn; });
}

}  // namespace SyncOdbc
