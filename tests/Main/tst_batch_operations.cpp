// Operations on the ticked rows of the main page, and the exchange with the
// customer's database from the main window.
// - TestBatchOperations: the window over the test database, its controllers
//   known but not reached: the order of the ticked ids, what each operation
//   changes in the database, the caches and the page, and which controller
//   tasks it queues.
// - TestBatchOnControllers: batches that must reach emulated controllers: the
//   firmware upgrade one controller after the other, a person deletion
//   whose download fails, and the removals a controller out of service
//   missed, downloaded when it is back.
// - TestExternalSync: card numbers from the customer's database and the chain
//   of change-record jobs, against the customer database scripts/test.sh starts.

#include "JobWatch.h"
#include "ListWindow.h"
#include "MonitoringHarness.h"
#include "SyncTestFixture.h"

#include "DeviceOper.h"
#include "DeviceOperManager.h"

#include <QApplication>
#include <QJsonArray>
#include <QtTest>

namespace {

void Tick(OrvoClient& client, const QStringList& ids)
{
    for (const QString& strId : ids)
        client.OnSetOperID(strId);
}

// Plays the operator who answers every progress hint at once, while it lives.
class HintAnswerer
{
public:
    explicit HintAnswerer(OrvoClient& client)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [&client] { OrvoClientTestAccess::ProcessOK(client); });
        m_timer.start(1);
    }

private:
    QTimer m_timer;
};

// Plays the operator who presses once more, from the event loop, as soon as a
// controller operation runs (the first one waiting for its download).
class PressWhileOperating
{
public:
    PressWhileOperating(OrvoClient& client, std::function<void()> press)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, &client, press = std::move(press)] {
            if (m_bPressed || OrvoClientTestAccess::DevOperState(client) == 0)
                return;
            m_bPressed = true;
            m_timer.stop();
            press();
        });
        m_timer.start(0);
    }
    bool Pressed() const { return m_bPressed; }

private:
    QTimer m_timer;
    bool m_bPressed = false;
};

// A firmware file the emulated controllers take.
QString FirmwareFile(const QTemporaryDir& dir)
{
    const QString strFile = dir.filePath("firmware.bin");
    QFile file(strFile);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(3000, 'f'));
    return strFile;
}

const char* const kRefuse = "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'";

// Gives the stored person a right on door 0 of controller nDevice.
QString GrantDoorZero(DbTestFixture& db, const QString& strPerson, int nDevice)
{
    QString strError = db.AdminExec(QString("INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                                            "TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES ('%1', 8, %2, "
                                            "'00FFFFFF', 0, 171)")
                                        .arg(strPerson)
                                        .arg(nDevice));
    if (strError.isEmpty())
        strError = db.AdminExec(QString("UPDATE ACM_OWNER_EXIT SET DOOR_RIGHT_DOOR = '00FFFFFF:%2:8' WHERE "
                                        "OWNER_CODE = '%1'")
                                    .arg(strPerson)
                                    .arg(nDevice));
    return strError;
}

}  // namespace

