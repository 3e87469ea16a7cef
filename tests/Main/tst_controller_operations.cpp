// Controller operations started from the main window, checked in what the
// emulated controllers then hold and in the database: the clock button with
// one controller down, drawn records, anti-passback and interlock, and the
// download of edited rights.

#include "CDevDoorParameter.h"
#include "DeviceMapKeys.h"
#include "DeviceOper.h"
#include "EmulatorDevices.h"
#include "MonitoringHarness.h"

#include <QScopeGuard>
#include <QtTest>

class TestControllerOperations : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    std::unique_ptr<MonitoringHarness> m_h;

    MonitoringHarness& h() { return *m_h; }
    OrvoClient& client() { return m_h->client(); }

    bool StartWith(const QList<int>& doors)
    {
        return MonitoringHarness::StartInto(&m_h, doors);
    }

    QJsonObject Config(int nIndex, const char* szName, int nChannel)
    {
        return h().emulator.Dump(nIndex).value("configs").toObject().value(szName).toObject().value(
            QString::number(nChannel)).toObject();
    }

    // Door nDoor of the first controller: its state and anti-passback on the
    // controller, in the database, in the window's cache and in the
    // controller manager's copy (what a write of the door's configuration
    // sends), one line per place.
    QStringList DoorEverywhere(int nDoor)
    {
        const QJsonObject config = Config(0, "AccessControl", nDoor);
        const int nCode = h().Code(0);
        const DeviceOper* pOper = DeviceOperManager::Instance()->FindDevice(nCode);
        const QMap<QString, QString> copy = pOper ? pOper->GetDeviceMap() : QMap<QString, QString>();
        return {QString("controller %1/%2").arg(config.value("doorState").toInt()).arg(config.value("repeatEnterAlarm").toInt()),
                "database " + m_db->AdminValue(QString("SELECT CONCAT(OPEN_MODE, '/', REPEAT_ENTER) FROM ACM_DEV_DOOR "
                                                       "WHERE DEVICE_CODE = %1 AND DOOR_CODE = %2").arg(nCode).arg(nDoor)),
                QString("cache %1/%2").arg(h().Door(0, nDoor).OPEN_MODE).arg(h().Door(0, nDoor).REPEAT_ENTER),
                QString("manager's copy %1/%2")
                    .arg(copy.value(DeviceMapKeys::doorOPENDOORTYPETYPEKeys[nDoor]),
                         copy.value(DeviceMapKeys::doorREPEATENTERKeys[nDoor]))};
    }
    static QStringList Everywhere(int nState, int nRepeat)
    {
        QStringList lines;
        for (const char* pPlace : {"controller", "database", "cache", "manager's copy"})
            lines << QString("%1 %2/%3").arg(QLatin1String(pPlace)).arg(nState).arg(nRepeat);
        return lines;
    }

    // P001 with card 1A2B3C, without rights or pending changes.
    void AddPerson()
    {
        const CDataBase* pDb = CDataBase::GetInstance();
        for (const QString& strTable : {"`" + pDb->GetDeviceRightChangeTable() + "`",
                                        "`" + pDb->GetRoleRightChangeTable() + "`",
                                        QString("ACM_ACCESS_DEVICE_RIGHT"), QString("ACM_ACCESS_ROLE_RIGHT")})
            QCOMPARE(m_db->AdminExec("DELETE FROM " + strTable), QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, CARD_TYPE, START_DATE, "
                                 "END_DATE, PASSWORD, STATUS) VALUES ('P001', 'Name P001', '1A2B3C', '0', "
                                 "'2026-01-01', '2030-12-31', '', 1)"),
                 QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) "
                                 "VALUES ('P001', 0, '', '')"),
                 QString());
    }

