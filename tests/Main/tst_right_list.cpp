// The right list of the main window: door names and time groups decoded from a
// person's door-right text, the search (a door by its id, the role), the
// persons of a door's roles, the refresh from the database, and one person's
// rights split into the doors of the controllers in service.

#include "ListWindow.h"
#include "SharedDbFixture.h"

#include "Language.h"

#include <QtTest>

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

STAFF WithRights(const QString& strCode, const QString& strDoorRights, const QString& strRole = "0")
{
    STAFF staff = Person(strCode, "Name " + strCode, "C" + strCode);
    staff.DOOR_RIGHT_DOOR = strDoorRights;
    staff.ROLE_CODE = strRole;
    return staff;
}

}  // namespace

class TestRightList : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    std::unique_ptr<ListWindow> m_window;

    ListWindow& window() { return *m_window; }
    OrvoClient& client() { return m_window->client(); }

    // Controller 15 with the doors A to D, time group 1 "Day", role 4 "Staff".
    void StartWithCaches()
    {
        window().Forget();
        OrvoClientTestAccess::DeviceCache(client()) = {Controller(15, "127.0.0.2")};
        TIME_GROUP day;
        day.GROUP_NUMBNER = 1;
        day.GROUP_NAME = "Day";
        OrvoClientTestAccess::TimeGroups(client()) = {day};
        ACCESS_ROLE staffRole;
        staffRole.ROLE_CODE = 4;
        staffRole.ROLE_NAME = "Staff";
        OrvoClientTestAccess::Roles(client()) = {staffRole};
    }

    // The cached persons' rights are copied for the read a slice at a time
    // with the window answering between slices: at once for a small cache,
    // here (bCopyInSlices) a person a slice, so that what a test does next
    // falls between two slices of the copy.
    void CopyInSlices(bool bCopyInSlices)
    {
        if (bCopyInSlices)
            OrvoClientTestAccess::SetRightCopySlice(client(), 1, 0);
    }

