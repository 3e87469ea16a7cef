// A fresh machine with nothing configured: the client starts a private server of
// its own beside the executable, sets up the account of Config.ini on it and
// creates its database; a later start finds the server running.

#include "CDataBase.h"
#include "IniConfigHelp.h"
#include "TempAppDir.h"

#include <QFile>
#include <QHostAddress>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QtTest>

#include <signal.h>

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
        if (QFile::exists("/run/mysqld/mysqld.sock"))
            QSKIP("a system server answers on the standard socket");
        TempAppDir dir;
        ServerStopper stopper{dir.file("LocalDataBase/mysqld.pid")};
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        WriteConfig(dir, "localhost", other.serverPort());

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

QTEST_GUILESS_MAIN(TestLocalServer)
#include "tst_local_server.moc"
