// The person list of the main window against the test server: the person row,
// adding and replacing persons for the person dialogs (refusals and how they
// are reported), the quick and the advanced search, and the status change and
// deletion, which change the list only after the database took them, and the
// customer sync's reload of every person on a job of its own.

#include "JobWatch.h"
#include "ListWindow.h"
#include "SharedDbFixture.h"

#include "Language.h"

#include <QtTest>

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

const QString kFingerprint(512, QLatin1Char('A'));
// The device change table of another client of the database (10.0.0.2).
const QString kOtherClientChanges = QStringLiteral("167772162_device_right_change");

}  // namespace

class TestPersonList : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    std::unique_ptr<ListWindow> m_window;

    ListWindow& window() { return *m_window; }
    OrvoClient& client() { return m_window->client(); }
    std::vector<STAFF>& cache() { return OrvoClientTestAccess::PersonCache(client()); }

    void Store(const std::vector<STAFF>& persons)
    {
        for (const STAFF& staff : persons)
            QVERIFY2(CDataBase::GetInstance()->AddStaff(staff), qPrintable(CDataBase::GetInstance()->GetLastError()));
    }

    // Ann (card 00AB), Bob (card 0CD, department HQ\Sales), Cid (no card).
    void StartWithThree()
    {
        STAFF bob = Person("P2", "Bob", "0CD", "HQ\\Sales");
        bob.END_DATE = QDate(2030, 6, 1);
        bob.SUPERPASSWORD = "9999";
        Store({Person("P1", "Ann", "00AB"), bob, Person("Q3", "Cid")});
        window().ReloadPersons();
    }

