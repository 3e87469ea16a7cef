// A fresh machine with nothing configured: the client starts a private server of
// its own beside the executable, sets up the account of Config.ini on it and
// creates its database; a later start finds the server running. Beside a
// distribution's MariaDB (on the system's standard socket and port 3306, in
// namespaces this test makes for itself) a new installation still takes its
// own server, as root and as a user, and the system's server gains nothing.

#include "CDataBase.h"
#include "IniConfigHelp.h"
#include "FakeServerPrograms.h"
#include "TempAppDir.h"
#include "TestPages.h"

#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <grp.h>
#include <net/if.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool HaveServerPrograms()
{
    const QStringList dirs = {"/usr/sbin", "/usr/bin"};
    return !QStandardPaths::findExecutable("mariadbd", dirs).isEmpty()
           && !QStandardPaths::findExecutable("mariadb-install-db", dirs).isEmpty();
}

// Stops the private server of an application folder when the test ends.
struct ServerStopper
{
    QString strPidFile;
    ~ServerStopper()
    {
        QFile file(strPidFile);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const pid_t pid = static_cast<pid_t>(file.readAll().trimmed().toLongLong());
        if (pid <= 0 || kill(pid, SIGTERM) != 0)
            return;
        for (int i = 0; i < 100 && kill(pid, 0) == 0; ++i)
            QThread::msleep(100);
    }
};

// What the inner run of the namespace test says when the namespaces cannot be
// made (no privilege, a sandbox that forbids them): the test is skipped then.
constexpr int kNoNamespaces = 77;
const char* const kSystemSocket = "/run/mysqld/mysqld.sock";
// The system's unprivileged account: the "user" of the namespace test, whom a
// distribution's server does not let in through its socket.
constexpr uid_t kUserId = 65534;
constexpr gid_t kGroupId = 65534;

// Runs a program to its end; its output is said on failure.
bool RunToEnd(const QString& strProgram, const QStringList& args, int nMs = 120000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(strProgram, args);
    const bool bEnded = process.waitForFinished(nMs);
    if (!bEnded) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (!bEnded || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << strProgram << args.join(' ') << "failed:" << process.readAll().right(2000);
        return false;
    }
    return true;
}

// The loopback interface of a new network namespace starts down.
bool LoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool bUp = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP | IFF_RUNNING;
    bUp = bUp && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return bUp;
}

