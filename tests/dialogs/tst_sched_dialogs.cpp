// The schedule dialogs on fake pages against the test server: the time-group
// editor, the holiday editor and the attendance rules with a fake main window
// (what they store, what they hand the window, what they refuse and tell the
// operator), then their openers in the real window.

#include "CAttendanceParameter.h"
#include "CHoliday.h"
#include "COrvoTimeGroup.h"
#include "FakeMainWindow.h"
#include "ListWindow.h"
#include "SharedDbFixture.h"

#include "Language.h"

#include <QtTest>

namespace {

// Expected texts go through the same kind of lookup as the product's messages, so a comparison
// names the text's key and doesn't depend on the wording of one language.
QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

// SQLSTATE 45000 is MySQL's general state for an error raised by user code. Signalled from a
// BEFORE trigger it makes the whole statement fail, so the row keeps its old values, and the
// message text is what the tests look for in the operator's box.
const char* const kRefuse = "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'";

// The lists a dialog sent to its page with the row signal strSignal.
QList<QVariantList> Sent(const FakePageHost* pPage, const QString& strSignal)
{
    QList<QVariantList> lists;
    // Messages are kept in the order they were received. One without arguments still adds an
    // entry, an empty list, because value(0) then gives an invalid QVariant; the size of the
    // result therefore counts every message of that name.
    for (const PageHost::Message& message : pPage->received())
        if (message.strName == strSignal)
            lists << message.args.value(0).toList();
    return lists;
}

// The 17 items of day d of a time-group form.
QStringList DayOf(const QVariantList& form, int d)
{
    QStringList items;
    // Day d starts at kHeaderItems + d * 17, so Wednesday (d = 2) begins 34 items after the
    // header. value() turns an index past the end into an empty text, so a form that is too short
    // fails the comparison and doesn't crash the test.
    for (int i = 0; i < COrvoTimeGroup::kItemsPerDay; ++i)
        items << form.value(COrvoTimeGroup::kHeaderItems + d * COrvoTimeGroup::kItemsPerDay + i).toString();
    return items;
}

// Lets the dialog's fake page come up: the load the dialog queued at its
// construction runs first, then the page reports it has loaded.
FakePageHost* LoadFakePage(PageDialog* pDialog)
{
    // Only the queued calls of this one dialog are delivered, and at once, so no event loop has to
    // run. The cast below needs a dialog built on a FakePageHost; that also holds for the dialogs
    // the real test window opens.
    QCoreApplication::sendPostedEvents(pDialog, QEvent::MetaCall);
    auto* pPage = qobject_cast<FakePageHost*>(pDialog->host());
    pPage->finishLoad(true);
    return pPage;
}

// The day flag comes first, then four sections of start hour, start minute, end hour and end
// minute: 1 + 4 * 4 = 17 items. Section 1 runs from 00:00 to 23:59 and the other three are 00:00
// to 00:00. The times are the ones init() writes to every row of ACM_TIME.
const QStringList kDefaultDay = {"1", "00", "00", "23", "59", "00", "00", "00", "00",
                                 "00", "00", "00", "00", "00", "00", "00", "00"};

}  // namespace

// Each test opens a dialog, reads the form it sent to its page, calls the dialog's slot as the
// page would, and then checks three places: the boxes in m_prompts, the calls and caches in
// m_main, and the rows in the database. The database is shared by all tests, so init() puts back
// the tables of groups, days and holidays before each one; the attendance rules are not put back.
class TestSchedDialogs : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    // The real window is started once for the whole run and is used by the opener test at the end.
    // The other tests hand their dialogs m_main, where each call a dialog makes is recorded as
    // text.
    std::unique_ptr<ListWindow> m_window;
    // Besides the list of calls it holds the caches a dialog works on: timeGroups, holidays and
    // attendanceRules. Tests fill these themselves, since init() leaves them as a new
    // FakeMainWindow has them.
    FakeMainWindow m_main;
    FakePrompts m_prompts;

    // Builds a dialog on the fake window and prompts and brings its page up. The messages of the
    // loading are dropped, so what Sent() finds later was caused by the test's own steps, and a
    // count of one "SetData" means one opening.
    template <class Dialog>
    std::unique_ptr<Dialog> Make(FakePageHost** ppPage)
    {
        auto pDialog = std::make_unique<Dialog>(nullptr, &m_main, &m_prompts, new FakePageHost);
        *ppPage = LoadFakePage(pDialog.get());
        (*ppPage)->clearReceived();
        return pDialog;
    }

    // AdminExec gives back the error text, empty on success. QCOMPARE returns from Exec alone: a
    // failing statement marks the test as failed, but the test function that called it runs on.
    void Exec(const QString& strSql) { QCOMPARE(m_db->AdminExec(strSql), QString()); }
    QString Value(const QString& strSql) { return m_db->AdminValue(strSql); }

    void Refuse(const QString& strTable, const QString& strEvent)
    {
        // The trigger has one fixed name, which init() and cleanup() drop, so a test can have one
        // refusal in place at a time. Call this after the test's own preparing updates of the
        // table, or they are refused too.
        Exec(QString("CREATE TRIGGER refuse_change BEFORE %1 ON %2 FOR EACH ROW BEGIN %3; END")
                 .arg(strEvent, strTable, kRefuse));
    }

    // A group as another client stores it over slot nNumber.
    static TIME_GROUP StoredGroupRecord(int nNumber, const QString& strName)
    {
        TIME_GROUP group;
        // Starts from the row as it is stored, so the name and the first start times are the only
        // differences. Nothing is written here; the caller passes the record to ModifyTimeGroup.
        CDataBase::GetInstance()->GetTimeGroup(nNumber, &group);
        group.GROUP_NAME = strName;
        for (TIME_GROUP_DAY& day : group.days)
            day.TIME_START1 = "06:00";
        return group;
    }

    // A stored, named group as the database reads it back.
    TIME_GROUP StoredGroup(int nNumber, const QString& strName)
    {
        // The memo and repeat type differ from what init() sets, so a form filled from this group
        // can be told from a new one: StoredGroup(5, "Day") opens as 1, "Day", 1, "memo Day",
        // while a new group shows repeat type 3 and no memo. arg() replaces both %1 marks with the
        // name in one go.
        Exec(QString("UPDATE ACM_TIME_GROUP SET GROUP_NAME = '%1', MEMO = 'memo %1', REPEAT_TYPE = '1' "
                     "WHERE GROUP_NUMBNER = %2")
                 .arg(strName)
                 .arg(nNumber));
        TIME_GROUP group;
        // Read back after the update, so the record a test puts in the window's cache agrees with
        // the row the editor will later store over.
        CDataBase::GetInstance()->GetTimeGroup(nNumber, &group);
        return group;
    }

