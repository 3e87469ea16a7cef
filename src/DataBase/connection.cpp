// CDataBase: the singleton, connecting and creating the database, the one
// statement-execution routine with its reconnect rule, and the small readers.

#include "CDataBase.h"

#include "AppPaths.h"
#include "IniConfigHelp.h"
#include "Language.h"
#include "SqlQuote.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>
#include <QTime>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <memory>

CDataBase* CDataBase::s_pInstance = nullptr;

namespace {

const char* const kCreateConnection = "mysql";

// Every connection fixes its own session, whatever the server's defaults are.
// Text travels as utf8mb4, so a character outside the basic plane arrives
// whole. The mode is strict: a value that does not fit its column (too long, a
// character the column cannot hold, a date or a number that is none) is refused
// with an error instead of being cut or replaced. Backslash escapes stay on
// (SqlQuote relies on them), and so does the loose GROUP BY some reads use.
const char* const kSessionSetup =
    "SET NAMES utf8mb4 COLLATE utf8mb4_general_ci, SESSION sql_mode='STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION'";

// The database's name on the server, for its lookup, its creation and every
// connection alike. Names fold to lower case where the server folds them
// (lower_case_table_names=1, the client's own server); a server that keeps
// them as written would otherwise get an "orvo" made and an "ORVO" looked for.
QString ServerDatabaseName(const QString& strDbName)
{
    return strDbName.toLower();
}

QString TimeText()
{
    return QTime::currentTime().toString("hh:mm:ss:zzz");
}

// A statement text that holds more than one statement: a ";" outside quotes and
// comments followed by anything but blanks. Only such an execution has further
// results to read; reading "further results" of a single statement would throw
// away its rows and its insert id.
bool HasSeveralStatements(const QString& strSql)
{
    // Most statements hold no ";" at all (a batch of door records is half a
    // megabyte): one search, and the walk below only for the others.
    if (!strSql.contains(QLatin1Char(';')))
        return false;
    const int n = strSql.size();
    QChar quote;
    bool bSeenEnd = false;
    for (int i = 0; i < n; ++i) {
        const QChar c = strSql.at(i);
        if (!quote.isNull()) {
            if (c == QLatin1Char('\\') && quote != QLatin1Char('`'))
                ++i;
            else if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('#')
                   || (c == QLatin1Char('-') && i + 2 < n && strSql.at(i + 1) == QLatin1Char('-')
                       && strSql.at(i + 2).isSpace())) {
            const int nEnd = strSql.indexOf(QLatin1Char('\n'), i);
            i = nEnd < 0 ? n : nEnd;
        } else if (c == QLatin1Char('/') && i + 1 < n && strSql.at(i + 1) == QLatin1Char('*')) {
            const int nEnd = strSql.indexOf(QLatin1String("*/"), i + 2);
            i = nEnd < 0 ? n : nEnd + 1;
        } else if (bSeenEnd && !c.isSpace()) {
            return true;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            bSeenEnd = true;
        }
    }
    return false;
}

// Removes a connection that an earlier InitDB registered for another thread.
struct ThreadConnectionName
{
    QString strName;
    ~ThreadConnectionName()
    {
        if (!strName.isEmpty() && QSqlDatabase::contains(strName))
            QSqlDatabase::removeDatabase(strName);
    }
};
thread_local ThreadConnectionName t_threadConnection;

// The last error text a thread keeps, and the database object it belongs to.
struct LastErrorSlot
{
    quint64 nOwner = 0;
    QString strText;
};
thread_local LastErrorSlot t_lastError;
std::atomic<quint64> s_nextInstance{1};

}  // namespace

// --- Singleton ---------------------------------------------------------------

