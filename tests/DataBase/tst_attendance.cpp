// Attendance against the real server: the rules row, person-days stored in
// batches, and a week of swipes of three persons turned into person-days and
// statistics.

#include "DbTestFixture.h"

#include <QtTest>

namespace {

// Monday 2 to Sunday 8 March 2026.
const QDate kMonday(2026, 3, 2);

// Both ends of the range are full date-times, from "2026-03-02 00:00:00" to "2026-03-08 23:59:59",
// so swipes of the whole of Sunday fall inside it. An end without its time of day is refused by
// the build, as the last test shows.
RECORD_QUERY_CONDITION Week()
{
    RECORD_QUERY_CONDITION condition;
    condition.strStartTime = kMonday.toString("yyyy-MM-dd") + " 00:00:00";
    condition.strEndTime = kMonday.addDays(6).toString("yyyy-MM-dd") + " 23:59:59";
    return condition;
}

// A person-day without swipes or results; a test fills in what it needs. The department carries
// doubled backslashes, the form the database object takes and gives back, while the table holds
// single ones.
ATTENDANCE_PERSON_RECORD PersonDay(const QString& strCode, const QDate& day, int nType)
{
    ATTENDANCE_PERSON_RECORD record;
    record.PERSON_CODE = strCode;
    record.PERSON_NAME = "Name " + strCode;
    record.OWNER_DEP = "HQ\\\\Sales";
    record.CHECK_DATE = day.toString("yyyy-MM-dd");
    record.ATT_TYPE = nType;
    return record;
}

}  // namespace

// Qt Test runs the slots in the order they are declared, with init() before each test and each
// data row. The rules row is not reset between tests, so the test of the seeded rules has to stay
// ahead of those that change it.
class TestAttendance : public QObject
{
    Q_OBJECT

private:
    // Made in initTestCase() and deleted in cleanupTestCase(), also when there is no server; m_pDb
    // then stays null, and no test body may reach it.
    DbTestFixture* m_pFx = nullptr;
    CDataBase* m_pDb = nullptr;

    // Runs SQL through the fixture and not through m_pDb, so tables can be prepared and broken
    // independently of the code under test. An empty result means success, hence the comparisons
    // with QString().
    QString Admin(const QString& strSql) { return m_pFx->AdminExec(strSql); }
    // The argument is everything after FROM, so a table name may be followed by a WHERE clause.
    int Count(const QString& strSql) { return m_pFx->AdminValue("SELECT COUNT(*) FROM " + strSql).toInt(); }

    // The defaults make an active person who takes part in attendance. strDept comes with single
    // backslashes; they are doubled here because the server reads a doubled one in an SQL literal
    // as one. A failed check ends only this helper, not the test that called it.
    void AddPerson(const QString& strCode, const QString& strName, const QString& strDept, int nStatus = 1,
                   int nAttStatus = 0)
    {
        QCOMPARE(Admin(QString("INSERT INTO acm_owner (OWNER_CODE, OWNER_Name, DEPT_FULL_NAME, STATUS, ATTSTATUS) "
                               "VALUES ('%1', '%2', '%3', %4, %5)")
                           .arg(strCode, strName, QString(strDept).replace("\\", "\\\\"))
                           .arg(nStatus)
                           .arg(nAttStatus)),
                 QString());
    }

    // A swipe at an attendance reader, as the door-record store leaves it.
    void AddSwipes(const QString& strCode, const QDate& day, const QStringList& times)
    {
        // Times are given as "hh:mm" and get zero seconds, so "08:25" comes back from a build as
        // "08:25:00". The person is known by SWIPE_CODE; a code without a person row, such as
        // P999, can be stored too.
        std::vector<ACCESS_CARDEVENT> events;
        for (const QString& strTime : times) {
            ACCESS_CARDEVENT event;
            event.DEVICE_CODE = 1;
            event.UNIT_SEQ = 1;
            event.CARD_NUMBER = "C" + strCode;
            event.SWIPE_CODE = strCode;
            event.SWIPE_NAME = "Name " + strCode;
            event.SWIPE_TIME = QDateTime(day, QTime::fromString(strTime, "hh:mm"));
            event.EVENT_STATUS = 1;
            event.ATTENDANCE_FLAG = 1;
            events.push_back(event);
        }
        QVERIFY2(m_pDb->AddOpenDoorRecords(events), qPrintable(m_pDb->GetLastError()));
    }