private slots:
    // One window for all tests: each stores its persons and reads them again.
    void initTestCase()
    {
        QVERIFY(StartSharedWindow(m_db, m_window, "person_list"));
    }
    void cleanupTestCase()
    {
        StopSharedWindow(m_db, m_window);
    }

    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        QCOMPARE(m_db.Clear({"ACM_owner", "ACM_OWNER_EXIT", "ACM_ACCESS_DEVICE_RIGHT"}), QString());
        QCOMPARE(m_db->AdminExec("DELETE FROM `" + CDataBase::GetInstance()->GetDeviceRightChangeTable() + "`"),
                 QString());
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_person");
    }

    void cleanup()
    {
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_person");
        m_db->AdminExec("DROP TABLE IF EXISTS `" + kOtherClientChanges + "`");
    }

    void personRowNamesTheCardTypeAndCountsFingerprints()
    {
        struct Case
        {
            int nCardType;
            int nFingerprints;
            const char* pTypeKey;
        };
        const Case cases[] = {{0, 0, "generalcard"},   {1, 1, "VIPCard"},        {2, 2, "VisitorCard"},
                              {3, 3, "PatrolCard"},    {4, 0, "BlacklistCard"},  {5, 0, "IntimidateCard"},
                              {255, 0, "MatherCard"},  {7, 0, "generalcard"}};
        std::vector<STAFF> persons;
        for (const Case& c : cases) {
            STAFF staff = Person(QString("T%1").arg(persons.size()), "Name", "", "HQ\\Sales");
            staff.CARD_TYPE = c.nCardType;
            QString* fingerprints[] = {&staff.FingerPrint1Data, &staff.FingerPrint2Data, &staff.FingerPrint3Data};
            for (int i = 0; i < c.nFingerprints; ++i)
                *fingerprints[i] = kFingerprint;
            persons.push_back(staff);
        }
        Store(persons);
        window().ReloadPersons();

        client().GetPageRecords(6, 20, 1);
        const QList<QVariantList> rows = window().ArgsOf("AddStaffToList");
        QCOMPARE(rows.size(), int(std::size(cases)));
        for (int i = 0; i < rows.size(); ++i) {
            const QVariantList& row = rows[i];
            QCOMPARE(row.size(), 8);
            QCOMPARE(row[0].toString(), persons[size_t(i)].OWNER_CODE);
            QCOMPARE(row[3].toString(), Tr(cases[i].pTypeKey));
            // The department path reaches the page with single backslashes.
            QCOMPARE(row[4].toString(), QString("HQ\\Sales"));
            QCOMPARE(row[6].toInt(), 0);
            QCOMPARE(row[7].toString(), QString::number(cases[i].nFingerprints));
        }
    }

    void addStaffRecordRefusesAndReports_data()
    {
        QTest::addColumn<QString>("strCode");
        QTest::addColumn<QString>("strCard");
        QTest::addColumn<QString>("strSuperPassword");
        QTest::addColumn<bool>("bStore");
        QTest::addColumn<QString>("expected");  // the refusal, "" = accepted

        QTest::newRow("empty id, even unstored") << "" << "" << "" << false << Tr("person id is not null");
        QTest::newRow("empty id") << "" << "77" << "" << true << Tr("person id is not null");
        QTest::newRow("id repeat") << "P2" << "" << "" << true << Tr("person id repeat") + ":P2; ";
        QTest::newRow("card in other case") << "N1" << "00ab" << "" << true
                                            << Tr("person card repeat") + ":Ann(P1) ; ";
        QTest::newRow("super password") << "N1" << "" << "9999" << true
                                        << "Bob(P2):" + Tr("person SuperPassword repeat") + " ; ";
        QTest::newRow("new person") << "N1" << "77" << "1234" << true << "";
        QTest::newRow("unstored row, no repeat test") << "P1" << "00AB" << "" << false << "";
    }

    void addStaffRecordRefusesAndReports()
    {
        QFETCH(QString, strCode);
        QFETCH(QString, strCard);
        QFETCH(QString, strSuperPassword);
        QFETCH(bool, bStore);
        QFETCH(QString, expected);
        StartWithThree();

        STAFF staff = Person(strCode, "New", strCard);
        staff.SUPERPASSWORD = strSuperPassword;
        const bool bAdded = client().AddStaffRecord(staff, bStore, true, OrvoClient::ReportAtOnce, nullptr);
        QCOMPARE(bAdded, expected.isEmpty());
        QCOMPARE(window().prompts().texts(), expected.isEmpty() ? QStringList() : QStringList{expected});
        QCOMPARE(cache().size(), size_t(bAdded && bStore ? 4 : 3));
        if (!bAdded)
            QVERIFY(window().CallsOf({"AddStaffToList", "clearAllStaffListItem"}).isEmpty());
        else if (!bStore)
            QCOMPARE(window().CallsOf("AddStaffToList").size(), 1);
        else
            // The list is redrawn at its last page, where the new person is.
            QVERIFY(window().CallsOf("AddStaffToList").last().startsWith("AddStaffToList(N1, New, 77,"));
    }

    void aBatchShowsItsRefusalsOnceAtTheEnd()
    {
        StartWithThree();
        // The first, a refused one in the middle, and the last of a batch.
        QVERIFY(client().AddStaffRecord(Person("B1", "One", "B1"), true, true, OrvoClient::ReportFirstOfBatch));
        QVERIFY(!client().AddStaffRecord(Person("B2", "Two", "00ab"), true, false, OrvoClient::ReportInBatch));
        QVERIFY(client().AddStaffRecord(Person("B3", "Three", "B3"), true, false, OrvoClient::ReportInBatch));
        QVERIFY(window().prompts().boxes.isEmpty());
        QVERIFY(client().AddStaffRecord(Person("B4", "Four", "B4"), true, true, OrvoClient::ReportLastOfBatch));
        QCOMPARE(window().prompts().texts(), QStringList{Tr("person card repeat") + ":Ann(P1) ; "});
        QCOMPARE(OrvoClientTestAccess::CollectedRefusals(client()), QString());
        QCOMPARE(OrvoClientTestAccess::PersonsShown(client()),
                 QStringList({"P1", "P2", "Q3", "B1", "B3", "B4"}));
    }

    void modifyStaffRecordReplacesInPlace()
    {
        StartWithThree();
        // A card of blanks only is never a repeat here.
        STAFF blanks = Person("P1", "Ann", "  ");
        QVERIFY(client().ModifyStaffRecord(blanks, "P1"));
        STAFF sameCard = Person("Q3", "Cid", "0cd");
        QVERIFY(!client().ModifyStaffRecord(sameCard, "Q3"));
        QCOMPARE(window().prompts().texts(), QStringList{"Bob(P2):" + Tr("person card repeat")});

        window().Forget();
        STAFF renamed = Person("Q9", "Cid", "55");
        QVERIFY(client().ModifyStaffRecord(renamed, "Q3"));
        QCOMPARE(cache()[2].OWNER_CODE, QString("Q9"));
        QCOMPARE(window().ArgsOf("ChangeStaffToList").value(0).value(6).toString(), QString("Q3"));
    }

    void findStaffByIdNameOrCard_data()
    {
        QTest::addColumn<QString>("strID");
        QTest::addColumn<QString>("strName");
        QTest::addColumn<QString>("strCard");
        QTest::addColumn<QString>("expected");
        QTest::newRow("id first") << "P2" << "Ann" << "" << "P2";
        QTest::newRow("name when no id") << " " << "Ann" << "0CD" << "P1";
        QTest::newRow("card") << "" << "" << "0CD" << "P2";
        // A card is one card in whatever case and length a reader or file gives it.
        QTest::newRow("card in other case") << "" << "" << "0cd" << "P2";
        QTest::newRow("card in another form") << "" << "" << " 000000cd " << "P2";
        QTest::newRow("another card") << "" << "" << "10CD" << "";
        QTest::newRow("all blank") << " " << " " << "" << "";
    }

    void findStaffByIdNameOrCard()
    {
        QFETCH(QString, strID);
        QFETCH(QString, strName);
        QFETCH(QString, strCard);
        QFETCH(QString, expected);
        StartWithThree();
        const STAFF* pStaff = client().FindStaff(strID, strName, strCard);
        QCOMPARE(pStaff ? pStaff->OWNER_CODE : QString(), expected);
    }

    void search_data()
    {
        QTest::addColumn<QStringList>("args");  // quick, id, name, department, end date
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("quick: part of an id") << QStringList{"P", "", "", "", ""} << QStringList{"P1", "P2"};
        QTest::newRow("quick: part of a name") << QStringList{"ob", "", "", "", ""} << QStringList{"P2"};
        QTest::newRow("quick: case counts") << QStringList{"ann", "", "", "", ""} << QStringList();
        QTest::newRow("nothing: all") << QStringList{"", "", "", "", ""} << QStringList{"P1", "P2", "Q3"};
        QTest::newRow("end date") << QStringList{"", "", "", "", "2031-01-01"} << QStringList{"P2"};
        QTest::newRow("id and end date: the id only")
            << QStringList{"", "Q", "", "", "2031-01-01"} << QStringList{"Q3"};
        QTest::newRow("name") << QStringList{"", "", "Ci", "", ""} << QStringList{"Q3"};
        QTest::newRow("department path") << QStringList{"", "", "", "HQ\\Sa", ""} << QStringList{"P2"};
    }

    void search()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, expected);
        StartWithThree();
        client().OnSearchStaffByIdOrName(args[0], args[1], args[2], args[3], args[4]);
        QCOMPARE(OrvoClientTestAccess::PersonsShown(client()), expected);
        QStringList listed;
        for (const QVariantList& row : window().ArgsOf("AddStaffToList"))
            listed << row[0].toString();
        QCOMPARE(listed, expected);
        QCOMPARE(window().CallsOf("SetListTotalNum").last(), QString("SetListTotalNum(6, %1)").arg(expected.size()));
        QCOMPARE(window().Calls().first(), QString("clearAllStaffListItem()"));
    }

    void statusChangesOnlyWhenStored()
    {
        StartWithThree();
        m_db->AdminExec("CREATE TRIGGER refuse_person BEFORE UPDATE ON ACM_owner FOR EACH ROW "
                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'person locked by the test'");
        client().OnModifyStaffStatus("P1", 1);
        QCOMPARE(window().prompts().boxes.size(), 1);
        QVERIFY(window().prompts().texts()[0].startsWith(Tr("DB OPERATOR error:")));
        QVERIFY(window().prompts().texts()[0].contains("person locked by the test"));
        QCOMPARE(cache()[0].ORVOSTATUS, 0);
        QVERIFY(window().CallsOf("ChangeStaffToList").isEmpty());

        m_db->AdminExec("DROP TRIGGER refuse_person");
        window().Forget();
        client().OnModifyStaffStatus("P1", 1);
        QVERIFY(window().prompts().boxes.isEmpty());
        QCOMPARE(cache()[0].ORVOSTATUS, 1);
        QCOMPARE(m_db->AdminValue("SELECT ORVOSTATUS FROM ACM_owner WHERE OWNER_CODE = 'P1'"), QString("1"));
        QCOMPARE(window().ArgsOf("ChangeStaffToList").value(0).value(5).toInt(), 1);
    }

    // Another client changed a person after this window read it. The status
    // switch and the batch edit store only what they set, on the person as
    // stored now: the other client's card and name stay, and the window takes
    // the person as stored, page row included. Whether the controllers get the
    // person again is the database's to say (a right given elsewhere), and a
    // person deleted meanwhile is refused, once, and leaves the list (the
    // batch keeps it ticked, as every person it could not store).
    void aSwitchOrABatchKeepsAnotherClientsEdit_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("stored");  // name/card/status/end, "" when the person is gone
        QTest::addColumn<bool>("download");
        const QString strCard = "UPDATE ACM_owner SET CARD_NUMBER = '0B1', OWNER_Name = 'Ann B' WHERE OWNER_CODE = 'P1'";
        const QString strRight = "INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                                 "TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES ('P1', 8, 15, '00FFFFFF', 0, 171)";
        const QString strGone = "DELETE FROM ACM_owner WHERE OWNER_CODE = 'P1'";
        QTest::newRow("switch: card and name changed elsewhere") << false << strCard << "Ann B/0B1/1/2036-01-01" << false;
        QTest::newRow("switch: a right given elsewhere") << false << strRight << "Ann/00AB/1/2036-01-01" << true;
        QTest::newRow("switch: deleted elsewhere") << false << strGone << "" << false;
        QTest::newRow("batch: card and name changed elsewhere") << true << strCard << "Ann B/0B1/1/2027-04-01" << true;
        QTest::newRow("batch: a right given elsewhere") << true << strRight << "Ann/00AB/1/2027-04-01" << true;
        QTest::newRow("batch: deleted elsewhere") << true << strGone << "" << false;
    }
    void aSwitchOrABatchKeepsAnotherClientsEdit()
    {
        QFETCH(bool, batch);
        QFETCH(QString, meanwhile);
        QFETCH(QString, stored);
        QFETCH(bool, download);
        StartWithThree();
        QCOMPARE(m_db->AdminExec(meanwhile), QString());
        window().Forget();
        const int nTasks = TaskCount();
        QStringList refused;
        if (batch) {
            OrvoClientTestAccess::OperIds(client()) = {"P1"};
            refused = client().BatchModifyStaff(QDateTime(QDate(2026, 4, 1), QTime()),
                                                QDateTime(QDate(2027, 4, 1), QTime()), true, false, QString());
        } else {
            client().OnModifyStaffStatus("P1", 1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::OperationsInFlight(client()), 0, 20000);
        const QString strRow = m_db->AdminValue("SELECT CONCAT_WS('/', OWNER_Name, CARD_NUMBER, ORVOSTATUS, END_DATE) "
                                                "FROM ACM_owner WHERE OWNER_CODE = 'P1'");
        QCOMPARE(strRow, stored);
        const QString strRefusal = TranslateToQString("No such person:") + "P1";
        if (stored.isEmpty() && batch) {
            // Left as it was, ticked for the operator to see.
            QCOMPARE(refused, QStringList{"Ann(P1): " + strRefusal});
            QCOMPARE(OrvoClientTestAccess::OperIds(client()), QList<QString>{"P1"});
            QVERIFY(client().FindStaff("P1", QString(), QString()));
            return;
        }
        QCOMPARE(Rows(cache()), StoredRows());
        if (stored.isEmpty()) {
            QCOMPARE(window().prompts().texts(), QStringList{Tr("DB OPERATOR error:") + strRefusal});
            QVERIFY(!OrvoClientTestAccess::PersonsShown(client()).contains("P1"));
        } else {
            QVERIFY(refused.isEmpty());
            QVERIFY(window().prompts().boxes.isEmpty());
            const QVariantList row = window().ArgsOf("ChangeStaffToList").value(0);
            QCOMPARE(QStringList({row.value(0).toString(), row.value(1).toString(), row.value(2).toString()}),
                     QStringList({"P1", stored.section('/', 0, 0), stored.section('/', 1, 1)}));
        }
        // The batch downloads every person it stored, the switch a person
        // the database has controllers to write for.
        QCOMPARE(TasksSince(nTasks).size(), download ? 1 : 0);
    }

    void deletion()
    {
        StartWithThree();
        client().OnSearchStaffByIdOrName("Ann", "", "", "", "");
        window().Forget();

        // A person without rights goes from the database and the cache; the list
        // shows everybody again.
        client().OnDeleteStaff("P1", true);
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = 'P1'"), QString("0"));
        QCOMPARE(OrvoClientTestAccess::PersonsShown(client()), QStringList({"P2", "Q3"}));
        QVERIFY(window().Calls().contains("SetListTotalNumNoPageIndex(6, 2, 1)"));

        // A database that refuses keeps the person listed.
        m_db->AdminExec("CREATE TRIGGER refuse_person BEFORE DELETE ON ACM_owner FOR EACH ROW "
                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'person locked by the test'");
        client().OnDeleteStaff("P2", true);
        QCOMPARE(cache().size(), size_t(2));
        QVERIFY(window().prompts().texts().value(0).startsWith(Tr("DB OPERATOR error:")));
    }

    // What a delete takes from the controllers first is read from the
    // database, never from the cache's right fields (committed rights only,
    // and stale after a refresh that failed): a person whose only right is
    // pending, of this client or another, or committed after the cache was
    // read, has its download go out before it is deleted.
    void aDeleteReadsWhatToRevokeFromTheDatabase_data()
    {
        QTest::addColumn<QString>("strRight");
        QTest::newRow("a grant another client has pending") << "other";
        QTest::newRow("a grant this client has pending") << "own";
        QTest::newRow("a committed right the cache does not know") << "committed";
    }
    void aDeleteReadsWhatToRevokeFromTheDatabase()
    {
        QFETCH(QString, strRight);
        StartWithThree();
        const QString strOwn = CDataBase::GetInstance()->GetDeviceRightChangeTable();
        const QString strRow = "('P1', 8, 15, '00FFFFFF', %1, 171)";
        QString strTable = strOwn;
        if (strRight == "other") {
            QCOMPARE(m_db->AdminExec("CREATE TABLE `" + kOtherClientChanges + "` LIKE `" + strOwn + "`"), QString());
            strTable = kOtherClientChanges;
        } else if (strRight == "committed") {
            strTable = "ACM_ACCESS_DEVICE_RIGHT";
        }
        QCOMPARE(m_db->AdminExec("INSERT INTO `" + strTable + "` (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, "
                                 "Oper_Type, RecNumber) VALUES " + strRow.arg(strRight == "committed" ? 0 : 1)),
                 QString());
        QVERIFY(cache()[0].DOOR_RIGHT_DOOR.isEmpty());

        const int nTasks = TaskCount();
        client().OnDeleteStaff("P1", true);
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::OperationsInFlight(client()), 0, 20000);
        QCOMPARE(TasksSince(nTasks), QStringList{"7:P1"});
        // No controller of this window is reached: the download ends clean,
        // and the person goes.
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = 'P1'"), QString("0"));
        QVERIFY(!client().FindStaff("P1", QString(), QString()));
    }

    // The persons as the database holds them, by id: what the cache must equal.
    QStringList StoredRows()
    {
        std::vector<STAFF> persons;
        CDataBase::GetInstance()->GetAllStaff(&persons);
        return Rows(persons);
    }
    static QStringList Rows(const std::vector<STAFF>& persons)
    {
        QStringList rows;
        for (const STAFF& staff : persons)
            rows << QStringList{staff.OWNER_CODE, staff.OWNER_Name, staff.CARD_NUMBER, staff.DEPT_FULL_NAME,
                                QString::number(staff.ORVOSTATUS)}
                        .join('/');
        rows.sort();
        return rows;
    }

    // The read runs on its thread; the window swaps in the persons, their
    // card index and the list at once when it is back.
    void reloadTakesTheReadInWhole()
    {
        StartWithThree();
        // The customer sync stored a person and gave Ann another card.
        Store({Person("P4", "Dan", "0EF")});
        QCOMPARE(m_db->AdminExec("UPDATE ACM_owner SET CARD_NUMBER = '0A1' WHERE OWNER_CODE = 'P1'"), QString());
        JobWatch watch(client(), -1, &OrvoClient::StaffReloadStartingSignal);
        OrvoClientTestAccess::ReloadPersons(client());
        QVERIFY(client().IsStaffReloadRunning());
        QCOMPARE(cache().size(), size_t(3));
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsStaffReloadRunning(), 20000);
        QVERIFY(watch.RanOffTheGuiThread());
        QCOMPARE(Rows(cache()), StoredRows());
        const STAFF* pAnn = client().FindStaffByCard("0a1");
        QVERIFY(pAnn);
        QCOMPARE(pAnn->OWNER_CODE, QString("P1"));
        QVERIFY(!client().FindStaffByCard("00AB"));
        QCOMPARE(OrvoClientTestAccess::PersonsShown(client()), QStringList({"P1", "P2", "P4", "Q3"}));
        QVERIFY(window().Calls().contains("SetListTotalNum(6, 4)"));
    }

    // A change the window makes after the read and before it is taken in is
    // neither lost nor undone: the persons are read again.
    void aChangeWhileTheReloadReadsIsKept_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("a person added") << 0;
        QTest::newRow("a card replaced") << 1;
        QTest::newRow("a status changed in place") << 2;
        QTest::newRow("a person deleted") << 3;
        QTest::newRow("a department renamed in place") << 4;
    }
    void aChangeWhileTheReloadReadsIsKept()
    {
        QFETCH(int, change);
        StartWithThree();
        CDataBase* pDb = CDataBase::GetInstance();
        JobWatch watch(client(), 1, &OrvoClient::StaffReloadStartingSignal);
        OrvoClientTestAccess::ReloadPersons(client());
        QTRY_VERIFY_WITH_TIMEOUT(watch.Held(), 20000);
        switch (change) {
        case 0: {
            const STAFF dan = Person("P4", "Dan", "0EF");
            QVERIFY(pDb->AddStaff(dan, QString(), {}, true));
            QVERIFY(client().AddStaffRecord(dan, true, true, 0));
            break;
        }
        case 1: {
            STAFF ann = cache()[0];
            ann.CARD_NUMBER = "0A1";
            QVERIFY(pDb->ModifyStaff(ann, false, QString(), QString()));
            QVERIFY(client().ModifyStaffRecord(ann, QString()));
            break;
        }
        case 2:
            client().OnModifyStaffStatus("P2", 1);
            break;
        case 3:
            client().OnDeleteStaff("Q3", true);
            break;
        case 4:
            QCOMPARE(m_db->AdminExec("UPDATE ACM_owner SET DEPT_FULL_NAME = 'HQ\\\\Sales2', DEPT_ID = "
                                     "'HQ\\\\Sales2' WHERE DEPT_FULL_NAME = 'HQ\\\\Sales'"),
                     QString());
            client().RenameStaffDepartment(QString(), "HQ\\Sales2", QString(), "HQ\\Sales");
            break;
        }
        const QStringList expected = StoredRows();
        QCOMPARE(Rows(cache()), expected);
        watch.Release();
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsStaffReloadRunning(), 20000);
        QCOMPARE(Rows(cache()), expected);
        if (change == 1)
            QCOMPARE(client().FindStaffByCard("0A1")->OWNER_CODE, QString("P1"));
        QVERIFY(window().prompts().boxes.isEmpty());
    }

    // A read that fails keeps the persons the window had and is told once,
    // though a second reload was asked for while it ran.
    void aFailedReloadKeepsThePersonsAndSaysSoOnce()
    {
        StartWithThree();
        const QStringList before = Rows(cache());
        QCOMPARE(m_db->AdminExec("RENAME TABLE ACM_OWNER_EXIT TO ACM_OWNER_EXIT_AWAY"), QString());
        OrvoClientTestAccess::ReloadPersons(client());
        OrvoClientTestAccess::ReloadPersons(client());
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsStaffReloadRunning(), 20000);
        m_db->AdminExec("RENAME TABLE ACM_OWNER_EXIT_AWAY TO ACM_OWNER_EXIT");
        QCOMPARE(Rows(cache()), before);
        QCOMPARE(window().prompts().texts().size(), 1);
        QVERIFY(window().prompts().texts().value(0).startsWith(Tr("DB OPERATOR error:")));
        QVERIFY(window().CallsOf("clearAllStaffListItem").isEmpty());
    }

    void personWithRightsKeptWithoutDownload()
    {
        STAFF ann = Person("P1", "Ann", "00AB");
        Store({ann});
        m_db->AdminExec("INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, "
                        "Oper_Type, RecNumber) VALUES ('P1', 8, 15, '00FFFFFF', 0, 171)");
        m_db->AdminExec("UPDATE ACM_OWNER_EXIT SET DOOR_RIGHT_DOOR = '00FFFFFF:15:8' WHERE OWNER_CODE = 'P1'");
        window().ReloadPersons();
        QCOMPARE(OrvoClientTestAccess::RightIds(client()), QList<QString>{"P1"});

        client().OnDeleteStaff("P1", false);
        QCOMPARE(cache().size(), size_t(1));
        QVERIFY(OrvoClientTestAccess::RightIds(client()).isEmpty());
        // The removal waits in this client's change table for the next download.
        const QString strChanges = CDataBase::GetInstance()->GetDeviceRightChangeTable();
        QCOMPARE(m_db->AdminValue("SELECT CONCAT(DEVICE_CODE, ':', Oper_Type) FROM `" + strChanges
                                  + "` WHERE OWNER_CODE = 'P1'"),
                 QString("15:3"));
    }
};

QTEST_MAIN(TestPersonList)
#include "tst_person_list.moc"
