// Live events in the main window with emulated controllers and the test
// server: what each kind shows, stores and sounds; the operator's answer to a
// refused or remote opening; a controller that drops away and comes back; the
// person of a card; records and logs drawn in batches; the texts of open
// methods and results that the record lists share.

#include "EmulatorDevices.h"
#include "Language.h"
#include "MonitoringHarness.h"

#include <QtTest>

namespace {

// A live event of controller 11 at door nDoor.
ACCESS_CARDEVENT Event(int nKind, int nDoor = 0)
{
    ACCESS_CARDEVENT ev;
    ev.DEVICE_CODE = 11;
    ev.CHANNEL_SEQ = nDoor;
    ev.CHANNEL_NAME = QString("D11-%1").arg(nDoor);
    ev.UNIT_SEQ = 1;
    ev.ALARM_TYPE = nKind;
    ev.SWIPE_TIME = QDateTime(QDate(2026, 3, 2), QTime(8, 15, 30, 250));
    return ev;
}

ACCESS_CARDEVENT Opening(int nOpenType, const QString& strCard, int nResult = 0, int nCardType = 0)
{
    ACCESS_CARDEVENT ev = Event(0);
    ev.OPEN_TYPE = nOpenType;
    ev.CARD_NUMBER = strCard;
    ev.OPEN_RESULT = nResult;
    ev.EVENT_STATUS = nResult == 0 ? 1 : 0;
    ev.CARD_TYPE = nCardType;
    return ev;
}

}  // namespace

class TestLiveEvents : public QObject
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

    void Send(const ACCESS_CARDEVENT& ev, int nIndex = 0) { client().ORVOListenMessageSlot(h().Ip(nIndex), ev); }

    qint64 Stored() { return OrvoClientTestAccess::Recorder(client())->GetCounts().nStored; }
    bool WaitStored(qint64 nCount)
    {
        return QTest::qWaitFor([&] { return Stored() >= nCount; }, 20000);
    }
    QString Db(const QString& strSql) { return m_db->AdminValue(strSql); }

    void AddPerson(const QString& strCode, const QString& strName, const QString& strCard, int nCardType = 0,
                   const QString& strDept = "HQ\\Logistics")
    {
        STAFF person;
        person.OWNER_CODE = strCode;
        person.OWNER_Name = strName;
        person.CARD_NUMBER = strCard;
        person.CARD_TYPE = nCardType;
        person.DEPT_FULL_NAME = strDept;
        person.START_DATE = QDate(2020, 1, 1);
        person.END_DATE = QDate(2040, 1, 1);
        QVERIFY2(CDataBase::GetInstance()->AddStaff(person), qPrintable(CDataBase::GetInstance()->GetLastError()));
    }