    void SetWeekendRule(const QString& strSatSun)
    {
        // The rules are read first and written back whole, so the other rules keep their values;
        // this needs a rules row to exist. The first character is for Saturday, the second for
        // Sunday: 0 gives no person-day, 1 a workday, 2 weekend overtime.
        ATTENDANCE_PARAMETER rules;
        QVERIFY(m_pDb->GetAttendanceParameter(&rules));
        rules.SATSUNATT = strSatSun;
        QVERIFY2(m_pDb->SetAttendanceParameter(rules), qPrintable(m_pDb->GetLastError()));
    }

private slots:
    void initTestCase()
    {
        // Without a server this returns before Start() and leaves the skipping to init(), so each
        // test is reported as skipped instead of failing here.
        m_pFx = new DbTestFixture("attendance");
        if (!m_pFx->server.available())
            return;
        m_pDb = m_pFx->Start();
        QVERIFY2(m_pDb->GetLastError().isEmpty(), qPrintable(m_pDb->GetLastError()));
    }
    void cleanupTestCase() { delete m_pFx; }

    void init()
    {
        // This comes before the deletes because they need the server. Persons, swipes, person-days
        // and holidays are emptied for each test; the table of rules is left out on purpose of the
        // list below, and a test that depends on a rule sets it itself.
        REQUIRE_TEST_DB(m_pFx->server);
        for (const char* szTable : {"acm_owner", "ACM_RECORD", "ACM_ATTENDANCE_RECORD",
                                    "ACM_ATTENDANCE_PERSON_RECORD", "ACM_HOLIDAY"})
            QCOMPARE(Admin(QString("DELETE FROM %1").arg(szTable)), QString());
    }

    void rulesReadFromTheirColumns()
    {
        // These are the values the fresh database is seeded with, so no earlier test may have
        // saved other rules.
        ATTENDANCE_PARAMETER rules;
        QVERIFY(m_pDb->GetAttendanceParameter(&rules));
        QCOMPARE(rules.LATENUMBERISLATE, 10);
        QCOMPARE(rules.LATENUMBERISAWAY, 60);
        QCOMPARE(rules.NUMBERISOVER, 60);
        QCOMPARE(rules.CARDEVENTNUMBER, 2);
        QCOMPARE(rules.WORKTIME1, QString("08:30"));
        QCOMPARE(rules.OFFWORKTIME1, QString("17:30"));
        QCOMPARE(rules.WORKTIME2, QString("00:00"));
        QCOMPARE(rules.SATSUNATT, QString("22"));

        // Four swipes a day are four, not the seeded two.
        QCOMPARE(Admin("UPDATE ACM_ATTENDANCE_TIMEGROUP_INFO SET CARDEVENTNUMBER = 4"), QString());
        // The column was changed behind the database object's back, so this read has to go to the
        // table again; a value kept from the first read would still be 2.
        QVERIFY(m_pDb->GetAttendanceParameter(&rules));
        QCOMPARE(rules.CARDEVENTNUMBER, 4);
        // The new values differ from both the seeded ones and the 4 set above, so a field that is
        // not written, or is read from another column, shows up in the comparison.
        rules.CARDEVENTNUMBER = 3;
        rules.LATENUMBERISLATE = 15;
        rules.WORKTIME2 = "13:00";
        QVERIFY(m_pDb->SetAttendanceParameter(rules));
        ATTENDANCE_PARAMETER again;
        QVERIFY(m_pDb->GetAttendanceParameter(&again));
        QCOMPARE(again.CARDEVENTNUMBER, 3);
        QCOMPARE(again.LATENUMBERISLATE, 15);
        QCOMPARE(again.WORKTIME2, QString("13:00"));
    }

