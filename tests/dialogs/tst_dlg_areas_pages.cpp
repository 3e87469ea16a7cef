// The controller registration pages in the web engine against the test server:
// a controller added through both pages of the manual adding, an area added and
// a department renamed on their tree pages, each page saved as a picture under
// the build's artifacts folder. Also the main window's openers of these dialogs,
// on fake pages (the window's progress hint needs the web engine).

#include "CAreaManager.h"
#include "CDepartmentManager.h"
#include "CManualAdd.h"
#include "CManualAddNext.h"
#include "ClientHarness.h"
#include "DbTestFixture.h"
#include "FakeMainWindow.h"
#include "FakePrompts.h"
#include "PageProbe.h"
#include "TestDevices.h"
#include "TestPages.h"

#include <QtTest>

namespace {

bool Save(QWidget* pWindow, const QString& strName)
{
    return SavePicture(pWindow, ORVO_ARTIFACT_DIR, strName);
}

// Returns the page's value instead of a yes or no, so the QCOMPARE around it can print what the
// page really held. The expected text is passed in as well because the page changes asynchronously
// and the value may not be there at the first look.
QString Script(QWidget* pView, const QString& strScript, const QString& strExpected)
{
    return WaitForPageValue(pView, strScript, strExpected);
}

// Hands nothing back. Callers follow it with a wait on a page value, a window or a recorded call
// before relying on its effect.
void Run(QWidget* pView, const QString& strScript)
{
    RunInPage(pView, strScript);
}

}  // namespace

// Qt Test runs the slots in the order they are declared, and all of them work on one database.
// What a test leaves in the tables is therefore the starting state of the next, so moving, adding
// or removing a slot can change row counts that later tests expect.
class TestDlgAreasPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<DbTestFixture> m_db;
    // Comes from the fixture's Start() and stays null when the test server is unavailable.
    CDataBase* m_pDb = nullptr;
    FakePrompts m_prompts;
    // Records calls as text with their arguments, which the tests search or wait for in place of a
    // real main window.
    FakeMainWindow m_main;

