// What the main window does for its dialogs: the batch person edit, departments
// and areas renamed or deleted elsewhere, the redraw of a list, the caches and
// rows of time groups, holidays and multi-card groups, and their deletion from
// the page, which changes cache and page only once the database took it.

#include "ListWindow.h"
#include "SharedDbFixture.h"

#include "DeviceOperManager.h"
#include "Language.h"

#include <QScopeGuard>
#include <QtTest>

namespace {

// Drives one OrvoClient window against a test database and compares what an action left behind:
// the client's caches, the calls and prompts the window recorded, the stored rows and the tasks
// queued for controllers. The window outlives the single slot, so a slot plants the cache entries
// it needs through OrvoClientTestAccess and counts tasks from a number taken beforehand. Refuse
// makes the database reject a change, which lets a slot run the same action first refused and then
// accepted.
QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

// The memo follows the name, so replacing "Day" by Group(1, "Early") must also bring "memo Early"
// into the row sent to the page; an update of the name alone would show.
TIME_GROUP Group(int nNumber, const QString& strName)
{
    TIME_GROUP group;
    group.GROUP_NUMBNER = nNumber;
    group.GROUP_NAME = strName;
    group.MEMO = "memo " + strName;
    return group;
}

// SQLSTATE 45000 is the state MySQL sets aside for errors raised by the user. Raised in a BEFORE
// trigger it fails the statement, and its text is what the batch edit must hand on as the reason.
const char* const kRefuse = "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'";

}  // namespace