private slots:
    // Qt Test calls this once before the first test; the tests share the database and the window
    // it starts.
    void initTestCase() { QVERIFY(StartSharedWindow(m_db, m_window, "sched_dialogs")); }
    void cleanupTestCase() { StopSharedWindow(m_db, m_window); }

    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        // This has to come first: a refusing trigger still in place would make the updates below
        // fail. The result is not checked, as the statement is only there to clear up.
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_change");
        // An empty name marks a slot as free, so this frees every group slot. Oper_Type goes to 0
        // so that the 2 found after a save is known to come from that save.
        Exec("UPDATE ACM_TIME_GROUP SET GROUP_NAME = '', MEMO = '', REPEAT_TYPE = '3', Oper_Type = '0'");
        // Without a WHERE this resets the days of all groups, so a group opened by any test shows
        // the times of kDefaultDay until the test changes them.
        Exec("UPDATE ACM_TIME SET TIME_START1 = '00:00', TIME_END1 = '23:59', TIME_START2 = '00:00', "
             "TIME_END2 = '00:00', TIME_START3 = '00:00', TIME_END3 = '00:00', TIME_START4 = '00:00', "
             "TIME_END4 = '00:00', TIME_Count = 1");
        // START_DATE and END_DATE are not reset. A test that depends on them sets them itself or
        // compares with a value it read beforehand.
        Exec("UPDATE ACM_HOLIDAY SET HOLIDAY_NAME = '', MEMO = '', TIME_TEMP_ID = 0, HOLIDAY_TYPE = 0, "
             "Oper_Type = '0'");
        // The objects are assigned over and not replaced, so their addresses stay the same. The
        // dialogs that point to them are locals of the test functions and are gone by now.
        m_main = FakeMainWindow();
        m_prompts = FakePrompts();
    }
    // Qt Test runs this after a failed test as well, so a refusal never outlives the test that
    // asked for it.
    void cleanup() { m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_change"); }

    // --- Time groups ---------------------------------------------------------------

    void aNewGroupTakesTheLowestFreeSlotWithTheDefaultWeek()
    {
        // The two calls are made for their updates and the records are dropped. m_main.timeGroups
        // stays empty, so the editor can learn that slots 1 and 2 are taken only from the
        // database.
        StoredGroup(1, "Day");
        StoredGroup(2, "Night");
        FakePageHost* pPage = nullptr;
        auto pEditor = Make<COrvoTimeGroup>(&pPage);

        // A null group asks for a new one; a pointer to a cached record asks to edit that record.
        QVERIFY(pEditor->OpenTimeGroup(nullptr));
        const QList<QVariantList> forms = Sent(pPage, "SetData");
        QCOMPARE(forms.size(), 1);
        const QVariantList form = forms[0];
        QCOMPARE(form.size(), COrvoTimeGroup::kFormItems);
        // The header is a flag (0 for a new group, 1 for a stored one), the name, the repeat type
        // and the memo. The default name is the translated word with the slot number added, here
        // 3.
        QCOMPARE(form.mid(0, 4), (QVariantList{0, Tr("TimeZone") + "3", 3, ""}));
        for (int d = 0; d < 7; ++d)
            QCOMPARE(DayOf(form, d), kDefaultDay);

        // Saved unchanged: slot 3 named, the group at the end of the window's
        // cache, the time groups queued for every controller.
        pEditor->OnBtnClickOK(form);
        QVERIFY(m_prompts.boxes.isEmpty());
        // The whole list is compared, so both the order and the absence of further calls are
        // checked: first the record goes to the cache, then the devices are cleared, then the
        // upload starts.
        QCOMPARE(m_main.calls, (QStringList{"AddTimeGroupRecord(3, 1)", "ClearOperDevices()",
                                            "StartUploadTimeGroups()"}));
        QCOMPARE(m_main.timeGroups.back().GROUP_NAME, Tr("TimeZone") + "3");
        // The expected text ends in "3/3/2": the last digit of the default name, repeat type 3 as
        // the form showed it, and Oper_Type 2, which was 0 before the save.
        QCOMPARE(Value("SELECT CONCAT(GROUP_NAME, '/', REPEAT_TYPE, '/', Oper_Type) FROM ACM_TIME_GROUP "
                       "WHERE GROUP_NUMBNER = 3"),
                 Tr("TimeZone") + "3/3/2");
        QCOMPARE(Value("SELECT COUNT(*) FROM ACM_TIME WHERE TIME_TEMP_ID = 3 AND TIME_START1 = '00:00' "
                       "AND TIME_END1 = '23:59' AND TIME_Count = 1"),
                 QString("7"));
        // A successful save ends the work on the group. After a refusal WorkingGroup() is still
        // set, which is how other tests tell that the form can be pressed again.
        QVERIFY(!pEditor->WorkingGroup());
    }

    void theLastSlotOpensAndNoFreeSlotIsRefused_data()
    {
        QTest::addColumn<int>("nNamed");
        QTest::addColumn<bool>("bOpens");
        // There are 128 slots. With 1 to 127 named the lowest free one is 128, so the limit itself
        // must still open; with all of them named there is nothing to open.
        QTest::newRow("127 named") << 127 << true;
        QTest::newRow("all 128 named") << 128 << false;
    }

    void theLastSlotOpensAndNoFreeSlotIsRefused()
    {
        QFETCH(int, nNamed);
        QFETCH(bool, bOpens);
        // The slots are named from the bottom up, so with 127 the free one is the last and a
        // search that ends one slot early would be caught.
        Exec(QString("UPDATE ACM_TIME_GROUP SET GROUP_NAME = CONCAT('G', GROUP_NUMBNER) WHERE GROUP_NUMBNER <= %1")
                 .arg(nNamed));
        FakePageHost* pPage = nullptr;
        auto pEditor = Make<COrvoTimeGroup>(&pPage);

        QCOMPARE(pEditor->OpenTimeGroup(nullptr), bOpens);
        if (bOpens) {
            QVERIFY(m_prompts.boxes.isEmpty());
            QCOMPARE(Sent(pPage, "SetData").value(0).value(1).toString(), Tr("TimeZone") + "128");
        } else {
            QCOMPARE(m_prompts.boxes.size(), 1);
            QCOMPARE(m_prompts.boxes[0].strTitle, Tr("error"));
            QCOMPARE(m_prompts.boxes[0].strText, Tr("TimeZone limit exceeded"));
            // The refusal comes before the page is touched: the operator gets one box and no form
            // is sent.
            QVERIFY(Sent(pPage, "SetData").isEmpty());
        }
    }

    void savingTakesTheFormAsThePageSentIt()
    {
        // Two groups are cached and the first is edited. With a single one the check on the end of
        // the cache below would pass even if nothing had moved.
        m_main.timeGroups = {StoredGroup(5, "Day"), StoredGroup(6, "Night")};
        FakePageHost* pPage = nullptr;
        auto pEditor = Make<COrvoTimeGroup>(&pPage);
        QVERIFY(pEditor->OpenTimeGroup(&m_main.timeGroups[0]));
        QVariantList form = Sent(pPage, "SetData").value(0);
        QCOMPARE(form.mid(0, 4), (QVariantList{1, "Day", 1, "memo Day"}));

        // The spaces around the name are kept and stored as typed; a name of spaces alone is
        // refused, as another test shows.
        form[1] = " Early ";
        form[2] = "2";
        form[3] = "from the page";
        const int nMonday = COrvoTimeGroup::kHeaderItems;
        form[nMonday] = "0";          // Monday grants no time
        // The page may send single digits. "8" and "5" must be stored as 08:05, and "23" and "0"
        // as 23:00, so each part is filled up to two digits.
        form[nMonday + 1] = "8";      // section 1 from 08:05
        form[nMonday + 2] = "5";
        form[nMonday + 3] = "23";     // to 23:00
        form[nMonday + 4] = "0";
        // Sunday is day 6 counted from 0. Section 4 starts at offset 1 + 3 * 4 = 13, after the day
        // flag and three sections of four items.
        const int nSunday = COrvoTimeGroup::kHeaderItems + 6 * COrvoTimeGroup::kItemsPerDay;
        form[nSunday] = 1;            // a number, not the text "1": still the day flag
        form[nSunday + 13] = "22";    // section 4 from 22:30 to 23:45
        form[nSunday + 14] = "30";
        form[nSunday + 15] = "23";
        form[nSunday + 16] = "45";
        pEditor->OnBtnClickOK(form);

        QVERIFY(m_prompts.boxes.isEmpty());
        QCOMPARE(m_main.calls, (QStringList{"ModifyTimeGroupRecord(5)", "ClearOperDevices()",
                                            "StartUploadTimeGroups()"}));
        // The edited group moved to the end of the cache.
        QCOMPARE(m_main.timeGroups.back().GROUP_NUMBNER, 5);
        TIME_GROUP stored;
        QVERIFY(CDataBase::GetInstance()->GetTimeGroup(5, &stored));
        QCOMPARE(stored.GROUP_NAME, QString(" Early "));
        QCOMPARE(stored.REPEAT_TYPE, 2);
        QCOMPARE(stored.MEMO, QString("from the page"));
        // The order in which the database returns the days is not relied on. Sorted by
        // WEEEK_INDEX, Monday is at 0 and Sunday at 6, and the size is checked before either is
        // indexed.
        std::sort(stored.days.begin(), stored.days.end(),
                  [](const TIME_GROUP_DAY& a, const TIME_GROUP_DAY& b) { return a.WEEEK_INDEX < b.WEEEK_INDEX; });
        QCOMPARE(stored.days.size(), size_t(7));
        QCOMPARE(stored.days[0].DAY_ENABLE, 0);
        // Switching the day off doesn't drop its times: Monday has DAY_ENABLE 0 and still holds
        // the section that was typed.
        QCOMPARE(stored.days[0].TIME_START1 + "-" + stored.days[0].TIME_END1, QString("08:05-23:00"));
        QCOMPARE(stored.days[6].DAY_ENABLE, 1);
        QCOMPARE(stored.days[6].TIME_START4 + "-" + stored.days[6].TIME_END4, QString("22:30-23:45"));
        QCOMPARE(Value("SELECT Oper_Type FROM ACM_TIME_GROUP WHERE GROUP_NUMBNER = 5"), QString("2"));
        // What the window got is what the database holds.
        QCOMPARE(m_main.timeGroups.back().GROUP_NAME, stored.GROUP_NAME);
        QCOMPARE(m_main.timeGroups.back().days[0].DAY_ENABLE, 0);
    }

    // Times are checked by the editor, not only by its page: nothing is
    // stored, the window hears nothing, and the operator learns where.
    void aTimeThatIsNoTimeOfDayIsRefused_data()
    {
        QTest::addColumn<int>("at");  // within Tuesday's block: section 2's start hour, minute, end hour, minute
        QTest::addColumn<QString>("value");
        // The offsets count from Tuesday's day flag. Section 2 is 08:00 to 12:00 before the bad
        // value is put in, so offset 5 with "25" gives a start of 25:00, and offset 7 with "07"
        // gives 08:00 to 07:00, two valid times in the wrong order.
        QTest::newRow("hour 25") << 5 << "25";
        QTest::newRow("minute 70") << 6 << "70";
        QTest::newRow("hour of three digits") << 7 << "123";
        QTest::newRow("not a number") << 8 << "x";
        QTest::newRow("empty hour") << 5 << "";
        QTest::newRow("ends before it starts") << 7 << "07";
    }
    void aTimeThatIsNoTimeOfDayIsRefused()
    {
        QFETCH(int, at);
        QFETCH(QString, value);
        m_main.timeGroups = {StoredGroup(5, "Day")};
        const QString strBefore = Value("SELECT CONCAT_WS('/', TIME_START2, TIME_END2) FROM ACM_TIME "
                                        "WHERE TIME_TEMP_ID = 5 AND WEEEK_INDEX = 2");
        FakePageHost* pPage = nullptr;
        auto pEditor = Make<COrvoTimeGroup>(&pPage);
        QVERIFY(pEditor->OpenTimeGroup(&m_main.timeGroups[0]));
        // The dialog has to be shown first, or the check that it is still visible after the
        // refusal would say nothing.
        pEditor->show();
        QVariantList form = Sent(pPage, "SetData").value(0);
        const int nTuesday = COrvoTimeGroup::kHeaderItems + COrvoTimeGroup::kItemsPerDay;
        // Skips the day flag and the four items of section 1, which gives offset 5 within the day.
        const int nSection2 = nTuesday + 1 + 4;
        form[nSection2] = "08";
        form[nSection2 + 1] = "00";
        form[nSection2 + 2] = "12";
        form[nSection2 + 3] = "00";
        // Written last, over a section that was valid until then, so the refusal can be caused by
        // this one item only.
        form[nTuesday + at] = value;
        pEditor->OnBtnClickOK(form);

        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(m_prompts.boxes[0].strTitle, Tr("error"));
        // Only the end of the text is compared, which must name the day and the section. The
        // reason in front of it differs from row to row.
        QVERIFY2(m_prompts.boxes[0].strText.endsWith(Tr("Tuesday") + ", " + Tr("Time section") + " 2"),
                 qPrintable(m_prompts.boxes[0].strText));
        QVERIFY(m_main.calls.isEmpty());
        QVERIFY(pEditor->isVisible());
        QCOMPARE(Value("SELECT CONCAT_WS('/', TIME_START2, TIME_END2) FROM ACM_TIME "
                       "WHERE TIME_TEMP_ID = 5 AND WEEEK_INDEX = 2"),
                 strBefore);
    }

    void aBlankNameIsRefusedAndTheFormStaysOpen_data()
    {
        QTest::addColumn<QString>("strName");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces only") << "   ";
    }

    void aBlankNameIsRefusedAndTheFormStaysOpen()
    {
        QFETCH(QString, strName);
        FakePageHost* pPage = nullptr;
        auto pEditor = Make<COrvoTimeGroup>(&pPage);
        QVERIFY(pEditor->OpenTimeGroup(nullptr));
        QVariantList form = Sent(pPage, "SetData").value(0);
        // The name is the only item changed. A blank one can't be stored, since an empty name is
        // what makes a slot free.
        form[1] = strName;
        pEditor->OnBtnClickOK(form);
        QCOMPARE(m_prompts.texts(), QStringList{Tr("name is not null")});
        QVERIFY(m_main.calls.isEmpty());
        QVERIFY(pEditor->WorkingGroup());
        // init() freed every slot, so a count of 0 shows that no group at all was stored, not just
        // none in the slot that was open.
        QCOMPARE(Value("SELECT COUNT(*) FROM ACM_TIME_GROUP WHERE CHAR_LENGTH(GROUP_NAME) > 0"), QString("0"));
    }

    void aGroupTheDatabaseRefusesStaysOutOfTheCacheAndOffTheControllers()
    {
        m_main.timeGroups = {StoredGroup(5, "Day")};
        FakePageHost* pPage = nullptr;
        auto pEditor = Make<COrvoTimeGroup>(&pPage);
        QVERIFY(pEditor->OpenTimeGroup(&m_main.timeGroups[0]));
        QVariantList form = Sent(pPage, "SetData").value(0);
        form[1] = "Renamed";
        // Set only now, because StoredGroup() above updates the same table and would be refused by
        // the trigger.
        Refuse("ACM_TIME_GROUP", "UPDATE");
        pEditor->OnBtnClickOK(form);

        QCOMPARE(m_prompts.boxes.size(), 1);
        QVERIFY(m_prompts.boxes[0].strText.startsWith(Tr("DB OPERATOR error:")));
        QVERIFY(m_prompts.boxes[0].strText.contains("refused by the test"));
        QVERIFY(m_main.calls.isEmpty());
        // The edited values must not reach the cached record before the database has taken them;
        // otherwise the window would list a name that is stored nowhere.
        QCOMPARE(m_main.timeGroups[0].GROUP_NAME, QString("Day"));
        QVERIFY(pEditor->WorkingGroup());

        // A minimise is no close: the form, and the group behind it, survive it.
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_change");
        m_prompts.boxes.clear();
        pEditor->show();
        pPage->clearReceived();
        pEditor->showMinimized();
        // The window system reports a change of state later than the call that asked for it, so
        // the test keeps checking for up to 20 seconds and goes on as soon as the state is there.
        QTRY_VERIFY_WITH_TIMEOUT(pEditor->isMinimized(), 20000);
        pEditor->showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(!pEditor->isMinimized() && pEditor->isVisible(), 20000);
        // formWaits() is what the page is sent when a form has ended. The messages were cleared
        // before the minimise, so finding it here would mean that the minimise was treated as a
        // close.
        QVERIFY2(!pPage->receivedText().contains("formWaits()"), qPrintable(pPage->receivedText().join("; ")));
        QVERIFY(pEditor->WorkingGroup());

        // The same form is pressed a second time with the trigger gone. The boxes were emptied
        // before, so an empty list now speaks for this press alone.
        pEditor->OnBtnClickOK(form);
        QVERIFY(m_prompts.boxes.isEmpty());
        QCOMPARE(m_main.calls.value(0), QString("ModifyTimeGroupRecord(5)"));
        QCOMPARE(Value("SELECT GROUP_NAME FROM ACM_TIME_GROUP WHERE GROUP_NUMBNER = 5"), QString("Renamed"));
        // A real close does end the form: the next opening waits for its group.
        QVERIFY(pPage->receivedText().contains("formWaits()"));
    }

    void copyingFillsTheFormFromAnotherGroupOnly()
    {
        TIME_GROUP source = StoredGroup(1, "Source");
        // The record is changed in memory after it was read, and the database keeps the default
        // Wednesday. If the copied form shows 12:15, the copy was made from the window's cache.
        source.days[2].TIME_START2 = "12:15";
        source.days[2].DAY_ENABLE = 0;
        m_main.timeGroups = {source, StoredGroup(2, "Open")};
        FakePageHost* pPage = nullptr;
        auto pEditor = Make<COrvoTimeGroup>(&pPage);
        QVERIFY(pEditor->OpenTimeGroup(&m_main.timeGroups[1]));

        // The copy-from list holds every group but the open one.
        pEditor->ClearCopyTimeGroupInfo();
        pEditor->AddCopyTimeGroupInfo({1, "Source"});
        pEditor->AddCopyTimeGroupInfo({2, "Open"});
        QCOMPARE(Sent(pPage, "OnAddInfoToList"), (QList<QVariantList>{{1, "Source"}}));
        QCOMPARE(pPage->receivedText().filter("OnClearTaskToList").size(), 1);

        pPage->clearReceived();
        pEditor->OnCopyTimeZone("2");   // the open group itself
        pEditor->OnCopyTimeZone("9");   // not cached
        // Both calls must leave the form alone: copying the open group onto itself, and asking for
        // a number that isn't in the cache.
        QVERIFY(Sent(pPage, "SetData").isEmpty());

        pEditor->OnCopyTimeZone("1");
        const QVariantList form = Sent(pPage, "SetData").value(0);
        // The flag and the name stay those of the open group, while the memo comes from the
        // source. The repeat type is 1 in both groups, so it doesn't tell which one it came from.
        QCOMPARE(form.mid(0, 4), (QVariantList{1, "Open", 1, "memo Source"}));
        // Wednesday is day 2. Its flag turns to 0, and the start of section 2, items 5 and 6, to
        // 12 and 15; the end stays 00:00. Copying therefore passes on the times as they are, even
        // where the section ends before it starts.
        QStringList wednesday = kDefaultDay;
        wednesday[0] = "0";
        wednesday[5] = "12";
        wednesday[6] = "15";
        QCOMPARE(DayOf(form, 2), wednesday);
        // Only the form changed.
        QCOMPARE(pEditor->WorkingGroup()->GROUP_NAME, QString("Open"));
        QVERIFY(m_main.calls.isEmpty());
    }

    // --- Holidays ------------------------------------------------------------------

    void aNewHolidayTakesTheLowestFreeSlotAndDropsItsTimeGroup()
    {
        Exec("UPDATE ACM_HOLIDAY SET HOLIDAY_NAME = 'New year' WHERE HOLIDAY_NUMBNER = 1");
        // Slot 2 has no name but still carries a time group. It must count as free, because the
        // name alone decides, and the save must set the 4 back to 0.
        Exec("UPDATE ACM_HOLIDAY SET TIME_TEMP_ID = 4 WHERE HOLIDAY_NUMBNER = 2");
        FakePageHost* pPage = nullptr;
        auto pEditor = Make<CHoliday>(&pPage);

        QVERIFY(pEditor->OpenHoliday(nullptr));
        // A new holiday is offered from today to two days later, which makes three days with both
        // ends counted.
        const QDate today = QDate::currentDate();
        QCOMPARE(Sent(pPage, "SetData"),
                 (QList<QVariantList>{{0, Tr("Holiday") + "2", "", today.toString("yyyy-MM-dd"),
                                       today.addDays(2).toString("yyyy-MM-dd"), 0, 0}}));

        // The texts are name, memo, first day, last day and type. The range crosses the leap day
        // of 2024, so February 28 and 29 and March 1 make up the three days.
        pEditor->AddHoliday({"Spring", "three days", "2024-02-28", "2024-03-01", "1"});
        QVERIFY(m_prompts.boxes.isEmpty());
        QCOMPARE(m_main.calls, (QStringList{"AddHolidayRecord(2, 1)", "ClearOperDevices()",
                                            "StartUploadHolidays()"}));
        // The tail "0/1/2" is the time group set back from 4, the holiday type from the form, and
        // Oper_Type, which was 0 before the save.
        QCOMPARE(Value("SELECT CONCAT_WS('/', HOLIDAY_NAME, MEMO, START_DATE, END_DATE, TIME_TEMP_ID, HOLIDAY_TYPE, "
                       "Oper_Type) FROM ACM_HOLIDAY WHERE HOLIDAY_NUMBNER = 2"),
                 QString("Spring/three days/2024-02-28/2024-03-01/0/1/2"));
        QCOMPARE(m_main.holidays.back().END_DATE, QDate(2024, 3, 1));
    }

    // The dates are the editor's to check: one that cannot be read, or a
    // last day before the first, stores nothing and keeps the form open.
    void holidayDatesThatCannotBeAreRefused_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        // The first row is written in the right form but names a day that doesn't exist, so
        // checking the pattern alone is not enough. The fourth is a real date in another notation
        // and is refused as well.
        QTest::newRow("no such day") << "2026-02-30" << "2026-03-01";
        QTest::newRow("not a date") << "2026-07-01" << "soon";
        QTest::newRow("empty") << "" << "2026-07-01";
        QTest::newRow("other form") << "01.07.2026" << "2026-07-02";
        QTest::newRow("ends before it starts") << "2026-07-10" << "2026-07-01";
    }
    void holidayDatesThatCannotBeAreRefused()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        FakePageHost* pPage = nullptr;
        auto pEditor = Make<CHoliday>(&pPage);
        QVERIFY(pEditor->OpenHoliday(nullptr));
        pEditor->show();
        // Read before the press and compared after it, because the dates in this row are whatever
        // earlier tests left there.
        const QString strBefore = Value("SELECT CONCAT_WS('/', HOLIDAY_NAME, START_DATE, END_DATE) FROM ACM_HOLIDAY "
                                        "WHERE HOLIDAY_NUMBNER = 1");
        pEditor->AddHoliday({"Summer", "", start, end, "1"});
        QCOMPARE(m_prompts.texts(),
                 QStringList{Tr("The holiday needs a first and a last day as yyyy-MM-dd, the last not before the first.")});
        QVERIFY(m_main.calls.isEmpty());
        QVERIFY(pEditor->isVisible());
        QCOMPARE(Value("SELECT CONCAT_WS('/', HOLIDAY_NAME, START_DATE, END_DATE) FROM ACM_HOLIDAY "
                       "WHERE HOLIDAY_NUMBNER = 1"),
                 strBefore);
        // One day is a holiday too.
        pEditor->AddHoliday({"Summer", "", "2026-07-01", "2026-07-01", "1"});
        // The form refused above is still open on slot 1 and is now accepted. The exact list also
        // shows that the refused press left no call behind.
        QCOMPARE(m_main.calls, (QStringList{"AddHolidayRecord(1, 1)", "ClearOperDevices()", "StartUploadHolidays()"}));
    }

    void noFreeHolidaySlotIsRefused()
    {
        // Every row gets a name, so no slot is free whatever their number.
        Exec("UPDATE ACM_HOLIDAY SET HOLIDAY_NAME = CONCAT('H', HOLIDAY_NUMBNER)");
        FakePageHost* pPage = nullptr;
        auto pEditor = Make<CHoliday>(&pPage);
        QVERIFY(!pEditor->OpenHoliday(nullptr));
        QCOMPARE(m_prompts.texts(), QStringList{Tr("Holiday limit exceeded")});
        QCOMPARE(m_prompts.boxes[0].strTitle, Tr("error"));
        QVERIFY(Sent(pPage, "SetData").isEmpty());
    }

    void anEditedHolidayReachesTheCacheOnlyWhenStored()
    {
        Exec("UPDATE ACM_HOLIDAY SET HOLIDAY_NAME = 'Summer', START_DATE = '2026-07-01', END_DATE = '2026-07-01' "
             "WHERE HOLIDAY_NUMBNER = 7");
        HOLIDAY summer;
        QVERIFY(CDataBase::GetInstance()->GetHoliday(7, &summer));
        m_main.holidays = {summer};
        FakePageHost* pPage = nullptr;
        auto pEditor = Make<CHoliday>(&pPage);
        QVERIFY(pEditor->OpenHoliday(&m_main.holidays[0]));
        // The flag is 1 for a stored holiday, and its dates reach the page as yyyy-MM-dd, the form
        // in which AddHoliday expects them back.
        QCOMPARE(Sent(pPage, "SetData").value(0),
                 (QVariantList{1, "Summer", "", "2026-07-01", "2026-07-01", 0, 0}));

        // A blank name would free the slot under the listed holiday.
        pEditor->AddHoliday({"  ", "", "2026-07-01", "2026-07-02", "0"});
        QCOMPARE(m_prompts.texts(), QStringList{Tr("name is not null")});

        // A failed store leaves cache and controllers alone, says the server's
        // reason once and keeps the editor open with what was typed.
        m_prompts.boxes.clear();
        pEditor->show();
        // Set after the refusal of the blank name, so the two refusals have separate causes: that
        // one came from the editor, this one comes from the server.
        Refuse("ACM_HOLIDAY", "UPDATE");
        pEditor->AddHoliday({"Long summer", "", "2026-07-01", "2026-07-14", "1"});
        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(m_prompts.boxes[0].strTitle, Tr("error"));
        QVERIFY(m_prompts.boxes[0].strText.startsWith(Tr("DB OPERATOR error:")));
        QVERIFY2(m_prompts.boxes[0].strText.contains("refused by the test"), qPrintable(m_prompts.boxes[0].strText));
        QVERIFY(m_main.calls.isEmpty());
        QCOMPARE(m_main.holidays[0].HOLIDAY_NAME, QString("Summer"));
        QCOMPARE(m_main.holidays[0].END_DATE, QDate(2026, 7, 1));
        QVERIFY(pEditor->isVisible());
        // The one form counted here is the one sent at the opening. A second would overwrite what
        // the operator had typed.
        QCOMPARE(Sent(pPage, "SetData").size(), 1);  // the page was not refilled

        // The same press, once the server takes it, stores the form.
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_change");
        pEditor->AddHoliday({"Long summer", "", "2026-07-01", "2026-07-14", "1"});
        QVERIFY(!pEditor->isVisible());
        QCOMPARE(m_main.calls, (QStringList{"ModifyHolidayRecord(7)", "ClearOperDevices()",
                                            "StartUploadHolidays()"}));
        QCOMPARE(m_main.holidays.back().HOLIDAY_NAME, QString("Long summer"));
        QCOMPARE(Value("SELECT END_DATE FROM ACM_HOLIDAY WHERE HOLIDAY_NUMBNER = 7"), QString("2026-07-14"));
    }

    // --- Two operators ---------------------------------------------------------------

    // Another operator's client frees, gives again or changes the slot between
    // this editor's opening and its OK: nothing is stored over it, the
    // operator is told once and keeps the form, and the window shows the slot
    // as it is stored now.
    void aSlotAnotherOperatorChangedIsNotStoredOver_data()
    {
        QTest::addColumn<bool>("bHoliday");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("left");  // the slot's name afterwards, "" free
        QTest::addColumn<QString>("told");
        // Three cases for each of the two kinds make six rows. The messages are built in full here
        // because the test looks up the whole sentence as a key, so a change of wording in an
        // editor has to be made here too.
        for (const bool bHoliday : {false, true}) {
            const char* pKind = bHoliday ? "holiday" : "time group";
            const QString strFreed =
                QString("Another operator deleted this %1 while it was open here. Nothing was saved.").arg(pKind);
            const QString strChanged = QString("Another operator changed this %1 while it was open here. Nothing was "
                                               "saved; the list shows the %1 as it is stored now.")
                                           .arg(pKind);
            QTest::addRow("%s deleted", pKind) << bHoliday << "free" << "" << strFreed;
            // The slot number is the same as before but the entry in it is another one. This must
            // be told as a change and not as a deletion, since the slot is in use again.
            QTest::addRow("%s deleted, its slot given to a new one", pKind)
                << bHoliday << "free; store" << "Night" << strChanged;
            QTest::addRow("%s changed", pKind) << bHoliday << "store" << "Night" << strChanged;
        }
    }
    void aSlotAnotherOperatorChangedIsNotStoredOver()
    {
        QFETCH(bool, bHoliday);
        QFETCH(QString, meanwhile);
        QFETCH(QString, left);
        QFETCH(QString, told);
        CDataBase* pDb = CDataBase::GetInstance();
        FakePageHost* pPage = nullptr;
        // Held by the common base class so that one variable serves both kinds. The casts further
        // down are valid because bHoliday also decided which class was built.
        std::unique_ptr<PageDialog> pEditor;
        if (bHoliday) {
            Exec("UPDATE ACM_HOLIDAY SET HOLIDAY_NAME = 'Day', START_DATE = '2026-07-01', END_DATE = '2026-07-01' "
                 "WHERE HOLIDAY_NUMBNER = 1");
            HOLIDAY day;
            QVERIFY(pDb->GetHoliday(1, &day));
            m_main.holidays = {day};
            auto pHoliday = Make<CHoliday>(&pPage);
            QVERIFY(pHoliday->OpenHoliday(&m_main.holidays[0]));
            pEditor = std::move(pHoliday);
        } else {
            m_main.timeGroups = {StoredGroup(1, "Day")};
            auto pGroup = Make<COrvoTimeGroup>(&pPage);
            QVERIFY(pGroup->OpenTimeGroup(&m_main.timeGroups[0]));
            pEditor = std::move(pGroup);
        }
        pEditor->show();
        // Kept before the page's messages are cleared below, since it is what gets sent back as
        // the operator's input.
        const QVariantList form = Sent(pPage, "SetData").value(0);

        // The other operator's client (a new entry takes the lowest free slot, 1).
        for (const QString& strStep : meanwhile.split("; ")) {
            HOLIDAY night;
            night.HOLIDAY_NUMBNER = 1;
            night.HOLIDAY_NAME = "Night";
            night.START_DATE = night.END_DATE = QDate(2026, 8, 1);
            // "free" deletes the entry in slot 1 and any other step stores "Night" there. "free;
            // store" does both in turn, so the slot ends up named but holds a different entry. The
            // calls go straight to the database and the editor hears nothing of them.
            if (strStep == "free")
                QVERIFY(bHoliday ? pDb->DeleteHoliday(1) : pDb->DeleteTimeGroup(1));
            else
                QVERIFY(bHoliday ? pDb->ModifyHoliday(night) : pDb->ModifyTimeGroup(StoredGroupRecord(1, "Night")));
        }
        const QString strSlot = bHoliday ? "SELECT CONCAT_WS('/', HOLIDAY_NAME, START_DATE, SYNC_VERSION) FROM "
                                           "ACM_HOLIDAY WHERE HOLIDAY_NUMBNER = 1"
                                         : "SELECT CONCAT_WS('/', GROUP_NAME, MEMO, SYNC_VERSION) FROM ACM_TIME_GROUP "
                                           "WHERE GROUP_NUMBNER = 1";
        // Taken after the other operator's steps and before this editor's OK, so an equal value
        // afterwards means that the editor wrote nothing. SYNC_VERSION is part of it and shows a
        // write that leaves the name as it was.
        const QString strStored = Value(strSlot);
        pPage->clearReceived();

        if (bHoliday)
            static_cast<CHoliday*>(pEditor.get())->AddHoliday({"Mine", "", "2026-07-01", "2026-07-02", "0"});
        else
            static_cast<COrvoTimeGroup*>(pEditor.get())->OnBtnClickOK(form);

        QCOMPARE(Value(strSlot), strStored);
        QCOMPARE(m_prompts.texts(), QStringList{Tr(qPrintable(told))});
        QCOMPARE(m_prompts.boxes[0].strTitle, Tr("error"));
        QVERIFY(pEditor->isVisible());
        // No message at all may go to the page: neither a new form, which would replace what was
        // typed, nor the one that ends the form.
        QVERIFY2(pPage->received().isEmpty(), qPrintable(pPage->receivedText().join("; ")));
        // The only call is the reload of the slot. Nothing was saved, so no upload to the
        // controllers may follow.
        QCOMPARE(m_main.calls, QStringList{QString(bHoliday ? "ReloadHolidayRecord(1)" : "ReloadTimeGroupRecord(1)")});
        // The window follows the slot.
        QStringList cached;
        for (const HOLIDAY& holiday : m_main.holidays)
            cached << holiday.HOLIDAY_NAME;
        for (const TIME_GROUP& group : m_main.timeGroups)
            cached << group.GROUP_NAME;
        // Only the cache of the tested kind was filled, so both loops together give its content:
        // nothing after a deletion, otherwise just "Night" in place of "Day".
        QCOMPARE(cached, left.isEmpty() ? QStringList() : QStringList{left});
    }

    // Two operators add an entry at once: both editors opened on the same
    // free slot, and each entry is stored in a slot of its own.
    // A default name the operator kept names the slot the entry is stored
    // in, not the one free when the editor opened.
    void twoNewEntriesOfTwoOperatorsTakeTwoSlots_data()
    {
        QTest::addColumn<bool>("bHoliday");
        QTest::addColumn<bool>("bDefaultName");
        QTest::newRow("time groups") << false << false;
        QTest::newRow("holidays") << true << false;
        QTest::newRow("time groups, the default name kept") << false << true;
        QTest::newRow("holidays, the default name kept") << true << true;
    }
    void twoNewEntriesOfTwoOperatorsTakeTwoSlots()
    {
        QFETCH(bool, bHoliday);
        QFETCH(bool, bDefaultName);
        // Both editors open while slot 1 is free, but the other one saves first, so this entry
        // ends up in slot 2. A default name shown as "Holiday1" must then be stored as "Holiday2",
        // while a typed name stays as it is.
        const QString strMine = bDefaultName ? Tr(bHoliday ? "Holiday" : "TimeZone") + "2" : QString("Mine");
        // The second operator has a window and prompts of his own, so calls and boxes can be told
        // apart by who caused them. The database is what the two share.
        FakeMainWindow otherWindow;
        FakePrompts otherPrompts;
        FakePageHost* pMine = nullptr;
        std::unique_ptr<COrvoTimeGroup> pMyGroup;
        std::unique_ptr<CHoliday> pMyHoliday;
        auto* pTheirPage = new FakePageHost;
        // Declared after otherWindow and otherPrompts and so destroyed before them, as the dialog
        // works with their addresses.
        std::unique_ptr<PageDialog> pTheirs;
        if (bHoliday) {
            pMyHoliday = Make<CHoliday>(&pMine);
            // The order matters: this editor opens first and saves last, and the other opens and
            // saves in between. If this one opened after the other's save it would be shown slot 2
            // at once, and there would be no clash.
            QVERIFY(pMyHoliday->OpenHoliday(nullptr));
            auto pHoliday = std::make_unique<CHoliday>(nullptr, &otherWindow, &otherPrompts, pTheirPage);
            // Make() isn't used here because it ties the dialog to m_main and m_prompts.
            LoadFakePage(pHoliday.get());
            QVERIFY(pHoliday->OpenHoliday(nullptr));
            pHoliday->AddHoliday({"Theirs", "", "2026-08-01", "2026-08-01", "0"});
            const QString strShown = Sent(pMine, "SetData").value(0).value(1).toString();
            QCOMPARE(strShown, Tr("Holiday") + "1");
            pMyHoliday->AddHoliday({bDefaultName ? strShown : "Mine", "", "2026-07-01", "2026-07-01", "0"});
            pTheirs = std::move(pHoliday);
        } else {
            pMyGroup = Make<COrvoTimeGroup>(&pMine);
            QVERIFY(pMyGroup->OpenTimeGroup(nullptr));
            auto pGroup = std::make_unique<COrvoTimeGroup>(nullptr, &otherWindow, &otherPrompts, pTheirPage);
            LoadFakePage(pGroup.get());
            QVERIFY(pGroup->OpenTimeGroup(nullptr));
            QVariantList theirForm = Sent(pTheirPage, "SetData").value(0);
            theirForm[1] = "Theirs";
            pGroup->OnBtnClickOK(theirForm);
            QVariantList myForm = Sent(pMine, "SetData").value(0);
            QCOMPARE(myForm.value(1).toString(), Tr("TimeZone") + "1");
            if (!bDefaultName)
                myForm[1] = "Mine";
            // With the default name kept, the form goes back exactly as it was shown, still naming
            // slot 1, which the other group has taken in the meantime.
            pMyGroup->OnBtnClickOK(myForm);
            pTheirs = std::move(pGroup);
        }
        // Neither operator is asked or told anything: a new entry simply moves to the next free
        // slot, unlike an edited one, whose slot was changed by someone else.
        QVERIFY(m_prompts.boxes.isEmpty());
        QVERIFY(otherPrompts.boxes.isEmpty());
        const QString strKind = bHoliday ? "Holiday" : "TimeGroup";
        QCOMPARE(otherWindow.calls.value(0), QString("Add%1Record(1, 1)").arg(strKind));
        QCOMPARE(m_main.calls.value(0), QString("Add%1Record(2, 1)").arg(strKind));
        // Lists every named slot in order, for example "1:Theirs,2:Mine", so a lost entry, one
        // stored twice and a wrong number all show up in one comparison.
        QCOMPARE(Value(bHoliday ? "SELECT GROUP_CONCAT(HOLIDAY_NUMBNER, ':', HOLIDAY_NAME ORDER BY HOLIDAY_NUMBNER) "
                                  "FROM ACM_HOLIDAY WHERE CHAR_LENGTH(HOLIDAY_NAME) > 0"
                                : "SELECT GROUP_CONCAT(GROUP_NUMBNER, ':', GROUP_NAME ORDER BY GROUP_NUMBNER) FROM "
                                  "ACM_TIME_GROUP WHERE CHAR_LENGTH(GROUP_NAME) > 0"),
                 "1:Theirs,2:" + strMine);
        if (bHoliday) {
            QCOMPARE(m_main.holidays.back().HOLIDAY_NUMBNER, 2);
            QCOMPARE(m_main.holidays.back().HOLIDAY_NAME, strMine);
        } else {
            QCOMPARE(m_main.timeGroups.back().GROUP_NUMBNER, 2);
            QCOMPARE(m_main.timeGroups.back().GROUP_NAME, strMine);
            QCOMPARE(Value("SELECT COUNT(*) FROM ACM_TIME WHERE TIME_TEMP_ID = 2 AND TIME_END1 = '23:59'"), QString("7"));
        }
    }

    // --- Attendance rules ----------------------------------------------------------

    void theRulesReachThePageAsTexts()
    {
        ATTENDANCE_PARAMETER rules;
        // The eight numbers are all different, so two fields swapped on their way to the page
        // would be noticed.
        rules.LATENUMBERISLATE = 5;
        rules.LATENUMBERISAWAY = 60;
        rules.LATEAWAYQAUALDAY = 1;
        rules.LEAVENUMBERISEARLY = 10;
        rules.LEAVENUMBERISAWAY = 90;
        rules.LEAVEAWAYQAUALDAY = 2;
        rules.NUMBERISOVER = 30;
        rules.CARDEVENTNUMBER = 4;
        rules.WORKTIME1 = "08:30";
        rules.OFFWORKTIME1 = "17:45";
        rules.WORKTIME2 = "00:00";
        rules.OFFWORKTIME2 = "00:00";
        rules.SATSUNATT = "01";
        FakePageHost* pPage = nullptr;
        auto pRules = Make<CAttendanceParameter>(&pPage);
        pRules->OpenAttendanceParameter(rules);
        // After the eight numbers come the four times, each split into hour and minute: "08:30"
        // becomes items 8 and 9. SATSUNATT "01" is then split into one text per day, "0" for
        // Saturday and "1" for Sunday.
        QCOMPARE(Sent(pPage, "SetData"),
                 (QList<QVariantList>{{"5", "60", "1", "10", "90", "2", "30", "4", "08", "30", "17", "45", "00", "00",
                                       "00", "00", "0", "1", "0", "0"}}));
    }

    void theRulesThePageSendsAreStoredAndHandedToTheWindow()
    {
        FakePageHost* pPage = nullptr;
        auto pRules = Make<CAttendanceParameter>(&pPage);
        pRules->show();
        // A number that can't be read is taken as 0 and not refused, as the "x" shows. Times are
        // filled up, "8" and "5" to 08:05, and the two weekend texts "2" and "1" are joined to
        // "21".
        pRules->OnAddCAttendanceParameter({"x", "60", "1", "10", "90", "2", "30", "4", "8", "5", "23", "0",
                                           "13", "00", "18", "00", "2", "1", "0", "0"});
        QVERIFY2(m_prompts.boxes.isEmpty(), qPrintable(m_prompts.texts().join('\n')));
        // The window is handed the rules in one call, and no upload is started as it is for groups
        // and holidays.
        QCOMPARE(m_main.calls, QStringList{"SetAttendanceParameter()"});
        QVERIFY(!pRules->isVisible());
        const ATTENDANCE_PARAMETER& handed = m_main.attendanceRules;
        QCOMPARE(handed.LATENUMBERISLATE, 0);
        QCOMPARE(handed.CARDEVENTNUMBER, 4);
        QCOMPARE(handed.WORKTIME1 + " " + handed.OFFWORKTIME1 + " " + handed.WORKTIME2 + " " + handed.OFFWORKTIME2,
                 QString("08:05 23:00 13:00 18:00"));
        QCOMPARE(handed.SATSUNATT, QString("21"));
        QCOMPARE(Value("SELECT CONCAT_WS('/', LATENUMBERISLATE, LEAVENUMBERISAWAY, WORKTIME1, OFFWORKTIME1, "
                       "WORKTIME2, SATSUNATT) FROM ACM_ATTENDANCE_TIMEGROUP_INFO WHERE ATTENDANCE_CODE = '1'"),
                 QString("0/90/08:05/23:00/13:00/21"));
    }

    // The working periods are checked by the dialog: "123" is no hour (it was
    // once taken as 23), and a start of 25:00 made every arrival an absence.
    void workingTimesThatCannotBeAreRefused_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("period");
        // Items 8 to 11 are the start and end of period 1, and 12 to 15 those of period 2. Offset
        // 14 with "12" turns 13:00 to 18:00 into 13:00 to 12:00.
        QTest::newRow("start hour 25") << 8 << "25" << "Period 1";
        QTest::newRow("end hour of three digits") << 10 << "123" << "Period 1";
        QTest::newRow("minute 60") << 13 << "60" << "Period 2";
        QTest::newRow("empty minute") << 9 << "" << "Period 1";
        QTest::newRow("ends before it starts") << 14 << "12" << "Period 2";
    }
    void workingTimesThatCannotBeAreRefused()
    {
        QFETCH(int, at);
        QFETCH(QString, value);
        QFETCH(QString, period);
        FakePageHost* pPage = nullptr;
        auto pRules = Make<CAttendanceParameter>(&pPage);
        const QString strBefore = Value("SELECT CONCAT_WS('/', WORKTIME1, OFFWORKTIME1, WORKTIME2, OFFWORKTIME2) "
                                        "FROM ACM_ATTENDANCE_TIMEGROUP_INFO");
        pRules->show();
        // Valid as it stands, so the one item replaced below is the reason for the refusal.
        QVariantList list{"5", "60", "1", "10", "90", "2", "30", "4", "08", "30", "17", "30",
                          "13", "00", "18", "00", "0", "1", "0", "0"};
        list[at] = value;
        pRules->OnAddCAttendanceParameter(list);
        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(m_prompts.boxes[0].strTitle, Tr("error"));
        QVERIFY2(m_prompts.boxes[0].strText.endsWith(Tr(qPrintable(period))), qPrintable(m_prompts.boxes[0].strText));
        QVERIFY(m_main.calls.isEmpty());
        QVERIFY(pRules->isVisible());
        QCOMPARE(Value("SELECT CONCAT_WS('/', WORKTIME1, OFFWORKTIME1, WORKTIME2, OFFWORKTIME2) "
                       "FROM ACM_ATTENDANCE_TIMEGROUP_INFO"),
                 strBefore);
    }

    void refusedRulesAreReportedAndKeptFromTheWindow_data()
    {
        QTest::addColumn<bool>("bRefuse");
        QTest::addColumn<QString>("strWeekend");  // the page's Saturday and Sunday texts, joined by "/"
        QTest::addColumn<QString>("strWhy");
        QTest::newRow("refused by the server") << true << "0/0" << "refused by the test";
        // The column holds one character per day: longer texts are not cut.
        QTest::newRow("weekend texts too long") << false << "10/11" << "SATSUNATT";
    }

    void refusedRulesAreReportedAndKeptFromTheWindow()
    {
        QFETCH(bool, bRefuse);
        QFETCH(QString, strWeekend);
        QFETCH(QString, strWhy);
        FakePageHost* pPage = nullptr;
        auto pRules = Make<CAttendanceParameter>(&pPage);
        if (bRefuse)
            Refuse("ACM_ATTENDANCE_TIMEGROUP_INFO", "UPDATE");
        // Compared again after the press. The rules table isn't reset between tests, so no fixed
        // value can be expected here.
        const QString strBefore = Value("SELECT SATSUNATT FROM ACM_ATTENDANCE_TIMEGROUP_INFO");
        pRules->show();
        // section() takes the two weekend texts apart again: "10/11" gives "10" and "11", each
        // longer than the one character a day may have. No trigger is set in that row; the refusal
        // names the column SATSUNATT.
        pRules->OnAddCAttendanceParameter({"5", "60", "1", "10", "90", "2", "30", "4", "08", "30", "17", "30",
                                           "00", "00", "00", "00", strWeekend.section('/', 0, 0),
                                           strWeekend.section('/', 1, 1), "0", "0"});
        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(m_prompts.boxes[0].strTitle, Tr("error"));
        QVERIFY(m_prompts.boxes[0].strText.startsWith(Tr("DB OPERATOR error:")));
        QVERIFY2(m_prompts.boxes[0].strText.contains(strWhy), qPrintable(m_prompts.boxes[0].strText));
        QCOMPARE(Value("SELECT SATSUNATT FROM ACM_ATTENDANCE_TIMEGROUP_INFO"), strBefore);
        QVERIFY(m_main.calls.isEmpty());
        // The rules stay open with the operator's values.
        QVERIFY(pRules->isVisible());
    }

    // Rules another operator stored after the dialog was opened are not
    // stored over: refused once, the window takes the rules stored now, and
    // the dialog stays with what was typed; OK again, the operator told,
    // stores them.
    void rulesChangedElsewhereAreNotStoredOver()
    {
        ATTENDANCE_PARAMETER read;
        QVERIFY(CDataBase::GetInstance()->GetAttendanceParameter(&read));
        FakePageHost* pPage = nullptr;
        auto pRules = Make<CAttendanceParameter>(&pPage);
        pRules->OpenAttendanceParameter(read);
        pRules->show();
        pPage->clearReceived();
        // The stored time must really change for the dialog to notice anything. An earlier run may
        // have left 07:45 in the table, in which case 07:40 is used.
        const QString strTheirs = read.WORKTIME1 == "07:45" ? "07:40" : "07:45";
        Exec("UPDATE ACM_ATTENDANCE_TIMEGROUP_INFO SET WORKTIME1 = '" + strTheirs + "' WHERE ATTENDANCE_CODE = '1'");
        const QVariantList typed{"5", "60", "1", "10", "90", "2", "30", "4", "08", "30", "17", "30",
                                 "00", "00", "00", "00", "0", "1", "0", "0"};

        pRules->OnAddCAttendanceParameter(typed);
        QCOMPARE(m_prompts.texts(), QStringList{"Another operator changed the attendance rules while they were open "
                                                "here. Nothing was saved; the rules stored now are in use."});
        QCOMPARE(Value("SELECT WORKTIME1 FROM ACM_ATTENDANCE_TIMEGROUP_INFO WHERE ATTENDANCE_CODE = '1'"), strTheirs);
        // The window is called although nothing was saved: it gets the rules that are stored now,
        // with the other operator's start time, and not the ones typed here.
        QCOMPARE(m_main.calls, QStringList{"SetAttendanceParameter()"});
        QCOMPARE(m_main.attendanceRules.WORKTIME1, strTheirs);
        QVERIFY(pRules->isVisible());
        QVERIFY(Sent(pPage, "SetData").isEmpty());

        m_prompts.boxes.clear();
        // The same values are sent again and now stored over the other operator's. The first
        // refusal has told this operator of the change, so the second press counts as a decision.
        pRules->OnAddCAttendanceParameter(typed);
        QVERIFY(m_prompts.boxes.isEmpty());
        QCOMPARE(Value("SELECT CONCAT_WS('/', WORKTIME1, SATSUNATT) FROM ACM_ATTENDANCE_TIMEGROUP_INFO "
                       "WHERE ATTENDANCE_CODE = '1'"),
                 QString("08:30/01"));
        QCOMPARE(m_main.attendanceRules.WORKTIME1, QString("08:30"));
        QVERIFY(!pRules->isVisible());
    }

    void escapeLeavesTheRulesOpen()
    {
        FakePageHost* pPage = nullptr;
        auto pRules = Make<CAttendanceParameter>(&pPage);
        pRules->show();
        // Escape closes an ordinary QDialog. Here it must not, so that typed values aren't lost by
        // a stray key; the page's own close does hide the dialog.
        QTest::keyClick(pRules.get(), Qt::Key_Escape);
        QVERIFY(pRules->isVisible());
        pRules->OnBtnClickClose();
        QVERIFY(!pRules->isVisible());
    }

    // --- The openers of the main window --------------------------------------------

    void theWindowOpensTheEditorsAndTakesWhatTheySave()
    {
        OrvoClient& client = m_window->client();
        // A reference into the real client, so what the editor hands the window can be read from
        // it without asking again.
        std::vector<TIME_GROUP>& cache = OrvoClientTestAccess::TimeGroups(client);
        cache = {StoredGroup(1, "Day")};
        m_window->Forget();
        // The tasks already present are counted first, so TasksSince() returns only those queued
        // by the steps below.
        const int nTasks = TaskCount();

        client.OnAddTimeGroup();
        auto* pEditor = client.findChild<COrvoTimeGroup*>();
        QVERIFY(pEditor);
        QVERIFY(pEditor->isVisible());
        // Here the window opens the editor before its page has loaded. The form and the copy list
        // must still arrive once the page is up, and so nothing is cleared after loading, unlike
        // in Make().
        FakePageHost* pPage = LoadFakePage(pEditor);
        // The new group's form, and the other group to copy from.
        QCOMPARE(Sent(pPage, "SetData").value(0).value(1).toString(), Tr("TimeZone") + "2");
        QCOMPARE(Sent(pPage, "OnAddInfoToList"), (QList<QVariantList>{{1, "Day"}}));
        QCOMPARE(m_window->CallsOf("SeOperShow").size(), 1);

        // The page's OK: the window lists the new group and queues the upload.
        QVariantList form = Sent(pPage, "SetData").value(0);
        form[1] = "Late shift";
        // The call goes in by name, as the page makes it. The form is wrapped in a QVariant so
        // that it travels as one argument and isn't spread out into its items.
        QVERIFY(pPage->playPageCall("OnBtnClickOK", {QVariant(form)}));
        QVERIFY(!pEditor->isVisible());
        QCOMPARE(cache.size(), size_t(2));
        QCOMPARE(cache.back().GROUP_NAME, QString("Late shift"));
        QCOMPARE(m_window->ArgsOf("AddTimeGroupToList"), (QList<QVariantList>{{2, "Late shift", "", 0, 0}}));
        // Exactly one task may have been added by the save; a second one would mean the upload was
        // queued twice.
        QCOMPARE(TasksSince(nTasks), QStringList{"29:"});

        // Editing group 1 offers group 2 to copy from, not itself.
        pPage->clearReceived();
        client.OnModifyTimeGroup(1);
        // The window shows the same editor object again, so the pointer found above is still valid
        // and the page needs no second load.
        QVERIFY(pEditor->isVisible());
        QCOMPARE(Sent(pPage, "SetData").value(0).value(1).toString(), QString("Day"));
        QCOMPARE(Sent(pPage, "OnAddInfoToList"), (QList<QVariantList>{{2, "Late shift"}}));
        QVERIFY(pPage->playPageCall("OnBtnClickClose"));
        QVERIFY(!pEditor->isVisible());

        // The holiday editor and the attendance rules open the same way.
        client.OnAddHoliday();
        auto* pHoliday = client.findChild<CHoliday*>();
        QVERIFY(pHoliday && pHoliday->isVisible());
        QVERIFY(pHoliday->WorkingHoliday());
        pHoliday->close();
        OrvoClientTestAccess::AttendanceRules(client).WORKTIME1 = "07:15";
        client.OnBtnClickAttGeneralInfo();
        auto* pRules = client.findChild<CAttendanceParameter*>();
        QVERIFY(pRules && pRules->isVisible());
        FakePageHost* pRulesPage = LoadFakePage(pRules);
        // Items 8 and 9 of the rules form are the hour and minute of the first start time, so the
        // 07:15 put into the client's rules arrives as "07" and "15".
        QCOMPARE(Sent(pRulesPage, "SetData").value(0).mid(8, 2), (QVariantList{"07", "15"}));
        pRules->close();
    }
};

// Provides main() with a QApplication and runs the private slots. The moc file has to be included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestSchedDialogs)
#include "tst_sched_dialogs.moc"
