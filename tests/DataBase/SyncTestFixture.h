#pragma once

// The customer's database for the synchronisation tests: a database and an
// account of this test on the private MariaDB that scripts/test.sh starts for
// it (ORVO_TEST_SYNC_DB_*), whose sessions speak SQL Server's dialect. The
// client reaches it as it reaches a customer's server, through QODBC, here with
// the MariaDB ODBC driver; the ODBC files live in the test's application
// folder (ODBCSYSINI, ODBCINI), never in /etc. As Oracle it is reached through
// a data source whose sessions switch to the ORACLE mode. MariaDB has no
// TO_DATE: the customer database gets one for the tests.
//
// Also the worker loop, where the integration's jobs run, and a recorder of
// what the database object reports.

#include "CDataBase.h"
#include "DbTestFixture.h"
#include "KWConcreteTask.h"
#include "KWMessageLoopManager.h"
#include "MessageLoopId.h"
#include "WorkerLoop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>

struct SyncTestServer
{
    QString strHost = qEnvironmentVariable("ORVO_TEST_SYNC_DB_HOST");
    int nPort = qEnvironmentVariableIntValue("ORVO_TEST_SYNC_DB_PORT");
    QString strUser = qEnvironmentVariable("ORVO_TEST_SYNC_DB_USER");
    QString strPwd = qEnvironmentVariable("ORVO_TEST_SYNC_DB_PWD");

    bool available() const { return !strHost.isEmpty() && nPort > 0; }
};

#define REQUIRE_SYNC_DB(fixture)                                                                      \
    do {                                                                                              \
        REQUIRE_TEST_DB((fixture).local.server);                                                      \
        if (!(fixture).server.available())                                                            \
            QSKIP("no customer database: run through scripts/test.sh (ORVO_TEST_SYNC_DB_* unset)");   \
        QVERIFY2((fixture).setupError.isEmpty(), qPrintable((fixture).setupError));                   \
    } while (0)

// What the database object reports, collected on the test's thread.
class SyncReports : public QObject
{
public:
    struct Result
    {
        int nType;
        int nResult;
        QString strError;
    };

    explicit SyncReports(CDataBase* pDb)
    {
        connect(pDb, &CDataBase::SendFinshedResult, this,
                [this](int nType, int nResult, QString strError) { results.append({nType, nResult, strError}); },
                Qt::QueuedConnection);
        connect(pDb, &CDataBase::ShowMessageSignal, this,
                [this](QString, QString strText) { messages.append(strText); }, Qt::QueuedConnection);
    }

    QList<Result> OfType(int nType) const
    {
        QList<Result> found;
        for (const Result& result : results)
            if (result.nType == nType)
                found.append(result);
        return found;
    }

    QList<Result> results;
    QStringList messages;
};

class SyncFixture
{
public:
    static constexpr const char* kOdbcDriver = "MariaDB Test";
    static constexpr const char* kOracleDsn = "OrvoOracleTest";
    // A data source whose server takes the connection and never says a word.
    static constexpr const char* kSilentDsn = "OrvoSilentTest";
    // The driver libraries of Debian's odbc-mariadb and tdsodbc packages.
    static constexpr const char* kMariaDbOdbcLibrary = "libmaodbc.so";
    static constexpr const char* kFreeTdsLibrary = "libtdsodbc.so";

