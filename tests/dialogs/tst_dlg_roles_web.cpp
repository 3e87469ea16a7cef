// The role list, the role editor and one person's rights as the operator meets
// them: opened by the main window (on pages that show nothing) with the
// controller task the person's rights queue; then each dialog on its real page
// in the web engine, driven through the page, with a picture of each in the
// build's artifacts folder.

#include "CAddRole.h"
#include "CAddStaffRight.h"
#include "CRoleManage.h"
#include "DeviceOperManager.h"
#include "FakeMainWindow.h"
#include "ListWindow.h"
#include "PageProbe.h"
#include "SharedDbFixture.h"
#include "TestPages.h"

#include <QtTest>

namespace {

// The fake page the window made for a dialog's page file, once it has come up.
FakePageHost* PageOf(ClientHarness& harness, const QString& strPage)
{
    // Delivers slot calls still queued between objects before the hosts are searched, so a page
    // asked for by a queued call is already in the list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    for (FakePageHost* pHost : harness.hosts) {
        if (pHost && pHost->loadedPage() == strPage) {
            // A page is reported as loaded only once; looking the same page up again must not play
            // a second load.
            if (!pHost->isReady())
                pHost->finishLoad(true);
            return pHost;
        }
    }
    // Null means no page of that name was asked for, which the tests also use to prove that a
    // dialog did not open.
    return nullptr;
}

// The opening bracket belongs to the prefix, so "AddRole" finds "AddRole(7, Night)" but no call
// whose name merely begins that way. The order of the calls is kept, so a comparison with a full
// list also catches extra or repeated calls.
QStringList CallsNamed(const FakePageHost* pHost, const QString& strName)
{
    QStringList calls;
    for (const QString& strCall : pHost->receivedText())
        if (strCall.startsWith(strName + "("))
            calls << strCall;
    return calls;
}

// The ids of a mover table ("chosen" or "free") as one text.
QString Ids(const QString& strSide)
{
    // The chosen doors are the first side of the mover and the free ones the second; whatever is
    // not "chosen" reads as free. Two rows give "5/0,5/1", an empty table gives an empty text.
    const int nChild = strSide == "chosen" ? 1 : 2;
    return QString("Array.from(document.querySelectorAll('.mover-side:nth-child(%1) tbody tr'))"
                   ".map(function (tr) { return tr.dataset.id; }).join(',')")
        .arg(nChild);
}

// A role without doors; the caller adds those it needs.
ACCESS_ROLE Role(int nCode, const QString& strName)
{
    ACCESS_ROLE role;
    role.ROLE_CODE = nCode;
    role.ROLE_NAME = strName;
    return role;
}

}  // namespace

// Qt Test runs the slots in the order they are declared, and all of them share one database and
// one window. Rows stored by an earlier test are still there for the later ones, so a changed seed
// or a moved slot can alter what the others find.
class TestRoleDialogsWeb : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    // Empty until initTestCase() has seeded the database; client() and harness() may only be used
    // after that.
    std::unique_ptr<ListWindow> m_window;

    OrvoClient& client() { return m_window->client(); }
    ClientHarness& harness() { return m_window->harness; }

