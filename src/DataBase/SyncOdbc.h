#pragma once

// What the ODBC driver manager (unixODBC) knows beyond what Qt's ODBC driver
// passes on: the SQLSTATE of a failed statement, the name of the server behind
// a connection, and which drivers and data sources are configured.

#include <QString>

class QSqlDatabase;
class QSqlQuery;

namespace SyncOdbc {

// The SQLSTATE of the last failure of query, a statement on db; empty unless db
// is a QODBC connection whose driver kept one.
QString SqlState(const QSqlDatabase& db, const QSqlQuery& query);
// The server's name as the ODBC driver reports it ("Microsoft SQL Server",
// "MariaDB", ...); empty when the connection is not an open QODBC one.
QString DbmsName(const QSqlDatabase& db);
// Whether unixODBC knows a driver of that name (odbcinst.ini).
bool DriverInstalled(const QString& strDriver);
// Whether unixODBC knows a data source of that name (odbc.ini).
bool DataSourceExists(const QString& strDsn);

}  // namespace SyncOdbc