CDataBase::CDataBase()
    : QObject(nullptr), m_nInstance(s_nextInstance++), m_pSqlList(new QStringList)
{
    m_strScheduleClient = QUuid::createUuid().toString(QUuid::Id128).left(24);
    m_CheckCardInfo.CHECKCARD_TYPE = 0;
    m_CheckCardInfo.PSAMCARD_SLOT = 0;

    // The change tables are named by this client's address so that several
    // clients on one database keep their pending edits apart.
    m_strLocalIp = "127.0.0.1";
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol
            && !address.toString().contains("127.0.")) {
            m_strLocalIp = address.toString();
            break;
        }
    }
    NameChangeTables(QHostAddress(m_strLocalIp).toIPv4Address());

    m_strPhotoPath = AppPaths::BesideExecutable("PersonPhoto/");
    IniConfigHelp ini;
    const QString strPhoto = ini.GetPersonPhoto();
    if (!strPhoto.isEmpty())
        m_strPhotoPath = strPhoto;
}

void CDataBase::NameChangeTables(quint32 nAddress)
{
    m_strChangeClient = QString::number(nAddress);
    m_strDeviceRightChangeTable = m_strChangeClient + "_DEVICE_RIGHT_CHANGE";
    m_strRoleRightChangeTable = m_strChangeClient + "_ROLE_RIGHT_CHANGE";
}

bool CDataBase::UseChangeTablesOf(const QString& strAddress)
{
    LastError().clear();
    QHostAddress address;
    if (!address.setAddress(strAddress.trimmed()) || address.protocol() != QAbstractSocket::IPv4Protocol) {
        LastError() = TranslateToQString("Not an IPv4 address:") + strAddress;
        return false;
    }
    NameChangeTables(address.toIPv4Address());
    return m_pQuery && CreateRightChangeTables();
}

CDataBase::~CDataBase()
{
    delete m_pQuery;
    m_pSqlList->clear();
    delete m_pSqlList;
}

CDataBase* CDataBase::GetInstance()
{
    if (s_pInstance)
        return s_pInstance;
    qDebug() << "GetInstance 1 :" << TimeText();
    s_pInstance = new CDataBase;

    QString strHost, strDbName, strUser, strPwd;
    int nPort = 0;
    {
        IniConfigHelp ini;
        strDbName = ini.GetDBName();
        strHost = ini.GetHostName();
        strUser = ini.GetUserName();
        strPwd = ini.GetPwd();
        nPort = ini.GetPort();
        s_pInstance->m_nConnectType = ini.GetConnectType();
    }
    s_pInstance->InitDB(strHost, strDbName, strUser, strPwd, nPort, true);
    return s_pInstance;
}

void CDataBase::ReleaseInstance()
{
    delete s_pInstance;
    s_pInstance = nullptr;
}

QString CDataBase::GetLastError() const
{
    return LastError();
}

QString& CDataBase::LastError() const
{
    // A thread that last worked for an earlier database object starts empty.
    if (t_lastError.nOwner != m_nInstance) {
        t_lastError.nOwner = m_nInstance;
        t_lastError.strText.clear();
    }
    return t_lastError.strText;
}

// --- InitDB --------------------------------------------------------------------