class TestBatchOperations : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    std::unique_ptr<ListWindow> m_window;

    ListWindow& window() { return *m_window; }
    OrvoClient& client() { return m_window->client(); }
    QList<QString>& selected() { return OrvoClientTestAccess::OperIds(client()); }
    void StorePersons(const QStringList& codes)
    {
        for (const QString& strCode : codes)
            QVERIFY2(CDataBase::GetInstance()->AddStaff(Person(strCode, "Name " + strCode, "C" + strCode)),
                     qPrintable(CDataBase::GetInstance()->GetLastError()));
    }

    // Enabled controllers with doors 0 to 3: the doors a group is read with.
    void StoreGroupDoors(const QList<int>& devices)
    {
        for (const int nDevice : devices) {
            QCOMPARE(m_db->AdminExec(QString("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP, ENABLE) VALUES "
                                             "('%1', '127.0.0.%1', '1')")
                                         .arg(nDevice)),
                     QString());
            for (int nDoor = 0; nDoor < 4; ++nDoor)
                QCOMPARE(m_db->AdminExec(QString("INSERT INTO ACM_DEV_DOOR (DEVICE_CODE, DOOR_CODE, DOOR_NAME, "
                                                 "DOOR_INDEX, ENABLE) VALUES ('%1', '%2', 'Door', '%2', '1')")
                                             .arg(nDevice)
                                             .arg(nDoor)),
                         QString());
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(StartSharedWindow(m_db, m_window, "batch_operations"));
    }
    void cleanupTestCase()
    {
        StopSharedWindow(m_db, m_window);
    }
    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        QCOMPARE(m_db.Clear({"ACM_owner", "ACM_OWNER_EXIT", "ACM_ACCESS_DEVICE_RIGHT", "ACM_DEV_CONTROL",
                             "ACM_DEV_DOOR", "ACM_COMBOCARD_GROUP", "ACM_COMBOCARD_PERSON"}),
                 QString());
        QCOMPARE(m_db->AdminExec(QString("DELETE FROM `%1`").arg(CDataBase::GetInstance()->GetDeviceRightChangeTable())),
                 QString());
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_change");
        OrvoClientTestAccess::DeviceCache(client()).clear();
        OrvoClientTestAccess::ComboCards(client()).clear();
        OrvoClientTestAccess::ForgetSyncFailureTold(client());
        selected().clear();
        window().ReloadPersons();
    }
    void cleanup()
    {
        // A download a test started is handed out, and ends once its commit
        // has, before the next test.
        QTRY_VERIFY_WITH_TIMEOUT(!OrvoClientTestAccess::RightDownloadPending(client()), 20000);
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_change");
        // The controllers a test had the window aim at leave the manager.
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        while (pManager->GetDeviceCount() > 0)
            pManager->RemoveDevice(pManager->GetDevice(0)->GetDeviceIP(), true, false);
    }

    // The page relies on the order the ids are held and processed in.
    void tickedIdsKeepTheirOrder_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QStringList>("held");
        QTest::newRow("two") << QStringList{"a", "b"} << QStringList{"a", "b"};
        QTest::newRow("four") << QStringList{"a", "b", "c", "d"} << QStringList{"d", "c", "a", "b"};
        QTest::newRow("repeated") << QStringList{"a", "a", "a"} << QStringList{"a", "a", "a"};
    }
    void tickedIdsKeepTheirOrder()
    {
        QFETCH(QStringList, ticked);
        QFETCH(QStringList, held);
        Tick(client(), ticked);
        QCOMPARE(QStringList(selected()), held);
    }

    // An operation with nothing of its own, and the schedule deletions with
    // nothing ticked, only close the hint and empty the selection.
    void operationsWithNothingToDo_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("ticked");
        QTest::newRow("unknown type") << 6 << QStringList{"1", "2"};
        QTest::newRow("time groups, none ticked") << 201 << QStringList();
        QTest::newRow("holidays, none ticked") << 202 << QStringList();
        QTest::newRow("upgrade, none ticked") << 9 << QStringList();
    }
    void operationsWithNothingToDo()
    {
        QFETCH(int, type);
        QFETCH(QStringList, ticked);
        Tick(client(), ticked);
        const int nTasks = TaskCount();
        client().OnStartOper(type);
        QCOMPARE(window().prompts().hintResults, QStringList{"ok (last)"});
        QCOMPARE(window().prompts().hintTexts, QStringList{Tr("Finish")});
        QVERIFY(window().prompts().boxes.isEmpty());
        QVERIFY(selected().isEmpty());
        QCOMPARE(TasksSince(nTasks), QStringList());
    }

    // Persons go once the controllers took their cards: from the database, the
    // cache and the list, which shows the page it showed, of every person.
    // One whose rights or row the database kept stays, and the operator is told.
    void deletingPersons()
    {
        StorePersons({"P1", "P2", "P3", "P4", "P5", "Q6"});
        QCOMPARE(GrantDoorZero(*m_db.operator->(), "P1", 15), QString());
        window().ReloadPersons();
        // A search shows the five P persons, on pages of two: page 2.
        client().OnSearchStaffByIdOrName("P", "", "", "", "");
        client().GetPageRecords(6, 2, 2);
        window().Forget();
        QCOMPARE(m_db->AdminExec(QString("CREATE TRIGGER refuse_change BEFORE DELETE ON ACM_owner FOR EACH ROW IF "
                                         "OLD.OWNER_CODE = 'P4' THEN %1; END IF")
                                     .arg(kRefuse)),
                 QString());

        Tick(client(), {"P1", "P4", "P5"});
        const int nTasks = TaskCount();
        client().OnStartOper(1);
        // The delete's steps run one after another from the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::OperationsInFlight(client()), 0, 20000);
        QCOMPARE(TasksSince(nTasks), QStringList{"9:"});
        QCOMPARE(m_db->AdminColumn("SELECT OWNER_CODE FROM ACM_owner ORDER BY OWNER_CODE"),
                 QStringList({"P2", "P3", "P4", "Q6"}));
        QCOMPARE(OrvoClientTestAccess::PersonsShown(client()), QStringList({"P2", "P3", "P4", "Q6"}));
        QVERIFY(window().Calls().contains("clearAllStaffListItem()"));
        QVERIFY(window().Calls().contains("SetListTotalNumNoPageIndex(6, 4, 2)"));
        QCOMPARE(window().prompts().boxes.size(), 1);
        QVERIFY(window().prompts().texts().first().startsWith(Tr("DB OPERATOR error:")));
        QVERIFY(window().prompts().texts().first().contains("refused by the test"));
        QVERIFY(selected().isEmpty());
    }

    // The page ticks other rows and sends them for its next operation while a
    // delete waits for its download: the delete's end keeps them, and the
    // next operation acts on exactly those (the delete after a batch edit
    // once found them gone and left the ticked person).
    void rowsSentDuringADeleteStayForTheNext()
    {
        StorePersons({"P1", "P2", "P3"});
        QCOMPARE(GrantDoorZero(*m_db.operator->(), "P1", 15), QString());
        window().ReloadPersons();
        Tick(client(), {"P1"});
        // The page's next rows arrive once the delete waits for its download.
        PressWhileOperating page(client(), [this] {
            client().ClearOperIDs();
            Tick(client(), {"P3"});
        });
        client().OnStartOper(1);
        QTRY_VERIFY_WITH_TIMEOUT(page.Pressed(), 20000);
        QCOMPARE(selected(), QList<QString>({"P3"}));
        client().OnStartOper(1);
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::OperationsInFlight(client()), 0, 20000);
        QCOMPARE(m_db->AdminColumn("SELECT OWNER_CODE FROM ACM_owner ORDER BY OWNER_CODE"),
                 QStringList({"P2"}));
        QVERIFY(selected().isEmpty());
    }

    // Rights of the ticked persons are marked for removal and written to the
    // controllers in one download; the persons stay.
    void removingPersonsRights()
    {
        StorePersons({"P1", "P2"});
        QCOMPARE(GrantDoorZero(*m_db.operator->(), "P1", 15), QString());
        QCOMPARE(GrantDoorZero(*m_db.operator->(), "P2", 15), QString());
        window().ReloadPersons();
        Tick(client(), {"P1", "P2"});
        const int nTasks = TaskCount();
        client().OnStartOper(2);
        // Handed out once its rows are read.
        QTRY_COMPARE_WITH_TIMEOUT(TasksSince(nTasks), QStringList{"9:"}, 20000);
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner"), QString("2"));
        QVERIFY(selected().isEmpty());
    }

    // Every ticked entry is marked first; one upload then writes them all.
    void deletingTimeGroupsAndHolidays()
    {
        CDataBase* pDb = CDataBase::GetInstance();
        std::vector<TIME_GROUP>& groups = OrvoClientTestAccess::TimeGroups(client());
        std::vector<HOLIDAY>& holidays = OrvoClientTestAccess::Holidays(client());
        groups.clear();
        holidays.clear();
        for (int n = 0; n < 2; ++n) {
            TIME_GROUP group;
            group.GROUP_NUMBNER = pDb->GetNewTimeGroupNo();
            group.GROUP_NAME = QString("Group %1").arg(n);
            group.days.resize(7);
            // Listed as the window lists them: as stored. A delete frees
            // only the slot that still holds the entry listed.
            QVERIFY(pDb->ModifyTimeGroup(group) && pDb->GetTimeGroup(group.GROUP_NUMBNER, &group));
            groups.push_back(group);
            HOLIDAY holiday;
            holiday.HOLIDAY_NUMBNER = pDb->GetNewHolidayNo();
            holiday.HOLIDAY_NAME = QString("Holiday %1").arg(n);
            holiday.START_DATE = holiday.END_DATE = QDate(2027, 1, 1 + n);
            QVERIFY(pDb->ModifyHoliday(holiday) && pDb->GetHoliday(holiday.HOLIDAY_NUMBNER, &holiday));
            holidays.push_back(holiday);
        }
        const QString strGroups = QString("%1=%2").arg(groups[0].GROUP_NUMBNER).arg(groups[1].GROUP_NUMBNER);
        DeviceOperManager::Instance()->SetOneDeviceDoors("15", "1");

        int nTasks = TaskCount();
        Tick(client(), {QString::number(groups[0].GROUP_NUMBNER), QString::number(groups[1].GROUP_NUMBNER)});
        client().OnStartOper(201);
        QVERIFY(groups.empty());
        QCOMPARE(m_db->AdminValue(QString("SELECT GROUP_CONCAT(Oper_Type) FROM ACM_TIME_GROUP WHERE GROUP_NUMBNER IN "
                                          "(%1)")
                                      .arg(QString(strGroups).replace('=', ','))),
                 QString("3,3"));
        QCOMPARE(TasksSince(nTasks), QStringList{"29:"});
        QVERIFY(selected().isEmpty());

        nTasks = TaskCount();
        Tick(client(), {QString::number(holidays[1].HOLIDAY_NUMBNER)});
        client().OnStartOper(202);
        QCOMPARE(holidays.size(), size_t(1));
        QCOMPARE(TasksSince(nTasks), QStringList{"30:"});
        // Every controller, all doors.
        QVERIFY(DoorMapOfTask(nTasks, OPER_TASK_DOWNLOAD_HOLIDAY).isEmpty());
    }

    // Two ticked rows, one of them stale: another operator deleted that entry
    // and gave its slot to one of its own. The current entry is deleted; the
    // other operator's entry stays, in the database and (read again) in the
    // list, and the operator is told once, by the name the list showed, that
    // nothing of it was deleted. One upload writes what was deleted.
    void aTickedDeleteLeavesAStaleEntry_data()
    {
        QTest::addColumn<bool>("bHolidays");
        QTest::newRow("time groups") << false;
        QTest::newRow("holidays") << true;
    }
    void aTickedDeleteLeavesAStaleEntry()
    {
        QFETCH(bool, bHolidays);
        CDataBase* pDb = CDataBase::GetInstance();
        std::vector<TIME_GROUP>& groups = OrvoClientTestAccess::TimeGroups(client());
        std::vector<HOLIDAY>& holidays = OrvoClientTestAccess::Holidays(client());
        groups.clear();
        holidays.clear();
        QList<int> slotNumbers;
        for (const char* pName : {"Day shift", "Late shift"}) {
            if (bHolidays) {
                HOLIDAY holiday;
                holiday.HOLIDAY_NUMBNER = pDb->GetNewHolidayNo();
                holiday.HOLIDAY_NAME = pName;
                holiday.START_DATE = holiday.END_DATE = QDate(2027, 3, 1 + int(slotNumbers.size()));
                QVERIFY(pDb->ModifyHoliday(holiday) && pDb->GetHoliday(holiday.HOLIDAY_NUMBNER, &holiday));
                holidays.push_back(holiday);
                slotNumbers << holiday.HOLIDAY_NUMBNER;
            } else {
                TIME_GROUP group;
                group.GROUP_NUMBNER = pDb->GetNewTimeGroupNo();
                group.GROUP_NAME = pName;
                group.days.resize(7);
                QVERIFY(pDb->ModifyTimeGroup(group) && pDb->GetTimeGroup(group.GROUP_NUMBNER, &group));
                groups.push_back(group);
                slotNumbers << group.GROUP_NUMBNER;
            }
        }
        // The other operator's delete of "Day shift", then its entry in the slot freed.
        const int nStale = slotNumbers[0];
        const int nCurrent = slotNumbers[1];
        if (bHolidays) {
            HOLIDAY night;
            night.HOLIDAY_NUMBNER = nStale;
            night.HOLIDAY_NAME = "Night shift";
            night.START_DATE = night.END_DATE = QDate(2027, 4, 1);
            QVERIFY(pDb->DeleteHoliday(nStale) && pDb->ModifyHoliday(night));
        } else {
            TIME_GROUP night;
            night.GROUP_NUMBNER = nStale;
            night.GROUP_NAME = "Night shift";
            QVERIFY(pDb->DeleteTimeGroup(nStale) && pDb->ModifyTimeGroup(night));
        }
        window().prompts().boxes.clear();

        const int nTasks = TaskCount();
        Tick(client(), {QString::number(nStale), QString::number(nCurrent)});
        client().OnStartOper(bHolidays ? 202 : 201);

        const QString strTable = bHolidays ? "ACM_HOLIDAY" : "ACM_TIME_GROUP";
        const QString strName = bHolidays ? "HOLIDAY_NAME" : "GROUP_NAME";
        const QString strNumber = bHolidays ? "HOLIDAY_NUMBNER" : "GROUP_NUMBNER";
        QCOMPARE(m_db->AdminValue(QString("SELECT CONCAT(%1, '|', Oper_Type) FROM %2 WHERE %3 = %4")
                                      .arg(strName, strTable, strNumber)
                                      .arg(nStale)),
                 QString("Night shift|2"));
        QCOMPARE(m_db->AdminValue(QString("SELECT CONCAT(%1, '|', Oper_Type) FROM %2 WHERE %3 = %4")
                                      .arg(strName, strTable, strNumber)
                                      .arg(nCurrent)),
                 QString("|3"));
        QStringList listed;
        for (const TIME_GROUP& group : groups)
            listed << QString("%1 %2").arg(group.GROUP_NUMBNER).arg(group.GROUP_NAME);
        for (const HOLIDAY& holiday : holidays)
            listed << QString("%1 %2").arg(holiday.HOLIDAY_NUMBNER).arg(holiday.HOLIDAY_NAME);
        QCOMPARE(listed, QStringList{QString("%1 Night shift").arg(nStale)});
        QCOMPARE(window().prompts().texts(),
                 QStringList{"Day shift: "
                             + Tr(bHolidays ? "Another operator changed or deleted this holiday after the list showed "
                                              "it. Nothing was deleted; the list shows the holiday as it is stored now."
                                            : "Another operator changed or deleted this time group after the list "
                                              "showed it. Nothing was deleted; the list shows the time group as it is "
                                              "stored now.")});
        QCOMPARE(TasksSince(nTasks), QStringList{bHolidays ? "30:" : "29:"});
        QVERIFY(selected().isEmpty());
        groups.clear();
        holidays.clear();
    }

    // The upgrade asks first and then for the file; a refusal and no file both
    // empty the selection (the page reports it again for the next operation),
    // and neither queues anything.
    void upgradeRefusedOrWithoutFile()
    {
        Tick(client(), {"15", "16"});
        window().prompts().answers = {0};
        const int nTasks = TaskCount();
        client().OnStartOper(9);
        QCOMPARE(window().prompts().texts(), QStringList{Tr("Confirm  upgrade selected devices?")});
        QVERIFY(window().prompts().openFileCaptions.isEmpty());
        QVERIFY(selected().isEmpty());

        Tick(client(), {"15", "16"});
        client().OnStartOper(9);
        QCOMPARE(window().prompts().openFileCaptions, QStringList{Tr("please select upgrade file")});
        QVERIFY(selected().isEmpty());
        QCOMPARE(TasksSince(nTasks), QStringList());
        QCOMPARE(OrvoClientTestAccess::DevOperState(client()), 0);
    }

    // The results of the change-record jobs: which step follows, when the
    // chain counts as ended, and what the operator is told.
    void changeRecordJobResults_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("running");
        QTest::newRow("reloaded") << 1 << 1 << "" << "" << true;
        QTest::newRow("reload failed") << 1 << 0 << "gone" << Tr("Reader t_changerecord error:") + "gone" << false;
        QTest::newRow("persons failed") << 2 << 0 << "bad" << Tr("update right data error:") + "bad" << false;
        QTest::newRow("archived") << 3 << 1 << "" << "" << false;
        QTest::newRow("archive failed") << 3 << 0 << "full" << Tr("update History data error:") + "full" << false;
        QTest::newRow("card event failed") << 4 << 0 << "late" << Tr("sync cardevent data error:") + "late" << true;
        QTest::newRow("connection") << 99 << 0 << "no server" << "no server" << true;
        QTest::newRow("rows set aside") << 5 << 0 << "U1 (C1): held"
                                        << Tr("Change records kept for the next sync, not taken in:") + "\nU1 (C1): held"
                                        << true;
        QTest::newRow("other") << 6 << 0 << "odd" << "" << true;
    }
    void changeRecordJobResults()
    {
        QFETCH(int, type);
        QFETCH(int, result);
        QFETCH(QString, error);
        QFETCH(QString, message);
        QFETCH(bool, running);
        OrvoClientTestAccess::SetSyncRunning(client(), true);
        client().SqlHelperSendFinshedResult(type, result, error);
        QCOMPARE(window().prompts().texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(OrvoClientTestAccess::SyncRunning(client()), running);
        OrvoClientTestAccess::SetSyncRunning(client(), false);
    }

    // The chain is started again every few minutes: a customer's database that
    // keeps failing is told once (each box holds the page), until a chain has
    // ended well (archived, or with nothing staged to take in); then a new
    // failure is told again.
    void aFailingExchangeIsToldOnceUntilAChainEndsWell_data()
    {
        QTest::addColumn<int>("endType");
        QTest::addColumn<int>("endResult");
        QTest::newRow("archived") << 3 << 1;
        QTest::newRow("nothing staged") << 2 << 0;
    }
    void aFailingExchangeIsToldOnceUntilAChainEndsWell()
    {
        QFETCH(int, endType);
        QFETCH(int, endResult);
        for (int i = 0; i < 3; ++i) {
            OrvoClientTestAccess::SetSyncRunning(client(), true);
            client().SqlHelperSendFinshedResult(1, 0, "gone");
        }
        client().SqlHelperSendFinshedResult(4, 0, "late");
        QCOMPARE(window().prompts().texts(), QStringList{Tr("Reader t_changerecord error:") + "gone"});
        QVERIFY(!OrvoClientTestAccess::SyncRunning(client()));

        OrvoClientTestAccess::SetSyncRunning(client(), true);
        client().SqlHelperSendFinshedResult(endType, endResult, QString());
        QVERIFY(!OrvoClientTestAccess::SyncRunning(client()));
        client().SqlHelperSendFinshedResult(1, 0, "gone again");
        QCOMPARE(window().prompts().texts(), QStringList({Tr("Reader t_changerecord error:") + "gone",
                                                          Tr("Reader t_changerecord error:") + "gone again"}));
    }

    // A download of the chain's rights that a controller refused ends the
    // chain: it is said, and the next call starts the chain again.
    void aFailedSyncDownloadEndsTheChain()
    {
        OrvoClientTestAccess::SetSyncRunning(client(), true);
        OrvoClientTestAccess::StartSyncDownload(client());
        client().DeviceProcessSlot("127.0.0.15", 1, 1, "refused");
        // The download ends once its commit on the right writer's thread has.
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::DevOperState(client()), 0, 20000);
        QVERIFY(!OrvoClientTestAccess::SyncRunning(client()));
        QCOMPARE(window().prompts().texts(),
                 QStringList{Tr("update right data error:")
                             + Tr("A controller did not take the rights of the changed persons; their change records "
                                  "are taken again by the next sync.")});
    }

    // Persons turned from change records: their rights go to every controller,
    // then the persons are read again.
    void changedPersonsAreWrittenAndListed()
    {
        StorePersons({"P1"});
        DeviceOperManager::Instance()->SetOneDeviceDoors("15", "1");
        const int nTasks = TaskCount();
        client().SqlHelperSendFinshedResult(2, 1, QString());
        QTRY_COMPARE_WITH_TIMEOUT(TasksSince(nTasks), QStringList{"9:"}, 20000);
        QVERIFY(DoorMapOfTask(nTasks, OPER_TASK_DOWNLOAD_CHANGED_RIGHT).isEmpty());
        QCOMPARE(OrvoClientTestAccess::PersonsShown(client()), QStringList{"P1"});
        QVERIFY(window().prompts().boxes.isEmpty());
        // The download ends once its commit on the right writer's thread has.
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::DevOperState(client()), 0, 20000);
    }

    // The ticked controllers are deleted one after the other on their thread;
    // one the database refuses stops the rest (told once), and the list ends
    // either way. Last: these register controllers with the manager.
    // A step the server refuses fails the whole delete of that controller,
    // whichever step it is: a deadlock on the summaries of its persons (every
    // run of the delete loses) keeps its doors and rights as well.
    void deletingControllers_data()
    {
        QTest::addColumn<QString>("strRefusal");
        QTest::addColumn<QString>("strSaid");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("both deleted") << QString() << QString() << QStringList{"16"} << QList<int>{16};
        QTest::newRow("the first refused")
            << "BEFORE DELETE ON ACM_DEV_DOOR FOR EACH ROW IF OLD.DEVICE_CODE = 15 THEN SIGNAL SQLSTATE '45000' "
               "SET MESSAGE_TEXT = 'doors kept'; END IF"
            << "doors kept" << QStringList{"15", "16", "17"} << QList<int>{15, 16, 17};
        QTest::newRow("the first a deadlock's victim")
            << "BEFORE UPDATE ON ACM_OWNER_EXIT FOR EACH ROW IF OLD.DOOR_RIGHT_DOOR LIKE '%:15:%' THEN SIGNAL "
               "SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'summary deadlocked'; END IF"
            << "summary deadlocked" << QStringList{"15", "16", "17"} << QList<int>{15, 16, 17};
    }
    void deletingControllers()
    {
        QFETCH(QString, strRefusal);
        QFETCH(QString, strSaid);
        QFETCH(QStringList, stored);
        QFETCH(QList<int>, shown);
        const bool refuseFirst = !strRefusal.isEmpty();
        for (int nCode : {15, 16, 17}) {
            const DEVICE device = Controller(nCode, QString("127.0.0.%1").arg(nCode));
            QVERIFY(CDataBase::GetInstance()->AddDevice(device));
            OrvoClientTestAccess::DeviceCache(client()).push_back(device);
        }
        OrvoClientTestAccess::ShowDevices(client());
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                                 "TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES ('P1', 8, 15, '01FFFFFF', 0, 1)"),
                 QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) "
                                 "VALUES ('P1', 0, '', '01FFFFFF:15:8')"),
                 QString());
        if (refuseFirst)
            QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_change " + strRefusal), QString());
        Tick(client(), {"15", "17"});
        client().OnStartOper(0);
        // The deletes run on their thread; the list ends once they did.
        QVERIFY(client().IsDeviceDeleting(15) && client().IsDeviceDeleting(17));
        QTRY_COMPARE_WITH_TIMEOUT(window().prompts().hintResults, QStringList{"ok (last)"}, 20000);
        QVERIFY(!client().IsDeviceDeleting(15) && !client().IsDeviceDeleting(17));
        QCOMPARE(m_db->AdminColumn("SELECT DEVICE_CODE FROM ACM_DEV_CONTROL ORDER BY DEVICE_CODE"), stored);
        QCOMPARE(OrvoClientTestAccess::DevicesShown(client()), shown);
        QCOMPARE(window().prompts().boxes.size(), refuseFirst ? 1 : 0);
        if (refuseFirst)
            QVERIFY2(window().prompts().boxes[0].strText.contains(strSaid),
                     qPrintable(window().prompts().boxes[0].strText));
        // A controller kept keeps its doors and the rights its cards open them with.
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 15") != "0", refuseFirst);
        QCOMPARE(m_db->AdminColumn("SELECT DOOR_RIGHT_DOOR FROM ACM_OWNER_EXIT WHERE OWNER_CODE = 'P1'"),
                 QStringList{refuseFirst ? "01FFFFFF:15:8" : ""});
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_DEVICE_RIGHT"), QString(refuseFirst ? "1" : "0"));
        const QStringList calls = window().Calls();
        QVERIFY(calls.contains("SelectAllDoor()"));
        if (!refuseFirst)
            QVERIFY(calls.indexOf("clearAllDevListItem()") < calls.lastIndexOf("SetListTotalNumNoPageIndex(5, 1, 1)"));
        QVERIFY(selected().isEmpty());
    }

    // Groups ticked on two controllers go to exactly these controllers, each
    // once, in one task, in the order the ids are held; the switch is stored.
    void enablingAndDisablingComboCards()
    {
        OrvoClientTestAccess::DeviceCache(client()) = {Controller(1, "127.0.0.21"), Controller(7, "127.0.0.27"),
                                                       Controller(9, "127.0.0.29")};
        StoreGroupDoors({1, 7, 9});
        std::vector<COMBOCARD_GROUP>& cache = OrvoClientTestAccess::ComboCards(client());
        for (const COMBOCARD_GROUP& group : {ComboCard(1, 1), ComboCard(1, 7), ComboCard(2, 1), ComboCard(1, 9)}) {
            COMBOCARD_GROUP disabled = group;
            disabled.ENABLE = false;
            QVERIFY(CDataBase::GetInstance()->AddMuchCardOpenDoor(disabled));
            cache.push_back(disabled);
        }
        Tick(client(), {"1|1", "1|7", "2|1"});
        int nTasks = TaskCount();
        client().OnStartOper(206);
        QCOMPARE(TasksSince(nTasks), QStringList{"31:2"});
        QCOMPARE(DoorMapOfTask(nTasks, OPER_TASK_DOWNLOAD_COMBO_CARD), (QMap<int, QString>{{1, "0123"}, {7, "0123"}}));
        QStringList sent;
        for (const COMBOCARD_GROUP& group : DeviceOperManager::Instance()->GetGroupList())
            sent << QString("%1:%2:%3").arg(group.GROUP_ID).arg(int(group.ENABLE)).arg(group.OPER_TYPE);
        QCOMPARE(sent, QStringList({"2|1:1:2", "1|1:1:2", "1|7:1:2"}));
        QCOMPARE(m_db->AdminColumn("SELECT CONCAT(GROUP_ID, ':', ENABLE) FROM ACM_COMBOCARD_GROUP ORDER BY GROUP_ID"),
                 QStringList({"1|1:1", "1|7:1", "1|9:0", "2|1:1"}));
        // Each switched, then shown as read again.
        QCOMPARE(window().ArgsOf("ChangeMuchCardOpenDoorToList").size(), 6);
        QCOMPARE(window().prompts().hintResults, QStringList{"ok (last)"});

        // A group the database refuses keeps its state and is not sent.
        window().Forget();
        QCOMPARE(m_db->AdminExec(QString("CREATE TRIGGER refuse_change BEFORE UPDATE ON ACM_COMBOCARD_GROUP FOR EACH ROW "
                                         "IF OLD.GROUP_ID = '1|7' THEN %1; END IF")
                                     .arg(kRefuse)),
                 QString());
        Tick(client(), {"1|1", "1|7"});
        nTasks = TaskCount();
        client().OnStartOper(207);
        QCOMPARE(TasksSince(nTasks), QStringList{"31:2"});
        QCOMPARE(DoorMapOfTask(nTasks, OPER_TASK_DOWNLOAD_COMBO_CARD), (QMap<int, QString>{{1, "0123"}}));
        QCOMPARE(DeviceOperManager::Instance()->GetGroupList().size(), size_t(1));
        QCOMPARE(client().FindMuchCardOpenDoor("1|7")->ENABLE, true);
        QCOMPARE(client().FindMuchCardOpenDoor("1|1")->ENABLE, false);
        QCOMPARE(window().prompts().boxes.size(), 1);
        QVERIFY(window().prompts().texts().first().contains("refused by the test"));
    }

    // The page's switch and the batch operation store ENABLE alone, on the
    // group as stored now: another operator's member and count stay, the
    // window lists the group as stored (what its controller is sent is read
    // again at the write), and a group another operator deleted is refused
    // once in the other-operator text, leaves the list and goes to no
    // controller.
    void switchesStoreTheirColumnOnTheStoredGroup_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::addColumn<bool>("deleted");
        for (const bool bBatch : {false, true})
            for (const bool bDeleted : {false, true})
                QTest::newRow(QByteArray(bBatch ? "batch" : "page's switch") + (bDeleted ? ", deleted" : ", member added"))
                    << bBatch << bDeleted;
    }
    void switchesStoreTheirColumnOnTheStoredGroup()
    {
        QFETCH(bool, batch);
        QFETCH(bool, deleted);
        for (const QString& strCode : {"P1", "P2"})
            QVERIFY(CDataBase::GetInstance()->AddStaff(Person(strCode, "Name " + strCode, "00C" + strCode.mid(1))));
        OrvoClientTestAccess::DeviceCache(client()) = {Controller(1, "127.0.0.21")};
        StoreGroupDoors({1});
        COMBOCARD_GROUP group = ComboCard(1, 1);
        group.ENABLE = false;
        group.SMALLGROUP1_VALIDPERSONCOUNT = 1;
        group.SMALLGROUP_PERSONS[0] = {COMBOCARD_PERSON{"1|1", 1, "00C1", "P1", "Name P1", 1}};
        CDataBase* pDb = CDataBase::GetInstance();
        QVERIFY(pDb->AddMuchCardOpenDoor(group));
        std::vector<COMBOCARD_GROUP>& cache = OrvoClientTestAccess::ComboCards(client());
        QVERIFY(pDb->GetAllMuchCardOpenDoor(&cache));
        if (deleted) {
            QCOMPARE(m_db->AdminExec("DELETE FROM ACM_COMBOCARD_GROUP"), QString());
        } else {
            QCOMPARE(m_db->AdminExec("INSERT INTO ACM_COMBOCARD_PERSON (GROUP_ID, SMALLGROUPNO, CARDID, OPENTYPE) "
                                     "VALUES ('1|1', 1, '00C2', 1)"),
                     QString());
            QCOMPARE(m_db->AdminExec("UPDATE ACM_COMBOCARD_GROUP SET SMALLGROUP1_VALIDPERSONCOUNT = 2"), QString());
        }
        window().Forget();
        const int nTasks = TaskCount();
        if (batch) {
            Tick(client(), {"1|1"});
            client().OnStartOper(206);
        } else {
            client().OnModifyMuchCardOpenDoorStatus("1|1", 1);
        }
        std::vector<COMBOCARD_GROUP> stored;
        QVERIFY(pDb->GetAllMuchCardOpenDoor(&stored));
        if (deleted) {
            QCOMPARE(TasksSince(nTasks), QStringList());
            QVERIFY(stored.empty());
            QVERIFY(!client().FindMuchCardOpenDoor("1|1"));
            QCOMPARE(window().prompts().texts(),
                     QStringList{CDataBase::OtherOperatorText(CDataBase::VersionedRow::ComboGroup,
                                                              CDataBase::RowAtVersion::Gone, "Door(1|1)")});
            return;
        }
        QCOMPARE(TasksSince(nTasks), QStringList{"31:2"});
        QCOMPARE(window().prompts().boxes.size(), 0);
        QCOMPARE(stored.size(), size_t(1));
        QVERIFY(stored[0].ENABLE);
        QCOMPARE(stored[0].SMALLGROUP1_VALIDPERSONCOUNT, 2);
        QCOMPARE(stored[0].SMALLGROUP_PERSONS[0].size(), size_t(2));
        const COMBOCARD_GROUP* pCached = client().FindMuchCardOpenDoor("1|1");
        QVERIFY(pCached);
        QCOMPARE(pCached->nRowVersion, stored[0].nRowVersion);
        QCOMPARE(pCached->SMALLGROUP_PERSONS[0].size(), size_t(2));
        QVERIFY(pCached->ENABLE);
    }

    // Deleted groups are written away from their controllers as removed, once
    // the database let them go; a group it keeps stays on its controller.
    void deletingComboCards()
    {
        OrvoClientTestAccess::DeviceCache(client()) = {Controller(1, "127.0.0.21"), Controller(7, "127.0.0.27")};
        std::vector<COMBOCARD_GROUP>& cache = OrvoClientTestAccess::ComboCards(client());
        for (const COMBOCARD_GROUP& group : {ComboCard(1, 1), ComboCard(1, 7), ComboCard(2, 7)}) {
            QVERIFY(CDataBase::GetInstance()->AddMuchCardOpenDoor(group));
            cache.push_back(group);
        }
        QCOMPARE(m_db->AdminExec(QString("CREATE TRIGGER refuse_change BEFORE DELETE ON ACM_COMBOCARD_GROUP FOR EACH ROW "
                                         "IF OLD.GROUP_ID = '1|7' THEN %1; END IF")
                                     .arg(kRefuse)),
                 QString());
        Tick(client(), {"1|1", "1|7", "2|7"});
        const int nTasks = TaskCount();
        client().OnStartOper(205);
        QCOMPARE(TasksSince(nTasks), QStringList{"31:2"});
        QStringList sent;
        for (const COMBOCARD_GROUP& group : DeviceOperManager::Instance()->GetGroupList())
            sent << QString("%1:%2:%3").arg(group.GROUP_ID).arg(int(group.ENABLE)).arg(group.OPER_TYPE);
        QCOMPARE(sent, QStringList({"2|7:0:3", "1|1:0:3"}));
        QCOMPARE(DoorMapOfTask(nTasks, OPER_TASK_DOWNLOAD_COMBO_CARD), (QMap<int, QString>{{1, "0123"}, {7, "0123"}}));
        QCOMPARE(m_db->AdminColumn("SELECT GROUP_ID FROM ACM_COMBOCARD_GROUP"), QStringList{"1|7"});
        QCOMPARE(cache.size(), size_t(1));
        QCOMPARE(cache[0].ENABLE, true);
        QCOMPARE(window().prompts().boxes.size(), 1);
        QVERIFY(selected().isEmpty());
    }
};