private slots:
    void initTestCase()
    {
        // Created before the availability check because init() asks the same object for its
        // server, even when the rest of the setup is skipped.
        m_db = std::make_unique<DbTestFixture>("dlgareaspages");
        if (!m_db->server.available())
            return;
        QVERIFY(PutBuiltPages(m_db->appDir));
        m_pDb = m_db->Start();
        QVERIFY(m_pDb->AddArea({"a1", "a1", "a1", "Site", ""}));
        // Both the id and the name carry the whole path, with a backslash between levels: a1\a2
        // goes with Site\Hall.
        QVERIFY(m_pDb->AddArea({"a2", "a1\\a2", "a1\\a2", "Site\\Hall", ""}));
        // Leaves d1 and d2 as the only departments. The rename test compares the complete table,
        // so one extra row would fail it.
        m_db->AdminExec("DELETE FROM ACM_DEPT");
        QVERIFY(m_pDb->AddDepartment({"d1", "d1", "d1", "Head office", ""}));
        QVERIFY(m_pDb->AddDepartment({"d2", "d1\\d2", "d1\\d2", "Head office\\Sales", ""}));
    }

    // Runs before each test. Without a server m_pDb is null, and the tests use it unchecked.
    void init() { REQUIRE_TEST_DB(m_db->server); }

    void cleanupTestCase()
    {
        m_db.reset();
        DestroyPageSingletons();
    }

    void windowOpensTheDialogsAtFirstUse()
    {
        ClientHarness harness;
        harness.Build();
        std::vector<DEVICE>& devices = OrvoClientTestAccess::DeviceCache(*harness.client);
        devices.resize(2);
        // The higher code is put first on purpose. The page must be offered 5, one above 4,
        // together with the address of the last entry. Counting on from the last entry's code
        // would give 3.
        devices[0].DEVICE_CODE = 4;
        devices[0].DEVICE_IP = "127.0.0.4";
        devices[1].DEVICE_CODE = 2;
        devices[1].DEVICE_IP = "127.0.0.2";
        devices[1].DEVICE_Type = 3;
        // The change opens from the controller as stored.
        DEVICE stored = MakeDevice(2, 4);
        stored.DEVICE_IP = devices[1].DEVICE_IP;
        // Clears the key first so that AddDevice cannot meet a row with code 2 already there.
        QVERIFY(m_pDb->DeleteDevice("2"));
        QVERIFY(m_pDb->AddDevice(stored));
        const int nHosts = harness.hosts.size();

        // The manual adding: the next number and the address of the last controller.
        harness.client->OnAddManual("");
        // The first use creates three page hosts, and the first of them belongs to the manual
        // adding. The same count after OnModifyDev below shows that the dialog is reused, not
        // built again.
        QCOMPARE(harness.hosts.size(), nHosts + 3);
        FakePageHost* pFirst = harness.hosts[nHosts];
        QCoreApplication::processEvents();
        pFirst->finishLoad(true);
        QVERIFY(pFirst->receivedText().contains("InitNum(5, 127.0.0.2)"));
        // Modify in the device list names the controller by its address; the
        // same dialog opens filled.
        harness.client->OnModifyDev("127.0.0.2");
        QCOMPARE(harness.hosts.size(), nHosts + 3);
        const PageHost::Message& data = pFirst->received().last();
        QCOMPARE(data.strName, QString("SetData"));
        QCOMPARE(data.args[0].toMap()["selected"].toString(), QString("four one"));
        // Neither cached controller has this address.
        harness.client->OnModifyDev("127.0.0.99");
        QCOMPARE(pFirst->received().last().strName, QString("SetData"));
        // The next test expects controller 3 to be the only row in ACM_DEV_CONTROL.
        QVERIFY(m_pDb->DeleteDevice("2"));

        // The department choice: taken only when the dialog was accepted.
        QVERIFY(m_pDb->AddDepartment({"d9", "d9", "d9", "Plant", ""}));
        // Stands in for the modal loop: it plays the page's OK on the dialog and returns the
        // result the dialog set itself. Any other dialog gets 0, which is QDialog::Rejected.
        harness.prompts.onExec = [](QDialog* pDialog) {
            auto* pDepartments = qobject_cast<CDepartmentManager*>(pDialog);
            if (!pDepartments)
                return 0;
            pDepartments->OnBtnDeptOk({"Plant"}, {"d9"}, {"d9"}, "1", "Plant");
            return pDepartments->result();
        };
        QString strDepartment = "Head office";
        harness.client->ShowDepartmentManagerDlg(strDepartment);
        QCOMPARE(strDepartment, QString("Plant"));
        // After a rejection the caller's string has to keep Plant, the value from the accepted run
        // before.
        harness.prompts.onExec = [](QDialog*) { return int(QDialog::Rejected); };
        harness.client->ShowDepartmentManagerDlg(strDepartment);
        QCOMPARE(strDepartment, QString("Plant"));
        CDepartmentManager* pDepartments = harness.client->GetDepartmentManagerDlg();
        QCOMPARE(pDepartments, harness.client->GetDepartmentManagerDlg());
        // The save above deleted the departments the page did not send.
        QCOMPARE(pDepartments->GetDeptList()->size(), size_t(1));
        // Puts back the two departments from initTestCase, which renameADepartmentOnTheTreePage
        // needs.
        m_db->AdminExec("DELETE FROM ACM_DEPT");
        QVERIFY(m_pDb->AddDepartment({"d1", "d1", "d1", "Head office", ""}));
        QVERIFY(m_pDb->AddDepartment({"d2", "d1\\d2", "d1\\d2", "Head office\\Sales", ""}));
        // Destroys the client while the rest of the harness is still alive.
        harness.client.reset();
    }

    void addAControllerThroughBothPages()
    {
        CManualAdd dialog(nullptr, &m_main, &m_prompts);
        dialog.OpenAddDevice(3, "127.0.0.5");
        dialog.show();
        QVERIFY(dialog.WaitForPage());
        QWidget* pView = dialog.GetWebView();
        QCOMPARE(Script(pView, "document.getElementById('number').value", "3"), QString("3"));
        Run(pView, "document.getElementById('serial').value = 'SN-3';"
                   "document.getElementById('password').value = 'door-pass';"
                   "document.getElementById('remarks').value = 'Warehouse';"
                   "document.getElementById('serial').focus()");
        LetThePagePaint();
        QVERIFY(Save(&dialog, "dlg_manual_add"));

        // The second page object exists before Next is clicked, so the test can wait for it to
        // become visible.
        CManualAddNext* pNext = dialog.GetNextPage();
        Run(pView, "document.getElementById('next').click()");
        QTRY_VERIFY_WITH_TIMEOUT(pNext->isVisible(), 20000);
        QVERIFY(m_main.calls.contains("CheckDevIsOK(3,127.0.0.5,0)"));
        QVERIFY(pNext->WaitForPage());
        QWidget* pDoors = pNext->GetWebView();
        QCOMPARE(Script(pDoors, "document.querySelectorAll('#doors tr').length", "2"), QString("2"));
        // Two stored areas give three options, so the list has one entry besides the areas. This
        // count also needs the test to run before the one that adds Floor 1.
        QCOMPARE(Script(pDoors, "document.querySelector('select[data-door=\"0\"]').options.length", "3"),
                 QString("3"));
        // Setting a value from script fires no event, so change and input are sent by hand. The
        // four backslashes become two in the script and one in the value, Site\Hall.
        Run(pDoors, "const s = document.querySelector('select[data-door=\"1\"]');"
                    "s.value = 'Site\\\\Hall'; s.dispatchEvent(new Event('change'));"
                    "const n = document.querySelector('#doors tr input.field');"
                    "n.value = 'Loading bay'; n.dispatchEvent(new Event('input'));");
        LetThePagePaint();
        QVERIFY(Save(pNext, "dlg_manual_add_doors"));

        Run(pDoors, "document.getElementById('ok').click()");
        // Waiting for this call comes first because the click returns before the saving is done;
        // the tables are read only afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(m_main.calls.contains("ListDoorIcon(,,1)"), 20000);
        QCOMPARE(m_db->AdminColumn("SELECT CONCAT_WS('|', DEVICE_CODE, DEVICE_SN, DEVICE_MEMO) FROM ACM_DEV_CONTROL"),
                 QStringList({"3|SN-3|Warehouse"}));
        // Door 1 was renamed but given no area; door 2 got an area but kept its default name,
        // 3_Door_2. CONCAT_WS skips NULL, so the trailing bar in "Loading bay|" shows that the
        // area is stored as an empty string.
        QCOMPARE(m_db->AdminColumn("SELECT CONCAT_WS('|', DOOR_NAME, AREANAME) FROM ACM_DEV_DOOR ORDER BY DOOR_CODE"),
                 QStringList({"Loading bay|", "3_Door_2|Site\\Hall"}));
        QVERIFY(!pNext->isVisible());
        QVERIFY(!dialog.isVisible());
    }

    void addAnAreaOnTheTreePage()
    {
        CManualAdd dialog(nullptr, &m_main, &m_prompts);
        // The area dialog is reached through the second page of the manual adding, which itself is
        // never shown here.
        CAreaManager* pAreas = dialog.GetNextPage()->GetAreaManager();
        pAreas->LoadTree();
        pAreas->show();
        QVERIFY(pAreas->WaitForPage());
        QWidget* pView = pAreas->GetWebView();
        QCOMPARE(Script(pView, "document.querySelectorAll('.tree-row').length", "2"), QString("2"));
        // Choose the hall with the keyboard, then add a floor below it.
        Run(pView, "document.querySelector('.tree').focus();"
                   "for (const key of ['ArrowDown', 'ArrowDown'])"
                   "  document.querySelector('.tree').dispatchEvent(new KeyboardEvent('keydown', {key, bubbles: true}));");
        // The first key press reaches Site and the second Hall. Waiting for the name here makes
        // sure Hall is chosen before addBelow uses the choice.
        QCOMPARE(Script(pView, "document.getElementById('name').value", "Hall"), QString("Hall"));
        Run(pView, "document.getElementById('name').value = 'Floor 1';"
                   "document.getElementById('addBelow').click();");
        QCOMPARE(Script(pView, "document.querySelectorAll('.tree-row').length", "3"), QString("3"));
        // A name holding the level separator is refused on the page.
        Run(pView, "document.getElementById('name').value = 'A\\\\B'; document.getElementById('add').click();");
        // The wording is left open; any text in the note passes. That no row was added shows
        // later, when the table holds three areas.
        QVERIFY(!Script(pView, "document.getElementById('note').textContent", "x").isEmpty());
        LetThePagePaint();
        QVERIFY(Save(pAreas, "dlg_area_manager"));

        Run(pView, "document.getElementById('ok').click()");
        QTRY_COMPARE_WITH_TIMEOUT(pAreas->result(), int(QDialog::Accepted), 20000);
        const QStringList rows = m_db->AdminColumn("SELECT CONCAT_WS('|', FULL_NAME, AREAR_TID) FROM ACM_AREAR "
                                                   "ORDER BY FULL_NAME");
        QCOMPARE(rows.size(), 3);
        // A path sorts after its own beginning, so the new area, the deepest one, is the last row.
        QVERIFY2(rows[2].startsWith("Site\\Hall\\Floor 1|a1\\a2\\"), qPrintable(rows[2]));
        // The new id is the page's clock digits.
        QCOMPARE(rows[2].section('\\', -1).size(), 17);
    }

    void renameADepartmentOnTheTreePage()
    {
        CDepartmentManager dialog(nullptr, &m_main, &m_prompts);
        // Set before the tree is loaded, so the page opens with Sales already chosen.
        dialog.SetSelectedDept("Head office\\Sales");
        dialog.LoadDeptTree();
        dialog.show();
        QVERIFY(dialog.WaitForPage());
        QWidget* pView = dialog.GetWebView();
        QCOMPARE(Script(pView, "document.querySelector('.tree-row.chosen .tree-label').textContent", "Sales"),
                 QString("Sales"));
        QCOMPARE(Script(pView, "document.getElementById('chosen').textContent", "Head office\\Sales"),
                 QString("Head office\\Sales"));
        Run(pView, "const f = document.getElementById('name'); f.value = 'Sales and service'; f.focus();"
                   "f.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));");
        QCOMPARE(Script(pView, "document.querySelector('.tree-row.chosen .tree-label').textContent",
                        "Sales and service"),
                 QString("Sales and service"));
        LetThePagePaint();
        QVERIFY(Save(&dialog, "dlg_department_manager"));

        Run(pView, "document.getElementById('ok').click()");
        QTRY_COMPARE_WITH_TIMEOUT(dialog.result(), int(QDialog::Accepted), 20000);
        // The selection follows the rename: it returns the new full path, not the one given to
        // SetSelectedDept.
        QCOMPARE(dialog.GetSelectedDept(), QString("Head office\\Sales and service"));
        // The id d2 is unchanged, so the department was renamed in place and not replaced by a new
        // one.
        QCOMPARE(m_db->AdminColumn("SELECT CONCAT_WS('|', DEPT_ID, FULL_NAME) FROM ACM_DEPT ORDER BY FULL_NAME"),
                 QStringList({"d1|Head office", "d2|Head office\\Sales and service"}));
    }
};

QTEST_MAIN(TestDlgAreasPages)
#include "tst_dlg_areas_pages.moc"
