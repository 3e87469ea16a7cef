// The multi-card group and open-mode dialogs on their real pages in the web
// engine: each page filled by its dialog, an operator's clicks reaching the
// dialog (members moved and a small group switched, a group confirmed, time
// sections confirmed), and a picture of each page in the artifacts folder.

#include "CComboCard.h"
#include "CDevOpenMode.h"
#include "CModeTimeGroup.h"
#include "CUpdateComboCards.h"
#include "EmulatorDevices.h"
#include "FakeMainWindow.h"
#include "FakePrompts.h"
#include "PageProbe.h"
#include "SharedDbFixture.h"
#include "TestPages.h"

#include <QScopeGuard>
#include <QtTest>

namespace {

QString Js(QWidget* pView, const QString& strScript)
{
    // The result is read as text, so scripts whose answer is compared end in a string expression,
    // while scripts that only click ignore what comes back.
    return RunInPage(pView, strScript).toString();
}

// The ids of one table of the page's n-th mover ("chosen" or "free" rows).
QString MoverIds(QWidget* pView, int nMover, int nSide)
{
    // Builds the script text without running it, so a caller can run it once through Js or hand it
    // to WaitForPageValue to wait on. Side 0 is the chosen table and side 1 the free one; ids come
    // in row order, as in "5/0,5/1".
    return QString("Array.from(document.querySelectorAll('.mover')[%1].querySelectorAll('.mover-side')[%2]"
                   ".querySelectorAll('tbody tr')).map(r => r.dataset.id).join(',')")
        .arg(nMover)
        .arg(nSide);
}

// Presses the action of one row in the first mover, which sends the row to the other side. The
// second mover needs its own script.
void ClickRow(QWidget* pView, int nSide, const QString& strId)
{
    // The id stands in quotes because a value such as 5/0 is not valid unquoted in an attribute
    // selector.
    Js(pView, QString("document.querySelectorAll('.mover')[0].querySelectorAll('.mover-side')[%1]"
                      ".querySelector('tr[data-id=\"%2\"] .row-action').click()")
                  .arg(nSide)
                  .arg(strId));
}

}  // namespace

// The tests share one database and one fake main window, and Qt Test runs them in the order
// declared. That order matters: newGroupPage expects exactly the groups 0|5 and 1|5 in the table,
// and membersPage then adds 2|5.
class TestComboCardPages : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    // Stays null when no test database could be started; init() checks for the server before each
    // test.
    CDataBase* m_pDb = nullptr;
    FakePrompts m_prompts;
    FakeMainWindow m_main;

    // The picture shows the page as just checked, not a frame painted before.
    bool Save(PageDialog* pDialog, const QString& strName)
    {
        // The wait comes first, and when no new frame arrives no picture is taken and the calling
        // test fails.
        return WaitForNewFrame(pDialog, pDialog->GetWebView()) && SavePicture(pDialog, ORVO_ARTIFACT_DIR, strName);
    }

