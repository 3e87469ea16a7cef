// The list screens of the main page on its real page against a seeded test
// server: persons, rights, door records (paged across the window's first block
// of pages), alarms and attendance are filled, and each screen is saved as a
// picture under the build's artifacts folder for a person to look at.

#include "CBatchModifyStaff.h"
#include "ClientHarness.h"
#include "DbTestFixture.h"
#include "Language.h"
#include "ListWindow.h"
#include "PageClient.h"
#include "PageProbe.h"
#include "TestPages.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Must be larger than the rows a page holds, or persons() has no second page to turn to. The
// numbers also fix the search hits: "Name 2" finds 2 and 20 to 23, five persons, and "Name 1"
// finds 1 and 10 to 19, eleven.
const int kPersons = 23;
// Page 201 must exist, so this has to stay above 200 times the rows per page. With 14 rows a page
// that means more than 2800 records.
const int kDoorRecords = 5000;
// Door records, alarms and swipes are all seeded on this day, and the tests put the same day in
// the time fields. No result depends on the date of the run.
const char* const kDay = "2026-03-02";

bool Save(QWidget* pWindow, const QString& strName)
{
    return SavePicture(pWindow, ORVO_ARTIFACT_DIR, strName);
}

// The lines of a file written completely (its last line ended); -1 before.
int LineCount(const QString& strPath)
{
    // A file that cannot be opened yet counts as -1 like a half written one, so the export tests
    // can poll this function from the moment they press the button.
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray content = file.readAll();
    // An empty file has no last line end either and gives -1, not 0.
    return content.endsWith('\n') ? int(content.count('\n')) : -1;
}

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

QString Js(const QString& strText)
{
    // Makes a JavaScript string literal in single quotes. Backslashes are doubled first; the other
    // way round, the backslash put before a quote would itself be doubled and the quote would end
    // the literal. HQ\Sales becomes 'HQ\\Sales'.
    return "'" + QString(strText).replace("\\", "\\\\").replace("'", "\\'") + "'";
}

// Ticks the rows of list %1 whose ids are in the array %2, unticks the others.
const char* const kTick = "document.querySelectorAll('#%1 tbody tr .col-check input').forEach(function (b)"
                          " { b.checked = %2.indexOf(b.closest('tr').dataset.id) >= 0; })";
// The ids of the ticked rows of list %1, joined by ",".
const char* const kTicked = "Array.from(document.querySelectorAll('#%1 tbody tr')).filter(function (r) {"
                            " const b = r.querySelector('.col-check input'); return b && b.checked; })"
                            ".map(function (r) { return r.dataset.id; }).join(',')";

}  // namespace