private slots:
    // One window for all tests: each sets the caches it needs.
    void initTestCase()
    {
        QVERIFY(StartSharedWindow(m_db, m_window, "right_list"));
    }
    void cleanupTestCase()
    {
        StopSharedWindow(m_db, m_window);
    }

    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        QCOMPARE(m_db.Clear({"ACM_owner", "ACM_OWNER_EXIT", "ACM_ACCESS_DEVICE_RIGHT"}), QString());
        OrvoClientTestAccess::SetRightCopySlice(client(), 256, 5);
    }

    void doorNames_data()
    {
        QTest::addColumn<QString>("strDoorRights");
        QTest::addColumn<QString>("strRole");
        QTest::addColumn<QString>("strRoleTime");
        QTest::addColumn<QString>("expectedDoors");
        QTest::addColumn<QString>("expectedRole");
        const QString strDefault = Tr("Default");
        QTest::newRow("group 1 and the default") << "0100FFFF:15:12" << "" << "" << "Day:A," + strDefault + ":B" << "";
        QTest::newRow("a group not cached") << "0500FFFF:15:12" << "" << "" << "A," + strDefault + ":B" << "";
        QTest::newRow("controller not cached") << "0100FFFF:99:12" << "" << "" << "" << "";
        QTest::newRow("two parts") << "0100FFFF:15" << "" << "" << "" << "";
        QTest::newRow("no controller") << "0100FFFF::12" << "" << "" << "" << "";
        QTest::newRow("empty entries skipped") << ",01010101:15:1," << "" << "" << "Day:D" << "";
        QTest::newRow("role, default time") << "" << "4" << "0" << "" << strDefault + ":Staff";
        QTest::newRow("role with its group") << "" << "4" << "1" << "" << "Day:Staff";
        QTest::newRow("role, group not cached") << "" << "4" << "7" << "" << "Staff";
        QTest::newRow("unknown role") << "" << "9" << "1" << "" << "";
    }

    void doorNames()
    {
        QFETCH(QString, strDoorRights);
        QFETCH(QString, strRole);
        QFETCH(QString, strRoleTime);
        QFETCH(QString, expectedDoors);
        QFETCH(QString, expectedRole);
        StartWithCaches();
        QString strDoors = "old", strRoleText = "old";
        QCOMPARE(client().GetAccessRightDoorNames(strDoorRights, strDoors, strRole, strRoleTime, strRoleText), 1);
        QCOMPARE(strDoors, expectedDoors);
        QCOMPARE(strRoleText, expectedRole);
    }

    void searchByDoor_data()
    {
        QTest::addColumn<QString>("strDoorRights");
        QTest::addColumn<bool>("bFound");
        // Door 2 of controller 15 is mask bit 2.
        for (int nMask : {2, 3, 6, 7, 10, 11, 14, 15})
            QTest::addRow("mask %d", nMask) << QString("FF00FF00:15:%1").arg(nMask) << true;
        for (int nMask : {1, 4, 8, 12})
            QTest::addRow("mask %d", nMask) << QString("FF00FF00:15:%1").arg(nMask) << false;
        QTest::newRow("other controller") << "FF00FF00:115:2" << false;
        QTest::newRow("second entry") << "00FFFFFF:3:8,FF00FF00:15:2" << true;
    }

    void searchByDoor()
    {
        QFETCH(QString, strDoorRights);
        QFETCH(bool, bFound);
        StartWithCaches();
        // A person whose right on the door comes only from its role is no match.
        OrvoClientTestAccess::PersonCache(client()) = {WithRights("P1", strDoorRights), WithRights("P2", "", "4")};
        client().OnSearchRightByIdOrName("", "", "", "", "152", "", "");
        QCOMPARE(OrvoClientTestAccess::RightIds(client()), bFound ? QList<QString>{"P1"} : QList<QString>());
        QCOMPARE(window().CallsOf("SetListTotalNum").last(), QString("SetListTotalNum(7, %1)").arg(bFound ? 1 : 0));
        QCOMPARE(window().Calls().first(), QString("clearAllRightListItem()"));
        QCOMPARE(window().Calls().value(1), QString("ReInitStaffRightList()"));
    }

    void searchByOtherFilters_data()
    {
        QTest::addColumn<QStringList>("args");  // quick, id, name, department, door, end date, role
        QTest::addColumn<QList<QString>>("expected");
        QTest::newRow("quick") << QStringList{"P2", "", "", "", "", "", ""} << QList<QString>{"P2"};
        QTest::newRow("role") << QStringList{"", "", "", "", "", "", "4"} << QList<QString>{"P2"};
        QTest::newRow("all who hold rights") << QStringList{"", "", "", "", "", "", ""}
                                             << QList<QString>{"P1", "P2"};
        QTest::newRow("role 0 holds none") << QStringList{"P3", "", "", "", "", "", ""} << QList<QString>();
    }

    void searchByOtherFilters()
    {
        QFETCH(QStringList, args);
        QFETCH(QList<QString>, expected);
        StartWithCaches();
        OrvoClientTestAccess::PersonCache(client()) = {WithRights("P1", "FF00FF00:15:2"), WithRights("P2", "", "4"),
                                                       WithRights("P3", "", "0")};
        client().OnSearchRightByIdOrName(args[0], args[1], args[2], args[3], args[4], args[5], args[6]);
        QCOMPARE(OrvoClientTestAccess::RightIds(client()), expected);
    }

    void personsOfADoorsRolesByWholeCodes()
    {
        StartWithCaches();
        OrvoClientTestAccess::DeviceCache(client())[0].doors[2].ROLE_IDS = "11,4,";
        OrvoClientTestAccess::PersonCache(client()) = {WithRights("P1", "", "1"), WithRights("P11", "", "11"),
                                                       WithRights("P4", "", "4"), WithRights("P0", "", "")};
        QList<QString> byId;
        QCOMPARE(client().GetAccessRightPersonIDS("", "152", &byId), 2);
        QCOMPARE(byId, QList<QString>({"P11", "P4"}));
        QList<QString> byName;
        QCOMPARE(client().GetAccessRightPersonIDS("C", "", &byName), 2);
    }

    void refreshReadsTheRightsAndPagesThem()
    {
        std::vector<STAFF> persons;
        for (int i = 0; i < 5; ++i)
            QVERIFY(CDataBase::GetInstance()->AddStaff(Person(QString("P%1").arg(i), "Name", QString("C%1").arg(i))));
        m_db->AdminExec("UPDATE ACM_OWNER_EXIT SET DOOR_RIGHT_DOOR = '0100FFFF:15:12' WHERE OWNER_CODE IN "
                        "('P1', 'P2', 'P4')");
        StartWithCaches();
        window().ReloadPersons();
        OrvoClientTestAccess::PersonCache(client())[3].DOOR_RIGHT_DOOR = "stale";

        client().GetPageRecords(7, 2, 1);
        window().Forget();
        // The read runs on a thread of its own; the list changes when it is back.
        client().RefreshRightPage();
        QVERIFY(client().IsRightRefreshRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsRightRefreshRunning(), 20000);
        QCOMPARE(OrvoClientTestAccess::RightIds(client()), QList<QString>({"P1", "P2", "P4"}));
        QCOMPARE(OrvoClientTestAccess::PersonCache(client())[3].DOOR_RIGHT_DOOR, QString());
        QCOMPARE(window().Calls().first(), QString("ReInitStaffRightList()"));
        // The first page of two rows, the names decoded once and kept.
        const QList<QVariantList> rows = window().ArgsOf("AddStaffRightToList");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], QVariantList({"P1", "Name", "", "Day:A," + Tr("Default") + ":B", "", 0, 0}));
        QCOMPARE(OrvoClientTestAccess::PersonCache(client())[1].RIGHT_DOOR_NAMES, "Day:A," + Tr("Default") + ":B");
        QCOMPARE(window().CallsOf("SetListTotalNum"), QStringList{"SetListTotalNum(7, 3)"});

        // A read that fails keeps the list and says why.
        window().Forget();
        QCOMPARE(m_db->AdminExec("RENAME TABLE ACM_OWNER_EXIT TO ACM_OWNER_EXIT_AWAY"), QString());
        client().RefreshRightPage();
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsRightRefreshRunning(), 20000);
        m_db->AdminExec("RENAME TABLE ACM_OWNER_EXIT_AWAY TO ACM_OWNER_EXIT");
        QCOMPARE(OrvoClientTestAccess::RightIds(client()), QList<QString>({"P1", "P2", "P4"}));
        QCOMPARE(window().prompts().texts().size(), 1);
        QVERIFY(window().prompts().texts().value(0).startsWith(Tr("DB OPERATOR error:")));
        QVERIFY(window().CallsOf("ReInitStaffRightList").isEmpty());
    }

    // Changes that come while a read runs (commits one after another): the
    // list is read once more after it and ends as the database stands after
    // the last change, each read taken in whole. Changes that come while the
    // cached persons are copied for the read are found by that read.
    void refreshAskedForWhileOneRunsReadsAgain_data()
    {
        QTest::addColumn<bool>("bCopyInSlices");
        QTest::newRow("during the read") << false;
        QTest::newRow("during the copy") << true;
    }
    void refreshAskedForWhileOneRunsReadsAgain()
    {
        QFETCH(bool, bCopyInSlices);
        for (int i = 0; i < 4; ++i)
            QVERIFY(CDataBase::GetInstance()->AddStaff(Person(QString("P%1").arg(i), "Name", QString("C%1").arg(i))));
        StartWithCaches();
        window().ReloadPersons();
        QCOMPARE(OrvoClientTestAccess::RightIds(client()), QList<QString>());
        CopyInSlices(bCopyInSlices);
        client().RefreshRightPage();
        QVERIFY(client().IsRightRefreshRunning());
        QCOMPARE(OrvoClientTestAccess::RightListCopying(client()), bCopyInSlices);
        m_db->AdminExec("UPDATE ACM_OWNER_EXIT SET DOOR_RIGHT_DOOR = '0100FFFF:15:12' WHERE OWNER_CODE IN ('P1', 'P3')");
        client().RefreshRightPage();
        m_db->AdminExec("UPDATE ACM_OWNER_EXIT SET ROLE_CODE = 4, ROLE_TIME_ID = '0' WHERE OWNER_CODE = 'P0'");
        client().RefreshRightPage();
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsRightRefreshRunning(), 20000);
        QCOMPARE(OrvoClientTestAccess::RightIds(client()), QList<QString>({"P0", "P1", "P3"}));
        QCOMPARE(OrvoClientTestAccess::PersonCache(client())[0].ROLE_CODE, QString("4"));
        QCOMPARE(OrvoClientTestAccess::PersonCache(client())[3].DOOR_RIGHT_DOOR, QString("0100FFFF:15:12"));
        QCOMPARE(window().CallsOf("SetListTotalNum").last(), QString("SetListTotalNum(7, 3)"));
    }

    // The read is laid beside the cached persons as they stood when it began:
    // a person deleted or stored by the window meanwhile moves the others in
    // the cache, so the read is taken again rather than given to the wrong
    // persons (or to none past the cache's end, when the cache was emptied
    // without the count of its changes).
    // The same while the copy is taken: it begins again.
    void aPersonCacheChangedDuringTheReadIsReadAgain_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("bCopyInSlices");
        for (const bool bCopyInSlices : {false, true}) {
            const char* szWhen = bCopyInSlices ? ", during the copy" : "";
            QTest::addRow("a person deleted%s", szWhen) << 0 << bCopyInSlices;
            QTest::addRow("a person stored%s", szWhen) << 1 << bCopyInSlices;
            QTest::addRow("the cache emptied, not counted%s", szWhen) << 2 << bCopyInSlices;
        }
    }
    void aPersonCacheChangedDuringTheReadIsReadAgain()
    {
        QFETCH(int, change);
        QFETCH(bool, bCopyInSlices);
        for (int i = 0; i < 4; ++i)
            QVERIFY(CDataBase::GetInstance()->AddStaff(Person(QString("P%1").arg(i), "Name", QString("C%1").arg(i))));
        m_db->AdminExec("UPDATE ACM_OWNER_EXIT SET DOOR_RIGHT_DOOR = '0100FFFF:15:12' WHERE OWNER_CODE IN ('P1', 'P3')");
        StartWithCaches();
        window().ReloadPersons();
        m_db->AdminExec("UPDATE ACM_OWNER_EXIT SET DOOR_RIGHT_DOOR = '0100FFFF:15:3' WHERE OWNER_CODE = 'P2'");
        CopyInSlices(bCopyInSlices);
        client().RefreshRightPage();
        QVERIFY(client().IsRightRefreshRunning());
        QCOMPARE(OrvoClientTestAccess::RightListCopying(client()), bCopyInSlices);
        if (change == 0) {
            client().OnDeleteStaff("P0", true);
        } else if (change == 1) {
            const STAFF added = Person("A0", "Added", "CA0");
            QVERIFY(CDataBase::GetInstance()->AddStaff(added));
            client().AddStaffRecord(added, true, true, 0);
        } else {
            OrvoClientTestAccess::PersonCache(client()).clear();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsRightRefreshRunning(), 20000);
        QCOMPARE(OrvoClientTestAccess::RightIds(client()),
                 change == 2 ? QList<QString>() : QList<QString>({"P1", "P2", "P3"}));
        for (const STAFF& staff : OrvoClientTestAccess::PersonCache(client()))
            QCOMPARE(staff.DOOR_RIGHT_DOOR,
                     m_db->AdminValue("SELECT DOOR_RIGHT_DOOR FROM ACM_OWNER_EXIT WHERE OWNER_CODE = '" + staff.OWNER_CODE
                                      + "'"));
    }

    void aCountedRowStillShowsOnAFullPage()
    {
        StartWithCaches();
        OrvoClientTestAccess::PersonCache(client()) = {WithRights("P1", "0100FFFF:15:8"),
                                                       WithRights("P2", "0100FFFF:15:8"),
                                                       WithRights("P3", "0100FFFF:15:8")};
        client().OnSearchRightByIdOrName("", "", "", "", "", "", "");
        client().GetPageRecords(7, 2, 1);
        QCOMPARE(OrvoClientTestAccess::RightPage(client()).nRows, 2);
        window().Forget();
        STAFF extra = WithRights("P9", "0100FFFF:15:8");
        extra.RIGHT_DOOR_NAMES = "Day:A";
        client().AddStaffRightRow(extra, extra.RIGHT_DOOR_NAMES, true);
        client().AddStaffRightRow(extra, extra.RIGHT_DOOR_NAMES, true);
        // Up to the page size the row is shown; past it only counted.
        QCOMPARE(window().CallsOf("AddStaffRightToList").size(), 1);
        QCOMPARE(window().CallsOf("SetListTotalNumNoPageIndex"),
                 QStringList({"SetListTotalNumNoPageIndex(7, 4, 1)", "SetListTotalNumNoPageIndex(7, 5, 1)"}));
    }

    void splitRightDoorsKeepsTheDeviceListAndSkipsUnknownControllers()
    {
        StartWithCaches();
        DEVICE disabled = Controller(9, "127.0.0.9", {"X", "Y"});
        disabled.ENABLE = 0;
        OrvoClientTestAccess::DeviceCache(client()) = {Controller(20, "127.0.0.20", {"T"}), disabled,
                                                       Controller(3, "127.0.0.3", {"E", "F"})};
        OrvoClientTestAccess::ShowDevices(client());

        std::vector<ACCESSRIGHT> rights(4);
        rights[0].DEVICE_CODE = 3;
        rights[0].DOOR_CODE = 4;  // door 1
        rights[1].DEVICE_CODE = 7;  // not cached
        rights[1].DOOR_CODE = 15;
        rights[2].DEVICE_CODE = 9;  // not in service
        rights[2].DOOR_CODE = 15;
        rights[3].DEVICE_CODE = 20;
        rights[3].DOOR_CODE = 8;  // door 0
        std::vector<DEVICE_DOOR> selected, unselected;
        QCOMPARE(client().SplitRightDoors(rights, &selected, &unselected), 1);
        auto names = [](const std::vector<DEVICE_DOOR>& doors) {
            QStringList list;
            for (const DEVICE_DOOR& door : doors)
                list << door.DOOR_NAME;
            return list;
        };
        QCOMPARE(names(selected), QStringList({"F", "T"}));
        QCOMPARE(names(unselected), QStringList({"E"}));
        // The cache is in code order; the device list still names its controllers.
        QCOMPARE(OrvoClientTestAccess::DeviceCache(client())[0].DEVICE_CODE, 3);
        QCOMPARE(OrvoClientTestAccess::DevicesShown(client()), QList<int>({20, 9, 3}));
    }
};

QTEST_MAIN(TestRightList)
#include "tst_right_list.moc"
