// The database server settings against the test server: what is refused before
// any connection, that a connection that fails writes nothing, and that one that
// works writes the five settings and leaves the database object connected.

#include "FakePageHost.h"
#include "FakePrompts.h"
#include "FakeServerPrograms.h"
#include "QServerConfigdlg.h"
#include "SharedDbFixture.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <signal.h>

class TestServerConfig : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    FakePrompts m_prompts;
    std::unique_ptr<QServerConfigdlg> m_dialog;
    FakePageHost* m_pPage = nullptr;

    QStringList Settings()
    {
        QStringList values;
        for (const char* pKey : {"HostName", "UserName", "Pwd", "DBName", "Port"})
            values << m_db->ConfigValue("Config.ini", QString("DataBase/") + pKey);
        return values;
    }

    // Config.ini pointing somewhere that does not answer.
    void WriteUnreachableSettings()
    {
        m_db->SetConfigValue("Config.ini", "DataBase/HostName", "192.0.2.1");
        m_db->SetConfigValue("Config.ini", "DataBase/UserName", "old-user");
        m_db->SetConfigValue("Config.ini", "DataBase/Pwd", "old-pwd");
        m_db->SetConfigValue("Config.ini", "DataBase/DBName", "old_db");
        m_db->SetConfigValue("Config.ini", "DataBase/Port", "1");
    }

