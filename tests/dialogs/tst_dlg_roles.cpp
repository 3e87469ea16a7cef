// The role list, the role editor and one person's rights on fake pages against
// the test server, with a fake main window: what the pages are sent, the rows
// the database keeps, the controllers the window is asked to write, and what
// the operator is told.

#include "CAddRole.h"
#include "CAddStaffRight.h"
#include "CRoleManage.h"
#include "FakeMainWindow.h"
#include "FakePageHost.h"
#include "FakePrompts.h"
#include "RightsFixture.h"

#include <QtTest>

namespace {

// SIGNAL makes MySQL fail the statement that fired the trigger. Tests count this message text in
// the operator's box to prove that one failure is told once.
const char* const kRefuse = "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'";

// The calls a page received, without the language pairs of its load.
QStringList PageCalls(const FakePageHost* pHost)
{
    QStringList calls;
    // Calls are kept in the order received, so comparing the whole list also checks the order in
    // which a page is filled.
    for (const QString& strCall : pHost->receivedText())
        if (!strCall.startsWith("addLangPair(") && strCall != "resetEditUserPageUIText()")
            calls << strCall;
    return calls;
}

// The opening bracket belongs to the match: without it SetSelectedDoor would also catch
// SetSelectedDoorCMD(0) and the counts would be wrong.
QStringList CallsNamed(const FakePageHost* pHost, const QString& strName)
{
    QStringList calls;
    for (const QString& strCall : pHost->receivedText())
        if (strCall.startsWith(strName + "("))
            calls << strCall;
    return calls;
}

// The name follows the pattern "Door 5-1" for door 1 of controller 5. Doors read from the database
// are expected under the same pattern, so changing it here means changing the expected page calls
// too.
DEVICE_DOOR Door(int nDevice, int nDoor, const QString& strArea = QString())
{
    DEVICE_DOOR door;
    door.DEVICE_CODE = nDevice;
    door.DOOR_CODE = nDoor;
    door.DOOR_NAME = QString("Door %1-%2").arg(nDevice).arg(nDoor);
    door.AREANAME = strArea;
    return door;
}

ACCESS_ROLE Role(int nCode, const QString& strName, std::vector<DEVICE_DOOR> doors = {})
{
    ACCESS_ROLE role;
    role.ROLE_CODE = nCode;
    role.ROLE_NAME = strName;
    role.doors = std::move(doors);
    return role;
}

// The order of the list is kept, because several tests check where a changed role ends up in the
// window's cache and not just that it is there.
QStringList Codes(const std::vector<ACCESS_ROLE>& roles)
{
    QStringList codes;
    for (const ACCESS_ROLE& role : roles)
        codes << QString::number(role.ROLE_CODE);
    return codes;
}

// The ids have the form "controller/door", such as 5/1, the same text the pages pass when a door
// is moved.
QStringList DoorIds(const std::vector<DEVICE_DOOR>& doors)
{
    QStringList ids;
    for (const DEVICE_DOOR& door : doors)
        ids << DoorMoveTables::DoorId(door);
    return ids;
}

}  // namespace

