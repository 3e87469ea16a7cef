// A right download through the main window with an emulated controller and
// the test server: the controller's confirmations and the commit at the end
// are stored on the right writer's connection, never on the window's; a mark
// the database refuses leaves its rows pending and is told once; an exit with
// confirmations still queued stores them.

#include "EmulatorDevices.h"
#include "MonitoringHarness.h"
#include "RightSyncWriter.h"

#include <QSqlDatabase>
#include <QtTest>

class TestRightWrites : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    std::unique_ptr<MonitoringHarness> m_h;

    MonitoringHarness& h() { return *m_h; }
    OrvoClient& client() { return m_h->client(); }
    QString ChangeTable() const { return "`" + CDataBase::GetInstance()->GetDeviceRightChangeTable() + "`"; }

    // The server's id of the window's own connection.
    static QString WindowConnectionId()
    {
        QSqlQuery query(CDataBase::GetInstance()->ThreadConnection());
        return query.exec("SELECT CONNECTION_ID()") && query.next() ? query.value(0).toString() : QString();
    }

    // Persons P1 and P2 with cards, each granted door 0 (mask 8) of the first
    // controller in this client's change table, not yet sent. Every mark of a
    // row as written and every row the commit removes notes the connection.
    QString PendingGrants()
    {
        for (const char* pPerson : {"P1", "P2"}) {
            const QString strCode = QString::fromLatin1(pPerson);
            QString strError = m_db->AdminExec(
                QString("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, CARD_TYPE, START_DATE, END_DATE, "
                        "PASSWORD, STATUS) VALUES ('%1', 'Name %1', '00A%2', '0', '2026-01-01', '2036-12-31', '', 1)")
                    .arg(strCode, strCode.right(1)));
            if (strError.isEmpty())
                strError = m_db->AdminExec(QString("INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, "
                                                   "DOOR_RIGHT_DOOR) VALUES ('%1', 0, '', '')")
                                               .arg(strCode));
            if (strError.isEmpty())
                strError = m_db->AdminExec(QString("INSERT INTO %1 (OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                                                   "TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES ('%2', 8, %3, "
                                                   "'00FFFFFF', 1, -1)")
                                               .arg(ChangeTable(), strCode)
                                               .arg(h().Code(0)));
            if (!strError.isEmpty())
                return strError;
        }
        for (const QString& strSql :
             {QString("CREATE TABLE IF NOT EXISTS right_writers (KIND varchar(10), CONNECTION_ID bigint)"),
              QString("DELETE FROM right_writers"), QString("DROP TRIGGER IF EXISTS note_mark"),
              QString("DROP TRIGGER IF EXISTS note_commit"),
              "CREATE TRIGGER note_mark BEFORE UPDATE ON " + ChangeTable()
                  + " FOR EACH ROW IF OLD.SyncOK = 0 AND NEW.SyncOK = 1 THEN "
                    "INSERT INTO right_writers VALUES ('mark', CONNECTION_ID()); END IF",
              "CREATE TRIGGER note_commit BEFORE DELETE ON " + ChangeTable()
                  + " FOR EACH ROW INSERT INTO right_writers VALUES ('commit', CONNECTION_ID())"}) {
            const QString strError = m_db->AdminExec(strSql);
            if (!strError.isEmpty())
                return strError;
        }
        return QString();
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
        QCOMPARE(marks.size(), 1);
        QCOMPARE(commits.size(), 1);
        QVERIFY2(marks[0] != strWindow && commits[0] != strWindow, qPrintable(strWindow));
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
};

QTEST_MAIN(TestRightWrites)
#include "tst_right_writes.moc"