bool CDataBase::InitDB(const QString& strHost, const QString& strDbName, const QString& strUser,
                       const QString& strPwd, int nPort, bool bStartService)
{
    LastError().clear();
    {
        QMutexLocker lock(&m_syncMutex);
        m_strSyncError.clear();
    }
    // The server choice and port a set-up found are Config.ini's only through
    // RecordServerChoice; whatever this call did not record is forgotten when
    // it ends, so that a refused attempt steers no later one.
    m_nServerChoice = -1;
    m_nPortToRecord = 0;
    const auto forgetChoice = qScopeGuard([this] {
        m_nServerChoice = -1;
        m_nPortToRecord = 0;
    });

    delete m_pQuery;
    m_pQuery = nullptr;

    // The default connection is registered anew; the old registration (and with
    // it every query on it) goes first so that nothing runs on a stale handle.
    // The main query exists from here on even when the connection cannot be
    // opened: the methods then fail with an error instead of touching a null
    // query, and ExecSql tries to open the connection again.
    const QString strDefault = QString::fromLatin1(QSqlDatabase::defaultConnection);
    if (QSqlDatabase::contains(strDefault))
        QSqlDatabase::removeDatabase(strDefault);
    m_pConnectionThread = QThread::currentThread();
    ++m_nConnectionGeneration;
    QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL");
    db.setHostName(strHost);
    db.setDatabaseName(ServerDatabaseName(strDbName));
    db.setUserName(strUser);
    db.setPassword(strPwd);
    db.setPort(nPort);
    m_pQuery = new QSqlQuery(db);

    if (!CreateDb(strHost, strDbName, strUser, strPwd, nPort, bStartService))
        return false;

    ApplyLocalServer(db);
    if (!OpenConnection(db)) {
        qDebug() << "InitDB 1 :" << TimeText();
        LastError() = db.lastError().text();
        return false;
    }
    m_bSupportTransaction = db.driver()->hasFeature(QSqlDriver::Transactions);

    OpenSyncConnection();

    // The controllers' fixed tables of 128 schedules and 128 holidays: an empty
    // slot table is seeded here. The seeds use no column the upgrade adds.
    GetNewTimeGroupNo();
    GetNewHolidayNo();

    if (!UpgradeDataBase(strDbName))
        return false;
    // Door records an earlier run stored and could not hand off.
    ResumeCardEventHandOff();
    // Rows this client's controllers accepted in a run that ended before its
    // commit are merged now; everything else pending from that run is dropped.
    if (!CommitRightChanges())
        return false;
    // Downloads of any client that ended before their end (this one's last
    // run included): their controllers' counts are closed and their cards
    // checked now.
    if (!CloseAbandonedRightDownloads())
        return false;

    if (m_bFirstRun) {
        IniConfigHelp ini;
        if (m_nConnectType != 3) {
            // A failed grant is tried again at the next start; it must not keep
            // the client from starting.
            if (GrantRemoteAccess()) {
                ini.SetFirstRunDone();
                m_bFirstRun = false;
            }
            if (!MigrateLegacyRights())
                return false;
        } else {
            ini.SetFirstRunDone();
            m_bFirstRun = false;
        }
    }

    GetCheckCardInfo(&m_CheckCardInfo);
    // Config.ini learns the server only from a set-up that worked: one that
    // failed half way must not send the next start elsewhere.
    if (LastError().isEmpty())
        RecordServerChoice();
    return true;
}

// --- CreateDb ------------------------------------------------------------------

bool CDataBase::CreateDb(const QString& strHost, const QString& strDbName, const QString& strUser,
                         const QString& strPwd, int nPort, bool bStartService)
{
    const bool bResult = CreateDbOn(kCreateConnection, strHost, strDbName, strUser, strPwd, nPort,
                                    bStartService);
    QSqlDatabase::removeDatabase(kCreateConnection);
    return bResult;
}

