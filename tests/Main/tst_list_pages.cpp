// One page of a list of the main window, from what the window holds (the
// attendance days: from the database, a page at a time): the page
// arithmetic of the register lists (the page moves back to the last one with
// entries) and of the record lists (a page past the end is empty), the order in
// which rows, total and "OnClearAllCheck" reach the page, and the rows of the
// door-record, alarm, attendance and statistics lists.

#include "ListWindow.h"
#include "SharedDbFixture.h"

#include "Language.h"

#include <QtTest>

namespace {

// Expected texts are looked up by key instead of being spelled out, so the comparisons hold in
// whatever language the lookup returns.
QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

// The id drives every varying field: DoorRecord(1) is "Name 1", card "C1", swiped at 08:00:01,
// which is the time the row tests expect. A higher id is a later swipe. Area, open type and alarm
// fields are left for the test to set.
ACCESS_CARDEVENT DoorRecord(int nId)
{
    ACCESS_CARDEVENT record;
    record.ID = nId;
    record.SWIPE_NAME = QString("Name %1").arg(nId);
    record.CARD_NUMBER = QString("C%1").arg(nId);
    record.CHANNEL_NAME = "D";
    record.SWIPE_TIME = QDateTime(QDate(2026, 3, 2), QTime(8, 0)).addSecs(nId);
    return record;
}

}  // namespace

