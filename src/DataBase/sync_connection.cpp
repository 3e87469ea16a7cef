// CDataBase: the connection to the customer's database (SyncDataBase.ini), one
// per thread, its statement execution with the reconnect rule, the posting of
// the integration's jobs to the worker loop, and the statements held while the
// customer's server cannot take them.
//
// The customer's server comes and goes, and the client must never wait for it
// nor lose what it could not deliver: a failure to connect at start is
// reported, and the local database opens all the same.

#include "CDataBase.h"

#include "Helpers.h"
#include "IniConfigHelp.h"
#include "KWConcreteTask.h"
#include "KWMessageLoopManager.h"
#include "Language.h"
#include "MessageLoopId.h"
#include "SqlSpool.h"
#include "SyncDialect.h"
#include "SyncOdbc.h"
#include "TaskInfo.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

const char* const CDataBase::kSyncConnection = "tovana_Syncmysql";

namespace {

// The source file the task trace names for the integration's jobs.
const char* const kTaskSourceFile = "DataBase\\DataBaseOper";
// The card display type SyncType 3 sets reads up to this many cards.
constexpr int kShowCardCount = 10000;
// The SQLSTATE of a connection that could not be made.
const char* const kCannotConnectState = "08001";
// How much longer than its login time-out the start waits for the customer
// connection before it tells the operator that the server does not answer.
constexpr int kSyncOpenMarginSeconds = 5;

// A thread's own customer connection, removed when the thread ends.
struct SyncConnectionName
{
    QString strName;
    ~SyncConnectionName()
    {
        if (!strName.isEmpty() && QSqlDatabase::contains(strName))
            QSqlDatabase::removeDatabase(strName);
    }
};
thread_local SyncConnectionName t_syncConnection;

// Per thread: the last statement's failure, and whether an outage of this
// thread's connection has been reported.
struct SyncThreadState
{
    quint64 nOwner = 0;
    CDataBase::SyncFailure failure;
    bool bOutageReported = false;
};
thread_local SyncThreadState t_syncState;

}  // namespace

// --- InitDB: the customer connection ------------------------------------------------

void CDataBase::OpenSyncConnection()
{
    if (QSqlDatabase::contains(kSyncConnection))
        QSqlDatabase::removeDatabase(kSyncConnection);
    {
        QMutexLocker lock(&m_syncMutex);
        m_pCardEventSpool.reset();
    }

    IniConfigHelp ini;
    const QString strSyncType = ini.GetSyncType();
    m_nSyncType = strSyncType.toInt();
    if (strSyncType != "1" && strSyncType != "2" && strSyncType != "3")
        return;

    const bool bRegistered = RegisterSyncConnection(ini, strSyncType);
    if (!bRegistered)
        ReportSyncStartFailure(GetSyncError());
    if (strSyncType == "3")
        SetShowCardType(ini.GetShowCardType(), kShowCardCount);
    // What could not be delivered before is taken in whether or not the server
    // answers now, so that the first success sends it first.
    if (strSyncType == "2" || strSyncType == "3") {
        auto pSpool = std::make_shared<SqlSpoolQueue>(CardEventSpoolName(m_nSyncType));
        pSpool->Load();
        QMutexLocker lock(&m_syncMutex);
        m_pCardEventSpool = pSpool;
    }
    m_bStopHandOff = false;
    m_nSendBackoffMs = 0;
    m_nSendNotBefore = 0;
    if (!bRegistered)
        return;

    // A customer's server that lets the client connect and then says nothing
    // holds the open until its time-out, or for ever where the driver ignores
    // it: the open runs on the worker loop, and the client starts without
    // waiting for it.
    m_nSyncOpenState = kSyncOpenPending;
    if (!PostWorkerTask(Quillmoor::MakeMemberTask(&CDataBase::Task_OpenSyncConnection, this),
                        "&CDataBase::Task_OpenSyncConnection", "CDataBase::InitDB", __LINE__)) {
        Task_OpenSyncConnection();
        return;
    }
    const int nLoginSeconds = ini.GetSyncLoginTimeout();
    const int nRun = ++m_nSyncOpenRun;
    QTimer::singleShot((nLoginSeconds + kSyncOpenMarginSeconds) * 1000, this, [this, nRun, nLoginSeconds] {
        int nState = kSyncOpenPending;
        if (nRun == m_nSyncOpenRun && m_nSyncOpenState.compare_exchange_strong(nState, kSyncOpenTimedOut))
            ReportSyncStartFailure(TranslateToQString("Database connect error:")
                                   + TranslateToQString("The customer's database did not answer within %1 seconds.")
                                         .arg(nLoginSeconds + kSyncOpenMarginSeconds));
    });
}