    void rulesRowInsertedWhenMissing_data()
    {
        // An empty string stands for no other row. The second case makes sure that a row of code 2
        // is neither read nor updated in place of the missing row of code 1.
        QTest::addColumn<QString>("strOtherRow");
        QTest::newRow("empty table") << QString();
        QTest::newRow("only a row of another code") << QString("2");
    }
    void rulesRowInsertedWhenMissing()
    {
        QFETCH(QString, strOtherRow);
        QCOMPARE(Admin("DELETE FROM ACM_ATTENDANCE_TIMEGROUP_INFO"), QString());
        if (!strOtherRow.isEmpty())
            QCOMPARE(Admin("INSERT INTO ACM_ATTENDANCE_TIMEGROUP_INFO (ATTENDANCE_CODE) VALUES ('2')"), QString());

        // A read that finds no row must return false and leave the caller's record as it was; the
        // marker text would be lost if the record were cleared first.
        ATTENDANCE_PARAMETER unchanged;
        unchanged.SATSUNATT = "untouched";
        QVERIFY(!m_pDb->GetAttendanceParameter(&unchanged));
        QCOMPARE(unchanged.SATSUNATT, QString("untouched"));

        ATTENDANCE_PARAMETER rules;
        rules.LATENUMBERISLATE = 7;
        rules.CARDEVENTNUMBER = 2;
        rules.WORKTIME1 = "09:00";
        rules.OFFWORKTIME1 = "18:00";
        rules.SATSUNATT = "10";
        QVERIFY(m_pDb->SetAttendanceParameter(rules));
        // The first save finds no row and has to insert it, the second has to update that same
        // row: one row of code 1 remains, and it reads back 8, not 7. The count names the code
        // because the second case also has a row of code 2.
        rules.LATENUMBERISLATE = 8;
        QVERIFY(m_pDb->SetAttendanceParameter(rules));
        QCOMPARE(Count("ACM_ATTENDANCE_TIMEGROUP_INFO WHERE ATTENDANCE_CODE = '1'"), 1);

        ATTENDANCE_PARAMETER read;
        QVERIFY(m_pDb->GetAttendanceParameter(&read));
        QCOMPARE(read.LATENUMBERISLATE, 8);
        QCOMPARE(read.WORKTIME1, QString("09:00"));
        QCOMPARE(read.SATSUNATT, QString("10"));
    }