// One window and one database serve the whole run, so caches, page index and rows per page carry
// over from test to test. Each test that checks rows therefore fills its own list before it calls
// GetPageRecords, and then reads the calls the window recorded.
class TestListPages : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    // Set up by StartSharedWindow in initTestCase and given up through StopSharedWindow in
    // cleanupTestCase. window() and client() dereference it unchecked, so they may be used only
    // between those two.
    std::unique_ptr<ListWindow> m_window;

    ListWindow& window() { return *m_window; }
    OrvoClient& client() { return m_window->client(); }

    // Fills the person cache directly and lets a search with empty criteria list it. Forget comes
    // last, so that whatever the search sent to the window is not counted among the calls of the
    // page request under test.
    void ShowPersons(int nCount)
    {
        std::vector<STAFF>& persons = OrvoClientTestAccess::PersonCache(client());
        persons.clear();
        // Codes are padded to two digits (P01 to P23), so their order as text equals their order
        // as numbers and a test can name the first code of a page.
        for (int i = 1; i <= nCount; ++i)
            persons.push_back(Person(QString("P%1").arg(i, 2, 10, QChar('0')), "Name"));
        client().OnSearchStaffByIdOrName("", "", "", "", "");
        window().Forget();
    }

    // Person-days stored as a build leaves them (person, name, day, type,
    // check-in time, result and lateness, check-out time, result, early leave
    // and overtime), then listed by a query of 2 and 3 March 2026.
    void ListAttendanceDays(const QStringList& values)
    {
        // Both database calls are expected to give back an empty string. A failing QCOMPARE
        // returns from this helper only: the test is marked as failed, but its remaining lines
        // still run.
        QCOMPARE(m_db.Clear({"ACM_ATTENDANCE_PERSON_RECORD"}), QString());
        // Each entry of values must be a complete bracketed tuple with twelve values in this
        // column order, since the entries are only joined with commas.
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_ATTENDANCE_PERSON_RECORD (PERSON_CODE, PERSON_NAME, OWNER_DEP, "
                                 "CHECK_DATE, ATT_TYPE, CHECKIN_TIME, CHECKIN_RESULT, CHECKIN_LATETIME, CHECKOUT_TIME, "
                                 "CHECKOUT_RESULT, CHECKOUT_EARLYTIME, CHECKOUT_OVERTIME) VALUES "
                                 + values.join(',')),
                 QString());
        client().QueryAttendanceRecord("", "", "2026-03-02", "2026-03-03", "");
        window().Forget();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(StartSharedWindow(m_db, m_window, "list_pages"));
    }
    void cleanupTestCase()
    {
        StopSharedWindow(m_db, m_window);
    }
    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        // QtTest runs init before each test function and again before each data row, so a row
        // never sees the calls recorded for the one before it.
        window().Forget();
    }

    void aRegisterPageBeyondTheEndShowsTheLastOne()
    {
        // 23 persons at 10 a page make three pages, the last holding P21 to P23. Asking for page 5
        // must therefore end on page 3.
        ShowPersons(23);
        client().GetPageRecords(6, 10, 5);
        // Rows first, then the total with the page, then the ticks are cleared.
        const QStringList calls = window().Calls();
        // Three rows, one total and one clearing of the ticks. The size is checked first because
        // the lines below index into the list.
        QCOMPARE(calls.size(), 5);
        QVERIFY(calls[0].startsWith("AddStaffToList(P21,"));
        QVERIFY(calls[2].startsWith("AddStaffToList(P23,"));
        QCOMPARE(calls[3], QString("SetListTotalNumNoPageIndex(6, 23, 3)"));
        QCOMPARE(calls[4], QString("OnClearAllCheck(6)"));
        QCOMPARE(OrvoClientTestAccess::StaffPage(client()).nPage, 3);
        QCOMPARE(OrvoClientTestAccess::StaffPage(client()).nRows, 3);
        // The client remembers the corrected page, not the 5 it was asked for.
        QCOMPARE(OrvoClientTestAccess::PageIdx(client()), 3);
        QCOMPARE(OrvoClientTestAccess::RowsPerPage(client()), 10);
    }

    // With no entries there is no last page to go back to, so page 4 becomes 1 and not 0. The
    // total of 0 is still sent.
    void anEmptyRegisterListSendsTheTotalOnPageOne()
    {
        ShowPersons(0);
        client().GetPageRecords(6, 10, 4);
        QCOMPARE(window().Calls(), QStringList({"SetListTotalNumNoPageIndex(6, 0, 1)", "OnClearAllCheck(6)"}));
    }

    void aRecordPageBeyondTheLoadedRowsIsEmpty()
    {
        std::vector<ACCESS_CARDEVENT>& records = OrvoClientTestAccess::DoorRecords(client());
        records.clear();
        // Ids run from 100 down to 51, so the latest swipe comes first.
        for (int i = 0; i < 50; ++i)
            records.push_back(DoorRecord(100 - i));
        // 50 records at 20 a page fill pages of 20, 20 and 10; page 4 would start at index 60.
        // Unlike a register list, this one sends no total and keeps the requested page 4 as its
        // index.
        client().GetPageRecords(1, 20, 4);
        QCOMPARE(window().Calls(), QStringList{"OnClearAllCheck(1)"});
        QCOMPARE(OrvoClientTestAccess::PageIdx(client()), 4);
    }

    void pageZeroIsPageOne_data()
    {
        QTest::addColumn<int>("nType");
        QTest::addColumn<int>("nPage");
        QTest::newRow("door records, 0") << 1 << 0;
        QTest::newRow("door records, -3") << 1 << -3;
        QTest::newRow("persons, 0") << 6 << 0;
    }

    // Both lists get three entries whichever type the row asks for. At two a page, page one has
    // two rows and page two only one, so a count of two tells them apart.
    void pageZeroIsPageOne()
    {
        QFETCH(int, nType);
        QFETCH(int, nPage);
        ShowPersons(3);
        std::vector<ACCESS_CARDEVENT>& records = OrvoClientTestAccess::DoorRecords(client());
        records = {DoorRecord(3), DoorRecord(2), DoorRecord(1)};
        client().GetPageRecords(nType, 2, nPage);
        QCOMPARE(OrvoClientTestAccess::PageIdx(client()), 1);
        QCOMPARE(window().CallsOf({"AddStaffToList", "AddDoorRecordToList"}).size(), 2);
    }

    // For these types no row and no total reaches the window, yet the requested page and page size
    // are still stored unchanged.
    void listsWithoutPagesOnlyClearTheTicks_data()
    {
        QTest::addColumn<int>("nType");
        for (int nType : {3, 4, 8, 12})
            QTest::addRow("type %d", nType) << nType;
    }

    void listsWithoutPagesOnlyClearTheTicks()
    {
        QFETCH(int, nType);
        client().GetPageRecords(nType, 17, 6);
        QCOMPARE(window().Calls(), QStringList{QStringLiteral("OnClearAllCheck(%1)").arg(nType)});
        QCOMPARE(OrvoClientTestAccess::RowsPerPage(client()), 17);
        QCOMPARE(OrvoClientTestAccess::PageIdx(client()), 6);
    }

    void attendanceRowsCarryThePagesFirstNumber()
    {
        QStringList days;
        for (int i = 1; i <= 30; ++i)
            days << QString("('P%1', 'Name', '', '2026-03-02', 1, '', 0, 0, '', 0, 0, 0)").arg(i, 2, 10, QChar('0'));
        ListAttendanceDays(days);
        // Page 2 at 14 a page starts at (2 - 1) * 14 + 1 = 15 and ends at 28, hence P15 to P28.
        client().GetPageRecords(10, 14, 2);
        const QList<QVariantList> rows = window().ArgsOf("AddAttendanceRecordToList");
        QCOMPARE(rows.size(), 14);
        QCOMPARE(rows.first()[2].toString(), QString("P15"));
        QCOMPARE(rows.last()[2].toString(), QString("P28"));
        // The first argument is the number of the page's first row, repeated in each call; it is
        // not the row's own number.
        for (const QVariantList& row : rows)
            QCOMPARE(row[0].toInt(), 15);
    }

    void aRightWhosePersonIsGoneCountsButShowsNothing()
    {
        std::vector<STAFF>& persons = OrvoClientTestAccess::PersonCache(client());
        persons = {Person("P1", "Ann"), Person("P3", "Cid")};
        for (STAFF& staff : persons) {
            staff.DOOR_RIGHT_DOOR = "00FFFFFF:15:8";
            staff.RIGHT_DOOR_NAMES = "Front";
        }
        client().OnSearchRightByIdOrName("", "", "", "", "", "", "");
        // P2 left the cache after it was listed.
        QList<QString> ids = OrvoClientTestAccess::RightIds(client());
        QCOMPARE(ids, QList<QString>({"P1", "P3"}));
        // P2 is added straight to the rights list and was never in the person cache, which gives
        // the same state as a person removed after listing. The page then counts three rows but
        // sends only P1 and P3.
        client().AddStaffRightRow(Person("P2", "Bob"), "Back", true);
        window().Forget();
        client().GetPageRecords(7, 10, 1);
        QCOMPARE(window().CallsOf("AddStaffRightToList").size(), 2);
        QCOMPARE(OrvoClientTestAccess::RightPage(client()).nRows, 3);
    }

    void doorRecordRow_data()
    {
        QTest::addColumn<QString>("strName");
        QTest::addColumn<QString>("strArea");  // as the database hands it over: doubled
        QTest::addColumn<int>("nOpenType");
        QTest::addColumn<int>("nResult");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedPlace");
        QTest::addColumn<QString>("expectedMethod");
        // The literal "A\\\\B" holds two backslashes in memory and is shown with one. Area and
        // channel name are joined by a backslash. A result of 0 follows the method text without a
        // comma.
        QTest::newRow("card, opened") << "Ann" << "A\\\\B" << 2 << 0 << "Ann" << "A\\B\\D"
                                      << Tr("Open door by card.") + Tr("result  0x0");
        // A name of "()" is shown as empty, and an area of one space counts as no area, so the
        // place is the channel name alone. Result 16 is written in hex as 0x10, after the failure
        // text.
        QTest::newRow("no area, empty name") << "()" << " " << 2 << 16 << "" << "D"
                                             << Tr("Open door by card.") + Tr("failure") + "," + Tr("result  0x10");
        // Result 352 (0x160) overrides the open type: type 2 would otherwise read as opened by
        // card.
        QTest::newRow("opened from the prompt") << "Ann" << "" << 2 << 352 << "Ann" << "D"
                                                << Tr("Open door by remote request.") + "," + Tr("result  0x160");
        // Result 353 is 0x161, but the expected text for it is the one for 0x60.
        QTest::newRow("remote request declined") << "Ann" << "" << 5 << 353 << "Ann" << "D"
                                                 << Tr("Open door by remote request.") + "," + Tr("result  0x60");
        QTest::newRow("method without a text") << "Ann" << "" << 9 << 25 << "Ann" << "D" << Tr("result  0x19");
    }

    void doorRecordRow()
    {
        QFETCH(QString, strName);
        QFETCH(QString, strArea);
        QFETCH(int, nOpenType);
        QFETCH(int, nResult);
        QFETCH(QString, expectedName);
        QFETCH(QString, expectedPlace);
        QFETCH(QString, expectedMethod);
        ACCESS_CARDEVENT record = DoorRecord(1);
        record.SWIPE_NAME = strName;
        record.MEMO = strArea;
        record.OWNER_NAME = "HQ\\\\Sales";
        record.OPEN_TYPE = nOpenType;
        record.OPEN_RESULT = nResult;
        OrvoClientTestAccess::DoorRecords(client()) = {record};
        client().GetPageRecords(1, 20, 1);
        // value(0) gives an empty list if no row was sent, so the comparison fails instead of
        // reading past the end.
        const QVariantList row = window().ArgsOf("AddDoorRecordToList").value(0);
        QCOMPARE(row, QVariantList({1, expectedName, "C1", "HQ\\Sales", "2026-03-02 08:00:01", expectedPlace,
                                    expectedMethod}));
    }

    // The place is normally the area, but types 7 and 19 show the device name instead. Type 24
    // appends the result to the area, and type 30 has no text of its own but still shows its
    // place.
    void alarmRow_data()
    {
        QTest::addColumn<int>("nType");
        QTest::addColumn<QString>("strArea");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<QString>("expectedPlace");
        QTest::newRow("duress") << 3 << "Hall" << Tr("Duress") << "Hall";
        QTest::newRow("chassis: the controller") << 7 << "Hall" << Tr("ChassisIntruded") << "127.0.0.2";
        QTest::newRow("reader chassis ended") << 19 << "Hall" << Tr("ReaderChassisIntrudedEnd") << "127.0.0.2";
        QTest::newRow("offline, no area") << 16 << "" << Tr("device offline!") << "";
        QTest::newRow("blacklist with its result") << 24 << "Hall" << Tr("BlacklistCard")
                                                   << "Hall," + Tr("failure") + "," + Tr("result  0x10");
        QTest::newRow("other kind") << 30 << "A\\\\B" << "" << "A\\B";
    }

    void alarmRow()
    {
        QFETCH(int, nType);
        QFETCH(QString, strArea);
        QFETCH(QString, expectedText);
        QFETCH(QString, expectedPlace);
        ACCESS_CARDEVENT alarm = DoorRecord(1);
        alarm.ALARM_TYPE = nType;
        // Set for each data row, though only type 24 shows it, as 0x10.
        alarm.ALARM_STAT = 16;
        alarm.MEMO = strArea;
        alarm.DEVICE_NAME = "127.0.0.2";
        OrvoClientTestAccess::Alarms(client()) = {alarm};
        client().GetPageRecords(2, 20, 1);
        QCOMPARE(window().ArgsOf("AddAlarmRecordToList").value(0),
                 QVariantList({1, "D", expectedText, "2026-03-02 08:00:01", expectedPlace}));
    }

    // Minutes are split into hours and minutes and zero parts are dropped: 65 gives 1 hour 5
    // minutes, 120 gives 2 hours, 1 gives 1 minute and 0 an empty text. The second day is absent
    // at the start, so its 65 minutes of lateness are not shown.
    void attendanceRow()
    {
        // A late day with overtime; a day without a day type, absent at the
        // start and leaving early.
        ListAttendanceDays({"('P1', 'Ann', 'HQ\\\\Sales', '2026-03-02', 1, '09:05:01', 1, 65, '18:31:30', 3, 0, 1)",
                            "('P1', 'Ann', 'HQ\\\\Sales', '2026-03-03', 0, '09:05:01', 2, 65, '18:31:30', 1, 120, 0)"});
        client().GetPageRecords(10, 20, 1);
        const QList<QVariantList> rows = window().ArgsOf("AddAttendanceRecordToList");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], QVariantList({1, "Ann", "P1", "HQ\\Sales", "2026-03-02 Mon",
                                        TranslateToQString("Attendance Type1"), "09:05:01", Tr("Late Check"),
                                        "1" + Tr("hours") + "5" + Tr("minute"), "18:31:30", Tr("Overtime"), "",
                                        "1" + Tr("minute")}));
        // Columns 5 to 12 run from the day type to the overtime; the columns before them are
        // already covered by the first row.
        QCOMPARE(rows[1].mid(5, 8), QVariantList({"", "09:05:01", Tr("Absent Work"), "", "18:31:30",
                                                  Tr("leave early"), "2" + Tr("hours"), ""}));
    }

    // Away days are stored as a count of halves: 1 is shown as 0.5 and 4 as 2. Lateness of 45
    // shows as minutes, while 0 leaves the column empty.
    void statisticsRowShowsHalfDays()
    {
        ATTENDANCE_STATISTICS one;
        one.PERSON_NAME = "Ann";
        one.PERSON_CODE = "P1";
        one.WORK_DAYS = 21;
        one.AllAwayDays = 1;
        one.AllLateTime = 45;
        one.AllCounts = 20;
        ATTENDANCE_STATISTICS two = one;
        two.AllAwayDays = 4;
        two.AllLateTime = 0;
        OrvoClientTestAccess::AttendanceStatistics(client()) = {one, two};
        client().GetPageRecords(11, 20, 1);
        const QList<QVariantList> rows = window().ArgsOf("AddAttendanceStRecordToList");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].size(), 12);
        QCOMPARE(rows[0][4].toString(), QString("21"));
        QCOMPARE(rows[0][5].toString(), "45" + Tr("minute"));
        QCOMPARE(rows[0][7].toString(), QString("0.5"));
        QCOMPARE(rows[1][5].toString(), QString());
        QCOMPARE(rows[1][7].toString(), QString("2"));
        QCOMPARE(rows[1][9].toString(), QString("20"));
    }
};

// Supplies main with an application object and runs the private slots. The moc include after it is
// needed because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestListPages)
#include "tst_list_pages.moc"
