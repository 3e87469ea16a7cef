// The controllers of the main window against the test server: adding them by
// hand, from the search and by import, changing and deleting them in step with
// the database and the controller manager, the checks and lookups, the device
// list and the door icons of the monitoring view by area.

#include "ClientHarness.h"
#include "DeviceMapKeys.h"
#include "DeviceOper.h"
#include "DeviceOperManager.h"
#include "SharedDbFixture.h"

#include <QHostAddress>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

#include <future>
#include <thread>

namespace {

// Addresses where nothing answers: a login there fails at once.
QString Nowhere(int nIndex)
{
    return QHostAddress(QHostAddress(QStringLiteral("127.250.0.2")).toIPv4Address() + quint32(nIndex)).toString();
}

// A controller of door type nType (1, 2 or 3) with its doors in the area.
DEVICE Controller(int nCode, int nType, const QString& strArea = QString(), int nIndex = -1)
{
    // Builds the controller in memory only; storing it and adding it to the window are separate
    // steps of the tests. Fields not set here keep the defaults of DEVICE, so a test that needs a
    // controller out of service sets ENABLE to 0 itself.
    DEVICE device;
    device.DEVICE_CODE = nCode;
    // A negative index derives the address from the code, so different codes get different
    // addresses. Passing an index breaks that link on purpose: code 13 with index 12 has the
    // address of controller 12.
    device.DEVICE_IP = Nowhere(nIndex < 0 ? nCode : nIndex);
    device.DEVICE_Type = nType;
    device.DEVICE_SN = QString("SN%1").arg(nCode);
    // Types 1, 2 and 3 have one, two and four doors; any other type would get four as well.
    const int nDoors = nType == 1 ? 1 : nType == 2 ? 2 : 4;
    QStringList names;
    for (int n = 0; n < nDoors; ++n) {
        DEVICE_DOOR door;
        door.DEVICE_CODE = nCode;
        // Door codes count from 0, so the second door of controller 12 is code 1, named "Door
        // 12-1". The door id texts used further down put this digit behind the controller's
        // number: "121".
        door.DOOR_CODE = n;
        door.DOOR_INDEX = n;
        door.DOOR_NAME = QString("Door %1-%2").arg(nCode).arg(n);
        door.AREANAME = strArea;
        // Each area is followed by a semicolon, the last one too, while the door names are joined
        // without one at the end. Two doors in Site\Hall give "Site\Hall;Site\Hall;" beside "Door
        // 12-0;Door 12-1", which is the form addingByHand() expects in the list row.
        device.DOOR_AREA_NAMES += strArea + ";";
        names << door.DOOR_NAME;
        device.doors.push_back(door);
    }
    device.CONTROL_DOORS = names.join(";");
    return device;
}

}  // namespace

// One test database serves the whole run, while the window and its page are built anew for each
// test. Tests drive the client, then compare four places: the client's cache, the manager's
// registered controllers and tasks, the calls the page received, and the database rows.
class TestDeviceRegister : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    // Built in init() and destroyed in cleanup(), or earlier by a test that closes the window
    // itself. The accessors below dereference it unchecked, so they may be used only while it
    // exists.
    std::unique_ptr<ClientHarness> m_harness;

    OrvoClient& client() { return *m_harness->client; }
    FakePageHost* page() { return m_harness->page(); }
    // A singleton reached without the harness. Tests note its task count before an action and look
    // only at the tasks from there on, instead of assuming that it starts empty.
    DeviceOperManager* manager() { return DeviceOperManager::Instance(); }
    // This is the window's live cache and not a copy: a reference to one of its entries may dangle
    // once a controller is added or removed.
    const std::vector<DEVICE>& devices() { return OrvoClientTestAccess::Devices(client()); }

    // Types of the tasks the manager took since nFrom.
    QList<int> TaskTypes(int nFrom)
    {
        // nFrom is the task count read before the action under test. With 4 tasks before and 6
        // after, the types of tasks 4 and 5 are returned; if nothing was queued, the list is
        // empty.
        QList<int> types;
        for (int n = nFrom; n < manager()->GetTaskCount(); ++n)
            types << manager()->GetTask(n).nTaskType;
        return types;
    }

    // The result covers what the page received since the last clearReceived(), written as call
    // text such as "SetListTotalNum(5, 1)". A test that counts calls therefore clears the page
    // after its preparations.
    QStringList Calls(const QString& strFunction) { return m_harness->CallsOf(strFunction); }

    // Reads on the test's own connection, so it shows what the client really committed and not
    // what the client believes it stored.
    QString DbValue(const QString& strSql) { return m_db->AdminValue(strSql); }

    // Controller 12 stored with a right of P1 (who holds one on 13 too), P1's
    // summary naming both, a role door and a pending change of P3; both
    // controllers in the window. Every delete of a controller row notes its
    // connection.
    QString StoreControllersWithRights()
    {
        // Returns an empty text on success and otherwise the reason, so callers compare the result
        // with QString(). Both controllers are added with login off, which registers them with the
        // manager but queues no task.
        const DEVICE device = Controller(12, 2);
        if (!CDataBase::GetInstance()->AddDevice(device) || !CDataBase::GetInstance()->AddDevice(Controller(13, 1))
            || !client().AddManualDevice(false, device, true, false)
            || !client().AddManualDevice(false, Controller(13, 1), true, false))
            return "the controllers were not added";
        // The table's name comes from the database object and is not fixed, hence the lookup and
        // the backticks around it.
        const QString strChange = "`" + CDataBase::GetInstance()->GetDeviceRightChangeTable() + "`";
        // The order matters. The tables are emptied first because init() clears only the
        // controllers and their doors, and leftover rows would spoil the counts of StoredOf12().
        // The trigger comes last, after its table exists. It runs inside the deleting connection,
        // so CONNECTION_ID() is that of whoever deletes. The summary must match the two rights:
        // door 3 of controller 12 with template 01FFFFFF reads "01FFFFFF:12:3". The first
        // statement that fails ends the loop with its error.
        for (const QString& strSql :
             {QString("DELETE FROM ACM_ACCESS_DEVICE_RIGHT"), QString("DELETE FROM ACM_OWNER_EXIT"),
              QString("DELETE FROM ACM_ACCESS_ROLE_DOOR"), "DELETE FROM " + strChange,
              QString("INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, "
                      "Oper_Type, RecNumber) VALUES ('P1', 3, 12, '01FFFFFF', 0, 1), ('P1', 1, 13, '02FFFFFF', 0, 1)"),
              QString("INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) VALUES "
                      "('P1', 0, '', '01FFFFFF:12:3,02FFFFFF:13:1')"),
              QString("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) VALUES "
                      "(0, 12, 3, 0)"),
              "INSERT INTO " + strChange + " (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type) "
                                           "VALUES ('P3', 8, 12, '01FFFFFF', 1)",
              QString("CREATE TABLE IF NOT EXISTS device_deleters (CONNECTION_ID bigint)"),
              QString("DELETE FROM device_deleters"), QString("DROP TRIGGER IF EXISTS note_device_delete"),
              QString("CREATE TRIGGER note_device_delete BEFORE DELETE ON ACM_DEV_CONTROL FOR EACH ROW "
                      "INSERT INTO device_deleters VALUES (CONNECTION_ID())")})
            if (const QString strError = m_db->AdminExec(strSql); !strError.isEmpty())
                return strError;
        // Adding the controllers drew list rows on the page; they are dropped so that later checks
        // see only what the delete sends.
        page()->clearReceived();
        return QString();
    }

    // What the database holds of controller 12, all of it or none.
    QStringList StoredOf12()
    {
        // The order of these six values is that of kAllOf12 and kNoneOf12 below; a value added
        // here needs its partner in both lists.
        return {DbValue("SELECT COUNT(*) FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = 12"),
                DbValue("SELECT COUNT(*) FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 12"),
                DbValue("SELECT COUNT(*) FROM ACM_ACCESS_DEVICE_RIGHT WHERE DEVICE_CODE = 12"),
                DbValue("SELECT COUNT(*) FROM ACM_ACCESS_ROLE_DOOR WHERE DEVICE_CODE = 12"),
                DbValue("SELECT COUNT(*) FROM `" + CDataBase::GetInstance()->GetDeviceRightChangeTable()
                        + "` WHERE DEVICE_CODE = 12"),
                DbValue("SELECT DOOR_RIGHT_DOOR FROM ACM_OWNER_EXIT WHERE OWNER_CODE = 'P1'")};
    }
    // One controller row, its two doors, one right, one role door, one pending change, and the
    // summary of P1 with the items of both controllers.
    const QStringList kAllOf12 = {"1", "2", "1", "1", "1", "01FFFFFF:12:3,02FFFFFF:13:1"};
    // P1 keeps the right on controller 13, so the summary is not emptied: only the item of
    // controller 12 goes, together with the comma that followed it.
    const QStringList kNoneOf12 = {"0", "0", "0", "0", "0", "02FFFFFF:13:1"};

    // Whether a statement of this database is at the delete of the pending
    // changes, the delete's last.
    bool DeleteAtItsLastStatement()
    {
        // The pattern has to match from the start of the statement, so this query, which contains
        // the same words but begins with SELECT, does not find itself. The % stands for the front
        // part of the table's name, and the condition on DB keeps statements in other databases
        // out. A failed query gives no "1" and so counts as not there yet.
        return DbValue("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND "
                       "INFO LIKE 'delete from `%_DEVICE_RIGHT_CHANGE` where DEVICE_CODE%'")
               == "1";
    }