bool CDataBase::CreateDbOn(const QString& strConnection, const QString& strHost,
                           const QString& strDbName, const QString& strUser, const QString& strPwd,
                           int nPort, bool bStartService)
{
    {
        IniConfigHelp ini;
        m_nConnectType = ini.GetConnectType();
        m_bFirstRun = ini.IsFirstRun();
    }
    m_strServerHost = strHost;
    m_nServerPort = nPort;
    m_strServerUser = strUser;
    m_strServerPwd = strPwd;
    m_strLocalSocket.clear();

    // The name is put into statements as an identifier; it cannot be escaped.
    const QString strLowerName = ServerDatabaseName(strDbName);
    if (!SqlQuote::IsValidIdentifier(strLowerName)) {
        LastError() = TranslateToQString("Invalid database name:") + " " + strDbName;
        return false;
    }

    QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", strConnection);
    db.setHostName(strHost);
    db.setDatabaseName("mysql");
    db.setUserName(strUser);
    db.setPassword(strPwd);
    db.setPort(nPort);
    // An installation with a private server goes there first: the configured
    // host of this machine may lead to another server (the system's socket, a
    // server on the same port) that would refuse the account or, worse, take
    // it in with a database of its own.
    // A call that starts no server (the settings dialog, for an installation
    // without a private server) still tries the host it was given.
    const bool bPrivateChosen = UsesPrivateServer(strHost);
    // A new installation whose settings name no server: an empty host would
    // reach whatever server answers on the system's standard socket, which is
    // not this installation's. It takes its own, whatever else runs here.
    const bool bNamesNoServer = strHost.trimmed().isEmpty();
    bool bOpen = bPrivateChosen && UseRunningLocalServer(db);
    if (!bOpen && (!bPrivateChosen || !bStartService) && OpenConnection(db)) {
        // A server merely found through the empty host is used as the
        // settings stand, never recorded as this installation's choice.
        if (!bPrivateChosen && !bNamesNoServer)
            PrivateServerChosen(true);
        bOpen = true;
    }
    if (!bOpen && !UseRunningLocalServer(db)) {
        qDebug() << "CreateDb 1 :" << TimeText();
        if (m_bFirstRun && bStartService) {
            QThread::msleep(1000);
            QCoreApplication::processEvents();
        }
        const QSqlError openError = db.lastError();
        LastError() = openError.text();
        if (m_nConnectType == 3 || !bStartService)
            return false;
        // Only a server that cannot be reached on this machine is ours to start;
        // a server that answers and refuses (account, password) is not.
        const int nCode = openError.nativeErrorCode().toInt();
        if (!bPrivateChosen
            && (!IsThisMachine(strHost) || nCode < 2000 || nCode > 2999 || !PrivateServerChosen(false)))
            return false;

        // The start says why it failed; a connection error from before it
        // would only hide that.
        LastError().clear();
        StartMySqlService();
        if (m_strLocalSocket.isEmpty()) {
            if (LastError().isEmpty())
                LastError() = TranslateToQString("The client's own database server did not start.");
            return false;
        }
        db.close();
        ApplyLocalServer(db);
        bOpen = OpenConnection(db);
        for (int nRetry = 0; !bOpen && nRetry < 5; ++nRetry) {
            qDebug() << "CreateDb 2 :" << TimeText();
            QThread::msleep(1000);
            QCoreApplication::processEvents();
            bOpen = OpenConnection(db);
        }
        if (!bOpen) {
            LastError() = db.lastError().text();
            return false;
        }
        LastError().clear();
        QThread::msleep(100);
    }

    // The private server is reached through its socket, whatever port was
    // given: the port kept is the one it listens on.
    if (!m_strLocalSocket.isEmpty())
        TakeLocalServerPort(db);

    QSqlQuery query(db);
    // LIKE, because that is what answers "is there such a database" without
    // reading the whole list; '_' and '%' of the name must not act as wildcards.
    if (!query.exec("show databases like '" + SqlQuote::LikeBody(strLowerName) + "'")) {
        LastError() = query.lastError().text();
        return false;
    }
    if (query.next())
        return true;

    // The client's statements spell table names in several cases; a server
    // that keeps them as written (a distribution's default) would take the
    // schema and then fail them. Nothing is made there.
    if (query.exec("SELECT @@lower_case_table_names") && query.next() && query.value(0).toInt() == 0) {
        LastError() = TranslateToQString("The database server keeps table names as written "
                                         "(lower_case_table_names=0); the client needs one started with "
                                         "--lower-case-table-names=1. No database was created on it.");
        return false;
    }

    const QString strQuotedName = SqlQuote::Identifier(strLowerName);
    if (!RunStatement(&query, "create database if not exists " + strQuotedName
                                  + " character set utf8mb4 collate utf8mb4_general_ci;")) {
        LastError() = query.lastError().text();
        return false;
    }

    QFile file(AppPaths::BesideExecutable("initDataBase.sql"));
    bool bCreated = false;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        LastError() += "open sql file failure!";
    } else {
        QString strScript = "USE " + strQuotedName + ";";
        QTextStream stream(&file);
        while (!stream.atEnd())
            strScript += stream.readLine() + "\r\n";
        QSqlQuery scriptQuery(db);
        bCreated = RunStatement(&scriptQuery, strScript);
        if (!bCreated)
            LastError() = scriptQuery.lastError().text();
    }
    if (!bCreated) {
        // A half-made database would be taken for a finished one at the next
        // start and never be completed: it goes, so the next start begins again.
        QSqlQuery dropQuery(db);
        dropQuery.exec("drop database if exists " + strQuotedName);
        return false;
    }
    QThread::msleep(300);
    return true;
}

// --- Connections -----------------------------------------------------------------