void CDataBase::Task_OpenSyncConnection()
{
    QSqlDatabase db = SyncThreadConnection();
    QString strError;
    const bool bOpen = db.isOpen() || OpenSyncDb(db, &strError);
    // Told once: by this answer, or by the start's wait for it.
    if (m_nSyncOpenState.exchange(kSyncOpenAnswered) != kSyncOpenTimedOut && !bOpen)
        ReportSyncStartFailure(TranslateToQString("Database connect error:") + strError);
    NoteCardEventServer(bOpen);
    if (bOpen)
        SendSpooledCardEvents(true);
}

void CDataBase::ReportSyncStartFailure(const QString& strText)
{
    {
        QMutexLocker lock(&m_syncMutex);
        m_strSyncError = strText;
    }
    qDebug() << "InitDB sync :" << strText;
    // Shown on the window thread once its event loop runs: the program wires
    // its message box only after the first InitDB has returned.
    QMetaObject::invokeMethod(
        this, [this, strText] { emit ShowMessageSignal(TranslateToQString("error"), strText); },
        Qt::QueuedConnection);
}

QString CDataBase::GetSyncError() const
{
    QMutexLocker lock(&m_syncMutex);
    return m_strSyncError;
}

bool CDataBase::RegisterSyncConnection(IniConfigHelp& ini, const QString& strSyncType)
{
    const QString strHost = ini.GetSyncHostName();
    const QString strDbName = ini.GetSyncDbName();
    const QString strUser = ini.GetSyncUserName();
    const QString strPwd = ini.GetSyncPwd();
    const QString strPort = ini.GetSyncPort();

    auto refuse = [this](const QString& strError) {
        QMutexLocker lock(&m_syncMutex);
        m_strSyncError = strError;
        return false;
    };
    auto refuseBraces = [&](const QString& strSetting) {
        return refuse(TranslateToQString("The setting %1 of SyncDataBase.ini holds \"}\", which an ODBC "
                                         "connection cannot carry.")
                          .arg(strSetting));
    };
    // Qt's ODBC driver appends user and password to the connection text as
    // given: braced, a ";" in them stays part of the value.
    auto registerOdbc = [&](const QString& strDatabaseName) {
        QString strBracedUser, strBracedPwd;
        if (!SyncConnectString::Braced(strUser, &strBracedUser))
            return refuseBraces("SyncDataBase/UserName");
        if (!SyncConnectString::Braced(strPwd, &strBracedPwd))
            return refuseBraces("SyncDataBase/Pwd");
        QSqlDatabase db = QSqlDatabase::addDatabase("QODBC", kSyncConnection);
        const int nLogin = ini.GetSyncLoginTimeout();
        const int nQuery = ini.GetSyncQueryTimeout();
        db.setDatabaseName(strDatabaseName + SyncConnectString::TimeoutKeys(nLogin, nQuery));
        db.setConnectOptions(SyncConnectString::TimeoutOptions(nLogin, nQuery));
        if (!strUser.isEmpty())
            db.setUserName(strBracedUser);
        if (!strPwd.isEmpty())
            db.setPassword(strBracedPwd);
        return true;
    };
    const bool bOdbcAvailable = QSqlDatabase::isDriverAvailable("QODBC");
    const QString strNoOdbc =
        TranslateToQString("The Qt database driver QODBC is not installed (package libqt6sql6-odbc).");

    if (strSyncType == "2") {
        if (QSqlDatabase::isDriverAvailable("QOCI")) {
            QSqlDatabase db = QSqlDatabase::addDatabase("QOCI", kSyncConnection);
            db.setHostName(strHost);
            db.setPort(strPort.toInt());
            db.setDatabaseName(strDbName);
            db.setUserName(strUser);
            db.setPassword(strPwd);
            return true;
        }
        // Without Qt's Oracle driver the same server is reached through an
        // ODBC data source that names Oracle's ODBC driver, host and service.
        const QString strDsn = ini.GetSyncOracleDsn();
        if (strDsn.isEmpty())
            return refuse(TranslateToQString("The Oracle database cannot be reached: the Qt driver QOCI is not "
                                             "installed and SyncDataBase.ini names no ODBC data source in "
                                             "SyncDataBase/OracleDsn."));
        if (!bOdbcAvailable)
            return refuse(strNoOdbc);
        if (!SyncOdbc::DataSourceExists(strDsn))
            return refuse(TranslateToQString("The ODBC data source \"%1\" (SyncDataBase/OracleDsn) is not "
                                             "configured in unixODBC (odbc.ini).")
                              .arg(strDsn));
        QString strBracedDsn;
        if (!SyncConnectString::Braced(strDsn, &strBracedDsn))
            return refuseBraces("SyncDataBase/OracleDsn");
        return registerOdbc(strBracedDsn);
    }

    if (!bOdbcAvailable)
        return refuse(strNoOdbc);
    const QString strDriver = ini.GetSyncOdbcDriver();
    if (!SyncOdbc::DriverInstalled(strDriver))
        return refuse(TranslateToQString("The ODBC driver \"%1\" (SyncDataBase/OdbcDriver) is not configured in "
                                         "unixODBC (odbcinst.ini).")
                          .arg(strDriver));
    QString strConnect, strBadSetting;
    if (!SyncConnectString::Odbc(strDriver, strHost, strDbName, ini.GetSyncOdbcPort(), ini.GetSyncTdsVersion(),
                                 &strConnect, &strBadSetting))
        return refuseBraces(strBadSetting);
    return registerOdbc(strConnect);
}