    explicit SyncFixture(const QString& strName)
        : local(strName),
          // unixODBC reads its files once per process: the data source, and so
          // the customer database and its account, stay the same for the whole
          // test program, and each fixture makes them anew.
          m_strDbName(QString("orvo_c_%1").arg(QCoreApplication::applicationPid())),
          m_strUser(QString("orvo_c_%1").arg(QCoreApplication::applicationPid())),
          m_strPwd(QString("c-%1-%2").arg(strName).arg(QCoreApplication::applicationPid())),
          m_strAdminConnection("sync_admin_" + strName)
    {
        WriteOdbcFiles();
        if (!server.available())
            return;
        setupError = AdminExec("DROP DATABASE IF EXISTS `" + m_strDbName + "`");
        for (const QString& strSql :
             {"CREATE DATABASE `" + m_strDbName + "`",
              QString("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(m_strUser),
              QString("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY '%2'").arg(m_strUser, m_strPwd),
              QString("GRANT ALL PRIVILEGES ON `%1`.* TO '%2'@'127.0.0.1'").arg(m_strDbName, m_strUser)}) {
            if (setupError.isEmpty())
                setupError = AdminExec(strSql);
        }
        if (setupError.isEmpty())
            setupError = CreateCustomerTables();
    }

    ~SyncFixture()
    {
        // The jobs still queued call into the database object the fixture
        // releases; they run to their end first.
        DrainWorker();
        StopWorker();
        local.SetConfigValue("SyncDataBase.ini", "SyncDataBase/SyncType", "0");
        CDataBase::ReleaseInstance();
        if (server.available()) {
            AdminExec("DROP DATABASE IF EXISTS `" + m_strDbName + "`");
            AdminExec(QString("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(m_strUser));
        }
        QSqlDatabase::removeDatabase(m_strAdminConnection);
    }

    SyncFixture(const SyncFixture&) = delete;
    SyncFixture& operator=(const SyncFixture&) = delete;

    DbTestFixture local;
    SyncTestServer server;
    QString setupError;

    // SyncDataBase.ini for the customer's SQL Server (sync type 1 or 3),
    // reached with the MariaDB driver.
    void ConfigureSqlServer(int nSyncType)
    {
        SetSync("SyncType", QString::number(nSyncType));
        SetSync("HostName", server.strHost);
        SetSync("DbName", m_strDbName);
        SetSync("UserName", m_strUser);
        SetSync("Pwd", m_strPwd);
        SetSync("OdbcDriver", kOdbcDriver);
        SetSync("OdbcPort", QString::number(server.nPort));
    }

    // SyncDataBase.ini for the customer's Oracle server (sync type 2), reached
    // through the data source.
    void ConfigureOracle()
    {
        SetSync("SyncType", "2");
        SetSync("UserName", m_strUser);
        SetSync("Pwd", m_strPwd);
        SetSync("OracleDsn", kOracleDsn);
    }

    void SetSync(const QString& strKey, const QString& strValue)
    {
        local.SetConfigValue("SyncDataBase.ini", "SyncDataBase/" + strKey, strValue);
    }

    // A query on the customer database as its owner sees it, in MariaDB's own
    // dialect.
    QSqlQuery Customer()
    {
        QSqlDatabase db = TestServerConnection(server, m_strAdminConnection);
        QSqlQuery query(db);
        query.exec("SET SESSION sql_mode='STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES'");
        query.exec("USE `" + m_strDbName + "`");
        return query;
    }

    QString CustomerExec(const QString& strSql)
    {
        QSqlQuery query = Customer();
        return query.exec(strSql) ? QString() : query.lastError().text();
    }

    QStringList CustomerRows(const QString& strSql)
    {
        QStringList rows;
        QSqlQuery query = Customer();
        if (!query.exec(strSql)) {
            qWarning("customer query failed: %s", qPrintable(query.lastError().text()));
            return rows;
        }
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << query.value(i).toString();
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }

    // The customer's server turns the client away (and drops what it has
    // connected), or lets it in again.
    void SetServerAway(bool bAway)
    {
        AdminExec(QString("ALTER USER '%1'@'127.0.0.1' ACCOUNT %2").arg(m_strUser, bAway ? "LOCK" : "UNLOCK"));
        if (bAway)
            KillClientConnections();
    }

    void KillClientConnections()
    {
        QSqlQuery query = Customer();
        query.exec(QString("SELECT ID FROM information_schema.PROCESSLIST WHERE USER = '%1'").arg(m_strUser));
        QStringList ids;
        while (query.next())
            ids << query.value(0).toString();
        for (const QString& strId : ids)
            AdminExec("KILL CONNECTION " + strId);
    }

    // A loopback port where the kernel takes connections for a listener that
    // never reads nor writes: the same for the whole test program.
    static quint16 SilentPort()
    {
        static const quint16 s_nPort = [] {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t nLength = sizeof address;
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
                || ::listen(fd, 128) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &nLength) != 0)
                return quint16(0);
            return quint16(ntohs(address.sin_port));
        }();
        return s_nPort;
    }

    // The worker loop of the client, for the tests that need one.
    void StartWorker() { m_worker = Quillmoor::StartWorkerLoop(); }

    // Waits until everything posted to the worker loop before has run.
    void DrainWorker()
    {
        if (!m_worker)
            return;
        auto done = std::make_shared<std::atomic<bool>>(false);
        Quillmoor::PostTaskToLoop(Quillmoor::ML_WORKER,
                                  std::make_shared<Quillmoor::CKWConcreteTask<void>>([done] { *done = true; }));
        // Waited for also after a failed check (the QTRY macros give up then):
        // the database object must not go while a job still uses it.
        const bool bDone = QTest::qWaitFor([&done] { return done->load(); }, 20000);
        QVERIFY2(bDone, "the worker loop did not finish its jobs");
        // Reports sent meanwhile arrive queued.
        QCoreApplication::processEvents();
    }

    void StopWorker()
    {
        if (m_worker)
            Quillmoor::StopWorkerLoop(m_worker);
    }

    QString SpoolFile(const QString& strName) const { return local.appDir.file("DATA/DATA_" + strName + ".data"); }
    // The statements a spool holds still to send: its header line and the
    // statements marked sent are comments ("--").
    QStringList SpoolLines(const QString& strName) const
    {
        QStringList lines;
        for (const QString& strLine : QString::fromUtf8(local.appDir.read("DATA/DATA_" + strName + ".data"))
                                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!strLine.startsWith("--"))
                lines << strLine;
        return lines;
    }

private:
    // The ODBC files of this test program, in a folder of its own for its
    // whole run (unixODBC keeps the first folder it was shown).
    void WriteOdbcFiles()
    {
        static QTemporaryDir s_odbcDir;
        const QDir dir(s_odbcDir.path());
        WriteFile(dir.filePath("odbcinst.ini"), QString("[%1]\nDriver=%2\n\n[FreeTDS]\nDriver=%3\n")
                                                    .arg(kOdbcDriver, OdbcDriverLibrary(kMariaDbOdbcLibrary),
                                                         OdbcDriverLibrary(kFreeTdsLibrary)));
        WriteFile(dir.filePath("odbc.ini"), QString("[%1]\nDriver=%2\nSERVER=%3\nPORT=%4\nDATABASE=%5\n"
                                                    "INITSTMT=SET SESSION sql_mode='ORACLE,NO_BACKSLASH_ESCAPES'\n\n"
                                                    "[%6]\nDriver=%2\nSERVER=127.0.0.1\nPORT=%7\nDATABASE=silent\n")
                                                .arg(kOracleDsn, kOdbcDriver, server.strHost,
                                                     QString::number(server.nPort), m_strDbName, kSilentDsn,
                                                     QString::number(SilentPort())));
        qputenv("ODBCSYSINI", QFile::encodeName(dir.path()));
        qputenv("ODBCINI", QFile::encodeName(dir.filePath("odbc.ini")));
    }

    // Debian keeps ODBC drivers in the odbc folder of the machine's
    // architecture (/usr/lib/x86_64-linux-gnu/odbc, /usr/lib/aarch64-linux-gnu/odbc, ...).
    static QString OdbcDriverLibrary(const QString& strFile)
    {
        const QDir lib("/usr/lib");
        for (const QString& strArch : lib.entryList({"*-linux-*"}, QDir::Dirs)) {
            const QString strPath = lib.filePath(strArch + "/odbc/" + strFile);
            if (QFile::exists(strPath))
                return strPath;
        }
        return lib.filePath("odbc/" + strFile);
    }

    static void WriteFile(const QString& strPath, const QString& strContent)
    {
        QFile file(strPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(strContent.toUtf8());
    }

    QString CreateCustomerTables()
    {
        for (const char* pSql : {
                 "CREATE TABLE qcardchange (iJobNum VARCHAR(20), sCardCode VARCHAR(20), iChangeTime DATETIME)",
                 "CREATE TABLE t_changeshuaka (CardId VARCHAR(20) NOT NULL, Time DATETIME(3) NOT NULL, State INT, "
                 "ip VARCHAR(50), PRIMARY KEY (CardId, Time))",
                 "CREATE TABLE t_changerecord (id INT PRIMARY KEY, userid VARCHAR(50), cardid VARCHAR(20), "
                 "cometime DATETIME NULL, outtime DATETIME NULL, types INT, ip VARCHAR(500), username VARCHAR(80))",
                 "CREATE TABLE tv_access_cardevent (ID VARCHAR(80) PRIMARY KEY, MJKH VARCHAR(40), YHID VARCHAR(50), "
                 "YHXM VARCHAR(100), DWMC VARCHAR(200), JCSJ DATETIME, JCLX INT, MID VARCHAR(20), MMC VARCHAR(100), "
                 "JLLY INT, GXSJ DATETIME, SFTB INT)",
                 // Oracle's conversion, for the one format the client sends.
                 "CREATE FUNCTION TO_DATE(strText VARCHAR(64), strFormat VARCHAR(64)) RETURNS DATETIME "
                 "DETERMINISTIC RETURN STR_TO_DATE(strText, '%Y-%m-%d %H:%i:%s')"}) {
            const QString strError = CustomerExec(pSql);
            if (!strError.isEmpty())
                return strError;
        }
        return QString();
    }

    QString AdminExec(const QString& strSql)
    {
        QSqlDatabase db = TestServerConnection(server, m_strAdminConnection);
        if (!db.isOpen())
            return db.lastError().text();
        QSqlQuery query(db);
        return query.exec(strSql) ? QString() : query.lastError().text();
    }

    QString m_strDbName;
    QString m_strUser;
    QString m_strPwd;
    QString m_strAdminConnection;
    std::shared_ptr<Quillmoor::CKWThreadEx_Qt> m_worker;
};
