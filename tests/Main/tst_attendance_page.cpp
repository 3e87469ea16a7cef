// Attendance in the main window: person-days judged against the rules, the
// range checks of the queries, the computation stored and listed (its failures
// shown, nothing stored from a failed build), the build on its own thread with
// its progress and a cancel that keeps whole persons, the list read a page at
// a time from the database (the same rows in the same order as the whole
// list, a page that cannot be read leaving the page shown), and the duration
// texts.

#include "AttendanceBuild.h"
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

// Work 09:00 to 18:00; late after 5 minutes, absent after 60; early 5 minutes
// before the end, absent 60 before; overtime 30 minutes after; half a day of
// absence for each.
ATTENDANCE_PARAMETER Rules()
{
    ATTENDANCE_PARAMETER rules;
    rules.WORKTIME1 = "09:00";
    rules.OFFWORKTIME1 = "18:00";
    rules.LATENUMBERISLATE = 5;
    rules.LATENUMBERISAWAY = 60;
    rules.LEAVENUMBERISEARLY = 5;
    rules.LEAVENUMBERISAWAY = 60;
    rules.NUMBERISOVER = 30;
    rules.LATEAWAYQAUALDAY = 1;
    rules.LEAVEAWAYQAUALDAY = 1;
    rules.SATSUNATT = "22";
    return rules;
}

}  // namespace