// Each test plays page calls into the fake hosts and then compares four things: calls sent back to
// the pages, rows in the database, the fake window's call log and the prompts. A download stays
// waiting until EndDownloads() ends it with the outcome set in m_main, so a test can act between
// the press of OK and its end.
class TestRoleDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<RightsFixture> m_fx;
    // Stays null when there is no test server; init() therefore checks for the server before it
    // touches the pointer.
    CDataBase* m_pDb = nullptr;
    FakeMainWindow m_main;
    FakePrompts m_prompts;
    // Set anew for every test and handed to the dialogs. They are of use only while that test's
    // dialogs live.
    FakePageHost* m_pListPage = nullptr;
    FakePageHost* m_pEditorPage = nullptr;
    FakePageHost* m_pRightPage = nullptr;
    // The dialogs are declared after the fake window and prompts whose addresses they receive, so
    // they are also destroyed before them.
    std::unique_ptr<CRoleManage> m_list;
    std::unique_ptr<CAddStaffRight> m_staffRight;

    CAddRole* editor() const { return m_list->Editor(); }

    // Queued calls are delivered first, so that a page load a dialog has posted reaches the host
    // before the load is reported as finished. What the page got on loading is then dropped, and a
    // test sees just the calls it causes itself.
    static void BringUp(FakePageHost* pHost)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        pHost->finishLoad(true);
        pHost->clearReceived();
    }

    // The trigger has one fixed name, so one refusal can be in place at a time; init() drops it by
    // that name. BEFORE makes the statement fail ahead of any change to the row.
    void Refuse(const QString& strTable, const QString& strEvent)
    {
        FIXTURE_OK(m_fx->AdminExec(
            QString("CREATE TRIGGER refuse_change BEFORE %1 ON %2 FOR EACH ROW %3").arg(strEvent, strTable, kRefuse)));
    }

    // Controllers 5 (four doors) and 9 (two doors) and the person P1.
    void StandardSite()
    {
        FIXTURE_OK(m_fx->AddController(5, 4));
        FIXTURE_OK(m_fx->AddController(9, 2));
        FIXTURE_OK(m_fx->AddPerson("P1"));
    }

    // Role 7 with doors 5/0 and 5/1, written to the controllers, held by P1.
    void StoredRole7()
    {
        // AddRole stores the doors as additions not yet written (Oper_Type 1); the update sets
        // them to 0, the state after a download. Reading the roles back gives the window the cache
        // it would have. A check that fails in here leaves just this helper, though Qt Test still
        // marks the test as failed.
        QCOMPARE(m_pDb->AddRole(Role(7, "Night", {Door(5, 0), Door(5, 1)})), 1);
        FIXTURE_OK(m_fx->AdminExec("UPDATE ACM_ACCESS_ROLE_DOOR SET Oper_Type = 0"));
        FIXTURE_OK(m_fx->AddRoleRight("P1", 7, "3"));
        m_main.roles.clear();
        QCOMPARE(m_pDb->GetAllRole(&m_main.roles), 1);
    }

    QStringList RoleDoorRows()
    {
        // A row reads controller|door|role|Oper_Type. In these tests type 0 is a door already
        // written, 1 one added and 3 one whose removal is pending: 5|1|7|3 is door 5/1 being taken
        // from role 7. The fixed sort order keeps the comparisons stable.
        return m_fx->Rows("SELECT DEVICE_CODE, DOOR_CODE, ROLE_CODE, Oper_Type FROM ACM_ACCESS_ROLE_DOOR "
                          "ORDER BY ROLE_CODE, DEVICE_CODE, DOOR_CODE");
    }

    // The role code is text here, and the empty default means a person without a role.
    STAFF Person(const QString& strRoleCode = QString())
    {
        STAFF staff;
        staff.OWNER_CODE = "P1";
        staff.OWNER_Name = "Name P1";
        staff.CARD_NUMBER = "1000P1";
        staff.ROLE_CODE = strRoleCode;
        return staff;
    }

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<RightsFixture>("dlg_roles");
        // Without a server nothing is started, and init() deals with that for each test.
        if (m_fx->server.available())
            m_pDb = m_fx->Start();
    }

    void cleanupTestCase()
    {
        // The dialogs go before the fixture that supplies the database they work on.
        m_list.reset();
        m_staffRight.reset();
        m_fx.reset();
    }

    void init()
    {
        REQUIRE_TEST_DB(m_fx->server);
        // This has to come first: a trigger left by the test before, such as the one refusing
        // DELETE on ACM_ACCESS_ROLE, would make the clearing below fail.
        m_fx->AdminExec("DROP TRIGGER IF EXISTS refuse_change");
        // Controllers, doors, persons, areas, roles, rights, rewrite marks and both change tables
        // start empty, so tests can compare complete tables and do not depend on their order.
        for (const QString& strTable :
             {QString("ACM_ACCESS_ROLE"), QString("ACM_ACCESS_ROLE_DOOR"), QString("ACM_ACCESS_ROLE_RIGHT"),
              QString("ACM_ACCESS_DEVICE_RIGHT"), QString("ACM_DEV_CONTROL"), QString("ACM_DEV_DOOR"),
              QString("ACM_AREAR"), QString("ACM_owner"), QString("ACM_OWNER_EXIT"), QString("ACM_ACCESS_RIGHT_REWRITE"),
              m_pDb->GetDeviceRightChangeTable(), m_pDb->GetRoleRightChangeTable()})
            FIXTURE_OK(m_fx->AdminExec("DELETE FROM `" + strTable + "`"));
        // Time groups 1 to 10 are stored, the other slots free.
        FIXTURE_OK(m_fx->AdminExec("UPDATE ACM_TIME_GROUP SET GROUP_NAME = '' WHERE GROUP_NUMBNER > 10"));
        // The upsert works whether or not the slot has a row. For 3 it inserts group 3 as 'Group
        // 3', or gives the existing row that name and leaves its Oper_Type alone. Tests count on 1
        // to 10 being taken and on 11 being free.
        for (int nGroup = 1; nGroup <= 10; ++nGroup)
            FIXTURE_OK(m_fx->AdminExec(QString("INSERT INTO ACM_TIME_GROUP (GROUP_NUMBNER, GROUP_NAME, Oper_Type) "
                                               "VALUES (%1, 'Group %1', 0) ON DUPLICATE KEY UPDATE "
                                               "GROUP_NAME = VALUES(GROUP_NAME)")
                                           .arg(nGroup)));
        // Assigned in place, so the addresses given to the new dialogs stay good while call log,
        // cached roles, waiting downloads and download outcome return to their defaults.
        m_main = FakeMainWindow();
        m_prompts = FakePrompts();

        m_pListPage = new FakePageHost;
        m_pEditorPage = new FakePageHost;
        m_list = std::make_unique<CRoleManage>(nullptr, &m_main, &m_prompts, m_pListPage, m_pEditorPage);
        m_pRightPage = new FakePageHost;
        m_staffRight = std::make_unique<CAddStaffRight>(nullptr, &m_main, &m_prompts, m_pRightPage);
        // All pages must count as loaded before a test opens anything, since the tests expect the
        // calls to a page at once.
        BringUp(m_pListPage);
        BringUp(m_pEditorPage);
        BringUp(m_pRightPage);
    }

    void cleanup()
    {
        // Closing the dialogs after each test keeps them from outliving the fakes' state, which
        // the next init() replaces.
        m_list.reset();
        m_staffRight.reset();
    }

    // --- Role list -----------------------------------------------------------------

    void roleListShowsTheCachedRoles()
    {
        // The codes are deliberately out of order: opening the list shows the cache as it stands,
        // 4 before 2. SetRoleCMD(0) and SetRoleCMD(2) enclose the rows.
        m_main.roles = {Role(4, "Day"), Role(2, "Cleaners")};
        m_list->OpenRoleManage();
        QCOMPARE(PageCalls(m_pListPage), QStringList({"ClearInfoToList()", "SetRoleCMD(0)", "AddRole(4, Day)",
                                                      "AddRole(2, Cleaners)", "SetRoleCMD(2)"}));
        QCOMPARE(m_pListPage->loadedPage(), QString("RoleManage.html"));
        QCOMPARE(m_pEditorPage->loadedPage(), QString("AddRole.html"));
        QCOMPARE(m_pEditorPage->bridgeName(), QString("QtObject"));
    }

    void aNewRoleTakesTheFirstFreeNumber_data()
    {
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<int>("expected");  // 0: the editor does not open
        // Roles 4, 1 and 2 leave 3 as the lowest free number, although 4 is the highest in use and
        // comes first. With 1 to 3 taken the next is 4, and an empty list starts at 1.
        QTest::newRow("gap") << QList<int>{4, 1, 2} << 3;
        QTest::newRow("no gap") << QList<int>{1, 2, 3} << 4;
        QTest::newRow("none") << QList<int>{} << 1;
        QList<int> five00;
        for (int n = 1; n <= 500; ++n)
            five00 << n;
        // The limit is tested from both sides: with 500 roles number 501 is still given, with 501
        // roles there is no number left and the button does nothing visible.
        QTest::newRow("500 roles") << five00 << 501;
        QTest::newRow("501 roles") << (QList<int>(five00) << 501) << 0;
    }

    void aNewRoleTakesTheFirstFreeNumber()
    {
        QFETCH(QList<int>, codes);
        QFETCH(int, expected);
        // The roles exist in the window's cache alone and no row is stored, so the free number
        // must come from the cache.
        for (int nCode : codes)
            m_main.roles.push_back(Role(nCode, QString("R%1").arg(nCode)));
        m_list->OpenRoleManage();
        // Anything the editor page got before the press is dropped, so that the refused case can
        // demand that it receives nothing at all.
        m_pEditorPage->clearReceived();

        QVERIFY(m_pListPage->playPageCall("OnAddRole"));
        QCOMPARE(editor()->isVisible(), expected != 0);
        if (expected == 0) {
            QVERIFY(PageCalls(m_pEditorPage).isEmpty());
            return;
        }
        QVERIFY(editor()->IsNewRole());
        QCOMPARE(editor()->Role().ROLE_CODE, expected);
        // The list is kept in the order of the numbers from now on.
        QVERIFY(std::is_sorted(m_main.roles.begin(), m_main.roles.end(),
                               [](const ACCESS_ROLE& a, const ACCESS_ROLE& b) { return a.ROLE_CODE < b.ROLE_CODE; }));
    }

    // --- Role editor -------------------------------------------------------------

    void aNewRoleIsStoredWithItsDoors()
    {
        StandardSite();
        // Four backslashes in the source are two in the SQL text, and MySQL reads those as one:
        // the stored area is Site\Hall.
        FIXTURE_OK(m_fx->AdminExec("INSERT INTO ACM_AREAR (AREAR_ID, FULL_NAME) VALUES ('a1', 'Site'), "
                                   "('a2', 'Site\\\\Hall')"));
        m_list->OpenRoleManage();
        QVERIFY(m_pListPage->playPageCall("OnAddRole"));
        // A table is sent as command 0, its rows, command 2. The selected table is empty for a new
        // role, so its two commands follow each other directly, while all six stored doors are
        // offered.
        QCOMPARE(PageCalls(m_pEditorPage),
                 QStringList({"ClearInfoToList()", "SetStaffName()", "SetSelectedDoorCMD(0)", "SetSelectedDoorCMD(2)",
                              "SetUnSelectedDoorCMD(0)", "SetUnSelectedDoor(5/0, Door 5-0, 5)",
                              "SetUnSelectedDoor(5/1, Door 5-1, 5)", "SetUnSelectedDoor(5/2, Door 5-2, 5)",
                              "SetUnSelectedDoor(5/3, Door 5-3, 5)", "SetUnSelectedDoor(9/0, Door 9-0, 9)",
                              "SetUnSelectedDoor(9/1, Door 9-1, 9)", "SetUnSelectedDoorCMD(2)", "SetAreaName(Site)",
                              "SetAreaName(Site\\Hall)"}));
        m_pEditorPage->clearReceived();

        // A door moved in and out again is no change; a door not offered moves nothing.
        QVERIFY(m_pEditorPage->playPageCall("OnAddStaffDoorRight", {"9/0"}));
        QVERIFY(m_pEditorPage->playPageCall("OnDelStaffDoorRight", {"9/0"}));
        QVERIFY(m_pEditorPage->playPageCall("OnAddStaffDoorRight", {"5/1"}));
        QVERIFY(m_pEditorPage->playPageCall("OnAddStaffDoorRight", {"7/7"}));
        // A move is sent as command 3, the door, command 2, to the table that gains the door. The
        // last entry is the unknown door 7/7: the opening command goes out, but no row and no
        // closing command follow.
        QCOMPARE(PageCalls(m_pEditorPage),
                 QStringList({"SetSelectedDoorCMD(3)", "SetSelectedDoor(9/0, Door 9-0, 9)", "SetSelectedDoorCMD(2)",
                              "SetUnSelectedDoorCMD(3)", "SetUnSelectedDoor(9/0, Door 9-0, 9)", "SetUnSelectedDoorCMD(2)",
                              "SetSelectedDoorCMD(3)", "SetSelectedDoor(5/1, Door 5-1, 5)", "SetSelectedDoorCMD(2)",
                              "SetSelectedDoorCMD(3)"}));

        // White space alone is no name; blanks around a name are kept.
        QVERIFY(m_pEditorPage->playPageCall("OnBtnClickOK", {" \t "}));
        // The blank name is refused before anything is stored, and the editor keeps the moves made
        // so far, which the next OK then saves.
        QCOMPARE(m_prompts.texts(), QStringList({"name is not null"}));
        QCOMPARE(m_prompts.boxes[0].strTitle, QString("error"));
        QVERIFY(editor()->isVisible());
        QCOMPARE(m_fx->Rows("SELECT ROLE_CODE FROM ACM_ACCESS_ROLE"), QStringList());

        m_pListPage->clearReceived();
        // The quotes check that the name reaches the SQL as data, and the outer blanks that it is
        // not trimmed on the way.
        QVERIFY(m_pEditorPage->playPageCall("OnBtnClickOK", {" Night 'late' "}));
        QCOMPARE(m_fx->Rows("SELECT ROLE_CODE, ROLE_NAME FROM ACM_ACCESS_ROLE"), QStringList({"1| Night 'late' "}));
        // Out of four moves one door is left: 9/0 went in and out again, 7/7 was not on offer, and
        // 5/1 is stored as an addition. The door's own ROLE_IDS column must name the new role as
        // well.
        QCOMPARE(RoleDoorRows(), QStringList({"5|1|1|1"}));
        QCOMPARE(m_fx->Rows("SELECT ROLE_IDS FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 5 AND DOOR_CODE = 1"),
                 QStringList({"1"}));
        // The two blanks after the comma are the separator's and the first one of the name.
        QCOMPARE(PageCalls(m_pListPage), QStringList({"AddOneRole(1,  Night 'late' )"}));
        QCOMPARE(Codes(m_main.roles), QStringList({"1"}));
        QCOMPARE(DoorIds(m_main.roles[0].doors), QStringList({"5/1"}));
        // No person holds a new role: nothing to write, only the doors' role lists.
        QCOMPARE(m_main.calls, QStringList({"RefreshDoorRoleIDs()"}));
        QVERIFY(!editor()->isVisible());
    }

    void aNewRoleWithoutDoors()
    {
        m_list->OpenRoleManage();
        QVERIFY(m_pListPage->playPageCall("OnAddRole"));
        QVERIFY(m_pEditorPage->playPageCall("OnBtnClickOK", {"Empty"}));
        QCOMPARE(m_fx->Rows("SELECT ROLE_CODE, ROLE_NAME FROM ACM_ACCESS_ROLE"), QStringList({"1|Empty"}));
        QCOMPARE(Codes(m_main.roles), QStringList({"1"}));
        // Without a door not even the doors' role lists are refreshed, in contrast to the test
        // before.
        QVERIFY(m_main.calls.isEmpty());
        QVERIFY(m_prompts.boxes.isEmpty());
    }

    void changedDoorsAreWrittenWithTheRolesPersons()
    {
        StandardSite();
        StoredRole7();
        // Put behind role 7 on purpose. When 7 is saved and moves to the end, the cached order
        // turns from 7, 3 into 3, 7, which the check below can see.
        m_main.roles.push_back(Role(3, "Other"));
        m_list->OpenRoleManage();
        QVERIFY(m_pListPage->playPageCall("OnUpdateRole", {"7"}));
        QVERIFY(!editor()->IsNewRole());
        QCOMPARE(CallsNamed(m_pEditorPage, "SetStaffName"), QStringList({"SetStaffName(Night)"}));
        QCOMPARE(CallsNamed(m_pEditorPage, "SetSelectedDoor"),
                 QStringList({"SetSelectedDoor(5/0, Door 5-0, 5)", "SetSelectedDoor(5/1, Door 5-1, 5)"}));

        // One door in and one out on controller 5 and one in on controller 9, so both kinds of
        // change meet on one controller and a second one is involved.
        QVERIFY(m_pEditorPage->playPageCall("OnAddStaffDoorRight", {"5/2"}));
        QVERIFY(m_pEditorPage->playPageCall("OnDelStaffDoorRight", {"5/1"}));
        QVERIFY(m_pEditorPage->playPageCall("OnAddStaffDoorRight", {"9/1"}));
        m_pListPage->clearReceived();
        QVERIFY(m_pEditorPage->playPageCall("OnBtnClickOK", {"Night shift"}));
        // The lists wait for the download's end; the editor answers meanwhile.
        QVERIFY(PageCalls(m_pListPage).isEmpty());
        QVERIFY(editor()->isVisible());
        // The number returned is how many waiting downloads were ended: two changed controllers
        // still make one download.
        QCOMPARE(m_main.EndDownloads(), 1);

        QCOMPARE(m_fx->Rows("SELECT ROLE_NAME FROM ACM_ACCESS_ROLE"), QStringList({"Night shift"}));
        // Door 5/0 was left alone and keeps 0, the door taken out stays as a row with 3, and both
        // new doors have 1.
        QCOMPARE(RoleDoorRows(), QStringList({"5|0|7|0", "5|1|7|3", "5|2|7|1", "9|1|7|1"}));
        // Every person of the role is written again where the doors changed.
        QCOMPARE(m_fx->RewriteMarks(), QStringList({"P1|5", "P1|9"}));
        // Each controller has four door places, then four kinds of change. In 0120:0310 place 1
        // names door 1 with 3, a removal, and place 2 names door 2 with 1, an addition. Controller
        // 9 has just door 1 added, 0100:0100.
        QCOMPARE(m_main.calls, QStringList({"SetOperDevices(5=0120:0310, 9=0100:0100)", "StartDownloadRights()",
                                            "RefreshDoorRoleIDs()"}));
        QCOMPARE(PageCalls(m_pListPage), QStringList({"UpdateRole(7, Night shift)"}));
        // The changed role goes to the end of the cached list.
        QCOMPARE(Codes(m_main.roles), QStringList({"3", "7"}));
        // The cache already leaves out 5/1, although its row with the pending removal is still in
        // the database.
        QCOMPARE(DoorIds(m_main.roles[1].doors), QStringList({"5/0", "5/2", "9/1"}));
        QVERIFY(!editor()->isVisible());

        // A rename alone is stored and reaches no controller.
        m_main.calls.clear();
        // Both logs are emptied so that the rename is judged by itself: no rewrite, no download
        // and no refresh of the doors' role lists.
        m_pListPage->clearReceived();
        QVERIFY(m_pListPage->playPageCall("OnUpdateRole", {"7"}));
        QVERIFY(m_pEditorPage->playPageCall("OnBtnClickOK", {"Late"}));
        QCOMPARE(m_fx->Rows("SELECT ROLE_NAME FROM ACM_ACCESS_ROLE"), QStringList({"Late"}));
        QVERIFY(m_main.calls.isEmpty());
        QCOMPARE(PageCalls(m_pListPage), QStringList({"UpdateRole(7, Late)"}));
    }

    void aFailedDownloadKeepsTheEditorOpen()
    {
        StandardSite();
        StoredRole7();
        m_list->OpenRoleManage();
        QVERIFY(m_pListPage->playPageCall("OnUpdateRole", {"7"}));
        QVERIFY(m_pEditorPage->playPageCall("OnDelStaffDoorRight", {"5/0"}));
        // The outcome is set before OK and takes effect when EndDownloads() ends the waiting
        // download.
        m_main.downloadOutcome = FakeMainWindow::DownloadOutcome::Failed;
        m_pListPage->clearReceived();
        QVERIFY(m_pEditorPage->playPageCall("OnBtnClickOK", {"Night"}));
        QCOMPARE(m_main.EndDownloads(), 1);

        // Door 0 shows as 0 in the door places whether it changed or not; the 3 in the first place
        // after the colon is what marks its removal. RefreshDoorRoleIDs() is absent because the
        // download failed.
        QCOMPARE(m_main.calls, QStringList({"SetOperDevices(5=0000:3000)", "StartDownloadRights()"}));
        QVERIFY(editor()->isVisible());
        // The role list shows the role as the database holds it, the door
        // whose removal is pending removed; OK can be pressed again.
        QCOMPARE(PageCalls(m_pListPage), QStringList({"UpdateRole(7, Night)"}));
        QCOMPARE(DoorIds(m_main.roles.back().doors), QStringList({"5/1"}));

        m_main.downloadOutcome = FakeMainWindow::DownloadOutcome::Written;
        // The second OK has no new move to store, yet the removal still pending must bring the
        // same controller and door into the download again, otherwise the failed write would not
        // be repeated.
        m_main.calls.clear();
        QVERIFY(m_pEditorPage->playPageCall("OnBtnClickOK", {"Night"}));
        QCOMPARE(m_main.EndDownloads(), 1);
        QCOMPARE(m_main.calls, QStringList({"SetOperDevices(5=0000:3000)", "StartDownloadRights()",
                                            "RefreshDoorRoleIDs()"}));
        QVERIFY(!editor()->isVisible());
    }

    // While a save waits for its download the editor answers: OK of the same
    // opening again is refused with a word and stores nothing more; opened
    // meanwhile on another role, the editor stays open when the first save
    // ends, and the role list takes the role that save stored.
    void aSaveWaitingForItsDownloadKeepsItsOwnRole()
    {
        StandardSite();
        StoredRole7();
        // Role 3 is the one opened during the wait. Its door is on controller 9, apart from the
        // doors of role 7.
        QCOMPARE(m_pDb->AddRole(Role(3, "Day", {Door(9, 0)})), 1);
        m_main.roles.clear();
        QCOMPARE(m_pDb->GetAllRole(&m_main.roles), 1);
        m_list->OpenRoleManage();
        QVERIFY(m_pListPage->playPageCall("OnUpdateRole", {"7"}));
        QVERIFY(m_pEditorPage->playPageCall("OnAddStaffDoorRight", {"5/2"}));
        QVERIFY(m_pEditorPage->playPageCall("OnBtnClickOK", {"Night shift"}));
        QCOMPARE(m_main.waitingDownloads.size(), size_t(1));
        // A copy of the door rows right after the first OK, to prove that the refused second OK
        // changes none of them.
        const QStringList doorsStored = RoleDoorRows();

        QVERIFY(m_pEditorPage->playPageCall("OnBtnClickOK", {"Night again"}));
        QCOMPARE(m_prompts.texts(), QStringList{"Another operation is still running. Try again when it has finished."});
        QCOMPARE(m_fx->Rows("SELECT ROLE_NAME FROM ACM_ACCESS_ROLE WHERE ROLE_CODE = 7"), QStringList{"Night shift"});
        QCOMPARE(RoleDoorRows(), doorsStored);
        QCOMPARE(m_main.waitingDownloads.size(), size_t(1));

        // The editor is now reused for another role while the first save still waits, so that save
        // has to remember its own role instead of asking the editor when it ends.
        QVERIFY(m_pListPage->playPageCall("OnUpdateRole", {"3"}));
        QCOMPARE(editor()->Role().ROLE_CODE, 3);
        m_pListPage->clearReceived();
        QCOMPARE(m_main.EndDownloads(), 1);
        QVERIFY(editor()->isVisible());
        QCOMPARE(editor()->Role().ROLE_CODE, 3);
        QCOMPARE(PageCalls(m_pListPage), QStringList({"UpdateRole(7, Night shift)"}));
        // Looked up by code, because a saved role changes its place in the cache.
        const auto it = std::find_if(m_main.roles.begin(), m_main.roles.end(),
                                     [](const ACCESS_ROLE& role) { return role.ROLE_CODE == 7; });
        QVERIFY(it != m_main.roles.end());
        QCOMPARE(it->ROLE_NAME, QString("Night shift"));
        QCOMPARE(DoorIds(it->doors), QStringList({"5/0", "5/1", "5/2"}));
        // The reopened editor saves its own role.
        QVERIFY(m_pEditorPage->playPageCall("OnBtnClickOK", {"Day"}));
        QVERIFY(!editor()->isVisible());
    }

    // A refused step of OK, a door mark or the role's persons' rewrite marks
    // (one of them there already), stores nothing of the edit, is said once,
    // writes nothing to a controller and leaves the role list as it was.
    void aDatabaseErrorIsShownAndNothingIsWritten_data()
    {
        // The two rows refuse different steps of the same save, one on the door rows and one on
        // the rewrite marks, and both must leave the same state behind.
        QTest::addColumn<bool>("bRefusePersons");
        QTest::newRow("door mark refused") << false;
        QTest::newRow("persons refused") << true;
    }

    void aDatabaseErrorIsShownAndNothingIsWritten()
    {
        QFETCH(bool, bRefusePersons);
        StandardSite();
        StoredRole7();
        // Two persons hold the role, and P1 already has a mark for controller 9. After the refused
        // save just that mark may be there; after the good one it must not appear twice.
        FIXTURE_OK(m_fx->AddPerson("P2"));
        FIXTURE_OK(m_fx->AddRoleRight("P2", 7, "3"));
        FIXTURE_OK(m_fx->AdminExec("INSERT INTO ACM_ACCESS_RIGHT_REWRITE VALUES ('P1', 9)"));
        const QStringList pending = m_fx->RewriteMarks();
        if (bRefusePersons)
            Refuse("ACM_ACCESS_RIGHT_REWRITE", "INSERT");
        else
            Refuse("ACM_ACCESS_ROLE_DOOR", "INSERT");
        m_list->OpenRoleManage();
        QVERIFY(m_pListPage->playPageCall("OnUpdateRole", {"7"}));
        // One door is added and one removed, so the save has several statements and a partial
        // result would show in the rows compared below.
        QVERIFY(m_pEditorPage->playPageCall("OnAddStaffDoorRight", {"9/0"}));
        QVERIFY(m_pEditorPage->playPageCall("OnDelStaffDoorRight", {"5/1"}));
        m_pListPage->clearReceived();
        QVERIFY(m_pEditorPage->playPageCall("OnBtnClickOK", {"Late"}));

        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(m_prompts.boxes[0].strTitle, QString("error"));
        QVERIFY2(m_prompts.boxes[0].strText.startsWith("DB OPERATOR error:"), qPrintable(m_prompts.boxes[0].strText));
        QCOMPARE(m_prompts.boxes[0].strText.count("refused by the test"), 1);
        QVERIFY(m_main.calls.isEmpty());
        QVERIFY(PageCalls(m_pListPage).isEmpty());
        QVERIFY(editor()->isVisible());
        // Name, door rows, marks and cache are checked one by one: the new name "Late" must be
        // undone too, even if its own statement was accepted.
        QCOMPARE(m_fx->Rows("SELECT ROLE_NAME FROM ACM_ACCESS_ROLE"), QStringList({"Night"}));
        QCOMPARE(RoleDoorRows(), QStringList({"5|0|7|0", "5|1|7|0"}));
        QCOMPARE(m_fx->RewriteMarks(), pending);
        QCOMPARE(m_main.roles.back().ROLE_NAME, QString("Night"));
        QCOMPARE(DoorIds(m_main.roles.back().doors), QStringList({"5/0", "5/1"}));

        // Once the database takes it, every person of the role is marked.
        FIXTURE_OK(m_fx->AdminExec("DROP TRIGGER refuse_change"));
        // The moves are still in the open editor, so OK alone is enough to store them. Two persons
        // on controllers 5 and 9 make four marks.
        QVERIFY(m_pEditorPage->playPageCall("OnBtnClickOK", {"Late"}));
        QCOMPARE(m_main.EndDownloads(), 1);
        QCOMPARE(m_fx->RewriteMarks(), QStringList({"P1|5", "P1|9", "P2|5", "P2|9"}));
        QCOMPARE(RoleDoorRows(), QStringList({"5|0|7|0", "5|1|7|3", "9|0|7|1"}));
        QVERIFY(!editor()->isVisible());
    }

    void theAreaFilterNarrowsTheDoorsToMove()
    {
        StandardSite();
        // The areas become A\B, A\BC, A\B\C and D for doors 0 to 3. A\BC begins with the same
        // letters as A\B but is a neighbour and not a part of it, which a plain prefix match would
        // confuse.
        FIXTURE_OK(m_fx->AdminExec("UPDATE ACM_DEV_DOOR SET AREANAME = CASE DOOR_CODE WHEN 0 THEN 'A\\\\B' "
                                   "WHEN 1 THEN 'A\\\\BC' WHEN 2 THEN 'A\\\\B\\\\C' ELSE 'D' END WHERE DEVICE_CODE = 5"));
        // Without the doors of controller 9 the unselected table holds nothing but the four doors
        // given an area above.
        FIXTURE_OK(m_fx->AdminExec("DELETE FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 9"));
        QCOMPARE(m_pDb->AddRole(Role(7, "Night", {Door(5, 3)})), 1);
        m_main.roles.clear();
        QCOMPARE(m_pDb->GetAllRole(&m_main.roles), 1);
        m_list->OpenRoleManage();
        QVERIFY(m_pListPage->playPageCall("OnUpdateRole", {"7"}));
        QVERIFY(m_pEditorPage->playPageCall("OnDelStaffDoorRight", {"5/3"}));  // removed, area D
        m_pEditorPage->clearReceived();

        // Area A\B takes its own door 5/0 and 5/2 from the branch below it. Door 5/1 in A\BC stays
        // out, and so does 5/3 in D, which was moved out of the role just before.
        QVERIFY(m_pEditorPage->playPageCall("OnSelectedAreaInfo", {"A\\B"}));
        QCOMPARE(PageCalls(m_pEditorPage),
                 QStringList({"ClearUnSelectedDoorInfoToList()", "SetUnSelectedDoorCMD(0)",
                              "SetUnSelectedDoor(5/0, Door 5-0, 5)", "SetUnSelectedDoor(5/2, Door 5-2, 5)",
                              "SetUnSelectedDoorCMD(2)"}));
        // The same area again shows the table again.
        m_pEditorPage->clearReceived();
        // Choosing the area already chosen must send the rows again and not be skipped as no
        // change.
        QVERIFY(m_pEditorPage->playPageCall("OnSelectedAreaInfo", {"A\\B"}));
        QCOMPARE(CallsNamed(m_pEditorPage, "SetUnSelectedDoor").size(), 2);

        // Moving all in takes the shown doors only; moving all out takes every
        // door of the selected table, which no area filter narrows.
        m_pEditorPage->clearReceived();
        // Under the filter A\B this moves 5/0 and 5/2. Doors 5/1 and 5/3 stay unselected, as the
        // list for "all" shows next.
        QVERIFY(m_pEditorPage->playPageCall("OnAddStaffDoorRightAll"));
        QCOMPARE(PageCalls(m_pEditorPage),
                 QStringList({"SetSelectedDoorCMD(3)", "SetSelectedDoor(5/0, Door 5-0, 5)",
                              "SetSelectedDoor(5/2, Door 5-2, 5)", "SetSelectedDoorCMD(2)"}));
        QVERIFY(m_pEditorPage->playPageCall("OnSelectedAreaInfo", {"all"}));
        QCOMPARE(CallsNamed(m_pEditorPage, "SetUnSelectedDoor"),
                 QStringList({"SetUnSelectedDoor(5/1, Door 5-1, 5)", "SetUnSelectedDoor(5/3, Door 5-3, 5)"}));
        QVERIFY(m_pEditorPage->playPageCall("OnAddStaffDoorRight", {"5/1"}));
        // Area D holds none of the three selected doors, yet all of them move out, in the order in
        // which they were moved in.
        QVERIFY(m_pEditorPage->playPageCall("OnSelectedAreaInfo", {"D"}));
        m_pEditorPage->clearReceived();
        QVERIFY(m_pEditorPage->playPageCall("OnDelStaffDoorRightAll"));
        QCOMPARE(PageCalls(m_pEditorPage),
                 QStringList({"SetUnSelectedDoorCMD(3)", "SetUnSelectedDoor(5/0, Door 5-0, 5)",
                              "SetUnSelectedDoor(5/2, Door 5-2, 5)", "SetUnSelectedDoor(5/1, Door 5-1, 5)",
                              "SetUnSelectedDoorCMD(2)"}));
        QVERIFY(m_pEditorPage->playPageCall("OnAddStaffDoorRight", {"5/2"}));

        QVERIFY(m_pEditorPage->playPageCall("OnBtnClickOK", {"Night"}));
        QCOMPARE(m_main.EndDownloads(), 1);
        // Set against the role as it was opened, two changes are left of all the moves: 5/2 added
        // and 5/3 removed. Doors 5/0 and 5/1 ended where they started and get no row.
        QCOMPARE(RoleDoorRows(), QStringList({"5|2|7|1", "5|3|7|3"}));
    }

    // --- Deleting a role -------------------------------------------------------------

    void deletingARole_data()
    {
        QTest::addColumn<int>("answer");         // the operator's answer to the question
        QTest::addColumn<bool>("withDoors");
        QTest::addColumn<bool>("downloadError");
        QTest::addColumn<QString>("refused");  // what the database refuses: "delete", "withdrawal" or nothing
        QTest::addColumn<QStringList>("windowCalls");
        QTest::addColumn<bool>("deleted");
        // Both doors of role 7 go, so places 0 and 1 carry the removal: 0100:3300. The refresh
        // calls stand apart because they are expected just where the flow gets past the download.
        const QStringList written = {"SetOperDevices(5=0100:3300)", "StartDownloadRights()"};
        const QStringList refreshed = {"RefreshDoorRoleIDs()", "RefreshRightPage()"};
        // The rows stop the delete at different points: at the question, at storing the
        // withdrawal, at the download and at the final DELETE. A role without doors needs no
        // download and goes straight to that DELETE.
        QTest::newRow("confirmed") << 1 << true << false << "" << written + refreshed << true;
        QTest::newRow("not confirmed") << 0 << true << false << "" << QStringList() << false;
        QTest::newRow("without doors") << 1 << false << false << "" << refreshed << true;
        QTest::newRow("download failed") << 1 << true << true << "" << written << false;
        QTest::newRow("database refused") << 1 << true << false << "delete" << written + refreshed << false;
        QTest::newRow("withdrawal refused") << 1 << true << false << "withdrawal" << QStringList() << false;
    }

    void deletingARole()
    {
        QFETCH(int, answer);
        QFETCH(bool, withDoors);
        QFETCH(bool, downloadError);
        QFETCH(QString, refused);
        QFETCH(QStringList, windowCalls);
        QFETCH(bool, deleted);
        StandardSite();
        StoredRole7();
        if (!withDoors)
            FIXTURE_OK(m_fx->AdminExec("DELETE FROM ACM_ACCESS_ROLE_DOOR"));
        // The cache is read again because the doors may have been deleted above. Role 8 exists in
        // the cache alone and shows that other entries are left in place.
        m_main.roles.clear();
        QCOMPARE(m_pDb->GetAllRole(&m_main.roles), 1);
        m_main.roles.push_back(Role(8, "Day"));
        // "withdrawal" blocks the rewrite marks, which are needed before the download; "delete"
        // blocks the role's own row, which is reached after it.
        if (refused == "withdrawal")
            Refuse("ACM_ACCESS_RIGHT_REWRITE", "INSERT");
        else if (refused == "delete")
            Refuse("ACM_ACCESS_ROLE", "DELETE");
        m_prompts.answers = {answer};
        if (downloadError)
            m_main.downloadOutcome = FakeMainWindow::DownloadOutcome::Failed;
        m_list->OpenRoleManage();
        m_pListPage->clearReceived();

        QVERIFY(m_pListPage->playPageCall("OnDeleteRole", {"7"}));
        // The number is not checked, because some rows, such as the unconfirmed one, start no
        // download at all.
        m_main.EndDownloads();
        QCOMPARE(m_prompts.boxes[0].strTitle, QString("confirm"));
        QCOMPARE(m_prompts.boxes[0].strText, QString("confirmDelete Night?"));
        QCOMPARE(m_main.calls, windowCalls);
        QCOMPARE(PageCalls(m_pListPage), deleted ? QStringList({"DeleteRole(7, Night)"}) : QStringList());
        QCOMPARE(Codes(m_main.roles), deleted ? QStringList({"8"}) : QStringList({"7", "8"}));
        QCOMPARE(m_fx->Rows("SELECT ROLE_CODE FROM ACM_ACCESS_ROLE"), deleted ? QStringList() : QStringList({"7"}));
        if (deleted)
            QCOMPARE(m_fx->RoleRights(), QStringList());
        // A refused or failed delete shows a second box after the question. When the operator
        // declined or the delete went through, the question stays the only one.
        if (!refused.isEmpty()) {
            QCOMPARE(m_prompts.boxes.size(), 2);
            QVERIFY(m_prompts.boxes[1].strText.startsWith("DB OPERATOR error:"));
            QCOMPARE(m_prompts.boxes[1].strText.count("refused by the test"), 1);
        } else if (downloadError) {
            QCOMPARE(m_prompts.boxes.size(), 2);
            QCOMPARE(m_prompts.boxes[1].strTitle, QString("error"));
            QCOMPARE(m_prompts.boxes[1].strText,
                     QString("The role was not deleted: not every controller could be written."));
        } else {
            QCOMPARE(m_prompts.boxes.size(), 1);
        }
        // What remains depends on how far the delete got: nothing changed when the withdrawal was
        // refused, and both doors put back with type 1 after a failed download.
        if (refused == "withdrawal") {
            QCOMPARE(RoleDoorRows(), QStringList({"5|0|7|0", "5|1|7|0"}));
        } else if (downloadError) {
            // The role keeps its doors, added back, and its person is written
            // again where some controller may have dropped them already.
            QCOMPARE(RoleDoorRows(), QStringList({"5|0|7|1", "5|1|7|1"}));
            QCOMPARE(m_fx->RewriteMarks(), QStringList({"P1|5"}));
            QCOMPARE(DoorIds(m_main.roles[0].doors), QStringList({"5/0", "5/1"}));
        } else if (answer == 1 && withDoors && !deleted) {
            // This is the refused DELETE: the doors were already taken from the controllers, so
            // they stay marked 3 while the role itself is still stored and listed.
            QCOMPARE(RoleDoorRows(), QStringList({"5|0|7|3", "5|1|7|3"}));
        }
    }

    // While a delete waits for its download, a second delete of the role is
    // refused with a word; a Cancel on the hint meanwhile ends the delete
    // once the doors are taken from the controllers: the role stays without
    // them, and the operator is told.
    void aRoleDeleteWaitsForItsDownloadAndStopsAtCancel()
    {
        StandardSite();
        StoredRole7();
        m_list->OpenRoleManage();
        m_prompts.answers = {1};
        QVERIFY(m_pListPage->playPageCall("OnDeleteRole", {"7"}));
        // One download waits after the first press, and the same number after the second shows
        // that the refused press started none.
        QCOMPARE(m_main.waitingDownloads.size(), size_t(1));
        QVERIFY(m_pListPage->playPageCall("OnDeleteRole", {"7"}));
        QCOMPARE(m_prompts.texts().last(), QString("Another operation is still running. Try again when it has finished."));
        QCOMPARE(m_main.waitingDownloads.size(), size_t(1));

        // Set after the download began, so the outcome counts at its end. The withdrawal was
        // stored at the press, therefore the door rows keep 3 while role, cache and list page stay
        // as they were.
        m_main.downloadOutcome = FakeMainWindow::DownloadOutcome::Cancelled;
        m_pListPage->clearReceived();
        QCOMPARE(m_main.EndDownloads(), 1);
        QCOMPARE(m_fx->Rows("SELECT ROLE_CODE FROM ACM_ACCESS_ROLE"), QStringList{"7"});
        QCOMPARE(RoleDoorRows(), QStringList({"5|0|7|3", "5|1|7|3"}));
        QVERIFY(PageCalls(m_pListPage).isEmpty());
        QCOMPARE(Codes(m_main.roles), QStringList{"7"});
        QVERIFY(m_prompts.texts().last().startsWith("Cancelled."));
    }

    // A door whose removal is pending (another client's, say) is no longer
    // the role's: the list and the editor show it removed, and it can be
    // added back, which makes it an added door again.
    void aDoorWhoseRemovalIsPendingCanBeAddedBack()
    {
        StandardSite();
        StoredRole7();
        // CHANGE_CLIENT gets a foreign value, so that the check further down can tell whether
        // adding the door back makes the change this client's own.
        FIXTURE_OK(m_fx->AdminExec("UPDATE ACM_ACCESS_ROLE_DOOR SET Oper_Type = 3, CHANGE_CLIENT = '167772169' "
                                   "WHERE DOOR_CODE = 1"));
        m_main.roles.clear();
        QCOMPARE(m_pDb->GetAllRole(&m_main.roles), 1);
        QCOMPARE(DoorIds(m_main.roles[0].doors), QStringList({"5/0"}));
        m_list->OpenRoleManage();
        QVERIFY(m_pListPage->playPageCall("OnUpdateRole", {"7"}));
        // The door with the pending removal must be offered among the unselected ones, or the
        // operator could not put it back.
        QCOMPARE(CallsNamed(m_pEditorPage, "SetSelectedDoor"), QStringList({"SetSelectedDoor(5/0, Door 5-0, 5)"}));
        QVERIFY(CallsNamed(m_pEditorPage, "SetUnSelectedDoor").contains("SetUnSelectedDoor(5/1, Door 5-1, 5)"));

        QVERIFY(m_pEditorPage->playPageCall("OnAddStaffDoorRight", {"5/1"}));
        QVERIFY(m_pEditorPage->playPageCall("OnBtnClickOK", {"Night"}));
        QCOMPARE(m_main.EndDownloads(), 1);
        QCOMPARE(m_prompts.boxes.size(), 0);
        // The existing row goes from 3 to 1 instead of gaining a second one, and it is written
        // again for P1 on controller 5. Door 5/0 was not touched and keeps 0.
        QCOMPARE(RoleDoorRows(), QStringList({"5|0|7|0", "5|1|7|1"}));
        QCOMPARE(m_fx->Rows("SELECT CHANGE_CLIENT FROM ACM_ACCESS_ROLE_DOOR WHERE DOOR_CODE = 1"),
                 QStringList({m_pDb->GetChangeClient()}));
        QCOMPARE(m_fx->RewriteMarks(), QStringList({"P1|5"}));
        QCOMPARE(m_main.calls, QStringList({"SetOperDevices(5=0100:0100)", "StartDownloadRights()",
                                            "RefreshDoorRoleIDs()"}));
        QCOMPARE(DoorIds(m_main.roles.back().doors), QStringList({"5/0", "5/1"}));
    }

    void aStaleDatabaseErrorIsNotReportedAsADeleteFailure()
    {
        m_main.roles = {Role(8, "Day")};
        // The role is stored without doors, so no download comes between the answer and the
        // delete.
        FIXTURE_OK(m_fx->AdminExec("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (8, 'Day')"));
        m_pDb->GetDoorsNotInRole(nullptr, "not a number");  // leaves an error behind
        // Makes sure that the earlier call really left an error; otherwise the test would pass
        // without proving anything.
        QVERIFY(!m_pDb->GetLastError().isEmpty());
        m_list->OpenRoleManage();
        QVERIFY(m_pListPage->playPageCall("OnDeleteRole", {"8"}));
        QCOMPARE(m_prompts.boxes.size(), 1);  // the question only
        QVERIFY(m_main.roles.empty());
    }

    // --- Another operator's change of the same role -----------------------------------

    // The editor read the role; before its OK another operator renamed it
    // (in case only, too) or deleted it. OK stores nothing, says so once
    // naming the role as it was read, and the list shows the role as stored
    // now; the editor stays open with what was typed, and a second OK, the
    // operator told, stores it.
    void aRoleChangedElsewhereIsNotStoredOver_data()
    {
        // Each row gives the other operator's statement, the text told here, the call the list
        // page receives and the cache afterwards as "code|name" in sorted order.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QStringList>("listCalls");
        QTest::addColumn<QStringList>("cached");
        const QString strChanged = "Night: Another operator changed this role while it was open here. Nothing was "
                                   "saved; the list shows the role as it is stored now.";
        QTest::newRow("renamed") << "UPDATE ACM_ACCESS_ROLE SET ROLE_NAME = 'Theirs' WHERE ROLE_CODE = 7" << strChanged
                                 << QStringList({"UpdateRole(7, Theirs)"}) << QStringList({"7|Theirs", "8|Day"});
        // This row requires a comparison that tells Night from NIGHT; one that ignores case would
        // take the role for unchanged and store over it.
        QTest::newRow("renamed in case only")
            << "UPDATE ACM_ACCESS_ROLE SET ROLE_NAME = 'NIGHT' WHERE ROLE_CODE = 7" << strChanged
            << QStringList({"UpdateRole(7, NIGHT)"}) << QStringList({"7|NIGHT", "8|Day"});
        QTest::newRow("deleted") << "DELETE FROM ACM_ACCESS_ROLE WHERE ROLE_CODE = 7"
                                 << "Night: Another operator deleted this role while it was open here. Nothing was "
                                    "saved."
                                 << QStringList({"DeleteRole(7, Night)"}) << QStringList({"8|Day"});
    }

    void aRoleChangedElsewhereIsNotStoredOver()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, told);
        QFETCH(QStringList, listCalls);
        QFETCH(QStringList, cached);
        StandardSite();
        StoredRole7();
        m_main.roles.push_back(Role(8, "Day"));
        m_list->OpenRoleManage();
        QVERIFY(m_pListPage->playPageCall("OnUpdateRole", {"7"}));
        // A door move is part of the edit, so the refusal must hold back the doors as well as the
        // name.
        QVERIFY(m_pEditorPage->playPageCall("OnAddStaffDoorRight", {"5/2"}));
        const QStringList doorsBefore = RoleDoorRows();
        FIXTURE_OK(m_fx->AdminExec(meanwhile));
        m_pListPage->clearReceived();
        m_pEditorPage->clearReceived();

        QVERIFY(m_pEditorPage->playPageCall("OnBtnClickOK", {"Mine"}));
        QCOMPARE(m_prompts.texts(), QStringList{told});
        QCOMPARE(m_prompts.boxes[0].strTitle, QString("error"));
        QVERIFY(m_main.calls.isEmpty());
        // Two cached entries mean that role 7 still exists, and the part after the bar is its
        // expected name: "7|Theirs" gives Theirs. One entry means it was deleted and no row may be
        // found.
        QCOMPARE(m_fx->Rows("SELECT ROLE_NAME FROM ACM_ACCESS_ROLE WHERE ROLE_CODE = 7"),
                 cached.size() == 2 ? QStringList{cached[0].section('|', 1)} : QStringList());
        QCOMPARE(RoleDoorRows(), doorsBefore);
        QCOMPARE(m_fx->RewriteMarks(), QStringList());
        QCOMPARE(PageCalls(m_pListPage), listCalls);
        QStringList names;
        for (const ACCESS_ROLE& role : m_main.roles)
            names << QString("%1|%2").arg(role.ROLE_CODE).arg(role.ROLE_NAME);
        // The cache may hold the updated role at another place, so the names are sorted before
        // they are compared.
        names.sort();
        QCOMPARE(names, cached);
        QVERIFY(editor()->isVisible());
        // The editor page gets no call, which keeps the typed name and the moved doors on the
        // screen.
        QVERIFY(PageCalls(m_pEditorPage).isEmpty());

        // Told, the operator stores the name typed over the one stored now.
        m_prompts.boxes.clear();
        QVERIFY(m_pEditorPage->playPageCall("OnBtnClickOK", {"Mine"}));
        // A renamed role can be stored now that its present state is known here. A deleted one has
        // no row to store into: the second OK tells the same again and does not create the role
        // anew.
        if (cached.size() == 2) {
            QCOMPARE(m_main.EndDownloads(), 1);
            QVERIFY(m_prompts.boxes.isEmpty());
            QCOMPARE(m_fx->Rows("SELECT ROLE_NAME FROM ACM_ACCESS_ROLE WHERE ROLE_CODE = 7"), QStringList{"Mine"});
            QVERIFY(!editor()->isVisible());
        } else {
            QCOMPARE(m_prompts.texts(), QStringList{told});
            QCOMPARE(m_fx->Rows("SELECT ROLE_CODE FROM ACM_ACCESS_ROLE"), QStringList());
        }
    }

    // A role's delete takes from its persons the doors the database holds
    // for it at the press, not those the list shows: another operator gave
    // it door 9/1 after the list was read (also to a role the list shows
    // without doors). The door's controller is written with the others, and
    // the role goes once that download went through.
    void aRoleDeleteWithdrawsTheDoorsStoredNow_data()
    {
        QTest::addColumn<bool>("listedDoors");
        QTest::addColumn<QStringList>("windowCalls");
        // Both rows expect the same calls. Controller 5 loses doors 0 and 1, and controller 9
        // loses door 1, which neither form of the list shows.
        QTest::newRow("listed with doors")
            << true << QStringList({"SetOperDevices(5=0100:3300, 9=0100:0300)", "StartDownloadRights()"});
        QTest::newRow("listed without doors")
            << false << QStringList({"SetOperDevices(5=0100:3300, 9=0100:0300)", "StartDownloadRights()"});
    }

    void aRoleDeleteWithdrawsTheDoorsStoredNow()
    {
        QFETCH(bool, listedDoors);
        QFETCH(QStringList, windowCalls);
        StandardSite();
        StoredRole7();
        // Just the cache loses its doors; the database still holds 5/0 and 5/1 for the role.
        if (!listedDoors)
            m_main.roles[0].doors.clear();
        // The other operator's door is given through the database directly, so the cache does not
        // learn of it. The updates after it make the door look written and remove its rewrite
        // marks, so that marks found later come from the delete.
        QCOMPARE(m_pDb->ModifyRoleDoors(Role(7, "Night"), {Door(9, 1)}, {}), 1);
        FIXTURE_OK(m_fx->AdminExec("UPDATE ACM_ACCESS_ROLE_DOOR SET Oper_Type = 0"));
        FIXTURE_OK(m_fx->AdminExec("DELETE FROM ACM_ACCESS_RIGHT_REWRITE"));
        m_list->OpenRoleManage();
        m_prompts.answers = {1};

        QVERIFY(m_pListPage->playPageCall("OnDeleteRole", {"7"}));
        QCOMPARE(m_main.calls, windowCalls);
        // Checked while the download still waits: all three stored doors are marked as removals
        // and P1 is marked for both controllers before the role's row goes.
        QCOMPARE(RoleDoorRows(), QStringList({"5|0|7|3", "5|1|7|3", "9|1|7|3"}));
        QCOMPARE(m_fx->RewriteMarks(), QStringList({"P1|5", "P1|9"}));
        m_pListPage->clearReceived();
        QCOMPARE(m_main.EndDownloads(), 1);
        QCOMPARE(m_prompts.boxes.size(), 1);  // the question only
        QCOMPARE(m_fx->Rows("SELECT ROLE_CODE FROM ACM_ACCESS_ROLE"), QStringList());
        QCOMPARE(PageCalls(m_pListPage), QStringList({"DeleteRole(7, Night)"}));
        QVERIFY(m_main.roles.empty());
    }

    // A door another operator gives the role while its delete's download
    // runs was not withdrawn: the delete, once the role is gone, writes that
    // door's controller too (and says so when that download fails).
    void aDoorGivenDuringTheDeleteIsTakenAfterIt_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::newRow("written") << false;
        QTest::newRow("failed") << true;
    }

    void aDoorGivenDuringTheDeleteIsTakenAfterIt()
    {
        QFETCH(bool, failed);
        StandardSite();
        StoredRole7();
        m_list->OpenRoleManage();
        m_prompts.answers = {1};
        QVERIFY(m_pListPage->playPageCall("OnDeleteRole", {"7"}));
        QCOMPARE(m_main.waitingDownloads.size(), size_t(1));
        // The withdrawal of 5/0 and 5/1 is under way at this point, so the new door 9/0 is not
        // part of it.
        QCOMPARE(m_pDb->ModifyRoleDoors(Role(7, "Night"), {Door(9, 0)}, {}), 1);
        m_main.calls.clear();

        QCOMPARE(m_main.EndDownloads(), 1);
        QCOMPARE(m_fx->Rows("SELECT ROLE_CODE FROM ACM_ACCESS_ROLE"), QStringList());
        QCOMPARE(m_fx->RewriteMarks().filter("|9"), QStringList({"P1|9"}));
        // The role is gone and the lists are refreshed first; then a second download starts for
        // door 0 of controller 9 alone, 0000:3000.
        QCOMPARE(m_main.calls, QStringList({"RefreshDoorRoleIDs()", "RefreshRightPage()", "SetOperDevices(9=0000:3000)",
                                            "StartDownloadRights()"}));
        // Set after the first download ended well, so the failure hits just the second one. The
        // role is deleted in both cases and the extra box is the only difference.
        if (failed)
            m_main.downloadOutcome = FakeMainWindow::DownloadOutcome::Failed;
        QCOMPARE(m_main.EndDownloads(), 1);
        QCOMPARE(m_prompts.boxes.size(), failed ? 2 : 1);
        if (failed)
            QCOMPARE(m_prompts.boxes[1].strText,
                     QString("The role was deleted, but a door another operator gave it meanwhile could not be taken "
                             "from every controller; the next download takes it."));
        QVERIFY(m_main.roles.empty());
    }

    // --- One person's rights ---------------------------------------------------------

    void aPersonsRightsOpen()
    {
        FIXTURE_OK(m_fx->AdminExec("INSERT INTO ACM_AREAR (AREAR_ID, FULL_NAME) VALUES ('a1', 'Site')"));
        m_main.heldDoors = {Door(5, 1)};
        m_main.freeDoors = {Door(5, 0), Door(9, 0)};
        // The roles are sent in the order of the cache, 7 before 3, and the one the person holds
        // is then set in the select.
        m_main.roles = {Role(7, "Night"), Role(3, "Day")};
        STAFF person = Person("7");
        m_staffRight->OpenForPerson(&person);
        std::vector<TIME_GROUP> groups(2);
        groups[0].GROUP_NUMBNER = 1;
        groups[0].GROUP_NAME = "Office";
        groups[1].GROUP_NUMBNER = 10;
        groups[1].GROUP_NAME = "Night";
        // Called after OpenForPerson, so the time groups are the last calls in the list below.
        // Group 10 is expected ahead of group 1, unlike the order given here.
        m_staffRight->InitTimeGroupList(groups);

        QCOMPARE(PageCalls(m_pRightPage),
                 QStringList({"ClearInfoToList()", "SetStaffName(Name P1)", "SetSelectedDoorCMD(0)",
                              "SetSelectedDoor(5/1, Door 5-1, 5)", "SetSelectedDoorCMD(2)", "SetUnSelectedDoorCMD(0)",
                              "SetUnSelectedDoor(5/0, Door 5-0, 5)", "SetUnSelectedDoor(9/0, Door 9-0, 9)",
                              "SetUnSelectedDoorCMD(2)", "SetAreaName(Site)",
                              "deleteAllNoDefaultItem(RightRoleSelect)",
                              "addSelectItemValue(RightRoleSelect, Night, 7)",
                              "addSelectItemValue(RightRoleSelect, Day, 3)", "SetRolesItemValue(7, 0)",
                              "deleteAllNoDefaultItem(TimeZoneSelect)", "addSelectItemValue(TimeZoneSelect, Night, 10)",
                              "addSelectItemValue(TimeZoneSelect, Office, 1)"}));
        QCOMPARE(m_main.calls, QStringList({"SplitRightDoors(0 rights)"}));

        // Roles are chosen with the select: their moves only frame the tables.
        m_pRightPage->clearReceived();
        // The last argument tells the kind of row: 0 for a door, 1 for a role. With 1 the page
        // gets its framing commands and no row.
        QVERIFY(m_pRightPage->playPageCall("OnAddStaffDoorRight", {"7", 1}));
        QVERIFY(m_pRightPage->playPageCall("OnDelStaffDoorRightAll", {1}));
        QCOMPARE(PageCalls(m_pRightPage), QStringList({"SetSelectedDoorCMD(4)", "SetUnSelectedDoorCMD(4)",
                                                       "SetUnSelectedDoorCMD(5)"}));
    }

    // In a right, door n is bit 8 >> n of the mask and the n-th pair of the template, which holds
    // the time group in hexadecimal or FF for a door not held. A change row reads
    // person|controller|mask|template|type|record|0, with -1 for a right that has no record yet.
    // The target names the moved doors: 5=31 is door 3 and then door 1 of controller 5.
    void doorChangesBecomeRightRows_data()
    {
        QTest::addColumn<QString>("storedRight");  // "mask,template,record" on controller 5, "" for none
        QTest::addColumn<QString>("moveIn");
        QTest::addColumn<QString>("moveOut");
        QTest::addColumn<QString>("timeZone");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("target");
        QTest::newRow("first door of a controller") << "" << "5/1" << "" << "3"
                                                    << QStringList({"P1|5|4|FF03FFFF|1|-1|0"}) << "5=1";
        // An empty time group gives the pair 00: door 3 is bit 1, so the template is FFFFFF00.
        QTest::newRow("without a time group") << "" << "5/3" << "" << ""
                                              << QStringList({"P1|5|1|FFFFFF00|1|-1|0"}) << "5=3";
        // Door 2 adds bit 2 to the stored 8, which makes 10, and time group 10 is written as 0a in
        // the third pair. Door 0 keeps its own group 01.
        QTest::newRow("a door more") << "8,01FFFFFF,77" << "5/2" << "" << "10"
                                     << QStringList({"P1|5|10|01FF0aFF|2|77|0"}) << "5=2";
        // Taking the last door leaves mask 0 and a template of FF pairs, and the change becomes
        // type 3, a removal. Record number 77 stays, so the stored right can be found.
        QTest::newRow("the only door taken") << "8,01FFFFFF,77" << "" << "5/0" << "3"
                                             << QStringList({"P1|5|0|FFFFFFFF|3|77|0"}) << "5=0";
        QTest::newRow("one of two doors taken") << "12,0102FFFF,77" << "" << "5/0" << "3"
                                                << QStringList({"P1|5|4|FF02FFFF|2|77|0"}) << "5=0";
        // From mask 12, door 3 adds 1 and door 1 takes away 4, which leaves 9. The time group
        // chosen goes to the new door alone: 01 stays in the first pair and 02 enters the fourth.
        QTest::newRow("one in, one out") << "12,0102FFFF,77" << "5/3" << "5/1" << "2"
                                         << QStringList({"P1|5|9|01FFFF02|2|77|0"}) << "5=31";
        // The pending row no longer holds door 1: taking it again leaves it out.
        QTest::newRow("a door the pending row lacks") << "12,0102FFFF,77;8,01FFFFFF" << "" << "5/1" << "2"
                                                      << QStringList({"P1|5|8|01FFFFFF|2|77|0"}) << "5=1";
        // Both doors go into one row: 4 + 2 = 6, with group 03 in the second and third pair.
        QTest::newRow("two doors of one controller") << "" << "5/1 5/2" << "" << "3"
                                                     << QStringList({"P1|5|6|FF0303FF|2|-1|0"}) << "5=12";
    }

    void doorChangesBecomeRightRows()
    {
        QFETCH(QString, storedRight);
        QFETCH(QString, moveIn);
        QFETCH(QString, moveOut);
        QFETCH(QString, timeZone);
        QFETCH(QStringList, changes);
        QFETCH(QString, target);
        StandardSite();
        // "committed;pending": a change of the same right not yet written.
        const QStringList stored = storedRight.section(';', 0, 0).split(',');
        // Without a semicolon this gives a list with one empty entry, so a size of 2 tells that
        // the row names a pending change.
        const QStringList pending = storedRight.section(';', 1).split(',');
        const int nMask = storedRight.isEmpty() ? 0 : stored[0].toInt();
        if (!storedRight.isEmpty())
            FIXTURE_OK(m_fx->AddDeviceRight("P1", 5, nMask, stored[1], stored[2].toLongLong()));
        if (pending.size() == 2) {
            ACCESSRIGHT right = Right("P1", 5, pending[0].toInt(), pending[1], 2);
            right.RecNumber = stored[2].toLongLong();
            QVERIFY(m_pDb->SaveRightChange(right, 0));
        }
        // The mask decides which doors the window reports as held: 12 has bits 8 and 4, so doors 0
        // and 1 are held and 2 and 3 are free.
        for (int n = 0; n < 4; ++n)
            ((nMask & (8 >> n)) ? m_main.heldDoors : m_main.freeDoors).push_back(Door(5, n));
        STAFF person = Person();
        m_staffRight->OpenForPerson(&person);
        QCOMPARE(m_main.calls, QStringList({QString("SplitRightDoors(%1 rights)").arg(storedRight.isEmpty() ? 0 : 1)}));
        m_main.calls.clear();
        m_staffRight->show();

        for (const QString& strDoor : moveIn.split(' ', Qt::SkipEmptyParts))
            QVERIFY(m_pRightPage->playPageCall("OnAddStaffDoorRight", {strDoor, 0}));
        for (const QString& strDoor : moveOut.split(' ', Qt::SkipEmptyParts))
            QVERIFY(m_pRightPage->playPageCall("OnDelStaffDoorRight", {strDoor, 0}));
        // The -1 says that the role select was left alone, so door changes are the only ones
        // stored.
        QVERIFY(m_pRightPage->playPageCall("OnBtnClickOK", {timeZone, -1}));

        QCOMPARE(m_fx->DeviceChanges(m_pDb), changes);
        QCOMPARE(m_main.calls, QStringList({"SetOperDevices(" + target + ")", "StartDownloadStaff(P1)"}));
        QVERIFY(m_prompts.boxes.isEmpty());
        QVERIFY(!m_staffRight->isVisible());
    }

    // For the role select -1 means untouched, 0 no role, and another number a role code. A change
    // row reads person|new role|old role|time group|type|record|0: P1|9|7|4|2|-1|0 moves P1 from
    // role 7 to role 9 at time group 4.
    void theRoleChoice_data()
    {
        QTest::addColumn<QString>("personRole");     // the person's role code text
        QTest::addColumn<QString>("storedRoleRight"); // "role,time group", "" for none
        QTest::addColumn<int>("roleSelect");
        QTest::addColumn<QString>("timeZone");
        QTest::addColumn<QStringList>("roleChanges");
        QTest::addColumn<QStringList>("windowCalls");
        const QStringList commit = {"CommitPendingRights()"};
        QTest::newRow("role kept") << "7" << "7,3" << -1 << "3" << QStringList() << commit;
        QTest::newRow("current role again, other time group")
            << "7" << "7,3" << 7 << "4" << QStringList({"P1|7|7|4|2|-1|0"})
            << QStringList({"SetOperDevices(5=0123)", "StartDownloadStaff(P1)"});
        QTest::newRow("current role again, same time group") << "7" << "7,3" << 7 << "3" << QStringList() << commit;
        // Both controllers are written: 5 has to drop what role 7 gave and 9 has to learn role 9.
        // The doors are given as 0123, all four places, whichever the role uses.
        QTest::newRow("another role (listed after the old one)")
            << "7" << "7,3" << 9 << "4" << QStringList({"P1|9|7|4|2|-1|0"})
            << QStringList({"SetOperDevices(5=0123, 9=0123)", "StartDownloadStaff(P1)"});
        // The person has no role before, so the old role is -1 and the change is of type 1. The
        // empty time group is stored as 0.
        QTest::newRow("a first role") << "" << "" << 9 << "" << QStringList({"P1|9|-1|0|1|-1|0"})
                                      << QStringList({"SetOperDevices(9=0123)", "StartDownloadStaff(P1)"});
        QTest::newRow("a role listed before the old one")
            << "9" << "9,3" << 7 << "3" << QStringList({"P1|7|9|3|2|-1|0"})
            << QStringList({"SetOperDevices(5=0123, 9=0123)", "StartDownloadStaff(P1)"});
        QTest::newRow("role removed") << "7" << "7,3" << 0 << "3" << QStringList({"P1|7|7|3|3|-1|0"})
                                      << QStringList({"SetOperDevices(5=0123)", "StartDownloadStaff(P1)"});
        // Role 4 reaches no controller, so there is nothing to download and the removal is
        // committed directly.
        QTest::newRow("a role without doors removed") << "4" << "4,3" << 0 << "3" << QStringList() << commit;
        // Role 12 is not in the window's cache, and the choice changes nothing.
        QTest::newRow("an unknown role") << "7" << "7,3" << 12 << "3" << QStringList() << commit;
    }

    void theRoleChoice()
    {
        QFETCH(QString, personRole);
        QFETCH(QString, storedRoleRight);
        QFETCH(int, roleSelect);
        QFETCH(QString, timeZone);
        QFETCH(QStringList, roleChanges);
        QFETCH(QStringList, windowCalls);
        StandardSite();
        // Role 7 on controller 5, role 9 on controller 9, role 4 without doors.
        m_main.roles = {Role(7, "Night", {Door(5, 0)}), Role(9, "Day", {Door(9, 1)}), Role(4, "None")};
        FIXTURE_OK(m_fx->AdminExec("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (7, 'Night'), (9, 'Day'), "
                                   "(4, 'None')"));
        if (!storedRoleRight.isEmpty()) {
            const QStringList parts = storedRoleRight.split(',');
            FIXTURE_OK(m_fx->AddRoleRight("P1", parts[0].toInt(), parts[1]));
        }
        STAFF person = Person(personRole);
        m_staffRight->OpenForPerson(&person);
        m_main.calls.clear();

        QVERIFY(m_pRightPage->playPageCall("OnBtnClickOK", {timeZone, roleSelect}));
        QCOMPARE(m_main.calls, windowCalls);
        if (windowCalls == QStringList({"CommitPendingRights()"})) {
            // Nothing for a controller: the window committed the change tables.
            QCOMPARE(m_fx->RoleChanges(m_pDb), QStringList());
            // With the change table empty again, the committed right itself shows that the role
            // was removed.
            if (roleSelect == 0)
                QCOMPARE(m_fx->RoleRights(), QStringList());
        } else {
            QCOMPARE(m_fx->RoleChanges(m_pDb), roleChanges);
        }
    }

    // The person's changes go into the change tables all together: a refused
    // one stores none, is said once, writes nothing to a controller and leaves
    // the dialog open with the operator's moves.
    void aRefusedChangeStoresNoneOfThePersonsChanges()
    {
        StandardSite();
        // Just rows for controller 9 are refused. The change for controller 5 would be accepted by
        // itself, so an empty change table proves that the two are stored together or not at all.
        FIXTURE_OK(m_fx->AdminExec(QString("CREATE TRIGGER refuse_change BEFORE INSERT ON `%1` FOR EACH ROW "
                                           "BEGIN IF NEW.DEVICE_CODE = 9 THEN %2; END IF; END")
                                       .arg(m_pDb->GetDeviceRightChangeTable(), kRefuse)));
        m_main.freeDoors = {Door(5, 0), Door(9, 1)};
        STAFF person = Person();
        m_staffRight->OpenForPerson(&person);
        m_staffRight->show();
        m_main.calls.clear();
        QVERIFY(m_pRightPage->playPageCall("OnAddStaffDoorRightAll", {0}));
        QVERIFY(m_pRightPage->playPageCall("OnBtnClickOK", {"1", -1}));

        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(m_prompts.boxes[0].strTitle, QString("error"));
        QVERIFY(m_prompts.boxes[0].strText.startsWith("DB OPERATOR error:"));
        QCOMPARE(m_prompts.boxes[0].strText.count("refused by the test"), 1);
        QVERIFY(m_fx->DeviceChanges(m_pDb).isEmpty());
        QVERIFY(m_main.calls.isEmpty());
        QVERIFY(m_staffRight->isVisible());

        // OK again once the database takes it.
        FIXTURE_OK(m_fx->AdminExec("DROP TRIGGER refuse_change"));
        // The moves survived in the open dialog, so both changes follow from OK alone: door 5/0 as
        // mask 8 and door 9/1 as mask 4, each at time group 1.
        QVERIFY(m_pRightPage->playPageCall("OnBtnClickOK", {"1", -1}));
        QCOMPARE(m_fx->DeviceChanges(m_pDb), QStringList({"P1|5|8|01FFFFFF|1|-1|0", "P1|9|4|FF01FFFF|1|-1|0"}));
        QCOMPARE(m_main.calls, QStringList({"SetOperDevices(5=0, 9=1)", "StartDownloadStaff(P1)"}));
        QVERIFY(!m_staffRight->isVisible());
    }

    // A door or a role is given only at a time group the database has, or at
    // any time: one the page could not have offered (deleted meanwhile, or no
    // number at all) is refused with its text, stores nothing, writes nothing
    // to a controller and leaves the dialog open. A door taken away uses no
    // time group.
    void theTimeGroupIsOneTheDatabaseHas_data()
    {
        QTest::addColumn<QString>("moveIn");
        QTest::addColumn<QString>("moveOut");
        QTest::addColumn<int>("roleSelect");
        QTest::addColumn<QString>("timeZone");
        QTest::addColumn<bool>("refused");
        // init() stores groups 1 to 10 and blanks the names of later slots, so 11 has a number
        // within the range but counts as no group.
        QTest::newRow("a door at a free slot") << "5/1" << "" << -1 << "11" << true;
        QTest::newRow("a role at a free slot") << "" << "" << 9 << "11" << true;
        QTest::newRow("a door past the last slot") << "5/1" << "" << -1 << "129" << true;
        QTest::newRow("a door at no number") << "5/1" << "" << -1 << "x" << true;
        QTest::newRow("a door at a negative number") << "5/1" << "" << -1 << "-1" << true;
        QTest::newRow("a door at a stored group") << "5/1" << "" << -1 << "10" << false;
        // Zero is no stored group and still accepted; it stands for any time.
        QTest::newRow("a door at any time") << "5/1" << "" << -1 << "0" << false;
        QTest::newRow("a role at a stored group") << "" << "" << 9 << "4" << false;
        // The free slot 11 must not matter here, as the only move takes door 5/0 away.
        QTest::newRow("a door taken away, the group unused") << "" << "5/0" << -1 << "11" << false;
    }

    void theTimeGroupIsOneTheDatabaseHas()
    {
        QFETCH(QString, moveIn);
        QFETCH(QString, moveOut);
        QFETCH(int, roleSelect);
        QFETCH(QString, timeZone);
        QFETCH(bool, refused);
        StandardSite();
        m_main.roles = {Role(9, "Day", {Door(9, 1)})};
        FIXTURE_OK(m_fx->AdminExec("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (9, 'Day')"));
        // P1 holds door 5/0.
        FIXTURE_OK(m_fx->AddDeviceRight("P1", 5, 8, "01FFFFFF", 77));
        m_main.heldDoors = {Door(5, 0)};
        m_main.freeDoors = {Door(5, 1), Door(5, 2)};
        STAFF person = Person();
        // The dialog is shown so that its visibility can tell a refusal, which leaves it open,
        // from a save, which closes it.
        m_staffRight->OpenForPerson(&person);
        m_staffRight->show();
        m_main.calls.clear();
        if (!moveIn.isEmpty())
            QVERIFY(m_pRightPage->playPageCall("OnAddStaffDoorRight", {moveIn, 0}));
        if (!moveOut.isEmpty())
            QVERIFY(m_pRightPage->playPageCall("OnDelStaffDoorRight", {moveOut, 0}));
        QVERIFY(m_pRightPage->playPageCall("OnBtnClickOK", {timeZone, roleSelect}));

        if (refused) {
            QCOMPARE(m_prompts.boxes.size(), 1);
            QCOMPARE(m_prompts.boxes[0].strTitle, QString("error"));
            QCOMPARE(m_prompts.boxes[0].strText, "No such time group: " + timeZone);
            QCOMPARE(m_fx->DeviceChanges(m_pDb), QStringList());
            QCOMPARE(m_fx->RoleChanges(m_pDb), QStringList());
            QVERIFY(m_main.calls.isEmpty());
            QVERIFY(m_staffRight->isVisible());
        } else {
            QVERIFY(m_prompts.boxes.isEmpty());
            // Each accepted row makes one change, of a door right or of a role right, so the sum
            // covers both kinds.
            QCOMPARE(m_fx->DeviceChanges(m_pDb).size() + m_fx->RoleChanges(m_pDb).size(), 1);
            QVERIFY(!m_staffRight->isVisible());
        }
    }

    // The code is the two-digit hexadecimal form used in a right's template: 10 gives 0a and 128
    // gives 80. Empty text and text that is no number both give 00, so the refusal of "x" in the
    // test above has to come from a check of the group itself and not from this conversion.
    void theTimeCode_data()
    {
        QTest::addColumn<QString>("timeZone");
        QTest::addColumn<QString>("code");
        QTest::newRow("none") << "" << "00";
        QTest::newRow("3") << "3" << "03";
        QTest::newRow("10") << "10" << "0a";
        QTest::newRow("128") << "128" << "80";
        QTest::newRow("not a number") << "x" << "00";
    }

    void theTimeCode()
    {
        QFETCH(QString, timeZone);
        QFETCH(QString, code);
        QCOMPARE(CAddStaffRight::TimeCode(timeZone), code);
    }
};

QTEST_MAIN(TestRoleDialogs)
#include "tst_dlg_roles.moc"