bool CDataBase::OpenSyncDb(QSqlDatabase& db, QString* pError)
{
    if (!db.open()) {
        *pError = db.lastError().text();
        return false;
    }
    for (const QString& strSetup : SyncDialectOf(db).SessionSetup()) {
        QSqlQuery query(db);
        if (!query.exec(strSetup)) {
            *pError = query.lastError().text();
            db.close();
            return false;
        }
    }
    return true;
}

SyncDialect CDataBase::SyncDialectOf(const QSqlDatabase& db) const
{
    return SyncDialect(SyncDialect::FlavourOf(m_nSyncType), SyncDialect::IsMariaDbName(SyncOdbc::DbmsName(db)),
                       db.driver());
}

// --- One connection per thread ----------------------------------------------------------

QSqlDatabase CDataBase::SyncThreadConnection()
{
    if (!QSqlDatabase::contains(kSyncConnection))
        return QSqlDatabase();
    if (QThread::currentThread() == m_pConnectionThread)
        return QSqlDatabase::database(kSyncConnection, false);

    const QString strName = QString("%1_%2_%3_%4")
                                .arg(QLatin1String(kSyncConnection),
                                     QString::number(quintptr(QThread::currentThread()), 16),
                                     QString::number(m_nInstance), QString::number(m_nConnectionGeneration));
    if (QSqlDatabase::contains(strName))
        return QSqlDatabase::database(strName, false);
    if (!t_syncConnection.strName.isEmpty() && QSqlDatabase::contains(t_syncConnection.strName))
        QSqlDatabase::removeDatabase(t_syncConnection.strName);
    t_syncConnection.strName = strName;
    return QSqlDatabase::cloneDatabase(QLatin1String(kSyncConnection), strName);
}

// --- ExecSyncSql ------------------------------------------------------------------------

CDataBase::SyncFailure& CDataBase::ThreadSyncFailure() const
{
    if (t_syncState.nOwner != m_nInstance)
        t_syncState = SyncThreadState{m_nInstance, SyncFailure(), false};
    return t_syncState.failure;
}

CDataBase::SyncFailure CDataBase::GetSyncFailure() const
{
    return ThreadSyncFailure();
}

