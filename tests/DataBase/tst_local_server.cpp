// A fresh machine with nothing configured: the client starts a private server of
// its own beside the executable, sets up the account of Config.ini on it and
// creates its database; a later start finds the server running. Beside a
// distribution's MariaDB (on the system's standard socket and port 3306, in
// namespaces this test makes for itself) a new installation still takes its
// own server, as root and as a user, and the system's server gains nothing.

#include "CDataBase.h"
#include "IniConfigHelp.h"
#include "TempAppDir.h"
#include "TestPages.h"

#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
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

    void serverThatCannotStartEndsInitWithTheConnectionError()
    {
        TempAppDir dir;
        WriteConfig(dir, "127.0.0.1", FreePort());
        dir.write("LocalDataBase", "not a folder");

        CDataBase* pDb = CDataBase::GetInstance();
        QVERIFY2(pDb->GetLastError().contains("connect", Qt::CaseInsensitive), qPrintable(pDb->GetLastError()));
        CDataBase::ReleaseInstance();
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
        // A fresh installation: the programs, pages and files beside them,
        // no Config.ini.
        QTemporaryDir app;
        QVERIFY(app.isValid());
        const QString strBuilt = QCoreApplication::applicationDirPath();
        for (const char* pName : {"OrvoClient", "Lang_1.xml", "initDataBase.sql"})
            QVERIFY(QFile::copy(strBuilt + "/" + pName, app.filePath(pName)));
        QVERIFY(PutBuiltPagesInto(app.path()));
        QVERIFY(AppendToPageFile(app.filePath("WebPage/page.js"), kPageShownHook));
        QVERIFY(QDir().mkpath(app.filePath("home")));
        if (!m_bAsRoot) {
            QVERIFY(::chmod(QFile::encodeName(app.path()).constData(), 0755) == 0);
            QVERIFY(ChownTree(app.path(), kUserId, kGroupId));
        }

        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        env.insert("HOME", app.filePath("home"));
        env.remove("XDG_RUNTIME_DIR");
        env.remove("XDG_CONFIG_HOME");
        env.remove("XDG_CACHE_HOME");
        env.remove("XDG_DATA_HOME");
        env.remove("XDG_STATE_HOME");
        env.remove("ORVO_INSTANCE_LOCK");
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(app.filePath("home"));
        client.setStandardOutputFile(QProcess::nullDevice());
        if (!m_bAsRoot) {
            client.setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(kGroupId) != 0 || ::setuid(kUserId) != 0)
                    ::_exit(126);
            });
        }
        client.start(app.filePath("OrvoClient"), {});
        QVERIFY(client.waitForStarted(20000));
        QByteArray said;
        const auto shown = [&](const char* pPage) {
            said += client.readAllStandardError();
            return said.contains(QByteArray("page shown: ") + app.path().toUtf8() + "/WebPage/" + pPage);
        };
        // The first start sets a server up: give it time, but stop at the
        // server settings, which a failed start shows instead.
        const bool bSettled = QTest::qWaitFor(
            [&] {
                return shown("Index_login.html") || shown("ServerConfigdlg.html")
                       || client.state() == QProcess::NotRunning;
            },
            150000);
        const bool bLogin = bSettled && shown("Index_login.html");
        ::kill(pid_t(client.processId()), SIGTERM);
        if (!client.waitForFinished(30000)) {
            client.kill();
            client.waitForFinished(10000);
        }
        const QSettings config(app.filePath("Config.ini"), QSettings::IniFormat);
        const QString strPrivateServer = config.value("DataBase/PrivateServer").toString();
        const QString strHost = config.value("DataBase/HostName").toString();
        const QStringList systemDatabases = ServerDatabases("system");
        QStringList ownDatabases;
        {
            QSqlDatabase own = QSqlDatabase::addDatabase("QMYSQL", "own");
            own.setHostName("localhost");
            own.setUserName(config.value("DataBase/UserName", "root").toString());
            own.setPassword(config.value("DataBase/Pwd", "1").toString());
            own.setConnectOptions("UNIX_SOCKET=" + app.filePath("LocalDataBase/mysqld.sock"));
            if (own.open())
                ownDatabases = ServerDatabases("own");
            own.close();
        }
        QSqlDatabase::removeDatabase("own");
        EndServerOf(app.path());

        QVERIFY2(bLogin, said.right(4000).constData());
        QCOMPARE(strPrivateServer, QString("1"));
        QCOMPARE(strHost, QString());
        QVERIFY2(ownDatabases.contains("orvo"), qPrintable(ownDatabases.join(' ')));
        QCOMPARE(systemDatabases, m_systemDatabases);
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
    // The private server the client started in the folder, by its process id.
    static void EndServerOf(const QString& strApp)
    {
        QFile file(strApp + "/LocalDataBase/mysqld.pid");
        if (!file.open(QIODevice::ReadOnly))
            return;
        const pid_t pid = pid_t(file.readAll().trimmed().toLongLong());
        if (pid <= 0 || ::kill(pid, SIGTERM) != 0)
            return;
        if (!QTest::qWaitFor([pid] { return ::kill(pid, 0) != 0; }, 30000))
            ::kill(pid, SIGKILL);
    }

    const bool m_bAsRoot;
    QTemporaryDir m_system;
    QProcess m_server;
    QStringList m_systemDatabases;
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