private slots:
    void initTestCase() { m_db.Start("serverconfig"); }
    void cleanupTestCase() { m_db.Release(); }

    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        m_prompts = FakePrompts();
        m_pPage = new FakePageHost;
        m_dialog = std::make_unique<QServerConfigdlg>(nullptr, &m_prompts, m_pPage);
        WriteUnreachableSettings();
    }

    void cleanup()
    {
        m_dialog.reset();
        if (m_db->server.available())
            m_db->WriteConfig(m_db->dbName());
    }

    void missingValuesAreRefusedTogether_data()
    {
        QTest::addColumn<QStringList>("values");  // host, user, password, database, port
        QTest::addColumn<QString>("complaint");
        // An empty host is the installation's own server, no missing value.
        QTest::newRow("all empty") << QStringList{"", "", "", "", ""}
                                   << "Login user can not be null;DataBase name can not be null;Port is not null;";
        QTest::newRow("port 0") << QStringList{"127.0.0.1", "u", "p", "d", "0"} << "Port is not null;";
        QTest::newRow("port not a number") << QStringList{"127.0.0.1", "u", "p", "d", "33o6"} << "Port is not null;";
        QTest::newRow("no user") << QStringList{"127.0.0.1", "", "p", "d", "3306"} << "Login user can not be null;";
    }

    void missingValuesAreRefusedTogether()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, complaint);
        const QStringList before = Settings();
        m_dialog->SetServerInfo(values[0], values[1], values[2], values[3], values[4]);
        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(m_prompts.boxes[0].strTitle, QString("error"));
        QCOMPARE(m_prompts.boxes[0].strText, complaint);
        QCOMPARE(Settings(), before);
        QCOMPARE(m_dialog->result(), 0);
    }

    void aFailedConnectionWritesNothingAndTheNextGoodOneWritesAll()
    {
        const TestDbServer& server = m_db->server;
        const QStringList before = Settings();
        const QString strPort = QString::number(server.nPort);
        m_dialog->SetServerInfo(server.strHost, server.strUser, "not-the-password", m_db->dbName(), strPort);
        QCOMPARE(m_prompts.boxes.size(), 1);
        QVERIFY2(m_prompts.boxes[0].strText.startsWith("db connect error!")
                     && m_prompts.boxes[0].strText.size() > QString("db connect error!").size(),
                 qPrintable(m_prompts.boxes[0].strText));
        QCOMPARE(Settings(), before);
        QCOMPARE(m_dialog->result(), 0);

        m_dialog->SetServerInfo(server.strHost, server.strUser, server.strPwd, m_db->dbName(), strPort);
        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QCOMPARE(Settings(), (QStringList{server.strHost, server.strUser, server.strPwd, m_db->dbName(), strPort}));
        std::vector<SYS_USER_INFO> users;
        QVERIFY(CDataBase::GetInstance()->GetAllSysUser(&users));
        QVERIFY(!users.empty());
    }

    void anEmptyPasswordIsAcceptedAndWritten()
    {
        QCOMPARE(m_db->CreateRestrictedUser("orvo_nopwd", "", "ALL PRIVILEGES"), QString());
        const QString strPort = QString::number(m_db->server.nPort);
        m_dialog->SetServerInfo(m_db->server.strHost, "orvo_nopwd", "", m_db->dbName(), strPort);
        QVERIFY2(m_prompts.boxes.isEmpty(), qPrintable(m_prompts.texts().join('\n')));
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QCOMPARE(Settings(), (QStringList{m_db->server.strHost, "orvo_nopwd", "", m_db->dbName(), strPort}));
    }

    void aNewHostAlone()
    {
        m_db->WriteConfig(m_db->dbName());
        m_db->SetConfigValue("Config.ini", "DataBase/HostName", "192.0.2.1");
        m_dialog->GetServerIP(m_db->server.strHost);
        QCOMPARE(m_prompts.boxes.size(), 0);
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QCOMPARE(m_db->ConfigValue("Config.ini", "DataBase/HostName"), m_db->server.strHost);
    }

    // A server of this machine that answers, tried on an installation that
    // has not recorded its server yet (its first set-up of the private server
    // failed): the database cannot be made there, and the refusal records
    // nothing, neither the server nor the values typed.
    void aRefusedConnectRecordsNothing()
    {
        QCOMPARE(m_db->CreateRestrictedUser("orvo_nocreate", "pw", "SELECT"), QString());
        m_db->SetConfigValue("Config.ini", "DataBase/HostName", "");
        {
            QSettings settings(m_db->appDir.file("Config.ini"), QSettings::IniFormat);
            settings.remove("DataBase/PrivateServer");
        }
        const QByteArray config = m_db->appDir.read("Config.ini");
        m_dialog->SetServerInfo(m_db->server.strHost, "orvo_nocreate", "pw", "orvo_not_made",
                                QString::number(m_db->server.nPort));
        QCOMPARE(m_prompts.boxes.size(), 1);
        QVERIFY2(m_prompts.boxes[0].strText.contains("denied", Qt::CaseInsensitive),
                 qPrintable(m_prompts.boxes[0].strText));
        QCOMPARE(m_dialog->result(), 0);
        QCOMPARE(m_db->appDir.read("Config.ini"), config);
        QVERIFY(!m_db->DatabaseExists("orvo_not_made"));
    }

    // After that refusal, a Connect with the empty host in the same dialog
    // goes where a new installation's empty host goes: its own server (whose
    // programs are missing here), not the server the refused one reached.
    void aRefusedConnectSteersNoOther()
    {
        QCOMPARE(m_db->CreateRestrictedUser("orvo_nocreate", "pw", "SELECT"), QString());
        m_db->SetConfigValue("Config.ini", "DataBase/HostName", "");
        m_db->SetConfigValue("Config.ini", "DataBase/FirstRun", "0");
        {
            QSettings settings(m_db->appDir.file("Config.ini"), QSettings::IniFormat);
            settings.remove("DataBase/PrivateServer");
        }
        QTemporaryDir bin;
        std::optional<FakeServerPrograms> programs(std::in_place, bin.path());
        const QByteArray config = m_db->appDir.read("Config.ini");
        const QString strPort = QString::number(m_db->server.nPort);
        m_dialog->SetServerInfo(m_db->server.strHost, "orvo_nocreate", "pw", "orvo_not_made", strPort);
        m_dialog->SetServerInfo("", "orvo_nocreate", "pw", "orvo_not_made", strPort);
        const QStringList texts = m_prompts.texts();
        const QByteArray configThen = m_db->appDir.read("Config.ini");
        programs.reset();
        QDir(m_db->appDir.file("LocalDataBase")).removeRecursively();
        m_db->SetConfigValue("Config.ini", "DataBase/FirstRun", "1");

        QCOMPARE(texts.size(), 2);
        QVERIFY2(texts[0].contains("denied", Qt::CaseInsensitive), qPrintable(texts[0]));
        QVERIFY2(texts[1].contains("mariadbd"), qPrintable(texts[1]));
        QCOMPARE(configThen, config);
        QCOMPARE(m_dialog->result(), 0);
    }

    // Connect is single-shot: a press while one runs (here while its error
    // shows) or after the dialog was accepted changes nothing, and the page
    // shows the dialog busy meanwhile.
    void aSecondPressChangesNothing()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        m_pPage->finishLoad(true);
        const TestDbServer& server = m_db->server;
        const QString strPort = QString::number(server.nPort);
        const QStringList before = Settings();
        QStringList pageWhileShown;
        m_prompts.onMessage = [&](const QString&) {
            pageWhileShown = m_pPage->receivedText();
            m_dialog->SetServerInfo(server.strHost, server.strUser, server.strPwd, m_db->dbName(), strPort);
        };
        m_dialog->SetServerInfo(server.strHost, server.strUser, "not-the-password", m_db->dbName(), strPort);
        m_prompts.onMessage = nullptr;
        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(m_dialog->result(), 0);
        QCOMPARE(Settings(), before);
        QVERIFY2(pageWhileShown.contains("OnSetBusy(true)"), qPrintable(pageWhileShown.join('\n')));
        QCOMPARE(m_pPage->receivedText().constLast(), QString("OnSetBusy(false)"));

        // A double click: both presses reach the dialog, the second with the
        // password field changed meanwhile.
        QObject* pBridge = m_pPage->bridge();
        QVERIFY(pBridge);
        for (const QString& strPwd : {server.strPwd, QString("not-the-password")})
            QMetaObject::invokeMethod(pBridge, "SetServerInfo", Qt::QueuedConnection, Q_ARG(QString, server.strHost),
                                      Q_ARG(QString, server.strUser), Q_ARG(QString, strPwd),
                                      Q_ARG(QString, m_db->dbName()), Q_ARG(QString, strPort));
        // Each page call reaches the bridge and is deferred from there.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(Settings(), (QStringList{server.strHost, server.strUser, server.strPwd, m_db->dbName(), strPort}));
        QVERIFY(CDataBase::GetInstance()->GetLastError().isEmpty());
    }

    // The private server an earlier run left running, reached through its
    // socket whatever port is typed: the port kept is the one it listens on.
    void theRunningPrivateServerKeepsItsPort()
    {
        const QString strSocket = qEnvironmentVariable("ORVO_TEST_DB_SOCKET");
        if (strSocket.isEmpty())
            QSKIP("the test server's socket is not known (ORVO_TEST_DB_SOCKET unset)");
        const QString strDb = m_db->dbName().toLower();
        for (const QString& strSql :
             {QString("CREATE USER IF NOT EXISTS 'orvo_sock'@'localhost' IDENTIFIED BY 'pw'"),
              "GRANT ALL PRIVILEGES ON `" + strDb + "`.* TO 'orvo_sock'@'localhost'",
              QString("GRANT SELECT ON `mysql`.`help_topic` TO 'orvo_sock'@'localhost'")})
            QCOMPARE(m_db->AdminExec(strSql), QString());
        m_db->SetConfigValue("Config.ini", "DataBase/HostName", "");
        m_db->SetConfigValue("Config.ini", "DataBase/PrivateServer", "1");
        QTcpServer taker;
        QVERIFY(taker.listen(QHostAddress::LocalHost, 0));
        QStringList settings;
        QStringList texts;
        int nResult = 0;
        {
            BorrowedPrivateServer running(m_db->appDir.path(), strSocket);
            QVERIFY(running.ready());
            m_dialog->SetServerInfo("", "orvo_sock", "pw", m_db->dbName(), QString::number(taker.serverPort()));
            settings = Settings();
            texts = m_prompts.texts();
            nResult = m_dialog->result();
        }
        // The client, taking the test server for a private one it may set up,
        // could have given the account a twin at the loopback address.
        for (const char* pHost : {"localhost", "127.0.0.1"})
            m_db->AdminExec(QString("DROP USER IF EXISTS 'orvo_sock'@'%1'").arg(pHost));
        m_db->SetConfigValue("Config.ini", "DataBase/PrivateServer", "0");
        m_db->WriteConfig(m_db->dbName());
        m_db->Start();

        QVERIFY2(texts.isEmpty(), qPrintable(texts.join('\n')));
        QCOMPARE(nResult, int(QDialog::Accepted));
        QCOMPARE(settings, (QStringList{"", "orvo_sock", "pw", m_db->dbName(), QString::number(m_db->server.nPort)}));
    }

    void theDialogShowsTheStoredSettingsAndAnswersWhetherItWasAccepted()
    {
        m_pPage->finishLoad(true);
        m_pPage->clearReceived();
        const TestDbServer& server = m_db->server;
        m_prompts.onExec = [&](QDialog*) {
            m_dialog->SetServerInfo(server.strHost, server.strUser, server.strPwd, m_db->dbName(),
                                    QString::number(server.nPort));
            return m_dialog->result();
        };
        QVERIFY(m_dialog->ExecConfig());
        QCOMPARE(m_pPage->receivedText().value(0), QString("OnSetIP(192.0.2.1, old-user, old-pwd, old_db, 1)"));

        m_prompts.onExec = [&](QDialog*) {
            QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
            return m_dialog->result();
        };
        m_dialog->show();
        QVERIFY(!m_dialog->ExecConfig());
        QVERIFY(!m_dialog->isVisible());
    }

    // The dialog says why the database could not be opened, and after a
    // Connect that failed, why that failed.
    void theDialogSaysWhyTheDatabaseCouldNotBeOpened()
    {
        m_pPage->finishLoad(true);
        m_pPage->clearReceived();
        m_prompts.onExec = [&](QDialog*) {
            m_dialog->SetServerInfo("127.0.0.1", "old-user", "old-pwd", "old_db", QString::number(FreePort()));
            return m_dialog->result();
        };
        QVERIFY(!m_dialog->ExecConfig("The port 1 is taken"));
        const QStringList reasons = m_pPage->receivedText().filter("OnSetReason(");
        QCOMPARE(reasons.size(), 2);
        QCOMPARE(reasons[0], QString("OnSetReason(The port 1 is taken)"));
        QVERIFY2(reasons[1].contains("connect", Qt::CaseInsensitive), qPrintable(reasons[1]));
        QCOMPARE(m_prompts.boxes.size(), 1);
    }

    // An installation that chose its own server: Connect starts that server
    // when it is not running, as the start would (the dialog could otherwise
    // reach only a server that some other program started), at the port
    // typed. An empty host is that server too: a new installation (its first
    // set-up failed) whose port is taken sets its server up on a free one,
    // and that is the port kept.
    void connectStartsThePrivateServer_data()
    {
        QTest::addColumn<QString>("strHost");
        QTest::addColumn<QString>("strChosen");  // DataBase/PrivateServer, "" for none yet
        QTest::addColumn<bool>("bPortTaken");
        QTest::newRow("an address of this machine") << "127.0.0.1" << "1" << false;
        QTest::newRow("a new installation, its port taken") << "" << "" << true;
    }
    void connectStartsThePrivateServer()
    {
        QFETCH(QString, strHost);
        QFETCH(QString, strChosen);
        QFETCH(bool, bPortTaken);
        const QStringList dirs = {"/usr/sbin", "/usr/bin"};
        if (QStandardPaths::findExecutable("mariadbd", dirs).isEmpty()
            || QStandardPaths::findExecutable("mariadb-install-db", dirs).isEmpty())
            QSKIP("no MariaDB server programs on this machine");
        QTcpServer taker;
        QVERIFY(taker.listen(QHostAddress::LocalHost, 0));
        const int nPort = bPortTaken ? taker.serverPort() : FreePort();
        m_db->SetConfigValue("Config.ini", "DataBase/HostName", strHost);
        if (strChosen.isEmpty()) {
            QSettings settings(m_db->appDir.file("Config.ini"), QSettings::IniFormat);
            settings.remove("DataBase/PrivateServer");
            settings.setValue("DataBase/FirstRun", "0");
        } else {
            m_db->SetConfigValue("Config.ini", "DataBase/PrivateServer", strChosen);
        }
        m_dialog->SetServerInfo(strHost, "orvo_local", "p'w", "orvo_dialog", QString::number(nPort));
        const QString strSocket = CDataBase::GetInstance()->QueryFirstValue("SELECT @@socket", 0);
        const QString strServerPort = CDataBase::GetInstance()->QueryFirstValue("SELECT @@port", 0);
        const QStringList texts = m_prompts.texts();
        const int nResult = m_dialog->result();
        const QStringList settings = Settings();
        const QString strChosenThen = m_db->ConfigValue("Config.ini", "DataBase/PrivateServer");

        // The private server goes with its folder, and the fixture's server
        // is taken again for what follows.
        const pid_t pid = pid_t(m_db->appDir.read("LocalDataBase/mysqld.pid").trimmed().toLongLong());
        if (pid > 0 && ::kill(pid, SIGTERM) == 0 && !QTest::qWaitFor([pid] { return ::kill(pid, 0) != 0; }, 30000))
            ::kill(pid, SIGKILL);
        QDir(m_db->appDir.file("LocalDataBase")).removeRecursively();
        m_db->SetConfigValue("Config.ini", "DataBase/PrivateServer", "0");
        m_db->SetConfigValue("Config.ini", "DataBase/FirstRun", "1");
        m_db->WriteConfig(m_db->dbName());
        m_db->Start();

        QVERIFY2(texts.isEmpty(), qPrintable(texts.join('\n')));
        QCOMPARE(nResult, int(QDialog::Accepted));
        QVERIFY2(strSocket.endsWith("LocalDataBase/mysqld.sock"), qPrintable(strSocket));
        QCOMPARE(strChosenThen, QString("1"));
        if (bPortTaken)
            QVERIFY(strServerPort != QString::number(nPort));
        else
            QCOMPARE(strServerPort, QString::number(nPort));
        QCOMPARE(settings, (QStringList{strHost, "orvo_local", "p'w", "orvo_dialog", strServerPort}));
    }

private:
    static int FreePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }
};

QTEST_MAIN(TestServerConfig)
#include "tst_serverconfig.moc"