class TestBatchOnControllers : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    std::unique_ptr<MonitoringHarness> m_h;

    MonitoringHarness& h() { return *m_h; }
    OrvoClient& client() { return m_h->client(); }
    FakePrompts& prompts() { return m_h->window.prompts; }

    // Nothing runs in the window: no operation, no batch on the controllers, no job.
    bool Idle()
    {
        return OrvoClientTestAccess::OperationsInFlight(client()) == 0
               && OrvoClientTestAccess::DevOperState(client()) == 0 && !client().IsJobRunning();
    }

    // P1 (card 00AB) granted door zero of the one controller, which holds
    // that card after a full download; a failure is the test's.
    void StartWithP1Written()
    {
        QVERIFY(CDataBase::GetInstance()->AddStaff(Person("P1", "Ann", "00AB")));
        QCOMPARE(GrantDoorZero(*m_db.operator->(), "P1", 11), QString());
        QVERIFY(MonitoringHarness::StartInto(&m_h, {1}));
        client().StartDownloadAllRights();
        QTRY_VERIFY_WITH_TIMEOUT(Idle(), 20000);
        QCOMPARE(h().emulator.Dump(0).value("cards").toArray().size(), 1);
    }

private slots:
    void initTestCase()
    {
        if (m_db.Start("batch_controllers"))
            m_db->SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "admin");
    }
    void cleanupTestCase()
    {
        m_h.reset();
        m_db.Release();
    }
    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        QCOMPARE(m_db.Clear(MONITORING_TABLES), QString());
        QCOMPARE(m_db.Clear({"ACM_ACCESS_DEVICE_RIGHT"}), QString());
        // What an earlier test left pending.
        QCOMPARE(m_db->AdminExec(QString("DELETE FROM `%1`").arg(CDataBase::GetInstance()->GetDeviceRightChangeTable())),
                 QString());
    }
    void cleanup() { m_h.reset(); }

    // Upgrades run controller after controller; one that is not registered
    // ends at once and the next follows.
    void upgradesOneControllerAfterTheOther()
    {
        QVERIFY(MonitoringHarness::StartInto(&m_h, {1, 1, 1}));
        QTemporaryDir dir;
        prompts().openFileAnswers = {FirmwareFile(dir)};
        prompts().hintResults.clear();

        // Held as 99, code 2, code 0, code 1.
        Tick(client(), {QString::number(h().Code(0)), QString::number(h().Code(1)), QString::number(h().Code(2)),
                        "99"});
        client().OnStartOper(9);
        QCOMPARE(prompts().texts(), QStringList{Tr("Confirm  upgrade selected devices?")});
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::DevOperState(client()), 0, 30000);
        for (int n = 0; n < 3; ++n)
            QCOMPARE(h().emulator.Dump(n).value("upgrades").toInt(), 1);
        QVERIFY(OrvoClientTestAccess::OperIds(client()).isEmpty());
        QCOMPARE(prompts().hintResults.filter(" (last)").size(), 1);
        QCOMPARE(prompts().hintTexts.last(), Tr("Finish"));
    }

    // An upgrade keeps its own list of controllers: an export that ends while
    // the first controller upgrades (and empties the page's ticks) leaves the
    // others to come.
    void anExportMeanwhileLeavesTheUpgradeItsControllers()
    {
        QVERIFY(MonitoringHarness::StartInto(&m_h, {1, 1, 1}));
        QTemporaryDir dir;
        prompts().openFileAnswers = {FirmwareFile(dir)};

        Tick(client(), {QString::number(h().Code(0)), QString::number(h().Code(1)), QString::number(h().Code(2))});
        client().OnStartOper(9);
        QCOMPARE(OrvoClientTestAccess::DevOperState(client()), 2);
        // The controller list exported meanwhile, with no file chosen.
        Tick(client(), {QString::number(h().Code(1))});
        const int nExportAllControllers = 1005;
        client().OnStartOper(nExportAllControllers);
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::DevOperState(client()), 0, 30000);
        for (int n = 0; n < 3; ++n)
            QCOMPARE(h().emulator.Dump(n).value("upgrades").toInt(), 1);
    }

    // A delete pressed while another delete waits for its download goes on
    // from its own download alone: the person whose card a controller kept
    // stays, though the other's download (which ran after it) went well.
    void aDeleteGoesOnFromItsOwnDownload()
    {
        for (const STAFF& staff : {Person("P1", "Ann", "00AB"), Person("P2", "Bob", "00CD")})
            QVERIFY(CDataBase::GetInstance()->AddStaff(staff));
        QCOMPARE(GrantDoorZero(*m_db.operator->(), "P1", 11), QString());
        QCOMPARE(GrantDoorZero(*m_db.operator->(), "P2", 12), QString());
        QVERIFY(MonitoringHarness::StartInto(&m_h, {1, 1}));
        // Each controller holds its person's card; then the first one takes
        // no card write any more, the second takes them all.
        client().StartDownloadAllRights();
        QTRY_VERIFY_WITH_TIMEOUT(OrvoClientTestAccess::OperationsInFlight(client()) == 0
                                     && OrvoClientTestAccess::DevOperState(client()) == 0,
                                 20000);
        for (int n = 0; n < 2; ++n)
            QCOMPARE(h().emulator.Dump(n).value("cards").toArray().size(), 1);
        QVERIFY(h().Command("failOps", 0, {{"ops", QJsonArray{"recordInsert", "recordUpdate", "recordRemove"}}})
                    .value("ok")
                    .toBool());

        // The second delete is pressed once the first one's download runs
        // (the hint answered at once, as the operator would).
        HintAnswerer operatorAnswers(client());
        bool bPressed = false;
        QTimer operatorMeanwhile;
        connect(&operatorMeanwhile, &QTimer::timeout, &client(), [&] {
            if (bPressed || OrvoClientTestAccess::DevOperState(client()) == 0)
                return;
            bPressed = true;
            client().OnDeleteStaff("P2", true);
        });
        operatorMeanwhile.start(0);
        client().OnDeleteStaff("P1", true);
        QTRY_VERIFY_WITH_TIMEOUT(bPressed, 20000);
        operatorMeanwhile.stop();
        QTRY_VERIFY_WITH_TIMEOUT(OrvoClientTestAccess::OperationsInFlight(client()) == 0
                                     && OrvoClientTestAccess::DevOperState(client()) == 0,
                                 20000);

        QCOMPARE(m_db->AdminColumn("SELECT OWNER_CODE FROM ACM_owner"), QStringList{"P1"});
        QVERIFY(client().FindStaff("P1", QString(), QString()));
        QVERIFY(!client().FindStaff("P2", QString(), QString()));
        // P1's card stays where its removal was refused, and the removal
        // waits for the next download; P2's card is gone.
        QCOMPARE(h().emulator.Dump(0).value("cards").toArray().size(), 1);
        QCOMPARE(h().emulator.Dump(1).value("cards").toArray().size(), 0);
        QCOMPARE(m_db->AdminValue(QString("SELECT GROUP_CONCAT(Oper_Type) FROM `%1` WHERE OWNER_CODE = 'P1'")
                                      .arg(CDataBase::GetInstance()->GetDeviceRightChangeTable())),
                 QString("3"));
    }

    // Another client's full download of the controller, still open, keeps
    // the delete's removal pending after its commit: the delete queues the
    // person's card for removal there, and it takes the queue up itself: no
    // card of nobody stays on the controller, nothing waits in the queue.
    void aDeleteTakesUpTheRemovalsItQueued()
    {
        StartWithP1Written();
        if (QTest::currentTestFailed())
            return;
        // The other client's full download has begun its writes.
        QCOMPARE(m_db->AdminExec("UPDATE acm_dev_control SET RIGHT_FULL_WRITES = RIGHT_FULL_WRITES + 1 "
                                 "+ MOD(RIGHT_FULL_WRITES, 2) WHERE DEVICE_CODE = 11"),
                 QString());

        HintAnswerer operatorAnswers(client());
        client().OnDeleteStaff("P1", true);
        QTRY_VERIFY_WITH_TIMEOUT(Idle(), 20000);
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = 'P1'"), QString("0"));
        QCOMPARE(h().emulator.Dump(0).value("cards").toArray().size(), 0);
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_CARD_REMOVAL"), QString("0"));
    }

    // No download writes a controller out of service: a person deleted
    // meanwhile leaves its card queued for it. Put back in service, the
    // controller gets its queue at once (read from the database): the card
    // goes and the queue empties. A controller that cannot be reached keeps
    // the card queued, and the operator is told its failure as for any
    // download; with nothing queued no download starts.
    void aControllerBackInServiceTakesItsQueuedRemovals_data()
    {
        QTest::addColumn<bool>("bDelete");
        QTest::addColumn<bool>("bReachable");
        QTest::newRow("reached") << true << true;
        QTest::newRow("not reached") << true << false;
        QTest::newRow("nothing queued") << false << true;
    }
    void aControllerBackInServiceTakesItsQueuedRemovals()
    {
        QFETCH(bool, bDelete);
        QFETCH(bool, bReachable);
        StartWithP1Written();
        if (QTest::currentTestFailed())
            return;
        const QString strCode = QString::number(h().Code(0));
        const QString strQueued = "SELECT COUNT(*) FROM ACM_CARD_REMOVAL WHERE DEVICE_CODE = " + strCode;
        HintAnswerer operatorAnswers(client());
        client().IsWorkDevice(strCode, 0);
        if (bDelete) {
            client().OnDeleteStaff("P1", true);
            QTRY_VERIFY_WITH_TIMEOUT(Idle(), 20000);
            QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = 'P1'"), QString("0"));
            QCOMPARE(m_db->AdminValue(strQueued), QString("1"));
        }
        QCOMPARE(h().emulator.Dump(0).value("cards").toArray().size(), 1);
        if (!bReachable)
            QVERIFY(h().Command("refuse", 0).value("ok").toBool());
        prompts().hintResults.clear();

        client().IsWorkDevice(strCode, 1);
        if (!bDelete) {
            QCOMPARE(OrvoClientTestAccess::DevOperState(client()), 0);
            QVERIFY(Idle());
            return;
        }
        if (bReachable) {
            QTRY_COMPARE_WITH_TIMEOUT(h().emulator.Dump(0).value("cards").toArray().size(), 0, 20000);
            QTRY_COMPARE_WITH_TIMEOUT(m_db->AdminValue(strQueued), QString("0"), 20000);
            QTRY_VERIFY_WITH_TIMEOUT(Idle(), 20000);
            QVERIFY(prompts().hintResults.filter(h().Ip(0) + "/").isEmpty());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(Idle() && !prompts().hintResults.filter(h().Ip(0) + "/").isEmpty(), 20000);
            QCOMPARE(m_db->AdminValue(strQueued), QString("1"));
        }
    }

    // The upgrade steers the controllers' batches itself: pressed while a
    // person's delete waits for its download, while cards are drawn back or
    // while a download runs, it is refused once, before its question, and
    // the operation under way ends as it would have: the delete commits and
    // the person goes, no controller is upgraded.
    void anUpgradeIsRefusedWhileAnOperationRuns_data()
    {
        QTest::addColumn<int>("nRunning");
        QTest::newRow("a delete's download") << 0;
        QTest::newRow("a drawing of cards") << 1;
        QTest::newRow("a download of every right") << 2;
    }
    void anUpgradeIsRefusedWhileAnOperationRuns()
    {
        QFETCH(int, nRunning);
        StartWithP1Written();
        if (QTest::currentTestFailed())
            return;
        QTemporaryDir dir;
        const QString strFirmware = FirmwareFile(dir);

        HintAnswerer operatorAnswers(client());
        const int nBoxes = int(prompts().boxes.size());
        PressWhileOperating upgrade(client(), [&] {
            prompts().openFileAnswers = {strFirmware};
            Tick(client(), {QString::number(h().Code(0))});
            client().OnStartOper(9);
        });
        switch (nRunning) {
        case 0: client().OnDeleteStaff("P1", true); break;
        case 1:
            Tick(client(), {QString::number(h().Code(0))});
            client().OnBtnClickDrawRight();
            break;
        case 2: client().StartDownloadAllRights(); break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(upgrade.Pressed(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(Idle(), 20000);

        const QString strBusy = Tr("Another operation is still running. Try again when it has finished.");
        QCOMPARE(prompts().texts().mid(nBoxes).filter(strBusy).size(), 1);
        QVERIFY(prompts().texts().mid(nBoxes).filter(Tr("Confirm  upgrade selected devices?")).isEmpty());
        QCOMPARE(h().emulator.Dump(0).value("upgrades").toInt(), 0);
        QVERIFY(OrvoClientTestAccess::OperIds(client()).isEmpty());
        if (nRunning == 0) {
            QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = 'P1'"), QString("0"));
            QCOMPARE(h().emulator.Dump(0).value("cards").toArray().size(), 0);
        }
        // Nothing is left running: the next upgrade goes through.
        prompts().openFileAnswers = {strFirmware};
        Tick(client(), {QString::number(h().Code(0))});
        client().OnStartOper(9);
        QTRY_VERIFY_WITH_TIMEOUT(Idle(), 20000);
        QCOMPARE(h().emulator.Dump(0).value("upgrades").toInt(), 1);
    }

    // A download that fails keeps the persons, their rights marked for removal.
    void deletingPersonsWhoseDownloadFailed()
    {
        STAFF ann = Person("P1", "Ann", "00AB");
        QVERIFY(CDataBase::GetInstance()->AddStaff(ann));
        QCOMPARE(GrantDoorZero(*m_db.operator->(), "P1", 11), QString());
        QVERIFY(MonitoringHarness::StartInto(&m_h, {1}));
        QVERIFY(h().Command("refuse", 0).value("ok").toBool());
        prompts().hintResults.clear();

        client().OnSetOperID("P1");
        client().OnStartOper(1);
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::OperationsInFlight(client()), 0, 20000);
        QVERIFY(OrvoClientTestAccess::DownloadError(client()));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = 'P1'"), QString("1"));
        QCOMPARE(OrvoClientTestAccess::Persons(client()).size(), size_t(1));
        QCOMPARE(m_db->AdminValue(QString("SELECT GROUP_CONCAT(Oper_Type) FROM `%1` WHERE OWNER_CODE = 'P1'")
                                      .arg(CDataBase::GetInstance()->GetDeviceRightChangeTable())),
                 QString("3"));
        QVERIFY(!prompts().hintResults.filter(h().Ip(0) + "/").isEmpty());
        QVERIFY(OrvoClientTestAccess::OperIds(client()).isEmpty());
    }
};

class TestExternalSync : public QObject
{
    Q_OBJECT

private slots:
    // Persons without a card ask the customer's database; a card another
    // person holds is refused, in the database or in the window's cache.
    void cardsFromTheCustomerDatabase()
    {
        SyncFixture fx("window_cards");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(1);
        QVERIFY(fx.local.Start());
        for (const STAFF& staff : {Person("P1", "One"), Person("P2", "Two", "ab12"), Person("P3", "Three"),
                                   Person("P4", "Four"), Person("P5", "Five"), Person("P6", "Six")})
            QVERIFY(CDataBase::GetInstance()->AddStaff(staff));
        QVERIFY(fx.CustomerExec("INSERT INTO qcardchange VALUES ('P1', 'C1', '2024-01-01 00:00:00'), "
                                "('P2', 'ZZ', '2024-01-01 00:00:00'), ('P3', 'xy9', '2024-01-01 00:00:00'), "
                                "('P5', 'AB12', '2024-01-01 00:00:00'), ('P6', 'D7', '2024-01-01 00:00:00')")
                    .isEmpty());
        ListWindow window(fx.local);
        QVERIFY(window.Start());
        // The database knows a card the window's cache does not.
        QVERIFY(fx.local.AdminExec("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER) VALUES "
                                   "('P9', 'Nine', 'd7')")
                    .isEmpty());
        // The window's cache knows a card the database no longer has.
        for (STAFF& staff : OrvoClientTestAccess::PersonCache(window.client()))
            if (staff.OWNER_CODE == "P4")
                staff.CARD_NUMBER = "XY9";

        JobWatch watch(window.client());
        window.client().OnBtnClickSync();
        QTRY_VERIFY_WITH_TIMEOUT(!window.client().IsJobRunning(), 20000);
        QVERIFY(watch.RanOffTheGuiThread());
        QStringList cards;
        for (const STAFF& staff : OrvoClientTestAccess::Persons(window.client()))
            cards << staff.OWNER_CODE + ":" + staff.CARD_NUMBER;
        QCOMPARE(cards, QStringList({"P1:C1", "P2:ab12", "P3:", "P4:XY9", "P5:", "P6:"}));
        // A card the cache refuses is stored nowhere.
        QCOMPARE(fx.local.AdminColumn("SELECT CONCAT(OWNER_CODE, ':', CARD_NUMBER) FROM ACM_owner ORDER BY OWNER_CODE"),
                 QStringList({"P1:C1", "P2:ab12", "P3:", "P4:", "P5:", "P6:", "P9:d7"}));
        QCOMPARE(window.ArgsOf("ChangeStaffToList").size(), 1);
        QCOMPARE(window.ArgsOf("ChangeStaffToList").first().mid(0, 3), QVariantList({"P1", "One", "C1"}));
        // The cards the cache knows are refused by their holder's name, in one box.
        QCOMPARE(window.prompts().texts(), QStringList{"Four/XY9/ Three:" + Tr("person card repeat") + "\nTwo/AB12/ Five:"
                                                       + Tr("person card repeat")});
        // The one the database refuses is said on the hint, naming its holder.
        QCOMPARE(window.prompts().hintResults.size(), 2);
        QVERIFY2(window.prompts().hintResults[0].contains("D7") && window.prompts().hintResults[0].contains("Nine"),
                 qPrintable(window.prompts().hintResults[0]));
        QCOMPARE(window.prompts().hintResults[1], QString("ok (last)"));
    }

    // A Cancel keeps each person whole: those asked have their card in the
    // database and the cache, the others are untouched; a second start while
    // the run goes on is refused with a word.
    void cardSyncCancelKeepsWholePersons()
    {
        SyncFixture fx("window_cards_cancel");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(1);
        QVERIFY(fx.local.Start());
        QStringList rows;
        for (int n = 1; n <= 6; ++n) {
            QVERIFY(CDataBase::GetInstance()->AddStaff(Person(QString("P%1").arg(n), QString("N%1").arg(n))));
            rows << QString("('P%1', 'C%1', '2024-01-01 00:00:00')").arg(n);
        }
        QVERIFY(fx.CustomerExec("INSERT INTO qcardchange VALUES " + rows.join(", ")).isEmpty());
        ListWindow window(fx.local);
        QVERIFY(window.Start());

        JobWatch watch(window.client(), 2);
        window.client().OnBtnClickSync();
        QTRY_VERIFY_WITH_TIMEOUT(watch.Held(), 20000);
        window.client().OnBtnClickSync();
        QCOMPARE(window.prompts().texts(),
                 QStringList{Tr("Another operation is still running. Try again when it has finished.")});
        QVERIFY(watch.CancelWhileHeld(window.client()));

        QStringList cards;
        for (const STAFF& staff : OrvoClientTestAccess::Persons(window.client()))
            cards << staff.OWNER_CODE + ":" + staff.CARD_NUMBER;
        QCOMPARE(cards, QStringList({"P1:C1", "P2:C2", "P3:", "P4:", "P5:", "P6:"}));
        QCOMPARE(fx.local.AdminColumn("SELECT CONCAT(OWNER_CODE, ':', CARD_NUMBER) FROM ACM_owner ORDER BY OWNER_CODE"),
                 cards);
        QCOMPARE(window.ArgsOf("ChangeStaffToList").size(), 2);
        QCOMPARE(window.prompts().hintResults, QStringList{"ok (last)"});
        QCOMPARE(window.prompts().hintTexts.last(), Tr("Cancelled.") + " 2 / 6");
        QCOMPARE(window.prompts().texts().size(), 1);
    }

    // A customer's server that takes the connection and says nothing holds
    // the run for one login time-out, off the window's thread, and is told
    // once; nobody's card changes.
    void cardSyncSilentServerIsToldOnce()
    {
        SyncFixture fx("window_cards_silent");
        REQUIRE_TEST_DB(fx.local.server);
        QVERIFY(SyncFixture::SilentPort() != 0);
        fx.ConfigureSqlServer(1);
        fx.SetSync("HostName", "127.0.0.1");
        fx.SetSync("OdbcPort", QString::number(SyncFixture::SilentPort()));
        fx.SetSync("LoginTimeout", "1");
        fx.SetSync("QueryTimeout", "1");
        QVERIFY(fx.local.Start());
        for (int n = 1; n <= 3; ++n)
            QVERIFY(CDataBase::GetInstance()->AddStaff(Person(QString("P%1").arg(n), QString("N%1").arg(n))));
        ListWindow window(fx.local);
        QVERIFY(window.Start());
        // The start's own report of the server went with what Start forgot.

        JobWatch watch(window.client());
        window.client().OnBtnClickSync();
        QVERIFY(window.client().IsJobRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!window.client().IsJobRunning(), 20000);
        QVERIFY(watch.RanOffTheGuiThread());
        QCOMPARE(window.prompts().hintResults.size(), 1);
        QVERIFY2(window.prompts().hintResults[0].startsWith("Database connect error:"),
                 qPrintable(window.prompts().hintResults[0]));
        QVERIFY(window.prompts().texts().isEmpty());
        QCOMPARE(fx.local.AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE CARD_NUMBER <> ''"), QString("0"));
    }

    // The whole chain: reload, persons with rights, the download, the archive.
    void changeRecordChain()
    {
        SyncFixture fx("window_chain");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(3);
        fx.StartWorker();
        QVERIFY(fx.local.Start());
        QVERIFY(fx.CustomerExec("INSERT INTO t_changerecord VALUES (1, 'U1', 'C1', NULL, NULL, 1, '10.0.0.1', 'Une')")
                    .isEmpty());
        ListWindow window(fx.local);
        QVERIFY(window.Start());

        window.client().RefreshLoginDev(QString());
        QVERIFY(OrvoClientTestAccess::SyncRunning(window.client()));
        QTRY_VERIFY_WITH_TIMEOUT(!OrvoClientTestAccess::SyncRunning(window.client()), 20000);
        QCOMPARE(OrvoClientTestAccess::PersonsShown(window.client()), QStringList{"U1"});
        QCOMPARE(fx.local.AdminColumn("SELECT USERID FROM ACM_LMTQ_CHANGERECORD_HISTORY"), QStringList{"U1"});
        QVERIFY(window.prompts().boxes.isEmpty());
    }

    // A change record whose card a person holds does not stop the others: the
    // chain stores and archives them, the operator is told once which record
    // waits, for which card and which holder, and the record goes through in
    // the chain after the holder was given another card.
    void aRefusedChangeRecordIsToldOnceAndTakenLater()
    {
        SyncFixture fx("window_chain_refused");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(3);
        fx.StartWorker();
        QVERIFY(fx.local.Start());
        QVERIFY(CDataBase::GetInstance()->AddStaff(Person("L9", "Lee", "000000C1")));
        QVERIFY(fx.CustomerExec("INSERT INTO t_changerecord VALUES (1, 'U1', 'C1', NULL, NULL, 1, '10.0.0.1', 'Une'), "
                                "(2, 'U2', 'C2', NULL, NULL, 1, '10.0.0.1', 'Deux')")
                    .isEmpty());
        ListWindow window(fx.local);
        QVERIFY(window.Start());
        const auto chain = [&] {
            window.client().RefreshLoginDev(QString());
            QTRY_VERIFY_WITH_TIMEOUT(!OrvoClientTestAccess::SyncRunning(window.client()), 20000);
        };

        chain();
        QCOMPARE(OrvoClientTestAccess::PersonsShown(window.client()), QStringList({"L9", "U2"}));
        QCOMPARE(fx.local.AdminColumn("SELECT USERID FROM ACM_LMTQ_CHANGERECORD_HISTORY"), QStringList{"U2"});
        QCOMPARE(window.prompts().texts().size(), 1);
        const QString strTold = window.prompts().texts().first();
        QVERIFY2(strTold.startsWith(Tr("Change records kept for the next sync, not taken in:") + "\nU1 (C1): ")
                     && strTold.contains("(L9)"),
                 qPrintable(strTold));

        chain();
        QCOMPARE(window.prompts().texts().size(), 1);
        QCOMPARE(fx.local.AdminColumn("SELECT USERID FROM ACM_LMTQ_CHANGERECORD"), QStringList{"U1"});

        STAFF lee;
        lee.OWNER_CODE = "L9";
        QVERIFY(CDataBase::GetInstance()->GetStaff(&lee));
        lee.CARD_NUMBER = "000000D9";
        QVERIFY(CDataBase::GetInstance()->ModifyStaff(lee, false, QString(), QString()));
        chain();
        QCOMPARE(OrvoClientTestAccess::PersonsShown(window.client()), QStringList({"L9", "U1", "U2"}));
        QCOMPARE(fx.local.AdminColumn("SELECT USERID FROM ACM_LMTQ_CHANGERECORD_HISTORY ORDER BY ID"),
                 QStringList({"U2", "U1"}));
        QCOMPARE(window.prompts().texts().size(), 1);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int nFailed = 0;
    {
        TestBatchOperations test;
        nFailed += QTest::qExec(&test, argc, argv);
    }
    {
        TestBatchOnControllers test;
        nFailed += QTest::qExec(&test, argc, argv);
    }
    {
        TestExternalSync test;
        nFailed += QTest::qExec(&test, argc, argv);
    }
    DestroyPageSingletons();
    return nFailed;
}

#include "tst_batch_operations.moc"