// One client and one database serve all the tests, and Qt Test runs the slots in the order they
// are declared. Later tests depend on or change what earlier ones left: the import adds N90, the
// tick test empties all rights, and the deletes remove P20, P21, P17 and P19. A new test must be
// placed with that in mind.
class TestListScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<DbTestFixture> m_db;
    // Stands in for message boxes and file dialogs: tests put the file answers in before pressing
    // a button and read the collected texts afterwards. Declared before m_client, it also outlives
    // the client when the members are destroyed.
    FakePrompts m_prompts;
    FakeClientProcess m_process;
    // Stays null when no test server is available, since initTestCase returns before creating it.
    std::unique_ptr<OrvoClient> m_client;

    QWidget* View() const { return m_client->centralWidget(); }

    // Waits until the script gives the expected text and returns what the page gave. Callers
    // compare the result once more, so that a page that never got there fails at the caller's line
    // with both values. Values are compared as text, which is why scripts wrap numbers and
    // booleans in String().
    QString Eval(const QString& strScript, const QString& strExpected)
    {
        return WaitForPageValue(View(), strScript, strExpected);
    }
    QString Rows(const QString& strList, const QString& strExpected)
    {
        return Eval(QString("String(document.querySelectorAll('#%1 tbody tr').length)").arg(strList), strExpected);
    }
    // Row and cell count from 0. A row not drawn yet gives an empty text instead of a script
    // error, so the wait can go on until the list is filled.
    QString Cell(const QString& strList, int nRow, int nCell, const QString& strExpected)
    {
        return Eval(QString("(function () { const r = document.querySelectorAll('#%1 tbody tr')[%2];"
                            " return r ? r.cells[%3].textContent : ''; })()")
                        .arg(strList)
                        .arg(nRow)
                        .arg(nCell),
                    strExpected);
    }
    // Assigning the value from a script raises no input or change event in the page, so a search
    // field takes effect when its button is clicked afterwards.
    void Set(const QString& strId, const QString& strValue)
    {
        RunInPage(View(), QString("document.getElementById('%1').value = %2").arg(strId, Js(strValue)));
    }
    // For elements with an id; buttons without one are reached by a selector through RunInPage.
    void Click(const QString& strId) { RunInPage(View(), QString("document.getElementById('%1').click()").arg(strId)); }
    // The number is taken from the window, not fixed here, so the tests compute page limits and
    // first rows from it.
    int RowsPerPage() const { return OrvoClientTestAccess::RowsPerPage(*m_client); }

    // Fills the database before the client starts, so that the client finds the rows when it first
    // reads. Persons, groups and the holiday go through the program's own database class; rights,
    // records, alarms and swipes are written as plain SQL.
    void Seed(CDataBase* pDb)
    {
        // Number 3 comes back in every right, record and group below. Doors count from 0: Front is
        // 0, Back is 1.
        DEVICE device = Controller(3, "127.0.0.2", {"Front", "Back", "Yard", "Gate"}, "Site");
        QVERIFY(pDb->AddDevice(device));
        for (int i = 1; i <= kPersons; ++i) {
            // Ids are padded to two digits, so their order as text is the order of the numbers:
            // P02 comes before P10. Names and cards are not padded, which lets a search for "Name
            // 2" also find "Name 20". The department holds one backslash.
            STAFF staff = Person(QString("P%1").arg(i, 2, 10, QChar('0')), QString("Name %1").arg(i),
                                 QString("C%1").arg(i), "HQ\\Sales");
            staff.CARD_TYPE = i % 3 == 0 ? 1 : 0;
            // P02 alone gets status 1, which the person list shows as "Disabled" in its second
            // row.
            staff.ORVOSTATUS = i == 2 ? 1 : 0;
            staff.ATTSTATUS = 0;
            QVERIFY(pDb->AddStaff(staff));
        }
        // Door 0 of controller 3 for five persons, all doors for one.
        QCOMPARE(m_db->AdminExec("UPDATE ACM_OWNER_EXIT SET DOOR_RIGHT_DOOR = '00000000:3:8' WHERE OWNER_CODE "
                                 "IN ('P01', 'P02', 'P03', 'P04', 'P05')"),
                 QString());
        // The last part is a bit mask of the four doors with door 0 as the highest bit: 8 is
        // binary 1000, door 0 alone, and 15 is 1111, all four. A search for door 1 therefore finds
        // P06 and none of P01 to P05.
        QCOMPARE(m_db->AdminExec("UPDATE ACM_OWNER_EXIT SET DOOR_RIGHT_DOOR = '00000000:3:15' WHERE OWNER_CODE = 'P06'"),
                 QString());
        // The server's sequence table seq_1_to_5000 makes all rows in one statement. Record n lies
        // n seconds after 08:00:00, so 5000, at 09:23:20, is the newest; being even, it belongs to
        // door 0, Front. The modulo sign is written doubled to keep it apart from the place
        // markers and is made single again after the last arg(). Four backslashes here are two in
        // the SQL and one in the stored text.
        QCOMPARE(m_db->AdminExec(
                     QString("INSERT INTO ACM_RECORD (DEVICE_CODE, UNIT_SEQ, CHANNEL_SEQ, CHANNEL_NAME, OWNER_NAME, "
                             "CARD_NUMBER, SWIPE_NAME, SWIPE_TIME, OPEN_TYPE, OPEN_RESULT, OPERATE_TIME, MEMO, "
                             "SWIPE_CODE) SELECT 3, 1, seq %% 2, IF(seq %% 2 = 0, 'Front', 'Back'), 'HQ\\\\Sales', "
                             "CONCAT('C', seq), CONCAT('Name ', seq), '%1 08:00:00' + INTERVAL seq SECOND, 2, 0, NOW(), "
                             "'Site', CONCAT('P', seq) FROM seq_1_to_%2")
                         .arg(kDay)
                         .arg(kDoorRecords)
                         .replace("%%", "%")),
                 QString());
        // The alarm at Back is an hour younger than the one at Front, so the order of the list can
        // be told from its first row.
        QCOMPARE(m_db->AdminExec(QString("INSERT INTO ACM_ALARMLOG (DEVICE_CODE, UNIT_SEQ, CHANNEL_SEQ, CHANNEL_NAME, "
                                         "ALARM_STAT, ALARM_TYPE, ALARM_DATE, ALARM_PICTURE, HANDLE_STAT, DEVICE_NAME) "
                                         "VALUES (3, 1, 0, 'Front', 0, 4, '%1 10:00:00', 'Site', 0, 'Hall'), "
                                         "(3, 1, 1, 'Back', 0, 5, '%1 11:00:00', 'Site', 0, 'Hall')")
                                     .arg(kDay)),
                 QString());
        // Builds six value groups, a morning and an evening swipe for each of P01 to P03, with a
        // comma before all but the first. Each arg() fills the lowest marker left, so the calls
        // must stay in this order: comma, plain number (used twice), padded number, then day and
        // time together. The first group holds 'C1', 'P01', 'Name 1' and '2026-03-02 08:55:00'.
        QString strSwipes;
        for (int i = 1; i <= 3; ++i)
            for (const char* pTime : {"08:55:00", "18:10:00"})
                strSwipes += QString("%1(3, 0, 1, 'Front', 'In', 'Site', 'HQ\\\\Sales', 'C%2', 'P%3', 'Name %2', "
                                     "'%4 %5', NOW())")
                                 .arg(strSwipes.isEmpty() ? "" : ",")
                                 .arg(i)
                                 .arg(i, 2, 10, QChar('0'))
                                 .arg(kDay, pTime);
        // Two time groups, a holiday and the multi-card groups of doors 0 and 1.
        for (const char* pName : {"Office hours", "Night shift"}) {
            TIME_GROUP group;
            // Asked for inside the loop, after the group before has been stored, so the new number
            // can take that group into account.
            group.GROUP_NUMBNER = pDb->GetNewTimeGroupNo();
            group.GROUP_NAME = pName;
            group.MEMO = "Weekdays";
            // One entry for each day of the week, left at its default.
            group.days.resize(7);
            QVERIFY(pDb->ModifyTimeGroup(group));
        }
        HOLIDAY holiday;
        holiday.HOLIDAY_NUMBNER = pDb->GetNewHolidayNo();
        holiday.HOLIDAY_NAME = "New year";
        // Shown as "Yes" in the day off column of the holiday list.
        holiday.HOLIDAY_TYPE = 1;
        holiday.START_DATE = QDate(2027, 1, 1);
        holiday.END_DATE = QDate(2027, 1, 2);
        QVERIFY(pDb->ModifyHoliday(holiday));
        for (int nDoor : {0, 1}) {
            COMBOCARD_GROUP group;
            // The id is door, bar, controller: "0|3" for Front. multiCardGroups() looks the row up
            // by this very text.
            group.GROUP_ID = QString("%1|3").arg(nDoor);
            group.DOORNO = nDoor;
            group.DEVICENO = 3;
            group.DEVICE_IP = "127.0.0.2";
            group.DOOR_NAME = nDoor == 0 ? "Front" : "Back";
            group.VALIDPERSONCOUNT = 2;
            group.ENABLE = true;
            QVERIFY(pDb->AddMuchCardOpenDoor(group));
        }
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_ATTENDANCE_RECORD (DEVICE_CODE, DOOR_SEQ, READER_SEQ, DOOR_NAME, "
                                 "READER_NAME, OWNER_AREA, OWNER_DEP, CARD_NUMBER, SWIPE_CODE, SWIPE_NAME, SWIPE_TIME, "
                                 "OPERATE_TIME) VALUES "
                                 + strSwipes),
                 QString());
    }

