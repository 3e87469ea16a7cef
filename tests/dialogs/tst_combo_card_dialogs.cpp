// The multi-card group dialogs and the door open-mode dialog on fake pages,
// against the test server (and, for the open modes, the controller emulator):
// which groups are stored and how, what the page is sent, which controllers
// the window is asked to write, and what the controller holds after a save.

#include "CComboCard.h"
#include "CDevOpenMode.h"
#include "CModeTimeGroup.h"
#include "CUpdateComboCards.h"
#include "ControllerCallWait.h"
#include "EmulatorDevices.h"
#include "FakeMainWindow.h"
#include "FakePageHost.h"
#include "FakePrompts.h"
#include "Language.h"
#include "ListWindow.h"
#include "SharedDbFixture.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

// Persons P1 to P5 with cards C1 to C5: P1 in department A, P2 in A\B, P3 and
// P4 in C, P5 removed. Rights: P1 on doors 0 to 2 and P2 on doors 0 and 1 of
// controller 5, P1 and P5 on door 0 of controller 3; P3 holds role 7, the role
// of door 2 of controller 5. The database knows the doors of the groups.
const char* const kMasterData[] = {
    "INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, STATUS, DEPT_FULL_NAME) VALUES "
    "('P1', 'Ann', 'C1', 1, 'A'), ('P2', 'Bo', 'C2', 1, 'A\\\\B'), ('P3', 'Cy', 'C3', 1, 'C'), "
    "('P4', 'Di', 'C4', 1, 'C'), ('P5', 'Ed', 'C5', 0, 'A')",
    "INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DEVICE_CODE, DOOR_CODE, TIME_TEMPLATE_ID) VALUES "
    "('P1', 5, 14, '010101FF'), ('P2', 5, 12, '0101FFFF'), ('P1', 3, 8, '01FFFFFF'), ('P5', 3, 8, '01FFFFFF')",
    "INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE) VALUES ('P1', 0), ('P2', 0), ('P3', 7), ('P4', 0)",
    "INSERT INTO ACM_AREAR (AREAR_ID, FULL_NAME) VALUES ('1', 'North'), ('2', 'North\\\\Hall')",
    "INSERT INTO ACM_DEPT (DEPT_ID, FULL_NAME) VALUES ('1', 'A'), ('2', 'A\\\\B'), ('3', 'C')",
    "INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP, ENABLE) VALUES ('5', '127.0.0.5', '1'), "
    "('3', '127.0.0.3', '1')",
    "INSERT INTO ACM_DEV_DOOR (DEVICE_CODE, DOOR_CODE, DOOR_NAME, DOOR_INDEX, ENABLE) VALUES "
    "('5', '0', 'D5-0', '0', '1'), ('5', '1', 'D5-1', '1', '1'), ('5', '2', 'D5-2', '2', '1'), "
    "('3', '0', 'D3-0', '0', '1'), ('3', '1', 'D3-1', '1', '1')",
};

DEVICE Controller(int nCode, int nDoors, const QString& strArea)
{
    DEVICE device = MakeDevice(nCode, QString("127.0.0.%1").arg(nCode), nDoors);
    for (DEVICE_DOOR& door : device.doors)
        door.AREANAME = strArea;
    return device;
}

QStringList Cards(const std::vector<COMBOCARD_PERSON>& members)
{
    QStringList cards;
    for (const COMBOCARD_PERSON& member : members)
        cards << QString("%1:%2").arg(member.CARDID).arg(member.OPENTYPE);
    return cards;
}

// A small group as the page sends it on confirming: n, enable, count, open
// type, the member ids.
QVariantList Shown(int nEnable, int nCount, int nOpenType, const QStringList& ids)
{
    QVariantList list{int(ids.size()), nEnable, nCount, nOpenType};
    for (const QString& strId : ids)
        list << strId;
    return list;
}

// A small group as the page sends it when it is left: n, open type, count, ids.
QVariantList Left(int nCount, int nOpenType, const QStringList& ids)
{
    QVariantList list{int(ids.size()), nOpenType, nCount};
    for (const QString& strId : ids)
        list << strId;
    return list;
}

QVariantList Doors(const QStringList& keys)
{
    QVariantList list{int(keys.size())};
    for (const QString& strKey : keys)
        list << strKey;
    return list;
}

QStringList Offered(const FakePageHost& page, const QString& strFunction)
{
    QStringList offered;
    for (const PageHost::Message& message : page.received())
        if (message.strName == strFunction)
            offered << message.args.value(0).toString();
    return offered;
}

}  // namespace

class TestComboCardDialogs : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    CDataBase* m_pDb = nullptr;
    FakePrompts m_prompts;
    FakeMainWindow m_main;

    QStringList Boxes() const
    {
        QStringList texts;
        for (const FakePrompts::Box& box : m_prompts.boxes)
            texts << QString("%1/%2/%3").arg(box.strTitle, box.strText).arg(box.nType);
        return texts;
    }

    COMBOCARD_GROUP Stored(const QString& strId)
    {
        COMBOCARD_GROUP group;
        m_pDb->GetMuchCardOpenDoor(strId, &group);
        return group;
    }

    // Door 1 of the emulated two-door controller 5 in the window's cache,
    // opening by method 4, its multi-card group stored and off.
    bool CacheOpenModeDoor(EmulatorProcess& emulator)
    {
        if (!SetControllerConfig(emulator, 0, "AccessControl", 1, {{"openMethod", 4}}))
            return false;
        m_main.devices[0] = EmulatedDevice(emulator, 0, 5, 2);
        COMBOCARD_GROUP group;
        group.DOORNO = 1;
        group.DEVICENO = 5;
        group.ENABLE = false;
        return m_pDb->AddMuchCardOpenDoor(group);
    }

    template <class Dialog>
    FakePageHost* Page(Dialog& dialog)
    {
        auto* pPage = static_cast<FakePageHost*>(dialog.host());
        // The dialog asks for its page once the event loop turns.
        QTest::qWaitFor([pPage] { return pPage->loadCount() > 0; }, 20000);
        pPage->finishLoad(true);
        pPage->clearReceived();
        return pPage;
    }