private slots:
    void initTestCase()
    {
        // The user is set before any window is built, since init() starts each one with the
        // "autostart" argument. If the database did not start, nothing is written and the check at
        // the top of init() deals with it.
        if (m_db.Start("devregister"))
            m_db->SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "admin");
    }

    void cleanupTestCase()
    {
        // cleanup() has destroyed the last window by now, so nothing of the client is still
        // working with the database when it is released.
        m_db.Release();
        DestroyPageSingletons();
    }

    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        // The controllers go before the window is built, because the window reads its cache from
        // the database. Cleared afterwards, the rows of the previous test would still be in the
        // cache and checks such as "one controller after one add" would fail.
        QCOMPARE(m_db.Clear({"ACM_DEV_CONTROL", "ACM_DEV_DOOR"}), QString());
        m_harness = std::make_unique<ClientHarness>();
        m_harness->Build({"verko", "autostart"});
        QVERIFY(m_harness->LoadPage());
        QVERIFY(m_harness->Started());
        // Once stopped, the timer does not fire during the tests that run the event loop while
        // they wait. It is found by its object name and used without a check, so renaming it in
        // the client breaks every test here.
        client().findChild<QTimer*>("scriptQueueTimer")->stop();
        // Loading the page and starting up made calls of their own; without this they would be
        // counted among those of the test.
        page()->clearReceived();
    }

    void cleanup()
    {
        // The window goes first: closing it waits for a delete that is still running, so the
        // triggers are dropped when nothing uses them any more. For a test that has already closed
        // its window this does nothing.
        m_harness.reset();
        // The triggers are dropped here and not just in the tests that create them, since a failed
        // check leaves a test early. A door_refuses left behind, for example, would make every
        // later insert of a door fail.
        m_db->AdminExec("DROP TRIGGER IF EXISTS note_device_delete");
        m_db->AdminExec("DROP TRIGGER IF EXISTS change_slow");
        m_db->AdminExec("DROP TRIGGER IF EXISTS door_refuses");
    }

    void addingByHand_data()
    {
        // Qt Test runs addingByHand() once per row. The column names and types here have to match
        // the QFETCH lines there, or the run stops at the fetch.
        QTest::addColumn<int>("enable");
        QTest::addColumn<bool>("login");
        QTest::addColumn<bool>("clearCards");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QList<int>>("tasks");
        // The tasks are listed in the order they must be queued: login first, then the door
        // settings, then the clearing of cards.
        QTest::newRow("manual, cards cleared") << 1 << true << true << true
                                               << QList<int>{OPER_TASK_LOGIN, OPER_TASK_SET_DOOR_CFG, OPER_TASK_CLEAR_CARD};
        QTest::newRow("manual") << 1 << true << false << true << QList<int>{OPER_TASK_LOGIN, OPER_TASK_SET_DOOR_CFG};
        // Without login the controller is known to the manager but has no task. Many tests below
        // use this form to get a registered controller without any traffic.
        QTest::newRow("import: registered, not logged in") << 1 << false << false << true << QList<int>{};
        // ENABLE 0 outweighs both flags: although login and clearing are asked for, the controller
        // is neither registered nor given a task. It still enters the cache and the page's list,
        // as the common checks show.
        QTest::newRow("out of service") << 0 << true << true << false << QList<int>{};
    }

    void addingByHand()
    {
        QFETCH(int, enable);
        QFETCH(bool, login);
        QFETCH(bool, clearCards);
        QFETCH(bool, registered);
        QFETCH(QList<int>, tasks);
        DEVICE device = Controller(12, 2, "Site\\Hall");
        device.ENABLE = enable;
        // Taken before the add, so that the new tasks can be told from those already in the
        // manager.
        const int nTasksBefore = manager()->GetTaskCount();
        QVERIFY(client().AddManualDevice(clearCards, device, true, login));
        QCOMPARE(devices().size(), size_t(1));
        QCOMPARE(manager()->FindDevice(12) != nullptr, registered);
        QCOMPARE(TaskTypes(nTasksBefore), tasks);
        // The door settings come second, right after the login, hence the + 1. The parameter lists
        // the doors by their digits: "01F" for the two doors here, while the four doors in
        // changingAController() give "0123".
        if (tasks.contains(OPER_TASK_SET_DOOR_CFG))
            QCOMPARE(manager()->GetTask(nTasksBefore + 1).strParam1, QString("01F"));
        QCOMPARE(Calls("SetListTotalNum"), QStringList{"SetListTotalNum(5, 1)"});
        // The row shows the ENABLE value, so a controller out of service is listed too, only with
        // a 0 in that place.
        QCOMPARE(Calls("AddDevToList"), QStringList{QString("AddDevToList(12, SN12, %1, %2, Site\\Hall;Site\\Hall;, Door 12-0;Door 12-1)")
                                                        .arg(enable)
                                                        .arg(Nowhere(12))});
    }

    void repeatsAreRefused_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("addressIndex");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spelling");  // the second one's address as typed, if not as the first's
        // Both the address and the id are taken here, yet only the address is reported: it is
        // checked first, and the first finding ends the check.
        QTest::newRow("address and id") << 12 << 12 << "Device IP  cannot repeat!" << QString();
        QTest::newRow("address") << 13 << 12 << "Device IP  cannot repeat!" << QString();
        // Index 40 leads to an address nobody has, so the id alone is repeated.
        QTest::newRow("id") << 12 << 40 << "Device id  cannot repeat!" << QString();
        // One address however its parts are written.
        QTest::newRow("address with leading zeros") << 13 << 12 << "Device IP  cannot repeat!" << "127.250.000.014";
    }

    void repeatsAreRefused()
    {
        QFETCH(int, code);
        QFETCH(int, addressIndex);
        QFETCH(QString, text);
        QFETCH(QString, spelling);
        QVERIFY(client().AddManualDevice(false, Controller(12, 1), true, false));
        page()->clearReceived();
        DEVICE second = Controller(code, 1, QString(), addressIndex);
        if (!spelling.isEmpty())
            second.DEVICE_IP = spelling;
        // Login is asked for here, unlike for the first controller; the refusal has to come before
        // anything is cached or sent to the page.
        QVERIFY(!client().AddManualDevice(false, second, true, true));
        QCOMPARE(m_harness->prompts.texts(), QStringList{text});
        QCOMPARE(devices().size(), size_t(1));
        QVERIFY(page()->receivedText().isEmpty());
    }

    void aFullPageShowsTheLastPageInstead()
    {
        // Pretends that the page already shows as many rows as it can hold, so the next controller
        // no longer fits and the list has to be drawn again.
        OrvoClientTestAccess::SetPageRows(client(), OrvoClientTestAccess::RowsPerPage(client()));
        QVERIFY(client().AddManualDevice(false, Controller(12, 1), true, false));
        QCOMPARE(Calls("clearAllDevListItem"), QStringList{"clearAllDevListItem()"});
        // The last page, which holds the new controller, in place of the full one.
        const QStringList rows = Calls("AddDevToList");
        // last() must not be called on an empty list, so this check stays ahead of the next one.
        // There the comma after 12 keeps a controller such as 120 from matching.
        QVERIFY(!rows.isEmpty());
        QVERIFY(rows.last().startsWith("AddDevToList(12, "));
    }

    // Each added controller is handed to the manager while it is the last of
    // the window's controllers; the manager copies what it needs, so the first
    // one's entry still holds its own address and doors once many more have
    // moved the window's list in memory.
    void controllersAddedOneAfterAnotherKeepTheirOwnEntries()
    {
        // The types rotate through 2, 3 and 1, so neighbouring entries differ in their number of
        // doors as well as in address and name. An entry that pointed at its neighbour's memory
        // would show up in one of the comparisons.
        for (int nCode = 1; nCode <= 40; ++nCode)
            QVERIFY(client().AddManualDevice(false, Controller(nCode, 1 + nCode % 3), true, false));
        for (const DEVICE& device : devices()) {
            const DeviceOper* pOper = manager()->FindDevice(device.DEVICE_CODE);
            // Without this check a missing entry would be dereferenced in the next line.
            QVERIFY(pOper);
            QCOMPARE(pOper->GetDeviceIP(), device.DEVICE_IP);
            QCOMPARE(pOper->GetDeviceMapValue(DeviceMapKeys::deviceID), QString::number(device.DEVICE_CODE));
            QCOMPARE(pOper->GetDeviceMapValue(DeviceMapKeys::door1NAME), device.doors.front().DOOR_NAME);
        }
    }

    // The list drawn before the page measured itself is drawn again with the
    // page's rows per page: 20 controllers on a page of 17 rows are 17 rows
    // on page 1 of 2, not 20.
    void theListFollowsThePageRowsPerPage()
    {
        for (int nCode = 1; nCode <= 20; ++nCode)
            QVERIFY(client().AddManualDevice(false, Controller(nCode, 1), true, false));
        client().RefreshDevicePage();
        // Before the page has reported its size the client works with 20 rows, so all 20
        // controllers fit on one page at first.
        QCOMPARE(OrvoClientTestAccess::RowsPerPage(client()), 20);
        page()->clearReceived();

        // The page reports 17 rows: the list is cleared once and rows 1 to 17 are drawn, with the
        // total still 20 and page 1 current.
        client().OnSetOnePageCounts(17, 0);
        QCOMPARE(Calls("clearAllDevListItem").size(), 1);
        QCOMPARE(Calls("AddDevToList").size(), 17);
        QCOMPARE(Calls("SetListTotalNumNoPageIndex"), QStringList{"SetListTotalNumNoPageIndex(5, 20, 1)"});
        // Page 2 of 17 rows, then a page of 8 rows: the page that holds its first row.
        client().GetPageRecords(5, 17, 2);
        page()->clearReceived();
        // Page 2 of 17 rows starts with the 18th controller. With 8 rows a page, the pages hold 1
        // to 8, 9 to 16 and 17 to 20, so the 18th is on page 3, which has 4 rows.
        client().OnSetOnePageCounts(8, 0);
        QCOMPARE(Calls("AddDevToList").size(), 4);
        QCOMPARE(Calls("SetListTotalNumNoPageIndex"), QStringList{"SetListTotalNumNoPageIndex(5, 20, 3)"});
        // The same count again draws nothing.
        page()->clearReceived();
        client().OnSetOnePageCounts(8, 0);
        QVERIFY(page()->receivedText().isEmpty());
    }

    void aFoundControllerGetsItsDoors_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("doors");
        QTest::addColumn<QStringList>("readers");
        // The door names begin with the controller's number, which is 1 because the database is
        // empty. A single door gets no number of its own: "1_Door" and not "1_Door_1".
        QTest::newRow("one door") << 1 << "1_Door" << QStringList{"In/Out"};
        QTest::newRow("two doors") << 2 << "1_Door_1;1_Door_2" << QStringList{"In/Out", "In/Out"};
        // Doors of a four-door controller have an entry reader and no exit reader, so the text
        // compared ends after the slash.
        QTest::newRow("four doors") << 3 << "1_Door_1;1_Door_2;1_Door_3;1_Door_4"
                                    << QStringList{"In/", "In/", "In/", "In/"};
    }

    void aFoundControllerGetsItsDoors()
    {
        QFETCH(int, type);
        QFETCH(QString, doors);
        QFETCH(QStringList, readers);
        DEVICE found;
        // Only the address and the type are filled in, as for a controller that was just found;
        // its number, its doors and their readers all have to come from AddSearchedDevices().
        found.DEVICE_IP = Nowhere(1);
        found.DEVICE_Type = type;
        QVERIFY(client().AddSearchedDevices(found));
        QCOMPARE(devices().size(), size_t(1));
        const DEVICE& added = devices().front();
        QCOMPARE(added.DEVICE_CODE, 1);
        QCOMPARE(added.CONTROL_DOORS, doors);
        QStringList got;
        for (const DEVICE_DOOR& door : added.doors)
            got << door.IN_READER_NAME + "/" + door.OUT_READER_NAME;
        QCOMPARE(got, readers);
        // The exit reader is switched off on the four-door type only; the last door stands for the
        // others here.
        QCOMPARE(added.doors.back().OUT_READER_ENABLE, type == 3 ? 0 : 1);
        // Unlike the tests that add by hand, nothing was stored beforehand: these door rows were
        // written by AddSearchedDevices() itself.
        QCOMPARE(DbValue("SELECT COUNT(*) FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 1"), QString::number(readers.size()));
        // All doors of the controller go to the page in a single call, whatever their number.
        QCOMPARE(Calls("AddOrUpdatedoorIconEx").size(), 1);
    }

    // A found controller takes its number from the database: controllers
    // another client stored after this window read its cache take none of it
    // (they would refuse every add until a restart), nor does a number cached
    // here that another client has freed.
    void aFoundControllerTakesTheNextFreeNumber_data()
    {
        QTest::addColumn<QList<int>>("stored");  // stored by another client, unknown here
        QTest::addColumn<QList<int>>("cached");
        QTest::addColumn<QList<int>>("freed");  // cached here, deleted by another client
        QTest::addColumn<int>("number");
        // The expected number is one above the largest found in the database or in the cache; gaps
        // are not filled.
        QTest::newRow("a new site") << QList<int>{} << QList<int>{} << QList<int>{} << 1;
        QTest::newRow("another client's controller") << QList<int>{1} << QList<int>{} << QList<int>{} << 2;
        // The database's largest is 7 and the cache's is 2, so the result is 8, although 3 to 6
        // are unused.
        QTest::newRow("another client's above this window's") << QList<int>{7} << QList<int>{1, 2} << QList<int>{}
                                                              << 8;
        // After the delete the database's largest is 1, which alone would give 2. The cache still
        // holds 4, so the result is 5 and the cached controller is not given a double.
        QTest::newRow("this window's largest freed elsewhere") << QList<int>{} << QList<int>{1, 4} << QList<int>{4}
                                                               << 5;
    }

    void aFoundControllerTakesTheNextFreeNumber()
    {
        QFETCH(QList<int>, stored);
        QFETCH(QList<int>, cached);
        QFETCH(QList<int>, freed);
        QFETCH(int, number);
        // The cached controllers are stored as well, as they would be at a real site; those in
        // "stored" alone stay unknown to the window.
        for (const int nCode : stored + cached)
            QVERIFY(CDataBase::GetInstance()->AddDevice(Controller(nCode, 1)));
        for (const int nCode : cached)
            QVERIFY(client().AddManualDevice(false, Controller(nCode, 1), true, false));
        // The row is deleted on the test's own connection, behind the window's back, so the cache
        // keeps the controller.
        for (const int nCode : freed)
            QCOMPARE(m_db->AdminExec(QString("DELETE FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = %1").arg(nCode)),
                     QString());
        DEVICE found;
        // Index 20 belongs to none of the controllers in the rows, so a repeated address cannot be
        // what refuses the add.
        found.DEVICE_IP = Nowhere(20);
        found.DEVICE_Type = 2;
        QVERIFY(client().AddSearchedDevices(found));
        // A refusal would show up as a prompt; its text is put into the failure message, since the
        // prompt itself is not visible in a test run.
        QVERIFY2(m_harness->prompts.boxes.isEmpty(), qPrintable(m_harness->prompts.texts().join(" / ")));
        // The database, the cache and the manager's copy hold it under that
        // number, its doors named after it.
        const QString strDoors = QString("%1_Door_1;%1_Door_2").arg(number);
        QCOMPARE(DbValue(QString("SELECT CONCAT(DEVICE_IP, '/', CONTROL_DOORS) FROM ACM_DEV_CONTROL "
                                 "WHERE DEVICE_CODE = %1").arg(number)),
                 found.DEVICE_IP + "/" + strDoors);
        // The order has to be given: without ORDER BY the database may join the names in any order
        // and the comparison would fail now and then.
        QCOMPARE(DbValue(QString("SELECT GROUP_CONCAT(DOOR_NAME ORDER BY DOOR_CODE SEPARATOR ';') FROM ACM_DEV_DOOR "
                                 "WHERE DEVICE_CODE = %1").arg(number)),
                 strDoors);
        const DEVICE& added = devices().back();
        QCOMPARE(added.DEVICE_CODE, number);
        QCOMPARE(added.CONTROL_DOORS, strDoors);
        // The number is chosen late, so it has to reach the doors too, and not just the controller
        // and its names.
        QCOMPARE(added.doors.front().DEVICE_CODE, number);
        QVERIFY(manager()->FindDevice(number));
        QCOMPARE(manager()->FindDevice(number)->GetDeviceIP(), found.DEVICE_IP);
        // The page was not cleared since init(), so the rows of the cached controllers count too:
        // two cached ones and the found one make three. Those stored elsewhere draw no row.
        QCOMPARE(Calls("AddDevToList").size(), cached.size() + 1);
    }

    void aFoundControllerTheDatabaseRefusesIsNotKept()
    {
        // The controller's own row can be written while its door is refused, which is the case
        // that would leave half a controller behind. The text given to SIGNAL comes back in the
        // prompt, which proves that this error is the one reported.
        QCOMPARE(m_db->AdminExec("CREATE TRIGGER door_refuses BEFORE INSERT ON ACM_DEV_DOOR FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'door refused'"),
                 QString());
        DEVICE found;
        found.DEVICE_IP = Nowhere(1);
        found.DEVICE_Type = 1;
        QVERIFY(!client().AddSearchedDevices(found));
        QCOMPARE(m_harness->prompts.boxes.size(), 1);
        QVERIFY2(m_harness->prompts.boxes[0].strText.startsWith("DB OPERATOR error:door refused"),
                 qPrintable(m_harness->prompts.boxes[0].strText));
        // No controller row may remain without its doors.
        QCOMPARE(DbValue("SELECT COUNT(*) FROM ACM_DEV_CONTROL"), QString("0"));
        QVERIFY(devices().empty());
        // 1 is the number the controller would have received in the empty database.
        QVERIFY(!manager()->FindDevice(1));
        QVERIFY(Calls("AddDevToList").isEmpty());
    }

    void changingAController_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("relogin");
        // A memo does not concern the connection, so the login stays as it is, whereas a new
        // password makes it invalid.
        QTest::newRow("memo only") << "Front desk" << QString() << false;
        QTest::newRow("password") << QString() << "other-pw" << true;
    }

    void changingAController()
    {
        QFETCH(QString, memo);
        QFETCH(QString, password);
        QFETCH(bool, relogin);
        QVERIFY(client().AddManualDevice(false, Controller(12, 2), true, false));
        QVERIFY(client().AddManualDevice(false, Controller(13, 1), true, false));
        // Stands in for what a controller would have reported: a state on its second door and a
        // login. Nothing answers at the test addresses, so the values are planted in the cache.
        OrvoClientTestAccess::DeviceCache(client())[0].doors[1].DOOR_STATE = 0x17;
        OrvoClientTestAccess::DeviceCache(client())[0].LOGIN_ID = 5;
        // The same controller comes back as type 3, with four doors in place of two. New doors 2
        // and 3 have no old counterpart and take over the state of the old door 1, which is the
        // 0x17 checked below.
        DEVICE changed = Controller(12, 3);
        if (!memo.isEmpty())
            changed.DEVICE_Memo = memo;
        if (!password.isEmpty())
            changed.DEVICE_LOGIN_PWD = password;
        // The changed controller carries the current login, so a 0 found afterwards was set by
        // ModifyDevice() and not by the test.
        changed.LOGIN_ID = 5;
        page()->clearReceived();
        const int nTasksBefore = manager()->GetTaskCount();
        client().ModifyDevice(false, changed);

        // Same place in the cache; the new doors keep what the controller
        // reported of the old ones, beyond them that of the last.
        QCOMPARE(devices().size(), size_t(2));
        QCOMPARE(devices()[0].DEVICE_CODE, 12);
        QCOMPARE(devices()[0].doors.size(), size_t(4));
        QCOMPARE(devices()[0].doors[3].DOOR_STATE, 0x17);
        QCOMPARE(devices()[0].LOGIN_ID, relogin ? 0 : 5);
        // The door settings are queued for either change; the login comes ahead of them only when
        // it is needed.
        const QList<int> expected = relogin ? QList<int>{OPER_TASK_LOGIN, OPER_TASK_SET_DOOR_CFG}
                                            : QList<int>{OPER_TASK_SET_DOOR_CFG};
        QCOMPARE(TaskTypes(nTasksBefore), expected);
        QCOMPARE(manager()->GetTask(manager()->GetTaskCount() - 1).strParam1, QString("0123"));
        QCOMPARE(Calls("ChangeDevToList").size(), 1);
        // The shown list holds pointers into the cache, so the change has to leave the entry where
        // it was or renew the pointer. With an empty list, value(0) gives null and the comparison
        // fails without a crash.
        QCOMPARE(OrvoClientTestAccess::ShownDevices(client()).value(0), &OrvoClientTestAccess::DeviceCache(client())[0]);
    }

    // The delete runs on a connection of its own while the window stays live;
    // until it committed, the controller stays in the manager, the cache and
    // the page, and is neither deleted again nor changed.
    void deletingAController()
    {
        QCOMPARE(StoreControllersWithRights(), QString());
        // The connection of the window's own database object, to be compared later with the one
        // the trigger noted.
        const QString strWindow = CDataBase::GetInstance()->QueryFirstValue("SELECT CONNECTION_ID()", 0);
        QVERIFY(!strWindow.isEmpty());
        const QString strChange = "`" + CDataBase::GetInstance()->GetDeviceRightChangeTable() + "`";
        // The test's own connection holds P3's pending change: the delete
        // waits for it before its commit.
        QCOMPARE(m_db->AdminExec("START TRANSACTION"), QString());
        // FOR UPDATE locks the row until the transaction ends. The delete of the pending changes
        // is the last statement before the commit, so the client stops there with all its other
        // deletes done but not committed, which gives the test time to look.
        QCOMPARE(m_db->AdminValue("SELECT OWNER_CODE FROM " + strChange + " WHERE DEVICE_CODE = 12 FOR UPDATE"),
                 QString("P3"));

        client().OnDeleteDev("12");
        QVERIFY(client().IsDeviceDeleting(12));
        // The macro runs the event loop while it waits, so the window keeps working as it would
        // for a user.
        QTRY_VERIFY_WITH_TIMEOUT(DeleteAtItsLastStatement(), 20000);
        QCOMPARE(devices().size(), size_t(2));
        QVERIFY(manager()->FindDevice(12));
        QCOMPARE(OrvoClientTestAccess::ShownDevices(client()).size(), 2);
        QVERIFY(Calls("DeleteRepeatAndDoorLoack").isEmpty());
        // Neither a second delete nor a change while it runs; another
        // controller is changed as ever.
        client().OnDeleteDev("12");
        client().IsWorkDevice("12", 0);
        client().OnModifyDev(Nowhere(12));
        client().OnClickModifyIp("12");
        // One prompt for each of the four calls above, however the controller was named: by id or,
        // in OnModifyDev(), by address.
        QCOMPARE(m_harness->prompts.texts(), QStringList(4, "The controller is being deleted."));
        client().IsWorkDevice("13", 0);
        // The change to controller 13 reaches the database while the delete of 12 is still
        // waiting, so the window does not depend on it.
        QCOMPARE(DbValue("SELECT ENABLE FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = 13"), QString("0"));
        // The rows of the other tables are already deleted in the waiting transaction, but before
        // its commit other connections still see all of them.
        QCOMPARE(StoredOf12(), kAllOf12);

        // Ends the transaction and with it the lock, so the delete can finish and commit.
        QCOMPARE(m_db->AdminExec("ROLLBACK"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsDeviceDeleting(12), 20000);
        QCOMPARE(StoredOf12(), kNoneOf12);
        // The trigger wrote one line per deleted controller row. One single connection, different
        // from the window's, shows that the delete ran apart from it.
        const QStringList deleters = m_db->AdminColumn("SELECT DISTINCT CONNECTION_ID FROM device_deleters");
        QCOMPARE(deleters.size(), 1);
        QVERIFY2(deleters[0] != strWindow, qPrintable(strWindow));
        QCOMPARE(devices().size(), size_t(1));
        QVERIFY(!manager()->FindDevice(12));
        // The 32 characters compared end after the new total of 1; the page number behind it is
        // left open.
        QCOMPARE(Calls("SetListTotalNumNoPageIndex").value(0).left(32), QString("SetListTotalNumNoPageIndex(5, 1,"));
        QCOMPARE(Calls("DeleteRepeatAndDoorLoack"), QStringList{"DeleteRepeatAndDoorLoack(12)"});
        QCOMPARE(OrvoClientTestAccess::ShownDevices(client()).size(), 1);
        // Still the four prompts from before: a delete that succeeds shows none.
        QCOMPARE(m_harness->prompts.boxes.size(), 4);
        // Gone, it can be deleted again: the page is told at once.
        page()->clearReceived();
        client().OnDeleteDev("12");
        QVERIFY(!client().IsDeviceDeleting(12));
        QCOMPARE(Calls("DeleteRepeatAndDoorLoack"), QStringList{"DeleteRepeatAndDoorLoack(12)"});
    }

    void aRefusedDeleteChangesNothingAndIsToldOnce()
    {
        QCOMPARE(StoreControllersWithRights(), QString());
        // With the door table gone under its name, the delete fails partway through its
        // statements.
        QCOMPARE(m_db->AdminExec("RENAME TABLE ACM_DEV_DOOR TO ACM_DEV_DOOR_AWAY"), QString());
        client().OnDeleteDev("12");
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsDeviceDeleting(12), 20000);
        // Renamed back before the database is read, as StoredOf12() counts the doors too.
        QCOMPARE(m_db->AdminExec("RENAME TABLE ACM_DEV_DOOR_AWAY TO ACM_DEV_DOOR"), QString());
        QCOMPARE(m_harness->prompts.boxes.size(), 1);
        QVERIFY2(m_harness->prompts.boxes[0].strText.startsWith("DB OPERATOR error:"),
                 qPrintable(m_harness->prompts.boxes[0].strText));
        // Whatever the delete had removed before it failed has to be rolled back, the item in P1's
        // summary included.
        QCOMPARE(StoredOf12(), kAllOf12);
        QCOMPARE(devices().size(), size_t(2));
        QVERIFY(manager()->FindDevice(12));
        QVERIFY2(page()->receivedText().isEmpty(), qPrintable(page()->receivedText().join(" / ")));

        // A change asked for after the refusal is made.
        client().IsWorkDevice("12", 0);
        // The refusal must also lift the mark of a running delete; otherwise this change would be
        // turned away with a prompt and the value would stay 1.
        QCOMPARE(DbValue("SELECT ENABLE FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = 12"), QString("0"));
        QCOMPARE(m_harness->prompts.boxes.size(), 1);
    }

    // A window that closes while a delete runs waits for it: the database
    // holds all of the controller or none of it, never a part.
    void aWindowClosedDuringTheDeleteLeavesTheDatabaseWhole()
    {
        QCOMPARE(StoreControllersWithRights(), QString());
        const QString strChange = "`" + CDataBase::GetInstance()->GetDeviceRightChangeTable() + "`";
        const QString strDb = DbValue("SELECT DATABASE()");
        // Another connection holds P3's pending change; the delete waits for
        // it at its last statement, and once it has it, that statement is
        // slow: the window closes while it runs.
        QCOMPARE(m_db->AdminExec("DROP TRIGGER IF EXISTS change_slow"), QString());
        // The trigger sleeps once per deleted row. Controller 12 has one pending change, so the
        // last statement takes about three seconds after it gets the lock.
        QCOMPARE(m_db->AdminExec("CREATE TRIGGER change_slow BEFORE DELETE ON " + strChange
                                 + " FOR EACH ROW DO SLEEP(3)"),
                 QString());
        // Two signals between the threads: "locked" tells this one whether the row is held, and
        // "release" tells the holder to let go.
        std::promise<bool> locked;
        std::promise<void> release;
        // The texts are copied into the thread, whereas "locked" is used by reference and has to
        // outlive it, which the join() below makes sure of.
        std::thread holder([server = m_db->server, strDb, strChange, &locked, go = release.get_future()] {
            {
                // Qt allows a database connection to be used only in the thread that opened it, so
                // it is opened in here. The inner block ends the query and the connection object
                // before removeDatabase(), which needs both gone.
                QSqlDatabase db = TestServerConnection(server, "change_holder");
                QSqlQuery query(db);
                // The statements stop at the first that fails and false is passed on, so the main
                // thread never waits for an answer that does not come.
                locked.set_value(query.exec("USE `" + strDb + "`") && query.exec("START TRANSACTION")
                                 && query.exec("SELECT * FROM " + strChange + " WHERE DEVICE_CODE = 12 FOR UPDATE"));
                go.wait();
                query.exec("ROLLBACK");
            }
            QSqlDatabase::removeDatabase("change_holder");
        });
        // Returns once the row is locked or the attempt has failed. The delete must not start
        // earlier, or it could pass its last statement before the lock is there.
        const bool bLocked = locked.get_future().get();
        bool bWaiting = false;
        // No QVERIFY stands between here and the join(): it would leave the method on failure, and
        // destroying a thread that was not joined ends the whole program. The results are kept in
        // two flags and checked at the end.
        if (bLocked) {
            client().OnDeleteDev("12");
            bWaiting = QTest::qWaitFor([this] { return DeleteAtItsLastStatement(); }, 20000);
        }
        // Given in every case, even when nothing was locked, because the holder waits for it and
        // join() would hang without it.
        release.set_value();
        // The delete now has the lock and is inside the slow trigger, so the window is destroyed
        // in the middle of the statement.
        m_harness.reset();
        // Read before anything else can end the delete: the window waited for it.
        const QStringList stored = StoredOf12();
        holder.join();
        QCOMPARE(m_db->AdminExec("DROP TRIGGER change_slow"), QString());
        QVERIFY(bLocked);
        QVERIFY(bWaiting);
        QCOMPARE(stored, kNoneOf12);
    }

    void checksAndLookups()
    {
        // Without any controller the numbering begins at 1.
        QCOMPARE(client().GetNextDeviceID(), 1);
        QVERIFY(client().AddManualDevice(false, Controller(9, 2), true, false));
        QVERIFY(client().AddManualDevice(false, Controller(4, 1), true, false));
        // One above the largest, whatever the order of adding: 9 and 4 give 10 and not 5.
        QCOMPARE(client().GetNextDeviceID(), 10);
        // An unknown id does not fail; it gives a controller with code 1, which is not in the
        // cache here. A caller that must know whether the controller exists needs
        // FindDeviceByID(), which gives null.
        QCOMPARE(client().GetDeviceByID(77).DEVICE_CODE, 1);
        QCOMPARE(client().GetDeviceByID(4).DEVICE_IP, Nowhere(4));
        QVERIFY(!client().FindDeviceByID("  "));
        QVERIFY(!client().FindDeviceByID("abc"));
        QCOMPARE(client().FindDeviceByID("9")->DEVICE_CODE, 9);
        QVERIFY(!client().FindDoorByName(" "));
        // Names are compared exactly: the space at the end is not trimmed away, so nothing is
        // found.
        QVERIFY(!client().FindDoorByName("Door 9-1 "));
        QCOMPARE(client().FindDoorByName("Door 9-1")->DOOR_CODE, 1);

        // Changing a controller never repeats its own id.
        QVERIFY(client().CheckDevIsOK(Controller(9, 2), true));
        // The last argument tells a change from an add. As an add, the id 9 is a repeat even
        // though the address with index 50 is free.
        QVERIFY(!client().CheckDevIsOK(Controller(9, 2, QString(), 50), false));
        // As a change the own id is accepted, but the address is that of controller 4.
        QVERIFY(!client().CheckDevIsOK(Controller(9, 2, QString(), 4), true));
        QString strMessage = "untouched";
        // When nothing repeats, the message is left as the caller had it; it is written only on a
        // refusal.
        QVERIFY(client().CheckDevIPRepeat(9, Nowhere(9), strMessage, true));
        QCOMPARE(strMessage, QString("untouched"));
        QVERIFY(!client().CheckDevIPRepeat(9, Nowhere(4), strMessage, true));
        QCOMPARE(strMessage, QString("Device IP  cannot repeat!"));
        QVERIFY(!client().CheckDevIPRepeat(9, "127.250.000.006", strMessage, false));
        // Four checks were refused but three prompts are expected: one of the two refused
        // CheckDevIPRepeat() calls shows no prompt.
        QCOMPARE(m_harness->prompts.texts(),
                 (QStringList{"Device id  cannot repeat!", "Device IP  cannot repeat!", "Device IP  cannot repeat!"}));
    }

    void parseDoorIdList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("parsed");  // "<device>:<doors>" in id order
        // The last digit of an item is the door and the digits before it are the controller, so
        // "120" is door 0 of controller 12. Both doors of 12 are gathered under one key.
        QTest::newRow("doors of two controllers") << "120=130=121=" << false << "12:0,1 13:0";
        // An item counts only when "=" closes it, so the trailing 13 is dropped.
        QTest::newRow("text after the last item") << "120=13" << false << "12:0";
        QTest::newRow("empty items") << "==120==" << false << "12:0";
        // Text that is no number is not skipped: it yields door 0 of controller 0, an id no
        // controller here has.
        QTest::newRow("no number") << "ab=" << false << "0:0";
        // Read as hexadecimal, "1f" is controller 31 and the last digit is door 3.
        QTest::newRow("hex") << "1f3=" << true << "31:3";
        QTest::newRow("nothing") << "" << false << "";
    }

    void parseDoorIdList()
    {
        QFETCH(QString, text);
        QFETCH(bool, hex);
        QFETCH(QString, parsed);
        // QMap keeps its keys sorted, which is why the result comes out in id order however the
        // text was arranged.
        QMap<int, QList<int>> map;
        OrvoClient::ParseDoorIdList(text, &map, hex);
        QStringList got;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            QStringList doors;
            for (int nDoor : it.value())
                doors << QString::number(nDoor);
            got << QString("%1:%2").arg(it.key()).arg(doors.join(','));
        }
        QCOMPARE(got.join(' '), parsed);
    }

    // The editor of anti-passback and interlock: the controllers it lists, the
    // door flags in the cache, the tasks queued and what the page is told, in
    // full however long the door names. Anti-passback is taken (stored,
    // cached, shown) only once the controller answered that it took it.
    void antiPassbackAndInterlock()
    {
        DEVICE four = Controller(13, 3);
        // 159 characters with quotes among them, longer than the 100 kept for the database below
        // and awkward to pass in a script call.
        four.doors[0].DOOR_NAME = QString(150, QChar('N')) + " 'quoted'";
        for (const DEVICE& device : {Controller(12, 2), four, Controller(14, 1)}) {
            // Stored with the names a door row takes: the long one is for the page.
            DEVICE stored = device;
            for (DEVICE_DOOR& door : stored.doors)
                door.DOOR_NAME = door.DOOR_NAME.left(100);
            QVERIFY(CDataBase::GetInstance()->AddDevice(stored));
            QVERIFY(client().AddManualDevice(false, device, true, false));
        }
        // Plays the controller's success message for an anti-passback task, as no real one
        // answers. The first parameter repeats the one of the task: "3" for the pair set, empty
        // for clearing.
        const auto answer = [this](int nCode, const QString& strFirst) {
            OrvoClientTestAccess::DeviceResult(client(), Nowhere(nCode), OPER_MSG_SUCCESS, strFirst,
                                               OPER_TASK_SET_REPEAT_ENTER);
        };
        // Joins the stored flags in door order, so "0011" means that the third and fourth doors
        // are set.
        const auto stored = [this](int nCode) {
            return DbValue(QString("SELECT GROUP_CONCAT(REPEAT_ENTER ORDER BY DOOR_CODE SEPARATOR '') FROM "
                                   "ACM_DEV_DOOR WHERE DEVICE_CODE = %1").arg(nCode));
        };
        // The same text from the cache, for interlock or anti-passback. nIndex is the position in
        // the cache and not the controller's number: 0 is 12, 1 is 13.
        const auto flags = [this](int nIndex, bool bLock) {
            QString strFlags;
            for (const DEVICE_DOOR& door : devices().at(size_t(nIndex)).doors)
                strFlags += QString::number(bLock ? door.DOOR_LOCK : door.REPEAT_ENTER);
            return strFlags;
        };
        // Gives type and parameters in one text, with empty parameters kept as empty places. In
        // the expected texts 27 marks an anti-passback task and 28 one for interlock.
        const auto task = [this](int n) {
            const DEVICE_TASK t = manager()->GetTask(n);
            return QStringList{QString::number(t.nTaskType), t.strParam1, t.strParam2, t.strParam3}.join('|');
        };
        page()->clearReceived();
        client().GetUnQianhuiDev(true);
        QCOMPARE(Calls("InitQianhuiDevName").size(), 3);
        QVERIFY(Calls("AddOrUpdateDoorLock").isEmpty());
        // The interlock list leaves out controller 14, which has a single door; the anti-passback
        // list above has all three.
        client().GetUnQianhuiDev(false);
        QCOMPARE(Calls("InitDoorLockDevName"), QStringList({"InitDoorLockDevName(" + Nowhere(12) + ", 12)",
                                                            "InitDoorLockDevName(" + Nowhere(13) + ", 13)"}));
        QCOMPARE(Calls("AddOrUpdateDoorLock"), QStringList({"AddOrUpdateDoorLock(1)"}));

        // Anti-passback on the second pair of a four-door controller: nothing
        // changes before the controller took it.
        int nFrom = manager()->GetTaskCount();
        client().UploadRepeatenterCfg("13", "3", "4", 1);
        QCOMPARE(task(nFrom), QString("27|3|4|"));
        QCOMPARE(flags(1, false), QString("0000"));
        QVERIFY(Calls("changeRepeatEnterUseIcon").isEmpty());
        // Only this answer moves the flags; the checks before it prove that the queued task alone
        // changed neither cache nor page.
        answer(13, "3");
        QCOMPARE(flags(1, false), QString("0011"));
        QCOMPARE(stored(13), QString("0011"));
        QCOMPARE(Calls("changeRepeatEnterUseIcon"), QStringList({"changeRepeatEnterUseIcon(" + Nowhere(13) + ", 1)"}));
        client().GetUnQianhuiDoors("13");
        nFrom = manager()->GetTaskCount();
        // This call names the controller by its address, not its id. On two doors the same pair, 3
        // and 4, marks the second door alone, where on four doors it marks the third and fourth.
        client().UseRepeatEnterCfg(1, Nowhere(12), "3");
        QCOMPARE(task(nFrom), QString("27|3|4|"));
        answer(12, "3");
        QCOMPARE(flags(0, false), QString("01"));
        QCOMPARE(stored(12), QString("01"));
        client().GetUnQianhuiDoors("12");
        client().GetUnQianhuiDoors("14");
        // Covers the three requests made above, in the order 13, 12, 14.
        QCOMPARE(Calls("InitQianhuiDoorName"), QStringList({"InitQianhuiDoorName(4, 2)", "InitQianhuiDoorName(4, 2)",
                                                            "InitQianhuiDoorName(2, 0)"}));
        // Clearing two controllers by their doors: one task each, in id order.
        nFrom = manager()->GetTaskCount();
        // Two doors of controller 13 and one of 12 are named, yet one task per controller is
        // enough, since empty parameters clear the whole controller.
        client().DeleteRepeatenter("130=131=120=");
        QCOMPARE(QStringList({task(nFrom), task(nFrom + 1)}), QStringList({"27|||", "27|||"}));
        QCOMPARE(manager()->GetTaskCount(), nFrom + 2);
        answer(12, QString());
        answer(13, QString());
        QCOMPARE(flags(0, false) + flags(1, false), QString("000000"));
        QCOMPARE(stored(12) + stored(13), QString("000000"));

        // Interlock of doors 3 and 4 (as the page sends it), then switched off
        // by the pairs it holds.
        nFrom = manager()->GetTaskCount();
        // The digits count doors from 0 here, so "23" means doors 3 and 4, whereas the
        // anti-passback call counts from 1. The flags change at once, without waiting for an
        // answer.
        client().UploadDoorLockCfg("13", "23", "23", 1, 1);
        QCOMPARE(flags(1, true), QString("0011"));
        client().GetUnLockDoors("13");
        // Every name is closed by "!", the last one too, and the long name has to arrive uncut
        // with its quotes intact.
        const QString strNames = four.doors[0].DOOR_NAME + "!Door 13-1!Door 13-2!Door 13-3!";
        QCOMPARE(Calls("InitLockDoorName"), QStringList({"InitLockDoorName(4, " + strNames + ", 2)"}));
        // Door 1 is not part of the interlocked pair, yet the whole interlock of controller 13 is
        // switched off: the item serves to find the controller.
        client().DeleteDoorlock("131=");
        QCOMPARE(flags(1, true), QString("0000"));
        QCOMPARE(QStringList({task(nFrom), task(nFrom + 1)}), QStringList({"28|23|23|1", "28|23||0"}));

        // An id no controller has queues nothing and tells the page nothing.
        page()->clearReceived();
        nFrom = manager()->GetTaskCount();
        client().UploadRepeatenterCfg("77", "1", "2", 1);
        client().UploadDoorLockCfg("77", "01", "", 1, 1);
        QCOMPARE(manager()->GetTaskCount(), nFrom);
        QVERIFY(page()->receivedText().isEmpty());
    }

    void doorIcons_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("icon");
        // The state is a set of bits that build on one another: 0x02 is added for online, 0x04 for
        // open, 0x08 for closed and 0x10 for monitored.
        QTest::newRow("never reached") << 0x00 << 6;
        QTest::newRow("offline") << 0x01 << 6;
        QTest::newRow("online") << 0x03 << 5;
        QTest::newRow("open") << 0x07 << 4;
        QTest::newRow("closed") << 0x0F << 3;
        QTest::newRow("monitored") << 0x13 << 1;
        // With the monitored bit set, 0x04 without 0x08 gives icon 2; when 0x08 joins it, as in
        // 0x1F, the icon is 1 again.
        QTest::newRow("monitored, open") << 0x17 << 2;
        QTest::newRow("monitored, closed") << 0x1F << 1;
    }

    void doorIcons()
    {
        QFETCH(int, state);
        QFETCH(int, icon);
        QCOMPARE(OrvoClient::DoorIconState(state), icon);
    }

    void doorIconsByArea_data()
    {
        QTest::addColumn<QString>("areaId");
        QTest::addColumn<QString>("areaName");
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("call");
        // An item is the controller's number with the door digit, the door's name and its icon,
        // closed by "=". The icon is 6, that of a door never reached, because the controllers are
        // added without login.
        const QString a = "100!Door 10-0!6=";
        const QString b = "110!Door 11-0!6=";
        const QString c = "120!Door 12-0!6=";
        QTest::newRow("all areas") << "" << "" << 1 << "AddOrUpdatedoorIconEx(" + a + b + c + ")";
        // The area matches itself and what follows it after a backslash. "Building AB" starts with
        // the same letters but is an area of its own, so door 120 is missing here.
        QTest::newRow("an area with its sub-areas") << "7" << "Building A" << 1 << "AddOrUpdatedoorIconEx(" + a + b + ")";
        QTest::newRow("a sub-area") << "8" << "Building A\\Floor 2" << 1 << "AddOrUpdatedoorIconEx(" + b + ")";
        // Showing an area without doors is sent as a removal with nothing in it.
        QTest::newRow("an area of no controller") << "9" << "Garage" << 1 << "DeleteAleadyAdddoor()";
        QTest::newRow("removing an area") << "7" << "Building A" << 0 << "DeleteAleadyAdddoor(" + a + b + ")";
    }

    void doorIconsByArea()
    {
        QFETCH(QString, areaId);
        QFETCH(QString, areaName);
        QFETCH(int, operation);
        QFETCH(QString, call);
        QVERIFY(client().AddManualDevice(false, Controller(10, 1, "Building A"), true, false));
        QVERIFY(client().AddManualDevice(false, Controller(11, 1, "Building A\\Floor 2"), true, false));
        QVERIFY(client().AddManualDevice(false, Controller(12, 1, "Building AB"), true, false));
        // In the area but out of service: its door must appear in none of the expected calls, not
        // even in the one for all areas.
        DEVICE off = Controller(13, 1, "Building A");
        off.ENABLE = 0;
        QVERIFY(client().AddManualDevice(false, off, true, false));
        page()->clearReceived();
        client().ListDoorIcon(areaId, areaName, operation);
        QCOMPARE(page()->receivedText(), (QStringList{call, "SelectAllDoor()"}));
    }

    // A door name holding "%1" is shown as it is, not formatted with the
    // next value of its item.
    void aDoorNameWithPlaceholdersStaysAsItIs()
    {
        DEVICE device = Controller(10, 2);
        device.doors[0].DOOR_NAME = "Gate %1 %2";
        device.doors[1].DOOR_NAME = "%9%";
        QVERIFY(client().AddManualDevice(false, device, true, false));
        page()->clearReceived();
        client().ListDoorIcon(QString(), QString(), 1);
        // The doors are 0 and 1 of controller 10, hence "100" and "101"; the percent signs reach
        // the page unchanged.
        QCOMPARE(page()->receivedText(),
                 (QStringList{"AddOrUpdatedoorIconEx(100!Gate %1 %2!6=101!%9%!6=)", "SelectAllDoor()"}));
    }

    void noControllerToShow()
    {
        client().ListDoorIcon(QString(), QString(), 1);
        client().CheckHaveDevice();
        // The first two calls come from ListDoorIcon() and the last from CheckHaveDevice(). The
        // same function gets its value once as true and once as 1, and the comparison is by text,
        // so the difference counts.
        QCOMPARE(page()->receivedText(), (QStringList{"bCheckHaveDoor(true)", "SelectAllDoor()", "bCheckHaveDoor(1)"}));
    }

    void searchingTheDeviceList_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QList<int>>("shown");
        // Any id that contains a 1 will do, and the result keeps the order of adding, not that of
        // the numbers.
        QTest::newRow("quick") << "1" << "" << "" << "" << QList<int>{10, 1, 21};
        // The search by id also accepts a part of the id but stops at the first hit: 10 was added
        // before 1 and contains the digit, so 10 is shown.
        QTest::newRow("id takes the first") << "" << "1" << "" << "" << QList<int>{10};
        QTest::newRow("address") << "" << "" << Nowhere(21) << "" << QList<int>{21};
        QTest::newRow("area") << "" << "" << "" << "Building A" << QList<int>{10, 1};
        QTest::newRow("area All") << "" << "" << "" << "All" << QList<int>{10, 1, 21};
    }

    void searchingTheDeviceList()
    {
        QFETCH(QString, search);
        QFETCH(QString, id);
        QFETCH(QString, ip);
        QFETCH(QString, area);
        QFETCH(QList<int>, shown);
        // The order of these adds is part of the test, because the expected lists follow it.
        QVERIFY(client().AddManualDevice(false, Controller(10, 1, "Building A"), true, false));
        QVERIFY(client().AddManualDevice(false, Controller(1, 1, "Building A\\Floor 2"), true, false));
        QVERIFY(client().AddManualDevice(false, Controller(21, 1, "Building AB"), true, false));
        page()->clearReceived();
        client().OnSearchDevByIdOrIP(search, id, ip, area);
        QList<int> got;
        for (const DEVICE* pDevice : OrvoClientTestAccess::ShownDevices(client()))
            got << pDevice->DEVICE_CODE;
        QCOMPARE(got, shown);
        // The total told to the page is that of the matches, not of all controllers.
        QCOMPARE(Calls("SetListTotalNum"), QStringList{QString("SetListTotalNum(5, %1)").arg(shown.size())});
    }

    void takingAControllerOutOfService()
    {
        const DEVICE device = Controller(12, 2);
        // The controller is stored as well as added to the window, because IsWorkDevice() writes
        // to its database row, which is read back below.
        QVERIFY(CDataBase::GetInstance()->AddDevice(device));
        QVERIFY(client().AddManualDevice(false, device, true, false));
        QVERIFY(client().AddManualDevice(false, Controller(13, 1), true, false));
        page()->clearReceived();

        client().IsWorkDevice("12", 0);
        QCOMPARE(devices()[0].ENABLE, 0);
        // The doors are taken out of service together with their controller.
        QCOMPARE(devices()[0].doors[1].ENABLE, 0);
        QCOMPARE(DbValue("SELECT ENABLE FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = 12"), QString("0"));
        // The call names the door of controller 13, the one still in service, and not those of
        // controller 12.
        QCOMPARE(page()->receivedText(), (QStringList{"DeleteAleadyAdddoor(130!Door 13-0!6=)", "SelectAllDoor()"}));
        // The same value again is written, not shown.
        page()->clearReceived();
        client().IsWorkDevice("12", 0);
        QVERIFY(page()->receivedText().isEmpty());

        // A change the database refuses keeps the controller as it was.
        m_harness->prompts.boxes.clear();
        // The box list was emptied just before, so the one prompt counted below belongs to this
        // refused change.
        QCOMPARE(m_db->AdminExec("RENAME TABLE ACM_DEV_DOOR TO ACM_DEV_DOOR_AWAY"), QString());
        client().IsWorkDevice("12", 1);
        // Put back before the checks that follow, since a failing one leaves the method and later
        // tests would find the table missing.
        QCOMPARE(m_db->AdminExec("RENAME TABLE ACM_DEV_DOOR_AWAY TO ACM_DEV_DOOR"), QString());
        QCOMPARE(devices()[0].ENABLE, 0);
        QCOMPARE(m_harness->prompts.boxes.size(), 1);
        QVERIFY(m_harness->prompts.boxes[0].strText.startsWith("DB OPERATOR error:"));
    }

    // A controller added out of service is not registered with the manager;
    // put in service it is, and its login is queued.
    void aControllerPutInServiceLogsIn()
    {
        DEVICE device = Controller(12, 2);
        device.ENABLE = 0;
        QVERIFY(CDataBase::GetInstance()->AddDevice(device));
        // Login is asked for but has no effect while ENABLE is 0, so the manager does not know the
        // controller yet.
        QVERIFY(client().AddManualDevice(false, device, true, true));
        QVERIFY(!manager()->FindDevice(12));
        const int nTasksBefore = manager()->GetTaskCount();
        client().IsWorkDevice("12", 1);
        QVERIFY(manager()->FindDevice(12));
        // Putting it in service queues the login alone, without the door settings that an add with
        // login brings.
        QCOMPARE(TaskTypes(nTasksBefore), QList<int>{OPER_TASK_LOGIN});
        QCOMPARE(DbValue("SELECT ENABLE FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = 12"), QString("1"));
        // Out of service again and back: registered already, nothing more queued.
        client().IsWorkDevice("12", 0);
        const int nTasksLater = manager()->GetTaskCount();
        client().IsWorkDevice("12", 1);
        QVERIFY(TaskTypes(nTasksLater).isEmpty());
    }
};

// QTEST_MAIN supplies main(), which runs the private slots in the order of their declaration. The
// moc output is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestDeviceRegister)
#include "tst_device_register.moc"