private slots:
    void initTestCase()
    {
        // The steps depend on each other: the pages must be in the application folder and the data
        // in the database before the client starts. Without a server nothing is set up, and init()
        // deals with that before each test.
        m_db = std::make_unique<DbTestFixture>("listscreens");
        if (!m_db->server.available())
            return;
        QVERIFY(PutBuiltPages(m_db->appDir));
        Seed(m_db->Start());
        QVERIFY(StartPageClient(*m_db, m_prompts, m_process, m_client));
    }

    void init()
    {
        // Comes before the check of m_client, because the client is null whenever the server is
        // missing.
        REQUIRE_TEST_DB(m_db->server);
        QVERIFY(m_client);
    }

    void cleanupTestCase()
    {
        // The client goes first, as it works on the fixture's database; the page singletons go
        // last, when no window is left.
        m_client.reset();
        m_db.reset();
        DestroyPageSingletons();
    }

    void persons()
    {
        Click("tab-persons");
        const int c = RowsPerPage();
        // Otherwise the step to the next page below would have nothing to show.
        QVERIFY(c < kPersons);
        QCOMPARE(Rows("staffList", QString::number(c)), QString::number(c));
        // Id, name, card, card type, department (one backslash), status.
        QCOMPARE(Cell("staffList", 0, 1, "P01"), QString("P01"));
        QCOMPARE(Cell("staffList", 0, 5, "HQ\\Sales"), QString("HQ\\Sales"));
        // Row 1 is P02, the one person seeded with status 1.
        QCOMPARE(Cell("staffList", 1, 6, "Disabled"), QString("Disabled"));
        LetThePagePaint();
        QVERIFY(Save(m_client.get(), "main_persons"));

        // The next page, then a quick search.
        RunInPage(View(), "document.querySelector('#staffList [data-nav=down]').click()");
        // The second page begins with person c + 1; with 14 rows a page that is P15. The number is
        // not padded here, so a page has to hold at least nine rows.
        QCOMPARE(Cell("staffList", 0, 1, QString("P%1").arg(c + 1)), QString("P%1").arg(c + 1));
        Set("staffSearch", "Name 2");
        Click("staffSearchBtn");
        // Name 2 and Name 20 to Name 23.
        QCOMPARE(Rows("staffList", "5"), QString("5"));

        // The sync button takes cards from a customer's card-change table;
        // this installation names none, so it is not shown, and a call of its
        // slot all the same is told once, not once per person.
        QCOMPARE(Eval("document.getElementById('staffSyncCards').textContent", "Cards from the customer's database"),
                 QString("Cards from the customer's database"));
        QCOMPARE(Eval("String(document.getElementById('staffSyncCards').hidden)", "true"), QString("true"));
        // The boxes of earlier steps are dropped, so that the comparison below sees this click's
        // texts alone and fails on a second message.
        m_prompts.boxes.clear();
        m_prompts.hintResults.clear();
        // A script's click() reaches the handler of a hidden button too, which is how the slot
        // gets called here.
        Click("staffSyncCards");
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts.texts(),
                                  QStringList{Tr("No connection to the customer's database is configured.")}, 20000);
        QVERIFY(m_prompts.hintResults.isEmpty());
    }

    void rights()
    {
        Click("tab-rights");
        // P01 to P06, the persons given a right in Seed().
        QCOMPARE(Rows("rightList", "6"), QString("6"));
        QCOMPARE(Cell("rightList", 5, 1, "P06"), QString("P06"));
        // The text "x" is not expected to appear; it makes the wait run on and return what the
        // cell holds. The exact wording of the right is left open, it just must not be empty.
        QVERIFY(!Cell("rightList", 5, 4, "x").isEmpty());
        // Only the persons with a right on door 1 (Back) of controller 3.
        QCOMPARE(Eval("String(document.getElementById('rightSearchDoor').options.length)", "5"), QString("5"));
        // Controller number and door number written together: 3 and 1.
        Set("rightSearchDoor", "31");
        Click("rightSearchBtn");
        QCOMPARE(Rows("rightList", "1"), QString("1"));
        QCOMPARE(Cell("rightList", 0, 1, "P06"), QString("P06"));
        // The empty choice takes the filter away, and all six persons must come back.
        Set("rightSearchDoor", "");
        Click("rightSearchBtn");
        QCOMPARE(Rows("rightList", "6"), QString("6"));
        LetThePagePaint();
        QVERIFY(Save(m_client.get(), "main_rights"));
    }

    void doorRecordsAcrossABlock()
    {
        Click("tab-doorRecords");
        const int c = RowsPerPage();
        // Guards the seed: if a larger window held more rows, page 201 would not exist and the
        // checks further down would mean nothing.
        QVERIFY(kDoorRecords > 200 * c);
        // The time fields start with today.
        QVERIFY(Eval("document.getElementById('DoorRecordStartTime').value", "x")
                    .startsWith(QDate::currentDate().toString("yyyy-MM-dd")));
        Set("DoorRecordStartTime", QString("%1 00:00:00").arg(kDay));
        Set("DoorRecordEndTime", QString("%1 23:59:59").arg(kDay));
        Click("doorRecordQuery");
        QCOMPARE(Rows("doorRecordList", QString::number(c)), QString::number(c));
        // The newest record comes first, and that is the last one seeded.
        QCOMPARE(Cell("doorRecordList", 0, 1, QString("Name %1").arg(kDoorRecords)),
                 QString("Name %1").arg(kDoorRecords));
        QCOMPARE(Cell("doorRecordList", 0, 5, "Site\\Front"), QString("Site\\Front"));
        // Division rounded up. With 14 rows a page, 5000 records give 5013 / 14 = 358 pages, the
        // last one not full.
        const QString strPages = QString("/ %1").arg((kDoorRecords + c - 1) / c);
        QCOMPARE(Eval("document.querySelector('#doorRecordList .pager-text:not(.pager-total)').textContent", strPages), strPages);

        // Page 201 lies in the second block of pages.
        RunInPage(View(), "(function () { const i = document.querySelector('#doorRecordList .page-input');"
                          " i.value = '201'; i.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter'})); })()");
        // The row number runs on over the pages while the names run down from 5000. With 14 rows a
        // page, page 201 starts with row 2801, which is Name 2200.
        const QString strFirst = QString::number(200 * c + 1);
        QCOMPARE(Cell("doorRecordList", 0, 0, strFirst), strFirst);
        QCOMPARE(Cell("doorRecordList", 0, 1, QString("Name %1").arg(kDoorRecords - 200 * c)),
                 QString("Name %1").arg(kDoorRecords - 200 * c));
        QCOMPARE(Eval("document.querySelector('#doorRecordList .page-input').value", "201"), QString("201"));
        LetThePagePaint();
        QVERIFY(Save(m_client.get(), "main_door_records"));

        // The export writes the whole result, header first, whatever page is shown.
        QTemporaryDir dir;
        // The answer must be there before the click, since the export asks for the file name.
        m_prompts.saveFileAnswers = {dir.filePath("doors.txt")};
        Click("doorRecordExport");
        // One line more than the records, for the header. The count is polled, because the file
        // may still be missing or incomplete right after the click.
        QTRY_COMPARE_WITH_TIMEOUT(LineCount(dir.filePath("doors.txt")), kDoorRecords + 1, 20000);
    }

    void alarms()
    {
        Click("tab-alarms");
        QCOMPARE(Eval("String(document.getElementById('alarmKind').options.length)", "14"), QString("14"));
        Set("AlarmRecordStartTime", QString("%1 00:00:00").arg(kDay));
        Set("AlarmRecordEndTime", QString("%1 23:59:59").arg(kDay));
        Click("alarmQuery");
        QCOMPARE(Rows("alarmList", "2"), QString("2"));
        // The newest alarm comes first: Back at 11:00, then Front at 10:00.
        QCOMPARE(Cell("alarmList", 0, 1, "Back"), QString("Back"));
        LetThePagePaint();
        QVERIFY(Save(m_client.get(), "main_alarms"));

        QTemporaryDir dir;
        m_prompts.saveFileAnswers = {dir.filePath("alarms.txt")};
        Click("alarmExport");
        // The header and the two alarms.
        QTRY_COMPARE_WITH_TIMEOUT(LineCount(dir.filePath("alarms.txt")), 3, 20000);
    }

    void attendance()
    {
        Click("tab-attendance");
        // These two fields take a plain date, unlike the record and alarm fields, which are set
        // with a time of day.
        Set("AttendanceRecordStartTime", kDay);
        Set("AttendanceRecordEndTime", kDay);
        Click("attendanceCompute");
        // One day of every person who takes part, the three who swiped first.
        QCOMPARE(Rows("attendanceList", "14"), QString("14"));
        QCOMPARE(Cell("attendanceList", 0, 0, "1"), QString("1"));
        LetThePagePaint();
        QVERIFY(Save(m_client.get(), "main_attendance"));
        Click("attendanceStatistics");
        // The statistics take the place of the attendance list, so that list must be hidden as
        // well as the other one filled.
        QCOMPARE(Eval("String(document.getElementById('attendanceList').hidden)", "true"), QString("true"));
        QCOMPARE(Rows("attendanceStatisticsList", "14"), QString("14"));
        LetThePagePaint();
        QVERIFY(Save(m_client.get(), "main_attendance_statistics"));
    }

    void schedules()
    {
        Click("tab-schedules");
        QCOMPARE(Rows("timeGroupList", "2"), QString("2"));
        QCOMPARE(Cell("timeGroupList", 0, 2, "Office hours"), QString("Office hours"));
        LetThePagePaint();
        QVERIFY(Save(m_client.get(), "main_time_groups"));

        // A deleted group leaves the list once the database let it go; the other stays.
        RunInPage(View(), "document.querySelectorAll('#timeGroupList tbody tr')[0].querySelectorAll('.row-action')[1]"
                          ".click()");
        // Waiting for the page first makes the database query below meaningful: the row leaves the
        // list after the database has let the group go.
        QCOMPARE(Rows("timeGroupList", "1"), QString("1"));
        QCOMPARE(Cell("timeGroupList", 0, 2, "Night shift"), QString("Night shift"));
        // Counts groups that have a name, so a row without one would not disturb the result.
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_TIME_GROUP WHERE GROUP_NAME <> ''"), QString("1"));
        // Ticked groups go through the window's batch deletion.
        RunInPage(View(), "document.querySelector('#timeGroupList tbody tr .col-check input').checked = true");
        Click("timeGroupListDeleteSelected");
        QCOMPARE(Rows("timeGroupList", "0"), QString("0"));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_TIME_GROUP WHERE GROUP_NAME <> ''"), QString("0"));

        Click("scheduleHolidays");
        QCOMPARE(Eval("String(document.getElementById('timeGroupList').hidden)", "true"), QString("true"));
        QCOMPARE(Rows("holidayList", "1"), QString("1"));
        // Number, name, day off, from, to.
        QCOMPARE(Cell("holidayList", 0, 3, "Yes"), QString("Yes"));
        QCOMPARE(Cell("holidayList", 0, 4, "2027-01-01"), QString("2027-01-01"));
        LetThePagePaint();
        QVERIFY(Save(m_client.get(), "main_holidays"));
    }

    void multiCardGroups()
    {
        Click("tab-comboCards");
        QCOMPARE(Rows("comboCardList", "2"), QString("2"));
        QCOMPARE(Cell("comboCardList", 0, 1, "Front"), QString("Front"));
        QCOMPARE(Cell("comboCardList", 0, 5, "Enabled"), QString("Enabled"));
        // Disabling one group draws it again from what the window stored.
        RunInPage(View(), "document.querySelectorAll('#comboCardList tbody tr')[0].querySelectorAll('.row-action')[1]"
                          ".click()");
        // The second action of a row switches the group here, while in the time group list the
        // second action deletes.
        QCOMPARE(Cell("comboCardList", 0, 5, "Disabled"), QString("Disabled"));
        QCOMPARE(m_db->AdminValue("SELECT ENABLE FROM ACM_COMBOCARD_GROUP WHERE GROUP_ID = '0|3'"), QString("0"));
        LetThePagePaint();
        QVERIFY(Save(m_client.get(), "main_multi_card"));
    }

    void batchModifyEditsTheTickedPersons()
    {
        // The batch edit's button reports the ticked persons before the
        // dialog opens; the dialog's values then reach exactly those.
        Click("tab-persons");
        // Takes away the search text an earlier test may have left, so that the list starts with
        // P01 again.
        Set("staffSearch", "");
        Click("staffSearchBtn");
        // Waiting for the third row makes sure the rows of P01 and P03 are in the page; the tick
        // script below would fail on a missing row.
        QCOMPARE(Cell("staffList", 2, 1, "P03"), QString("P03"));
        // An id an earlier operation reported and left behind is not among them.
        OrvoClientTestAccess::OperIds(*m_client) = {"P02"};
        RunInPage(View(), "['P01', 'P03'].forEach(function (id) {"
                          " document.querySelector('#staffList tbody tr[data-id=\"' + id + '\"] .col-check input')"
                          ".checked = true; })");
        RunInPage(View(), "document.querySelector('[data-action=OnBtnClickUpdatePerson]').click()");
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::OperIds(*m_client), QList<QString>({"P01", "P03"}), 20000);

        CBatchModifyStaff* pDialog = nullptr;
        // The dialog appears some time after the click, so it is searched for again on each try
        // and kept once it is found and visible.
        QTRY_VERIFY_WITH_TIMEOUT((pDialog = m_client->findChild<CBatchModifyStaff*>()) && pDialog->isVisible(),
                                 20000);
        // Calls the dialog's slot directly with the values its page would send. The database is
        // read right after without waiting, so the change must be stored when the call returns.
        pDialog->OnAddCBatchModifyStaff({QString(), "2027-01-01", "2027-12-31", 0, 0});
        for (const char* pId : {"P01", "P03"})
            QCOMPARE(m_db->AdminValue(QString("SELECT END_DATE FROM ACM_owner WHERE OWNER_CODE = '%1'").arg(pId)),
                     QString("2027-12-31"));
        QVERIFY(m_db->AdminValue("SELECT END_DATE FROM ACM_owner WHERE OWNER_CODE = 'P02'") != "2027-12-31");
        // The ids are used up by the operation, so the next one starts without them.
        QVERIFY(OrvoClientTestAccess::OperIds(*m_client).isEmpty());
    }

    void anOperationTakesOnlyWhatIsTickedWhenPressed()
    {
        // Persons ticked for a batch edit left by Escape, then another one
        // ticked alone and exported: the file holds that one alone, as a
        // delete would take that one alone.
        Click("tab-persons");
        Set("staffSearch", "");
        Click("staffSearchBtn");
        QCOMPARE(Cell("staffList", 2, 1, "P03"), QString("P03"));
        // Sets every box of the person list, so naming ['P12'] also unticks P10 and P11. Rows P10
        // to P12 must be on the first page, which needs at least twelve rows.
        const QString strTick = "document.querySelectorAll('#staffList tbody tr .col-check input').forEach(function (b)"
                                " { b.checked = %1.indexOf(b.closest('tr').dataset.id) >= 0; })";
        // Ticked and pressed in one turn of the page, as a person does: a list
        // drawn again in between would take the ticks away.
        RunInPage(View(), strTick.arg("['P10', 'P11']")
                              + "; document.querySelector('[data-action=OnBtnClickUpdatePerson]').click()");
        CBatchModifyStaff* pDialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pDialog = m_client->findChild<CBatchModifyStaff*>()) && pDialog->isVisible(),
                                 20000);
        // The two ids must have arrived before Escape is pressed; otherwise nothing would be left
        // behind for the export to pick up wrongly.
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::OperIds(*m_client).size(), 2, 20000);
        QTest::keyClick(pDialog, Qt::Key_Escape);
        QVERIFY(!pDialog->isVisible());

        QTemporaryDir dir;
        const QString strPath = dir.filePath("ticked.txt");
        m_prompts.saveFileAnswers = {strPath};
        RunInPage(View(), strTick.arg("['P12']") + "; document.getElementById('staffExport').click()");
        // The header and one person. With the ids of the abandoned edit there would be four lines.
        QTRY_COMPARE_WITH_TIMEOUT(LineCount(strPath), 2, 20000);
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split("\n", Qt::SkipEmptyParts);
        // The first column is the id. value(1) gives an empty text if the line is missing, so the
        // comparison fails instead of the test crashing.
        QCOMPARE(lines.value(1).section('\t', 0, 0), QString("P12"));
        QVERIFY(OrvoClientTestAccess::OperIds(*m_client).isEmpty());
        RunInPage(View(), strTick.arg("[]"));
    }

    void importFromThePageReportsEachRefusedRowOnce()
    {
        Click("tab-persons");
        QTemporaryDir dir;
        const QString strPath = dir.filePath("persons.txt");
        {
            // The inner block closes the file, so that its content is written out before the
            // import reads it.
            QFile file(strPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Row 1 is the header. Row 2, N90, is good. Row 3 carries card F0, which is N90's
            // 000000F0 without the leading zeros; row 4 uses the id P01, which is already stored;
            // row 5 has XYZ, which is no hexadecimal number. Card F0 lies outside the seeded cards
            // C1 to C23.
            const QStringList lines{Tr("Staff Number") + "\t" + Tr("Staff Name") + "\t" + Tr("Card Number") + "\tDept",
                                    "N90\tNew\t000000F0\tHQ\\Sales", "N91\tSame card\tF0\t",
                                    "P01\tName 1\t\t", "N92\tBad card\tXYZ\t"};
            file.write((lines.join("\r\n") + "\r\n").toUtf8());
        }
        m_prompts.openFileAnswers = {strPath};
        m_prompts.boxes.clear();
        RunInPage(View(), "document.querySelector('[data-action=OnImportStaff]').click()");
        QTRY_VERIFY_WITH_TIMEOUT(!m_prompts.boxes.isEmpty() && m_prompts.boxes.last().strTitle == Tr("error"), 20000);
        // One box, one line per refused row, each with the file, row and id.
        const QStringList lines = m_prompts.boxes.last().strText.split('\n');
        QCOMPARE(lines.size(), 3);
        const QString strRow = QDir::toNativeSeparators(strPath) + ": " + Tr("row") + " ";
        QVERIFY(lines[0].startsWith(strRow + "3 (N91): "));
        QVERIFY(lines[1].startsWith(strRow + "4 (P01): "));
        QVERIFY(lines[2].startsWith(strRow + "5 (N92): "));
        // Of N90, N91 and N92 the first alone is stored. The line below checks that the client's
        // own list of persons has it too.
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE LIKE 'N9%'"), QString("1"));
        QVERIFY(m_client->FindStaff("N90", QString(), QString()));
    }

    // The right list is drawn again after every read of it (a commit's end):
    // it drops its own ticks, never those of the person list.
    void aListDrawnAgainLeavesTheOtherListsTicks()
    {
        Click("tab-persons");
        Set("staffSearch", "Name 2");
        Click("staffSearchBtn");
        QCOMPARE(Rows("staffList", "5"), QString("5"));
        // P01 alone holds a right, as the right list read it.
        QCOMPARE(m_db->AdminExec("UPDATE ACM_OWNER_EXIT SET DOOR_RIGHT_DOOR = IF(OWNER_CODE = 'P01', "
                                 "'00000000:3:8', '')"),
                 QString());
        // Runs on a failed check as well. It leaves nobody with a right, not the seeded rights, so
        // a test that needs those must come before this one.
        const auto restore = qScopeGuard([this] {
            m_db->AdminExec("UPDATE ACM_OWNER_EXIT SET DOOR_RIGHT_DOOR = ''");
            m_client->RefreshRightPage();
            QTest::qWaitFor([this] { return !m_client->IsRightRefreshRunning(); }, 20000);
            RunInPage(View(), QString(kTick).arg("staffList", "[]"));
        });
        m_client->RefreshRightPage();
        QTRY_VERIFY_WITH_TIMEOUT(!m_client->IsRightRefreshRunning(), 20000);
        // The refresh must have read the one right from the database before the page is looked at.
        QCOMPARE(OrvoClientTestAccess::RightIds(*m_client), QList<QString>{"P01"});
        QCOMPARE(Rows("rightList", "1"), QString("1"));
        // Gives the ticks of both lists in one text, such as "P20,P21|P01": persons before the
        // bar, rights after it.
        const QString strTicked = QString(kTicked).arg("staffList") + " + '|' + " + QString(kTicked).arg("rightList");
        QCOMPARE(Eval(QString(kTick).arg("staffList", "['P20', 'P21']") + ";"
                          + QString(kTick).arg("rightList", "['P01']") + ";" + strTicked,
                      "P20,P21|P01"),
                 QString("P20,P21|P01"));
        // Drawn twice over the row shown: once the third row is there, the
        // page has taken what the first drawing sent after its row.
        m_client->GetPageRecords(7, RowsPerPage(), 1);
        m_client->GetPageRecords(7, RowsPerPage(), 1);
        QCOMPARE(Rows("rightList", "3"), QString("3"));
        // Read once without waiting: the ticks of the person list are still there, and the part
        // after the bar is empty.
        QCOMPARE(RunInPage(View(), strTicked).toString(), QString("P20,P21|"));
    }

    // The delete takes the persons ticked when it was pressed, whatever list
    // the window draws again while its question is open.
    void aDeleteTakesTheRowsTickedWhenPressed_data()
    {
        QTest::addColumn<int>("drawn");
        QTest::addColumn<QString>("ticked");
        // Each case deletes a person of its own, since the first one is gone for good when the
        // second case runs.
        QTest::newRow("the right list drawn") << 7 << "P20";
        QTest::newRow("the person list drawn") << 6 << "P21";
    }
    void aDeleteTakesTheRowsTickedWhenPressed()
    {
        QFETCH(int, drawn);
        QFETCH(QString, ticked);
        Click("tab-persons");
        Set("staffSearch", "Name 2");
        Click("staffSearchBtn");
        QCOMPARE(Cell("staffList", 0, 1, "P02"), QString("P02"));
        // Remembers how many boxes there were, so that the comparison at the end looks at the new
        // ones alone.
        const int nBoxes = int(m_prompts.boxes.size());
        // Called while the question is open: it draws a list again at exactly the moment when
        // ticks read too late would be lost.
        m_prompts.onMessage = [&](const QString& strText) {
            if (strText == Tr("Confirm delete?"))
                m_client->GetPageRecords(drawn, RowsPerPage(), 1);
        };
        // The handler refers to local variables of this function, so it must be taken away on
        // every way out, a failed check included.
        const auto forget = qScopeGuard([this] { m_prompts.onMessage = nullptr; });
        // The operator closes the progress hint once the delete is done.
        QTimer hintOk;
        // The timer fires whenever events are handled, also while the hint is waiting, so the
        // delete can go on without an operator. It ends with the function.
        connect(&hintOk, &QTimer::timeout, this, [this] { OrvoClientTestAccess::ProcessOK(*m_client); });
        hintOk.start(1);
        // Counted now instead of computed from the seed, because the import and earlier deletes
        // have changed the number.
        const int nStored = m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner").toInt();
        RunInPage(View(), QString(kTick).arg("staffList", "[" + Js(ticked) + "]")
                              + "; document.getElementById('staffDeleteSelected').click()");
        // The client's own list is polled first; the database must agree once the person is gone
        // from it.
        QTRY_VERIFY_WITH_TIMEOUT(!m_client->FindStaff(ticked, QString(), QString()), 20000);
        QCOMPARE(m_db->AdminValue(QString("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = '%1'").arg(ticked)),
                 QString("0"));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner").toInt(), nStored - 1);
        // One question and nothing more: neither a second question nor an error message.
        QCOMPARE(m_prompts.texts().mid(nBoxes), QStringList{Tr("Confirm delete?")});
    }

    // The ticked persons go in one transaction; when the database refuses
    // the whole, each is tried alone: only the refused one stays, in the
    // database and in the cache, and the refusal is told once.
    void aDeleteRefusedForOnePersonKeepsOnlyThatOne()
    {
        Click("tab-persons");
        Set("staffSearch", "Name 1");
        Click("staffSearchBtn");
        QCOMPARE(Cell("staffList", 0, 1, "P01"), QString("P01"));
        // The trigger refuses to delete P18 and lets the others go, so a transaction with all
        // three fails while P17 and P19 succeed alone.
        QCOMPARE(m_db->AdminExec("CREATE TRIGGER REFUSE_P18 BEFORE DELETE ON ACM_owner FOR EACH ROW "
                                 "IF OLD.OWNER_CODE = 'P18' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                                 "'refused by the test'; END IF"),
                 QString());
        // The trigger must not stay behind after a failed check, as it would refuse P18 to any
        // later delete.
        const auto drop = qScopeGuard([this] { m_db->AdminExec("DROP TRIGGER IF EXISTS REFUSE_P18"); });
        QTimer hintOk;
        connect(&hintOk, &QTimer::timeout, this, [this] { OrvoClientTestAccess::ProcessOK(*m_client); });
        hintOk.start(1);
        const int nBoxes = int(m_prompts.boxes.size());
        const int nStored = m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner").toInt();
        RunInPage(View(), QString(kTick).arg("staffList", "['P17', 'P18', 'P19']")
                              + "; document.getElementById('staffDeleteSelected').click()");
        QTRY_VERIFY_WITH_TIMEOUT(!m_client->FindStaff("P17", QString(), QString())
                                     && !m_client->FindStaff("P19", QString(), QString()),
                                 20000);
        QVERIFY(m_client->FindStaff("P18", QString(), QString()));
        QCOMPARE(m_db->AdminColumn("SELECT OWNER_CODE FROM ACM_owner WHERE OWNER_CODE IN ('P17', 'P18', 'P19')"),
                 QStringList{"P18"});
        // Two fewer, not three: P17 and P19 are gone and nobody else was touched.
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner").toInt(), nStored - 2);
        // The message of the refusal may come after the persons have left the client's list, so it
        // is waited for: the question and one message make two.
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts.texts().mid(nBoxes).size(), 2, 20000);
        const QStringList texts = m_prompts.texts().mid(nBoxes);
        QCOMPARE(texts.first(), Tr("Confirm delete?"));
        // The server's text must stand in the message once, although P18 was refused twice, in the
        // common transaction and alone.
        QCOMPARE(texts.last().count("refused by the test"), 1);
    }
};

// Provides main() with the Qt application the widgets need. The moc output is included below
// because the class is declared in this source file, and it must come after the class.
QTEST_MAIN(TestListScreens)
#include "tst_list_screens.moc"