private slots:
    void initTestCase()
    {
        m_pDb = m_db.Start("combodlg");
        if (m_pDb)
            QVERIFY2(m_pDb->GetLastError().isEmpty(), qPrintable(m_pDb->GetLastError()));
    }
    void cleanupTestCase()
    {
        m_db.Release();
        DestroyPageSingletons();
    }

    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        QCOMPARE(m_db.Clear({"ACM_owner", "ACM_ACCESS_DEVICE_RIGHT", "ACM_OWNER_EXIT", "ACM_AREAR", "ACM_DEPT",
                             "ACM_DEV_CONTROL", "ACM_DEV_DOOR", "ACM_COMBOCARD_GROUP", "ACM_COMBOCARD_PERSON"}),
                 QString());
        for (const char* pSql : kMasterData)
            QCOMPARE(m_db->AdminExec(QString::fromUtf8(pSql)), QString());
        m_prompts = FakePrompts();
        m_main = FakeMainWindow();
        m_main.devices = {Controller(5, 4, "North\\Hall"), Controller(3, 2, "South")};
        m_main.devices[0].doors[2].ROLE_IDS = "7,";
        m_main.departments = {{"1", "", "", "A", ""}, {"3", "", "", "C", ""}};
    }

    // Three doors of two controllers: one group per door with the same small
    // groups, the counts lowered to what the members can give, both
    // controllers written with all their doors.
    void newGroupsOnePerDoor()
    {
        CComboCard dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        FakePageHost* pPage = Page(dialog);
        dialog.OpenComboCard(nullptr);
        QCOMPARE(pPage->receivedText().first(), QString("SetData(0, 1, 1)"));
        QCOMPARE(Offered(*pPage, "SetUnSelectedDoor2"), QStringList({"5/0", "5/1", "5/2", "5/3", "3/0", "3/1"}));
        QCOMPARE(Offered(*pPage, "OnAddAreaInfoToList"), QStringList({"North", "North\\Hall"}));
        QCOMPARE(Offered(*pPage, "OnAddDepInfoToList"), QStringList({"A", "C"}));

        // Door 0 of controller 5 and door 0 of 3: those who hold both.
        pPage->clearReceived();
        const QVariantList doors = Doors({"5/0", "5/1", "3/0"});
        dialog.OnBtnTabChangeClick(doors);
        QCOMPARE(Offered(*pPage, "SetUnSelectedStaff2"), QStringList({"P1"}));
        // Door 2 brings its role's holder; a key of no door is skipped.
        pPage->clearReceived();
        dialog.OnBtnTabChangeClick(Doors({"5/0", "5/2", "9/9"}));
        QCOMPARE(Offered(*pPage, "SetUnSelectedStaff2"), QStringList({"P1", "P3"}));

        dialog.InitGroupData(Left(3, 6, {"P1", "P3"}), 0, 1);
        dialog.InitGroupData(Left(1, 2, {"P3", "P9"}), 1, 2);
        dialog.show();
        dialog.OnBtnClickOK(doors, Shown(1, 0, 1, {}), 2);

        QVERIFY(m_prompts.boxes.isEmpty());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(m_main.calls,
                 QStringList({"AddMuchCardOpenDoorRecord(0|5)", "ReloadMuchCardOpenDoorRecord(0|5)",
                              "AddMuchCardOpenDoorRecord(1|5)", "ReloadMuchCardOpenDoorRecord(1|5)",
                              "AddMuchCardOpenDoorRecord(0|3)", "ReloadMuchCardOpenDoorRecord(0|3)",
                              "SetOperDevices(3=0123, 5=0123)", "StartUploadMuchCardOpenDoor()"}));
        for (const QString& strId : QStringList{"0|5", "1|5", "0|3"}) {
            const COMBOCARD_GROUP group = Stored(strId);
            QCOMPARE(group.GROUP_ID, strId);
            QCOMPARE(Cards(group.SMALLGROUP_PERSONS[0]), QStringList({"C1:6", "C3:6"}));
            QCOMPARE(Cards(group.SMALLGROUP_PERSONS[1]), QStringList({"C3:2"}));
            QCOMPARE(group.SMALLGROUP1_VALIDPERSONCOUNT, 2);
            QCOMPARE(group.SMALLGROUP2_VALIDPERSONCOUNT, 1);
            QCOMPARE(group.VALIDGROUPCOUNT, 2);
            // The total of 4 asked for, but only three members.
            QCOMPARE(group.VALIDPERSONCOUNT, 3);
        }
        QCOMPARE(m_main.groups[0].DEVICE_IP, QString("127.0.0.5"));
        QCOMPARE(m_main.groups[0].DOOR_NAME, QString("D5-0"));
    }

    // A door that has a group keeps it, but its controller is written.
    void doorWithGroupIsSkipped()
    {
        COMBOCARD_GROUP existing;
        existing.GROUP_ID = "0|3";
        m_main.groups.push_back(existing);
        CComboCard dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        Page(dialog);
        dialog.OpenComboCard(nullptr);
        dialog.OnBtnTabChangeClick(Doors({"3/0"}));
        dialog.OnBtnClickOK(Doors({"3/0", "3/1"}), Shown(0, 1, 1, {"P1"}), 0);
        QCOMPARE(m_db->AdminColumn("SELECT GROUP_ID FROM ACM_COMBOCARD_GROUP"), QStringList({"1|3"}));
        QVERIFY(!Stored("1|3").ENABLE);
        QCOMPARE(m_main.operDevices, (QMap<int, QString>{{3, "0123"}}));
    }

    void refusals_data()
    {
        QTest::addColumn<QVariantList>("doors");
        QTest::addColumn<QVariantList>("shown");
        QTest::addColumn<QString>("box");
        QTest::newRow("nobody required") << Doors({"5/0"}) << Shown(1, 0, 1, {"P1"}) << "please select person!";
        QTest::newRow("no door") << Doors({}) << Shown(1, 1, 1, {"P1"}) << "please select door!";
    }
    void refusals()
    {
        QFETCH(QVariantList, doors);
        QFETCH(QVariantList, shown);
        QFETCH(QString, box);
        CComboCard dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        Page(dialog);
        dialog.OpenComboCard(nullptr);
        dialog.OnBtnTabChangeClick(Doors({"5/0"}));
        dialog.show();
        // The new group's first small group asks for one person; the page's own
        // count of the shown small group replaces it.
        dialog.OnBtnClickOK(doors, shown, 0);
        QCOMPARE(Boxes(), QStringList({"error/" + box + "/0"}));
        QVERIFY(dialog.isVisible());
        QVERIFY(m_main.calls.isEmpty());
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_COMBOCARD_GROUP"), QString("0"));
    }

    // The area filter takes the area and those below it; the department
    // filter likewise, but a switch of small groups shows the department itself.
    void filters()
    {
        CComboCard dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        FakePageHost* pPage = Page(dialog);
        dialog.OpenComboCard(nullptr);
        dialog.OnBtnTabChangeClick(Doors({"5/0"}));
        QCOMPARE(Boxes(), QStringList());
        dialog.OnBtnTabChangeClick(Doors({}));
        QCOMPARE(Boxes(), QStringList({"error/please select door!/0"}));

        pPage->clearReceived();
        dialog.OnSelectedAreaInfo("North");
        QCOMPARE(Offered(*pPage, "SetUnSelectedDoor2"), QStringList({"5/0", "5/1", "5/2", "5/3"}));
        pPage->clearReceived();
        dialog.OnSelectedAreaInfo("North");
        QVERIFY(pPage->received().isEmpty());
        dialog.OnSelectedAreaInfo("all");
        QCOMPARE(Offered(*pPage, "SetUnSelectedDoor2").size(), 6);

        dialog.OnBtnTabChangeClick(Doors({"5/0"}));
        pPage->clearReceived();
        dialog.OnSelectedDepInfo("A");
        QCOMPARE(Offered(*pPage, "SetUnSelectedStaff2"), QStringList({"P1", "P2"}));
        pPage->clearReceived();
        dialog.InitGroupData(Left(1, 1, {}), 0, 1);
        QCOMPARE(Offered(*pPage, "SetUnSelectedStaff2"), QStringList({"P1"}));
        QCOMPARE(pPage->receivedText().last(), QString("SetValidPersonNumber(0, 1)"));
        pPage->clearReceived();
        dialog.InitGroupData(Left(1, 1, {}), 1, 4);
        dialog.InitGroupData(Left(1, 1, {}), 2, 2);
        QVERIFY(pPage->received().isEmpty());
    }

    // Changing a group: the members who still hold a right are shown, the
    // counts lowered to the members but the total kept, and the group goes to
    // its own door.
    void membersOfAGroup()
    {
        COMBOCARD_GROUP group;
        group.DOORNO = 0;
        group.DEVICENO = 5;
        group.GROUP_ID = "0|5";
        group.DOOR_NAME = "Front";
        QVERIFY(m_pDb->AddMuchCardOpenDoor(group));
        m_main.groups.push_back(group);
        COMBOCARD_GROUP& cached = m_main.groups.back();
        // P4 lost the right it had when it joined small group 2.
        COMBOCARD_PERSON p1{"0|5", 2, "C1", "P1", "Ann", 3};
        COMBOCARD_PERSON p4{"0|5", 2, "C4", "P4", "Di", 3};
        cached.SMALLGROUP_PERSONS[1] = {p1, p4};
        cached.SMALLGROUP1_VALIDPERSONCOUNT = 2;
        cached.SMALLGROUP2_VALIDPERSONCOUNT = 2;
        cached.SMALLGROUP3_VALIDPERSONCOUNT = 0;
        cached.SMALLGROUP4_VALIDPERSONCOUNT = 0;
        QVERIFY(m_pDb->ModifyMuchCardOpenDoor(cached));

        CUpdateComboCards dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        FakePageHost* pPage = Page(dialog);
        QVERIFY(dialog.OpenComboCardGroup(&cached));
        m_main.calls.clear();
        // Opened as stored: the door's name as the database holds it.
        QCOMPARE(pPage->receivedText().first(), QString("SetData(1, 1, D5-0, 1, 2)"));
        QCOMPARE(Offered(*pPage, "OnAddDepInfoToList"), QStringList({"A", "A\\B", "C"}));
        QCOMPARE(Offered(*pPage, "SetUnSelectedStaff2"), QStringList({"P1", "P2"}));
        QVERIFY(dialog.IsSmallGroupMember("P1", 1));
        QVERIFY(!dialog.IsSmallGroupMember("P4", 1));

        pPage->clearReceived();
        dialog.InitGroupData(Left(2, 5, {"P1", "P2", "P4"}), 0, 1);
        QCOMPARE(pPage->receivedText(),
                 QStringList({"OnClearUnSelectedStaffInfoToList()", "SetSelectedStaff(P1, Ann, 000000C1)",
                              "SetUnSelectedStaff2(P2, Bo, 000000C2)", "SetValidPersonNumber(2, 3)"}));
        dialog.show();
        dialog.OnBtnClickOK(Shown(0, 2, 3, {"P1"}), 1);

        QVERIFY(!dialog.isVisible());
        QCOMPARE(m_main.calls, QStringList({"AddOperDevice(5, 0)", "ModifyMuchCardOpenDoorRecord(0|5)",
                                            "ReloadMuchCardOpenDoorRecord(0|5)", "StartUploadMuchCardOpenDoor()"}));
        const COMBOCARD_GROUP stored = Stored("0|5");
        QVERIFY(!stored.ENABLE);
        QCOMPARE(Cards(stored.SMALLGROUP_PERSONS[0]), QStringList({"C1:5", "C2:5"}));
        QCOMPARE(Cards(stored.SMALLGROUP_PERSONS[1]), QStringList({"C1:3"}));
        QCOMPARE(stored.SMALLGROUP1_VALIDPERSONCOUNT, 2);
        QCOMPARE(stored.SMALLGROUP2_VALIDPERSONCOUNT, 1);
        QCOMPARE(stored.VALIDGROUPCOUNT, 2);
        QCOMPARE(stored.VALIDPERSONCOUNT, 4);
        QCOMPARE(cached.VALIDPERSONCOUNT, 4);
        QVERIFY(!cached.ENABLE);

        // Nobody required: refused, nothing changes.
        QVERIFY(dialog.OpenComboCardGroup(&cached));
        m_main.calls.clear();
        for (int i = 0; i < 3; ++i)
            dialog.InitGroupData(Left(0, 1, {}), i, i + 1);
        dialog.OnBtnClickOK(Shown(1, 0, 1, {}), 3);
        QCOMPARE(Boxes(), QStringList({"error/please select person!/0"}));
        QVERIFY(m_main.calls.isEmpty());
        QCOMPARE(Stored("0|5").VALIDPERSONCOUNT, 4);
    }

    // A person with a list of cards is shown with the card it takes part in
    // a group with (the first of its list, in its one form), in both dialogs.
    void aListHolderIsShownWithItsCardInTheGroup()
    {
        QCOMPARE(m_db->AdminExec("UPDATE ACM_owner SET CARD_NUMBER = 'a1, C1' WHERE OWNER_CODE = 'P1'"), QString());
        CComboCard dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        FakePageHost* pPage = Page(dialog);
        dialog.OpenComboCard(nullptr);
        pPage->clearReceived();
        dialog.OnBtnTabChangeClick(Doors({"5/0"}));
        QCOMPARE(pPage->receivedText().mid(1), QStringList({"SetUnSelectedStaff2(P1, Ann, 000000A1)",
                                                            "SetUnSelectedStaff2(P2, Bo, 000000C2)"}));

        COMBOCARD_GROUP group;
        group.DOORNO = 0;
        group.DEVICENO = 5;
        group.GROUP_ID = "0|5";
        group.SMALLGROUP_PERSONS[0] = {COMBOCARD_PERSON{"0|5", 1, "a1, C1", "P1", "Ann", 1}};
        QVERIFY(m_pDb->AddMuchCardOpenDoor(group));
        m_main.groups.push_back(group);
        CUpdateComboCards update(nullptr, &m_main, &m_prompts, new FakePageHost);
        FakePageHost* pUpdatePage = Page(update);
        update.OpenComboCardGroup(&m_main.groups.back());
        QVERIFY(pUpdatePage->receivedText().contains("SetSelectedStaff(P1, Ann, 000000A1)"));
        QVERIFY(pUpdatePage->receivedText().contains("SetUnSelectedStaff2(P2, Bo, 000000C2)"));
    }

    // A small group with more members than a controller's door group holds
    // is refused once, naming the limit, in both dialogs; nothing is stored.
    void moreMembersThanTheControllerHoldsAreRefused()
    {
        QStringList rows;
        QStringList rights;
        QStringList ids;
        for (int i = 0; i < kComboSmallGroupMembers + 1; ++i) {
            ids << QString("M%1").arg(i);
            rows << QString("('M%1', 'Many %1', 'E%1', 1, 'A')").arg(i);
            rights << QString("('M%1', 5, 8, '01FFFFFF')").arg(i);
        }
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, STATUS, DEPT_FULL_NAME) "
                                 "VALUES " + rows.join(", ")),
                 QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DEVICE_CODE, DOOR_CODE, "
                                 "TIME_TEMPLATE_ID) VALUES " + rights.join(", ")),
                 QString());
        const QString strBox = "error/Small group 1 lists 65 members; a controller's door group holds at most 64 per "
                               "small group. Nothing was saved./0";

        CComboCard dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        Page(dialog);
        dialog.OpenComboCard(nullptr);
        dialog.OnBtnTabChangeClick(Doors({"5/0"}));
        dialog.show();
        dialog.OnBtnClickOK(Doors({"5/0"}), Shown(1, 2, 1, ids), 0);
        QCOMPARE(Boxes(), QStringList{strBox});
        QVERIFY(dialog.isVisible());
        QVERIFY(m_main.calls.isEmpty());
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_COMBOCARD_GROUP"), QString("0"));

        COMBOCARD_GROUP group;
        group.DOORNO = 0;
        group.DEVICENO = 5;
        group.GROUP_ID = "0|5";
        QVERIFY(m_pDb->AddMuchCardOpenDoor(group));
        m_main.groups.push_back(group);
        m_prompts = FakePrompts();
        CUpdateComboCards update(nullptr, &m_main, &m_prompts, new FakePageHost);
        Page(update);
        QVERIFY(update.OpenComboCardGroup(&m_main.groups.back()));
        m_main.calls.clear();
        update.show();
        update.OnBtnClickOK(Shown(1, 2, 1, ids), 0);
        QCOMPARE(Boxes(), QStringList{strBox});
        QVERIFY(update.isVisible());
        QVERIFY(m_main.calls.isEmpty());
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_COMBOCARD_PERSON"), QString("0"));

        // One fewer fits.
        update.OnBtnClickOK(Shown(1, 2, 1, ids.mid(1)), 0);
        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_COMBOCARD_PERSON"), QString("64"));
    }

    // A change the database refuses is reported once and changes nothing
    // else: the window's cached group, its list row and the controller stay as
    // they were, and the dialog stays open for another try.
    void refusedStoreIsReported()
    {
        COMBOCARD_GROUP group;
        group.GROUP_ID = "1|5";
        group.DOORNO = 1;
        group.DEVICENO = 5;
        m_main.groups.push_back(group);
        QVERIFY(m_pDb->AddMuchCardOpenDoor(group));
        CUpdateComboCards dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        Page(dialog);
        QVERIFY(dialog.OpenComboCardGroup(&m_main.groups.back()));
        m_main.calls.clear();
        dialog.show();
        QCOMPARE(m_db->AdminExec("RENAME TABLE ACM_COMBOCARD_PERSON TO combo_person_away"), QString());
        dialog.OnBtnClickOK(Shown(0, 1, 1, {"P2"}), 0);
        QCOMPARE(m_db->AdminExec("RENAME TABLE combo_person_away TO ACM_COMBOCARD_PERSON"), QString());
        QCOMPARE(m_prompts.boxes.size(), 1);
        QVERIFY(m_prompts.boxes[0].strText.startsWith("DB OPERATOR error:"));
        QVERIFY(m_main.calls.isEmpty());
        const COMBOCARD_GROUP& cached = m_main.groups.back();
        QVERIFY(cached.ENABLE);
        QVERIFY(cached.SMALLGROUP_PERSONS[0].empty());
        QCOMPARE(cached.VALIDPERSONCOUNT, group.VALIDPERSONCOUNT);
        QVERIFY(Stored("1|5").ENABLE);
        QVERIFY(dialog.isVisible());
    }

    // New groups the database refuses: none is stored, none reaches the
    // window's list, and the doors can have their groups on the next try.
    void refusedNewGroupsLeaveTheDoorsFree()
    {
        CComboCard dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        Page(dialog);
        dialog.OpenComboCard(nullptr);
        dialog.OnBtnTabChangeClick(Doors({"5/0"}));
        dialog.show();
        // The second door's group is refused after the first was stored.
        QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_group BEFORE INSERT ON ACM_COMBOCARD_GROUP FOR EACH ROW "
                                 "BEGIN IF NEW.GROUP_ID = '1|5' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                                 "'refused by the test'; END IF; END"),
                 QString());
        dialog.OnBtnClickOK(Doors({"5/0", "5/1"}), Shown(1, 1, 1, {"P1"}), 0);
        QCOMPARE(m_db->AdminExec("DROP TRIGGER refuse_group"), QString());
        QCOMPARE(m_prompts.boxes.size(), 1);
        QVERIFY(m_prompts.boxes[0].strText.contains("refused by the test"));
        QVERIFY(m_main.calls.isEmpty());
        QVERIFY(m_main.groups.empty());
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_COMBOCARD_GROUP"), QString("0"));
        QVERIFY(dialog.isVisible());

        dialog.OnBtnClickOK(Doors({"5/0", "5/1"}), Shown(1, 1, 1, {"P1"}), 0);
        QVERIFY(m_prompts.boxes.size() == 1);
        QCOMPARE(m_main.calls, QStringList({"AddMuchCardOpenDoorRecord(0|5)", "ReloadMuchCardOpenDoorRecord(0|5)",
                                            "AddMuchCardOpenDoorRecord(1|5)", "ReloadMuchCardOpenDoorRecord(1|5)",
                                            "SetOperDevices(5=0123)", "StartUploadMuchCardOpenDoor()"}));
        QCOMPARE(m_db->AdminColumn("SELECT GROUP_ID FROM ACM_COMBOCARD_GROUP ORDER BY GROUP_ID"),
                 QStringList({"0|5", "1|5"}));
    }

    // Another operator's change of the group between the dialog's opening
    // and its OK (a member added, a count raised, the group switched off,
    // deleted, or deleted and made again): refused once in the other-operator
    // text naming the group, nothing stored over it and nothing uploaded, the
    // window's group read again, the dialog open with what was typed. The
    // next OK then goes over the group as now stored (not over one deleted).
    void aGroupChangedElsewhereIsRefused_data()
    {
        QTest::addColumn<bool>("memberEditor");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("deleted");
        const QList<std::tuple<const char*, QString, bool>> changes{
            {"member added", "INSERT INTO ACM_COMBOCARD_PERSON (GROUP_ID, SMALLGROUPNO, CARDID, OPENTYPE) VALUES "
                             "('0|5', 1, 'C2', 1)",
             false},
            {"count raised", "UPDATE ACM_COMBOCARD_GROUP SET SMALLGROUP1_VALIDPERSONCOUNT = 2, VALIDPERSONCOUNT = 2",
             false},
            {"switched off", "UPDATE ACM_COMBOCARD_GROUP SET ENABLE = 0", false},
            {"deleted", "DELETE FROM ACM_COMBOCARD_GROUP; DELETE FROM ACM_COMBOCARD_PERSON", true},
            {"deleted and made again",
             "DELETE FROM ACM_COMBOCARD_GROUP; INSERT INTO ACM_COMBOCARD_GROUP (GROUP_ID, DOORNO, DEVICENO, "
             "VALIDPERSONCOUNT, ENABLE) VALUES ('0|5', 0, 5, 1, 1)",
             false},
        };
        for (const bool bEditor : {true, false})
            for (const auto& [pName, strChange, bDeleted] : changes)
                QTest::newRow(QByteArray(pName) + (bEditor ? " (member editor)" : " (group dialog)"))
                    << bEditor << strChange << bDeleted;
    }
    void aGroupChangedElsewhereIsRefused()
    {
        QFETCH(bool, memberEditor);
        QFETCH(QString, change);
        QFETCH(bool, deleted);
        COMBOCARD_GROUP group;
        group.DOORNO = 0;
        group.DEVICENO = 5;
        group.GROUP_ID = "0|5";
        group.VALIDPERSONCOUNT = 1;
        group.SMALLGROUP_PERSONS[0] = {COMBOCARD_PERSON{"0|5", 1, "C1", "P1", "Ann", 1}};
        QVERIFY(m_pDb->AddMuchCardOpenDoor(group));
        std::vector<COMBOCARD_GROUP> cache;
        QVERIFY(m_pDb->GetAllMuchCardOpenDoor(&cache));
        m_main.groups = cache;

        CUpdateComboCards editor(nullptr, &m_main, &m_prompts, new FakePageHost);
        CComboCard groupDialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        QWidget* pDialog = memberEditor ? static_cast<QWidget*>(&editor) : &groupDialog;
        FakePageHost* pPage = memberEditor ? Page(editor) : Page(groupDialog);
        const QVariantList doors = Doors({"5/0"});
        if (memberEditor) {
            QVERIFY(editor.OpenComboCardGroup(&m_main.groups[0]));
        } else {
            QVERIFY(groupDialog.OpenComboCard(&m_main.groups[0]));
            groupDialog.OnBtnTabChangeClick(doors);
        }
        pDialog->show();
        // The operator switches it on with P2 as the only member, two needed.
        const QVariantList typed = Shown(1, 2, 3, {"P2"});
        const auto ok = [&] {
            if (memberEditor)
                editor.OnBtnClickOK(typed, 0);
            else
                groupDialog.OnBtnClickOK(doors, typed, 0);
        };
        for (const QString& strStatement : change.split("; "))
            QCOMPARE(m_db->AdminExec(strStatement), QString());
        const QStringList rows = m_db->AdminColumn(
            "SELECT CONCAT_WS('/', GROUP_ID, ENABLE, VALIDPERSONCOUNT, SMALLGROUP1_VALIDPERSONCOUNT, ROW_VERSION) "
            "FROM ACM_COMBOCARD_GROUP");
        const QStringList members = m_db->AdminColumn("SELECT CONCAT_WS('/', SMALLGROUPNO, CARDID, OPENTYPE) FROM "
                                                      "ACM_COMBOCARD_PERSON ORDER BY CARDID");
        m_main.calls.clear();
        pPage->clearReceived();
        ok();

        QCOMPARE(Boxes(), QStringList{"error/"
                                      + CDataBase::OtherOperatorText(CDataBase::VersionedRow::ComboGroup,
                                                                     deleted ? CDataBase::RowAtVersion::Gone
                                                                             : CDataBase::RowAtVersion::Changed,
                                                                     "D5-0(0|5)")
                                      + "/0"});
        QCOMPARE(m_db->AdminColumn("SELECT CONCAT_WS('/', GROUP_ID, ENABLE, VALIDPERSONCOUNT, "
                                   "SMALLGROUP1_VALIDPERSONCOUNT, ROW_VERSION) FROM ACM_COMBOCARD_GROUP"),
                 rows);
        QCOMPARE(m_db->AdminColumn("SELECT CONCAT_WS('/', SMALLGROUPNO, CARDID, OPENTYPE) FROM ACM_COMBOCARD_PERSON "
                                   "ORDER BY CARDID"),
                 members);
        QVERIFY(pDialog->isVisible());
        QVERIFY(pPage->received().isEmpty());
        QVERIFY(m_main.calls.filter(QRegularExpression("^(Start|SetOper|AddOper)")).isEmpty());
        // The window shows the group as stored now, or no more.
        std::vector<COMBOCARD_GROUP> stored;
        QVERIFY(m_pDb->GetAllMuchCardOpenDoor(&stored));
        QCOMPARE(m_main.groups.size(), stored.size());
        if (!stored.empty())
            QCOMPARE(m_main.groups[0].nRowVersion, stored[0].nRowVersion);

        // Told, the operator presses OK again.
        m_prompts = FakePrompts();
        ok();
        if (deleted) {
            QCOMPARE(m_prompts.boxes.size(), 1);
            QVERIFY(pDialog->isVisible());
            QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_COMBOCARD_GROUP"), QString("0"));
            QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_COMBOCARD_PERSON"), QString("0"));
            return;
        }
        QCOMPARE(Boxes(), QStringList());
        QVERIFY(!pDialog->isVisible());
        const COMBOCARD_GROUP now = Stored("0|5");
        QVERIFY(now.ENABLE);
        QCOMPARE(Cards(now.SMALLGROUP_PERSONS[0]), QStringList{"C2:3"});
        QVERIFY(m_main.calls.contains("StartUploadMuchCardOpenDoor()"));
    }

    // A door another operator gave a group after this dialog listed it free:
    // the new groups of every chosen door are refused once, the other
    // operator's group stays as stored and the window lists it; nothing is
    // uploaded and the dialog keeps the operator's choice.
    void aDoorGivenAGroupElsewhereIsRefused()
    {
        CComboCard dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        FakePageHost* pPage = Page(dialog);
        QVERIFY(dialog.OpenComboCard(nullptr));
        const QVariantList doors = Doors({"5/0", "5/1"});
        dialog.OnBtnTabChangeClick(doors);
        dialog.show();
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_COMBOCARD_GROUP (GROUP_ID, DOORNO, DEVICENO, VALIDPERSONCOUNT, "
                                 "ENABLE) VALUES ('1|5', 1, 5, 3, 0)"),
                 QString());
        pPage->clearReceived();
        dialog.OnBtnClickOK(doors, Shown(1, 1, 1, {"P1"}), 0);
        QCOMPARE(Boxes(), QStringList{"error/"
                                      + CDataBase::OtherOperatorText(CDataBase::VersionedRow::ComboGroup,
                                                                     CDataBase::RowAtVersion::Changed, "D5-1(1|5)")
                                      + "/0"});
        QCOMPARE(m_db->AdminColumn("SELECT CONCAT_WS('/', GROUP_ID, VALIDPERSONCOUNT, ENABLE) FROM "
                                   "ACM_COMBOCARD_GROUP"),
                 QStringList{"1|5/3/0"});
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_COMBOCARD_PERSON"), QString("0"));
        QVERIFY(dialog.isVisible());
        QVERIFY(pPage->received().isEmpty());
        QVERIFY(m_main.calls.filter(QRegularExpression("^(Start|SetOper)")).isEmpty());
        QCOMPARE(m_main.groups.size(), size_t(1));
        QCOMPARE(m_main.groups[0].GROUP_ID, QString("1|5"));
        QCOMPARE(m_main.groups[0].VALIDPERSONCOUNT, 3);
    }

    // The member editor shows each member as the person who holds its saved
    // card now, not the person the window's list still names: a card given
    // to another person since makes that person the member.
    void memberEditorShowsTheCardsHolderNow()
    {
        COMBOCARD_GROUP group;
        group.DOORNO = 0;
        group.DEVICENO = 5;
        group.GROUP_ID = "0|5";
        group.SMALLGROUP_PERSONS[0] = {COMBOCARD_PERSON{"0|5", 1, "C1", "P1", "Ann", 1}};
        QVERIFY(m_pDb->AddMuchCardOpenDoor(group));
        std::vector<COMBOCARD_GROUP> cache;
        QVERIFY(m_pDb->GetAllMuchCardOpenDoor(&cache));
        m_main.groups = cache;
        QCOMPARE(m_main.groups[0].SMALLGROUP_PERSONS[0].at(0).OWNER_CODE, QString("P1"));
        // Another operator gives P1 a new card and C1 to P2, beside its own.
        QCOMPARE(m_db->AdminExec("UPDATE ACM_owner SET CARD_NUMBER = 'C9' WHERE OWNER_CODE = 'P1'"), QString());
        QCOMPARE(m_db->AdminExec("UPDATE ACM_owner SET CARD_NUMBER = 'C1,C2' WHERE OWNER_CODE = 'P2'"), QString());

        CUpdateComboCards dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        FakePageHost* pPage = Page(dialog);
        QVERIFY(dialog.OpenComboCardGroup(&m_main.groups[0]));
        QCOMPARE(Offered(*pPage, "SetSelectedStaff"), QStringList{"P2"});
        QVERIFY(pPage->receivedText().contains("SetSelectedStaff(P2, Bo, 000000C1)"));
        QVERIFY(dialog.IsSmallGroupMember("P2", 0));
        QVERIFY(!dialog.IsSmallGroupMember("P1", 0));
        QCOMPARE(Offered(*pPage, "SetUnSelectedStaff2"), QStringList{"P1"});
    }

    // The window opens the group dialogs on its cached groups and keeps them
    // between openings; an id of no cached group opens nothing.
    void windowOpensTheDialogs()
    {
        ListWindow window(*m_db.operator->());
        QVERIFY(window.Start());
        OrvoClient& client = window.client();
        COMBOCARD_GROUP group;
        group.GROUP_ID = "0|5";
        group.DEVICENO = 5;
        group.DOOR_NAME = "Front";
        QVERIFY(m_pDb->AddMuchCardOpenDoor(group));
        OrvoClientTestAccess::ComboCards(client) = {group};

        client.OnModifyMuchCardOpenDoor("9|9");
        QVERIFY(!client.findChild<CUpdateComboCards*>());
        client.OnModifyMuchCardOpenDoor("0|5");
        auto* pUpdate = client.findChild<CUpdateComboCards*>();
        QVERIFY(pUpdate && pUpdate->isVisible());
        auto* pPage = static_cast<FakePageHost*>(pUpdate->host());
        pPage->finishLoad(true);
        // Opened as stored: the door's name as the database holds it, the
        // count of a small group without members lowered as it was stored.
        QVERIFY(pPage->receivedText().contains("SetData(1, 1, D5-0, 1, 0)"));
        pUpdate->OnBtnClickClose();
        // A group another operator deleted meanwhile opens nothing and
        // leaves the list, said once.
        QCOMPARE(m_db->AdminExec("DELETE FROM ACM_COMBOCARD_GROUP"), QString());
        pUpdate->hide();
        const qsizetype nBoxes = window.prompts().boxes.size();
        client.OnModifyMuchCardOpenDoor("0|5");
        QVERIFY(!pUpdate->isVisible());
        QVERIFY(!client.FindMuchCardOpenDoor("0|5"));
        QCOMPARE(window.prompts().boxes.size(), nBoxes + 1);

        client.OnAddMuchCardOpenDoor();
        client.OnAddMuchCardOpenDoor();
        QCOMPARE(client.findChildren<CComboCard*>().size(), 1);
        QVERIFY(client.findChild<CComboCard*>()->isVisible());
        static_cast<FakePageHost*>(client.findChild<CComboCard*>()->host())->finishLoad(true);
    }

    // The time sections to the page and back: Monday first, a section without
    // a method shown as 8, a short method text repeating its last code; an
    // hour the controller reported as 25 is shown, but not taken back.
    void timeSectionList_data()
    {
        QTest::addColumn<QString>("methods");
        QTest::addColumn<QList<int>>("read");
        QTest::newRow("four codes") << "06120108" << QList<int>{6, 12, 1, 8};
        QTest::newRow("two codes") << "0708" << QList<int>{7, 8, 8, 8};
        QTest::newRow("empty") << "" << QList<int>{0, 0, 0, 0};
    }
    void timeSectionList()
    {
        QFETCH(QString, methods);
        QFETCH(QList<int>, read);
        CFG_ACCESS_EVENT_INFO info{};
        info.time_sections[1][0] = {7, 30, 15, 12, 5, 59, 0};
        info.time_sections[0][3] = {25, 0, 0, 0, 0, 0, 3};
        const QVariantList list = CModeTimeGroup::SectionList(info);
        QCOMPARE(list.size(), CModeTimeGroup::kListSize);
        QCOMPARE(list.mid(0, 9), (QVariantList{0, "1", "", "", "08080808", "07", "30", "12", "05"}));
        QCOMPARE(list.mid(4 + 17 * 6, 1 + 16).last(), QVariant("00"));
        QCOMPARE(list[4 + 17 * 6], QVariant("08080803"));
        const int nSundayLast = 4 + 17 * 6 + 13;
        QCOMPARE(list[nSundayLast], QVariant("25"));

        QVariantList edited = list;
        edited[4] = methods;
        CFG_ACCESS_EVENT_INFO back = info;
        QVERIFY(CModeTimeGroup::ReadSectionList(edited, &back).contains(Tr("Sunday") + ", "));
        QCOMPARE(back.time_sections[0][3].beginHour, 25);
        QCOMPARE(back.time_sections[1][0].openMethod, 0);

        edited[nSundayLast] = "18";
        edited[nSundayLast + 2] = "19";
        QCOMPARE(CModeTimeGroup::ReadSectionList(edited, &back), QString());
        for (int s = 0; s < 4; ++s)
            QCOMPARE(back.time_sections[1][s].openMethod, read[s]);
        QCOMPARE(back.time_sections[1][0].beginSecond, 15);
        QCOMPARE(back.time_sections[1][0].endSecond, 59);
        QCOMPARE(back.time_sections[1][0].beginMinute, 30);
        QCOMPARE(back.time_sections[0][3].beginHour, 18);
        QCOMPARE(back.time_sections[0][3].endHour, 19);
        QCOMPARE(back.time_sections[0][0].openMethod, 8);
    }

    // The sections the page sends are checked by the dialog: a time of day
    // that does not exist or a section that ends before it begins is said,
    // and the open-mode dialog gets nothing.
    void timeSectionsThatCannotBeAreRefused_data()
    {
        QTest::addColumn<int>("at");  // Monday's first section: begin hour, minute, end hour, minute
        QTest::addColumn<QString>("value");
        QTest::newRow("hour 25") << 5 << "25";
        QTest::newRow("minute 70") << 6 << "70";
        QTest::newRow("three digits") << 7 << "123";
        QTest::newRow("not a number") << 8 << "3a";
        QTest::newRow("empty") << 5 << "";
        QTest::newRow("ends before it begins") << 7 << "06";
    }
    void timeSectionsThatCannotBeAreRefused()
    {
        QFETCH(int, at);
        QFETCH(QString, value);
        CDevOpenMode dialog(nullptr, &m_main, &m_prompts, new FakePageHost, new FakePageHost);
        CModeTimeGroup* pZone = dialog.TimeZoneDialog();
        CFG_ACCESS_EVENT_INFO info{};
        info.open_method = 6;
        info.time_sections[1][0] = {8, 0, 0, 17, 30, 0, 6};
        dialog.SetAccessControlRecord(info);
        dialog.OnTimeZoneSelect();
        QVariantList list = CModeTimeGroup::SectionList(info);
        list[at] = value;
        pZone->OnBtnClickOK(list);
        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(m_prompts.boxes[0].strTitle, QString("error"));
        QVERIFY2(m_prompts.boxes[0].strText.endsWith(Tr("Monday") + ", " + Tr("Time section") + " 1"),
                 qPrintable(m_prompts.boxes[0].strText));
        QVERIFY(pZone->isVisible());
        QCOMPARE(dialog.AccessControlRecord().time_sections[1][0].beginHour, 8);
        QCOMPARE(dialog.AccessControlRecord().time_sections[1][0].endMinute, 30);
    }

    // The open mode of a door on an emulated controller: the method read (0
    // shown as 8), the multi-card group switched by the method chosen, the
    // method and the confirmed time sections written in one save.
    void openModes()
    {
        EmulatorProcess emulator(QList<int>{2});
        QVERIFY2(emulator.IsReady(), qPrintable(emulator.ErrorText()));
        QVERIFY(SetControllerConfig(emulator, 0, "AccessControl", 1, {{"openMethod", 0}}));
        // The window's cached controller, as the window passes it.
        m_main.devices[0] = EmulatedDevice(emulator, 0, 5, 2);
        DEVICE& device = m_main.devices[0];
        device.doors[1].SECTION_TIME_TEMP = "4";
        COMBOCARD_GROUP group;
        group.DOORNO = 1;
        group.DEVICENO = 5;
        group.ENABLE = false;
        QVERIFY(m_pDb->AddMuchCardOpenDoor(group));
        auto* pZonePage = new FakePageHost;
        CDevOpenMode dialog(nullptr, &m_main, &m_prompts, new FakePageHost, pZonePage);
        FakePageHost* pPage = Page(dialog);
        pZonePage->finishLoad(true);

        // Door 3 is not there: nothing shown.
        QVERIFY(!dialog.OpenDevOpenMode(&device, "3"));
        QVERIFY(m_prompts.boxes.isEmpty());

        struct Step
        {
            int nMethod;
            bool bSections;
            QString strGroup;  // the window's calls, "" for none
            QString strEnabled;
        };
        const Step steps[] = {{12, false, "SetMuchCardOpenDoorStatus(1|5, true)", "1"},
                              {6, true, "", "1"},
                              {3, false, "SetMuchCardOpenDoorStatus(1|5, false)", "0"},
                              {4, false, "SetMuchCardOpenDoorStatus(1|5, false)", "0"}};
        QString strShown = "8";
        bool bSectionsSaved = false;
        for (const Step& step : steps) {
            m_main.calls.clear();
            m_prompts.boxes.clear();
            pPage->clearReceived();
            QVERIFY(dialog.OpenDevOpenMode(&device, "1"));
            QVERIFY(CallsEnded(dialog));
            QCOMPARE(pPage->receivedText().filter("SetOpenModeData"),
                     QStringList({QString("SetOpenModeData(D5-1, %1, 4, 0, 0, 0)").arg(strShown)}));
            QCOMPARE(int(device.doors[1].OPEN_DOOR_MODE), strShown.toInt());
            if (step.bSections) {
                dialog.OnTimeZoneSelect();
                QVERIFY(dialog.TimeZoneDialog()->isVisible());
                QVariantList list = pZonePage->received().last().args;
                list[4] = "06120102";
                list[5] = "09";
                list[7] = "17";
                dialog.TimeZoneDialog()->OnBtnClickOK(list);
                QVERIFY(!dialog.TimeZoneDialog()->isVisible());
            }
            dialog.show();
            dialog.OnAddCDevOpenMode({step.nMethod, 99});
            QVERIFY(CallsEnded(dialog));
            QVERIFY(!dialog.isVisible());
            QCOMPARE(Boxes(), QStringList({"OK/OpenMode set ok!/2"}));
            QCOMPARE(m_main.calls, step.strGroup.isEmpty() ? QStringList() : QStringList({step.strGroup}));
            QCOMPARE(m_db->AdminValue("SELECT ENABLE FROM ACM_COMBOCARD_GROUP"), step.strEnabled);
            const QJsonObject door = DoorConfigInDump(emulator, 0, 1);
            QCOMPARE(door.value("openMethod").toInt(), step.nMethod);
            const QJsonObject monday =
                door.value("timeSections").toArray().at(1).toObject().value("sections").toArray().at(0).toObject();
            // The sections stay as the controller had them until confirmed ones
            // are saved; later saves keep what was read back.
            bSectionsSaved = bSectionsSaved || step.bSections;
            QCOMPARE(monday.value("openMethod").toInt(), bSectionsSaved ? 6 : 0);
            QCOMPARE(monday.value("beginHour").toInt(), bSectionsSaved ? 9 : 0);
            strShown = QString::number(step.nMethod);
        }

        // Sections confirmed, then the dialog closed without a save: the
        // controller keeps what it had, and the login is gone.
        QVERIFY(dialog.OpenDevOpenMode(&device, "1"));
        QVERIFY(CallsEnded(dialog));
        dialog.OnTimeZoneSelect();
        QVariantList list = pZonePage->received().last().args;
        list[4] = "01010101";
        dialog.TimeZoneDialog()->OnBtnClickOK(list);
        dialog.show();
        dialog.OnBtnClickClose();
        const QJsonObject after = DoorConfigInDump(emulator, 0, 1);
        QCOMPARE(after.value("timeSections").toArray().at(1).toObject().value("sections").toArray().at(0).toObject()
                     .value("openMethod").toInt(),
                 6);
        m_prompts.boxes.clear();
        dialog.OnAddCDevOpenMode({5});
        QVERIFY(CallsEnded(dialog));
        QCOMPARE(Boxes(), QStringList({"error/Login device error!/0"}));

        // Multi-card opening the controller takes but the database does not
        // switch on: the window's list is left as the database is, and the
        // controller goes back to the method it had, so that the next door
        // write does not undo it unseen. The dialog stays with its login.
        m_prompts.boxes.clear();
        m_main.calls.clear();
        QVERIFY(dialog.OpenDevOpenMode(&device, "1"));
        QVERIFY(CallsEnded(dialog));
        dialog.show();
        QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_group BEFORE UPDATE ON ACM_COMBOCARD_GROUP FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'"),
                 QString());
        dialog.OnAddCDevOpenMode({12});
        QVERIFY(CallsEnded(dialog));
        QCOMPARE(m_db->AdminExec("DROP TRIGGER refuse_group"), QString());
        QCOMPARE(m_prompts.boxes.size(), 1);
        QVERIFY(m_prompts.boxes[0].strText.startsWith("DB OPERATOR error:"));
        QVERIFY(m_prompts.boxes[0].strText.contains("refused by the test"));
        QVERIFY(m_prompts.boxes[0].strText.contains(TranslateToQString("The door keeps the settings it had.")));
        QCOMPARE(DoorConfigInDump(emulator, 0, 1).value("openMethod").toInt(), 4);
        QCOMPARE(m_db->AdminValue("SELECT ENABLE FROM ACM_COMBOCARD_GROUP"), QString("0"));
        QCOMPARE(int(device.doors[1].OPEN_DOOR_MODE), 4);
        QVERIFY(m_main.calls.isEmpty());
        QVERIFY(dialog.isVisible());

        // A write the controller refuses switches no group, and a controller
        // that cannot be read.
        m_prompts.boxes.clear();
        QVERIFY(dialog.OpenDevOpenMode(&device, "1"));
        QVERIFY(CallsEnded(dialog));
        emulator.Command(EmulatorCommand("failOps", 0, {{"ops", QJsonArray{"setConfig"}}}));
        dialog.OnAddCDevOpenMode({12});
        QVERIFY(CallsEnded(dialog));
        QCOMPARE(Boxes(), QStringList({"error/OpenMode set error!/0"}));
        QCOMPARE(m_db->AdminValue("SELECT ENABLE FROM ACM_COMBOCARD_GROUP"), QString("0"));
        QVERIFY(m_main.calls.isEmpty());
        emulator.Command(EmulatorCommand("failOps", 0, {{"ops", QJsonArray{"getConfig"}}}));
        m_prompts.boxes.clear();
        dialog.show();
        QVERIFY(dialog.OpenDevOpenMode(&device, "1"));
        QVERIFY(CallsEnded(dialog));
        QCOMPARE(Boxes(), QStringList({"error/NET WORK GET ERROR!/0"}));
        QVERIFY(!dialog.isVisible());
    }

    // A multi-card opening refused at some step: the controller, the stored
    // group, the window's list and the dialog afterwards, and the one message.
    void aRefusedOpenModeLeavesControllerAndDatabaseTogether_data()
    {
        QTest::addColumn<int>("controllerTakes");  // door writes the controller takes, -1: all
        QTest::addColumn<bool>("databaseRefuses");
        QTest::addColumn<QString>("told");          // part of the one box
        QTest::addColumn<int>("method");            // the controller's opening method afterwards
        QTest::newRow("controller refuses") << 0 << false << "OpenMode set error!" << 4;
        QTest::newRow("database refuses after the controller took it")
            << -1 << true << "The door keeps the settings it had." << 4;
        QTest::newRow("database refuses, controller keeps the new method")
            << 1 << true
            << "The door runs the new settings, which are not stored: the next write of the door's configuration "
               "puts the stored ones back."
            << 12;
    }
    void aRefusedOpenModeLeavesControllerAndDatabaseTogether()
    {
        QFETCH(int, controllerTakes);
        QFETCH(bool, databaseRefuses);
        QFETCH(QString, told);
        QFETCH(int, method);
        EmulatorProcess emulator(QList<int>{2});
        QVERIFY2(emulator.IsReady(), qPrintable(emulator.ErrorText()));
        QVERIFY(CacheOpenModeDoor(emulator));
        DEVICE& device = m_main.devices[0];
        CDevOpenMode dialog(nullptr, &m_main, &m_prompts, new FakePageHost, new FakePageHost);
        Page(dialog);
        QVERIFY(dialog.OpenDevOpenMode(&device, "1"));
        QVERIFY(CallsEnded(dialog));
        dialog.show();
        if (controllerTakes >= 0)
            emulator.Command(
                EmulatorCommand("failOps", 0, {{"ops", QJsonArray{"setConfig"}}, {"after", controllerTakes}}));
        if (databaseRefuses)
            QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_group BEFORE UPDATE ON ACM_COMBOCARD_GROUP FOR EACH ROW "
                                     "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'"),
                     QString());
        dialog.OnAddCDevOpenMode({12});
        QVERIFY(CallsEnded(dialog));
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_group");
        emulator.Command(EmulatorCommand("failOps", 0, {{"ops", QJsonArray()}}));

        QCOMPARE(m_prompts.boxes.size(), 1);
        QVERIFY2(m_prompts.boxes[0].strText.contains(TranslateToQString(qPrintable(told))),
                 qPrintable(m_prompts.boxes[0].strText));
        QCOMPARE(DoorConfigInDump(emulator, 0, 1).value("openMethod").toInt(), method);
        QCOMPARE(m_db->AdminValue("SELECT ENABLE FROM ACM_COMBOCARD_GROUP"), QString("0"));
        QVERIFY(m_main.calls.isEmpty());
        // The dialog keeps the choice and its login: the same press stores it.
        QVERIFY(dialog.isVisible());
        m_prompts.boxes.clear();
        dialog.OnAddCDevOpenMode({12});
        QVERIFY(CallsEnded(dialog));
        QCOMPARE(Boxes(), QStringList({"OK/OpenMode set ok!/2"}));
        QCOMPARE(DoorConfigInDump(emulator, 0, 1).value("openMethod").toInt(), 12);
        QCOMPARE(m_db->AdminValue("SELECT ENABLE FROM ACM_COMBOCARD_GROUP"), QString("1"));
        QCOMPARE(m_main.calls, QStringList({"SetMuchCardOpenDoorStatus(1|5, true)"}));
    }

    // The window's cache is rebuilt while the dialog is open: the save notes
    // the method on the door the cache holds now. A dialog that goes without
    // being closed leaves no login behind.
    void theDoorIsFoundAgainInARebuiltCache()
    {
        EmulatorProcess emulator(QList<int>{2});
        QVERIFY2(emulator.IsReady(), qPrintable(emulator.ErrorText()));
        QVERIFY(CacheOpenModeDoor(emulator));
        {
            CDevOpenMode dialog(nullptr, &m_main, &m_prompts, new FakePageHost, new FakePageHost);
            Page(dialog);
            QVERIFY(dialog.OpenDevOpenMode(&m_main.devices[0], "1"));
            QVERIFY(CallsEnded(dialog));
            m_main.devices = std::vector<DEVICE>(m_main.devices);
            dialog.OnAddCDevOpenMode({12});
            QVERIFY(CallsEnded(dialog));
            QCOMPARE(Boxes(), QStringList({"OK/OpenMode set ok!/2"}));
            QCOMPARE(int(m_main.devices[0].doors[1].OPEN_DOOR_MODE), 12);

            QVERIFY(dialog.OpenDevOpenMode(&m_main.devices[0], "1"));
            QVERIFY(CallsEnded(dialog));
        }
        QTRY_COMPARE_WITH_TIMEOUT(emulator.Dump(0).value("logouts").toInt(), emulator.Dump(0).value("logins").toInt(),
                                  20000);
    }

    // A controller that holds its answer to a save holds no window: the window
    // turns, another press waits with a word, and once the answer comes the
    // save is whole, said once and logged out, also when the dialog was
    // closed meanwhile.
    void aHeldOpenModeSaveHoldsNoWindow_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::newRow("open") << false;
        QTest::newRow("closed meanwhile") << true;
    }
    void aHeldOpenModeSaveHoldsNoWindow()
    {
        QFETCH(bool, closed);
        EmulatorProcess emulator(QList<int>{2});
        QVERIFY2(emulator.IsReady(), qPrintable(emulator.ErrorText()));
        QVERIFY(CacheOpenModeDoor(emulator));
        CDevOpenMode dialog(nullptr, &m_main, &m_prompts, new FakePageHost, new FakePageHost);
        Page(dialog);
        QVERIFY(dialog.OpenDevOpenMode(&m_main.devices[0], "1"));
        QVERIFY(CallsEnded(dialog));
        dialog.show();
        {
            HeldAnswers held(emulator, 0);
            dialog.OnAddCDevOpenMode({12});
            QVERIFY(TurnsWhileWorking(&dialog));
            QTRY_VERIFY_WITH_TIMEOUT(held.Count() > 0, 20000);
            dialog.OnAddCDevOpenMode({12});
            QCOMPARE(Boxes(),
                     QStringList({"error/Another operation is still running. Try again when it has finished./0"}));
            m_prompts.boxes.clear();
            if (closed)
                dialog.close();
        }
        QVERIFY(CallsEnded(dialog));
        QCOMPARE(Boxes(), QStringList({"OK/OpenMode set ok!/2"}));
        QCOMPARE(DoorConfigInDump(emulator, 0, 1).value("openMethod").toInt(), 12);
        QCOMPARE(m_db->AdminValue("SELECT ENABLE FROM ACM_COMBOCARD_GROUP"), QString("1"));
        QCOMPARE(m_main.calls, QStringList({"SetMuchCardOpenDoorStatus(1|5, true)"}));
        QCOMPARE(int(m_main.devices[0].doors[1].OPEN_DOOR_MODE), 12);
        QVERIFY(!dialog.isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(emulator.Dump(0).value("logouts").toInt(), emulator.Dump(0).value("logins").toInt(),
                                  20000);
    }
};

QTEST_MAIN(TestComboCardDialogs)
#include "tst_combo_card_dialogs.moc"
