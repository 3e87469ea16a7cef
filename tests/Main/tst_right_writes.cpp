// A right download through the main window with an emulated controller and
// the test server: the rows are read and picked on the manager's job, the
// controller's confirmations and the commit at the end are stored on the right
// writer's connection, never on the window's; a mark the database refuses
// leaves its rows pending and is told once; an exit with confirmations still
// queued stores them. While a download is being prepared a second one waits
// in a queue for it (also one asked for while a download or commit opens), a controller removed meanwhile gets nothing, and the window closes
// without waiting for the read. Edits that reach no controller are committed
// off the window's connection too.

#include "DeviceOperManager.h"
#include "EmulatorDevices.h"
#include "MonitoringHarness.h"
#include "RightSyncWriter.h"

#include <QSemaphore>
#include <QSqlDatabase>
#include <QTimer>
#include <QtTest>

// The window's thread late, as on a loaded machine: the right writer waits
// after its first commit report until the window takes up its first queued
// call (that report), and the window goes on with that call only once the
// writer has ended the commit. The commit's other reports and its end are
// queued while the window handles the first.
class LateWindow : public QObject
{
public:
    LateWindow(QObject* pWindow, RightSyncWriter* pWriter) : m_pWindow(pWindow)
    {
        connect(
            pWriter, &RightSyncWriter::CommitProgressSignal, this,
            [this](int nDone) {
                if (nDone == 0)
                    m_takenUp.tryAcquire(1, 20000);
            },
            Qt::DirectConnection);
        connect(pWriter, &RightSyncWriter::CommitFinishedSignal, this, [this] { m_ended.release(); },
                Qt::DirectConnection);
        pWindow->installEventFilter(this);
    }
    ~LateWindow() override { m_pWindow->removeEventFilter(this); }

    // The window's first call was held, and the commit ended meanwhile.
    bool Held() const { return m_bHeld; }

    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::MetaCall && !m_bCaught) {
            m_bCaught = true;
            m_takenUp.release();
            m_bHeld = m_ended.tryAcquire(1, 20000);
        }
        return false;
    }

private:
    QObject* m_pWindow;
    QSemaphore m_takenUp;
    QSemaphore m_ended;
    bool m_bCaught = false;
    bool m_bHeld = false;
};

