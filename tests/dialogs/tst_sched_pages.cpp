// The schedule dialogs on their real pages against the test server: each page
// shows what its dialog sent, the operator fills it in, a picture of it goes to
// the artifacts folder, and OK brings the page's values back to the dialog.

#include "CAttendanceParameter.h"
#include "CHoliday.h"
#include "COrvoTimeGroup.h"
#include "DbTestFixture.h"
#include "FakeMainWindow.h"
#include "FakePrompts.h"
#include "PageProbe.h"
#include "TestPages.h"

#include <QtTest>

namespace {

// The expected text is both what the helper waits for and what the caller then compares, and the
// caller gets back what was read. pProperty picks another DOM property than value, such as
// textContent or disabled, whose boolean is compared as the text "true" or "false".
QString Element(QWidget* pView, const QString& strId, const QString& strExpected, const char* pProperty = "value")
{
    return WaitForPageValue(pView, QString("document.getElementById('%1').%2").arg(strId, pProperty), strExpected);
}

void Set(QWidget* pView, const QString& strId, const QString& strValue)
{
    // Assigning el.value from script fires no event by itself, so a change event is sent for the
    // page's handlers to notice the edit. Both arguments land inside single-quoted JavaScript
    // strings, so they must hold no apostrophe, backslash or line break.
    RunInPage(pView, QString("(function (el) { el.value = '%2'; el.dispatchEvent(new Event('change')); })"
                             "(document.getElementById('%1'))")
                         .arg(strId, strValue));
}

void Click(QWidget* pView, const QString& strId)
{
    RunInPage(pView, QString("document.getElementById('%1').click()").arg(strId));
}

// Shows the dialog and waits for its page.
bool ShowPage(PageDialog* pDialog)
{
    pDialog->show();
    // The window must be exposed before the page is waited for; if it is not, the second wait is
    // skipped and the caller's QVERIFY fails.
    return QTest::qWaitForWindowExposed(pDialog) && pDialog->WaitForPage();
}

// A cached group to copy from: Monday to Friday 08:00 to 12:00 and 13:00 to 17:30.
TIME_GROUP OfficeHours(int nNumber)
{
    TIME_GROUP group;
    group.GROUP_NUMBNER = nNumber;
    group.GROUP_NAME = "Office";
    group.REPEAT_TYPE = 3;
    for (int nDay = 1; nDay <= 7; ++nDay) {
        TIME_GROUP_DAY day;
        day.TIME_TEMP_ID = nNumber;
        day.WEEEK_INDEX = nDay;
        // Days 6 and 7 are switched off but keep the same times as the working days, so a copy can
        // be checked for carrying the times of disabled days too.
        day.DAY_ENABLE = nDay <= 5 ? 1 : 0;
        day.TIME_START1 = "08:00";
        day.TIME_END1 = "12:00";
        day.TIME_START2 = "13:00";
        day.TIME_END2 = "17:30";
        day.TIME_START3 = day.TIME_END3 = day.TIME_START4 = day.TIME_END4 = "00:00";
        group.days.push_back(day);
    }
    return group;
}

bool Save(QWidget* pWindow, const QString& strName)
{
    // The page has to paint its latest values first, or the picture could show the form before the
    // last edits.
    LetThePagePaint();
    return SavePicture(pWindow, ORVO_ARTIFACT_DIR, strName);
}

}  // namespace

class TestSchedPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<DbTestFixture> m_db;
    // The dialogs under test report to these two objects: saved records and the names of the calls
    // are read back from m_main after OK.
    FakeMainWindow m_main;
    FakePrompts m_prompts;

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<DbTestFixture>("sched_pages");
        // Without a server this returns with no failure and leaves the fixture unstarted; init()
        // then meets the same condition before every test.
        if (!m_db->server.available())
            return;
        // The built pages are put into the fixture's application folder before it starts.
        QVERIFY(PutBuiltPages(m_db->appDir));
        QVERIFY(m_db->Start());
    }
    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        // Fresh fakes let each test read calls.value(0) as its own first call and back() as the
        // record it has just added.
        m_main = FakeMainWindow();
        m_prompts = FakePrompts();
    }
    void cleanupTestCase() { m_db.reset(); }

    void timeGroupPage()
    {
        m_main.timeGroups = {OfficeHours(5)};
        COrvoTimeGroup dialog(nullptr, &m_main, &m_prompts);
        // A null group opens a new one, which the page shows as "Time group 1"; a pointer, as in
        // the next test, opens an existing group.
        QVERIFY(dialog.OpenTimeGroup(nullptr));
        // The copy list is cleared and given one entry, so the page's copyFrom field must show
        // group 5 without a choice being made.
        dialog.ClearCopyTimeGroupInfo();
        dialog.AddCopyTimeGroupInfo({5, "Office"});
        QVERIFY(ShowPage(&dialog));
        QWidget* pView = dialog.GetWebView();
        QCOMPARE(Element(pView, "name", "Time group 1"), QString("Time group 1"));
        QCOMPARE(Element(pView, "copyFrom", "5"), QString("5"));

        // Copy the office week, take Friday off and rename.
        Click(pView, "copy");
        const QString strFirstTime = "document.querySelectorAll('.week-time')[0].value";
        // Waiting for 08:00 proves that the copy has reached the form. Editing earlier would risk
        // the copied week overwriting the Friday click.
        QCOMPARE(WaitForPageValue(pView, strFirstTime, "08:00"), QString("08:00"));
        // Index 4 counts from zero, so it is the fifth day, Friday; the comparison below expects
        // the fifth entry to turn to 0.
        RunInPage(pView, "document.querySelectorAll('.week-day input')[4].click()");
        Set(pView, "name", "Office, short Friday");
        QVERIFY(Save(&dialog, "time_group"));
        Click(pView, "ok");
        // OK is handled asynchronously, so the call list is polled for up to 20 seconds; value(0)
        // yields an empty string while the list is still empty. Only after this may back() be
        // read.
        QTRY_COMPARE_WITH_TIMEOUT(m_main.calls.value(0), QString("AddTimeGroupRecord(1, 1)"), 20000);
        const TIME_GROUP& stored = m_main.timeGroups.back();
        QCOMPARE(stored.GROUP_NAME, QString("Office, short Friday"));
        QStringList days;
        for (const TIME_GROUP_DAY& day : stored.days)
            days << QString("%1 %2-%3 %4-%5").arg(day.DAY_ENABLE).arg(day.TIME_START1, day.TIME_END1,
                                                                     day.TIME_START2, day.TIME_END2);
        // Friday loses its enable flag but keeps its times, and the weekend arrives switched off
        // just as OfficeHours made it.
        QCOMPARE(days, (QStringList{"1 08:00-12:00 13:00-17:30", "1 08:00-12:00 13:00-17:30",
                                    "1 08:00-12:00 13:00-17:30", "1 08:00-12:00 13:00-17:30",
                                    "0 08:00-12:00 13:00-17:30", "0 08:00-12:00 13:00-17:30",
                                    "0 08:00-12:00 13:00-17:30"}));
        QVERIFY(!dialog.isVisible());
    }

    // The form is shown only once its group has arrived: a page that came up
    // before the group shows no form to type into, and a closed dialog's form
    // waits again for the next opening's group.
    void timeGroupFormWaitsForItsGroup()
    {
        COrvoTimeGroup dialog(nullptr, &m_main, &m_prompts);
        // Here the page is shown before any group is opened, the reverse of the order in
        // timeGroupPage.
        QVERIFY(ShowPage(&dialog));
        QWidget* pView = dialog.GetWebView();
        const QString strShown = "getComputedStyle(document.getElementById('form')).visibility";
        QCOMPARE(WaitForPageValue(pView, strShown, "hidden"), QString("hidden"));
        QCOMPARE(Element(pView, "ok", "true", "disabled"), QString("true"));

        QVERIFY(dialog.OpenTimeGroup(nullptr));
        // The expected name comes from the dialog's own working group, so this test does not
        // depend on how a new group is named.
        const QString strName = dialog.WorkingGroup()->GROUP_NAME;
        QCOMPARE(Element(pView, "name", strName), strName);
        QCOMPARE(WaitForPageValue(pView, strShown, "visible"), QString("visible"));
        QCOMPARE(Element(pView, "ok", "false", "disabled"), QString("false"));
        QCOMPARE(WaitForPageValue(pView, "document.activeElement.id", "name"), QString("name"));

        dialog.OnBtnClickClose();
        QCOMPARE(WaitForPageValue(pView, strShown, "hidden"), QString("hidden"));
        m_main.timeGroups = {OfficeHours(5)};
        // The second opening uses an existing group named "Office", so a name left in the form
        // from the first opening cannot satisfy the wait below.
        QVERIFY(dialog.OpenTimeGroup(&m_main.timeGroups[0]));
        QVERIFY(ShowPage(&dialog));
        QCOMPARE(Element(pView, "name", "Office"), QString("Office"));
        QCOMPARE(WaitForPageValue(pView, strShown, "visible"), QString("visible"));
    }

    void holidayPage()
    {
        CHoliday dialog(nullptr, &m_main, &m_prompts);
        QVERIFY(dialog.OpenHoliday(nullptr));
        QVERIFY(ShowPage(&dialog));
        QWidget* pView = dialog.GetWebView();
        const QString strToday = QDate::currentDate().toString("yyyy-MM-dd");
        QCOMPARE(Element(pView, "start", strToday), strToday);
        QCOMPARE(Element(pView, "title", "Add holiday", "textContent"), QString("Add holiday"));

        Set(pView, "name", "Company day");
        Set(pView, "memo", "closed");
        // Dates are set as yyyy-MM-dd, the same form in which the start field gave today's date
        // above.
        Set(pView, "start", "2026-10-05");
        Set(pView, "end", "2026-10-06");
        // This click is what the HOLIDAY_TYPE of 1 checked below stands on.
        Click(pView, "dayOff");
        QVERIFY(Save(&dialog, "holiday"));
        Click(pView, "ok");
        QTRY_COMPARE_WITH_TIMEOUT(m_main.calls.value(0), QString("AddHolidayRecord(1, 1)"), 20000);
        const HOLIDAY& stored = m_main.holidays.back();
        QCOMPARE(stored.HOLIDAY_NAME + "/" + stored.MEMO, QString("Company day/closed"));
        QCOMPARE(stored.START_DATE, QDate(2026, 10, 5));
        QCOMPARE(stored.END_DATE, QDate(2026, 10, 6));
        QCOMPARE(stored.HOLIDAY_TYPE, 1);
        QVERIFY(!dialog.isVisible());
    }

    void attendanceRulesPage()
    {
        ATTENDANCE_PARAMETER rules;
        // The starting rules are read from the test database, so the fields the operator leaves
        // alone can be compared with what was really stored.
        QVERIFY(CDataBase::GetInstance()->GetAttendanceParameter(&rules));
        CAttendanceParameter dialog(nullptr, &m_main, &m_prompts);
        dialog.OpenAttendanceParameter(rules);
        QVERIFY(ShowPage(&dialog));
        QWidget* pView = dialog.GetWebView();
        QCOMPARE(Element(pView, "work1", rules.WORKTIME1), rules.WORKTIME1);

        Set(pView, "work1", "07:45");
        Set(pView, "lateIsLate", "12");
        Set(pView, "saturday", "1");
        QVERIFY(Save(&dialog, "attendance_rules"));
        Click(pView, "ok");
        // The whole list is compared, so a second or different call would fail the test as well.
        QTRY_COMPARE_WITH_TIMEOUT(m_main.calls, QStringList{"SetAttendanceParameter()"}, 20000);
        QCOMPARE(m_main.attendanceRules.WORKTIME1, QString("07:45"));
        QCOMPARE(m_main.attendanceRules.OFFWORKTIME1, rules.OFFWORKTIME1);
        QCOMPARE(m_main.attendanceRules.LATENUMBERISLATE, 12);
        QCOMPARE(m_main.attendanceRules.LATENUMBERISAWAY, rules.LATENUMBERISAWAY);
        // The Saturday choice replaces the first character and the last one must survive: "01"
        // becomes "11", and "00" becomes "10".
        QCOMPARE(m_main.attendanceRules.SATSUNATT, "1" + rules.SATSUNATT.right(1));
        QVERIFY(!dialog.isVisible());
    }
};

// The test class is declared in this .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestSchedPages)
#include "tst_sched_pages.moc"