bool CDataBase::OpenConnection(QSqlDatabase& db)
{
    if (!db.open())
        return false;
    QSqlQuery query(db);
    if (!query.exec(kSessionSetup)) {
        qDebug() << "session setup failed:" << query.lastError().text();
        db.close();
        return false;
    }
    // A lock of the session went with the connection before: taken again
    // before anything else runs on the new one.
    RetakeClientLocks(db);
    return true;
}

bool CDataBase::OpenThreadConnection()
{
    QSqlDatabase db = ThreadConnection();
    return db.isValid() && (db.isOpen() || OpenConnection(db));
}

QSqlDatabase CDataBase::ThreadConnection()
{
    const QString strDefault = QString::fromLatin1(QSqlDatabase::defaultConnection);
    if (QThread::currentThread() == m_pConnectionThread)
        return QSqlDatabase::database(strDefault, false);
    if (!m_pConnectionThread)
        return QSqlDatabase();

    // Named by thread, database object and InitDB run: a thread that served an
    // earlier object (or run) gets a fresh connection with the current settings.
    const QString strName = QString("orvo_thread_%1_%2_%3")
                                .arg(QString::number(quintptr(QThread::currentThread()), 16),
                                     QString::number(m_nInstance), QString::number(m_nConnectionGeneration));
    if (QSqlDatabase::contains(strName))
        return QSqlDatabase::database(strName, false);

    if (!t_threadConnection.strName.isEmpty() && QSqlDatabase::contains(t_threadConnection.strName))
        QSqlDatabase::removeDatabase(t_threadConnection.strName);
    t_threadConnection.strName = strName;
    return QSqlDatabase::cloneDatabase(strDefault, strName);
}

QSqlQuery* CDataBase::MainQuery()
{
    if (!m_pQuery || QThread::currentThread() == m_pConnectionThread)
        return m_pQuery;
    // The connection first: the thread's query then goes before its connection
    // when the thread ends.
    const QSqlDatabase db = ThreadConnection();
    struct ThreadQuery
    {
        QString strConnection;
        std::unique_ptr<QSqlQuery> pQuery;
    };
    thread_local ThreadQuery t_query;
    if (!t_query.pQuery || t_query.strConnection != db.connectionName()) {
        t_query.pQuery = std::make_unique<QSqlQuery>(db);
        t_query.strConnection = db.connectionName();
    }
    return t_query.pQuery.get();
}

bool CDataBase::IsLostConnection(const QSqlError& error)
{
    // The client library names a lost connection by number: 2006 server gone
    // away, 2013 lost during the query, 2002/2003 cannot connect (the server was
    // restarted under us), 1927 the server killed the connection, 4031 closed
    // after an idle time-out. The texts are those of older client libraries.
    static const QStringList codes = {"2002", "2003", "2006", "2013", "1927", "4031"};
    if (codes.contains(error.nativeErrorCode()))
        return true;
    const QString strText = error.text();
    return strText.contains("MySQL server has gone away QMYSQL")
           || strText.contains("Lost connection to MySQL server");
}

// --- ExecSql ---------------------------------------------------------------------

bool CDataBase::RunStatement(QSqlQuery* pQuery, const QString& strSql)
{
    if (!pQuery->exec(strSql))
        return false;
    if (!HasSeveralStatements(strSql))
        return true;
    // The server reports a failing later statement only when its result is
    // read. Reading stops at the first result with rows, which is what the
    // caller of such an execution reads ("UPDATE ...; SELECT ...").
    while (!pQuery->isSelect() && pQuery->nextResult()) {
    }
    return !pQuery->lastError().isValid();
}

void CDataBase::ReportConnectFailure(const QString& strError, bool bShowMsg)
{
    // An outage fails every statement until the server is back: a flood of
    // event inserts would otherwise raise a message box per statement. It is
    // reported once, on whichever thread meets it first, until a statement
    // succeeds again.
    if (m_bOutageReported.exchange(true))
        return;
    const QString strText = TranslateToQString("Database connect error:") + strError;
    // Only the thread of the windows asks for the message box. Background
    // writers (the worker loop, the live-event recorder) report through the
    // queued result, which the main window shows.
    if (bShowMsg && QThread::currentThread() == m_pConnectionThread)
        emit ShowMessageSignal(TranslateToQString("error"), strText);
    else
        emit SendFinshedResult(99, 0, strText);
}