void CDataBase::SetSyncStatementRunner(SyncStatementRunner runner)
{
    m_syncRunner = std::move(runner);
}

void CDataBase::ReportSyncConnectFailure(const QString& strError, bool bShowMsg)
{
    ThreadSyncFailure();  // this object's state on this thread
    // A flood of card events while the server is away would otherwise raise
    // one report per event.
    if (t_syncState.bOutageReported)
        return;
    t_syncState.bOutageReported = true;
    const QString strText = TranslateToQString("Database connect error:") + strError;
    if (bShowMsg && QThread::currentThread() == m_pConnectionThread)
        emit ShowMessageSignal(TranslateToQString("error"), strText);
    else
        emit SendFinshedResult(99, 0, strText);
}

bool CDataBase::SyncReady(QSqlDatabase& db, bool bShowMsg)
{
    SyncFailure& failure = ThreadSyncFailure();
    QString strError;
    if (!db.isValid())
        strError = GetSyncError().isEmpty()
                       ? TranslateToQString("No connection to the customer's database is configured.")
                       : GetSyncError();
    else if (db.isOpen() || OpenSyncDb(db, &strError) || OpenSyncDb(db, &strError))
        return true;
    failure = SyncFailure{QString(), QLatin1String(kCannotConnectState),
                          TranslateToQString("Database connect error:") + strError};
    ReportSyncConnectFailure(strError, bShowMsg);
    return false;
}

bool CDataBase::RunSyncStatement(QSqlDatabase& db, QSqlQuery& query, const QString& strSql)
{
    SyncFailure& failure = ThreadSyncFailure();
    failure = SyncFailure();
    if (m_syncRunner)
        return m_syncRunner(query, strSql, &failure);
    if (query.exec(strSql))
        return true;
    const QSqlError error = query.lastError();
    failure = SyncFailure{error.nativeErrorCode(), SyncOdbc::SqlState(db, query), error.text()};
    return false;
}

bool CDataBase::ExecSyncSql(QSqlQuery* pQuery, const QString& strSql, const QString& strConnection,
                            bool bShowMsg)
{
    ThreadSyncFailure() = SyncFailure();
    QSqlDatabase db = strConnection == QLatin1String(kSyncConnection) ? SyncThreadConnection() : QSqlDatabase();
    if (!pQuery || !SyncReady(db, bShowMsg))
        return false;
    if (pQuery->driver() != db.driver()) {
        // A query of another thread's connection would share its handle.
        LastError() = TranslateToQString("The statement was given a query of another thread.");
        ThreadSyncFailure().strText = LastError();
        return false;
    }

    auto succeeded = [] {
        t_syncState.bOutageReported = false;
        return true;
    };
    if (RunSyncStatement(db, *pQuery, strSql))
        return succeeded();
    const SyncFailure failure = ThreadSyncFailure();
    if (SyncErrors::Classify(failure.strNativeCode, failure.strSqlState, failure.strText)
        != SyncErrors::Kind::LostConnection)
        return false;
    qDebug() << "customer database connection lost, reconnecting:" << failure.strText;
    db.close();
    if (!SyncReady(db, bShowMsg))
        return false;
    if (RunSyncStatement(db, *pQuery, strSql))
        return succeeded();
    // Lost again: left open, the dead handle would fail every later statement
    // without a word; closed, the next one opens a new connection.
    const SyncFailure again = ThreadSyncFailure();
    if (SyncErrors::Classify(again.strNativeCode, again.strSqlState, again.strText)
        == SyncErrors::Kind::LostConnection)
        db.close();
    LastError() = again.strText + "\t;";
    return false;
}

// --- Worker loop --------------------------------------------------------------------------

bool CDataBase::PostWorkerTask(std::shared_ptr<Quillmoor::CKWTask> task, const char* pTaskName,
                               const char* pCallerName, int nLine)
{
    SetTaskInfo(task, Quillmoor::ML_WORKER, kTaskSourceFile, nLine, pTaskName, pCallerName, 1);
    return Quillmoor::PostTaskToLoop(Quillmoor::ML_WORKER, task);
}
