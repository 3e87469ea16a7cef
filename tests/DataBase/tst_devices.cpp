// Controllers and their doors against the real server: doors removed and
// revived in their rows, the delete with rights and role doors, ModifyDevice
// standing or falling as a whole, area paths, values stored as given, and the
// controller's passwords kept out of the debug output.

#include "SharedDbFixture.h"
#include "TestDevices.h"

#include <QHostAddress>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <memory>
#include <thread>


namespace {

// The list of GetAllDevice, owned.
struct DeviceList
{
    std::vector<DEVICE*> devices;
    ~DeviceList() { Clear(); }
    void Clear()
    {
        for (DEVICE* p : devices)
            delete p;
        devices.clear();
    }
    const DEVICE* Find(int nCode) const
    {
        for (const DEVICE* p : devices)
            if (p->DEVICE_CODE == nCode)
                return p;
        return nullptr;
    }
};

QStringList g_messages;
void RecordMessage(QtMsgType, const QMessageLogContext&, const QString& strMessage)
{
    g_messages << strMessage;
}

}  // namespace

class TestDevices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_pDb = m_fx.Start("devices");
        if (!m_pDb)
            return;
        QVERIFY2(m_pDb->GetLastError().isEmpty(), qPrintable(m_pDb->GetLastError()));
    }

    void init()
    {
        REQUIRE_TEST_DB(m_fx->server);
        QCOMPARE(m_fx.Clear({"ACM_DEV_CONTROL", "ACM_DEV_DOOR", "ACM_ACCESS_DEVICE_RIGHT", "ACM_OWNER_EXIT",
                                   "ACM_ACCESS_ROLE_DOOR", "ACM_COMBOCARD_GROUP"}), QString());
        m_fx->AdminExec("DELETE FROM `" + m_pDb->GetDeviceRightChangeTable() + "`");
        m_fx->AdminExec("DROP TRIGGER IF EXISTS door_refuses");
        m_fx->AdminExec("DROP TRIGGER IF EXISTS door_slow");
    }

    void doorsAreRemovedAndRevivedInTheirRows()
    {
        QVERIFY2(m_pDb->AddDevice(MakeDevice(5, 4)), qPrintable(m_pDb->GetLastError()));
        const QStringList ids = m_fx->AdminColumn("SELECT ID FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 5 ORDER BY DOOR_CODE");
        QCOMPARE(ids.size(), 4);
        // The role function fills ROLE_IDS; the rewrite must keep it.
        m_fx->AdminExec("UPDATE ACM_DEV_DOOR SET ROLE_IDS = '7,9' WHERE DEVICE_CODE = 5 AND DOOR_CODE = 3");

        DeviceList list;
        QVERIFY(m_pDb->GetAllDevice(&list.devices));
        QCOMPARE(list.devices.size(), size_t(1));
        QCOMPARE(list.devices[0]->doors.size(), size_t(4));
        QCOMPARE(list.devices[0]->DOOR_AREA_NAMES, QString("Site\\Hall;Site\\Hall;Site\\Hall;Site\\Hall;"));

        QVERIFY2(m_pDb->ModifyDevice(AtStoredVersion(MakeDevice(5, 2))), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fx->AdminColumn("SELECT CONCAT(DOOR_CODE, ':', DOOR_INDEX, ':', ENABLE) FROM ACM_DEV_DOOR "
                                   "WHERE DEVICE_CODE = 5 ORDER BY DOOR_CODE"),
                 QStringList({"0:1:1", "1:1:1", "2:-1:0", "3:-1:0"}));
        list.Clear();
        QVERIFY(m_pDb->GetAllDevice(&list.devices));
        QCOMPARE(list.devices.size(), size_t(1));
        QCOMPARE(list.devices[0]->doors.size(), size_t(2));

        QVERIFY2(m_pDb->ModifyDevice(AtStoredVersion(MakeDevice(5, 4))), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fx->AdminColumn("SELECT ID FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 5 ORDER BY DOOR_CODE"), ids);
        list.Clear();
        QVERIFY(m_pDb->GetAllDevice(&list.devices));
        const DEVICE* pDevice = list.Find(5);
        QVERIFY(pDevice);
        QCOMPARE(pDevice->doors.size(), size_t(4));
        for (const DEVICE_DOOR& door : pDevice->doors) {
            // In memory the door number, although the column now holds '1'.
            QCOMPARE(door.DOOR_INDEX, door.DOOR_CODE);
            QCOMPARE(door.DEVICE_CODE, 5);
            QCOMPARE(door.ENABLE, 1);
            QCOMPARE(door.LOCK_HOLD_DURATION, 300 + door.DOOR_CODE);
        }
        QCOMPARE(pDevice->doors[3].ROLE_IDS, QString("7,9"));
        QCOMPARE(pDevice->DEVICE_LOGIN_PWD, QString("ctl-Pwd-7731"));
        QCOMPARE(pDevice->DEVICE_Memo, QString("Controller 5"));
    }

    // A door's state and anti-passback, stored as a controller took them:
    // every door named or none, never into a door the controller no longer
    // has; read back with the controller. An edit of the controller keeps the
    // anti-passback of its present doors (the edit does not set it), and a
    // door that comes back comes back without it, as a new door would.
    void doorSettingsAreStoredWithTheirDoors()
    {
        QVERIFY(m_pDb->AddDevice(MakeDevice(5, 4)));
        QVERIFY(m_pDb->AddDevice(MakeDevice(6, 2)));
        const auto stored = [this](int nCode) {
            return m_fx->AdminColumn(QString("SELECT CONCAT(DOOR_CODE, ':', OPEN_MODE, '/', REPEAT_ENTER) FROM "
                                             "ACM_DEV_DOOR WHERE DEVICE_CODE = %1 AND DOOR_INDEX <> '-1' ORDER BY DOOR_CODE")
                                         .arg(nCode));
        };
        QVERIFY2(m_pDb->StoreDoorSettings(5, {{0, 2, 1}, {1, -1, 1}, {2, -1, 1}, {3, 1, -1}}),
                 qPrintable(m_pDb->GetLastError()));
        QCOMPARE(stored(5), QStringList({"0:2/1", "1:0/1", "2:0/1", "3:1/0"}));
        QCOMPARE(stored(6), QStringList({"0:0/0", "1:0/0"}));

        QVERIFY(!m_pDb->StoreDoorSettings(5, {{1, 2, 0}, {7, 1, 0}}));
        QCOMPARE(m_pDb->GetLastError(), QString("No door 7 on the controller with the code 5."));
        QVERIFY(!m_pDb->StoreDoorSettings(8, {{0, 1, 1}}));
        QCOMPARE(stored(5), QStringList({"0:2/1", "1:0/1", "2:0/1", "3:1/0"}));

        QMap<int, std::vector<DoorSetting>> read;
        QVERIFY(m_pDb->ReadDoorSettings({5, 6, 8}, &read));
        QCOMPARE(read.keys(), QList<int>({5, 6}));
        QCOMPARE(read[5].size(), size_t(4));
        QCOMPARE(read[5][0].nOpenMode * 10 + read[5][0].nRepeatEnter, 21);
        DeviceList list;
        QVERIFY(m_pDb->GetAllDevice(&list.devices));
        QCOMPARE(list.Find(5)->doors[2].REPEAT_ENTER, 1);
        QCOMPARE(list.Find(5)->doors[3].OPEN_MODE, 1);

        QVERIFY2(m_pDb->ModifyDevice(AtStoredVersion(MakeDevice(5, 2))), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(stored(5), QStringList({"0:2/1", "1:0/1"}));
        QVERIFY2(m_pDb->ModifyDevice(AtStoredVersion(MakeDevice(5, 4))), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(stored(5), QStringList({"0:2/1", "1:0/1", "2:0/0", "3:0/0"}));
    }

    void listIsOrderedAndSkipsControllersWithoutPresentDoors()
    {
        QVERIFY(m_pDb->AddDevice(MakeDevice(9, 2)));
        QVERIFY(m_pDb->AddDevice(MakeDevice(3, 4)));
        QVERIFY(m_pDb->AddDevice(MakeDevice(4, 0)));
        QVERIFY(m_pDb->AddDevice(MakeDevice(6, 1)));
        QVERIFY(m_pDb->ModifyDevice(AtStoredVersion(MakeDevice(6, 0))));  // its only door removed

        DeviceList list;
        auto* pStray = new DEVICE;  // a record the caller still owns
        list.devices.push_back(pStray);
        QVERIFY(m_pDb->GetAllDevice(&list.devices));
        delete pStray;  // not deleted by the reader: it only emptied the list
        QCOMPARE(list.devices.size(), size_t(2));
        QCOMPARE(list.devices[0]->DEVICE_CODE, 3);
        QCOMPARE(list.devices[1]->DEVICE_CODE, 9);
        int nDoor = 0;
        for (const DEVICE_DOOR& door : list.devices[0]->doors)
            QCOMPARE(door.DOOR_CODE, nDoor++);
        QCOMPARE(m_fx->AdminValue("SELECT CONCAT(AREAR_ID, '|', FULL_AREA_NAME) FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = 3"),
                 QString("|"));
    }

    void deleteTakesRightsAndRoleDoorsAlong()
    {
        QVERIFY(m_pDb->AddDevice(MakeDevice(1, 4)));
        QVERIFY(m_pDb->AddDevice(MakeDevice(2, 2)));
        // P1 holds rights on both controllers, P2 only on the one to be deleted.
        QCOMPARE(m_fx->AdminExec("INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                                 "TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES ('P1', 15, 1, '01010101', 0, 10), "
                                 "('P1', 8, 2, '02FFFFFF', 0, 10), ('P2', 4, 1, 'FF01FFFF', 0, 11)"),
                 QString());
        m_fx->AdminExec("INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) VALUES "
                        "('P1', 0, '', '01010101:1:15,02FFFFFF:2:8'), ('P2', 0, '', 'FF01FFFF:1:4')");
        m_fx->AdminExec("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) VALUES "
                        "(0, 1, 3, 0), (1, 1, 3, 0), (0, 2, 3, 0)");
        m_fx->AdminExec("INSERT INTO ACM_COMBOCARD_GROUP (GROUP_ID, DOORNO, DEVICENO) VALUES ('g1', 0, 1)");
        m_fx->AdminExec("INSERT INTO `" + m_pDb->GetDeviceRightChangeTable()
                        + "` (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type) VALUES ('P3', 8, 1, '01FFFFFF', 1), "
                          "('P3', 8, 2, '01FFFFFF', 1)");
        // Another client on the database has a change for each controller on its way.
        const QString strMe = m_pDb->GetChangeClient();
        QVERIFY(m_pDb->UseChangeTablesOf("10.0.0.6"));
        const QString strOther = "`" + m_pDb->GetDeviceRightChangeTable() + "`";
        QVERIFY(m_pDb->UseChangeTablesOf(QHostAddress(strMe.toUInt()).toString()));
        QCOMPARE(m_fx->AdminExec("DELETE FROM " + strOther), QString());
        QCOMPARE(m_fx->AdminExec("INSERT INTO " + strOther
                                 + " (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, SyncOK) "
                                   "VALUES ('P4', 8, 1, '01FFFFFF', 1, 1), ('P4', 8, 2, '01FFFFFF', 1, 1)"),
                 QString());

        CDataBase::StatementTimes steps;
        QVERIFY2(m_pDb->DeleteDevice("1", &steps), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_pDb->GetLastError(), QString());
        QStringList stepNames;
        for (const auto& step : steps)
            stepNames << step.first;
        // One delete of pending changes per client's change table.
        QVERIFY(stepNames.count("pending changes") >= 2);
        stepNames.removeDuplicates();
        QCOMPARE(stepNames, QStringList({"controller row", "door rows", "right summaries", "rights", "role doors",
                                         "pending changes", "commit"}));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = 1"), QString("0"));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 1"), QString("0"));
        QCOMPARE(m_fx->AdminColumn("SELECT CONCAT(OWNER_CODE, ':', DEVICE_CODE) FROM ACM_ACCESS_DEVICE_RIGHT"),
                 QStringList({"P1:2"}));
        QCOMPARE(m_fx->AdminColumn("SELECT DEVICE_CODE FROM ACM_ACCESS_ROLE_DOOR"), QStringList({"2"}));
        // Summaries name only controllers that still exist.
        QCOMPARE(m_fx->AdminValue("SELECT DOOR_RIGHT_DOOR FROM ACM_OWNER_EXIT WHERE OWNER_CODE = 'P1'"),
                 QString("02FFFFFF:2:8"));
        QCOMPARE(m_fx->AdminValue("SELECT DOOR_RIGHT_DOOR FROM ACM_OWNER_EXIT WHERE OWNER_CODE = 'P2'"), QString(""));
        // The pending change of the deleted controller goes with it, that of
        // the other stays; the multi-card group is left alone.
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_COMBOCARD_GROUP"), QString("1"));
        QCOMPARE(m_fx->AdminColumn("SELECT DEVICE_CODE FROM `" + m_pDb->GetDeviceRightChangeTable() + "`"),
                 QStringList({"2"}));
        // The other client's too: none of it may be committed for a controller that is gone.
        QCOMPARE(m_fx->AdminColumn("SELECT DEVICE_CODE FROM " + strOther), QStringList({"2"}));

        // The code is a value: a code that tries to widen the delete deletes nothing.
        QVERIFY(m_pDb->DeleteDevice("0' OR '1'='1"));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_DEV_CONTROL"), QString("1"));
        // A code without rows is no failure.
        QVERIFY(m_pDb->DeleteDevice("77"));
    }

    // The delete takes the controller's entries out of the summaries that
    // name it, wherever they stand, and keeps the rest in order (controller
    // 12 is not 2); a summary that does not name it is left as it is, even one
    // no right backs.
    void deleteEditsOnlyTheSummariesItTouches()
    {
        for (int nCode : {1, 2, 3})
            QVERIFY(m_pDb->AddDevice(MakeDevice(nCode, 4)));
        QCOMPARE(m_fx->AdminExec("INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                                 "TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES ('P1', 1, 3, '03FFFFFF', 0, 1), "
                                 "('P1', 2, 2, '02FFFFFF', 0, 1), ('P1', 4, 1, '01FFFFFF', 0, 1), "
                                 "('P2', 4, 2, '02FFFFFF', 0, 2), ('P4', 8, 3, '03FFFFFF', 0, 4)"),
                 QString());
        QCOMPARE(m_fx->AdminExec("INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) "
                                 "VALUES ('P1', 0, '', '01FFFFFF:1:4,02FFFFFF:2:2,03FFFFFF:3:1'), "
                                 "('P2', 0, '', '02FFFFFF:2:4'), ('P3', 0, '', '02FFFFFF:2:8,01FFFFFF:12:1'), "
                                 "('P4', 0, '', 'untouched')"),
                 QString());
        QVERIFY2(m_pDb->DeleteDevice("2"), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fx->AdminColumn("SELECT CONCAT(OWNER_CODE, '=', DOOR_RIGHT_DOOR) FROM ACM_OWNER_EXIT "
                                   "ORDER BY OWNER_CODE"),
                 QStringList({"P1=01FFFFFF:1:4,03FFFFFF:3:1", "P2=", "P3=01FFFFFF:12:1", "P4=untouched"}));
        QCOMPARE(m_fx->AdminColumn("SELECT CONCAT(OWNER_CODE, ':', DEVICE_CODE) FROM ACM_ACCESS_DEVICE_RIGHT "
                                   "ORDER BY OWNER_CODE, DEVICE_CODE"),
                 QStringList({"P1:1", "P1:3", "P4:3"}));
    }

    void modifyDeviceStandsOrFallsAsAWhole()
    {
        QVERIFY(m_pDb->AddDevice(MakeDevice(8, 2)));
        // A door row the server refuses, on demand.
        QCOMPARE(m_fx->AdminExec("CREATE TRIGGER door_refuses BEFORE INSERT ON ACM_DEV_DOOR FOR EACH ROW "
                                 "IF NEW.DOOR_NAME = 'refused' THEN SIGNAL SQLSTATE '45000' "
                                 "SET MESSAGE_TEXT = 'door refused'; END IF"),
                 QString());
        DEVICE changed = AtStoredVersion(MakeDevice(8, 4));
        changed.DEVICE_Memo = "Renamed";
        changed.doors[0].DOOR_NAME = "Front";
        changed.doors[3].DOOR_NAME = "refused";
        QVERIFY(!m_pDb->ModifyDevice(changed));
        QVERIFY2(m_pDb->GetLastError().contains("door refused"), qPrintable(m_pDb->GetLastError()));

        // Nothing of the failed change stays: the controller keeps its two doors.
        DeviceList list;
        QVERIFY(m_pDb->GetAllDevice(&list.devices));
        const DEVICE* pDevice = list.Find(8);
        QVERIFY(pDevice);
        QCOMPARE(pDevice->DEVICE_Memo, QString("Controller 8"));
        QCOMPARE(pDevice->doors.size(), size_t(2));
        QCOMPARE(pDevice->doors[0].DOOR_NAME, QString("Door 1"));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 8"), QString("2"));

        // The next change goes through on the same connection.
        m_fx->AdminExec("DROP TRIGGER door_refuses");
        QVERIFY2(m_pDb->ModifyDevice(changed), qPrintable(m_pDb->GetLastError()));
        list.Clear();
        QVERIFY(m_pDb->GetAllDevice(&list.devices));
        QCOMPARE(list.Find(8)->doors.size(), size_t(4));
    }

    // A controller that is gone (deleted meanwhile on another connection)
    // is not changed: it would come back as door rows of no controller.
    void modifyingAControllerThatIsGoneIsRefused()
    {
        bool bOvertaken = false;
        QVERIFY(!m_pDb->ModifyDevice(AtStoredVersion(MakeDevice(8, 2)), &bOvertaken));
        QVERIFY(bOvertaken);
        QCOMPARE(m_pDb->GetLastError(), QString("Controller 8(8): Another operator deleted this controller while it "
                                                "was open here. Nothing was saved."));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 8"), QString("0"));
    }

    // A refused door row takes the controller row back with it: the controller
    // is not left without doors (listed nowhere), and adding it again works.
    void addDeviceStandsOrFallsAsAWhole()
    {
        QCOMPARE(m_fx->AdminExec("CREATE TRIGGER door_refuses BEFORE INSERT ON ACM_DEV_DOOR FOR EACH ROW "
                                 "IF NEW.DOOR_NAME = 'refused' THEN SIGNAL SQLSTATE '45000' "
                                 "SET MESSAGE_TEXT = 'door refused'; END IF"),
                 QString());
        DEVICE device = MakeDevice(9, 4);
        device.doors[2].DOOR_NAME = "refused";
        QVERIFY(!m_pDb->AddDevice(device));
        QVERIFY2(m_pDb->GetLastError().contains("door refused"), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = 9"), QString("0"));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 9"), QString("0"));

        m_fx->AdminExec("DROP TRIGGER door_refuses");
        QVERIFY2(m_pDb->AddDevice(device), qPrintable(m_pDb->GetLastError()));
        DeviceList list;
        QVERIFY(m_pDb->GetAllDevice(&list.devices));
        QVERIFY(list.Find(9));
        QCOMPARE(list.Find(9)->doors.size(), size_t(4));
    }

    // Two clients add a controller at the same moment, each asking the
    // database for the next number: the fixture holds the controller table
    // until both wait on it, then lets them go together. Each gets a number
    // of its own, above the stored ones, with its doors under that number.
    void twoClientsAddingAtOnceGetTwoNumbers()
    {
        QVERIFY(m_pDb->AddDevice(MakeDevice(3, 1)));
        QSqlQuery hold = m_fx->Admin();
        QVERIFY(hold.exec("START TRANSACTION"));
        QVERIFY(hold.exec("SELECT DEVICE_CODE FROM ACM_DEV_CONTROL FOR UPDATE"));
        struct Add
        {
            DEVICE device;
            bool bStored = false;
            QString strError;
        };
        Add adds[2];
        std::vector<std::unique_ptr<QThread>> threads;
        const auto release = qScopeGuard([&] {
            hold.exec("ROLLBACK");
            for (auto& pThread : threads)
                pThread->wait();
        });
        for (int n = 0; n < 2; ++n) {
            adds[n].device = MakeDevice(0, 2);
            adds[n].device.DEVICE_IP = QString("127.0.1.%1").arg(n + 1);
            threads.emplace_back(QThread::create([this, pAdd = &adds[n]] {
                pAdd->bStored = m_pDb->AddDeviceWithNextCode(&pAdd->device, 1, [](DEVICE* pDevice) {
                    for (DEVICE_DOOR& door : pDevice->doors) {
                        door.DEVICE_CODE = pDevice->DEVICE_CODE;
                        door.DOOR_NAME = QString("Door %1-%2").arg(pDevice->DEVICE_CODE).arg(door.DOOR_CODE);
                    }
                });
                pAdd->strError = m_pDb->GetLastError();
            }));
            threads.back()->start();
        }
        QVERIFY(QTest::qWaitFor(
            [this] {
                return m_fx->AdminValue("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                                        "ID <> CONNECTION_ID() AND DB = DATABASE() AND COMMAND = 'Query' "
                                        "AND INFO LIKE '%ACM_DEV_CONTROL%'")
                       == "2";
            },
            20000));
        QVERIFY(hold.exec("COMMIT"));
        for (auto& pThread : threads)
            QVERIFY(pThread->wait(20000));

        for (const Add& add : adds)
            QVERIFY2(add.bStored, qPrintable(add.strError));
        QCOMPARE(QSet<int>({adds[0].device.DEVICE_CODE, adds[1].device.DEVICE_CODE}), QSet<int>({4, 5}));
        for (const Add& add : adds) {
            const QString strCode = QString::number(add.device.DEVICE_CODE);
            QCOMPARE(m_fx->AdminValue("SELECT DEVICE_IP FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = " + strCode),
                     add.device.DEVICE_IP);
            QCOMPARE(m_fx->AdminColumn("SELECT DOOR_NAME FROM ACM_DEV_DOOR WHERE DEVICE_CODE = " + strCode
                                       + " ORDER BY DOOR_CODE"),
                     QStringList({"Door " + strCode + "-0", "Door " + strCode + "-1"}));
        }
        // A number the caller already holds is never given again.
        DEVICE next = MakeDevice(0, 1);
        next.DEVICE_IP = "127.0.1.9";
        QVERIFY(m_pDb->AddDeviceWithNextCode(&next, 9, {}));
        QCOMPARE(next.DEVICE_CODE, 9);
    }

    void aConnectionDroppedWhileIdleIsReopenedBeforeTheTransaction()
    {
        QVERIFY(m_pDb->AddDevice(MakeDevice(14, 2)));
        auto dropConnection = [this] {
            QSqlQuery query(m_pDb->ThreadConnection());
            QVERIFY(m_pDb->ExecSql(&query, "SELECT CONNECTION_ID()"));
            QVERIFY(query.next());
            QCOMPARE(m_fx->AdminExec("KILL " + query.value(0).toString()), QString());
        };
        dropConnection();
        QVERIFY2(m_pDb->ModifyDevice(AtStoredVersion(MakeDevice(14, 4))), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 14 AND DOOR_INDEX = 1"),
                 QString("4"));
        dropConnection();
        QVERIFY2(m_pDb->DeleteDevice("14"), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 14"), QString("0"));
    }

    void aConnectionLostInsideTheTransactionStoresNothing()
    {
        QVERIFY(m_pDb->AddDevice(MakeDevice(15, 2)));
        // The new doors' rows are slow to insert; the connection is killed meanwhile.
        QCOMPARE(m_fx->AdminExec("CREATE TRIGGER door_slow BEFORE INSERT ON ACM_DEV_DOOR FOR EACH ROW DO SLEEP(2)"),
                 QString());
        const QString strConnection = m_pDb->QueryFirstValue("SELECT CONNECTION_ID()", 0);
        QVERIFY(!strConnection.isEmpty());
        DEVICE changed = AtStoredVersion(MakeDevice(15, 4));
        changed.DEVICE_Memo = "Renamed";
        std::thread killer = m_fx->KillConnectionLater(strConnection, 800);
        const bool bModified = m_pDb->ModifyDevice(changed);
        killer.join();
        QVERIFY(!bModified);
        QVERIFY2(m_pDb->GetLastError().contains("connection to the database was lost"),
                 qPrintable(m_pDb->GetLastError()));
        // Neither the statement nor the rest of the change ran on the reopened
        // connection: the controller keeps its memo and its two present doors.
        QCOMPARE(m_fx->AdminValue("SELECT DEVICE_Memo FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = 15"),
                 QString("Controller 15"));
        QCOMPARE(m_fx->AdminColumn("SELECT CONCAT(DOOR_CODE, ':', DOOR_INDEX) FROM ACM_DEV_DOOR "
                                   "WHERE DEVICE_CODE = 15 ORDER BY DOOR_CODE"),
                 QStringList({"0:0", "1:1"}));

        // The reopened connection serves the next change.
        QCOMPARE(m_fx->AdminExec("DROP TRIGGER door_slow"), QString());
        QVERIFY2(m_pDb->ModifyDevice(changed), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 15 AND DOOR_INDEX = 1"),
                 QString("4"));
    }

    void areaPathsAreStoredWithSingleBackslashes_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("single") << "Site\\Hall" << "Site\\Hall";
        QTest::newRow("doubled") << "Site\\\\Hall" << "Site\\Hall";
        QTest::newRow("three in a row") << "Site\\\\\\Hall" << "Site\\\\Hall";
        QTest::newRow("quote") << "O'Neil\\Hall" << "O'Neil\\Hall";
    }

    void areaPathsAreStoredWithSingleBackslashes()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        QVERIFY2(m_pDb->AddDevice(MakeDevice(11, 1, given)), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fx->AdminValue("SELECT AREANAME FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 11"), stored);
        QVERIFY(m_pDb->ModifyDevice(AtStoredVersion(MakeDevice(11, 2, given))));
        QCOMPARE(m_fx->AdminColumn("SELECT AREANAME FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 11"),
                 QStringList({stored, stored}));
    }

    void textsAreStoredExactlyAsGiven()
    {
        DEVICE device = MakeDevice(12, 1);
        device.DEVICE_Memo = "Lobby 'east' \"B\" %1 100% \\n; DROP TABLE ACM_DEV_CONTROL; --";
        device.doors[0].DOOR_NAME = "It's the door";
        device.doors[0].IN_READER_TYPE = short(-1);  // stored as the unsigned 16-bit value
        QVERIFY2(m_pDb->AddDevice(device), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fx->AdminValue("SELECT DEVICE_Memo FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = 12"), device.DEVICE_Memo);
        QCOMPARE(m_fx->AdminValue("SELECT IN_READER_TYPE FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 12"), QString("65535"));

        DEVICE read;
        read.DEVICE_CODE = 12;
        QVERIFY(m_pDb->GetDevice(&read));
        QCOMPARE(read.DEVICE_Memo, device.DEVICE_Memo);
        QCOMPARE(read.doors.size(), size_t(1));
        QCOMPARE(read.doors[0].DOOR_NAME, QString("It's the door"));
        QCOMPARE(read.DOOR_AREA_NAMES, QString("Site\\Hall;"));

        DEVICE_DOOR door;
        door.DEVICE_CODE = 12;
        door.DOOR_CODE = 0;
        door.DOOR_STATE = 4;  // no column: stays as the caller had it
        QVERIFY(m_pDb->GetDoor(&door));
        QCOMPARE(door.DOOR_NAME, QString("It's the door"));
        QCOMPARE(door.DOOR_STATE, 4);
        door.DOOR_NAME = "Renamed";
        QVERIFY(m_pDb->ModifyDoor(door));
        QCOMPARE(m_fx->AdminValue("SELECT DOOR_NAME FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 12"), QString("Renamed"));

        std::vector<DEVICE> gone{read};
        QVERIFY(m_pDb->DeleteDevices(gone));
        QVERIFY(!m_pDb->GetDevice(&read));
    }

    void controllerPasswordsNeverReachTheDebugOutput()
    {
        g_messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(RecordMessage);
        DEVICE device = MakeDevice(13, 2);
        bool bAdded = m_pDb->AddDevice(device);
        bool bDuplicate = m_pDb->AddDevice(device);  // refused by the key
        device.DEVICE_LOGIN_PWD = "ctl-Pwd-7731";
        m_pDb->ModifyDevice(AtStoredVersion(device));
        qInstallMessageHandler(previous);

        QVERIFY(bAdded);
        QVERIFY(!bDuplicate);
        for (const QString& strMessage : g_messages) {
            QVERIFY2(!strMessage.contains("ctl-Pwd-7731"), qPrintable(strMessage));
            QVERIFY2(!strMessage.contains("prj-Pwd-5520"), qPrintable(strMessage));
        }
        QVERIFY(!m_pDb->GetLastError().contains("ctl-Pwd-7731"));
    }

    void cleanupTestCase() { m_fx.Release(); }

private:
    SharedDbFixture m_fx;
    CDataBase* m_pDb = nullptr;
};

QTEST_GUILESS_MAIN(TestDevices)
#include "tst_devices.moc"
