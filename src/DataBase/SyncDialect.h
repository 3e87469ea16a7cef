#pragma once

// How statements are spelt for the customer's database, and how its failures
// are told apart. The customer runs Microsoft SQL Server (sync types 1 and 3)
// or Oracle (sync type 2); the same statements also run on a MariaDB server in
// its MSSQL or ORACLE mode, which stands in for both where neither is at hand.
//
// Values get into statement text only through the escaping of the customer
// connection's own driver (QSqlDriver::formatValue doubles single quotes), so a
// quote in a name neither breaks nor changes a statement. The customer servers
// take a backslash as a plain character, so it stays as it is.

#include <QSqlField>
#include <QString>
#include <QStringList>

class QDateTime;
class QSqlDriver;
struct ACCESS_CARDEVENT;

class SyncDialect
{
public:
    enum class Flavour
    {
        SqlServer,  // sync types 1 and 3
        Oracle,     // sync type 2
    };

    // pDriver: the customer connection's driver, whose escaping the values get;
    // it must outlive the dialect. bMariaDbServer: the server behind the
    // connection says it is MariaDB (or MySQL).
    SyncDialect(Flavour flavour, bool bMariaDbServer, const QSqlDriver* pDriver);

    // The flavour of a sync type, and whether a server name (as the ODBC driver
    // reports it) is that of MariaDB.
    static Flavour FlavourOf(int nSyncType);
    static bool IsMariaDbName(const QString& strDbmsName);

    Flavour GetFlavour() const { return m_flavour; }

    // A text value between single quotes.
    QString Text(const QString& strValue) const;
    // An integer between single quotes, as the statements write numbers.
    QString Number(qint64 nValue) const;
    // "SELECT " + TopRows(n) + ... + LimitRows(n): SQL Server limits the rows
    // with "top n " after SELECT, MariaDB (which has no TOP, not even in its
    // MSSQL mode) with " LIMIT n" at the end. One of the two is empty.
    QString TopRows(int nRows) const;
    QString LimitRows(int nRows) const;
    // A date-time: TO_DATE('yyyy-MM-dd hh:mm:ss', 'YYYY-MM-DD HH24:MI:SS') for
    // Oracle; the quoted text for SQL Server, whose sessions read it year first
    // (SessionSetup).
    QString DateTime(const QDateTime& time) const;
    // What a new session runs before anything else: on SQL Server, quoted
    // identifiers ("t_changeshuaka") and year-month-day date literals, whatever
    // the login's defaults are. Nothing for the others.
    QStringList SessionSetup() const;

private:
    Flavour m_flavour;
    bool m_bMariaDbServer;
    const QSqlDriver* m_pDriver;
    // The field each text value goes through, made once: a thousand stored
    // events a batch make four values each. A dialect is used by one thread.
    mutable QSqlField m_textField;
};

// The statements the integration sends to the customer's database.
namespace SyncStatements {

// One opened door for the Oracle table "tv_access_cardevent". The event as it
// is sent: card number and department already prepared by the caller.
QString OracleCardEvent(const SyncDialect& dialect, const ACCESS_CARDEVENT& event);
// One card event for the change-record system's table "t_changeshuaka".
QString ChangeRecordCardEvent(const SyncDialect& dialect, const ACCESS_CARDEVENT& event);
// The newest card code of a person in [qcardchange].
QString NewestCardChange(const SyncDialect& dialect, const QString& strOwnerCode);
// The next change records after nLastId in t_changerecord, oldest first.
QString NextChangeRecords(const SyncDialect& dialect, int nLastId);

// The number of change records one reload takes at most.
constexpr int kChangeRecordsPerReload = 1000;

}  // namespace SyncStatements

// What a failure of the customer's database means to the integration.
namespace SyncErrors {

enum class Kind
{
    Other,
    Duplicate,       // the row is there already: the statement counts as done
    LostConnection,  // the connection is gone: reconnect, or hold the statement
};

// strNativeCode: the server's error number; strSqlState: the ODBC SQLSTATE
// (empty where the driver gives none); strText: the error text, which decides
// only where the codes do not.
Kind Classify(const QString& strNativeCode, const QString& strSqlState, const QString& strText);

}  // namespace SyncErrors

// The ODBC connection text of the customer's SQL Server.
namespace SyncConnectString {

// A value of a connection text between braces, so that a ";" or "=" in it stays
// part of the value. A value holding "}" cannot be written so and is refused
// (false).
bool Braced(const QString& strValue, QString* pOut);

// The TDS protocol version a FreeTDS driver is given when the settings name
// none: without one it ignores the login time-out.
constexpr const char* kFreeTdsVersion = "7.4";
QString TdsVersionFor(const QString& strDriver, const QString& strTdsVersion);

// "DRIVER={driver};SERVER={host};DATABASE={database}", then ";PORT={port}" and
// ";TDS_Version={version}" where those are set (for FreeTDS always). False with *pBadValue naming
// the setting when a value cannot be braced.
bool Odbc(const QString& strDriver, const QString& strHost, const QString& strDatabase, const QString& strPort,
          const QString& strTdsVersion, QString* pOut, QString* pBadValue);

// The time-outs of the customer connection, in seconds, in each form its drivers
// take them: the connection text's keys (";Timeout=" of FreeTDS, ";CONN_TIMEOUT=",
// ";READ_TIMEOUT=" and ";WRITE_TIMEOUT=" of the MariaDB driver; a driver skips
// the keys it does not know) and the ODBC attributes of the login and of every
// request, as Qt's connect options. The MariaDB driver bounds its login only
// through its own key; FreeTDS ignores every bound while it guesses the protocol
// version (SyncDataBase/TdsVersion empty).
QString TimeoutKeys(int nLoginSeconds, int nQuerySeconds);
QString TimeoutOptions(int nLoginSeconds, int nQuerySeconds);

}  // namespace SyncConnectString