bool ChownTree(const QString& strRoot, uid_t uid, gid_t gid)
{
    bool bOk = ::chown(QFile::encodeName(strRoot).constData(), uid, gid) == 0;
    QDirIterator it(strRoot, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        bOk = ::lchown(QFile::encodeName(it.next()).constData(), uid, gid) == 0 && bOk;
    return bOk;
}

QStringList ServerDatabases(const QString& strConnection)
{
    QStringList names;
    QSqlQuery query(QSqlDatabase::database(strConnection, false));
    if (query.exec("SHOW DATABASES"))
        while (query.next())
            names << query.value(0).toString();
    return names;
}

QByteArray ReadAll(const QString& strFile)
{
    QFile file(strFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Ended, or ended and not yet reaped by whoever adopted it.
bool Gone(pid_t pid)
{
    if (::kill(pid, 0) != 0)
        return true;
    const QByteArray stat = ReadAll(QString("/proc/%1/stat").arg(pid));
    const int nAfterName = stat.lastIndexOf(')');
    return nAfterName >= 0 && stat.mid(nAfterName + 2, 1) == "Z";
}

// The connection settings of Config.ini (group DataBase), as lines.
QStringList DataBaseSettings(const TempAppDir& dir)
{
    QSettings settings(dir.file("Config.ini"), QSettings::IniFormat);
    settings.beginGroup("DataBase");
    QStringList lines;
    for (const QString& strKey : settings.allKeys())
        lines << strKey + "=" + settings.value(strKey).toString();
    return lines;
}

void WriteConfig(const TempAppDir& dir, const QString& strHost, int nPort)
{
    QFile::copy(QCoreApplication::applicationDirPath() + "/initDataBase.sql", dir.file("initDataBase.sql"));
    IniConfigHelp ini;
    ini.SetHostName(strHost);
    ini.SetPort(nPort);
    ini.SetUserName("orvo_local");
    ini.SetPwd("p'w\\d");
    ini.SetDBName("ORVO");
}

}  // namespace

class TestLocalServer : public QObject
{
    Q_OBJECT

private slots:
    void freshMachineGetsItsOwnServer()
    {
        if (!HaveServerPrograms())
            QSKIP("no MariaDB server programs on this machine");
        TempAppDir dir;
        ServerStopper stopper{dir.file("LocalDataBase/mysqld.pid")};
        WriteConfig(dir, "127.0.0.1", FreePort());
        {
            QSettings settings(dir.file("Config.ini"), QSettings::IniFormat);
            settings.setValue("DataBase/BufferPoolMB", "256");
        }

        CDataBase* pDb = CDataBase::GetInstance();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        QCOMPARE(IniConfigHelp().GetPrivateServer(), 1);  // the installation's choice, from now on
        QCOMPARE(pDb->QueryFirstValue("SELECT @@innodb_buffer_pool_size", 0), QString::number(256 * 1024 * 1024));
        QVERIFY(pDb->RowExists("SELECT * FROM ACM_SYS_USER WHERE USER_ID = 'admin'"));
        QCOMPARE(pDb->QueryFirstValue("SELECT @@lower_case_table_names, @@bind_address", 0), QString("1"));
        QCOMPARE(pDb->QueryFirstValue("SELECT @@lower_case_table_names, @@bind_address", 1), QString("127.0.0.1"));
        QCOMPARE(QFile::permissions(dir.file("LocalDataBase")) & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        CDataBase::ReleaseInstance();

        // The next start finds the server running and leaves it alone; so does
        // one whose Config.ini (of an older version) does not say, since the
        // data folder is there.
        const QByteArray pid = dir.read("LocalDataBase/mysqld.pid");
        {
            QSettings settings(dir.file("Config.ini"), QSettings::IniFormat);
            settings.remove("DataBase/PrivateServer");
        }
        pDb = CDataBase::GetInstance();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        QCOMPARE(dir.read("LocalDataBase/mysqld.pid"), pid);
        QCOMPARE(IniConfigHelp().GetPrivateServer(), 1);

        // A host of "localhost" reaches the same server through its socket,
        // unless a system server answers on the standard socket.
        if (!QFile::exists("/run/mysqld/mysqld.sock")) {
            CDataBase::ReleaseInstance();
            IniConfigHelp().SetHostName("localhost");
            pDb = CDataBase::GetInstance();
            QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
            QVERIFY(pDb->RowExists("SELECT * FROM ACM_SYS_USER WHERE USER_ID = 'admin'"));
            // The settings dialog, which never starts a server, reaches it too.
            QVERIFY2(pDb->InitDB("localhost", "ORVO", "orvo_local", "p'w\\d", IniConfigHelp().GetPort(), false),
                     qPrintable(pDb->GetLastError()));
        }
        CDataBase::ReleaseInstance();
    }

    // Another server already holds the configured port (a system MariaDB, a
    // server some program left behind): a new installation sets its own up on
    // a free port and keeps that in Config.ini. A port taken once the server
    // is set up is said, naming the port and where it is set.
    void anotherServerOnThePortIsLeftAlone()
    {
        if (!HaveServerPrograms())
            QSKIP("no MariaDB server programs on this machine");
        TempAppDir dir;
        ServerStopper stopper{dir.file("LocalDataBase/mysqld.pid")};
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        WriteConfig(dir, "", other.serverPort());

        CDataBase* pDb = CDataBase::GetInstance();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        const int nOwnPort = IniConfigHelp().GetPort();
        QVERIFY(nOwnPort != other.serverPort());
        QCOMPARE(pDb->QueryFirstValue("SELECT @@port", 0), QString::number(nOwnPort));
        CDataBase::ReleaseInstance();

        // Stopped, and its port taken meanwhile.
        const QByteArray pid = dir.read("LocalDataBase/mysqld.pid").trimmed();
        QVERIFY(kill(pid_t(pid.toLongLong()), SIGTERM) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(kill(pid_t(pid.toLongLong()), 0) != 0, 20000);
        QTcpServer taker;
        QVERIFY(taker.listen(QHostAddress::LocalHost, quint16(nOwnPort)));
        pDb = CDataBase::GetInstance();
        const QString strError = pDb->GetLastError();
        QVERIFY2(strError.contains(QString::number(nOwnPort)) && strError.contains("DataBase/Port"),
                 qPrintable(strError));
        QCOMPARE(IniConfigHelp().GetPort(), nOwnPort);
        CDataBase::ReleaseInstance();
    }

    // A Debian desktop that already runs the distribution's MariaDB, on its
    // standard socket and port 3306: a new installation whose Config.ini names
    // no server sets its own up and reaches its login page, started as root
    // (whom the system's server lets in through its socket) and as a user
    // (whom it refuses), and the system's server gains no database. The test
    // makes mount, network and process namespaces of its own, with a /run of
    // their own, where it starts that server: the machine's real service and
    // socket are never touched, and whatever the run starts ends with it.
    void newInstallationBesideASystemServer_data()
    {
        QTest::addColumn<bool>("bAsRoot");
        QTest::newRow("as root") << true;
        QTest::newRow("as a user") << false;
    }
    void newInstallationBesideASystemServer()
    {
        QFETCH(bool, bAsRoot);
        if (!HaveServerPrograms())
            QSKIP("no MariaDB server programs on this machine");
        const QString strUnshare = QStandardPaths::findExecutable("unshare");
        const QStringList namespaces = {"--mount", "--net", "--pid", "--fork", "--kill-child", "--mount-proc",
                                        "--propagation", "private"};
        if (strUnshare.isEmpty() || !RunToEnd(strUnshare, namespaces + QStringList{"true"}, 20000))
            QSKIP("private mount, network and process namespaces cannot be made here (they need root)");

        // The namespaces' first process is a shell: it reaps what the run
        // leaves to it (the private server the client starts detached), and
        // the run's processes all end when it does.
        QProcess inner;
        inner.setProcessChannelMode(QProcess::ForwardedChannels);
        inner.start(strUnshare, namespaces + QStringList{"/bin/sh", "-c", "\"$0\" --beside-system-server \"$1\"",
                                                         QCoreApplication::applicationFilePath(),
                                                         bAsRoot ? "root" : "user"});
        const bool bEnded = inner.waitForFinished(450000);
        if (!bEnded) {
            inner.kill();
            inner.waitForFinished(20000);
        }
        QVERIFY2(bEnded, "the run beside the system server did not end");
        QCOMPARE(inner.exitStatus(), QProcess::NormalExit);
        QCOMPARE(inner.exitCode(), 0);
    }

    // A test's folder takes the private server started in it along: left
    // running, it would hold its port after the folder has gone.
    void aTestFolderEndsItsServer()
    {
        if (!HaveServerPrograms())
            QSKIP("no MariaDB server programs on this machine");
        pid_t pid = 0;
        {
            TempAppDir dir;
            WriteConfig(dir, "127.0.0.1", FreePort());
            CDataBase* pDb = CDataBase::GetInstance();
            QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
            CDataBase::ReleaseInstance();
            pid = pid_t(dir.read("LocalDataBase/mysqld.pid").trimmed().toLongLong());
            QVERIFY(pid > 0 && kill(pid, 0) == 0);
        }
        const bool bGone = kill(pid, 0) != 0;
        if (!bGone)
            kill(pid, SIGKILL);
        QVERIFY(bGone);
    }

    // An installation that uses another server on this machine: when it is
    // stopped, no private server takes its port with an empty database.
    void stoppedServerIsReportedNotReplaced_data()
    {
        QTest::addColumn<QString>("strFirstRun");
        QTest::addColumn<QString>("strPrivateServer");
        QTest::newRow("installation of an older version") << "1" << "";
        QTest::newRow("private server turned off") << "0" << "0";
    }
    void stoppedServerIsReportedNotReplaced()
    {
        QFETCH(QString, strFirstRun);
        QFETCH(QString, strPrivateServer);
        TempAppDir dir;
        WriteConfig(dir, "127.0.0.1", FreePort());
        {
            QSettings settings(dir.file("Config.ini"), QSettings::IniFormat);
            settings.setValue("DataBase/FirstRun", strFirstRun);
            if (!strPrivateServer.isEmpty())
                settings.setValue("DataBase/PrivateServer", strPrivateServer);
        }

        CDataBase* pDb = CDataBase::GetInstance();
        QVERIFY2(pDb->GetLastError().contains("connect", Qt::CaseInsensitive), qPrintable(pDb->GetLastError()));
        CDataBase::ReleaseInstance();
        QVERIFY(!QFile::exists(dir.file("LocalDataBase")));
        QCOMPARE(IniConfigHelp().GetPrivateServer(), strPrivateServer.isEmpty() ? -1 : 0);
    }

    // A private server that cannot be set up or started says why, in the
    // words the settings dialog shows (the operator has nothing else to read:
    // a log is named only where there is one), and Config.ini records nothing:
    // the next start, with the cause mended, tries again as a new installation.
    void aServerThatCannotStartSaysWhy_data()
    {
        QTest::addColumn<QString>("strHost");
        QTest::addColumn<QStringList>("programs");  // the fake programs found
        QTest::addColumn<QString>("strInTheWay");    // a file where the folder goes
        QTest::addColumn<QStringList>("reasonHas");
        const QStringList kServerMissing = {"mariadbd", "mariadb-server"};
        QTest::newRow("no server program") << "" << QStringList{} << "" << kServerMissing;
        QTest::newRow("no set-up program") << "" << QStringList{"mariadbd-never-run"} << ""
                                           << QStringList{"mariadb-install-db", "mariadb-server"};
        QTest::newRow("the set-up program fails")
            << "" << QStringList{"mariadbd-never-run", "mariadb-install-db-fails"} << ""
            << QStringList{"mariadb-install-db", "code 3", "cannot create the system tables"};
        QTest::newRow("the folder cannot be made")
            << "127.0.0.1" << QStringList{"mariadbd-never-run"} << "LocalDataBase"
            << QStringList{"LocalDataBase", "is a file"};
        QTest::newRow("the server stops at once")
            << "" << QStringList{"mariadbd-stops", "mariadb-install-db"} << ""
            << QStringList{"stopped", "Fake: cannot lock ./ibdata1", "error.log"};
        QTest::newRow("the server is too slow")
            << "" << QStringList{"mariadbd-slow", "mariadb-install-db"} << ""
            << QStringList{"did not accept connections within 1 s", "stopped"};
    }
    void aServerThatCannotStartSaysWhy()
    {
        QFETCH(QString, strHost);
        QFETCH(QStringList, programs);
        QFETCH(QString, strInTheWay);
        QFETCH(QStringList, reasonHas);
        TempAppDir dir;
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        for (const QString& strProgram : programs)
            QVERIFY(PutFakeProgram(bin.path(), strProgram));
        const FakeServerPrograms fakes(bin.path(), programs.contains("mariadbd-slow") ? 1000 : 0);
        const int nPort = FreePort();
        WriteConfig(dir, strHost, nPort);
        if (!strInTheWay.isEmpty())
            dir.write(strInTheWay, "not a folder");
        const QStringList config = DataBaseSettings(dir);

        CDataBase* pDb = CDataBase::GetInstance();
        const QString strReason = pDb->GetLastError();
        CDataBase::ReleaseInstance();
        for (const QString& strPart : reasonHas)
            QVERIFY2(strReason.contains(strPart), qPrintable(strReason));
        if (!QFile::exists(dir.file("LocalDataBase/error.log")))
            QVERIFY2(!strReason.contains("error.log"), qPrintable(strReason));
        QVERIFY2(!strReason.contains("earlier start"), qPrintable(strReason));
        QCOMPARE(DataBaseSettings(dir), config);
        // A server that was too slow was ended.
        const pid_t pid = pid_t(ReadAll(bin.filePath("pid")).trimmed().toLongLong());
        if (pid > 0)
            QTRY_VERIFY_WITH_TIMEOUT(Gone(pid), 10000);
        // A set-up that failed leaves no half-made data folder behind.
        if (programs.contains("mariadb-install-db-fails"))
            QVERIFY(!QFile::exists(dir.file("LocalDataBase/data")));
    }
};

// The run inside the namespaces (see newInstallationBesideASystemServer).
class TestBesideSystemServer : public QObject
{
    Q_OBJECT

public:
    explicit TestBesideSystemServer(bool bAsRoot) : m_bAsRoot(bAsRoot) {}

private slots:
    void initTestCase()
    {
        // A /run of the namespaces' own: the system's socket folder and the
        // machine's lock folder, as a Debian system has them.
        QVERIFY2(::mount("orvo-test-run", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") == 0,
                 std::strerror(errno));
        QVERIFY(::mkdir("/run/mysqld", 0755) == 0);
        QVERIFY(::mkdir("/run/lock", 0755) == 0 && ::chmod("/run/lock", 01777) == 0);
        QVERIFY(LoopbackUp());

        // The distribution's server as Debian sets it up: its own data, root
        // let in through the socket, names kept as written, the standard
        // socket and port.
        QVERIFY(m_system.isValid());
        const QStringList dirs = {"/usr/sbin", "/usr/bin"};
        QVERIFY(RunToEnd(QStandardPaths::findExecutable("mariadb-install-db", dirs),
                         {"--no-defaults", "--datadir=" + m_system.filePath("data"), "--skip-test-db",
                          "--auth-root-authentication-method=socket", "--user=root"}));
        QDir().mkpath(m_system.filePath("tmp"));
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(QStandardPaths::findExecutable("mariadbd", dirs),
                       {"--no-defaults", "--datadir=" + m_system.filePath("data"), "--tmpdir=" + m_system.filePath("tmp"),
                        "--socket=" + QString(kSystemSocket), "--port=3306", "--bind-address=127.0.0.1", "--user=root",
                        "--skip-name-resolve", "--innodb-buffer-pool-size=64M"});
        QVERIFY(m_server.waitForStarted(20000));
        const auto socketAccepts = [] {
            QLocalSocket socket;
            socket.connectToServer(kSystemSocket);
            return socket.waitForConnected(500);
        };
        QTRY_VERIFY_WITH_TIMEOUT(socketAccepts() || m_server.state() == QProcess::NotRunning, 60000);
        QVERIFY2(m_server.state() == QProcess::Running, m_server.readAll().right(3000).constData());

        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", "system");
        db.setHostName("localhost");
        db.setUserName("root");
        db.setConnectOptions("UNIX_SOCKET=" + QString(kSystemSocket));
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        m_systemDatabases = ServerDatabases("system");
        QVERIFY(m_systemDatabases.contains("mysql"));
    }

    void cleanupTestCase()
    {
        QSqlDatabase::database("system", false).close();
        QSqlDatabase::removeDatabase("system");
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(30000)) {
                m_server.kill();
                m_server.waitForFinished(10000);
            }
        }
    }

    void aNewInstallationTakesItsOwnServer()
    {
        QTemporaryDir app;
        QVERIFY(MakeInstallation(app));
        // The first start sets a server up: give it time, but stop at the
        // server settings, which a failed start shows instead.
        QByteArray said = RunClient(app.path(), {}, [&](const QByteArray& said) {
            return Shown(said, app, "Index_login.html") || Shown(said, app, "ServerConfigdlg.html");
        });
        const QSettings config(app.filePath("Config.ini"), QSettings::IniFormat);
        const QString strPrivateServer = config.value("DataBase/PrivateServer").toString();
        const QString strHost = config.value("DataBase/HostName").toString();
        const QStringList systemDatabases = ServerDatabases("system");
        const QStringList ownDatabases = OwnServer(app.path(), "SHOW DATABASES");
        EndServerOf(app.path());
        QVERIFY2(Shown(said, app, "Index_login.html"), said.right(4000).constData());
        QCOMPARE(strPrivateServer, QString("1"));
        QCOMPARE(strHost, QString());
        QVERIFY2(ownDatabases.contains("orvo"), qPrintable(ownDatabases.join(' ')));
        QCOMPARE(systemDatabases, m_systemDatabases);

        // Later another program holds its port (here the system's server):
        // the start says so in the server settings, which keep the empty
        // host of the private server; the operator types a free port and
        // presses Connect, and the private server starts there and the login
        // page comes.
        QVERIFY(SetConfig(app.path(), "DataBase/Port", "3306"));
        const int nFree = FreePort();
        QVERIFY(UsePageHooks(app, QJsonObject{{"port", nFree}}));
        said = RunClient(app.path(), {}, [&](const QByteArray& said) {
            return Shown(said, app, "Index_login.html") || Reasons(said).size() > 1;
        });
        const QStringList ownPort = OwnServer(app.path(), "SELECT @@port");
        const QSettings configThen(app.filePath("Config.ini"), QSettings::IniFormat);
        EndServerOf(app.path());
        const QStringList reasons = Reasons(said);
        QVERIFY2(!reasons.isEmpty() && reasons[0].contains("3306") && reasons[0].contains("DataBase/Port"),
                 said.right(4000).constData());
        QVERIFY2(Shown(said, app, "Index_login.html"), said.right(4000).constData());
        QCOMPARE(ownPort, QStringList{QString::number(nFree)});
        QCOMPARE(configThen.value("DataBase/Port").toString(), QString::number(nFree));
        QCOMPARE(configThen.value("DataBase/HostName").toString(), QString());
        QCOMPARE(configThen.value("DataBase/PrivateServer").toString(), QString("1"));
        QCOMPARE(ServerDatabases("system"), m_systemDatabases);
    }

    // As root, after the first set-up of the private server failed (its
    // set-up program fails here): the server settings say why, with the empty
    // host of a new installation. The operator types "localhost", which
    // reaches the system's server through its socket; it keeps names as
    // written and is refused, and the refusal records nothing: with the set-up
    // mended, the next start takes the private server.
    void aRefusedConnectRecordsNothing()
    {
        if (!m_bAsRoot)
            QSKIP("the system's server lets only root in");
        QTemporaryDir app;
        QTemporaryDir bin;
        QVERIFY(MakeInstallation(app) && bin.isValid());
        QVERIFY(PutFakeProgram(bin.path(), "mariadb-install-db-fails"));
        const auto reasonSays = [](const QString& strPart) {
            return [strPart](const QByteArray& said) {
                const QStringList reasons = Reasons(said);
                return std::any_of(reasons.cbegin(), reasons.cend(),
                                   [&](const QString& strReason) { return strReason.contains(strPart); });
            };
        };
        QByteArray said = RunClient(app.path(), bin.path(), reasonSays("cannot create the system tables"));
        QVERIFY2(reasonSays("mariadb-install-db")(said), said.right(4000).constData());
        const QByteArray config = ReadAll(app.filePath("Config.ini"));

        QVERIFY(UsePageHooks(app, QJsonObject{{"host", "localhost"}}));
        said = RunClient(app.path(), bin.path(), reasonSays("lower_case_table_names"));
        QVERIFY2(reasonSays("lower_case_table_names")(said), said.right(4000).constData());
        QCOMPARE(ReadAll(app.filePath("Config.ini")), config);
        QCOMPARE(ServerDatabases("system"), m_systemDatabases);

        QVERIFY(UsePageHooks(app, QJsonObject()));
        said = RunClient(app.path(), {}, [&](const QByteArray& said) {
            return Shown(said, app, "Index_login.html") || Shown(said, app, "ServerConfigdlg.html");
        });
        const QSettings configThen(app.filePath("Config.ini"), QSettings::IniFormat);
        const QStringList ownDatabases = OwnServer(app.path(), "SHOW DATABASES");
        EndServerOf(app.path());
        QVERIFY2(Shown(said, app, "Index_login.html"), said.right(4000).constData());
        QCOMPARE(configThen.value("DataBase/PrivateServer").toString(), QString("1"));
        QCOMPARE(configThen.value("DataBase/HostName").toString(), QString());
        QVERIFY2(ownDatabases.contains("orvo"), qPrintable(ownDatabases.join(' ')));
        QCOMPARE(ServerDatabases("system"), m_systemDatabases);
    }

    // The system's server named in Config.ini (root gets in through its
    // socket): it keeps table names as written, which the client's statements
    // cannot live with, so nothing is created there, and the start says why.
    void aNamedServerThatKeepsNamesAsWrittenGetsNothing()
    {
        if (!m_bAsRoot)
            QSKIP("the system's server lets only root in");
        TempAppDir dir;
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/initDataBase.sql", dir.file("initDataBase.sql")));
        {
            IniConfigHelp ini;
            ini.SetHostName("localhost");
            ini.SetPort(3306);
            ini.SetUserName("root");
            ini.SetPwd(QString());
            ini.SetDBName("ORVO");
        }
        CDataBase* pDb = CDataBase::GetInstance();
        const QString strError = pDb->GetLastError();
        CDataBase::ReleaseInstance();
        QVERIFY2(strError.contains("lower_case_table_names"), qPrintable(strError));
        QCOMPARE(ServerDatabases("system"), m_systemDatabases);
        QVERIFY(!QFile::exists(dir.file("LocalDataBase")));
    }

private:
    // A fresh installation: the programs, pages and files beside them, no
    // Config.ini; the user's own when the run is a user's.
    bool MakeInstallation(const QTemporaryDir& app)
    {
        if (!app.isValid())
            return false;
        const QString strBuilt = QCoreApplication::applicationDirPath();
        for (const char* pName : {"OrvoClient", "Lang_1.xml", "initDataBase.sql"})
            if (!QFile::copy(strBuilt + "/" + pName, app.filePath(pName)))
                return false;
        if (!PutBuiltPagesInto(app.path()) || !QDir().mkpath(app.filePath("home")))
            return false;
        m_pageScript = ReadAll(app.filePath("WebPage/page.js"));
        if (!UsePageHooks(app, QJsonObject()))
            return false;
        return m_bAsRoot
               || (::chmod(QFile::encodeName(app.path()).constData(), 0755) == 0
                   && ChownTree(app.path(), kUserId, kGroupId));
    }

    // The hooks of every page in the installation: each says on the client's
    // error output when it is shown, and the server settings each reason
    // they show. With connect ({"host": ..., "port": ...}, either may be
    // left out) the server settings put those values into their form after
    // the start's reason and press Connect, once.
    bool UsePageHooks(const QTemporaryDir& app, const QJsonObject& connect)
    {
        const QByteArray connectWith =
            connect.isEmpty() ? QByteArray("null") : QJsonDocument(connect).toJson(QJsonDocument::Compact);
        const QByteArray serverHook =
            "(function () {\n"
            "  var reason = document.getElementById('reason');\n"
            "  if (!reason || !document.getElementById('connect')) return;\n"
            "  var connect = " + connectWith + ";\n"
            "  new MutationObserver(function () {\n"
            "    console.error('server reason: ' + reason.textContent);\n"
            "    if (!connect || !reason.textContent) return;\n"
            "    if ('host' in connect) document.getElementById('host').value = connect.host;\n"
            "    if ('port' in connect) document.getElementById('port').value = String(connect.port);\n"
            "    connect = null;\n"
            "    document.getElementById('connect').click();\n"
            "  }).observe(reason, { childList: true, characterData: true, subtree: true });\n"
            "})();\n";
        // Written over the file, which keeps its owner.
        QFile file(app.filePath("WebPage/page.js"));
        const QByteArray script = m_pageScript + "\n" + kPageShownHook + "\n" + serverHook;
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(script) == script.size();
    }

    // A key of the installation's Config.ini, the file left to the run's user.
    bool SetConfig(const QString& strApp, const QString& strKey, const QString& strValue)
    {
        {
            QSettings settings(strApp + "/Config.ini", QSettings::IniFormat);
            settings.setValue(strKey, strValue);
            settings.sync();
            if (settings.status() != QSettings::NoError)
                return false;
        }
        return m_bAsRoot || ::chown(QFile::encodeName(strApp + "/Config.ini").constData(), kUserId, kGroupId) == 0;
    }

    // Starts the installation's client as the run's user (with the programs
    // of strFirstOnPath, when given, found before the system's), and ends it
    // once bDone says so of its error output, or when it ends by itself, or
    // after two and a half minutes (a first start sets a server up). Returns
    // what it said there.
    QByteArray RunClient(const QString& strApp, const QString& strFirstOnPath,
                         const std::function<bool(const QByteArray&)>& bDone)
    {
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        env.insert("HOME", strApp + "/home");
        if (!strFirstOnPath.isEmpty())
            env.insert("PATH", strFirstOnPath + ":" + env.value("PATH"));
        env.remove("XDG_RUNTIME_DIR");
        env.remove("XDG_CONFIG_HOME");
        env.remove("XDG_CACHE_HOME");
        env.remove("XDG_DATA_HOME");
        env.remove("XDG_STATE_HOME");
        env.remove("ORVO_INSTANCE_LOCK");
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(strApp + "/home");
        client.setStandardOutputFile(QProcess::nullDevice());
        if (!m_bAsRoot) {
            client.setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(kGroupId) != 0 || ::setuid(kUserId) != 0)
                    ::_exit(126);
            });
        }
        client.start(strApp + "/OrvoClient", {});
        if (!client.waitForStarted(20000))
            return "the client did not start";
        QByteArray said;
        if (!QTest::qWaitFor(
                [&] {
                    said += client.readAllStandardError();
                    return bDone(said) || client.state() == QProcess::NotRunning;
                },
                150000))
            said += "\n(the client was ended after two and a half minutes)\n";
        ::kill(pid_t(client.processId()), SIGTERM);
        if (!client.waitForFinished(30000)) {
            client.kill();
            client.waitForFinished(10000);
        }
        return said + client.readAllStandardError();
    }

    static bool Shown(const QByteArray& said, const QTemporaryDir& app, const char* pPage)
    {
        return said.contains(QByteArray("page shown: ") + app.path().toUtf8() + "/WebPage/" + pPage);
    }

    // The reasons the server settings showed, in order.
    static QStringList Reasons(const QByteArray& said)
    {
        QStringList reasons;
        for (const QByteArray& line : said.split('\n')) {
            const int nAt = line.indexOf("server reason: ");
            if (nAt >= 0 && line.size() > nAt + 15)
                reasons << QString::fromUtf8(line.mid(nAt + 15));
        }
        return reasons;
    }

    // The first column of a statement on the installation's own server, as
    // its account of Config.ini reaches it through the server's socket.
    static QStringList OwnServer(const QString& strApp, const QString& strSql)
    {
        const QSettings config(strApp + "/Config.ini", QSettings::IniFormat);
        QStringList values;
        {
            QSqlDatabase own = QSqlDatabase::addDatabase("QMYSQL", "own");
            own.setHostName("localhost");
            own.setUserName(config.value("DataBase/UserName", "root").toString());
            own.setPassword(config.value("DataBase/Pwd", "1").toString());
            own.setConnectOptions("UNIX_SOCKET=" + strApp + "/LocalDataBase/mysqld.sock");
            QSqlQuery query(own);
            if (own.open() && query.exec(strSql))
                while (query.next())
                    values << query.value(0).toString();
            own.close();
        }
        QSqlDatabase::removeDatabase("own");
        return values;
    }

    // The private server the client started in the folder, by its process id.
    static void EndServerOf(const QString& strApp)
    {
        const pid_t pid = pid_t(ReadAll(strApp + "/LocalDataBase/mysqld.pid").trimmed().toLongLong());
        if (pid <= 0 || ::kill(pid, SIGTERM) != 0)
            return;
        if (!QTest::qWaitFor([pid] { return Gone(pid); }, 30000))
            ::kill(pid, SIGKILL);
    }

    const bool m_bAsRoot;
    QTemporaryDir m_system;
    QProcess m_server;
    QStringList m_systemDatabases;
    // The build's page.js, without the hooks.
    QByteArray m_pageScript;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--beside-system-server") == 0) {
        TestBesideSystemServer test(qstrcmp(argv[2], "root") == 0);
        char* args[] = {argv[0], nullptr};
        return QTest::qExec(&test, 1, args);
    }
    TestLocalServer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_local_server.moc"