class TestRightWrites : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    std::unique_ptr<MonitoringHarness> m_h;

    MonitoringHarness& h() { return *m_h; }
    OrvoClient& client() { return m_h->client(); }
    QString ChangeTable() const { return "`" + CDataBase::GetInstance()->GetDeviceRightChangeTable() + "`"; }
    QString RoleChangeTable() const { return "`" + CDataBase::GetInstance()->GetRoleRightChangeTable() + "`"; }

    // The server's id of the window's own connection.
    static QString WindowConnectionId()
    {
        QSqlQuery query(CDataBase::GetInstance()->ThreadConnection());
        return query.exec("SELECT CONNECTION_ID()") && query.next() ? query.value(0).toString() : QString();
    }

    // Person strCode with a card ("00A" and its last character).
    QString AddPerson(const QString& strCode)
    {
        QString strError = m_db->AdminExec(
            QString("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, CARD_TYPE, START_DATE, END_DATE, "
                    "PASSWORD, STATUS) VALUES ('%1', 'Name %1', '00A%2', '0', '2026-01-01', '2036-12-31', '', 1)")
                .arg(strCode, strCode.right(1)));
        if (strError.isEmpty())
            strError = m_db->AdminExec(QString("INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, "
                                               "DOOR_RIGHT_DOOR) VALUES ('%1', 0, '', '')")
                                           .arg(strCode));
        return strError;
    }

    // Persons P1 and P2 with cards, each granted door 0 (mask 8) of the
    // controller of the list (the first by default) in this client's change
    // table, not yet sent. Every mark of a row as written, every row the
    // commit removes and every row a download's read prepares notes the
    // connection.
    QString PendingGrants(const QList<int>& controllers = {0, 0})
    {
        for (int i = 0; i < 2; ++i) {
            const QString strCode = QString("P%1").arg(i + 1);
            QString strError = AddPerson(strCode);
            if (strError.isEmpty())
                strError = m_db->AdminExec(QString("INSERT INTO %1 (OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                                                   "TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES ('%2', 8, %3, "
                                                   "'00FFFFFF', 1, -1)")
                                               .arg(ChangeTable(), strCode)
                                               .arg(h().Code(controllers.at(i))));
            if (!strError.isEmpty())
                return strError;
        }
        for (const QString& strSql :
             {QString("CREATE TABLE IF NOT EXISTS right_writers (KIND varchar(10), CONNECTION_ID bigint)"),
              QString("DELETE FROM right_writers"), QString("DROP TRIGGER IF EXISTS note_mark"),
              QString("DROP TRIGGER IF EXISTS note_commit"), QString("DROP TRIGGER IF EXISTS note_read"),
              "CREATE TRIGGER note_mark BEFORE UPDATE ON " + ChangeTable()
                  + " FOR EACH ROW IF OLD.SyncOK = 0 AND NEW.SyncOK = 1 THEN "
                    "INSERT INTO right_writers VALUES ('mark', CONNECTION_ID()); END IF",
              "CREATE TRIGGER note_read BEFORE UPDATE ON " + ChangeTable()
                  + " FOR EACH ROW FOLLOWS note_mark IF NOT (OLD.BASE_RIGHT <=> NEW.BASE_RIGHT) THEN "
                    "INSERT INTO right_writers VALUES ('read', CONNECTION_ID()); END IF",
              "CREATE TRIGGER note_commit BEFORE DELETE ON " + ChangeTable()
                  + " FOR EACH ROW INSERT INTO right_writers VALUES ('commit', CONNECTION_ID())"}) {
            const QString strError = m_db->AdminExec(strSql);
            if (!strError.isEmpty())
                return strError;
        }
        return QString();
    }

    // The admin connection locks every pending row until ReleaseChangeRows:
    // a download's read then waits in its first statement that writes them.
    QString HoldChangeRows()
    {
        QString strError = m_db->AdminExec("START TRANSACTION");
        if (strError.isEmpty())
            strError = m_db->AdminExec("SELECT COUNT(*) FROM " + ChangeTable() + " FOR UPDATE");
        return strError;
    }
    QString ReleaseChangeRows() { return m_db->AdminExec("ROLLBACK"); }

    // A download of P1 and P2 (granted on the controllers of the list) to
    // every controller of the harness, asked for while their rows are held:
    // "" once the call has returned with the download being prepared.
    QString StartHeldDownload(const QList<int>& grantedOn = {0, 0})
    {
        QString strError = m_db->AdminExec("DELETE FROM " + ChangeTable());
        if (strError.isEmpty())
            strError = PendingGrants(grantedOn);
        if (strError.isEmpty())
            strError = HoldChangeRows();
        if (!strError.isEmpty())
            return strError;
        QMap<int, QString> target;
        for (const int nIndex : grantedOn)
            target.insert(h().Code(nIndex), "01");
        client().SetOperDevices(target);
        client().StartDownloadRights();
        if (!manager()->IsPreparingRights() || OrvoClientTestAccess::DevOperState(client()) != 1)
            return "the call did not return with the download being prepared";
        return QString();
    }

    DeviceOperManager* manager() { return DeviceOperManager::Instance(); }
    // The types of the tasks the manager kept, oldest first.
    QList<int> KeptTaskTypes()
    {
        QList<int> types;
        for (int n = 0; n < manager()->GetTaskCount(); ++n)
            types << manager()->GetTask(n).nTaskType;
        return types;
    }

    QStringList Writers(const char* pKind)
    {
        return m_db->AdminColumn(QString("SELECT DISTINCT CONNECTION_ID FROM right_writers WHERE KIND = '%1'")
                                     .arg(QLatin1String(pKind)));
    }

    bool DownloadToFirstController()
    {
        client().SetOperDevices({{h().Code(0), "01"}});
        client().StartDownloadRights();
        return QTest::qWaitFor([this] { return OrvoClientTestAccess::DevOperState(client()) == 0; }, 20000);
    }

private slots:
    void initTestCase()
    {
        if (m_db.Start("rightwrites"))
            m_db->SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "admin");
    }

    void cleanupTestCase()
    {
        m_h.reset();
        m_db.Release();
        DestroyPageSingletons();
    }

    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        QCOMPARE(m_db.Clear(MONITORING_TABLES), QString());
        QCOMPARE(m_db.Clear({"ACM_ACCESS_DEVICE_RIGHT"}), QString());
    }

    void cleanup() { m_h.reset(); }

    void aDownloadsConfirmationsAndCommitLeaveTheWindowsThread()
    {
        QVERIFY(MonitoringHarness::StartInto(&m_h, {2}));
        QCOMPARE(m_db->AdminExec("DELETE FROM " + ChangeTable()), QString());
        QCOMPARE(PendingGrants(), QString());
        const QString strWindow = WindowConnectionId();
        QVERIFY(!strWindow.isEmpty());

        QVERIFY(DownloadToFirstController());
        QVERIFY(!OrvoClientTestAccess::DownloadError(client()));
        QCOMPARE(m_db->AdminColumn("SELECT CONCAT(OWNER_CODE, ':', DOOR_CODE) FROM ACM_ACCESS_DEVICE_RIGHT "
                                   "ORDER BY OWNER_CODE"),
                 QStringList({"P1:8", "P2:8"}));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM " + ChangeTable()), QString("0"));
        QCOMPARE(m_db->AdminValue("SELECT DOOR_RIGHT_DOOR FROM ACM_OWNER_EXIT WHERE OWNER_CODE = 'P2'"),
                 QString("00FFFFFF:%1:8").arg(h().Code(0)));
        // Both cards reached the controller, and neither their marks nor the
        // commit ran on the window's connection.
        QCOMPARE(h().emulator.Dump(0).value("cards").toArray().size(), 2);
        const QStringList marks = Writers("mark");
        const QStringList commits = Writers("commit");
        const QStringList reads = Writers("read");
        QCOMPARE(marks.size(), 1);
        QCOMPARE(commits.size(), 1);
        QCOMPARE(reads.size(), 1);
        QVERIFY2(marks[0] != strWindow && commits[0] != strWindow, qPrintable(strWindow));
        // The rows were read, and the controllers' rows picked, on a
        // connection of the download's own thread.
        QVERIFY2(reads[0] != strWindow && reads[0] != marks[0], qPrintable(reads[0]));
        // The hint showed the commit's progress, then finished.
        QVERIFY2(!h().window.prompts.hintTexts.filter(Tr("Storing the written rights:")).isEmpty(),
                 qPrintable(h().window.prompts.hintTexts.join('|')));
        QCOMPARE(h().window.prompts.hintTexts.last(), Tr("Finish"));
    }

    // The database refuses to mark rows as written: they stay pending, the
    // download is not a clean one, and the operator is told once.
    void aRefusedMarkLeavesTheRowsPendingAndIsToldOnce()
    {
        QVERIFY(MonitoringHarness::StartInto(&m_h, {2}));
        QCOMPARE(m_db->AdminExec("DELETE FROM " + ChangeTable()), QString());
        QCOMPARE(PendingGrants(), QString());
        QCOMPARE(m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_marks"), QString());
        QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_marks BEFORE UPDATE ON " + ChangeTable()
                                 + " FOR EACH ROW FOLLOWS note_mark IF NEW.SyncOK = 1 THEN SIGNAL SQLSTATE '45000' "
                                   "SET MESSAGE_TEXT = 'marks refused'; END IF"),
                 QString());

        QVERIFY(DownloadToFirstController());
        QCOMPARE(m_db->AdminExec("DROP TRIGGER refuse_marks"), QString());
        QVERIFY(OrvoClientTestAccess::DownloadError(client()));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_DEVICE_RIGHT"), QString("0"));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM " + ChangeTable() + " WHERE SyncOK = 0"), QString("2"));
        const QStringList told =
            h().window.prompts.hintResults.filter(Tr("Card confirmations not stored; those rights stay pending:"));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains("marks refused"), qPrintable(told[0]));
        RightSyncWriter* pWriter = OrvoClientTestAccess::RightWriter(client());
        QVERIFY(pWriter);
        QCOMPARE(pWriter->GetCounts().nWritten, qint64(0));
        QCOMPARE(pWriter->GetCounts().nFailed, qint64(2));
    }

    // Confirmations still gathered for the writer's next second when the
    // window goes are stored before it is gone.
    void anExitWithConfirmationsQueuedStoresThem()
    {
        QVERIFY(MonitoringHarness::StartInto(&m_h, {2}));
        QCOMPARE(m_db->AdminExec("DELETE FROM " + ChangeTable()), QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO " + ChangeTable() + " (OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                                 "TIME_TEMPLATE_ID, Oper_Type, RecNumber, SyncOK, BASE_RIGHT) VALUES "
                                 "('P001', 8, 11, '01FFFFFF', 1, -1, 0, ''), ('P002', 8, 11, 'FFFFFFFF', 3, 40, 0, '')"),
                 QString());
        OrvoClientTestAccess::DeviceResult(client(), h().Ip(0), OPER_MSG_CARD_WRITTEN, "11/P001/35/ok",
                                           OPER_TASK_DOWNLOAD_CHANGED_RIGHT);
        OrvoClientTestAccess::DeviceResult(client(), h().Ip(0), OPER_MSG_CARD_REMOVED, "11/P002/-1/ok",
                                           OPER_TASK_DOWNLOAD_CHANGED_RIGHT);
        m_h.reset();
        QCOMPARE(m_db->AdminColumn("SELECT CONCAT(OWNER_CODE, '/', SyncOK, '/', RecNumber) FROM " + ChangeTable()
                                   + " ORDER BY OWNER_CODE"),
                 QStringList({"P001/1/35", "P002/1/40"}));
    }

    // A second download asked for while the first one's rows are still being
    // read waits for the first to end, and goes out after it.
    void aSecondDownloadWaitsForTheOneBeingPrepared()
    {
        QVERIFY(MonitoringHarness::StartInto(&m_h, {2}));
        // The call returns while the rows are still being read.
        QCOMPARE(StartHeldDownload(), QString());
        QVERIFY(!KeptTaskTypes().contains(OPER_TASK_DOWNLOAD_CHANGED_RIGHT));

        // The second call waits in the queue: what the window saw is noted
        // from the next events, then the first download's rows are let go.
        bool bSecondReturned = false;
        bool bSeen = false, bStillPreparing = false, bSecondQueued = true;
        QTimer::singleShot(0, &client(), [&] {
            QTimer::singleShot(0, &client(), [&] {
                bSeen = true;
                bStillPreparing = manager()->IsPreparingRights();
                bSecondQueued = KeptTaskTypes().contains(OPER_TASK_DOWNLOAD_PERSON_RIGHT);
                QCOMPARE(ReleaseChangeRows(), QString());
            });
            client().SetOperDevices({{h().Code(0), "01"}});
            client().StartDownloadStaff("P1");
            bSecondReturned = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(bSecondReturned && bSeen, 20000);
        QVERIFY(bStillPreparing);
        QVERIFY(!bSecondQueued);
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::DevOperState(client()), 0, 20000);

        // The first went out, was committed, and only then the second.
        const QList<int> types = KeptTaskTypes();
        QVERIFY(types.contains(OPER_TASK_DOWNLOAD_PERSON_RIGHT));
        QVERIFY(types.lastIndexOf(OPER_TASK_DOWNLOAD_CHANGED_RIGHT) < types.lastIndexOf(OPER_TASK_DOWNLOAD_PERSON_RIGHT));
        QCOMPARE(h().emulator.Dump(0).value("cards").toArray().size(), 2);
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_DEVICE_RIGHT"), QString("2"));
        QVERIFY(!OrvoClientTestAccess::DownloadError(client()));
    }

    // A request that comes while a download, or a commit, opens (from the
    // next turn of the event loop: the opening lets no event run) waits in
    // the queue and returns at once; both run, one after the other, and the
    // window is free again.
    void aRequestWhileAnOperationOpensWaitsInTheQueue_data()
    {
        QTest::addColumn<bool>("bCommit");
        QTest::newRow("a download opening") << false;
        QTest::newRow("a commit opening") << true;
    }

    void aRequestWhileAnOperationOpensWaitsInTheQueue()
    {
        QFETCH(bool, bCommit);
        QVERIFY(MonitoringHarness::StartInto(&m_h, {2}));
        QCOMPARE(m_db->AdminExec("DELETE FROM " + ChangeTable()), QString());
        QCOMPARE(PendingGrants(), QString());
        bool bSecondReturned = false;
        QTimer::singleShot(0, &client(), [&] {
            client().SetOperDevices({{h().Code(0), "01"}});
            client().StartDownloadStaff("P1");
            bSecondReturned = true;
        });
        client().SetOperDevices({{h().Code(0), "01"}});
        if (bCommit)
            client().CommitPendingRights();
        else
            client().StartDownloadRights();
        QTRY_VERIFY_WITH_TIMEOUT(bSecondReturned, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::DevOperState(client()), 0, 20000);
        // The second download wrote P1 and its commit took it.
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_DEVICE_RIGHT WHERE OWNER_CODE = 'P1'"),
                 QString("1"));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM " + ChangeTable() + " WHERE OWNER_CODE = 'P1'"),
                 QString("0"));
    }

    // A controller removed while the rows are read gets nothing; the others
    // get theirs, and the download ends as usual.
    void aControllerRemovedDuringThePreparationGetsNothing()
    {
        QVERIFY(MonitoringHarness::StartInto(&m_h, {2, 2}));
        QCOMPARE(StartHeldDownload({0, 1}), QString());
        manager()->RemoveDevice(h().Ip(1), true, false);
        QCOMPARE(ReleaseChangeRows(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::DevOperState(client()), 0, 20000);

        QCOMPARE(h().emulator.Dump(0).value("cards").toArray().size(), 1);
        QCOMPARE(h().emulator.Dump(1).value("cards").toArray().size(), 0);
        // Only the card the remaining controller confirmed is committed.
        QCOMPARE(m_db->AdminColumn("SELECT OWNER_CODE FROM ACM_ACCESS_DEVICE_RIGHT"), QStringList{"P1"});
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM " + ChangeTable() + " WHERE OWNER_CODE = 'P2'"),
                 QString("1"));
    }

    // Closing the window while the rows are read (here: held back by a lock
    // that stays) neither waits for the read nor sends anything.
    void closingTheWindowDuringThePreparationDoesNotWaitForIt()
    {
        QVERIFY(MonitoringHarness::StartInto(&m_h, {2}));
        QCOMPARE(StartHeldDownload(), QString());
        m_h->window.client.reset();
        // The lock is still held: the window went without the read ending.
        QCOMPARE(ReleaseChangeRows(), QString());
        QCOMPARE(h().emulator.Dump(0).value("cards").toArray().size(), 0);
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM " + ChangeTable() + " WHERE SyncOK = 0"), QString("2"));
    }

    // Edits that reach no controller (here a role without doors) are
    // committed on the right writer's connection; the right list is read
    // again after the commit; a refused commit is told once and changes nothing.
    // The window's thread is late: however its reports come, the hint ends on
    // "Finish", and an OK the operator gave while the commit ran still counts.
    void editsThatReachNoControllerAreCommittedOffTheWindowsConnection_data()
    {
        QTest::addColumn<bool>("bRefused");
        QTest::newRow("made") << false;
        QTest::newRow("refused") << true;
    }

    void editsThatReachNoControllerAreCommittedOffTheWindowsConnection()
    {
        QFETCH(bool, bRefused);
        QVERIFY(MonitoringHarness::StartInto(&m_h, {2}));
        QCOMPARE(m_db.Clear({"ACM_ACCESS_ROLE_RIGHT"}), QString());
        QCOMPARE(m_db->AdminExec("DELETE FROM " + ChangeTable()), QString());
        QCOMPARE(m_db->AdminExec("DELETE FROM " + RoleChangeTable()), QString());
        QCOMPARE(AddPerson("P1"), QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO " + RoleChangeTable()
                                 + " (OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) "
                                   "VALUES ('P1', 99, -1, '3', 1, -1)"),
                 QString());
        for (const QString& strSql :
             {// Not transactional: a note stays when the commit is rolled back.
              QString("CREATE TABLE IF NOT EXISTS role_commit_writers (CONNECTION_ID bigint) ENGINE=MyISAM"),
              QString("DELETE FROM role_commit_writers"), QString("DROP TRIGGER IF EXISTS note_role_commit"),
              "CREATE TRIGGER note_role_commit BEFORE DELETE ON " + RoleChangeTable()
                  + " FOR EACH ROW BEGIN INSERT INTO role_commit_writers VALUES (CONNECTION_ID()); "
                  + (bRefused ? "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'commit refused'; " : "") + "END"})
            QCOMPARE(m_db->AdminExec(strSql), QString());
        const QString strWindow = WindowConnectionId();
        h().page()->clearReceived();

        LateWindow late(&client(), OrvoClientTestAccess::StartRightWriter(client()));
        client().CommitPendingRights();
        QCOMPARE(OrvoClientTestAccess::DevOperState(client()), 1);
        OrvoClientTestAccess::ProcessOK(client());
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::DevOperState(client()), 0, 20000);
        QVERIFY(late.Held());
        QCOMPARE(m_db->AdminExec("DROP TRIGGER note_role_commit"), QString());

        const QStringList commits = m_db->AdminColumn("SELECT DISTINCT CONNECTION_ID FROM role_commit_writers");
        QCOMPARE(commits.size(), 1);
        QVERIFY2(commits[0] != strWindow, qPrintable(strWindow));
        const QStringList told = h().window.prompts.hintResults.filter("commit refused");
        if (bRefused) {
            QCOMPARE(told.size(), 1);
            QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_ROLE_RIGHT"), QString("0"));
            QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM " + RoleChangeTable()), QString("1"));
        } else {
            QVERIFY(told.isEmpty());
            QCOMPARE(m_db->AdminColumn("SELECT CONCAT(OWNER_CODE, ':', ROLE_CODE) FROM ACM_ACCESS_ROLE_RIGHT"),
                     QStringList{"P1:99"});
            QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM " + RoleChangeTable()), QString("0"));
            // Nothing more to answer (a refusal's message asks for its own).
            QCOMPARE(client().IsDeviceOperating(), 0);
        }
        // The right list was read again (on its own thread) once the commit had ended.
        QTRY_COMPARE_WITH_TIMEOUT(h().window.CallsOf("ReInitStaffRightList").size(), 1, 20000);
        const QStringList hints = h().window.prompts.hintTexts;
        QVERIFY2(!hints.filter(Tr("Storing the written rights:")).isEmpty(), qPrintable(hints.join('|')));
        QVERIFY2(hints.last() == Tr("Finish"), qPrintable(hints.join('|')));
    }
};

QTEST_MAIN(TestRightWrites)
#include "tst_right_writes.moc"