    void personDaysStoredInBatches()
    {
        // Each fifth record has type 0, a day without attendance, and is left out: of 2500 records
        // 500 are dropped and 2000 stored. The codes run from P0000 to P2499, so no two records
        // share a person and day.
        std::vector<ATTENDANCE_PERSON_RECORD> records;
        for (int i = 0; i < 2500; ++i)
            records.push_back(PersonDay(QString("P%1").arg(i, 4, 10, QChar('0')), kMonday, i % 5 == 4 ? 0 : 1));
        QVERIFY2(m_pDb->AddAttendancePersonRecords(&records), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(Count("ACM_ATTENDANCE_PERSON_RECORD"), 2000);
        // Stored with single backslashes.
        QCOMPARE(m_pFx->AdminValue("SELECT DISTINCT OWNER_DEP FROM ACM_ATTENDANCE_PERSON_RECORD"), QString("HQ\\Sales"));
    }

    void onePersonDayIsAddedOrRewritten()
    {
        ATTENDANCE_PERSON_RECORD day = PersonDay("P1", kMonday, 1);
        day.CARD_NUMBER = "1001";
        day.CHECKIN_TIME = "08:40:00";
        day.CHECKIN_RESULT = 1;
        day.CHECKIN_LATETIME = 10;
        QVERIFY2(m_pDb->SaveAttendancePersonRecord(day), qPrintable(m_pDb->GetLastError()));
        // A second person on the same day, to show that rewriting P1 leaves other rows alone: the
        // count stays 2 after the second save.
        QVERIFY(m_pDb->SaveAttendancePersonRecord(PersonDay("P2", kMonday, 1)));
        // CONCAT_WS skips NULL values, so the empty field in the expected "10||1" also tells that
        // a missing check-out time is stored as an empty string. The last field is 1 when the row
        // has an operation time.
        const QString strRow = "SELECT CONCAT_WS('|', CARD_NUMBER, OWNER_DEP, ATT_TYPE, CHECKIN_TIME, CHECKIN_RESULT, "
                               "CHECKIN_LATETIME, CHECKOUT_TIME, OPERATE_TIME IS NOT NULL) "
                               "FROM ACM_ATTENDANCE_PERSON_RECORD WHERE PERSON_CODE = 'P1'";
        QCOMPARE(m_pFx->AdminValue(strRow), QString("1001|HQ\\Sales|1|08:40:00|1|10||1"));

        // The same person and day again: its row takes the new values.
        day.CHECKIN_TIME = "08:20:00";
        // Going back from 1 and 10 to zero matters here: a save that wrote only non-zero values
        // would leave the old lateness in the row.
        day.CHECKIN_RESULT = 0;
        day.CHECKIN_LATETIME = 0;
        day.CHECKOUT_TIME = "17:35:00";
        QVERIFY2(m_pDb->SaveAttendancePersonRecord(day), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_pFx->AdminValue(strRow), QString("1001|HQ\\Sales|1|08:20:00|0|0|17:35:00|1"));
        QCOMPARE(Count("ACM_ATTENDANCE_PERSON_RECORD"), 2);

        // A day without attendance is not stored.
        QVERIFY(m_pDb->SaveAttendancePersonRecord(PersonDay("P3", kMonday, 0)));
        QCOMPARE(Count("ACM_ATTENDANCE_PERSON_RECORD"), 2);
    }

    // One refused person-day is reported and costs only itself: the rest of its
    // batch and the later batches are stored.
    void failedPersonDayBatchIsReported()
    {
        QCOMPARE(Admin("INSERT INTO ACM_ATTENDANCE_PERSON_RECORD (PERSON_CODE, CHECK_DATE, ATT_TYPE) "
                       "VALUES ('P0010', '2026-03-02', 1)"),
                 QString());
        std::vector<ATTENDANCE_PERSON_RECORD> records;
        for (int i = 0; i < 1500; ++i)
            records.push_back(PersonDay(QString("P%1").arg(i, 4, 10, QChar('0')), kMonday, 1));
        // False does not mean that nothing was stored: P0010 already has its row for the day and
        // is refused by name, the other 1499 are written, and with the row inserted above the
        // table holds 1500.
        QVERIFY(!m_pDb->AddAttendancePersonRecords(&records));
        QVERIFY(m_pDb->GetLastError().contains("P0010"));
        QCOMPARE(Count("ACM_ATTENDANCE_PERSON_RECORD"), 1500);
    }

    void weekOfSwipesGivesPersonDaysAndStatistics()
    {
        // Saturday is a workday, Sunday counts as weekend overtime; Wednesday is
        // a day off, Thursday a holiday of a type that changes nothing.
        SetWeekendRule("12");
        // The third holiday has no name but covers the whole week with the type that makes a day
        // off. It must be ignored, or Monday and the other workdays would come out as type 3 like
        // Wednesday.
        QCOMPARE(Admin("INSERT INTO ACM_HOLIDAY (HOLIDAY_NUMBNER, HOLIDAY_NAME, START_DATE, END_DATE, HOLIDAY_TYPE) "
                       "VALUES (1, 'Spring day', '2026-03-04', '2026-03-04', 1), "
                       "(2, 'Memorial', '2026-03-05', '2026-03-05', 0), (3, '', '2026-03-02', '2026-03-08', 1)"),
                 QString());
        AddPerson("P001", "Alice", "HQ\\Sales");
        AddPerson("P002", "Bob", "HQ\\Sales\\East");
        AddPerson("P003", "Carol", "Plant");
        AddPerson("P004", "Dave", "Plant", 1, 1);  // takes no part in attendance
        AddPerson("P005", "Eve", "Plant", 0, 0);   // no longer active

        const QDate mon = kMonday, tue = mon.addDays(1), wed = mon.addDays(2), thu = mon.addDays(3),
                    fri = mon.addDays(4), sat = mon.addDays(5), sun = mon.addDays(6);
        AddSwipes("P001", mon, {"08:25", "12:00", "17:35"});
        AddSwipes("P001", tue, {"08:50", "17:31"});  // late
        AddSwipes("P001", wed, {"09:00", "12:00"});  // on the day off
        AddSwipes("P001", thu, {"08:20", "17:10"});  // early
        AddSwipes("P001", fri, {"08:29", "19:45"});  // overtime
        AddSwipes("P001", sat, {"08:30", "17:30"});
        AddSwipes("P002", mon, {"08:05"});           // one swipe only
        AddSwipes("P002", thu, {"08:15", "17:45"});  // absent on Tuesday
        AddSwipes("P003", sun, {"10:00", "14:00"});  // weekend overtime
        AddSwipes("P004", mon, {"08:00", "17:00"});
        AddSwipes("P999", mon, {"08:00", "17:00"});  // nobody's code
        AddSwipes("P001", mon.addDays(7), {"08:00"});  // outside the week
        // Person-days stored before: rebuilt, and removed for who no longer takes part.
        QCOMPARE(Admin("INSERT INTO ACM_ATTENDANCE_PERSON_RECORD (PERSON_CODE, CHECK_DATE, ATT_TYPE) "
                       "VALUES ('P004', '2026-03-03', 1), ('P001', '2026-03-02', 1)"),
                 QString());

        ATTENDANCE_PARAMETER rules;
        QVERIFY(m_pDb->GetAttendanceParameter(&rules));
        std::vector<ATTENDANCE_PERSON_RECORD> days;
        // The build takes the stored person-days of the range out of the table and hands the new
        // ones over in memory only, so the table is empty afterwards. The caller has to store them
        // with AddAttendancePersonRecords().
        QVERIFY2(m_pDb->BuildAttendancePersonDays(&days, Week()), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(Count("ACM_ATTENDANCE_PERSON_RECORD"), 0);

        // Three persons, seven days each, person by person.
        QCOMPARE(int(days.size()), 21);
        // Each entry reads person, day of the month, type and first to last swipe. mid(8) cuts
        // "02" out of "2026-03-02".
        QStringList built;
        for (const ATTENDANCE_PERSON_RECORD& d : days)
            built << QString("%1 %2 %3 %4-%5").arg(d.PERSON_CODE, d.CHECK_DATE.mid(8)).arg(d.ATT_TYPE)
                         .arg(d.CHECKIN_TIME, d.CHECKOUT_TIME);
        // The first swipe of a day is the check-in and the last the check-out, so Alice's 12:00 on
        // Monday disappears, and Bob's single 08:05 serves as both. Days without swipes still get
        // a record, shown as "-". Type 1 is a workday, 2 weekend overtime, 3 a day off.
        QCOMPARE(built, QStringList({"P001 02 1 08:25:00-17:35:00", "P001 03 1 08:50:00-17:31:00",
                                     "P001 04 3 09:00:00-12:00:00", "P001 05 1 08:20:00-17:10:00",
                                     "P001 06 1 08:29:00-19:45:00", "P001 07 1 08:30:00-17:30:00",
                                     "P001 08 2 -",
                                     "P002 02 1 08:05:00-08:05:00", "P002 03 1 -", "P002 04 3 -",
                                     "P002 05 1 08:15:00-17:45:00", "P002 06 1 -", "P002 07 1 -", "P002 08 2 -",
                                     "P003 02 1 -", "P003 03 1 -", "P003 04 3 -", "P003 05 1 -", "P003 06 1 -",
                                     "P003 07 1 -", "P003 08 2 10:00:00-14:00:00"}));
        QCOMPARE(days[0].PERSON_NAME, QString("Alice"));
        // The person row holds one backslash, but the build returns it doubled, the form in which
        // AddAttendancePersonRecords() expects it.
        QCOMPARE(days[0].OWNER_DEP, QString("HQ\\\\Sales"));

        // The attendance page judges each day against the rules; here by hand.
        for (ATTENDANCE_PERSON_RECORD& d : days) {
            // Only a workday without a swipe counts as absence, and it is entered as 2. Bob's
            // empty Wednesday and Sunday, types 3 and 2, get none.
            const bool bSwiped = !d.CHECKIN_TIME.isEmpty();
            d.Check_DAY = bSwiped ? 1 : 0;
            if (d.ATT_TYPE == 1 && !bSwiped)
                d.AWAY_DAY = 2;
        }
        // The records run person by person, seven days each, so Alice has 0 to 6, Bob 7 to 13 and
        // Carol 14 to 20. The minutes are taken against 08:30 to 17:30: 08:50 is 20 late, 17:10 is
        // 20 early, 19:45 is 135 over.
        days[1].CHECKIN_RESULT = 1;   // P001 Tuesday: 20 minutes late
        days[1].CHECKIN_LATETIME = 20;
        days[2].CHECKOUT_OVERTIME = 180;  // P001 on the day off
        days[3].CHECKOUT_RESULT = 1;  // P001 Thursday: 20 minutes early
        days[3].CHECKOUT_EARLYTIME = 20;
        days[4].CHECKOUT_RESULT = 3;  // P001 Friday: 135 minutes overtime
        days[4].CHECKOUT_OVERTIME = 135;
        days[20].CHECKOUT_OVERTIME = 240;  // P003 Sunday
        QVERIFY2(m_pDb->AddAttendancePersonRecords(&days), qPrintable(m_pDb->GetLastError()));

        std::vector<ATTENDANCE_PERSON_RECORD> stored;
        QVERIFY(m_pDb->GetAttendanceRecord(&stored, Week()));
        QCOMPARE(int(stored.size()), 21);
        // The list is ordered by date and then person, unlike the build: the first three rows are
        // Monday's, and row 3 is Alice's Tuesday with its 20 minutes.
        QCOMPARE(stored[0].PERSON_CODE, QString("P001"));
        QCOMPARE(stored[1].PERSON_CODE, QString("P002"));
        QCOMPARE(stored[3].CHECKIN_LATETIME, 20);
        QCOMPARE(stored[0].OWNER_DEP, QString("HQ\\\\Sales"));

        std::vector<ATTENDANCE_STATISTICS> statistics;
        QVERIFY(m_pDb->GetAttendanceStatistics(&statistics, Week()));
        QCOMPARE(int(statistics.size()), 3);
        const ATTENDANCE_STATISTICS& alice = statistics[0];
        QCOMPARE(alice.PERSON_CODE, QString("P001"));
        QCOMPARE(alice.PERSON_NAME, QString("Alice"));
        QCOMPARE(alice.OWNER_DEP, QString("HQ\\\\Sales"));
        // Her swipes on Wednesday, a day off, add no work day; their 180 minutes appear under
        // holiday overtime and stay out of the 135 of AllOverTime.
        QCOMPARE(alice.WORK_DAYS, 5);  // Monday, Tuesday, Thursday, Friday, Saturday
        QCOMPARE(alice.AllLateTime, 20);
        QCOMPARE(alice.AllEarlyTime, 20);
        QCOMPARE(alice.AllOverTime, 135);
        QCOMPARE(alice.AllAwayDays, 0);
        QCOMPARE(alice.AllCounts, 5);
        QCOMPARE(alice.WEEKEND_OVERTIME, 0);
        QCOMPARE(alice.HOLIDAY_OVERTIME, 180);
        const ATTENDANCE_STATISTICS& bob = statistics[1];
        // Three absent workdays at 2 each make 6.
        QCOMPARE(bob.AllAwayDays, 6);  // Tuesday, Friday, Saturday
        QCOMPARE(bob.AllCounts, 2);
        const ATTENDANCE_STATISTICS& carol = statistics[2];
        // Carol came only on Sunday, which is weekend overtime: her attended days stay 0 and her
        // 240 minutes are counted apart.
        QCOMPARE(carol.AllCounts, 0);
        QCOMPARE(carol.WEEKEND_OVERTIME, 240);
        QCOMPARE(carol.WORK_DAYS, 5);

        // A filter narrows the statistics to the operator's text, taken literally.
        RECORD_QUERY_CONDITION byDept = Week();
        // With its closing backslash the filter asks for departments below HQ\Sales: Bob's
        // HQ\Sales\East contains it, Alice's HQ\Sales does not.
        byDept.strDepartmentName = "HQ\\\\Sales\\\\";
        statistics.clear();
        QVERIFY(m_pDb->GetAttendanceStatistics(&statistics, byDept));
        QCOMPARE(int(statistics.size()), 1);
        QCOMPARE(statistics[0].PERSON_CODE, QString("P002"));
        RECORD_QUERY_CONDITION byName = Week();
        // As a wildcard this would match all three persons; taken as a plain character it matches
        // no name, and the query still succeeds.
        byName.strName = "%";
        statistics.clear();
        QVERIFY(m_pDb->GetAttendanceStatistics(&statistics, byName));
        QVERIFY(statistics.empty());
    }

    void weekendRulesAndWorkingDays_data()
    {
        QTest::addColumn<QString>("strSatSun");
        QTest::addColumn<QList<int>>("types");
        // The types are listed from Monday on. A weekend day with rule 0 has no record at all, so
        // "00" gives five, while "22" gives seven records but still five work days.
        QTest::addColumn<int>("nWorkDays");
        QTest::newRow("22: weekend overtime") << "22" << QList<int>({1, 1, 1, 1, 1, 2, 2}) << 5;
        QTest::newRow("00: no weekend") << "00" << QList<int>({1, 1, 1, 1, 1}) << 5;
        QTest::newRow("10: Saturday only") << "10" << QList<int>({1, 1, 1, 1, 1, 1}) << 6;
        QTest::newRow("01: Sunday only") << "01" << QList<int>({1, 1, 1, 1, 1, 1}) << 6;
    }
    void weekendRulesAndWorkingDays()
    {
        QFETCH(QString, strSatSun);
        QFETCH(QList<int>, types);
        QFETCH(int, nWorkDays);
        SetWeekendRule(strSatSun);
        AddPerson("P001", "Alice", "HQ");

        std::vector<ATTENDANCE_PERSON_RECORD> days;
        QVERIFY(m_pDb->BuildAttendancePersonDays(&days, Week()));
        QList<int> built;
        for (const ATTENDANCE_PERSON_RECORD& d : days)
            built << d.ATT_TYPE;
        QCOMPARE(built, types);

        // Nobody swiped and the days are stored as built, so the work days depend only on how many
        // records have type 1, not on attendance.
        QVERIFY(m_pDb->AddAttendancePersonRecords(&days));
        std::vector<ATTENDANCE_STATISTICS> statistics;
        QVERIFY(m_pDb->GetAttendanceStatistics(&statistics, Week()));
        QCOMPARE(int(statistics.size()), 1);
        QCOMPARE(statistics[0].WORK_DAYS, nWorkDays);
    }

    // A build that fails after deleting the range puts the stored days back.
    void failedBuildKeepsStoredPersonDays()
    {
        AddPerson("P001", "Alice", "HQ");
        QCOMPARE(Admin("INSERT INTO ACM_ATTENDANCE_PERSON_RECORD (PERSON_CODE, CHECK_DATE, ATT_TYPE) "
                       "VALUES ('P001', '2026-03-02', 1), ('P001', '2026-03-03', 1)"),
                 QString());
        // With the table of swipes out of the way the build fails on its own reading, while the
        // person-days it has to restore stay reachable.
        QCOMPARE(Admin("RENAME TABLE ACM_ATTENDANCE_RECORD TO ACM_ATTENDANCE_RECORD_AWAY"), QString());
        std::vector<ATTENDANCE_PERSON_RECORD> days;
        const bool bBuilt = m_pDb->BuildAttendancePersonDays(&days, Week());
        // Result and error are kept in variables and the table is renamed back before any check: a
        // failing check leaves the function at once, and later tests would then find the table
        // missing.
        const QString strError = m_pDb->GetLastError();
        QCOMPARE(Admin("RENAME TABLE ACM_ATTENDANCE_RECORD_AWAY TO ACM_ATTENDANCE_RECORD"), QString());

        QVERIFY(!bBuilt);
        QVERIFY(!strError.isEmpty());
        QCOMPARE(Count("ACM_ATTENDANCE_PERSON_RECORD"), 2);
    }

    // The list of person-days read a part at a time, by position (the pages)
    // or after the last row read (an export), is the whole list in its order:
    // dates, then person codes, rows of older installations without a person
    // code first within their date, and nothing outside the range or filters.
    void listReadInPartsIsTheWholeList_data()
    {
        QTest::addColumn<int>("nPart");
        QTest::addColumn<QString>("strName");
        // For the nine rows, parts of 3 end exactly with the list, 7 leaves a short last part, and
        // 50 takes it in one read.
        for (int nPart : {1, 2, 3, 7, 50})
            QTest::addRow("parts of %d", nPart) << nPart << "";
        QTest::newRow("filtered by name, parts of 2") << 2 << "Name P0";
    }
    void listReadInPartsIsTheWholeList()
    {
        QFETCH(int, nPart);
        QFETCH(QString, strName);
        // Codes stored out of their order; three days of the week, one outside it.
        QCOMPARE(Admin("INSERT INTO ACM_ATTENDANCE_PERSON_RECORD (PERSON_CODE, PERSON_NAME, CHECK_DATE, ATT_TYPE) "
                       "VALUES ('P03', 'Name P03', '2026-03-03', 1), ('P01', 'Name P01', '2026-03-03', 1), "
                       "('P10', 'Name P10', '2026-03-02', 1), ('P02', 'Name P02', '2026-03-02', 2), "
                       "(NULL, 'Name none', '2026-03-03', 1), ('P01', 'Name P01', '2026-03-02', 1), "
                       "(NULL, 'Name P0 none', '2026-03-03', 1), ('P02', 'Name P02', '2026-03-04', 1), "
                       "(NULL, 'Name none', '2026-03-02', 3), ('P01', 'Name P01', '2026-03-09', 1)"),
                 QString());
        RECORD_QUERY_CONDITION condition = Week();
        condition.strName = strName;
        // The name is part of the key because two rows of 3 March have no person code and could
        // not be told apart otherwise. A NULL code reads as empty text, which gives the two spaces
        // in the expected entries.
        auto keys = [](const std::vector<ATTENDANCE_PERSON_RECORD>& days) {
            QStringList list;
            for (const ATTENDANCE_PERSON_RECORD& day : days)
                list << day.CHECK_DATE + " " + day.PERSON_CODE + " " + day.PERSON_NAME;
            return list;
        };
        std::vector<ATTENDANCE_PERSON_RECORD> whole;
        QVERIFY(m_pDb->GetAttendanceRecord(&whole, condition));
        const QStringList expected = keys(whole);
        // Ten rows are stored and the one of 9 March is outside the week. The name filter also
        // drops P10 and the two rows called "Name none", which leaves 6.
        QCOMPARE(expected.size(), strName.isEmpty() ? 9 : 6);
        QCOMPARE(expected.mid(0, 3), strName.isEmpty()
                                         ? QStringList({"2026-03-02  Name none", "2026-03-02 P01 Name P01",
                                                        "2026-03-02 P02 Name P02"})
                                         : QStringList({"2026-03-02 P01 Name P01", "2026-03-02 P02 Name P02",
                                                        "2026-03-03  Name P0 none"}));
        int nCount = -1;
        QVERIFY(m_pDb->GetAttendanceRecordCount(condition, &nCount));
        QCOMPARE(nCount, expected.size());

        // By position from the start, and with the count also from the end.
        for (int nListCount : {-1, nCount}) {
            // A list count of -1 reads without a known total. The loop runs on until one read
            // starts at or past the end: with 9 rows in parts of 2 it starts at 0, 2 and so on to
            // 10. That read must succeed and add nothing.
            std::vector<ATTENDANCE_PERSON_RECORD> byPosition;
            for (int nFrom = 0; nFrom < nCount + nPart; nFrom += nPart)
                QVERIFY2(m_pDb->GetAttendanceRecordPage(&byPosition, condition, nFrom, nPart, nListCount),
                         qPrintable(m_pDb->GetLastError()));
            QCOMPARE(keys(byPosition), expected);
        }

        std::vector<ATTENDANCE_PERSON_RECORD> afterLast;
        // A new position stands before the first row, and each read moves it behind the last row
        // it returned. Parts of 1 stop between the two rows of 3 March without a code, so neither
        // may be skipped or repeated.
        CDataBase::AttendanceListPosition after;
        // A part shorter than asked for ends the list. When the last part is full, one more empty
        // read is needed, so nCount + 1 reads suffice even for parts of 1; the bound also ends the
        // loop if the position does not advance.
        for (int nReads = 0; nReads <= nCount; ++nReads) {
            const size_t nBefore = afterLast.size();
            QVERIFY2(m_pDb->GetAttendanceRecordsAfter(&afterLast, condition, &after, nPart),
                     qPrintable(m_pDb->GetLastError()));
            if (afterLast.size() - nBefore < size_t(nPart))
                break;
        }
        QCOMPARE(keys(afterLast), expected);
    }

    void listOfNothingAndAFailedRead()
    {
        // The starting value of -1 shows that the count of 0 was really written. An empty list is
        // a success, unlike the failed reads further down.
        int nCount = -1;
        QVERIFY(m_pDb->GetAttendanceRecordCount(Week(), &nCount));
        QCOMPARE(nCount, 0);
        std::vector<ATTENDANCE_PERSON_RECORD> days;
        QVERIFY(m_pDb->GetAttendanceRecordPage(&days, Week(), 0, 14));
        QVERIFY(days.empty());

        QCOMPARE(Admin("RENAME TABLE ACM_ATTENDANCE_PERSON_RECORD TO ACM_ATTENDANCE_PERSON_AWAY"), QString());
        // All three ways of reading are tried while the table is away, and the checks wait until
        // it is back under its name, so that a failure here does not spoil the tests that follow.
        const bool bCounted = m_pDb->GetAttendanceRecordCount(Week(), &nCount);
        const bool bPaged = m_pDb->GetAttendanceRecordPage(&days, Week(), 0, 14);
        const QString strError = m_pDb->GetLastError();
        CDataBase::AttendanceListPosition after;
        const bool bAfter = m_pDb->GetAttendanceRecordsAfter(&days, Week(), &after, 14);
        QCOMPARE(Admin("RENAME TABLE ACM_ATTENDANCE_PERSON_AWAY TO ACM_ATTENDANCE_PERSON_RECORD"), QString());
        QVERIFY(!bCounted);
        QVERIFY(!bPaged);
        QVERIFY(!bAfter);
        QVERIFY(!strError.isEmpty());
    }

    void badDateRangeIsRefusedBeforeAnythingIsDeleted()
    {
        QCOMPARE(Admin("INSERT INTO ACM_ATTENDANCE_PERSON_RECORD (PERSON_CODE, CHECK_DATE, ATT_TYPE) "
                       "VALUES ('P001', '2026-03-02', 1)"),
                 QString());
        RECORD_QUERY_CONDITION condition = Week();
        // The end lacks its time of day. The row stored for 2 March lies inside the intended week,
        // so its survival shows that a refused range costs no stored person-days.
        condition.strEndTime = "2026-03-08";
        std::vector<ATTENDANCE_PERSON_RECORD> days;
        QVERIFY(!m_pDb->BuildAttendancePersonDays(&days, condition));
        QVERIFY(!m_pDb->GetLastError().isEmpty());
        QCOMPARE(Count("ACM_ATTENDANCE_PERSON_RECORD"), 1);
    }
};

// Supplies main() with a core application and no GUI. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAttendance)
#include "tst_attendance.moc"