private slots:
    void initTestCase()
    {
        if (m_db.Start("liveevents"))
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
        AddPerson("P-7", "Ann Lee", "A1B2C3");
        AddPerson("P-8", "Bob Ray", "");
        AddPerson("P-9", "Eve Ash", "BAD0001", 4);
        // The same card, later in the cache: older data, stored before the
        // database kept one card to one person, as its upgrade finds it.
        QCOMPARE(m_db->AdminExec("DROP TRIGGER tOwnerCardsUpdate"), QString());
        QCOMPARE(m_db->AdminExec("UPDATE ACM_owner SET CARD_NUMBER = 'a1b2c3' WHERE OWNER_CODE = 'P-8'"), QString());
        QVERIFY2(CDataBase::GetInstance()->UpgradeDataBase(m_db->dbName()),
                 qPrintable(CDataBase::GetInstance()->GetLastError()));
    }

    void cleanup() { m_h.reset(); }

    void whatEachKindShowsStoresAndSounds_data()
    {
        QTest::addColumn<ACCESS_CARDEVENT>("event");
        QTest::addColumn<QString>("line");        // the start of the monitoring line, "" for none
        QTest::addColumn<QString>("record");      // the door record stored, "" for none
        QTest::addColumn<QString>("alarm");       // the alarm stored, "" for none
        QTest::addColumn<bool>("sound");

        const QString strAt = Tr("at ") + "D11-0";
        QTest::newRow("card of a person, any letter case")
            << Opening(2, "a1B2c3") << "Ann Lee, 08:15:30, HQ\\Logistics_Ann Lee(P-7)_" + strAt + Tr(" by card ")
            << "a1B2c3|Ann Lee|P-7|0|Site\\Hall 0" << "" << false;
        QTest::newRow("password nobody has") << Opening(1, "1234") << "D11-0, 08:15:30, " + strAt + Tr(" by password.")
                                             << "|||0|Site\\Hall 0" << "" << false;
        QTest::newRow("no open method") << Opening(0, "A1B2C3") << "" << "" << "" << false;
        QTest::newRow("open method 9") << Opening(9, "A1B2C3") << "" << "" << "" << false;
        QTest::newRow("open method 13") << Opening(13, "A1B2C3") << "" << "" << "" << false;
        QTest::newRow("blacklist card, refused")
            << Opening(2, "BAD0001", 3, 4) << "Eve Ash, 08:15:30, HQ\\Logistics_Eve Ash(P-9)_" + strAt
            << "BAD0001|Eve Ash|P-9|3|Site\\Hall 0" << "24|3" << true;
        QTest::newRow("button") << Opening(6, "A1B2C3") << "D11-0, 08:15:30, " + strAt + Tr(" by button")
                                << "|||0|Site\\Hall 0" << "" << false;
        ACCESS_CARDEVENT breakIn = Event(5, 1);
        QTest::newRow("break-in") << breakIn << "D11-1, 08:15:30, D11-1" + Tr("BreakIn") + ", 1, 0," << ""
                                  << "5|0" << true;
        ACCESS_CARDEVENT duress = Event(3, 1);
        duress.CARD_NUMBER = "A1B2C3";
        QTest::newRow("duress of a person") << duress << "D11-1, 08:15:30, Ann Lee(P-7)" + Tr("Duress") + "D11-1"
                                            << "" << "3|0" << true;
        QTest::newRow("door opened") << Event(1, 1) << "" << "" << "" << false;
        ACCESS_CARDEVENT drawnBlacklist = Opening(2, "BAD0001", 3, 4);
        drawnBlacklist.ALARM_TYPE = 17;
        QTest::newRow("drawn record of a blacklist card") << drawnBlacklist << "" << "" << "24|3" << false;
        ACCESS_CARDEVENT drawn = Opening(2, "A1B2C3");
        drawn.ALARM_TYPE = 17;
        QTest::newRow("drawn record") << drawn << "" << "A1B2C3|Ann Lee|P-7|0|Site\\Hall 0" << "" << false;
        ACCESS_CARDEVENT logEntry = Event(18, 1);
        logEntry.ALARM_STAT = 8;
        QTest::newRow("drawn log entry") << logEntry << "" << "" << "18|8" << false;
        ACCESS_CARDEVENT unknown = Opening(2, "A1B2C3");
        unknown.DEVICE_CODE = -1;
        QTest::newRow("no device code") << unknown << "" << "" << "" << false;
    }

    void whatEachKindShowsStoresAndSounds()
    {
        QFETCH(ACCESS_CARDEVENT, event);
        QFETCH(QString, line);
        QFETCH(QString, record);
        QFETCH(QString, alarm);
        QFETCH(bool, sound);
        QVERIFY(StartWith({2}));
        const qint64 nBefore = Stored();
        Send(event);
        // One more event that is always stored marks the end.
        ACCESS_CARDEVENT marker = Opening(2, "MARK");
        marker.CHANNEL_SEQ = 1;
        Send(marker);
        QVERIFY(WaitStored(nBefore + 1 + (record.isEmpty() ? 0 : 1) + (alarm.isEmpty() ? 0 : 1)));

        const QStringList lines = h().Calls("OnAddCheckDoorInfoToList").filter(QRegularExpression("^(?!.*MARK)"));
        if (line.isEmpty()) {
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines[0].startsWith("OnAddCheckDoorInfoToList(" + line), qPrintable(lines[0]));
        }
        QCOMPARE(Db("SELECT IFNULL(GROUP_CONCAT(CONCAT(CARD_NUMBER,'|',SWIPE_NAME,'|',SWIPE_CODE,'|',OPEN_RESULT,'|',"
                    "MEMO)), '') FROM ACM_RECORD WHERE CARD_NUMBER <> 'MARK'"),
                 record);
        QCOMPARE(Db("SELECT IFNULL(GROUP_CONCAT(CONCAT(ALARM_TYPE,'|',ALARM_STAT)), '') FROM ACM_ALARMLOG"), alarm);
        QCOMPARE(!h().window.alarmSound.played().isEmpty(), sound);
        if (event.ALARM_TYPE == 1)
            QCOMPARE(h().Calls("changeDoorIcon").filter("changeDoorIcon(3, 111, 1,").size(), 1);
    }

    void readerAndChassisAlarms()
    {
        QVERIFY(StartWith({2}));
        ACCESS_CARDEVENT reader = Event(13, 0);
        reader.UNIT_SEQ = 2;
        ACCESS_CARDEVENT chassis = Event(7, 0);
        const qint64 nBefore = Stored();
        Send(reader);
        Send(chassis);
        QVERIFY(WaitStored(nBefore + 2));
        // The second reader of a two-door controller is its first door's exit.
        QCOMPARE(Db("SELECT DEVICE_NAME FROM ACM_ALARMLOG WHERE ALARM_TYPE = '13'"), h().Ip(0) + "_Out0");
        const QStringList lines = h().Calls("OnAddCheckDoorInfoToList");
        QVERIFY(lines[0].contains("Out0" + Tr("ReaderChassisIntruded")));
        QVERIFY2(lines[1].startsWith("OnAddCheckDoorInfoToList(" + h().Ip(0) + ", "), qPrintable(lines[1]));
    }

    void theOperatorDecidesOnARefusedOpening_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("opened");
        QTest::newRow("OK opens the door") << 1 << 352 << true;
        QTest::newRow("Cancel") << 0 << 96 << false;
    }

    void theOperatorDecidesOnARefusedOpening()
    {
        QFETCH(int, answer);
        QFETCH(int, stored);
        QFETCH(bool, opened);
        QVERIFY(StartWith({2}));
        FakePrompts& prompts = h().window.prompts;
        const qint64 nBefore = Stored();
        ACCESS_CARDEVENT refused = Opening(2, "A1B2C3", 0x60);
        refused.CHANNEL_SEQ = 1;
        Send(refused);
        // Asked without waiting: the slot has returned with the question open,
        // and the line and the record wait for the answer.
        QCOMPARE(prompts.questions.size(), 1);
        QCOMPARE(prompts.OpenQuestions(), 1);
        QCOMPARE(prompts.questions[0].nId, 111);
        QCOMPARE(prompts.questions[0].nTimeoutSeconds, 14);
        QCOMPARE(prompts.questions[0].nTimeoutAnswer, 0);
        QVERIFY(prompts.questions[0].strText.endsWith(
            ". " + Tr("Verification passed, control not authorized,Do you want open the door?")));
        QVERIFY(h().Calls("OnAddCheckDoorInfoToList").isEmpty());

        QVERIFY(prompts.Answer(0, answer));
        QVERIFY(WaitStored(nBefore + 1));
        QCOMPARE(Db("SELECT OPEN_RESULT FROM ACM_RECORD"), QString::number(stored));
        QCOMPARE(h().Calls("OnAddCheckDoorInfoToList").size(), 1);
        if (opened)
            QTRY_COMPARE_WITH_TIMEOUT(h().emulator.Dump(0).value("doorStates").toArray().at(1).toInt(), 1, 20000);
        QCOMPARE(h().emulator.Dump(0).value("doorStates").toArray().at(0).toInt(), 2);
        QCOMPARE(h().emulator.Dump(0).value("doorStates").toArray().at(1).toInt(), opened ? 1 : 2);
    }

    // Questions do not wait for each other: OK on the first opens its door at
    // once while a later one is still open, and a door asked again while its
    // question is open is answered "no" at once.
    void okOpensItsDoorWhileLaterQuestionsArePending()
    {
        QVERIFY(StartWith({2}));
        FakePrompts& prompts = h().window.prompts;
        // Events of one door in one second would be one event: each has a time
        // of its own.
        const auto remoteRequest = [this](int nDoor, int nSecond) {
            h().Command("alarm", 0, {{"code", 12684},
                                     {"fields", QJsonObject{{"channel", nDoor}, {"time", QJsonArray{2026, 1, 2, 3, 4, nSecond}}}}});
        };
        const qint64 nBefore = Stored();
        ACCESS_CARDEVENT refused = Opening(2, "A1B2C3", 0x60);
        Send(refused);
        remoteRequest(1, 1);
        QTRY_COMPARE_WITH_TIMEOUT(prompts.questions.size(), 2, 20000);
        QCOMPARE(prompts.questions[1].nId, 111);
        QVERIFY(prompts.questions[1].strText.contains(Tr(" by remote request")));

        // A second request at door 1 while its question is open.
        remoteRequest(1, 2);
        QVERIFY(WaitStored(nBefore + 1));
        QCOMPARE(prompts.refusedIds, QList<int>{111});
        QCOMPARE(Db("SELECT GROUP_CONCAT(OPEN_RESULT) FROM ACM_RECORD"), QString("353"));

        // OK on the first question: door 0 opens while door 1's question waits.
        QVERIFY(prompts.Answer(0, 1));
        QTRY_COMPARE_WITH_TIMEOUT(h().emulator.Dump(0).value("doorStates").toArray().at(0).toInt(), 1, 20000);
        QVERIFY(WaitStored(nBefore + 2));
        QCOMPARE(prompts.OpenQuestions(), 1);
        QCOMPARE(Db("SELECT OPEN_RESULT FROM ACM_RECORD WHERE CARD_NUMBER = 'A1B2C3'"), QString("352"));

        // Declined: door 1 stays closed, the request is stored as declined.
        QVERIFY(prompts.Answer(1, 0));
        QVERIFY(WaitStored(nBefore + 3));
        QCOMPARE(Db("SELECT GROUP_CONCAT(OPEN_RESULT ORDER BY OPEN_RESULT) FROM ACM_RECORD"),
                 QString("352,353,353"));
        QCOMPARE(h().emulator.Dump(0).value("doorStates").toArray().at(1).toInt(), 2);
        const QStringList lines = h().Calls("OnAddCheckDoorInfoToList");
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.last().contains(Tr(" by remote request")));
    }

    // The window closes while a question is open: its event is stored as the
    // time-out would have it.
    void aQuestionOpenAtTheEndIsStored()
    {
        QVERIFY(StartWith({2}));
        Send(Opening(2, "A1B2C3", 0x60));
        QCOMPARE(h().window.prompts.OpenQuestions(), 1);
        m_h.reset();
        QCOMPARE(Db("SELECT CONCAT(CARD_NUMBER, '|', OPEN_RESULT) FROM ACM_RECORD"), QString("A1B2C3|96"));
    }

    void aControllerDropsAwayAndComesBack()
    {
        QVERIFY(StartWith({2, 1}));
        const qint64 nBefore = Stored();
        h().Command("refuse", 0, {{"on", true}});
        h().Command("drop", 0);
        QVERIFY(WaitStored(nBefore + 1));
        QCOMPARE(Db("SELECT CONCAT(ALARM_TYPE, '|', HANDEL_MESSAGE, '|', DEVICE_NAME) FROM ACM_ALARMLOG"),
                 "16|" + Tr("device offline!") + "|" + h().Ip(0));
        QCOMPARE(h().Door(0, 0).DOOR_STATE, 1);
        QCOMPARE(h().Door(0, 1).DOOR_STATE, 1);
        QCOMPARE(h().Door(1, 0).DOOR_STATE & 0x10, 0x10);
        QVERIFY(h().Calls("UpdatedoorIcon").contains("UpdatedoorIcon(110!D11-0=111!D11-1=, 0)"));
        QVERIFY(h().Calls("OnAddCheckDoorInfoToList").filter(QString("%1, ").arg(Tr("device offline!"))).size() == 1);
        QVERIFY(!h().window.alarmSound.played().isEmpty());
        int nLogins = 0;
        for (int n = 0; n < DeviceOperManager::Instance()->GetTaskCount(); ++n)
            nLogins += DeviceOperManager::Instance()->GetTask(n).nTaskType == OPER_TASK_LOGIN ? 1 : 0;
        QVERIFY(nLogins >= 1);

        // The status refresh asks again for the doors shown offline.
        h().Command("refuse", 0, {{"on", false}});
        client().RefreshLoginDev("110=111=");
        QTRY_COMPARE_WITH_TIMEOUT(h().Door(0, 0).DOOR_STATE & 0x13, 0x13, 20000);
    }

    void thePersonOfACard()
    {
        QVERIFY(StartWith({1}));
        client().GetStaffByCardNo("   ");
        client().GetStaffByCardNo("NOBODY");
        client().GetStaffByCardNo(" a1b2c3 ");
        const QStringList shown = h().Calls("DialayPersonInfo");
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0], QString("DialayPersonInfo( ,  ,  ,  ,  ,  , )"));
        QVERIFY2(shown[1].startsWith("DialayPersonInfo(Ann Lee, " + Tr("man") + ", P-7, HQ\\Logistics, a1b2c3, , "),
                 qPrintable(shown[1]));

        // A person added to the cache, and a card changed in it, are found,
        // with nobody telling the index: a card swiped before the change was
        // looked up already.
        std::vector<STAFF>& persons = OrvoClientTestAccess::PersonCache(client());
        STAFF added;
        added.OWNER_CODE = "P-10";
        added.OWNER_Name = "Kim";
        added.CARD_NUMBER = "C0FFEE";
        persons.push_back(added);
        QCOMPARE(client().FindStaffByCard("c0ffee")->OWNER_CODE, QString("P-10"));
        QVERIFY(!client().FindStaffByCard("BEEF01"));
        persons.back().CARD_NUMBER = "BEEF01";
        QVERIFY(!client().FindStaffByCard("c0ffee"));
        QCOMPARE(client().FindStaffByCard("BEEF01")->OWNER_CODE, QString("P-10"));
        // A card changed through the window's own record change, as the
        // person dialog saves it.
        STAFF changed = persons.back();
        changed.CARD_NUMBER = "FACE02";
        QVERIFY(client().FindStaffByCard("BEEF01"));
        QVERIFY(client().ModifyStaffRecord(changed, QString()));
        const STAFF* pFound = client().FindStaffByCard("face02");
        QVERIFY(pFound);
        QCOMPARE(pFound->OWNER_CODE, QString("P-10"));
        QVERIFY(!client().FindStaffByCard("BEEF01"));
    }

    // Every card of a person's list is written to the controllers, so each
    // of them, in any of its forms, names the person at the door: the door
    // record and its attendance copy carry the person.
    void everyCardOfAListNamesItsPerson_data()
    {
        QTest::addColumn<QString>("swiped");
        QTest::addColumn<QString>("person");
        QTest::newRow("first of two") << "11111111" << "P-20|Cy Lo";
        QTest::newRow("second of two") << "22222222" << "P-20|Cy Lo";
        QTest::newRow("listed with zeros, swiped without") << "ab12cd" << "P-21|Di Ma";
        QTest::newRow("listed short after a blank, swiped whole") << "00003344" << "P-21|Di Ma";
        QTest::newRow("a customer's number, lower case") << "c123456789012" << "P-22|Ed Ko";
        QTest::newRow("listed with zeros beyond 8 digits") << "55667788" << "P-22|Ed Ko";
    }
    void everyCardOfAListNamesItsPerson()
    {
        QFETCH(QString, swiped);
        QFETCH(QString, person);
        AddPerson("P-20", "Cy Lo", "11111111,22222222");
        AddPerson("P-21", "Di Ma", "00AB12CD, 3344");
        AddPerson("P-22", "Ed Ko", "C123456789012,0000000055667788");
        QVERIFY(StartWith({2}));
        const qint64 nBefore = Stored();
        ACCESS_CARDEVENT swipe = Opening(2, swiped);
        swipe.ATTENDANCE_FLAG = 1;
        Send(swipe);
        QVERIFY(WaitStored(nBefore + 1));
        QCOMPARE(Db("SELECT CONCAT(SWIPE_CODE, '|', SWIPE_NAME) FROM ACM_RECORD"), person);
        QCOMPARE(Db("SELECT CONCAT(SWIPE_CODE, '|', SWIPE_NAME) FROM ACM_ATTENDANCE_RECORD"), person);
        client().GetStaffByCardNo(swiped);
        QVERIFY(h().Calls("DialayPersonInfo").last().contains(", " + person.section('|', 0, 0) + ", "));
    }

    // Cards drawn back look their person up, find none and add one: the
    // miss and the person added go into the card index as they come (each
    // new person is found at once, a card an earlier person holds stays that
    // person's), without the index being built again from every person for
    // each card. A card changed in place unannounced is still found after.
    void personsAddedOneByOneKeepTheCardIndex()
    {
        QVERIFY(StartWith({1}));
        QVERIFY(client().FindStaffByCard("a1b2c3"));
        const int nBuilds = OrvoClientTestAccess::PersonCardIndexBuilds(client());
        for (int n = 0; n < 50; ++n) {
            STAFF added;
            added.OWNER_CODE = QString("D-%1").arg(n);
            added.CARD_NUMBER = QString("DD%1").arg(n, 6, 10, QChar('0'));
            QVERIFY(!client().FindStaffByCard(added.CARD_NUMBER));
            OrvoClientTestAccess::AppendPerson(client(), added);
            const STAFF* pFound = client().FindStaffByCard(added.CARD_NUMBER.toLower());
            QVERIFY(pFound);
            QCOMPARE(pFound->OWNER_CODE, added.OWNER_CODE);
        }
        // A person added with a list: each of its cards, in any form.
        STAFF listed;
        listed.OWNER_CODE = "D-list";
        listed.CARD_NUMBER = "DE000001, 00de000002";
        OrvoClientTestAccess::AppendPerson(client(), listed);
        for (const char* pCard : {"de000001", "DE000002", "0000000000DE000002"}) {
            const STAFF* pFound = client().FindStaffByCard(pCard);
            QVERIFY2(pFound && pFound->OWNER_CODE == "D-list", pCard);
        }
        STAFF holder;
        holder.OWNER_CODE = "D-late";
        holder.CARD_NUMBER = "A1B2C3";
        OrvoClientTestAccess::AppendPerson(client(), holder);
        QCOMPARE(client().FindStaffByCard("a1b2c3")->OWNER_CODE, QString("P-7"));
        QCOMPARE(client().FindStaffByCard("DD000000")->OWNER_CODE, QString("D-0"));
        QCOMPARE(OrvoClientTestAccess::PersonCardIndexBuilds(client()), nBuilds);

        OrvoClientTestAccess::PersonCache(client()).back().CARD_NUMBER = "EE0001";
        QCOMPARE(client().FindStaffByCard("ee0001")->OWNER_CODE, QString("D-late"));
    }

    void batchesDrawnFromAController()
    {
        QVERIFY(StartWith({4}));
        DeviceLogBatch logs;
        for (int n = 0; n < 3; ++n) {
            controllerlib::LogEntry entry{};
            entry.size = sizeof(entry);
            entry.time = {2026, 2, 3, 10, 0, n};
            std::strcpy(entry.operatorName, "system");
            const QByteArray detail = QString("{ \"AlarmType\" : \"%1\",    \"Channel\" : %2, \"Source\" : \"card\" }")
                                          .arg(n == 0 ? "BreakIn" : "Nothing known")
                                          .arg(2)
                                          .toLatin1();
            std::strcpy(entry.detail, detail.constData());
            logs.entries.push_back(entry);
        }
        DoorRecordBatch records;
        for (int n = 0; n < 3; ++n) {
            controllerlib::AccessRecord record{};
            record.size = n == 1 ? 100 : sizeof(record);
            std::strcpy(record.cardNumber, "A1B2C3");
            record.time = {2026, 2, 3, 9, 0, n};
            record.status = 1;
            record.openMethod = 2;
            record.door = 3;
            records.records.push_back(record);
        }
        const qint64 nBefore = Stored();
        client().OpereLogMessageSlot(h().Ip(0), logs);
        client().OpereDoorRecordMessageSlot(h().Ip(0), records);
        QVERIFY(WaitStored(nBefore + 5));
        QCOMPARE(Db("SELECT GROUP_CONCAT(CONCAT(ALARM_TYPE,'|',CHANNEL_SEQ,'|',CHANNEL_NAME,'|',DEVICE_NAME) ORDER BY ID) "
                    "FROM ACM_ALARMLOG"),
                 QString("5|2|D11-2|%1,-1|2|D11-2|%1,-1|2|D11-2|%1").arg(h().Ip(0)));
        QCOMPARE(Db("SELECT GROUP_CONCAT(CONCAT(CHANNEL_SEQ,'|',SWIPE_NAME) ORDER BY ID) FROM ACM_RECORD"),
                 QString("3|Ann Lee,3|Ann Lee"));

        // A configuration of a door the controller does not have changes nothing.
        CFG_ACCESS_EVENT_INFO config{};
        config.door_state = 2;
        config.hold_time = 777;
        client().OpereDoorcfgMessageSlot(h().Ip(0) + "9", config);
        client().OpereDoorcfgMessageSlot(h().Ip(0) + "2", config);
        QCOMPARE(h().Door(0, 2).OPEN_MODE, 2);
        QCOMPARE(h().Door(0, 2).CFG_VALUE1, 777);
        QCOMPARE(h().Door(0, 1).CFG_VALUE1 == 777, false);
    }

    void resultAndMethodTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("granted") << 0 << Tr("result  0x0");
        QTest::newRow("25") << 25 << Tr("result  0x19");
        QTest::newRow("operator asked") << 96 << Tr("result  0x0") + "," + Tr("result  0x60");
        QTest::newRow("opened by the operator") << 352 << "," + Tr("result  0x160");
        QTest::newRow("declined by the operator") << 353 << "," + Tr("result  0x60");
        QTest::newRow("26") << 26 << Tr("failure") + "," + QString::fromUtf8(TranslateText("result  0x1A"));
    }

    void resultAndMethodTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QString strGot = "replaced";
        OrvoClient::GetOpenResultText(code, strGot);
        QCOMPARE(strGot, text);
        QCOMPARE(OrvoClient::GetOpenMethodText(2), Tr("Open door by card."));
        QCOMPARE(OrvoClient::GetOpenMethodText(9), QString());
    }
};

QTEST_MAIN(TestLiveEvents)
#include "tst_live_events.moc"