bool CDataBase::ExecSql(QSqlQuery* pQuery, const QString& strSql, bool bShowMsg)
{
    QSqlDatabase db = ThreadConnection();
    if (!pQuery || !db.isValid()) {
        ReportConnectFailure(TranslateToQString("The database is not initialised."), bShowMsg);
        return false;
    }
    if (pQuery->driver() != db.driver()) {
        // A query of another thread's connection would share a handle between
        // threads; the statement is refused instead.
        LastError() = TranslateToQString("The statement was given a query of another thread.");
        return false;
    }
    const QString strConnection = db.connectionName();
    StatementFault fault = m_nArmedSwitches.load() > 0 ? TakeStatementFault(strConnection, strSql)
                                                        : StatementFault::None;
    if (m_bHoldArmed.load()) {
        const StatementFault held = RunStatementHold(strConnection, strSql);
        if (held != StatementFault::None)
            fault = held;
    }
    const TransactionState transaction = TransactionOf(strConnection);
    // Nothing more runs in a transaction the server has rolled back: it would
    // take effect on its own.
    if (transaction.bLost)
        return false;
    // The connection is (re)opened for what comes later. A transaction of ours
    // went with the connection (the server rolled it back), so inside one the
    // statement does not run on the new connection: it fails, and the
    // transaction with it.
    auto reopen = [&]() {
        if (transaction.bReal)
            MarkTransactionLost(strConnection);
        if (!OpenConnection(db)) {
            ReportConnectFailure(db.lastError().text(), bShowMsg);
            return false;
        }
        return !transaction.bReal;
    };
    if (!db.isOpen() && !reopen())
        return false;

    if (RunStatementOrFault(pQuery, strSql, fault)) {
        m_bOutageReported = false;
        return true;
    }
    // Inside a transaction of ours a failed statement fails the transaction:
    // what ran before it must not commit without it. A deadlock's victim was
    // rolled back whole by the server, and a lock wait that timed out is
    // rolled back here, so that neither keeps locks nor lets the statements
    // after it take effect one by one; the whole work may run again.
    if (transaction.nDepth > 0 && transaction.bReal && !IsLostConnection(pQuery->lastError())) {
        const QString strCode = pQuery->lastError().nativeErrorCode();
        const bool bGaveWay = strCode == QLatin1String("1213") || strCode == QLatin1String("1205");
        if (bGaveWay)
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        MarkTransactionFailed(strConnection, pQuery->lastError().text(), bGaveWay, bGaveWay);
        return false;
    }
    // A single statement outside a transaction of ours that the server chose
    // as a deadlock's victim was rolled back whole: it runs again. Threads of
    // their own (the right writer, imports) now write while the window reads
    // and refreshes the same tables.
    constexpr int kDeadlockRetries = 3;
    for (int nTry = 0; nTry < kDeadlockRetries && transaction.nDepth == 0
                       && pQuery->lastError().nativeErrorCode() == QLatin1String("1213") && !HasSeveralStatements(strSql);
         ++nTry) {
        if (RunStatement(pQuery, strSql)) {
            m_bOutageReported = false;
            return true;
        }
    }
    if (!IsLostConnection(pQuery->lastError()))
        return false;
    db.close();
    if (!reopen())
        return false;
    if (RunStatement(pQuery, strSql)) {
        m_bOutageReported = false;
        return true;
    }
    LastError() = pQuery->lastError().text() + "\t;";
    return false;
}

// --- The fault switch of the checkers -------------------------------------------------

void CDataBase::ArmStatementFault(int nStatement, StatementFault fault, int nTimes, const QString& strOnly)
{
    const QString strConnection = ThreadConnection().connectionName();
    QMutexLocker lock(&m_transactionMutex);
    if (m_faultSwitches.find(strConnection) == m_faultSwitches.end())
        ++m_nArmedSwitches;
    m_faultSwitches[strConnection] = StatementFaultSwitch{nStatement, 0, fault, QString(), std::max(1, nTimes), strOnly};
}

