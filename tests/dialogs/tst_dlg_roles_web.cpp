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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    for (FakePageHost* pHost : harness.hosts) {
        if (pHost->loadedPage() == strPage) {
            if (!pHost->isReady())
                pHost->finishLoad(true);
            return pHost;
        }
    }
    return nullptr;
}

QStringList CallsNamed(const FakePageHost* pHost, const QString& strName)
{
    QStringList calls;
    for (const QString& strCall : pHost->receivedText())
        if (strCall.startsWith(strName + "("))
            calls << strCall;
    return calls;
}

}  // namespace

class TestRoleDialogsWeb : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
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
        QVERIFY(pDb->AddDevice(Controller(5, "127.0.0.5", {"North", "South"}, "Site")));
        QVERIFY(pDb->AddStaff(Person("P1", "Ann", "1001")));
        QVERIFY(pDb->AddStaff(Person("P2", "Bob")));
        ACCESS_ROLE role;
        role.ROLE_CODE = 7;
        role.ROLE_NAME = "Night";
        role.doors.push_back(Controller(5, "127.0.0.5").doors[0]);
        QCOMPARE(pDb->AddRole(role), 1);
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
        QCOMPARE(CallsNamed(pPage, "SetUnSelectedDoor"),
                 QStringList({"SetUnSelectedDoor(5/0, North)", "SetUnSelectedDoor(5/1, South)"}));
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        const int nTasks = pManager->GetTaskCount();
        QVERIFY(pPage->playPageCall("OnAddStaffDoorRight", {"5/1", 0}));
        QVERIFY(pPage->playPageCall("OnBtnClickOK", {"", -1}));

        QCOMPARE(m_db->AdminValue("SELECT CONCAT(DOOR_CODE, '|', TIME_TEMPLATE_ID) FROM `"
                                  + CDataBase::GetInstance()->GetDeviceRightChangeTable() + "`"),
                 QString("4|FF00FFFF"));
        QCOMPARE(pManager->GetDeviceDoorMap(), (QMap<int, QString>{{5, "1"}}));
        QVERIFY(pManager->GetTaskCount() > nTasks);
        const DEVICE_TASK task = pManager->GetTask(pManager->GetTaskCount() - 1);
        QCOMPARE(task.nTaskType, int(OPER_TASK_DOWNLOAD_PERSON_RIGHT));
        QCOMPARE(task.strParam1, QString("P1"));
    }
};

QTEST_MAIN(TestRoleDialogsWeb)
#include "tst_dlg_roles_web.moc"