class TestMainServices : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    // Created once for all slots, so entries a slot leaves in the caches are still there when the
    // next one starts.
    std::unique_ptr<ListWindow> m_window;

    ListWindow& window() { return *m_window; }
    OrvoClient& client() { return m_window->client(); }
    // This is the client's own vector and not a copy: assigning to it plants persons without going
    // through the database.
    std::vector<STAFF>& persons() { return OrvoClientTestAccess::PersonCache(client()); }

    // Makes the database refuse strEvent on each row of strTable that meets strCondition; with
    // NEW.OWNER_CODE = 'P2' an update of P1 still passes. The trigger has one fixed name, so a
    // slot drops it before it calls this again. A failed QCOMPARE in here leaves only this helper,
    // and the calling slot runs on without the trigger.
    void Refuse(const QString& strTable, const QString& strEvent, const QString& strCondition = "TRUE")
    {
        // All four texts go in with one arg call, so a percent sign inside a condition is not
        // taken for a further placeholder.
        QCOMPARE(m_db->AdminExec(QString("CREATE TRIGGER refuse_change BEFORE %1 ON %2 FOR EACH ROW IF %3 THEN %4; "
                                         "END IF")
                                     .arg(strEvent, strTable, strCondition, kRefuse)),
                 QString());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(StartSharedWindow(m_db, m_window, "main_services"));
    }
    void cleanupTestCase()
    {
        StopSharedWindow(m_db, m_window);
    }
    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        // The tables of time groups and holidays are not in this list. Slots that store such
        // entries find what earlier slots left and first bring the numbers they use into a known
        // state.
        QCOMPARE(m_db.Clear({"ACM_owner", "ACM_OWNER_EXIT", "ACM_COMBOCARD_GROUP"}), QString());
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_change");
        // A download an earlier test started has been handed out.
        QTRY_VERIFY_WITH_TIMEOUT(!DeviceOperManager::Instance()->IsPreparingRights(), 20000);
        // Comes last, so that the calls and prompts recorded up to here do not count for the slot.
        window().Forget();
    }
    // Qt Test runs this after a failed slot too. Without it a refusing trigger left behind could
    // meet the Clear in init, which comes before the DROP there.
    void cleanup() { m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_change"); }

    // Four ticked codes have three outcomes: P1 and P3 are changed, P2 is refused and reported,
    // and "gone", which no person has, leaves the selection without a message.
    void batchEditChangesWhatTheDatabaseTook()
    {
        for (const char* pCode : {"P1", "P2", "P3"})
            QVERIFY(CDataBase::GetInstance()->AddStaff(Person(pCode, "Name", QString("C") + pCode, "HQ\\Sales")));
        // The persons were added directly in the database; the client edits those in its cache and
        // has to read them first.
        window().ReloadPersons();
        Refuse("ACM_owner", "UPDATE", "NEW.OWNER_CODE = 'P2'");
        OrvoClientTestAccess::OperIds(client()) = {"P1", "P2", "gone", "P3"};

        const QStringList refused = client().BatchModifyStaff(QDateTime(QDate(2026, 4, 1), QTime()),
                                                              QDateTime(QDate(2027, 4, 1), QTime()), true, false,
                                                              "HQ\\Ops");
        // The person the database refused, named with the reason; the dialog
        // says it (nothing is shown here), and the person stays ticked for
        // another try while the others leave the selection.
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused[0].startsWith("Name(P2): ") && refused[0].contains("refused by the test"),
                 qPrintable(refused[0]));
        QVERIFY(window().prompts().boxes.isEmpty());
        QCOMPARE(OrvoClientTestAccess::OperIds(client()), QList<QString>{"P2"});
        QStringList rows;
        for (const QVariantList& row : window().ArgsOf("ChangeStaffToList"))
            rows << row[0].toString() + "/" + row[4].toString() + "/" + row[5].toString() + "/" + row[6].toString();
        // Each entry reads code/department/column 5/column 6. P2 has none, because a row is sent
        // only for a person the database accepted.
        QCOMPARE(rows, QStringList({"P1/HQ\\Ops/1/0", "P3/HQ\\Ops/1/0"}));
        QCOMPARE(persons()[0].DEPT_ID, QString("HQ\\Ops"));
        QCOMPARE(persons()[0].END_DATE, QDate(2027, 4, 1));
        QCOMPARE(persons()[1].DEPT_FULL_NAME, QString("HQ\\Sales"));
        QCOMPARE(m_db->AdminValue("SELECT DEPT_FULL_NAME FROM ACM_owner WHERE OWNER_CODE = 'P3'"), QString("HQ\\Ops"));

        // Without a department the departments stay.
        window().Forget();
        OrvoClientTestAccess::OperIds(client()) = {"P1"};
        // The two flags are swapped against the first call, so mixing them up would show in
        // ATTSTATUS below.
        QVERIFY(client().BatchModifyStaff(QDateTime::currentDateTime(), QDateTime::currentDateTime(), false, true, "")
                    .isEmpty());
        QVERIFY(OrvoClientTestAccess::OperIds(client()).isEmpty());
        QCOMPARE(persons()[0].DEPT_FULL_NAME, QString("HQ\\Ops"));
        QCOMPARE(persons()[0].ATTSTATUS, 1);
    }

    void departmentsRenamedOrRemoved_data()
    {
        QTest::addColumn<QString>("strOld");
        QTest::addColumn<QString>("strNew");  // "" = removed
        QTest::addColumn<QStringList>("expected");
        // The literal stands for HQ\\Sales with two backslashes, while the cache holds HQ\Sales
        // with one, so the argument has to be undoubled before it is compared. Only the whole path
        // matches: the person in HQ\Sales\East keeps the department even when its parent is
        // removed.
        QTest::newRow("removed, doubled") << "HQ\\\\Sales" << "" << QStringList({"", "HQ\\Sales\\East", "Plant"});
        QTest::newRow("renamed, doubled") << "HQ\\\\Sales" << "HQ\\\\Trade"
                                          << QStringList({"HQ\\Trade", "HQ\\Sales\\East", "Plant"});
        // HQ is the beginning of two cached paths but no person's department; matching by prefix
        // would wrongly turn HQ\Sales into Top\Sales.
        QTest::newRow("no such department") << "HQ" << "Top" << QStringList({"HQ\\Sales", "HQ\\Sales\\East", "Plant"});
    }

    void departmentsRenamedOrRemoved()
    {
        QFETCH(QString, strOld);
        QFETCH(QString, strNew);
        QFETCH(QStringList, expected);
        persons() = {Person("P1", "A", "", "HQ\\Sales"), Person("P2", "B", "", "HQ\\Sales\\East"),
                     Person("P3", "C", "", "Plant")};
        if (strNew.isEmpty())
            client().RemoveStaffDepartment("id", strOld);
        else
            client().RenameStaffDepartment("id", strNew, "id", strOld);
        QStringList departments;
        for (const STAFF& staff : persons()) {
            departments << staff.DEPT_FULL_NAME;
            // Both fields carry the path, so a rename or removal has to change them together; this
            // also holds for the persons it does not touch.
            QCOMPARE(staff.DEPT_ID, staff.DEPT_FULL_NAME);
        }
        QCOMPARE(departments, expected);
        // Only the cache is changed here; the client sends no rows to the page for it.
        QVERIFY(window().Calls().isEmpty());
    }

    void areasRenamedOrRemoved()
    {
        DEVICE three = Controller(1, "127.0.0.2", {"X", "Y", "Z"});
        three.doors[0].AREANAME = "A";
        three.doors[1].AREANAME = "B";
        // One entry for each door, each closed by a semicolon: A, B and an empty one for Z.
        // Removing A has to keep its semicolon and give ";B;;", or B would move to the first door.
        three.DOOR_AREA_NAMES = "A;B;;";
        // The area AB is there to catch a replacement in the joined text, which would turn "AB;"
        // into "CB;" when A is renamed to C.
        DEVICE other = Controller(2, "127.0.0.3", {"W"}, "AB");
        OrvoClientTestAccess::DeviceCache(client()) = {three, other};

        client().RemoveDeviceArea("id", "A");
        // Refers to the cache itself, so the checks after each later rename see its result without
        // fetching the list again.
        const std::vector<DEVICE>& devices = OrvoClientTestAccess::DeviceCache(client());
        QCOMPARE(devices[0].doors[0].AREANAME, QString());
        QCOMPARE(devices[0].doors[1].AREANAME, QString("B"));
        QCOMPARE(devices[0].DOOR_AREA_NAMES, QString(";B;;"));

        // A name that only contains the old one is not renamed.
        client().RenameDeviceArea("id", "C", "id", "A");
        QCOMPARE(devices[1].doors[0].AREANAME, QString("AB"));
        QCOMPARE(devices[1].DOOR_AREA_NAMES, QString("AB;"));
        // Undoubled, the old name is A\B, which no door has. A comparison that dropped the
        // backslashes altogether would hit AB.
        client().RenameDeviceArea("id", "Site\\\\Hall", "id", "A\\\\B");
        QCOMPARE(devices[1].doors[0].AREANAME, QString("AB"));
        client().RenameDeviceArea("id", "Site\\\\Hall", "id", "AB");
        QCOMPARE(devices[1].doors[0].AREANAME, QString("Site\\Hall"));
    }

    void reloadListPage_data()
    {
        QTest::addColumn<int>("nType");
        QTest::addColumn<QStringList>("expected");
        // Type 6 takes list 7 along: both lists are emptied before the first total is sent, and
        // each total is followed by clearing that list's ticks.
        QTest::newRow("persons and rights")
            << 6
            << QStringList({"clearAllStaffListItem()", "clearAllRightListItem()", "SetListTotalNumNoPageIndex(6, 0, 1)",
                            "OnClearAllCheck(6)", "SetListTotalNumNoPageIndex(7, 0, 1)", "OnClearAllCheck(7)"});
        QTest::newRow("controllers") << 5
                                     << QStringList({"clearAllDevListItem()", "SetListTotalNumNoPageIndex(5, 0, 1)",
                                                     "OnClearAllCheck(5)"});
        QTest::newRow("rights alone: nothing") << 7 << QStringList();
    }

    void reloadListPage()
    {
        QFETCH(int, nType);
        QFETCH(QStringList, expected);
        // The totals of 0 below need empty caches. Persons are read from the table init has just
        // cleared; controllers may be left from an earlier slot and are removed by hand on the
        // next line.
        window().ReloadPersons();
        OrvoClientTestAccess::DeviceCache(client()).clear();
        OrvoClientTestAccess::ShowDevices(client());
        client().ReloadListPage(nType);
        QCOMPARE(window().Calls(), expected);
    }

    void timeGroupsAndHolidays()
    {
        std::vector<TIME_GROUP>& groups = OrvoClientTestAccess::TimeGroups(client());
        groups.clear();
        client().AddTimeGroupRecord(Group(1, "Day"), true);
        client().AddTimeGroupRecord(Group(2, "Night"), true);
        client().AddTimeGroupRecord(Group(3, "Day"), true);
        client().ModifyTimeGroupRecord(Group(1, "Early"));
        QCOMPARE(groups.size(), size_t(3));
        // The changed group is now the last one, although its number is 1 and it was added first.
        // The order of the cache is therefore not the order of the numbers, and a position kept
        // from before a change may point to another group.
        QCOMPARE(groups.back().GROUP_NAME, QString("Early"));
        QCOMPARE(window().ArgsOf("ChangeTimeGroupToList"), QList<QVariantList>({{1, "Early", "memo Early", 0, 0}}));
        QCOMPARE(window().ArgsOf("AddTimeGroupToList").size(), 3);

        // 0 is the answer of GetTimeGroupNoByName when nothing matches, so looking it up must give
        // null and not some group.
        QCOMPARE(client().FindTimeGroup(0), nullptr);
        QCOMPARE(client().FindTimeGroup(2)->GROUP_NAME, QString("Night"));
        QCOMPARE(client().GetTimeGroupNoByName(""), 0);
        QCOMPARE(client().GetTimeGroupNoByName("Noon"), 0);
        // Groups 1 and 3 were both added as "Day"; since 1 became "Early", 3 is the only one left
        // with that name.
        QCOMPARE(client().GetTimeGroupNoByName("Day"), 3);

        HOLIDAY holiday;
        holiday.HOLIDAY_NUMBNER = 4;
        holiday.HOLIDAY_NAME = "New year";
        holiday.START_DATE = QDate(2027, 1, 1);
        holiday.END_DATE = QDate(2027, 1, 2);
        holiday.HOLIDAY_TYPE = 1;
        OrvoClientTestAccess::Holidays(client()).clear();
        client().AddHolidayRecord(holiday, true);
        // The dates reach the page as ISO text, and the empty memo still takes its place as the
        // last argument.
        QCOMPARE(window().ArgsOf("AddHolidayToList"),
                 QList<QVariantList>({{4, "New year", 1, "2027-01-01", "2027-01-02", ""}}));
    }

    void deletingScheduleEntriesWaitsForTheDatabase()
    {
        // The slots exist once a number was handed out.
        QCOMPARE(CDataBase::GetInstance()->GetNewTimeGroupNo(), 1);
        // The number 1 expected above depends on the order of the slots: init does not clear
        // ACM_TIME_GROUP, and slots further down store groups there.
        TIME_GROUP day = Group(1, "Day");
        day.days.resize(7);
        QVERIFY(CDataBase::GetInstance()->ModifyTimeGroup(day));
        // As the window reads it: at the store it is now.
        QVERIFY(CDataBase::GetInstance()->GetTimeGroup(1, &day));
        // The cache gets the group as read back and not as built above, because a delete goes
        // through only while the cached entry still matches the stored one; the stale entry test
        // below shows the other case.
        OrvoClientTestAccess::TimeGroups(client()) = {day};
        // The refused event is UPDATE because deleting a time group empties its slot and leaves
        // the row in the table; a trigger on DELETE would not fire.
        Refuse("ACM_TIME_GROUP", "UPDATE");
        client().OnDeleteTimeGroup(1, false);
        QCOMPARE(OrvoClientTestAccess::TimeGroups(client()).size(), size_t(1));
        QVERIFY(window().prompts().texts().value(0).startsWith(Tr("DB OPERATOR error:")));

        m_db->AdminExec("DROP TRIGGER refuse_change");
        int nTasks = TaskCount();
        // With false the delete ends at the database and the cache. The same call with true,
        // further down, also queues the download to the controllers.
        client().OnDeleteTimeGroup(1, false);
        QVERIFY(OrvoClientTestAccess::TimeGroups(client()).empty());
        QCOMPARE(TasksSince(nTasks), QStringList());
        // The row outlives the delete: the name is empty and Oper_Type is 3, which CONCAT joins to
        // "|3".
        QCOMPARE(m_db->AdminValue("SELECT CONCAT(GROUP_NAME, '|', Oper_Type) FROM ACM_TIME_GROUP WHERE GROUP_NUMBNER = 1"),
                 QString("|3"));
        // A number not cached changes nothing.
        window().Forget();
        client().OnDeleteHoliday(99, true);
        QVERIFY(window().prompts().boxes.isEmpty());

        // Deleted from the page, an entry is written away from every controller at once.
        QVERIFY(CDataBase::GetInstance()->ModifyTimeGroup(day));
        // Storing the group again filled the freed slot anew, so the copy in day is out of date
        // and has to be read once more before it goes into the cache.
        QVERIFY(CDataBase::GetInstance()->GetTimeGroup(1, &day));
        HOLIDAY holiday;
        holiday.HOLIDAY_NUMBNER = CDataBase::GetInstance()->GetNewHolidayNo();
        holiday.HOLIDAY_NAME = "New year";
        holiday.START_DATE = holiday.END_DATE = QDate(2027, 1, 1);
        QVERIFY(CDataBase::GetInstance()->ModifyHoliday(holiday));
        QVERIFY(CDataBase::GetInstance()->GetHoliday(holiday.HOLIDAY_NUMBNER, &holiday));
        OrvoClientTestAccess::TimeGroups(client()) = {day};
        OrvoClientTestAccess::Holidays(client()) = {holiday};
        DeviceOperManager::Instance()->SetOneDeviceDoors("15", "1");
        nTasks = TaskCount();
        client().OnDeleteTimeGroup(1, true);
        client().OnDeleteHoliday(holiday.HOLIDAY_NUMBNER, true);
        QCOMPARE(TasksSince(nTasks), QStringList({"29:", "30:"}));
        // The door map stays empty although door 1 of controller 15 was set above: this task is
        // not bound to single doors, unlike the multi-card tasks, whose map names controller and
        // door.
        QVERIFY(DoorMapOfTask(nTasks, OPER_TASK_DOWNLOAD_TIME_GROUP).isEmpty());
        QVERIFY(DoorMapOfTask(nTasks, OPER_TASK_DOWNLOAD_HOLIDAY).isEmpty());
    }

    // Another client deleted a time group or holiday this window lists and
    // gave its slot to one of its own ("Night shift"); the window's delete of
    // its stale entry frees nothing, says so once in a delete's words, and
    // the list shows the other client's entry; nothing goes to the controllers.
    void aStaleEntryDeletedLeavesAnotherClientsInItsSlot_data()
    {
        QTest::addColumn<bool>("bHoliday");
        QTest::newRow("time group") << false;
        QTest::newRow("holiday") << true;
    }
    void aStaleEntryDeletedLeavesAnotherClientsInItsSlot()
    {
        QFETCH(bool, bHoliday);
        CDataBase* pDb = CDataBase::GetInstance();
        // The numbers themselves are not used. Asking for them makes sure the slots exist before
        // number 3 is written directly.
        QVERIFY(pDb->GetNewTimeGroupNo() > 0 && pDb->GetNewHolidayNo() > 0);
        HOLIDAY holiday;
        holiday.HOLIDAY_NUMBNER = 3;
        holiday.HOLIDAY_NAME = "Fair";
        holiday.START_DATE = holiday.END_DATE = QDate(2027, 5, 1);
        QVERIFY(bHoliday ? pDb->ModifyHoliday(holiday) : pDb->ModifyTimeGroup(Group(3, "Day")));
        TIME_GROUP group;
        // Reading the entry back gives the window's copy the state of this first store, which the
        // other client's delete and new entry then leave behind.
        QVERIFY(bHoliday ? pDb->GetHoliday(3, &holiday) : pDb->GetTimeGroup(3, &group));
        OrvoClientTestAccess::TimeGroups(client()).clear();
        OrvoClientTestAccess::Holidays(client()).clear();
        if (bHoliday)
            OrvoClientTestAccess::Holidays(client()) = {holiday};
        else
            OrvoClientTestAccess::TimeGroups(client()) = {group};

        // The other client's delete, then its new entry in the slot freed.
        holiday.HOLIDAY_NAME = "Night shift";
        QVERIFY(bHoliday ? pDb->DeleteHoliday(3) && pDb->ModifyHoliday(holiday)
                         : pDb->DeleteTimeGroup(3) && pDb->ModifyTimeGroup(Group(3, "Night shift")));
        window().Forget();
        const int nTasks = TaskCount();
        if (bHoliday)
            client().OnDeleteHoliday(3, true);
        else
            client().OnDeleteTimeGroup(3, true);

        QCOMPARE(m_db->AdminValue(bHoliday ? "SELECT HOLIDAY_NAME FROM ACM_HOLIDAY WHERE HOLIDAY_NUMBNER = 3"
                                           : "SELECT GROUP_NAME FROM ACM_TIME_GROUP WHERE GROUP_NUMBNER = 3"),
                 QString("Night shift"));
        // Comparing the whole list proves that there is just one prompt. It begins with the name
        // the window had listed, "Day" or "Fair", and not with the "Night shift" now stored.
        QCOMPARE(window().prompts().texts(),
                 QStringList{(bHoliday ? "Fair: " : "Day: ")
                             + Tr(bHoliday ? "Another operator changed or deleted this holiday after the list showed "
                                             "it. Nothing was deleted; the list shows the holiday as it is stored now."
                                           : "Another operator changed or deleted this time group after the list "
                                             "showed it. Nothing was deleted; the list shows the time group as it is "
                                             "stored now.")});
        QCOMPARE(TasksSince(nTasks), QStringList());
        QCOMPARE(bHoliday ? OrvoClientTestAccess::Holidays(client()).at(0).HOLIDAY_NAME
                          : OrvoClientTestAccess::TimeGroups(client()).at(0).GROUP_NAME,
                 QString("Night shift"));
        OrvoClientTestAccess::TimeGroups(client()).clear();
        OrvoClientTestAccess::Holidays(client()).clear();
    }

    // Once an editor found a slot changed by another client, the window shows
    // the slot as stored: a changed entry replaced, a freed one gone, a slot
    // it never listed added. A new entry stored in a slot the window still
    // lists (freed by another client) takes the place of the stale one.
    void theWindowFollowsSlotsAnotherClientChanged()
    {
        CDataBase* pDb = CDataBase::GetInstance();
        QVERIFY(pDb->GetNewTimeGroupNo() > 0);
        QVERIFY(pDb->ModifyTimeGroup(Group(6, "Night")));
        // Frees slot 7 whatever earlier slots put there, so that its reload finds nothing.
        QVERIFY(pDb->DeleteTimeGroup(7));
        QVERIFY(pDb->ModifyTimeGroup(Group(8, "Late")));
        std::vector<TIME_GROUP>& groups = OrvoClientTestAccess::TimeGroups(client());
        // Puts the cache out of step with the database in three ways: 6 is listed under an old
        // name, 7 is listed but free, and 8 is stored but not listed.
        groups = {Group(6, "Day"), Group(7, "Early")};
        for (const int nSlot : {6, 7, 8})
            client().ReloadTimeGroupRecord(nSlot);
        QStringList cached;
        for (const TIME_GROUP& group : groups)
            cached << QString("%1:%2").arg(group.GROUP_NUMBNER).arg(group.GROUP_NAME);
        QCOMPARE(cached, QStringList({"6:Night", "8:Late"}));
        // Slot 8 is new to this window, yet it goes to the page through the same call as the
        // changed slot 6.
        QCOMPARE(window().ArgsOf("ChangeTimeGroupToList"),
                 QList<QVariantList>({{6, "Night", "memo Night", 0, 0}, {8, "Late", "memo Late", 0, 0}}));
        QCOMPARE(window().ArgsOf("RemoveTimeGroupFromList"), QList<QVariantList>({{7}}));

        window().Forget();
        client().AddTimeGroupRecord(Group(6, "Newer"), true);
        // Two entries remain, 8:Late and 6:Newer. A second entry for number 6 would leave it open
        // which of them a lookup finds.
        QCOMPARE(groups.size(), size_t(2));
        QCOMPARE(groups.back().GROUP_NAME, QString("Newer"));
        QVERIFY(window().ArgsOf("AddTimeGroupToList").isEmpty());
        QCOMPARE(window().ArgsOf("ChangeTimeGroupToList"), QList<QVariantList>({{6, "Newer", "memo Newer", 0, 0}}));

        HOLIDAY stale;
        stale.HOLIDAY_NUMBNER = 5;
        stale.HOLIDAY_NAME = "Fair";
        QVERIFY(pDb->GetNewHolidayNo() > 0);
        // Frees slot 5 in the database, while the cache planted next still lists it.
        QVERIFY(pDb->DeleteHoliday(5));
        OrvoClientTestAccess::Holidays(client()) = {stale};
        client().ReloadHolidayRecord(5);
        QVERIFY(OrvoClientTestAccess::Holidays(client()).empty());
        QCOMPARE(window().ArgsOf("RemoveHolidayFromList"), QList<QVariantList>({{5}}));
        // The reload has just removed the entry, so it is planted again to give AddHolidayRecord a
        // stale one to replace.
        OrvoClientTestAccess::Holidays(client()) = {stale};
        stale.HOLIDAY_NAME = "Spring";
        client().AddHolidayRecord(stale, true);
        QCOMPARE(OrvoClientTestAccess::Holidays(client()).size(), size_t(1));
        QCOMPARE(OrvoClientTestAccess::Holidays(client())[0].HOLIDAY_NAME, QString("Spring"));
    }

    void comboCardRowsAndPaging()
    {
        std::vector<COMBOCARD_GROUP>& groups = OrvoClientTestAccess::ComboCards(client());
        groups.clear();
        // ComboCard takes the door and then the controller, and the group's id joins them:
        // ComboCard(2, 15) is "2|15". The ten groups use controllers 100 to 109, so those added
        // later for controller 15 cannot repeat one of them.
        for (int i = 0; i < 10; ++i)
            groups.push_back(ComboCard(i % 4, 100 + i));
        // Puts list 9 on a page of 10, which decides below whether an added group gets a row.
        // Forget then drops the calls this made.
        client().GetPageRecords(9, 10, 1);
        window().Forget();

        // A repeated group is refused and sends nothing.
        QVERIFY(!client().AddMuchCardOpenDoorRecord(ComboCard(0, 100), true));
        QVERIFY(window().Calls().isEmpty());
        // On a shown page of 10 one more still gets its row, the next only the total.
        QVERIFY(client().AddMuchCardOpenDoorRecord(ComboCard(2, 15), true));
        QVERIFY(client().AddMuchCardOpenDoorRecord(ComboCard(3, 15), true));
        QCOMPARE(window().Calls(),
                 QStringList({"SetListTotalNumNoPageIndex(9, 11, 1)", "AddMuchCardOpenDoorToList(2|15, 15, 127.0.0.2, "
                                                                      "Door, 2, 0)",
                              "SetListTotalNumNoPageIndex(9, 12, 1)"}));

        COMBOCARD_GROUP changed = ComboCard(2, 15);
        changed.ENABLE = false;
        client().ModifyMuchCardOpenDoorRecord(changed);
        // Index 10 is the eleventh entry, the first group added after the ten; the refused repeat
        // took no place.
        QCOMPARE(groups[10].ENABLE, false);
        // The last argument runs against ENABLE: it is 1 for the group just switched off and 0 in
        // the row of the enabled group above.
        QCOMPARE(window().ArgsOf("ChangeMuchCardOpenDoorToList").last().last().toInt(), 1);
        client().SetMuchCardOpenDoorStatus("2|15", true);
        QCOMPARE(groups[10].ENABLE, true);
        QCOMPARE(client().FindDoorByDevAndNo(" ", "1"), nullptr);
    }

    void comboCardStatusAndDeletionWaitForTheDatabase()
    {
        OrvoClientTestAccess::DeviceCache(client()) = {Controller(15, "127.0.0.2")};
        // The group's door as stored: the window reads its group again after a switch.
        QCOMPARE(m_db.Clear({"ACM_DEV_CONTROL", "ACM_DEV_DOOR", "ACM_COMBOCARD_PERSON"}), QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP, ENABLE) VALUES (15, '127.0.0.2', 1)"),
                 QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_DEV_DOOR (DEVICE_CODE, DOOR_CODE, DOOR_NAME, DOOR_INDEX, ENABLE) "
                                 "VALUES (15, 2, 'Door', 2, 1)"),
                 QString());
        // A failed check returns from the slot at once, and init does not clear these two tables;
        // the guard removes the controller and its door on every way out.
        const auto cleared = qScopeGuard([this] { m_db.Clear({"ACM_DEV_CONTROL", "ACM_DEV_DOOR"}); });
        COMBOCARD_GROUP group = ComboCard(2, 15);
        QVERIFY(CDataBase::GetInstance()->AddMuchCardOpenDoor(group));
        OrvoClientTestAccess::ComboCards(client()) = {group};

        Refuse("ACM_COMBOCARD_GROUP", "UPDATE");
        int nTasks = TaskCount();
        client().OnModifyMuchCardOpenDoorStatus("2|15", 0);
        QCOMPARE(OrvoClientTestAccess::ComboCards(client())[0].ENABLE, true);
        QCOMPARE(window().prompts().boxes.size(), 1);
        QCOMPARE(TasksSince(nTasks), QStringList());
        m_db->AdminExec("DROP TRIGGER refuse_change");
        // Disabling and enabling both write this one group to its own controller's door.
        client().OnModifyMuchCardOpenDoorStatus("2|15", 0);
        QCOMPARE(OrvoClientTestAccess::ComboCards(client())[0].ENABLE, false);
        QCOMPARE(m_db->AdminValue("SELECT ENABLE FROM ACM_COMBOCARD_GROUP WHERE GROUP_ID = '2|15'"), QString("0"));
        client().OnModifyMuchCardOpenDoorStatus("2|15", 1);
        // nTasks still dates from before the refused switch, so two tasks in all mean one for each
        // accepted switch and none for the refusal.
        QCOMPARE(TasksSince(nTasks), QStringList({"31:2", "31:2"}));
        for (const int n : TaskIndexesSince(nTasks))
            QCOMPARE(DeviceOperManager::Instance()->GetTaskDoorMap(n), (QMap<int, QString>{{15, "2"}}));

        window().Forget();
        Refuse("ACM_COMBOCARD_GROUP", "DELETE");
        client().OnDeleteMuchCardOpenDoor("2|15", false);
        QCOMPARE(OrvoClientTestAccess::ComboCards(client()).size(), size_t(1));
        // The list has not become shorter, so no new total may go to the page.
        QVERIFY(window().CallsOf("SetListTotalNumNoPageIndex").isEmpty());
        m_db->AdminExec("DROP TRIGGER refuse_change");
        // A member the database keeps keeps the whole group, as the window does.
        COMBOCARD_GROUP withMember = group;
        withMember.SMALLGROUP_PERSONS[0].push_back(COMBOCARD_PERSON{QString(), 1, "00001234", QString(), QString(), 1});
        QVERIFY(CDataBase::GetInstance()->ModifyMuchCardOpenDoor(withMember));
        // Only the member's row refuses now; the group's own row could be deleted. Both must still
        // be there afterwards, so the two deletes have to succeed or fail together.
        Refuse("ACM_COMBOCARD_PERSON", "DELETE");
        // Prompts are counted from here, so one shown for the refused deletion before does not
        // matter.
        const qsizetype nBoxes = window().prompts().boxes.size();
        client().OnDeleteMuchCardOpenDoor("2|15", false);
        QCOMPARE(OrvoClientTestAccess::ComboCards(client()).size(), size_t(1));
        QCOMPARE(m_db->AdminColumn("SELECT GROUP_ID FROM ACM_COMBOCARD_GROUP"), QStringList{"2|15"});
        QCOMPARE(m_db->AdminColumn("SELECT CARDID FROM ACM_COMBOCARD_PERSON"), QStringList{"00001234"});
        QCOMPARE(window().prompts().boxes.size(), nBoxes + 1);
        m_db->AdminExec("DROP TRIGGER refuse_change");
        // Counted anew, because the two switches above have already queued tasks.
        nTasks = TaskCount();
        client().OnDeleteMuchCardOpenDoor("2|15", false);
        QVERIFY(OrvoClientTestAccess::ComboCards(client()).empty());
        QCOMPARE(window().CallsOf("SetListTotalNumNoPageIndex").size(), 1);
        QCOMPARE(TasksSince(nTasks), QStringList());

        // Deleted from the page, the group is first written away from its controller.
        QVERIFY(CDataBase::GetInstance()->AddMuchCardOpenDoor(group));
        OrvoClientTestAccess::ComboCards(client()) = {group};
        client().OnDeleteMuchCardOpenDoor("2|15", true);
        // The count was taken before both deletions: the one with false added nothing, so the
        // single task comes from the one with true.
        QCOMPARE(TasksSince(nTasks), QStringList({"31:2"}));
        // The map names door 2 of controller 15 alone, so no other controller is written to when
        // this group goes.
        QCOMPARE(DoorMapOfTask(nTasks, OPER_TASK_DOWNLOAD_COMBO_CARD), (QMap<int, QString>{{15, "2"}}));
    }
};

QTEST_MAIN(TestMainServices)
#include "tst_main_services.moc"