class TestAttendancePage : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    std::unique_ptr<ListWindow> m_window;

    ListWindow& window() { return *m_window; }
    OrvoClient& client() { return m_window->client(); }

    // Persons P01 ... P<n> taking part in attendance, each with swipes at 08:55
    // and 18:10 on 2026-03-02.
    void StorePersonsWithSwipes(int nPersons)
    {
        QString strPersons, strSwipes;
        for (int i = 1; i <= nPersons; ++i) {
            const QString strCode = QString("P%1").arg(i, 2, 10, QChar('0'));
            strPersons += QString("%1('%2', 'Name %2', 'HQ\\\\Sales', 1, 0)").arg(i > 1 ? "," : "", strCode);
            for (const char* pTime : {"08:55:00", "18:10:00"})
                strSwipes += QString("%1(1, 0, 1, 'Front', 'In', '', 'HQ\\\\Sales', 'C%2', '%2', 'Name %2', "
                                     "'2026-03-02 %3', NOW())")
                                 .arg(strSwipes.isEmpty() ? "" : ",", strCode, pTime);
        }
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, DEPT_FULL_NAME, STATUS, ATTSTATUS) "
                                 "VALUES "
                                 + strPersons),
                 QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_ATTENDANCE_RECORD (DEVICE_CODE, DOOR_SEQ, READER_SEQ, DOOR_NAME, "
                                 "READER_NAME, OWNER_AREA, OWNER_DEP, CARD_NUMBER, SWIPE_CODE, SWIPE_NAME, SWIPE_TIME, "
                                 "OPERATE_TIME) VALUES "
                                 + strSwipes),
                 QString());
    }

    // The build runs on its own thread: it has ended once the window listed
    // what it stored.
    void Build(const QString& strDepartment, const QString& strStart, const QString& strEnd)
    {
        client().ExcuteAttendanceRecord("", strDepartment, strStart, strEnd, "");
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);
    }

    // Swipes "code yyyy-MM-dd hh:mm:ss" of persons stored with StorePersonsWithSwipes' texts.
    void StoreSwipes(const QStringList& swipes)
    {
        QStringList values;
        for (const QString& strSwipe : swipes)
            values << QString("(1, 0, 1, 'Front', 'In', '', 'HQ\\\\Sales', 'C%1', '%1', 'Name %1', '%2', NOW())")
                          .arg(strSwipe.section(' ', 0, 0), strSwipe.section(' ', 1));
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_ATTENDANCE_RECORD (DEVICE_CODE, DOOR_SEQ, READER_SEQ, DOOR_NAME, "
                                 "READER_NAME, OWNER_AREA, OWNER_DEP, CARD_NUMBER, SWIPE_CODE, SWIPE_NAME, SWIPE_TIME, "
                                 "OPERATE_TIME) VALUES "
                                 + values.join(',')),
                 QString());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(StartSharedWindow(m_db, m_window, "attendance_page"));
    }
    void cleanupTestCase()
    {
        StopSharedWindow(m_db, m_window);
    }
    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        QCOMPARE(m_db.Clear({"ACM_owner", "ACM_ATTENDANCE_RECORD", "ACM_ATTENDANCE_PERSON_RECORD"}), QString());
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_day");
        OrvoClientTestAccess::AttendanceRules(client()) = Rules();
        window().Forget();
    }
    void cleanup() { m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_day"); }

    void judge_data()
    {
        QTest::addColumn<int>("nDayType");
        QTest::addColumn<QString>("strIn");
        QTest::addColumn<QString>("strOut");
        QTest::addColumn<QString>("strWorkEnd");  // "" = the rules' 18:00
        // in result, late minutes, out result, early minutes, overtime, absence,
        // swiped, day type after
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("in and out in time") << 1 << "09:05:00" << "18:20:00" << ""
                                            << QList<int>{0, 0, 0, 0, 0, 0, 1, 1};
        QTest::newRow("late and overtime") << 1 << "09:05:01" << "18:31:30" << ""
                                           << QList<int>{1, 5, 3, 0, 1, 0, 1, 1};
        QTest::newRow("absent at both ends") << 1 << "10:30:00" << "16:00:00" << ""
                                             << QList<int>{2, 0, 2, 0, 0, 2, 1, 1};
        QTest::newRow("early") << 1 << "08:40:00" << "17:50:00" << "" << QList<int>{0, 0, 1, 10, 0, 0, 1, 1};
        QTest::newRow("one swipe") << 1 << "08:50:00" << "08:50:00" << "" << QList<int>{0, 0, 2, 0, 0, 1, 1, 1};
        QTest::newRow("no swipe") << 1 << "" << "" << "" << QList<int>{2, 0, 2, 0, 0, 2, 0, 1};
        QTest::newRow("rest day, both swipes") << 2 << "10:00:00" << "10:00:30" << ""
                                               << QList<int>{3, 0, 3, 0, 1, 0, 0, 2};
        QTest::newRow("rest day, one swipe") << 2 << "10:00:00" << "" << "" << QList<int>{3, 0, 2, 0, 0, 0, 0, 0};
        // The overtime limit stays inside the day: 23:55 is not after 00:20.
        QTest::newRow("limit past midnight") << 1 << "09:00:00" << "23:55:00" << "23:50"
                                             << QList<int>{0, 0, 0, 0, 0, 0, 1, 1};
        // The absence limit of 60 minutes before 00:20 is 00:00, not 23:20.
        QTest::newRow("limit before midnight") << 1 << "00:05:00" << "00:10:00" << "00:20"
                                               << QList<int>{0, 0, 1, 10, 0, 0, 1, 1};
    }

    void judge()
    {
        QFETCH(int, nDayType);
        QFETCH(QString, strIn);
        QFETCH(QString, strOut);
        QFETCH(QString, strWorkEnd);
        QFETCH(QList<int>, expected);
        if (!strWorkEnd.isEmpty())
            OrvoClientTestAccess::AttendanceRules(client()).OFFWORKTIME1 = strWorkEnd;
        ATTENDANCE_PERSON_RECORD day;
        day.ATT_TYPE = nDayType;
        day.CHECKIN_TIME = strIn;
        day.CHECKOUT_TIME = strOut;
        std::vector<ATTENDANCE_PERSON_RECORD> days{day};
        AttendanceBuild::Judge(days, OrvoClientTestAccess::AttendanceRules(client()));
        const ATTENDANCE_PERSON_RECORD& judged = days[0];
        QCOMPARE(QList<int>({judged.CHECKIN_RESULT, judged.CHECKIN_LATETIME, judged.CHECKOUT_RESULT,
                             judged.CHECKOUT_EARLYTIME, judged.CHECKOUT_OVERTIME, judged.AWAY_DAY, judged.Check_DAY,
                             judged.ATT_TYPE}),
                 expected);
    }

    void rangeChecks_data()
    {
        QTest::addColumn<QString>("strStart");
        QTest::addColumn<QString>("strEnd");
        QTest::addColumn<QString>("expected");
        QTest::newRow("31 days") << "2024-01-01" << "2024-01-31" << "";
        QTest::newRow("one day") << "2024-01-01" << "2024-01-01" << "";
        QTest::newRow("32 days") << "2024-01-01" << "2024-02-01" << Tr("The date range can't more than 30!");
        QTest::newRow("start after end") << "2024-01-02" << "2024-01-01"
                                         << Tr("The start date can't later than the end date!");
        QTest::newRow("not a date") << "2024-13-01" << "2024-01-01" << Tr("The date range is not valid.");
    }

    void rangeChecks()
    {
        QFETCH(QString, strStart);
        QFETCH(QString, strEnd);
        QFETCH(QString, expected);
        client().QueryAttendanceRecord("", TranslateToQString("All"), strStart, strEnd, "");
        QCOMPARE(window().prompts().texts(), expected.isEmpty() ? QStringList() : QStringList{expected});
        QCOMPARE(window().CallsOf("SetListTotalNum").size(), expected.isEmpty() ? 1 : 0);
        // The conditions stay set either way.
        QCOMPARE(OrvoClientTestAccess::AttendanceQuery(client()).strStartTime, strStart);
    }

    void computationStoresAndShowsTheFirstRows()
    {
        StorePersonsWithSwipes(16);
        Build(TranslateToQString("All"), "2026-03-02", "2026-03-02");
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_ATTENDANCE_PERSON_RECORD WHERE CHECKIN_RESULT = 0 AND "
                                  "CHECKOUT_RESULT = 0 AND Check_DAY = 1"),
                 QString("16"));
        const QList<QVariantList> rows = window().ArgsOf("AddAttendanceRecordToList");
        QCOMPARE(rows.size(), 14);
        for (const QVariantList& row : rows)
            QCOMPARE(row[0].toInt(), 1);
        QCOMPARE(rows[0][3].toString(), QString("HQ\\Sales"));
        QCOMPARE(window().CallsOf({"clearAllAttendanceRecordListItem", "SetListTotalNum"}),
                 QStringList({"clearAllAttendanceRecordListItem()", "SetListTotalNum(10, 16)"}));
        QCOMPARE(window().prompts().hintResults.last(), QString("ok (last)"));
        QVERIFY(window().prompts().boxes.isEmpty());

        // The statistics of the stored days.
        window().Forget();
        client().QueryAttendanceStRecord("", "", "2026-03-02", "2026-03-02", "P01");
        // Read on a job of its own.
        QTRY_COMPARE_WITH_TIMEOUT(window().CallsOf("SetListTotalNum"), QStringList{"SetListTotalNum(11, 1)"}, 20000);
        QVERIFY(!client().IsJobRunning());
        QCOMPARE(window().ArgsOf("AddAttendanceStRecordToList").value(0).mid(1, 4),
                 QVariantList({"Name P01", "P01", "HQ\\Sales", "1"}));
    }

    void failuresAreShownAndNothingIsStoredFromAFailedBuild()
    {
        StorePersonsWithSwipes(2);
        // A build that fails (its swipes cannot be read) stores nothing.
        QCOMPARE(m_db->AdminExec("RENAME TABLE ACM_ATTENDANCE_RECORD TO ATTENDANCE_AWAY"), QString());
        Build("", "2026-03-02", "2026-03-02");
        m_db->AdminExec("RENAME TABLE ATTENDANCE_AWAY TO ACM_ATTENDANCE_RECORD");
        QCOMPARE(window().prompts().boxes.size(), 1);
        QVERIFY(window().prompts().texts()[0].startsWith(Tr("DB OPERATOR error:")));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_ATTENDANCE_PERSON_RECORD"), QString("0"));
        QVERIFY(window().CallsOf("AddAttendanceRecordToList").isEmpty());
        QCOMPARE(window().prompts().hintResults.last(), QString("ok (last)"));

        // A store that fails is shown; the list is left as it was.
        window().Forget();
        m_db->AdminExec("CREATE TRIGGER refuse_day BEFORE INSERT ON ACM_ATTENDANCE_PERSON_RECORD FOR EACH ROW "
                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'day refused by the test'");
        Build("", "2026-03-02", "2026-03-02");
        QCOMPARE(window().prompts().boxes.size(), 1);
        QVERIFY(window().prompts().texts()[0].contains("day refused by the test"));
        QVERIFY(window().CallsOf({"clearAllAttendanceRecordListItem", "SetListTotalNum"}).isEmpty());

        // Statistics that cannot be read (on their job) are shown as the
        // error, once, and an empty list.
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_day");
        window().Forget();
        QCOMPARE(m_db->AdminExec("RENAME TABLE ACM_ATTENDANCE_PERSON_RECORD TO PERSON_DAYS_AWAY"), QString());
        client().QueryAttendanceStRecord("", "", "2026-03-02", "2026-03-02", "");
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);
        m_db->AdminExec("RENAME TABLE PERSON_DAYS_AWAY TO ACM_ATTENDANCE_PERSON_RECORD");
        QCOMPARE(window().prompts().boxes.size(), 1);
        QVERIFY(window().prompts().texts()[0].startsWith(Tr("DB OPERATOR error:")));
        QCOMPARE(window().CallsOf("SetListTotalNum"), QStringList{"SetListTotalNum(11, 0)"});
    }

    // A second job the page asks for while the first starts (its call comes
    // with the next events) is refused with a word, once, and the first runs
    // (the first's opening hint let the second start in its place, and its
    // own job was then dropped without a word, its hint left open).
    void aSecondJobAskedAtOnceIsRefusedWithAWord()
    {
        StorePersonsWithSwipes(2);
        QTimer::singleShot(0, &client(), [this] {
            client().QueryAttendanceStRecord("", "", "2026-03-02", "2026-03-02", "");
        });
        client().ExcuteAttendanceRecord("", "", "2026-03-02", "2026-03-02", "");
        QTRY_COMPARE_WITH_TIMEOUT(window().prompts().boxes.size(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);
        QCOMPARE(window().prompts().texts(),
                 QStringList{Tr("Another operation is still running. Try again when it has finished.")});
        // The build ran: its days are stored and listed.
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_ATTENDANCE_PERSON_RECORD"), QString("2"));
        QCOMPARE(window().CallsOf("SetListTotalNum"), QStringList{"SetListTotalNum(10, 2)"});
        QCOMPARE(window().prompts().hintTexts.last(), Tr("Finish"));
    }

    // The figures of a small site over a Friday and a weekend (weekend days
    // count as overtime with both swipes): one person in time and working
    // Saturday, one late and early with a single Saturday swipe, one absent.
    void buildKnownFigures()
    {
        StorePersonsWithSwipes(3);
        QCOMPARE(m_db->AdminExec("DELETE FROM ACM_ATTENDANCE_RECORD"), QString());
        StoreSwipes({"P01 2026-03-06 08:55:00", "P01 2026-03-06 18:10:00", "P01 2026-03-07 10:00:00",
                     "P01 2026-03-07 12:00:00", "P02 2026-03-06 09:10:00", "P02 2026-03-06 17:50:00",
                     "P02 2026-03-07 10:00:00"});
        QVERIFY(CDataBase::GetInstance()->SetAttendanceParameter(Rules()));
        Build("", "2026-03-06", "2026-03-08");
        // Person, day, type, check-in result and lateness, check-out result,
        // early leave and overtime, half days absent, days attended.
        QCOMPARE(m_db->AdminColumn("SELECT CONCAT_WS(',', PERSON_CODE, CHECK_DATE, ATT_TYPE, CHECKIN_RESULT, "
                                   "CHECKIN_LATETIME, CHECKOUT_RESULT, CHECKOUT_EARLYTIME, CHECKOUT_OVERTIME, AWAY_DAY, "
                                   "Check_DAY) FROM ACM_ATTENDANCE_PERSON_RECORD ORDER BY PERSON_CODE, CHECK_DATE"),
                 QStringList({"P01,2026-03-06,1,0,0,0,0,0,0,1", "P01,2026-03-07,2,3,0,3,0,120,0,0",
                              "P02,2026-03-06,1,1,10,1,10,0,0,1", "P03,2026-03-06,1,2,0,2,0,0,2,0"}));
        QCOMPARE(window().CallsOf("SetListTotalNum"), QStringList{"SetListTotalNum(10, 4)"});
    }

    // The build runs on a thread of its own a few hundred persons at a time.
    // The hint's Cancel after the first part keeps whole persons: those built
    // have all their new days, the others their earlier ones untouched, and
    // the operator is told how many were built.
    void buildOffTheGuiThreadCancelKeepsWholePersons()
    {
        StorePersonsWithSwipes(260);
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_ATTENDANCE_PERSON_RECORD (PERSON_CODE, PERSON_NAME, OWNER_DEP, "
                                 "ATT_TYPE, CHECK_DATE, CHECKIN_TIME) SELECT OWNER_CODE, OWNER_Name, DEPT_FULL_NAME, 1, "
                                 "'2026-03-02', 'earlier' FROM ACM_owner"),
                 QString());
        JobWatch watch(client(), 250);
        client().ExcuteAttendanceRecord("", "", "2026-03-02", "2026-03-03", "");
        QVERIFY(watch.CancelWhileHeld(client()));

        QVERIFY(watch.RanOffTheGuiThread());
        QCOMPARE(watch.Progress(), (QList<QPair<int, int>>{{0, 260}, {250, 260}}));
        QCOMPARE(m_db->AdminColumn("SELECT CONCAT(k, ': ', COUNT(*)) FROM (SELECT CONCAT(COUNT(*), ' days, ', "
                                   "SUM(CHECKIN_TIME = 'earlier'), ' earlier') k FROM ACM_ATTENDANCE_PERSON_RECORD "
                                   "GROUP BY PERSON_CODE) t GROUP BY k ORDER BY k"),
                 QStringList({"1 days, 1 earlier: 10", "2 days, 0 earlier: 250"}));
        QVERIFY(window().prompts().texts().contains(Tr("Cancelled.") + " " + Tr("Persons built:") + " 250 / 260. "
                                                    + Tr("The other persons keep the attendance they had.")));
        // What is stored is listed.
        QCOMPARE(window().CallsOf("SetListTotalNum"), QStringList{"SetListTotalNum(10, 510)"});

        // Built again to the end: every person has the two new days.
        window().Forget();
        JobWatch whole(client());
        Build("", "2026-03-02", "2026-03-03");
        QCOMPARE(whole.Progress(), (QList<QPair<int, int>>{{0, 260}, {250, 260}, {260, 260}}));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_ATTENDANCE_PERSON_RECORD WHERE CHECKIN_TIME = 'earlier'"),
                 QString("0"));
        QCOMPARE(window().CallsOf("SetListTotalNum"), QStringList{"SetListTotalNum(10, 520)"});
    }

    void aQueryReplacesTheRowsShown()
    {
        StorePersonsWithSwipes(2);
        Build("", "2026-03-02", "2026-03-02");
        window().Forget();
        client().QueryAttendanceRecord("Name P02", "", "2026-03-02", "2026-03-02", "");
        QCOMPARE(window().Calls().value(0), QString("clearAllAttendanceRecordListItem()"));
        QCOMPARE(window().CallsOf("AddAttendanceRecordToList").size(), 1);
    }

    // Five persons over Monday to Wednesday: 15 days, listed by date and person.
    // Pages of 4 rows show them all in that order, each page read when asked
    // for with its first row's number, the last page partial, a page past the
    // end empty; only the page shown is held.
    void pagesShowTheWholeListInOrder()
    {
        StorePersonsWithSwipes(5);
        StoreSwipes({"P02 2026-03-03 09:10:00", "P02 2026-03-03 17:50:00", "P03 2026-03-03 08:50:00"});
        Build("", "2026-03-02", "2026-03-04");
        QCOMPARE(window().CallsOf("SetListTotalNum"), QStringList{"SetListTotalNum(10, 15)"});
        QCOMPARE(window().ArgsOf("AddAttendanceRecordToList").size(), 14);
        QStringList expected;
        for (const char* pDay : {"2026-03-02", "2026-03-03", "2026-03-04"})
            for (int i = 1; i <= 5; ++i)
                expected << QString("P0%1 %2").arg(i).arg(pDay);

        QStringList shown;
        QList<QVariantList> secondPage;
        for (int nPage = 1; nPage <= 5; ++nPage) {
            window().Forget();
            client().GetPageRecords(10, 4, nPage);
            const QList<QVariantList> rows = window().ArgsOf("AddAttendanceRecordToList");
            QCOMPARE(rows.size(), nPage < 4 ? 4 : nPage == 4 ? 3 : 0);
            for (const QVariantList& row : rows) {
                QCOMPARE(row[0].toInt(), 4 * (nPage - 1) + 1);
                shown << row[2].toString() + " " + row[4].toString().left(10);
            }
            if (nPage == 2)
                secondPage = rows;
            QCOMPARE(OrvoClientTestAccess::AttendanceDays(client()).size(), size_t(rows.size()));
            QCOMPARE(window().Calls().last(), QString("OnClearAllCheck(10)"));
            QVERIFY(window().CallsOf({"SetListTotalNum", "SetListTotalNumNoPageIndex"}).isEmpty());
        }
        QCOMPARE(shown, expected);
        QVERIFY(window().prompts().boxes.isEmpty());

        // The judgement of the days read (page 2: Monday's P05, then Tuesday's
        // P01 to P03): in time, no swipe, late and early, one swipe.
        const QString strMinute = Tr("minute");
        QCOMPARE(secondPage[0].mid(6), QVariantList({"08:55:00", Tr("natural Check"), "", "18:10:00",
                                                     Tr("natural Check"), "", ""}));
        QCOMPARE(secondPage[1].mid(5), QVariantList({Tr("Attendance Type1"), "", Tr("Absent Work"), "", "",
                                                     Tr("Absent Work"), "", ""}));
        QCOMPARE(secondPage[2], QVariantList({5, "Name P02", "P02", "HQ\\Sales", "2026-03-03 Tue",
                                              Tr("Attendance Type1"), "09:10:00", Tr("Late Check"), "10" + strMinute,
                                              "17:50:00", Tr("leave early"), "10" + strMinute, ""}));
        QCOMPARE(secondPage[3].mid(6), QVariantList({"08:50:00", Tr("natural Check"), "", "", Tr("Absent Work"),
                                                     "", ""}));

        // A filtered query pages over its own days.
        window().Forget();
        client().QueryAttendanceRecord("Name P02", "", "2026-03-02", "2026-03-04", "");
        QCOMPARE(window().CallsOf("SetListTotalNum"), QStringList{"SetListTotalNum(10, 3)"});
        window().Forget();
        client().GetPageRecords(10, 2, 2);
        const QList<QVariantList> rows = window().ArgsOf("AddAttendanceRecordToList");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].mid(0, 5), QVariantList({3, "Name P02", "P02", "HQ\\Sales", "2026-03-04 Wed"}));
    }

    void aQueryThatMatchesNothing()
    {
        StorePersonsWithSwipes(2);
        Build("", "2026-03-02", "2026-03-02");
        window().Forget();
        client().QueryAttendanceRecord("nobody", "", "2026-03-02", "2026-03-02", "");
        QCOMPARE(window().CallsOf({"clearAllAttendanceRecordListItem", "AddAttendanceRecordToList", "SetListTotalNum"}),
                 QStringList({"clearAllAttendanceRecordListItem()", "SetListTotalNum(10, 0)"}));
        window().Forget();
        client().GetPageRecords(10, 14, 1);
        QCOMPARE(window().Calls(), QStringList{"OnClearAllCheck(10)"});
        QVERIFY(window().prompts().boxes.isEmpty());
        QVERIFY(OrvoClientTestAccess::AttendanceDays(client()).empty());
    }

    // The page clears its list when it asks for a page: a page that cannot be
    // read brings the page shown back, rows and page number, and is said once
    // until a page is read again.
    void aPageThatCannotBeReadKeepsThePageShown()
    {
        StorePersonsWithSwipes(5);
        Build("", "2026-03-02", "2026-03-04");
        client().GetPageRecords(10, 4, 2);
        window().Forget();
        const auto readNoPages = [&](QList<int> pages) {
            QCOMPARE(m_db->AdminExec("RENAME TABLE ACM_ATTENDANCE_PERSON_RECORD TO ATTENDANCE_DAYS_AWAY"), QString());
            for (int nPage : pages)
                client().GetPageRecords(10, 4, nPage);
            QCOMPARE(m_db->AdminExec("RENAME TABLE ATTENDANCE_DAYS_AWAY TO ACM_ATTENDANCE_PERSON_RECORD"), QString());
        };
        readNoPages({3, 4});
        QCOMPARE(window().prompts().boxes.size(), 1);
        QVERIFY(window().prompts().texts()[0].startsWith(Tr("DB OPERATOR error:")));
        // Page 2: Monday's P05, then Tuesday's P01 to P03, twice.
        QList<QVariantList> rows = window().ArgsOf("AddAttendanceRecordToList");
        QCOMPARE(rows.size(), 8);
        const QStringList codes{"P05", "P01", "P02", "P03"};
        for (int i = 0; i < 8; ++i)
            QCOMPARE(rows[i].mid(0, 3), QVariantList({5, "Name " + codes[i % 4], codes[i % 4]}));
        QCOMPARE(window().CallsOf("SetListTotalNumNoPageIndex"),
                 QStringList(2, "SetListTotalNumNoPageIndex(10, 15, 2)"));

        window().Forget();
        client().GetPageRecords(10, 4, 3);
        rows = window().ArgsOf("AddAttendanceRecordToList");
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].mid(0, 3), QVariantList({9, "Name P04", "P04"}));
        QVERIFY(window().prompts().boxes.isEmpty());

        readNoPages({1});
        QCOMPARE(window().prompts().boxes.size(), 1);
        QCOMPARE(window().ArgsOf("AddAttendanceRecordToList").size(), 8);
        QCOMPARE(window().ArgsOf("AddAttendanceRecordToList").last().mid(0, 3),
                 QVariantList({9, "Name P02", "P02"}));
        QCOMPARE(window().CallsOf("SetListTotalNumNoPageIndex"), QStringList{"SetListTotalNumNoPageIndex(10, 15, 3)"});
    }

    void durations_data()
    {
        QTest::addColumn<int>("nMinutes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0 << "";
        QTest::newRow("negative") << -5 << "";
        QTest::newRow("45") << 45 << "45" + Tr("minute");
        QTest::newRow("60 stays minutes") << 60 << "60" + Tr("minute");
        QTest::newRow("61") << 61 << "1" + Tr("hours") + "1" + Tr("minute");
        QTest::newRow("120") << 120 << "2" + Tr("hours");
    }

    void durations()
    {
        QFETCH(int, nMinutes);
        QFETCH(QString, expected);
        QString strText = "old";
        OrvoClient::CalculateTimeStrByMinutes(nMinutes, strText);
        QCOMPARE(strText, expected);
    }
};

QTEST_MAIN(TestAttendancePage)
#include "tst_attendance_page.moc"
