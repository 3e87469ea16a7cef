// The client and its watchdog as processes, run from a folder of this test with
// a Config.ini pointing at the test server: one client per machine (whatever
// its folder), the lock of a killed client taken over at once, the crash
// report, the watchdog that restarts a killed client but not one that was
// closed, and the server settings that say why a start failed. The clients of
// this test lock a file of their own instead of the machine's, so that other
// clients of the machine neither hold them up nor are held up by them.

#include "DbTestFixture.h"
#include "EmulatorProcess.h"
#include "Language.h"
#include "ProcessTable.h"
#include "TestPages.h"

#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

class TestProcesses : public QObject
{
    Q_OBJECT

    std::unique_ptr<DbTestFixture> m_db;
    QTemporaryDir m_workDir;  // the clients' current folder
    QList<QProcess*> m_clients;
    QHash<QProcess*, QByteArray> m_said;  // what each client wrote to its error output
    bool m_bHookClient = false;           // the folder's client is the import's test copy

    QString Program(const QString& strName) const { return m_db->appDir.file(strName); }

    // strProgram: a client of another folder (default: the test's folder).
    QProcess* StartClient(const QStringList& arguments, const QHash<QString, QString>& extraEnv = {},
                          const QString& strProgram = QString())
    {
        auto* pProcess = new QProcess(this);
        pProcess->setProgram(strProgram.isEmpty() ? Program("OrvoClient") : strProgram);
        pProcess->setArguments(arguments);
        pProcess->setWorkingDirectory(m_workDir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        env.insert("ORVO_INSTANCE_LOCK", InstanceLock());
        for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it)
            env.insert(it.key(), it.value());
        pProcess->setProcessEnvironment(env);
        pProcess->setStandardOutputFile(QProcess::nullDevice());
        connect(pProcess, &QProcess::readyReadStandardError, this,
                [this, pProcess] { m_said[pProcess] += pProcess->readAllStandardError(); });
        // The crash test needs the report, not the system's core file.
        pProcess->setChildProcessModifier([] {
            const rlimit none = {0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        });
        pProcess->start();
        m_clients << pProcess;
        return pProcess;
    }

    QString InstanceLock() const { return m_workDir.filePath("orvoClientV1.1.0012.lock"); }

    // The process that holds the single-instance lock, 0 when none does: the
    // file names its holder, and the lock goes with the process.
    qint64 LockHolder() const
    {
        const int fd = ::open(QFile::encodeName(InstanceLock()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 0;
        qint64 nPid = 0;
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
            char text[32] = {};
            if (::pread(fd, text, sizeof text - 1, 0) > 0)
                nPid = QByteArray(text).trimmed().toLongLong();
        }
        ::close(fd);
        return nPid;
    }

    // Whether the client has said that its page strPage became visible (the
    // pages' console goes to its error output).
    bool Shown(QProcess* pProcess, const QString& strPage)
    {
        m_said[pProcess] += pProcess->readAllStandardError();
        const QRegularExpression shown("page shown: \\S*/WebPage/" + QRegularExpression::escape(strPage));
        return shown.match(QString::fromUtf8(m_said[pProcess])).hasMatch();
    }

    // The pages of the test's folder tell on the error output when one of them
    // becomes visible; once the start-up has ended, the main page calls the
    // window's slot named by strCall (script text), as a click would.
    void PutPageHooks(const QString& strCall)
    {
        QVERIFY(AppendToPageFile(m_db->appDir.file("WebPage/page.js"), kPageShownHook));
        QFile hook(m_db->appDir.file("WebPage/index/test_hook.js"));
        QVERIFY(hook.open(QIODevice::WriteOnly | QIODevice::Truncate));
        hook.write("Page.offer({ CheckController: function () { " + strCall.toUtf8() + "; } });\n");
        hook.close();
        QFile index(m_db->appDir.file("WebPage/Index.html"));
        QVERIFY(index.open(QIODevice::ReadOnly));
        QByteArray html = index.readAll();
        index.close();
        if (!html.contains("test_hook.js"))
            html.replace("</body>", "<script src=\"index/test_hook.js\"></script>\n</body>");
        QVERIFY(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        index.write(html);
    }

    // The role list opens role 7 in the editor as soon as it is opened; the
    // editor takes door 0 of controller 40 away and saves. (Listeners: a
    // function the hook offered could be replaced by the page's own.)
    void PutRoleEditorHooks()
    {
        AppendToEveryPage("let done = false;\n"
                          "const once = function (fn) { return function () { if (!done) { done = true; fn(); } }; };\n"
                          "if (location.pathname.endsWith('/RoleManage.html'))\n"
                          "  Page.on('ClearInfoToList', once(function () { Page.callSlot('OnUpdateRole', '7'); }));\n"
                          "if (location.pathname.endsWith('/AddRole.html'))\n"
                          "  Page.on('ClearInfoToList', once(function () {\n"
                          "    Page.callSlot('OnDelStaffDoorRight', '40/0'); Page.callSlot('OnBtnClickOK', 'Night'); }));\n");
    }

    // Script every page of the test's folder runs after the shared one, in a
    // scope of its own.
    void AppendToEveryPage(const QByteArray& script)
    {
        QVERIFY(AppendToPageFile(m_db->appDir.file("WebPage/page.js"), "(function () {\n" + script + "})();\n"));
    }

    void RemovePageHooks()
    {
        QFile::remove(m_db->appDir.file("WebPage/index/test_hook.js"));
        const QString strBuilt = QCoreApplication::applicationDirPath() + "/WebPage/";
        for (const char* pName : {"page.js", "Index.html"}) {
            QFile::remove(m_db->appDir.file(QString("WebPage/") + pName));
            QFile::copy(strBuilt + pName, m_db->appDir.file(QString("WebPage/") + pName));
        }
    }

    // The end a closed window has: StartApp cleared, the watchdog it started
    // gone with it, the lock free, nothing started again.
    void VerifyOrderlyEnd(QProcess* pClient)
    {
        QVERIFY2(pClient->waitForFinished(20000), "the client did not end on the stop signal");
        QCOMPARE(pClient->exitStatus(), QProcess::NormalExit);
        QCOMPARE(pClient->exitCode(), 0);
        QCOMPARE(m_db->ConfigValue("Config.ini", "SystemSet/StartApp"), QString("0"));
        QTRY_VERIFY_WITH_TIMEOUT(Running("ProtectOrvoClient").isEmpty(), 20000);
        QVERIFY(Running("OrvoClient").isEmpty());
        QCOMPARE(LockHolder(), qint64(0));
    }

    // The emulator's controllers, registered for the clients of the test.
    void RegisterControllers(EmulatorProcess& emulator, int nCount, int nDoors = 1)
    {
        QVERIFY2(emulator.IsReady(), qPrintable(emulator.ErrorText()));
        CDataBase* pDb = m_db->Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        for (int n = 0; n < nCount; ++n) {
            DEVICE device;
            device.DEVICE_CODE = 40 + n;
            device.DEVICE_IP = emulator.Address(n);
            device.DEVICE_PORT = emulator.Port();
            device.DEVICE_Type = nDoors == 4 ? 3 : nDoors;
            device.DEVICE_LOGIN_PWD = QString::fromLatin1(emulator.Password());
            for (int nDoor = 0; nDoor < nDoors; ++nDoor) {
                DEVICE_DOOR door;
                door.DEVICE_CODE = device.DEVICE_CODE;
                door.DOOR_CODE = nDoor;
                door.DOOR_INDEX = nDoor;
                device.doors.push_back(door);
            }
            QVERIFY2(pDb->AddDevice(device), qPrintable(pDb->GetLastError()));
        }
        CDataBase::ReleaseInstance();
    }

    // Every controller had the client logged in, and each of its logins ended
    // by a logout, not by a connection that dropped.
    static void VerifyLoggedOut(EmulatorProcess& emulator, int nCount)
    {
        for (int n = 0; n < nCount; ++n) {
            const QJsonObject state = emulator.Dump(n);
            const int nLogins = state.value("logins").toInt();
            QVERIFY2(nLogins > 0, qPrintable(QString("controller %1 had no login").arg(n)));
            QCOMPARE(state.value("logouts").toInt(), nLogins);
        }
    }

    static bool AllLoggedIn(EmulatorProcess& emulator, int nCount)
    {
        for (int n = 0; n < nCount; ++n)
            if (emulator.Dump(n).value("logins").toInt() == 0)
                return false;
        return true;
    }

    // The client of the test's folder becomes the test copy whose import
    // notice and file chooser answer themselves (ImportChooserHook.cpp); the
    // cleanup puts the client as built back.
    bool UseImportHookClient()
    {
        m_bHookClient = true;
        QFile::remove(Program("OrvoClient"));
        return QFile::copy(QCoreApplication::applicationDirPath() + "/OrvoClientImportHook", Program("OrvoClient"));
    }

    QList<qint64> Running(const QString& strName) const { return ProcessTable::ProcessesRunning(Program(strName)); }

    static void Kill(qint64 nPid, int nSignal = SIGKILL) { ::kill(static_cast<pid_t>(nPid), nSignal); }

    // Whether the process has a handler of its own for the signal (SigCgt of /proc).
    static bool CatchesSignal(qint64 nPid, int nSignal)
    {
        QFile status(QString("/proc/%1/status").arg(nPid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (nSignal - 1)) & 1;
        return false;
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<DbTestFixture>("processes");
        if (!m_db->server.available())
            return;
        const QString strBuilt = QCoreApplication::applicationDirPath();
        for (const char* pName : {"OrvoClient", "ProtectOrvoClient"}) {
            QVERIFY(QFile::copy(strBuilt + "/" + pName, Program(pName)));
            QFile::setPermissions(Program(pName), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QVERIFY(PutBuiltPages(m_db->appDir));
        m_db->SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "admin");
    }

    void init() { REQUIRE_TEST_DB(m_db->server); }

    void cleanup()
    {
        // The watchdog first, or it starts the client again.
        for (qint64 nPid : Running("ProtectOrvoClient"))
            Kill(nPid);
        for (qint64 nPid : Running("OrvoClient"))
            Kill(nPid);
        QTRY_VERIFY_WITH_TIMEOUT(Running("OrvoClient").isEmpty() && Running("ProtectOrvoClient").isEmpty(), 20000);
        for (QProcess* pProcess : m_clients)
            pProcess->waitForFinished(2000);
        qDeleteAll(m_clients);
        m_clients.clear();
        m_said.clear();
        if (m_bHookClient) {
            m_bHookClient = false;
            QFile::remove(Program("OrvoClient"));
            QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/OrvoClient", Program("OrvoClient")));
        }
        // Controllers a test registered are gone with its emulator.
        for (const char* pTable : {"ACM_DEV_DOOR", "ACM_DEV_CONTROL", "ACM_owner", "ACM_OWNER_EXIT",
                                   "ACM_ACCESS_DEVICE_RIGHT", "ACM_ACCESS_ROLE", "ACM_ACCESS_ROLE_DOOR",
                                   "ACM_ACCESS_ROLE_RIGHT", "ACM_ACCESS_RIGHT_REWRITE"})
            m_db->AdminExec(QString("DELETE FROM ") + pTable);
        // What the clients left pending.
        for (const QString& strTable : m_db->AdminColumn("SELECT TABLE_NAME FROM information_schema.TABLES WHERE "
                                                         "TABLE_SCHEMA = DATABASE() AND LOWER(TABLE_NAME) LIKE "
                                                         "'%right_change'"))
            m_db->AdminExec("DELETE FROM `" + strTable + "`");
    }

    void cleanupTestCase() { m_db.reset(); }

    void oneClientPerMachine()
    {
        QProcess* pFirst = StartClient({"verko", "autostart"});
        QTRY_COMPARE_WITH_TIMEOUT(LockHolder(), pFirst->processId(), 20000);

        // A second client gives up after its tries and ends quietly.
        QProcess* pSecond = StartClient({});
        QVERIFY(pSecond->waitForFinished(20000));
        QCOMPARE(pSecond->exitStatus(), QProcess::NormalExit);
        QCOMPARE(pSecond->exitCode(), 0);
        QCOMPARE(pFirst->state(), QProcess::Running);
        QCOMPARE(LockHolder(), pFirst->processId());

        // A killed client's lock does not hold the next one up. Its watchdog
        // would start a client of its own a few seconds later, which on a busy
        // machine can take the lock before the third: it is held still while
        // the client goes (a stopped watchdog still counts as running, so the
        // client does not start another), then ended.
        QTRY_VERIFY_WITH_TIMEOUT(!Running("ProtectOrvoClient").isEmpty(), 20000);
        for (qint64 nPid : Running("ProtectOrvoClient"))
            Kill(nPid, SIGSTOP);
        Kill(pFirst->processId());
        QVERIFY(pFirst->waitForFinished(20000));
        for (qint64 nPid : Running("ProtectOrvoClient"))
            Kill(nPid);
        QTRY_VERIFY_WITH_TIMEOUT(Running("ProtectOrvoClient").isEmpty(), 20000);
        QProcess* pThird = StartClient({});
        QTRY_COMPARE_WITH_TIMEOUT(LockHolder(), pThird->processId(), 15000);
        QCOMPARE(pThird->state(), QProcess::Running);
    }

    // The lock is the machine's, not the folder's: a second installation of
    // the client on the machine, in a folder of its own, waits as well.
    void aClientOfAnotherFolderWaitsToo()
    {
        QTemporaryDir other;
        QVERIFY(other.isValid());
        const QString strBuilt = QCoreApplication::applicationDirPath();
        QVERIFY(QFile::copy(strBuilt + "/OrvoClient", other.filePath("OrvoClient")));
        QFile::setPermissions(other.filePath("OrvoClient"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const char* pName : {"Config.ini", "Lang_1.xml", "initDataBase.sql"})
            QVERIFY(QFile::copy(Program(pName), other.filePath(pName)));
        QVERIFY(PutBuiltPagesInto(other.path()));

        QProcess* pFirst = StartClient({"verko", "autostart"});
        QTRY_COMPARE_WITH_TIMEOUT(LockHolder(), pFirst->processId(), 20000);
        QProcess* pSecond = StartClient({}, {}, other.filePath("OrvoClient"));
        const bool bEnded = pSecond->waitForFinished(20000);
        if (!bEnded) {
            pSecond->kill();
            pSecond->waitForFinished(20000);
        }
        QVERIFY2(bEnded, "a client of another folder ran beside the first");
        QCOMPARE(pSecond->exitStatus(), QProcess::NormalExit);
        QCOMPARE(pSecond->exitCode(), 0);
        QCOMPARE(pFirst->state(), QProcess::Running);
        QCOMPARE(LockHolder(), pFirst->processId());
    }

    void aCrashLeavesAReportOnlyItsOwnerReads()
    {
        QProcess* pClient = StartClient({"verko", "autostart"});
        QTRY_COMPARE_WITH_TIMEOUT(LockHolder(), pClient->processId(), 20000);
        const qint64 nPid = pClient->processId();
        Kill(nPid, SIGSEGV);
        // The report is flushed to the disk before the process ends: with the
        // disk busy (the suite's servers writing beside it) that has been seen
        // to take over 30 s.
        QVERIFY(pClient->waitForFinished(90000));
        QCOMPARE(pClient->exitStatus(), QProcess::CrashExit);

        // Beside the executable, whatever the current folder.
        QVERIFY(QDir(m_workDir.path()).entryList({"orvoClient.dmp-*"}, QDir::Files).isEmpty());
        const QStringList reports = QDir(m_db->appDir.path()).entryList({"orvoClient.dmp-*.dmp"}, QDir::Files);
        QCOMPARE(reports.size(), 1);
        QVERIFY2(QRegularExpression(QString("^orvoClient\\.dmp-\\d{8}-\\d{6}-%1\\.dmp$").arg(nPid))
                     .match(reports[0])
                     .hasMatch(),
                 qPrintable(reports[0]));
        const QFileInfo report(m_db->appDir.file(reports[0]));
        QVERIFY(report.size() > 0);
        QVERIFY(report.permissions() & QFile::ReadOwner);
        QVERIFY(!(report.permissions()
                  & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
    }

    void theWatchdogRestartsAKilledClient()
    {
        QProcess* pClient = StartClient({"verko", "autostart"});
        // The client starts its watchdog once its operator is logged in; a start
        // on a busy machine has been seen to take over 30 s.
        QTRY_COMPARE_WITH_TIMEOUT(Running("ProtectOrvoClient").size(), 1, 60000);
        const qint64 nKilled = pClient->processId();
        Kill(nKilled);
        QVERIFY(pClient->waitForFinished(20000));

        QTRY_VERIFY_WITH_TIMEOUT(!Running("OrvoClient").isEmpty(), 60000);
        QVERIFY(!Running("OrvoClient").contains(nKilled));
        // The client it started finds it running and starts no second one.
        QTRY_COMPARE_WITH_TIMEOUT(LockHolder(), Running("OrvoClient").value(0), 60000);
        QCOMPARE(Running("ProtectOrvoClient").size(), 1);
    }

    // kill (SIGTERM) ends the client as closing its window does: StartApp
    // cleared, the watchdog it started gone with it, nothing started again.
    void aStopSignalEndsTheClientInOrder()
    {
        EmulatorProcess emulator({1, 1});
        RegisterControllers(emulator, 2);
        if (QTest::currentTestFailed())
            return;
        QProcess* pClient = StartClient({"verko", "autostart"});
        QTRY_COMPARE_WITH_TIMEOUT(Running("ProtectOrvoClient").size(), 1, 60000);
        QCOMPARE(m_db->ConfigValue("Config.ini", "SystemSet/StartApp"), QString("1"));
        QTRY_VERIFY_WITH_TIMEOUT(AllLoggedIn(emulator, 2), 60000);

        Kill(pClient->processId(), SIGTERM);
        VerifyOrderlyEnd(pClient);
        VerifyLoggedOut(emulator, 2);
    }

    // A window that refuses to close (the lock, a question box) does not keep
    // the stop signal from ending the client in order.
    void aStopSignalEndsALockedOrAskingClient_data()
    {
        QTest::addColumn<QString>("strCall");
        QTest::addColumn<QString>("strPage");
        QTest::newRow("screen locked") << "Page.callSlot('ShowLockDlg', 1)" << "Lockdlg.html";
        QTest::newRow("exit question open") << "Page.callSlot('OnBtnClickClose')" << "SystemQuery.html";
    }
    void aStopSignalEndsALockedOrAskingClient()
    {
        QFETCH(QString, strCall);
        QFETCH(QString, strPage);
        EmulatorProcess emulator(QList<int>{1});
        RegisterControllers(emulator, 1);
        if (QTest::currentTestFailed())
            return;
        PutPageHooks(strCall);
        QProcess* pClient = StartClient({"verko", "autostart"});
        const bool bShown = QTest::qWaitFor([&] { return Shown(pClient, strPage); }, 60000);
        RemovePageHooks();
        QVERIFY2(bShown, m_said[pClient].right(3000).constData());
        QCOMPARE(Running("ProtectOrvoClient").size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(AllLoggedIn(emulator, 1), 60000);

        Kill(pClient->processId(), SIGTERM);
        VerifyOrderlyEnd(pClient);
        VerifyLoggedOut(emulator, 1);
    }

    // kCards persons D1, D2, ... with a right on door 0 of controller 40,
    // whose every answer takes a while: a download of all rights would take
    // minutes.
    void FillSlowSite(EmulatorProcess& emulator, int nCards)
    {
        QStringList persons, exits, rights;
        for (int n = 1; n <= nCards; ++n) {
            persons << QString("('D%1', 'Name %1', '%2', '0', '2026-01-01', '2030-12-31', '', 1)").arg(n).arg(50000000 + n);
            exits << QString("('D%1', 0, '', '00FFFFFF:40:8')").arg(n);
            rights << QString("('D%1', 8, 40, '00FFFFFF', 0, %2)").arg(n).arg(n);
        }
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, CARD_TYPE, START_DATE, "
                                   "END_DATE, PASSWORD, STATUS) VALUES " + persons.join(',')), QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) "
                                   "VALUES " + exits.join(',')), QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                                   "TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES " + rights.join(',')), QString());
        emulator.Command(QJsonObject{{"cmd", "slow"}, {"controller", 0}, {"ms", 20}});
    }

    // The person's removals pending in the device change table of any client.
    int PendingRemovals(const QString& strPerson)
    {
        const QStringList tables = m_db->AdminColumn(
            "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
            "LOWER(TABLE_NAME) LIKE '%device_right_change'");
        int nRows = 0;
        for (const QString& strTable : tables)
            nRows += m_db->AdminValue("SELECT COUNT(*) FROM `" + strTable + "` WHERE OWNER_CODE = '" + strPerson
                                      + "' AND Oper_Type = 3")
                         .toInt();
        return nRows;
    }

    // A download of many cards stops at the card in hand, not at the end of
    // the download: the client ends in order with the controller logged out
    // and only part of the cards written.
    void aStopSignalEndsADownloadBetweenItsCards()
    {
        constexpr int kCards = 3000;
        EmulatorProcess emulator(QList<int>{4});
        RegisterControllers(emulator, 1, 4);
        if (QTest::currentTestFailed())
            return;
        FillSlowSite(emulator, kCards);
        if (QTest::currentTestFailed())
            return;

        PutPageHooks("Page.callSlot('OperationSelDevID', '400=', 8, true)");
        QProcess* pClient = StartClient({"verko", "autostart"});
        const bool bWriting = QTest::qWaitFor([&] { return emulator.Dump(0).value("cards").toArray().size() > 0; }, 60000);
        RemovePageHooks();
        QVERIFY2(bWriting, m_said[pClient].right(3000).constData());

        Kill(pClient->processId(), SIGTERM);
        VerifyOrderlyEnd(pClient);
        VerifyLoggedOut(emulator, 1);
        QVERIFY(emulator.Dump(0).value("cards").toArray().size() < kCards);
    }

    // A drawing of a controller's cards or stored records, each card or batch
    // a call that takes a while, stops between them: the client ends in order
    // with the controller logged out, the drawing cut short.
    void aStopSignalEndsADrawingBetweenItsEntries_data()
    {
        QTest::addColumn<QString>("strKind");
        QTest::addColumn<int>("nCount");
        QTest::addColumn<QString>("strCall");
        QTest::addColumn<QString>("strArrived");
        QTest::newRow("cards drawn back")
            << "cards" << 1500 << "Page.callSlot('OnSetOperID', '40'); Page.callSlot('OnBtnClickDrawRight')"
            << "SELECT COUNT(*) FROM ACM_owner";
        QTest::newRow("door records drawn") << "records" << 10000 << "Page.callSlot('OperationSelDevID', '400=', 6, true)"
                                            << "SELECT COUNT(*) FROM ACM_RECORD";
    }
    void aStopSignalEndsADrawingBetweenItsEntries()
    {
        QFETCH(QString, strKind);
        QFETCH(int, nCount);
        QFETCH(QString, strCall);
        QFETCH(QString, strArrived);
        EmulatorProcess emulator(QList<int>{4});
        RegisterControllers(emulator, 1, 4);
        if (QTest::currentTestFailed())
            return;
        m_db->AdminExec("DELETE FROM ACM_RECORD");
        emulator.Command(QJsonObject{{"cmd", "fill"}, {"controller", 0}, {"kind", strKind}, {"count", nCount}});
        emulator.Command(QJsonObject{{"cmd", "slow"}, {"controller", 0}, {"ms", 20}});
        // The drawing's question is answered as an import's notice is.
        QVERIFY(UseImportHookClient());

        PutPageHooks(strCall);
        QProcess* pClient = StartClient({"verko", "autostart"}, {{"ORVO_TEST_IMPORT_FILE", m_workDir.filePath("none")}});
        const bool bDrawing = QTest::qWaitFor([&] { return m_db->AdminValue(strArrived).toInt() > 0; }, 60000);
        RemovePageHooks();
        m_said[pClient] += pClient->readAllStandardError();
        QVERIFY2(bDrawing, m_said[pClient].right(3000).constData());

        Kill(pClient->processId(), SIGTERM);
        VerifyOrderlyEnd(pClient);
        VerifyLoggedOut(emulator, 1);
        QVERIFY(m_db->AdminValue(strArrived).toInt() < nCount);
        m_db->AdminExec("DELETE FROM ACM_RECORD");
    }

    // An operation that waits for its download (behind a download of every
    // right that takes minutes) ends at its step on a stop signal: the client
    // ends in order, and the person or role it was to delete or change on
    // the controllers is still stored, its marks pending.
    void aStopSignalEndsAnOperationWaitingForItsDownload_data()
    {
        QTest::addColumn<QString>("strCall");
        QTest::addColumn<bool>("bImport");
        QTest::addColumn<bool>("bRole");
        QTest::newRow("a delete") << "Page.callSlot('OnDeleteStaff', 'D1', true)" << false << false;
        QTest::newRow("an import's deletes") << "Page.callSlot('OnImportStaff')" << true << false;
        QTest::newRow("a role save") << "Page.callSlot('OnBtnClickRoleManager')" << false << true;
    }
    void aStopSignalEndsAnOperationWaitingForItsDownload()
    {
        QFETCH(QString, strCall);
        QFETCH(bool, bImport);
        QFETCH(bool, bRole);
        EmulatorProcess emulator(QList<int>{4});
        RegisterControllers(emulator, 1, 4);
        if (QTest::currentTestFailed())
            return;
        FillSlowSite(emulator, 3000);
        if (QTest::currentTestFailed())
            return;
        // Role 7 opens door 0 of controller 40 to D2; its editor takes the
        // door away and saves.
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (7, 'Night')"), QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) "
                                 "VALUES (0, 40, 7, 0)"),
                 QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_ACCESS_ROLE_RIGHT (OWNER_CODE, ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, "
                                 "RecNumber) VALUES ('D2', 7, '0', 0, 2)"),
                 QString());
        QCOMPARE(m_db->AdminExec("UPDATE ACM_OWNER_EXIT SET ROLE_CODE = 7, ROLE_TIME_ID = '0' WHERE OWNER_CODE = 'D2'"),
                 QString());
        QHash<QString, QString> env;
        if (bImport) {
            // D1 marked for deletion.
            const QString strFile = m_workDir.filePath("delete.txt");
            QFile file(strFile);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write((QStringList{TranslateToQString("Staff Number"), TranslateToQString("Staff Name"),
                                    TranslateToQString("Card Number"), "Dept", "Sex", TranslateToQString("Delete")}
                            .join('\t')
                        + "\r\nD1\tName 1\t\t\t\t2\r\n")
                           .toUtf8());
            file.close();
            QVERIFY(UseImportHookClient());
            env.insert("ORVO_TEST_IMPORT_FILE", strFile);
        }
        PutPageHooks("Page.callSlot('OperationSelDevID', '400=', 8, true); " + strCall);
        if (bRole)
            PutRoleEditorHooks();
        QProcess* pClient = StartClient({"verko", "autostart"}, env);
        // Waiting: its marks are stored and the download of every right is writing.
        const auto waiting = [&] {
            const int nMarks = bRole ? m_db->AdminValue("SELECT Oper_Type FROM ACM_ACCESS_ROLE_DOOR WHERE ROLE_CODE = 7")
                                               .toInt()
                                     : PendingRemovals("D1");
            return nMarks > 0 && emulator.Dump(0).value("cards").toArray().size() > 0;
        };
        const bool bWaiting = QTest::qWaitFor(waiting, 60000);
        RemovePageHooks();
        m_said[pClient] += pClient->readAllStandardError();
        QVERIFY2(bWaiting, m_said[pClient].right(3000).constData());

        Kill(pClient->processId(), SIGTERM);
        VerifyOrderlyEnd(pClient);
        VerifyLoggedOut(emulator, 1);
        if (bRole) {
            QCOMPARE(m_db->AdminValue("SELECT ROLE_NAME FROM ACM_ACCESS_ROLE WHERE ROLE_CODE = 7"), QString("Night"));
        } else {
            QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = 'D1'"), QString("1"));
            QVERIFY(PendingRemovals("D1") > 0);
        }
    }

    // An import stops at the row in hand: the persons stored are the first
    // rows of the file, each whole, the rest is not stored, and the client
    // ends in order.
    void aStopSignalEndsAnImportBetweenItsRows()
    {
        constexpr int kRows = 20000;
        const QString strFile = m_workDir.filePath("persons.txt");
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray text = (QStringList{TranslateToQString("Staff Number"), TranslateToQString("Staff Name"),
                                       TranslateToQString("Card Number"), "Dept", "Sex", "Type"}
                               .join('\t')
                           + "\r\n")
                              .toUtf8();
        for (int n = 1; n <= kRows; ++n)
            text += QString("I%1\tName %1\t%2\t\t\t\r\n").arg(n).arg(60000000 + n).toUtf8();
        QCOMPARE(file.write(text), qint64(text.size()));
        file.close();
        QVERIFY(UseImportHookClient());

        PutPageHooks("Page.callSlot('OnImportStaff')");
        QProcess* pClient = StartClient({"verko", "autostart"}, {{"ORVO_TEST_IMPORT_FILE", strFile}});
        // The client's start and the import's first rows each have their own
        // bound: a start slow under load leaves the import its whole time.
        const bool bChosen = QTest::qWaitFor(
            [&] {
                m_said[pClient] += pClient->readAllStandardError();
                return m_said[pClient].contains("import file chosen");
            },
            60000);
        RemovePageHooks();
        QVERIFY2(bChosen, m_said[pClient].right(800).constData());
        const bool bStoring = QTest::qWaitFor(
            [&] { return m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner").toInt() > 0; }, 60000);
        QVERIFY2(bStoring, m_said[pClient].right(800).constData());

        Kill(pClient->processId(), SIGTERM);
        VerifyOrderlyEnd(pClient);
        const int nStored = m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner").toInt();
        QVERIFY2(nStored < kRows, "the import ran to its end after the stop signal");
        // The first rows, in order, each with its name and card.
        QCOMPARE(m_db->AdminValue("SELECT MAX(CAST(SUBSTRING(OWNER_CODE, 2) AS UNSIGNED)) FROM ACM_owner").toInt(),
                 nStored);
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_Name = CONCAT('Name ', "
                                  "SUBSTRING(OWNER_CODE, 2)) AND CARD_NUMBER = CAST(60000000 + "
                                  "SUBSTRING(OWNER_CODE, 2) AS CHAR)")
                     .toInt(),
                 nStored);
    }

    // Before the main window exists: the server settings of a database that
    // cannot be reached.
    void aStopSignalEndsTheClientBeforeItsWindow()
    {
        PutPageHooks(QString());
        const QString strPort = m_db->ConfigValue("Config.ini", "DataBase/Port");
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const int nNobody = probe.serverPort();
        probe.close();
        m_db->SetConfigValue("Config.ini", "DataBase/Port", nNobody);
        m_db->SetConfigValue("Config.ini", "DataBase/PrivateServer", "0");
        m_db->SetConfigValue("Config.ini", "SystemSet/StartApp", "1");

        QProcess* pClient = StartClient({"verko", "autostart"});
        const bool bShown = QTest::qWaitFor([&] { return Shown(pClient, "ServerConfigdlg.html"); }, 60000);
        m_db->SetConfigValue("Config.ini", "DataBase/Port", strPort);
        RemovePageHooks();
        QVERIFY2(bShown, m_said[pClient].right(3000).constData());

        Kill(pClient->processId(), SIGTERM);
        VerifyOrderlyEnd(pClient);
    }

    // A start that cannot open the database shows the server settings with
    // the reason: the server refusing the account, the port of the client's
    // own server taken by another program, no server answering.
    void theServerSettingsSayWhyTheStartFailed_data()
    {
        QTest::addColumn<QString>("strCase");
        QTest::addColumn<QStringList>("reasonHas");
        QTest::newRow("server refusing") << "refusing" << QStringList{"Access denied"};
        QTest::newRow("own server's port taken") << "port taken" << QStringList{"DataBase/Port"};
        QTest::newRow("no server answering") << "nobody" << QStringList{"connect"};
    }
    void theServerSettingsSayWhyTheStartFailed()
    {
        QFETCH(QString, strCase);
        QFETCH(QStringList, reasonHas);
        PutPageHooks(QString());
        // The server settings say on the error output each reason they show.
        QVERIFY(AppendToPageFile(
            m_db->appDir.file("WebPage/page.js"),
            "(function () {\n"
            "  var reason = document.getElementById('reason');\n"
            "  if (!reason) return;\n"
            "  new MutationObserver(function () { console.error('server reason: ' + reason.textContent); })\n"
            "    .observe(reason, { childList: true, characterData: true, subtree: true });\n"
            "})();\n"));
        QTcpServer taker;
        QVERIFY(taker.listen(QHostAddress::LocalHost, 0));
        if (strCase == "refusing") {
            m_db->SetConfigValue("Config.ini", "DataBase/Pwd", "not-the-password");
            m_db->SetConfigValue("Config.ini", "DataBase/PrivateServer", "0");
        } else if (strCase == "port taken") {
            // An installation whose own server was set up and is stopped; its
            // port is held by another program meanwhile.
            QVERIFY(QDir().mkpath(m_db->appDir.file("LocalDataBase/data/mysql")));
            m_db->SetConfigValue("Config.ini", "DataBase/Port", taker.serverPort());
            m_db->SetConfigValue("Config.ini", "DataBase/PrivateServer", "1");
            reasonHas << QString::number(taker.serverPort());
        } else {
            const int nNobody = taker.serverPort();
            taker.close();
            m_db->SetConfigValue("Config.ini", "DataBase/Port", nNobody);
            m_db->SetConfigValue("Config.ini", "DataBase/PrivateServer", "0");
        }

        QProcess* pClient = StartClient({"verko", "autostart"});
        const auto saidReason = [&] {
            m_said[pClient] += pClient->readAllStandardError();
            for (const QByteArray& line : m_said[pClient].split('\n')) {
                const int nAt = line.indexOf("server reason: ");
                if (nAt < 0)
                    continue;
                const QString strReason = QString::fromUtf8(line.mid(nAt));
                if (std::all_of(reasonHas.cbegin(), reasonHas.cend(),
                                [&](const QString& strPart) { return strReason.contains(strPart, Qt::CaseInsensitive); }))
                    return true;
            }
            return false;
        };
        const bool bSaid = QTest::qWaitFor(saidReason, 60000);
        m_db->WriteConfig(m_db->dbName());
        m_db->SetConfigValue("Config.ini", "DataBase/PrivateServer", "0");
        QDir(m_db->appDir.file("LocalDataBase")).removeRecursively();
        RemovePageHooks();
        QVERIFY2(bSaid, m_said[pClient].right(3000).constData());

        Kill(pClient->processId(), SIGTERM);
        VerifyOrderlyEnd(pClient);
    }

    // Told to stop, the watchdog stops, even while its client is to run.
    void aStopSignalEndsTheWatchdog()
    {
        m_db->SetConfigValue("Config.ini", "SystemSet/StartApp", "1");
        QProcess watchdog;
        watchdog.start(Program("ProtectOrvoClient"), {"--interval-ms", "600000"});
        QVERIFY(watchdog.waitForStarted(20000));
        // Sent once the watchdog has its handler in place: before that the
        // signal would end it the system's way.
        QTRY_VERIFY_WITH_TIMEOUT(CatchesSignal(watchdog.processId(), SIGTERM), 20000);
        Kill(watchdog.processId(), SIGTERM);
        QVERIFY(watchdog.waitForFinished(10000));
        QCOMPARE(watchdog.exitStatus(), QProcess::NormalExit);
        QCOMPARE(watchdog.exitCode(), 0);
        QVERIFY(Running("OrvoClient").isEmpty());
        m_db->SetConfigValue("Config.ini", "SystemSet/StartApp", "0");
    }

    // A main page that cannot be loaded ends the client, which says so and
    // lets the next start in.
    void aFailedPageLoadEndsTheClient()
    {
        const QString strPage = m_db->appDir.file("WebPage/Index.html");
        QVERIFY(QFile::rename(strPage, strPage + ".away"));
        QProcess* pFirst = StartClient({"verko", "autostart"});
        const bool bEnded = pFirst->waitForFinished(40000);
        QFile::rename(strPage + ".away", strPage);
        QVERIFY(bEnded);
        QCOMPARE(pFirst->exitStatus(), QProcess::NormalExit);
        QCOMPARE(LockHolder(), qint64(0));

        QProcess* pSecond = StartClient({"verko", "autostart"});
        QTRY_COMPARE_WITH_TIMEOUT(LockHolder(), pSecond->processId(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(Running("ProtectOrvoClient").size(), 1, 60000);
        QCOMPARE(pSecond->state(), QProcess::Running);
    }

    void theWatchdogLeavesAClosedClientClosed()
    {
        // A client that was closed has written StartApp=0 on its way out.
        m_db->SetConfigValue("Config.ini", "SystemSet/StartApp", "0");
        QProcess watchdog;
        watchdog.start(Program("ProtectOrvoClient"), {"--interval-ms", "100"});
        QVERIFY(watchdog.waitForFinished(20000));
        QCOMPARE(watchdog.exitCode(), 0);
        QVERIFY(Running("OrvoClient").isEmpty());
    }
};

QTEST_MAIN(TestProcesses)
#include "tst_processes.moc"