void CDataBase::DisarmStatementFault()
{
    const QString strConnection = ThreadConnection().connectionName();
    QMutexLocker lock(&m_transactionMutex);
    if (m_faultSwitches.erase(strConnection) > 0)
        --m_nArmedSwitches;
}

int CDataBase::StatementsSinceArmed() const
{
    const QString strConnection = const_cast<CDataBase*>(this)->ThreadConnection().connectionName();
    QMutexLocker lock(&m_transactionMutex);
    const auto it = m_faultSwitches.find(strConnection);
    return it == m_faultSwitches.end() ? 0 : it->second.nSeen;
}

namespace {
// The key of the other threads' switch: no connection is named so.
const QString kElsewhere = QStringLiteral("*");
}  // namespace

void CDataBase::ArmStatementFaultElsewhere(int nStatement, StatementFault fault)
{
    const QString strConnection = ThreadConnection().connectionName();
    QMutexLocker lock(&m_transactionMutex);
    if (m_faultSwitches.find(kElsewhere) == m_faultSwitches.end())
        ++m_nArmedSwitches;
    m_faultSwitches[kElsewhere] = StatementFaultSwitch{nStatement, 0, fault, strConnection};
}

void CDataBase::DisarmStatementFaultElsewhere()
{
    QMutexLocker lock(&m_transactionMutex);
    if (m_faultSwitches.erase(kElsewhere) > 0)
        --m_nArmedSwitches;
}

int CDataBase::StatementsSinceArmedElsewhere() const
{
    QMutexLocker lock(&m_transactionMutex);
    const auto it = m_faultSwitches.find(kElsewhere);
    return it == m_faultSwitches.end() ? 0 : it->second.nSeen;
}

void CDataBase::SetStatementHoldElsewhere(const QString& strPart, std::function<StatementFault()> hold)
{
    const QString strConnection = ThreadConnection().connectionName();
    QMutexLocker lock(&m_transactionMutex);
    m_strHoldPart = strPart;
    m_strHoldExcept = strConnection;
    m_statementHold = std::move(hold);
    m_bHoldArmed = bool(m_statementHold);
}

void CDataBase::SetStatementHold(const QString& strPart, std::function<StatementFault()> hold)
{
    QMutexLocker lock(&m_transactionMutex);
    m_strHoldPart = strPart;
    m_strHoldExcept.clear();
    m_statementHold = std::move(hold);
    m_bHoldArmed = bool(m_statementHold);
}

CDataBase::StatementFault CDataBase::RunStatementHold(const QString& strConnection, const QString& strSql)
{
    std::function<StatementFault()> hold;
    {
        QMutexLocker lock(&m_transactionMutex);
        if (!m_statementHold || strConnection == m_strHoldExcept || !strSql.contains(m_strHoldPart))
            return StatementFault::None;
        hold.swap(m_statementHold);
        m_bHoldArmed = false;
    }
    return hold();
}

CDataBase::StatementFault CDataBase::TakeStatementFault(const QString& strConnection, const QString& strSql)
{
    QMutexLocker lock(&m_transactionMutex);
    auto it = m_faultSwitches.find(strConnection);
    if (it == m_faultSwitches.end()) {
        it = m_faultSwitches.find(kElsewhere);
        if (it == m_faultSwitches.end() || it->second.strExcept == strConnection)
            return StatementFault::None;
    }
    StatementFaultSwitch& armed = it->second;
    if (!armed.strOnly.isEmpty() && !strSql.contains(armed.strOnly))
        return StatementFault::None;
    ++armed.nSeen;
    return armed.nSeen >= armed.nAt && armed.nSeen < armed.nAt + armed.nTimes ? armed.fault : StatementFault::None;
}