private slots:
    void initTestCase()
    {
        m_pDb = m_db.Start("combopages");
        if (!m_pDb)
            return;
        QVERIFY(PutBuiltPages(m_db->appDir));
        // P2's name carries markup so that newGroupPage can tell text from HTML. Four backslashes
        // here are two in the SQL and one in the stored name. P3 has a different door code and
        // time template from P1 and P2, and is not expected among the persons offered.
        for (const char* pSql :
             {"INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, STATUS, DEPT_FULL_NAME) VALUES "
              "('P1', 'Ann Berg', 'C1', 1, 'Sales'), ('P2', 'Bo <b>Lind</b>', 'C2', 1, 'Sales\\\\North'), "
              "('P3', 'Cy Moss', 'C3', 1, 'Stores')",
              "INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DEVICE_CODE, DOOR_CODE, TIME_TEMPLATE_ID) VALUES "
              "('P1', 5, 15, '01010101'), ('P2', 5, 15, '01010101'), ('P3', 5, 8, '01FFFFFF')",
              "INSERT INTO ACM_AREAR (AREAR_ID, FULL_NAME) VALUES ('1', 'Main building')",
              "INSERT INTO ACM_DEPT (DEPT_ID, FULL_NAME) VALUES ('1', 'Sales'), ('2', 'Sales\\\\North'), ('3', 'Stores')"})
            QCOMPARE(m_db->AdminExec(QString::fromUtf8(pSql)), QString());
        m_main.devices = {MakeDevice(5, "127.0.0.5", 4)};
        for (DEVICE_DOOR& door : m_main.devices[0].doors) {
            // Door codes count from 0 and names from 1, so door code 2 is "Entrance 3", the name
            // membersPage expects.
            door.DOOR_NAME = QString("Entrance %1").arg(door.DOOR_CODE + 1);
            door.AREANAME = "Main building";
        }
        m_main.departments = {{"1", "", "", "Sales", ""}, {"3", "", "", "Stores", ""}};
    }
    void init() { REQUIRE_TEST_DB(m_db->server); }
    void cleanupTestCase() { m_db.Release(); }

    // Doors chosen, members moved, a small group switched and the group
    // confirmed, all by the page.
    void newGroupPage()
    {
        CComboCard dialog(nullptr, &m_main, &m_prompts);
        dialog.show();
        QVERIFY(dialog.WaitForPage());
        QWidget* pView = dialog.GetWebView();
        dialog.OpenComboCard(nullptr);
        // The dialog fills the page asynchronously, so the test waits for the value; comparing the
        // result again makes a failure show what the page really held.
        QCOMPARE(WaitForPageValue(pView, MoverIds(pView, 0, 1), "5/0,5/1,5/2,5/3"), QString("5/0,5/1,5/2,5/3"));
        ClickRow(pView, 1, "5/0");
        ClickRow(pView, 1, "5/1");
        QCOMPARE(Js(pView, MoverIds(pView, 0, 0)), QString("5/0,5/1"));
        QVERIFY(Save(&dialog, "combo_cards_doors"));

        Js(pView, "document.getElementById('next').click()");
        const QString strFree = MoverIds(pView, 1, 1);
        QCOMPARE(WaitForPageValue(pView, strFree, "P1,P2"), QString("P1,P2"));
        // ClickRow reaches the first mover only, and the persons are in the second.
        Js(pView, "document.querySelectorAll('.mover')[1].querySelectorAll('.mover-side')[1]"
                  ".querySelector('tr[data-id=\"P2\"] .row-action').click()");
        Js(pView, "document.getElementById('combo-count').value = '1'");
        Js(pView, "document.querySelectorAll('.combo-tabs .section-tab')[1].click()");
        // Leaving the first tab is what hands its members to the dialog, whose small groups count
        // from 0.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.IsSmallGroupMember("P2", 0), 20000);
        // The second small group starts with nobody chosen, so P2 is free again here; going back
        // to the first tab must bring the choice back.
        QCOMPARE(WaitForPageValue(pView, strFree, "P1,P2"), QString("P1,P2"));
        Js(pView, "document.querySelectorAll('.combo-tabs .section-tab')[0].click()");
        QCOMPARE(WaitForPageValue(pView, MoverIds(pView, 1, 0), "P2"), QString("P2"));
        // Had the name been inserted as HTML, the text content would read "Bo Lind" without the
        // tags.
        QCOMPARE(Js(pView, "document.querySelectorAll('.mover')[1].querySelector('tbody tr td:nth-child(2)')"
                           ".textContent"),
                 QString("Bo <b>Lind</b>"));
        Js(pView, "document.getElementById('enable').checked = true");
        QVERIFY(Save(&dialog, "combo_cards_persons"));

        Js(pView, "document.getElementById('ok').click()");
        // The tables are read only after the dialog has closed, which marks the end of the save.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20000);
        // One group is stored for each chosen door, with the id made of door code and device code:
        // doors 0 and 1 of device 5 give 0|5 and 1|5.
        QCOMPARE(m_db->AdminColumn("SELECT GROUP_ID FROM ACM_COMBOCARD_GROUP ORDER BY GROUP_ID"),
                 QStringList({"0|5", "1|5"}));
        QCOMPARE(m_db->AdminValue("SELECT GROUP_CONCAT(CARDID) FROM ACM_COMBOCARD_PERSON WHERE GROUP_ID = '0|5'"),
                 QString("C2"));
    }

    void membersPage()
    {
        COMBOCARD_GROUP group;
        group.GROUP_ID = "2|5";
        group.DOORNO = 2;
        group.DEVICENO = 5;
        group.DOOR_NAME = "Entrance 3";
        // The last value, 3, is what the page's combo-type field must show below.
        group.SMALLGROUP_PERSONS[0] = {COMBOCARD_PERSON{"2|5", 1, "C1", "P1", "Ann Berg", 3}};
        group.SMALLGROUP1_VALIDPERSONCOUNT = 1;
        // The editor opens the group as stored.
        for (const char* pSql : {"DELETE FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = 5",
                                 "DELETE FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 5",
                                 "INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP, ENABLE) VALUES (5, '127.0.0.5', 1)",
                                 "INSERT INTO ACM_DEV_DOOR (DEVICE_CODE, DOOR_CODE, DOOR_NAME, DOOR_INDEX, ENABLE) "
                                 "VALUES (5, 2, 'Entrance 3', 2, 1)"})
            QCOMPARE(m_db->AdminExec(QString::fromUtf8(pSql)), QString());
        QVERIFY(m_pDb->AddMuchCardOpenDoor(group));
        m_main.groups.push_back(group);
        // A person with a list of cards takes part with the first of them.
        QCOMPARE(m_db->AdminExec("UPDATE ACM_owner SET CARD_NUMBER = '2222, C2' WHERE OWNER_CODE = 'P2'"), QString());
        // A failed check returns from the test at once; the guard puts P2's card back on that path
        // too.
        const auto restored = qScopeGuard(
            [this] { m_db->AdminExec("UPDATE ACM_owner SET CARD_NUMBER = 'C2' WHERE OWNER_CODE = 'P2'"); });
        CUpdateComboCards dialog(nullptr, &m_main, &m_prompts);
        dialog.show();
        QVERIFY(dialog.WaitForPage());
        QWidget* pView = dialog.GetWebView();
        // The dialog gets a pointer into the window's group list, so nothing may be added to that
        // list while it is in use.
        dialog.OpenComboCardGroup(&m_main.groups.back());
        QCOMPARE(WaitForPageValue(pView, MoverIds(pView, 0, 1), "P2"), QString("P2"));
        QCOMPARE(Js(pView, MoverIds(pView, 0, 0)), QString("P1"));
        const QString strCardCells = "Array.from(document.querySelectorAll('.mover')[0].querySelectorAll('tbody tr "
                                     "td:nth-child(3)')).map(c => c.textContent).join(',')";
        // Cards are shown padded with zeros to eight characters: C1 becomes 000000C1, and the
        // first card of "2222, C2" becomes 00002222. The chosen side's row comes before the free
        // one.
        QCOMPARE(Js(pView, strCardCells), QString("000000C1,00002222"));
        QCOMPARE(Js(pView, "document.getElementById('door').textContent"), QString("Entrance 3"));
        QCOMPARE(Js(pView, "document.getElementById('combo-type').value"), QString("3"));
        QVERIFY(Save(&dialog, "update_combo_cards"));
    }

    // The open mode of an emulated door and its time sections: the sections
    // the operator confirms come back into the open-mode dialog's record.
    void openModePages()
    {
        // Declared before the dialog, so the emulated controller outlives it.
        EmulatorProcess emulator(QList<int>{1});
        QVERIFY2(emulator.IsReady(), qPrintable(emulator.ErrorText()));
        DEVICE device = EmulatedDevice(emulator, 0, 5, 1);
        device.doors[0].DOOR_NAME = "Entrance 1";
        CDevOpenMode dialog(nullptr, &m_main, &m_prompts);
        QVERIFY(dialog.WaitForPage());
        QVERIFY(dialog.OpenDevOpenMode(&device, "0"));
        dialog.show();
        QWidget* pView = dialog.GetWebView();
        QCOMPARE(WaitForPageValue(pView, "document.getElementById('method').value", "3"), QString("3"));
        QCOMPARE(Js(pView, "document.getElementById('door').textContent"), QString("Entrance 1"));
        // Setting a value from script fires no change event, so the page is sent one by hand.
        Js(pView, "document.getElementById('method').value = '6'; "
                  "document.getElementById('method').dispatchEvent(new Event('change'))");
        QVERIFY(Save(&dialog, "dev_open_mode"));

        Js(pView, "document.getElementById('sections').click()");
        CModeTimeGroup* pZone = dialog.TimeZoneDialog();
        QTRY_VERIFY_WITH_TIMEOUT(pZone->isVisible(), 20000);
        QVERIFY(pZone->WaitForPage());
        QWidget* pZoneView = pZone->GetWebView();
        // Seven days with four sections each make 28 choices.
        QCOMPARE(WaitForPageValue(pZoneView, "document.querySelectorAll('.week-choice').length", "28"), QString("28"));
        // The first two time fields are the begin and end of the first day's first section, and
        // the first choice is its open method.
        Js(pZoneView, "const t = document.querySelectorAll('.week-time'); t[0].value = '07:30'; t[1].value = '18:00'; "
                      "document.querySelectorAll('.week-choice')[0].value = '12'");
        QVERIFY(Save(pZone, "mode_time_zone"));
        Js(pZoneView, "document.getElementById('ok').click()");
        QTRY_VERIFY_WITH_TIMEOUT(!pZone->isVisible(), 20000);
        const CFG_ACCESS_EVENT_INFO& info = dialog.AccessControlRecord();
        // The page's first day is Monday, the controller's row 1.
        QCOMPARE(info.time_sections[1][0].beginHour, 7);
        QCOMPARE(info.time_sections[1][0].beginMinute, 30);
        QCOMPARE(info.time_sections[1][0].endHour, 18);
        QCOMPARE(info.time_sections[1][0].openMethod, 12);
        // The second section was left alone on the page and must come back with method 8, not the
        // 12 given to its neighbour.
        QCOMPARE(info.time_sections[1][1].openMethod, 8);
        dialog.OnBtnClickClose();
    }
};

QTEST_MAIN(TestComboCardPages)
#include "tst_combo_card_pages.moc"