private slots:
    void initTestCase()
    {
        if (m_db.Start("controllerops"))
            m_db->SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "admin");
    }

    void cleanupTestCase()
    {
        m_h.reset();
        m_db.Release();
        DestroyPageSingletons();
    }

    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        QCOMPARE(m_db.Clear(MONITORING_TABLES), QString());
    }

    void cleanup() { m_h.reset(); }

    // The clock button sets every selected controller that is up; one that is
    // down does not hold the others back.
    void theClockButtonWithOneControllerDown()
    {
        QVERIFY(StartWith({1, 1, 1}));
        QVERIFY(h().Command("refuse", 1).value("ok").toBool());
        const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
        client().OperationSelDevID(QString("%1=%2=%3=").arg(h().Code(0) * 10).arg(h().Code(1) * 10).arg(h().Code(2) * 10),
                                   5, false);
        QTRY_VERIFY_WITH_TIMEOUT(h().window.prompts.hintResults.filter(" (last)").size() == 1, 20000);
        for (const int n : {0, 2}) {
            const QJsonArray clock = h().emulator.Dump(n).value("clockLocal").toArray();
            const QDateTime set(QDate(clock[0].toInt(), clock[1].toInt(), clock[2].toInt()),
                                QTime(clock[3].toInt(), clock[4].toInt(), clock[5].toInt()));
            QVERIFY2(set >= before && set <= QDateTime::currentDateTime().addSecs(2), qPrintable(set.toString()));
            QVERIFY(h().WaitForCall("OnAddCheckDoorInfoToList", h().Ip(n) + ", "));
            QCOMPARE(h().Calls("OnAddCheckDoorInfoToList").filter(h().Ip(n) + ", ").filter(Tr("Setting time is sucessful.")).size(), 1);
        }
        QVERIFY(h().Calls("OnAddCheckDoorInfoToList").filter(h().Ip(1) + ", ").filter(Tr("Setting time is sucessful.")).isEmpty());
    }

    // Records and alarm logs the controller holds land in the database.
    void drawnRecordsLandInTheDatabase()
    {
        QVERIFY(StartWith({2}));
        QVERIFY(h().Command("fill", 0, {{"kind", "records"}, {"count", 3}}).value("ok").toBool());
        QVERIFY(h().Command("fill", 0, {{"kind", "logs"}, {"count", 2}}).value("ok").toBool());
        client().OperationSelDevID(QString("%1=").arg(h().Code(0) * 10), 6, false);
        QTRY_COMPARE_WITH_TIMEOUT(m_db->AdminValue("SELECT COUNT(*) FROM ACM_RECORD"), QString("3"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_db->AdminValue("SELECT COUNT(*) FROM ACM_ALARMLOG"), QString("2"), 20000);
        QVERIFY(h().WaitForCall("OnAddCheckDoorInfoToList", Tr("Drawing alarm records is sucessful.")));
    }

    // Anti-passback and interlock from the editor reach the controller, and
    // switching them off clears them there.
    void antiPassbackAndInterlockReachTheController()
    {
        QVERIFY(StartWith({4}));
        const QString strId = QString::number(h().Code(0));
        const auto checking = [&] {
            QString str;
            for (int d = 0; d < 4; ++d)
                str += QString::number(Config(0, "AccessControl", d).value("repeatEnterAlarm").toInt());
            return str;
        };
        client().UploadRepeatenterCfg(strId, "13", "24", 1);
        QTRY_COMPARE_WITH_TIMEOUT(checking(), QString("1111"), 20000);
        const QJsonArray routes = Config(0, "OpenDoorRoute", -1).value("routes").toArray();
        QCOMPARE(routes.at(0).toObject().value("doors").toArray().first().toString(), QString("1"));

        client().UploadDoorLockCfg(strId, "01", "23", 1, 1);
        QTRY_COMPARE_WITH_TIMEOUT(Config(0, "AccessControlGeneral", -1).value("interlockEnable").toInt(), 1, 20000);

        client().DeleteRepeatenter(strId + "0=");
        QTRY_COMPARE_WITH_TIMEOUT(checking(), QString("0000"), 20000);
        client().DeleteDoorlock(strId + "0=");
        QTRY_COMPARE_WITH_TIMEOUT(Config(0, "AccessControlGeneral", -1).value("interlockEnable").toInt(), 0, 20000);
    }
    // A door state saved in the door-parameter dialog stays on the controller
    // through the window's "write door configuration", which writes each
    // door's state from the controller manager's copy of the controller.
    void aSavedDoorStateOutlivesTheDoorConfigurationWrite()
    {
        QVERIFY(StartWith({2}));
        const QString strDoor = QString("%1=").arg(h().Code(0) * 10 + 1);
        client().OperationSelDevID(strDoor, 12, false);
        CDevDoorParameter* pDialog = OrvoClientTestAccess::DoorParameterDlg(client());
        QVERIFY(pDialog);
        QTRY_VERIFY_WITH_TIMEOUT(!pDialog->IsWorking(), 20000);
        QVERIFY(pDialog->IsControllerLoggedIn());
        h().window.prompts.boxes.clear();
        pDialog->OnAddCDevDoorParameter({1, 0, 3000, 30, 255, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255,
                                         Config(0, "NTP", -1).value("timeZone").toInt()});
        QTRY_VERIFY_WITH_TIMEOUT(!pDialog->IsWorking(), 20000);
        QCOMPARE(h().window.prompts.texts(), QStringList{Tr("DoorParameter set ok!")});
        QCOMPARE(Config(0, "AccessControl", 1).value("doorState").toInt(), 1);
        QCOMPARE(h().Door(0, 1).OPEN_MODE, 1);

        h().Drain();
        h().page()->clearReceived();
        client().OperationSelDevID(strDoor, 7, false);
        QVERIFY(h().WaitForCall("OnAddCheckDoorInfoToList", Tr("Uploading door config is sucessful.")));
        QCOMPARE(Config(0, "AccessControl", 1).value("doorState").toInt(), 1);
        QCOMPARE(m_db->AdminValue(QString("SELECT OPEN_MODE FROM ACM_DEV_DOOR WHERE DEVICE_CODE = %1 AND DOOR_CODE = 1")
                                      .arg(h().Code(0))),
                 QString("1"));
    }

    // "Write door configuration" sends each door's state and anti-passback as
    // the operator last set them and the page shows them, however they were
    // set: the door-control buttons, the anti-passback editor, the controller
    // itself (read at login, as after the client's restart), or another
    // client, which stored them after this window had read its doors. A door
    // edited in the controller dialog keeps its anti-passback.
    void theDoorConfigurationWriteSendsWhatThePageShows_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("repeat");
        QTest::newRow("always closed button") << "button" << 1 << 0;
        QTest::newRow("always open button") << "button" << 2 << 0;
        QTest::newRow("anti-passback editor") << "editor" << 0 << 1;
        QTest::newRow("anti-passback, then the doors renamed") << "renamed" << 0 << 1;
        QTest::newRow("anti-passback read at login") << "login" << 0 << 1;
        QTest::newRow("door state read at login") << "login" << 2 << 0;
        QTest::newRow("another client's store") << "other client" << 1 << 1;
    }

    void theDoorConfigurationWriteSendsWhatThePageShows()
    {
        QFETCH(QString, source);
        QFETCH(int, state);
        QFETCH(int, repeat);
        m_h = std::make_unique<MonitoringHarness>(QList<int>{2});
        QVERIFY(h().emulator.IsReady());
        const QJsonObject settings{{"doorState", state}, {"repeatEnterAlarm", repeat}};
        if (source == "login")
            QVERIFY(SetControllerConfig(h().emulator, 0, "AccessControl", 1, settings));
        QString strError;
        QVERIFY2(h().Start(&strError), qPrintable(strError));
        const QString strId = QString::number(h().Code(0));
        if (source == "button") {
            client().OperationSelDevID(strId + "1=", state == 1 ? 14 : 13, false);
        } else if (source == "editor" || source == "renamed") {
            client().SetOperDeviceCount(1, 1);
            client().UploadRepeatenterCfg(strId, "3", "4", 1);
        } else if (source == "other client") {
            QVERIFY(SetControllerConfig(h().emulator, 0, "AccessControl", 1, settings));
            QCOMPARE(m_db->AdminExec(QString("UPDATE ACM_DEV_DOOR SET OPEN_MODE = %1, REPEAT_ENTER = %2 WHERE "
                                             "DEVICE_CODE = %3 AND DOOR_CODE = 1")
                                         .arg(state)
                                         .arg(repeat)
                                         .arg(strId)),
                     QString());
        }
        // The controller has it, and (but for the other client's store) the
        // window shows it.
        QTRY_COMPARE_WITH_TIMEOUT(DoorEverywhere(1).first(), Everywhere(state, repeat).first(), 20000);
        if (source != "other client")
            QTRY_COMPARE_WITH_TIMEOUT(DoorEverywhere(1).at(2), Everywhere(state, repeat).at(2), 20000);
        if (source == "renamed") {
            // As the controller dialog saves it: its doors built anew from the page.
            DEVICE renamed = h().Device(0);
            renamed.doors[1].DOOR_NAME = "Renamed";
            DEVICE stored;
            QCOMPARE(CDataBase::GetInstance()->ReadStoredDevice(renamed.DEVICE_CODE, &stored),
                     CDataBase::RowRead::Read);
            renamed.nRowVersion = stored.nRowVersion;
            QVERIFY(CDataBase::GetInstance()->ModifyDevice(renamed));
            QCOMPARE(CDataBase::GetInstance()->ReadStoredDevice(renamed.DEVICE_CODE, &stored),
                     CDataBase::RowRead::Read);
            client().ModifyDevice(false, stored);
        }
        h().Drain();
        h().page()->clearReceived();

        client().OperationSelDevID(strId + "1=", 7, false);
        QVERIFY(h().WaitForCall("OnAddCheckDoorInfoToList", Tr("Uploading door config is sucessful.")));
        QTRY_COMPARE_WITH_TIMEOUT(DoorEverywhere(1), Everywhere(state, repeat), 20000);
        QCOMPARE(DoorEverywhere(0), Everywhere(0, 0));
        // And the page shows it: the door's panel and the anti-passback editor.
        h().page()->clearReceived();
        client().GetDoorInfo(strId + "1");
        client().GetUnQianhuiDoors(strId);
        const char* pShown = state == 1 ? "always close" : state == 2 ? "always open" : "Normal";
        QVERIFY2(h().Calls("GetDoorInfo").value(0).startsWith(QString("GetDoorInfo(%1, %2, ").arg(strId, Tr(pShown))),
                 qPrintable(h().Calls("GetDoorInfo").join('|')));
        QCOMPARE(h().Calls("InitQianhuiDoorName"), QStringList{QString("InitQianhuiDoorName(4, %1)").arg(repeat ? 2 : 0)});
    }

    // A door setting that is refused does not stay anywhere: not on the
    // controller when the database refuses to store it (the door goes back
    // to what is stored), nowhere when the controller refuses it. The
    // operator reads it once, however many doors it concerned.
    void aRefusedDoorSettingStaysNowhere_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("told");
        QTest::newRow("always closed, the database refuses") << "button" << "doors locked by the test";
        QTest::newRow("anti-passback, the database refuses") << "editor" << "doors locked by the test";
        QTest::newRow("anti-passback, the controller refuses") << "controller refuses"
                                                                << "Repeating enter is failure.";
    }

    void aRefusedDoorSettingStaysNowhere()
    {
        QFETCH(QString, what);
        QFETCH(QString, told);
        QVERIFY(StartWith({2}));
        const QString strId = QString::number(h().Code(0));
        const auto dropTrigger = qScopeGuard([this] { m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_door_settings"); });
        if (what == "controller refuses")
            QVERIFY(h().Command("failOps", 0, {{"ops", QJsonArray{"setConfig"}}}).value("ok").toBool());
        else
            QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_door_settings BEFORE UPDATE ON ACM_DEV_DOOR FOR EACH ROW "
                                     "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'doors locked by the test'"),
                     QString());
        h().window.prompts.boxes.clear();
        if (what == "button") {
            client().OperationSelDevID(strId + "0=" + strId + "1=", 14, false);
        } else {
            client().SetOperDeviceCount(1, 1);
            client().UploadRepeatenterCfg(strId, "13", "24", 1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(h().window.prompts.boxes.size(), 1, 20000);
        QVERIFY2(h().window.prompts.texts().value(0).contains(what == "controller refuses" ? Tr(qPrintable(told)) : told),
                 qPrintable(h().window.prompts.texts().join('|')));
        for (const int nDoor : {0, 1})
            QTRY_COMPARE_WITH_TIMEOUT(DoorEverywhere(nDoor), Everywhere(0, 0), 20000);
        QVERIFY(h().Calls("changeRepeatEnterUseIcon").filter(", 1)").isEmpty());
        QCOMPARE(h().window.prompts.boxes.size(), 1);
    }

    // Rights edited for two controllers: the download from the window writes
    // the card onto each controller that is up and commits only its row; the
    // row of a controller that is down stays pending.
    // A role edit that gives no door of any controller: the download writes
    // nothing, and the role holds at once, as nothing is to be written for it.
    // A role with a door on a controller that does not answer stays pending.
    void aRoleWithoutControllersIsCommittedAtOnce()
    {
        QVERIFY(StartWith({2}));
        const QString R = "`" + CDataBase::GetInstance()->GetRoleRightChangeTable() + "`";
        AddPerson();
        QCOMPARE(m_db->AdminExec("DELETE FROM ACM_ACCESS_ROLE_DOOR"), QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO " + R + " VALUES ('P001', 7, '-1', '3', 1, -1, 0)"), QString());
        client().StartDownloadRights();
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::DevOperState(client()), 0, 20000);
        QVERIFY(m_db->AdminColumn("SELECT OWNER_CODE FROM " + R).isEmpty());
        QCOMPARE(m_db->AdminColumn("SELECT CONCAT(OWNER_CODE, ':', ROLE_CODE) FROM ACM_ACCESS_ROLE_RIGHT"),
                 QStringList{"P001:7"});

        QCOMPARE(m_db->AdminExec("DELETE FROM ACM_ACCESS_ROLE_RIGHT"), QString());
        QCOMPARE(m_db->AdminExec(QString("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, "
                                         "Oper_Type) VALUES (0, %1, 7, 0)")
                                     .arg(h().Code(0))),
                 QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO " + R + " VALUES ('P001', 7, '-1', '3', 1, -1, 0)"), QString());
        QVERIFY(h().Command("refuse", 0).value("ok").toBool());
        client().StartDownloadRights();
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::DevOperState(client()), 0, 20000);
        QCOMPARE(m_db->AdminColumn("SELECT OWNER_CODE FROM " + R), QStringList{"P001"});
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_ROLE_RIGHT"), QString("0"));
    }

    void editedRightsReachTheControllers_data()
    {
        QTest::addColumn<bool>("bSecondDown");
        QTest::newRow("both up") << false;
        QTest::newRow("second down") << true;
    }

    void editedRightsReachTheControllers()
    {
        QFETCH(bool, bSecondDown);
        QVERIFY(StartWith({2, 2}));
        const QString D = "`" + CDataBase::GetInstance()->GetDeviceRightChangeTable() + "`";
        AddPerson();
        QCOMPARE(m_db->AdminExec(QString("INSERT INTO %1 VALUES ('P001', 8, %2, '01FFFFFF', 1, -1, 0), "
                                         "('P001', 8, %3, '01FFFFFF', 1, -1, 0)")
                                     .arg(D)
                                     .arg(h().Code(0))
                                     .arg(h().Code(1))),
                 QString());
        if (bSecondDown)
            QVERIFY(h().Command("refuse", 1).value("ok").toBool());
        const auto hasCard = [&](int n) {
            for (const QJsonValue& card : h().emulator.Dump(n).value("cards").toArray())
                if (card.toObject().value("cardNumber").toString() == "1A2B3C")
                    return true;
            return false;
        };

        client().StartDownloadRights();
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::DevOperState(client()), 0, 20000);
        QVERIFY(hasCard(0));
        QCOMPARE(hasCard(1), !bSecondDown);
        const QString strFirst = QString("P001:%1").arg(h().Code(0));
        const QString strSecond = QString("P001:%1").arg(h().Code(1));
        QCOMPARE(m_db->AdminColumn("SELECT CONCAT(OWNER_CODE, ':', DEVICE_CODE) FROM ACM_ACCESS_DEVICE_RIGHT "
                                   "ORDER BY DEVICE_CODE"),
                 bSecondDown ? QStringList{strFirst} : QStringList({strFirst, strSecond}));
        QCOMPARE(m_db->AdminColumn("SELECT CONCAT(OWNER_CODE, ':', DEVICE_CODE) FROM " + D),
                 bSecondDown ? QStringList{strSecond} : QStringList());
    }
};

QTEST_MAIN(TestControllerOperations)
#include "tst_controller_operations.moc"