bool CDataBase::RunStatementOrFault(QSqlQuery* pQuery, const QString& strSql, StatementFault fault)
{
    // Each fault is made by the server itself, so the client library reports
    // it exactly as a real one, error number included.
    QSqlDatabase db = ThreadConnection();
    switch (fault) {
    case StatementFault::None:
        break;
    case StatementFault::Deadlock:
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        pQuery->exec(QStringLiteral("SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = "
                                    "'Deadlock found when trying to get lock; try restarting transaction'"));
        return false;
    case StatementFault::LostConnection:
        QSqlQuery(db).exec(QStringLiteral("KILL CONNECTION CONNECTION_ID()"));
        break;
    case StatementFault::Refusal:
        pQuery->exec(QStringLiteral("SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 1644, MESSAGE_TEXT = "
                                    "'Statement refused by the fault switch'"));
        return false;
    case StatementFault::LockWait:
        pQuery->exec(QStringLiteral("SIGNAL SQLSTATE 'HY000' SET MYSQL_ERRNO = 1205, MESSAGE_TEXT = "
                                    "'Lock wait timeout exceeded; try restarting transaction'"));
        return false;
    }
    return RunStatement(pQuery, strSql);
}

QString CDataBase::StatementFailure(const QSqlQuery& query)
{
    const QSqlDatabase db = ThreadConnection();
    const TransactionState transaction = TransactionOf(db.connectionName());
    if (transaction.bLost)
        return transaction.strFailure.isEmpty() ? Transaction::LostText() : transaction.strFailure;
    // A statement that never reached the server (the connection could not be
    // opened) leaves no error on its query.
    if (!db.isOpen())
        return TranslateToQString("Database connect error:") + db.lastError().text();
    return query.lastError().text();
}

bool CDataBase::ExecMainSql(const QString& strSql, ErrorMode mode)
{
    if (!MainQuery())
        return false;
    return ExecThreadSql(*MainQuery(), strSql, mode);
}

bool CDataBase::ExecThreadSql(QSqlQuery& query, const QString& strSql, ErrorMode mode)
{
    if (ExecSql(&query, strSql, true))
        return true;
    const QString strFailure = StatementFailure(query);
    switch (mode) {
    case ErrorMode::Replace:
        LastError() = strFailure;
        break;
    case ErrorMode::Append:
        LastError() += strFailure;
        break;
    case ErrorMode::AppendItem:
        LastError() += strFailure + "\t;";
        break;
    }
    return false;
}

// --- Small readers -----------------------------------------------------------------

bool CDataBase::RowExists(const QString& strSql)
{
    if (!MainQuery())
        return false;
    ExecSql(MainQuery(), strSql, true);
    return MainQuery()->isActive() && MainQuery()->next();
}

QString CDataBase::QueryFirstValue(const QString& strSql, int nColumn)
{
    if (!MainQuery())
        return QString();
    ExecSql(MainQuery(), strSql, true);
    if (!MainQuery()->isActive() || !MainQuery()->next())
        return QString();
    return MainQuery()->value(nColumn).toString();
}

bool CDataBase::QueryFirstRow(const QString& strSql, int nColA, int nColB, QString& strA, QString& strB)
{
    if (!MainQuery())
        return false;
    ExecSql(MainQuery(), strSql, true);
    if (!MainQuery()->isActive() || !MainQuery()->next())
        return false;
    strA = MainQuery()->value(nColA).toString();
    strB = MainQuery()->value(nColB).toString();
    return true;
}

bool CDataBase::QueryFirstRow(const QString& strSql, int nColA, int nColB, int nColC, QString& strA,
                              QString& strB, QString& strC)
{
    QString strFirst, strSecond;
    if (!QueryFirstRow(strSql, nColA, nColB, strFirst, strSecond))
        return false;
    strA = strFirst;
    strB = strSecond;
    strC = MainQuery()->value(nColC).toString();
    return true;
}

// --- Another thread's statement -------------------------------------------------------

qint64 CDataBase::ThreadConnectionId()
{
    QSqlQuery query(ThreadConnection());
    if (!ExecSql(&query, QStringLiteral("SELECT CONNECTION_ID()"), false) || !query.next())
        return 0;
    return query.value(0).toLongLong();
}

bool CDataBase::InterruptStatementOf(qint64 nConnectionId)
{
    // The statement fails on its own connection, which stays open: a
    // transaction it belongs to is rolled back by its owner.
    if (nConnectionId <= 0)
        return false;
    QSqlQuery query(ThreadConnection());
    return ExecSql(&query, QStringLiteral("KILL QUERY %1").arg(nConnectionId), false);
}
