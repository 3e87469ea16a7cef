// The batch rights and copy rights pages in the web engine against the test
// server: filled as the main window fills them, the operator moves rows and
// presses the button, and the change rows arrive. A picture of each filled page
// goes to the artifacts folder.

#include "CAddRightNew.h"
#include "CCopyRight.h"
#include "FakeMainWindow.h"
#include "FakePrompts.h"
#include "PageProbe.h"
#include "RightsFixture.h"
#include "TestPages.h"

#include <QtTest>

#include <memory>

namespace {

// The names run from the root down: {"Site", "Hall"} is the branch that the doors below carry as
// the area text Site\Hall.
TREE_NODE_PATH Branch(std::vector<std::string> names)
{
    TREE_NODE_PATH branch;
    branch.names = std::move(names);
    return branch;
}

// Rows arrive asynchronously, so the expected count is handed over as the value to wait for. The
// count last read comes back, and the caller compares it again so that a failure shows the real
// number.
QString RowCount(QWidget* pView, const QString& strList, const QString& strExpected)
{
    return WaitForPageValue(pView, QString("String(document.querySelectorAll('#%1 tbody tr').length)").arg(strList),
                            strExpected);
}

// The operator presses a row's own button (Add or Delete).
void MoveRow(QWidget* pView, const QString& strList, const QString& strId)
{
    // The id stands in the script as it is, so it must hold no quote. Doors use "controller|door",
    // such as 3|1, which is why the attribute value is quoted in the selector; persons use their
    // code.
    RunInPage(pView, QString("document.querySelector('#%1 tr[data-id=\"%2\"] .row-action').click()").arg(strList, strId));
}

}  // namespace

class TestDlgRightsPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<RightsFixture> m_fx;
    CDataBase* m_pDb = nullptr;
    FakeMainWindow m_main;
    FakePrompts m_prompts;

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<RightsFixture>("dlg_rights_pages");
        if (!m_fx->server.available())
            return;
        QVERIFY(PutBuiltPages(m_fx->appDir));
        QString strError;
        m_pDb = m_fx->StartClean(strError);
        QVERIFY2(m_pDb, qPrintable(strError));
    }
    void cleanupTestCase() { m_fx.reset(); }

    void init()
    {
        REQUIRE_TEST_DB(m_fx->server);
        // The window's callbacks capture a test's local dialog by reference. Replacing the whole
        // fake drops them before the next test can reach a dialog that is gone.
        m_main = FakeMainWindow();
        m_prompts = FakePrompts();
        // Rights and their change rows are emptied for each test; persons, controllers and time
        // groups stay as they are.
        for (const QString& strTable : {QString("ACM_ACCESS_DEVICE_RIGHT"), m_pDb->GetDeviceRightChangeTable()})
            FIXTURE_OK(m_fx->AdminExec("DELETE FROM `" + strTable + "`"));
    }

    void batchPageGrantsWhatTheOperatorChose()
    {
        CAddRightNew dialog(nullptr, &m_main, &m_prompts);
        m_main.onListStaff = [&dialog](const QString&, int) {
            dialog.AddStaffItem("Ann Lee(P1)", "P1", "HQ\\Sales");
            dialog.AddStaffItem("Bo Chan(P2)", "P2", "HQ");
        };
        m_main.onListDoors = [&dialog](const QString&, int) {
            dialog.AddDoorItem("Gate", 3, 0, "Site\\Hall");
            dialog.AddDoorItem("Back door", 3, 1, "Site\\Hall");
            dialog.AddDoorItem("Lobby", 5, 2, "Site");
        };
        ACCESS_ROLE role;
        role.ROLE_CODE = 4;
        role.ROLE_NAME = "Cleaners";
        m_main.roles.push_back(role);
        std::vector<TIME_GROUP> groups(2);
        groups[0].GROUP_NUMBNER = 1;
        groups[0].GROUP_NAME = "Office hours";
        groups[1].GROUP_NUMBNER = 2;
        groups[1].GROUP_NAME = "Night shift";
        // Listed as the window lists them: as stored. A right is stored only
        // at a time group its slot still holds.
        QVERIFY(m_pDb->GetNewTimeGroupNo() > 0);
        // Taken by reference, so GetTimeGroup overwrites each entry with its stored row, and that
        // is what InitTimeGroupList gets later.
        for (TIME_GROUP& group : groups)
            QVERIFY(m_pDb->ModifyTimeGroup(group) && m_pDb->GetTimeGroup(group.GROUP_NUMBNER, &group));

        dialog.InitDeptList({Branch({"HQ"}), Branch({"HQ", "Sales"})});
        dialog.InitAreaList({Branch({"Site"}), Branch({"Site", "Hall"})});
        dialog.InitTimeGroupList(groups);
        dialog.show();
        QVERIFY(dialog.WaitForPage());
        QWidget* pView = dialog.GetWebView();
        QCOMPARE(RowCount(pView, "staffs", "2"), QString("2"));
        QCOMPARE(RowCount(pView, "doors", "3"), QString("3"));
        // A right is saved for a stored person and controller only.
        for (const char* pPerson : {"P1", "P2"})
            FIXTURE_OK(m_fx->AddPerson(pPerson));
        FIXTURE_OK(m_fx->EnsureController(3));

        MoveRow(pView, "staffs", "P1");
        MoveRow(pView, "doors", "3|1");
        RunInPage(pView, "document.getElementById('TimeZoneSelect').value = '2'");
        QCOMPARE(WaitForPageValue(pView, "document.querySelector('#staffs .mover-count').textContent", "1"),
                 QString("1"));
        LetThePagePaint();
        QVERIFY(SavePicture(&dialog, ORVO_ARTIFACT_DIR, "AddRightNew"));

        RunInPage(pView, "document.getElementById('grant').click()");
        // Door 1 is bit 8 >> 1 = 4 and the second pair of the template, so time group 2 gives
        // FF02FFFF and the other doors stay FF. The -1 stands where an existing right has its
        // record number. The click passes through the web engine, hence the polling.
        QTRY_COMPARE_WITH_TIMEOUT(m_fx->DeviceChanges(m_pDb), QStringList({"P1|3|4|FF02FFFF|1|-1|0"}), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20000);
        // Listing the staff and doors may have logged calls earlier, so the last two entries are
        // compared: the controller is named before the download starts.
        QCOMPARE(m_main.calls.mid(m_main.calls.size() - 2),
                 QStringList({"SetOperDevices(3=0123)", "StartDownloadPreparedRights()"}));
    }

    void copyPageCopiesADoorToAnother()
    {
        CCopyRight dialog(nullptr, &m_main, &m_prompts);
        DEVICE device;
        device.DEVICE_CODE = 3;
        device.DEVICE_Type = 2;
        for (int i = 0; i < 2; ++i) {
            DEVICE_DOOR door;
            door.DEVICE_CODE = 3;
            door.DOOR_CODE = i;
            door.DOOR_NAME = i == 0 ? "Gate" : "Back door";
            door.AREANAME = "Site\\Hall";
            device.doors.push_back(door);
            m_main.doors.push_back(door);
        }
        // The device is copied into the callback, so its doors must be complete by now; one added
        // to the local variable later would not be listed.
        m_main.onListDoors = [&dialog, device](const QString&, int) {
            for (const DEVICE_DOOR& door : device.doors)
                dialog.AddDoorItem(door.DOOR_NAME, 3, door.DOOR_CODE, door.AREANAME);
        };
        std::vector<STAFF> persons(1);
        persons[0].OWNER_CODE = "P1";
        persons[0].OWNER_Name = "Ann Lee";
        // The text holds template, controller and door mask: 01FFFFFF:3:8 is door 0 of controller
        // 3 at time group 1. The row stored next says the same and adds record number 21.
        persons[0].DOOR_RIGHT_DOOR = "01FFFFFF:3:8";
        FIXTURE_OK(m_fx->AddDeviceRight("P1", 3, 8, "01FFFFFF", 21));

        dialog.InitDeptList({Branch({"HQ"})});
        dialog.InitAreaList({Branch({"Site"}), Branch({"Site", "Hall"})});
        dialog.InitDoorSelectList({device});
        dialog.InitStaffSelectList(persons);
        dialog.show();
        QVERIFY(dialog.WaitForPage());
        QWidget* pView = dialog.GetWebView();
        QCOMPARE(RowCount(pView, "doors", "2"), QString("2"));
        // The page has door 3|0 selected without the operator's doing; it is the door copied from,
        // and the row moved below is the one copied to.
        QCOMPARE(WaitForPageValue(pView, "document.getElementById('SelectBe').value", "3|0"), QString("3|0"));

        MoveRow(pView, "doors", "3|1");
        LetThePagePaint();
        QVERIFY(SavePicture(&dialog, ORVO_ARTIFACT_DIR, "CopyRight"));

        RunInPage(pView, "document.getElementById('copy').click()");
        // Door 0's time group 01 is repeated in door 1's pair, and the mask grows from 8 to 8 + 4
        // = 12. Record number 21 stays, so the change belongs to the right P1 already has.
        QTRY_COMPARE_WITH_TIMEOUT(m_fx->DeviceChanges(m_pDb), QStringList({"P1|3|12|0101FFFF|1|21|0"}), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20000);
        QVERIFY(m_main.calls.contains("SetOperDevices(3=0123)"));
    }
};

QTEST_MAIN(TestDlgRightsPages)
#include "tst_dlg_rights_pages.moc"