private slots:
    void initTestCase()
    {
        CDataBase* pDb = m_db.Start("dlg_roles_web");
        if (!pDb)
            return;
        QVERIFY(PutBuiltPages(m_db->appDir));
        // Two doors, so one can be held while the other is free. The dialogs name a door by
        // controller and index from 0: North is "5/0" and South is "5/1".
        QVERIFY(pDb->AddDevice(Controller(5, "127.0.0.5", {"North", "South"}, "Site")));
        // P1 has a card and P2 has none, the difference that decides in
        // aPersonsDoorGoesToItsController() whether the rights dialog opens.
        QVERIFY(pDb->AddStaff(Person("P1", "Ann", "1001")));
        QVERIFY(pDb->AddStaff(Person("P2", "Bob")));
        ACCESS_ROLE role = Role(7, "Night");
        // Only door 0 is given to the role, so the editor later starts with "5/0" chosen and "5/1"
        // free.
        role.doors.push_back(Controller(5, "127.0.0.5").doors[0]);
        QCOMPARE(pDb->AddRole(role), 1);
        // The time groups the person's right dialog offers.
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_TIME_GROUP (GROUP_NUMBNER, GROUP_NAME, Oper_Type) VALUES "
                                 "(1, 'Office hours', 0), (2, 'Nights', 0) ON DUPLICATE KEY UPDATE "
                                 "GROUP_NAME = VALUES(GROUP_NAME)"),
                 QString());
        // Made after the rows above, so whatever the window loads while starting finds them
        // stored.
        m_window = std::make_unique<ListWindow>(*m_db.operator->());
        QVERIFY(m_window->Start());
    }

    void init() { REQUIRE_TEST_DB(m_db->server); }

    void cleanupTestCase()
    {
        StopSharedWindow(m_db, m_window);
    }

    void theWindowOpensTheRoleList()
    {
        client().OnBtnClickRoleManager();
        FakePageHost* pList = PageOf(harness(), "RoleManage.html");
        QVERIFY(pList);
        QCOMPARE(CallsNamed(pList, "AddRole"), QStringList({"AddRole(7, Night)"}));
        // The editor's page is made along with the list's, before any role has been opened.
        QVERIFY(PageOf(harness(), "AddRole.html"));
        QVERIFY(pList->playPageCall("OnBtnClickOK"));
    }

    void aPersonsDoorGoesToItsController()
    {
        // A person without a card gets no rights.
        client().OnRightStaff("P2");
        QCOMPARE(m_window->prompts().texts(), QStringList({"Please add card first"}));
        QVERIFY(!PageOf(harness(), "AddStaffRight.html"));

        client().OnClickModifyStaffRight("P1");
        FakePageHost* pPage = PageOf(harness(), "AddStaffRight.html");
        QVERIFY(pPage);
        QCOMPARE(CallsNamed(pPage, "SetStaffName"), QStringList({"SetStaffName(Ann)"}));
        // P1 holds no door yet, so both doors of the controller are offered as free.
        QCOMPARE(CallsNamed(pPage, "SetUnSelectedDoor"),
                 QStringList({"SetUnSelectedDoor(5/0, North, 5)", "SetUnSelectedDoor(5/1, South, 5)"}));
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        // Taken before the dialog acts, so the search below sees only the tasks queued from here
        // on.
        const int nTasks = pManager->GetTaskCount();
        QVERIFY(pPage->playPageCall("OnAddStaffDoorRight", {"5/1", 0}));
        QVERIFY(pPage->playPageCall("OnBtnClickOK", {"", -1}));

        // Door index 1 has its time value in the second pair of the template and FF in the other
        // pairs: the 0 passed above gives FF00FFFF, and the group 2 picked in
        // theDialogsOnTheirPages() gives FF02FFFF.
        QCOMPARE(m_db->AdminValue("SELECT CONCAT(DOOR_CODE, '|', TIME_TEMPLATE_ID) FROM `"
                                  + CDataBase::GetInstance()->GetDeviceRightChangeTable() + "`"),
                 QString("4|FF00FFFF"));
        // Handed out once its rows are read.
        QTRY_COMPARE_WITH_TIMEOUT(TaskIndexesSince(nTasks, OPER_TASK_DOWNLOAD_PERSON_RIGHT).size(), 1, 20000);
        // The wait above has proved that there is exactly one such task, so index 0 exists.
        const QList<int> downloads = TaskIndexesSince(nTasks, OPER_TASK_DOWNLOAD_PERSON_RIGHT);
        QCOMPARE(pManager->GetTask(downloads[0]).strParam1, QString("P1"));
        QCOMPARE(pManager->GetTaskDoorMap(downloads[0]), (QMap<int, QString>{{5, "1"}}));
    }

    void theDialogsOnTheirPages()
    {
        // A window of this test's own, which notes the dialogs' requests in main.calls instead of
        // carrying them out, so their order can be compared.
        FakeMainWindow main;
        FakePrompts prompts;
        QCOMPARE(CDataBase::GetInstance()->GetAllRole(&main.roles), 1);
        // Exists only in this list, not in the database; with the stored role 7 the page must show
        // two rows.
        main.roles.push_back(Role(3, "Cleaners"));

        CRoleManage list(nullptr, &main, &prompts);
        list.show();
        QVERIFY(list.WaitForPage());
        list.OpenRoleManage();
        QWidget* pListView = list.GetWebView();
        QCOMPARE(WaitForPageValue(pListView, "document.querySelectorAll('#roles tr').length", "2"), QString("2"));
        // Filled elements are not yet painted ones, so the picture waits.
        LetThePagePaint();
        QVERIFY(SavePicture(&list, ORVO_ARTIFACT_DIR, "role_list"));

        // The row's modify button opens the editor on the role.
        RunInPage(pListView, "document.querySelector('#roles tr[data-code=\"7\"] .row-action').click()");
        CAddRole* pEditor = list.Editor();
        // The click reaches the dialog through the web engine's own process, so the editor shows
        // some time after RunInPage() has returned.
        QTRY_VERIFY_WITH_TIMEOUT(pEditor->isVisible(), 20000);
        QVERIFY(pEditor->WaitForPage());
        QWidget* pView = pEditor->GetWebView();
        QCOMPARE(WaitForPageValue(pView, Ids("chosen"), "5/0"), QString("5/0"));
        QCOMPARE(WaitForPageValue(pView, Ids("free"), "5/1"), QString("5/1"));
        QCOMPARE(RunInPage(pView, "document.getElementById('name').value").toString(), QString("Night"));
        // Door names repeat across controllers: each row shows its controller too.
        QCOMPARE(RunInPage(pView, "document.querySelector('.mover-side:nth-child(1) tbody tr').cells[1].textContent")
                     .toString(),
                 QString("5"));

        // Moved in with the row's button; stored with OK.
        RunInPage(pView, "document.querySelector('.mover-side:nth-child(2) tbody tr button').click()");
        QCOMPARE(WaitForPageValue(pView, Ids("chosen"), "5/0,5/1"), QString("5/0,5/1"));
        // Setting the value from script raises no input event, so the new name reaches the
        // database only because the page reads the field when OK is pressed.
        RunInPage(pView, "document.getElementById('name').value = 'Night watch'");
        LetThePagePaint();
        QVERIFY(SavePicture(pEditor, ORVO_ARTIFACT_DIR, "role_editor"));
        RunInPage(pView, "document.getElementById('ok').click()");
        // The editor closes once the download of its doors has ended.
        QTRY_COMPARE_WITH_TIMEOUT(main.waitingDownloads.size(), size_t(1), 20000);
        QVERIFY(pEditor->isVisible());
        // Ending the one waiting download is what lets the editor close; before that it must still
        // be visible.
        QCOMPARE(main.EndDownloads(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!pEditor->isVisible(), 20000);
        QCOMPARE(m_db->AdminValue("SELECT ROLE_NAME FROM ACM_ACCESS_ROLE WHERE ROLE_CODE = 7"), QString("Night watch"));
        QCOMPARE(m_db->AdminValue("SELECT Oper_Type FROM ACM_ACCESS_ROLE_DOOR WHERE ROLE_CODE = 7 AND DOOR_CODE = 1"),
                 QString("1"));
        // The order counts: the devices are named before the download starts, and the refresh
        // comes after it.
        QCOMPARE(main.calls, QStringList({"SetOperDevices(5=0100:0100)", "StartDownloadRights()",
                                          "RefreshDoorRoleIDs()"}));
        list.close();

        // One person's rights: a door given with a time group, the role kept.
        main.calls.clear();
        // The fake window answers with these lists, so the page starts with "5/0" chosen and "5/1"
        // free. The calls of the role editor were cleared just before.
        main.heldDoors = {Controller(5, "127.0.0.5", {"North", "South"}, "Site").doors[0]};
        main.freeDoors = {Controller(5, "127.0.0.5", {"North", "South"}, "Site").doors[1]};
        CAddStaffRight rights(nullptr, &main, &prompts);
        rights.show();
        QVERIFY(rights.WaitForPage());
        STAFF person = Person("P3", "Cleo", "1003");
        // P3 is not among the seeded persons, so its row is put in before the dialog saves rights
        // for it.
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, STATUS) VALUES ('P3', "
                                 "'Cleo', '1003', 1)"),
                 QString());
        person.ROLE_CODE = "7";
        rights.OpenForPerson(&person);
        std::vector<TIME_GROUP> groups(2);
        groups[0].GROUP_NUMBNER = 1;
        groups[0].GROUP_NAME = "Office hours";
        groups[1].GROUP_NUMBNER = 2;
        groups[1].GROUP_NAME = "Nights";
        rights.InitTimeGroupList(groups);
        // From here the scripts go to the rights dialog, no longer to the role editor.
        pView = rights.GetWebView();
        QCOMPARE(WaitForPageValue(pView, "document.getElementById('RightRoleSelect').value", "7"), QString("7"));
        QCOMPARE(WaitForPageValue(pView, "document.getElementById('person').textContent", "Cleo"), QString("Cleo"));
        // The group is picked before the door is moved in, and the door is stored with it.
        RunInPage(pView, "document.getElementById('TimeZoneSelect').value = '2'");
        RunInPage(pView, "document.querySelector('.mover-side:nth-child(2) tbody tr button').click()");
        QCOMPARE(WaitForPageValue(pView, Ids("chosen"), "5/0,5/1"), QString("5/0,5/1"));
        LetThePagePaint();
        QVERIFY(SavePicture(&rights, ORVO_ARTIFACT_DIR, "person_rights"));
        RunInPage(pView, "document.getElementById('ok').click()");
        QTRY_VERIFY_WITH_TIMEOUT(!rights.isVisible(), 20000);
        // The filter on the person keeps P1's change from the earlier test out of the answer.
        QCOMPARE(m_db->AdminValue("SELECT CONCAT(DOOR_CODE, '|', TIME_TEMPLATE_ID, '|', Oper_Type) FROM `"
                                  + CDataBase::GetInstance()->GetDeviceRightChangeTable() + "` WHERE OWNER_CODE = 'P3'"),
                 QString("4|FF02FFFF|1"));
        QCOMPARE(main.calls, QStringList({"SplitRightDoors(0 rights)", "SetOperDevices(5=1)",
                                          "StartDownloadStaff(P3)"}));
    }
};

// Supplies main() with an application object and runs the slots. The moc include after it is
// needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestRoleDialogsWeb)
#include "tst_dlg_roles_web.moc"
