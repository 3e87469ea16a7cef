// The controller-wide settings the client writes, against the emulator's
// state: weekly time schedules and holidays from the database, multi-card
// door groups with the door's open method following them, the repeat-enter
// route and the door interlock. Each goes through the manager as the main
// window queues it.

#include "DbTestFixture.h"
#include "EmulatorDevices.h"
#include "Helpers.h"
#include "Language.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Open methods of a door's record.
constexpr int kByGroup = 12;
constexpr int kAfterGroup = 8;
constexpr int kPerSection = 6;

QJsonObject Config(EmulatorProcess& emulator, int nIndex, const char* szName, int nChannel)
{
    return emulator.Dump(nIndex).value("configs").toObject().value(szName).toObject().value(QString::number(nChannel)).toObject();
}

QJsonObject Section(const QJsonObject& schedule, int nDay, int nSection)
{
    return schedule.value("days").toArray().at(nDay).toObject().value("sections").toArray().at(nSection).toObject();
}

QString Times(const QJsonObject& section)
{
    return QString("%1 %2:%3:%4-%5:%6:%7")
        .arg(section.value("enabled").toInt())
        .arg(section.value("beginHour").toInt())
        .arg(section.value("beginMinute").toInt())
        .arg(section.value("beginSecond").toInt())
        .arg(section.value("endHour").toInt())
        .arg(section.value("endMinute").toInt())
        .arg(section.value("endSecond").toInt());
}

QList<int> Ints(const QJsonValue& value, int nCount)
{
    QList<int> values;
    for (int i = 0; i < nCount; ++i)
        values << value.toArray().at(i).toInt();
    return values;
}

// A controller's configurations back to their defaults, on a login of the test's own.
bool RestoreDefaults(EmulatorProcess& emulator, int nIndex)
{
    OwnLogin login(emulator, nIndex);
    return login.Handle() > 0
           && controllerlib::ControlDevice(login.Handle(), controllerlib::CONTROL_RESTORE_DEFAULTS, nullptr, 3000) != 0;
}

COMBOCARD_GROUP Group(int nDevice, int nDoor, int nMembers, int nValid)
{
    COMBOCARD_GROUP group;
    group.DEVICENO = nDevice;
    group.DOORNO = nDoor;
    group.GROUP_ID = QString("%1|%2").arg(nDoor).arg(nDevice);
    group.VALIDGROUPCOUNT = 2;
    group.SMALLGROUP1_VALIDPERSONCOUNT = nValid;
    group.SMALLGROUP2_VALIDPERSONCOUNT = 1;
    for (int i = 0; i < nMembers; ++i) {
        COMBOCARD_PERSON person;
        person.CARDID = QString("C%1").arg(i);
        person.OPENTYPE = 2;
        group.SMALLGROUP_PERSONS[0].push_back(person);
    }
    COMBOCARD_PERSON second;
    second.CARDID = "D0";
    second.OPENTYPE = 3;
    group.SMALLGROUP_PERSONS[1].push_back(second);
    return group;
}

}  // namespace

class TestDoorSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void timeSchedules();
    void holidays();
    void doorGroups_data();
    void doorGroups();
    void doorGroupOfAnotherDoorIsLeftAlone();
    void doorGroupMembersAreTheirPersonsCards_data();
    void doorGroupMembersAreTheirPersonsCards();
    void doorGroupWhoseReadFailsIsNotWritten_data();
    void doorGroupWhoseReadFailsIsNotWritten();
    void repeatEnterRoute_data();
    void repeatEnterRoute();
    void refusedDoorSwitchFailsTheRoute_data();
    void refusedDoorSwitchFailsTheRoute();
    void interlock_data();
    void interlock();

private:
    // The messages of one task type, "<type> <text>", in arrival order.
    QStringList Messages(int nTask, const QString& strIP = QString()) const
    {
        QStringList texts;
        for (const QVariantList& args : *m_pMessages) {
            if (int(args.at(3).value<DEVICE_OPER_TASK_TYPE>()) == nTask
                && (strIP.isEmpty() || args.at(0).toString() == strIP))
                texts << QString("%1 %2").arg(int(args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>())).arg(args.at(2).toString());
        }
        return texts;
    }
    // Waits until nCount messages of type nType for task nTask have come.
    bool WaitFor(int nType, int nTask, int nCount)
    {
        return QTest::qWaitFor(
            [&] {
                int n = 0;
                for (const QVariantList& args : *m_pMessages)
                    n += int(args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>()) == nType
                         && int(args.at(3).value<DEVICE_OPER_TASK_TYPE>()) == nTask;
                return n >= nCount;
            },
            10000);
    }

    // The persons holding the cards of Group(nMembers) and nothing else:
    // a group's member is the person in service holding its card.
    void HoldGroupCards(int nMembers)
    {
        QCOMPARE(m_pFixture->AdminExec("DELETE FROM ACM_owner"), QString());
        QStringList rows;
        for (int i = 0; i < nMembers; ++i)
            rows << QString("('P%1', 'Holder %1', 'C%1', '1')").arg(i);
        rows << "('PD', 'Holder D', 'D0', '1')";
        QCOMPARE(m_pFixture->AdminExec("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, STATUS) VALUES "
                                       + rows.join(", ")),
                 QString());
    }

    // The site's controllers and doors, and the groups as the database holds
    // them (rows written as they are, a group with more members than a
    // controller holds included): a listed group is written as stored.
    void StoreGroups(const std::vector<COMBOCARD_GROUP>& groups)
    {
        for (const char* pszTable : {"ACM_COMBOCARD_GROUP", "ACM_COMBOCARD_PERSON", "ACM_DEV_DOOR", "ACM_DEV_CONTROL"})
            QCOMPARE(m_pFixture->AdminExec(QString("DELETE FROM %1").arg(pszTable)), QString());
        QCOMPARE(m_pFixture->AdminExec("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP, ENABLE) VALUES "
                                       "('1', '127.0.0.1', '1'), ('2', '127.0.0.2', '1')"),
                 QString());
        QCOMPARE(m_pFixture->AdminExec("INSERT INTO ACM_DEV_DOOR (DEVICE_CODE, DOOR_CODE, DOOR_NAME, DOOR_INDEX, "
                                       "ENABLE) VALUES ('1', '0', 'A', '0', '1'), ('1', '1', 'B', '1', '1'), "
                                       "('1', '2', 'C', '2', '1'), ('1', '3', 'D', '3', '1'), "
                                       "('2', '0', 'E', '0', '1'), ('2', '1', 'F', '1', '1')"),
                 QString());
        for (const COMBOCARD_GROUP& group : groups) {
            QCOMPARE(m_pFixture->AdminExec(
                         QString("INSERT INTO ACM_COMBOCARD_GROUP (GROUP_ID, DOORNO, DEVICENO, VALIDPERSONCOUNT, "
                                 "GROUPCOUNT, VALIDGROUPCOUNT, ENABLE, SMALLGROUP1_VALIDPERSONCOUNT, "
                                 "SMALLGROUP2_VALIDPERSONCOUNT) VALUES ('%1', %2, %3, %4, %5, %6, %7, %8, %9)")
                             .arg(group.GROUP_ID)
                             .arg(group.DOORNO)
                             .arg(group.DEVICENO)
                             .arg(group.VALIDPERSONCOUNT)
                             .arg(group.GROUPCOUNT)
                             .arg(group.VALIDGROUPCOUNT)
                             .arg(group.ENABLE ? 1 : 0)
                             .arg(group.SMALLGROUP1_VALIDPERSONCOUNT)
                             .arg(group.SMALLGROUP2_VALIDPERSONCOUNT)),
                     QString());
            for (int i = 0; i < kComboSmallGroups; ++i)
                for (const COMBOCARD_PERSON& member : group.SMALLGROUP_PERSONS[size_t(i)])
                    QCOMPARE(m_pFixture->AdminExec(QString("INSERT INTO ACM_COMBOCARD_PERSON (GROUP_ID, SMALLGROUPNO, "
                                                           "CARDID, OPENTYPE) VALUES ('%1', %2, '%3', %4)")
                                                       .arg(group.GROUP_ID)
                                                       .arg(i + 1)
                                                       .arg(member.CARDID)
                                                       .arg(member.OPENTYPE)),
                             QString());
        }
    }

    std::unique_ptr<DbTestFixture> m_pFixture;
    CDataBase* m_pDb = nullptr;
    std::unique_ptr<EmulatorProcess> m_pEmulator;
    DeviceOperManager* m_pManager = nullptr;
    std::unique_ptr<QSignalSpy> m_pMessages;
};

void TestDoorSettings::initTestCase()
{
    RegisterDeviceMetaTypes();
    m_pFixture = std::make_unique<DbTestFixture>("door_settings");
    if (m_pFixture->server.available()) {
        m_pDb = m_pFixture->Start();
        QVERIFY2(m_pDb->GetLastError().isEmpty(), qPrintable(m_pDb->GetLastError()));
    }
    m_pEmulator = std::make_unique<EmulatorProcess>(QList<int>{4, 2});
    QVERIFY(m_pEmulator->IsReady());
    m_pManager = DeviceOperManager::Instance();
    for (int i = 0; i < 2; ++i) {
        DEVICE device = EmulatedDevice(*m_pEmulator, i, i + 1, i == 0 ? 4 : 2);
        m_pManager->AddDevice(&device);
    }
    m_pMessages = std::make_unique<QSignalSpy>(m_pManager, &DeviceOperManager::OpereMessageSignal);
    m_pManager->AddTaskLoginAll();
    QVERIFY(WaitFor(OPER_MSG_SUCCESS, OPER_TASK_GET_DEVICE_INFO, 2));
}

void TestDoorSettings::init()
{
    m_pMessages->clear();
    m_pManager->ClearDeviceFilter();
    QVERIFY(RestoreDefaults(*m_pEmulator, 0));
    QVERIFY(RestoreDefaults(*m_pEmulator, 1));
}

void TestDoorSettings::cleanupTestCase()
{
    m_pMessages.reset();
    DeviceOperManager::ReleaseInstance();
    m_pEmulator.reset();
    m_pFixture.reset();
}

// Slot 5 named, with Monday and Sunday in use and Wednesday switched off; slot
// 6 freed; a row without a slot number. Every changed slot is written to every
// controller, a used day with all four sections.
void TestDoorSettings::timeSchedules()
{
    REQUIRE_TEST_DB(m_pFixture->server);
    TIME_GROUP group;
    group.GROUP_NUMBNER = 5;
    group.GROUP_NAME = "Office";
    for (int nDay = 1; nDay <= 7; ++nDay) {
        TIME_GROUP_DAY day;
        day.TIME_TEMP_ID = 5;
        day.WEEEK_INDEX = nDay;
        day.DAY_ENABLE = nDay == 1 || nDay == 7 ? 1 : 0;
        day.TIME_START1 = nDay == 7 ? "09:00" : "08:00";
        day.TIME_END1 = nDay == 7 ? "10:15" : "12:30";
        day.TIME_START2 = "13:00";
        day.TIME_END2 = "17:45";
        group.days.push_back(day);
    }
    QVERIFY2(m_pDb->AddTimeGroup(group), qPrintable(m_pDb->GetLastError()));
    QVERIFY(m_pDb->DeleteTimeGroup(6));
    QCOMPARE(m_pFixture->AdminExec("INSERT INTO ACM_TIME_GROUP (GROUP_NUMBNER, GROUP_NAME, Oper_Type) "
                                   "VALUES (0, 'broken', '1')"),
             QString());

    m_pManager->AddTaskDownloadTimeGroup();
    QVERIFY(WaitFor(OPER_MSG_SUCCESS, OPER_TASK_DOWNLOAD_TIME_GROUP, 2));
    QStringList got = Messages(OPER_TASK_DOWNLOAD_TIME_GROUP, m_pEmulator->Address(1));
    got.sort();
    // Each report names the store of the slot it wrote and the upload, as
    // noted for the other clients (the latest upload of time groups).
    const QString strUpload =
        m_pFixture->AdminValue("SELECT MAX(UPLOAD_ID) FROM ACM_SCHEDULE_UPLOAD WHERE KIND = 1 AND SLOTS_READ = 1");
    const auto store = [this, &strUpload](int nSlot) {
        return m_pFixture->AdminValue(QString("SELECT SYNC_VERSION FROM ACM_TIME_GROUP WHERE GROUP_NUMBNER = %1").arg(nSlot))
               + "/" + strUpload;
    };
    QCOMPARE(got, (QStringList{"13 2/5/5/ok/" + store(5), "13 2/6/6/ok/" + store(6),
                               "14 2/0/-1/Time group without a slot number", "3 "}));

    for (int i = 0; i < 2; ++i) {
        const QJsonObject office = Config(*m_pEmulator, i, "AccessTimeSchedule", 4);
        QCOMPARE(office.value("enabled").toInt(), 1);
        // Day 1 Monday; the controller's day 0 is Sunday (7).
        QCOMPARE(Times(Section(office, 1, 0)), QString("1 8:0:0-12:30:0"));
        QCOMPARE(Times(Section(office, 1, 1)), QString("1 13:0:0-17:45:0"));
        QCOMPARE(Times(Section(office, 1, 3)), QString("1 0:0:0-0:0:0"));
        QCOMPARE(Times(Section(office, 0, 0)), QString("1 9:0:0-10:15:0"));
        QCOMPARE(Times(Section(office, 3, 0)), QString("0 0:0:0-0:0:0"));
        QCOMPARE(Config(*m_pEmulator, i, "AccessTimeSchedule", 5).value("enabled").toInt(), 0);
    }
    // Written: nothing is pending any more after the main window marks it.
    QVERIFY(m_pDb->SetTimeGroupSyncOK(5));
    QVERIFY(m_pDb->SetTimeGroupSyncOK(6));
    QCOMPARE(m_pFixture->AdminExec("DELETE FROM ACM_TIME_GROUP WHERE GROUP_NUMBNER = 0"), QString());
    m_pMessages->clear();
    QSignalSpy progress(m_pManager, &DeviceOperManager::DeviceProcessSignal);
    m_pManager->AddTaskDownloadTimeGroup();
    QCOMPARE(progress.last().at(3).toString(), QString("norun"));
}

void TestDoorSettings::holidays()
{
    REQUIRE_TEST_DB(m_pFixture->server);
    HOLIDAY may;
    may.HOLIDAY_NUMBNER = 3;
    may.HOLIDAY_NAME = "May days";
    may.START_DATE = QDate(2016, 5, 1);
    may.END_DATE = QDate(2016, 5, 3);
    QVERIFY2(m_pDb->AddHoliday(may), qPrintable(m_pDb->GetLastError()));
    QVERIFY(m_pDb->DeleteHoliday(4));
    QCOMPARE(m_pFixture->AdminExec("INSERT INTO ACM_HOLIDAY (HOLIDAY_NUMBNER, HOLIDAY_NAME, Oper_Type) "
                                   "VALUES (0, 'broken', '1')"),
             QString());

    m_pManager->AddTaskDownloadHoliday();
    QVERIFY(WaitFor(OPER_MSG_SUCCESS, OPER_TASK_DOWNLOAD_HOLIDAY, 2));
    QStringList got = Messages(OPER_TASK_DOWNLOAD_HOLIDAY, m_pEmulator->Address(1));
    got.sort();
    const QString strUpload =
        m_pFixture->AdminValue("SELECT MAX(UPLOAD_ID) FROM ACM_SCHEDULE_UPLOAD WHERE KIND = 2 AND SLOTS_READ = 1");
    const auto store = [this, &strUpload](int nSlot) {
        return m_pFixture->AdminValue(QString("SELECT SYNC_VERSION FROM ACM_HOLIDAY WHERE HOLIDAY_NUMBNER = %1").arg(nSlot))
               + "/" + strUpload;
    };
    QCOMPARE(got, (QStringList{"11 2/3/3/ok/" + store(3), "11 2/4/4/ok/" + store(4),
                               "12 2/0/-1/Holiday without a slot number", "3 "}));

    QMap<int, QJsonObject> records;
    for (const QJsonValue& v : m_pEmulator->Dump(1).value("holidays").toArray())
        records.insert(v.toObject().value("recordNumber").toInt(), v.toObject());
    QCOMPARE(records.keys(), (QList<int>{2, 3}));
    // The two-door controller counts two doors; the list names all four.
    QCOMPARE(records[2].value("doorCount").toInt(), 2);
    QCOMPARE(Ints(records[2].value("doors"), 4), (QList<int>{0, 1, 2, 3}));
    QCOMPARE(Ints(records[2].value("start"), 6), (QList<int>{2016, 5, 1, 0, 0, 0}));
    QCOMPARE(Ints(records[2].value("end"), 6), (QList<int>{2016, 5, 3, 23, 59, 58}));
    QCOMPARE(records[2].value("enabled").toInt(), 1);
    // A freed slot: no doors, switched off, so the controller forgets it.
    QCOMPARE(records[3].value("doorCount").toInt(), 0);
    QCOMPARE(Ints(records[3].value("doors"), 4), (QList<int>{0, 0, 0, 0}));
    QCOMPARE(records[3].value("enabled").toInt(), 0);
    QCOMPARE(m_pFixture->AdminExec("DELETE FROM ACM_HOLIDAY WHERE HOLIDAY_NUMBNER = 0"), QString());
}

// One group on door 1 of controller 1: the door's open method before, the
// group, and what the controller holds after.
void TestDoorSettings::doorGroups_data()
{
    QTest::addColumn<int>("methodBefore");
    QTest::addColumn<bool>("groupSections");  // the weekly table has sections by group
    QTest::addColumn<int>("members");
    QTest::addColumn<int>("valid");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("methodAfter");
    // "<small groups>:<needed>/<listed>:<first card>", "" when not written; a
    // member saved without its person is written with its card in the card's one form.
    QTest::addColumn<QString>("record");
    // The group's report: "ok", or what a group written without some of its
    // members names.
    QTest::addColumn<QString>("told");
    const QString ok = "15 1/1|1/1|1/ok";

    QTest::newRow("enabled on a card door") << 3 << false << 3 << 2 << false << true << kByGroup << "2:2/3:000000C0"
                                            << ok;
    // A group stored before the store kept to the controller's room.
    QStringList leftOut;
    for (int i = 64; i < 70; ++i)
        leftOut << QString("P%1 %2").arg(i).arg(CardNumberKey(QString("C%1").arg(i)));
    QTest::newRow("70 members, 80 needed: 64 and 64, the others named")
        << 3 << false << 70 << 80 << false << true << kByGroup << "2:64/64:000000C0"
        << "16 1/1|1/-1/Small group 1 left out (a controller's door group holds 64 members): " + leftOut.join(", ")
               + ";";
    QTest::newRow("needed beyond the members listed") << 3 << false << 3 << 5 << false << true << kByGroup
                                                      << "2:3/3:000000C0" << ok;
    QTest::newRow("enabled on a group door") << kByGroup << false << 3 << 2 << false << true << kByGroup
                                             << "2:2/3:000000C0" << ok;
    QTest::newRow("switched off on a group door: door back, no record")
        << kByGroup << false << 3 << 2 << false << false << kAfterGroup << "" << "";
    QTest::newRow("deleted on a group door: door back, no record")
        << kByGroup << false << 3 << 2 << true << true << kAfterGroup << "" << "";
    QTest::newRow("deleted on a card door: no card left in the group")
        << 3 << false << 3 << 2 << true << true << 3 << "1:1/1:FFFFFFFF" << ok;
    QTest::newRow("per-section door, enabled") << kPerSection << false << 3 << 2 << false << true << kByGroup
                                               << "2:2/3:000000C0" << ok;
    QTest::newRow("per-section door with group sections, switched off")
        << kPerSection << true << 3 << 2 << false << false << kByGroup << "2:2/3:000000C0" << ok;
}

void TestDoorSettings::doorGroups()
{
    REQUIRE_TEST_DB(m_pFixture->server);
    HoldGroupCards(70);
    QFETCH(int, methodBefore);
    QFETCH(bool, groupSections);
    QFETCH(int, members);
    QFETCH(int, valid);
    QFETCH(bool, deleted);
    QFETCH(bool, enabled);
    QFETCH(int, methodAfter);
    QFETCH(QString, record);
    QFETCH(QString, told);

    QJsonObject door{{"openMethod", methodBefore}};
    if (groupSections) {
        QJsonArray days;
        for (int d = 0; d < 7; ++d)
            days.append(QJsonObject{{"sections", QJsonArray{QJsonObject{{"openMethod", d == 2 ? kByGroup : 1}}}}});
        door.insert("timeSections", days);
    }
    QVERIFY(SetControllerConfig(*m_pEmulator, 0, "AccessControl", 1, door));
    COMBOCARD_GROUP group = Group(1, 1, members, valid);
    group.ENABLE = enabled;
    StoreGroups({group, Group(2, 0, 1, 1)});
    group.OPER_TYPE = deleted ? 3 : 0;

    m_pManager->AddTaskDownloadComboCardList({group, Group(2, 0, 1, 1)});
    QVERIFY(WaitFor(OPER_MSG_SUCCESS, OPER_TASK_DOWNLOAD_COMBO_CARD, 2));
    const QStringList got = Messages(OPER_TASK_DOWNLOAD_COMBO_CARD, m_pEmulator->Address(0));
    QCOMPARE(got, told.isEmpty() ? QStringList{"3 "} : (QStringList{told, "3 "}));

    const QJsonObject after = DoorConfigInDump(*m_pEmulator, 0, 1);
    QCOMPARE(after.value("openMethod").toInt(), methodAfter);
    if (groupSections) {
        // The door's weekly table has the same shape as a schedule's.
        const QJsonObject table{{"days", after.value("timeSections")}};
        QCOMPARE(Section(table, 2, 0).value("openMethod").toInt(), kAfterGroup);
        QCOMPARE(Section(table, 1, 0).value("openMethod").toInt(), 1);
    }
    const QJsonObject written = Config(*m_pEmulator, 0, "OpenDoorGroup", 1);
    const QJsonObject first = written.value("groups").toArray().at(0).toObject();
    const QString strRecord = written.value("groupCount").toInt() == 0
                                  ? QString()
                                  : QString("%1:%2/%3:%4")
                                        .arg(written.value("groupCount").toInt())
                                        .arg(first.value("needed").toInt())
                                        .arg(first.value("listed").toInt())
                                        .arg(first.value("members").toArray().at(0).toObject().value("cardNumber").toString());
    QCOMPARE(strRecord, record);
    // The other controller wrote its own group only.
    QCOMPARE(Messages(OPER_TASK_DOWNLOAD_COMBO_CARD, m_pEmulator->Address(1)), (QStringList{"15 2/0|2/0|2/ok", "3 "}));
}

void TestDoorSettings::doorGroupOfAnotherDoorIsLeftAlone()
{
    REQUIRE_TEST_DB(m_pFixture->server);
    HoldGroupCards(2);
    StoreGroups({Group(1, 1, 2, 1)});
    m_pManager->SetOneDeviceDoors("1", "02");
    m_pManager->AddTaskDownloadComboCardGroup(Group(1, 1, 2, 1));
    QVERIFY(WaitFor(OPER_MSG_SUCCESS, OPER_TASK_DOWNLOAD_COMBO_CARD, 1));
    QCOMPARE(Messages(OPER_TASK_DOWNLOAD_COMBO_CARD), QStringList{"3 "});
    QCOMPARE(DoorConfigInDump(*m_pEmulator, 0, 1).value("openMethod").toInt(), 3);
    QCOMPARE(Config(*m_pEmulator, 0, "OpenDoorGroup", 1).value("groupCount").toInt(), 0);
}

// Each member is one record, whatever path writes the group: the person who
// holds the member's saved card now, written as that person's first card in
// its list order, in the card's one form; a person out of service is no
// member. So a count of two is met by two persons only. Both a group sent
// from the window's record (which still names the person the card was saved
// for) and the groups read from the database.
void TestDoorSettings::doorGroupMembersAreTheirPersonsCards_data()
{
    QTest::addColumn<bool>("fromDatabase");
    QTest::addColumn<QString>("saved");      // the member's card text as saved
    QTest::addColumn<QString>("cards");      // P1's cards when the group is written
    QTest::addColumn<int>("status");         // P1's STATUS
    QTest::addColumn<QString>("otherCards");  // P3's cards then
    QTest::addColumn<QStringList>("written");  // small group 1's member records
    for (const bool bDatabase : {false, true}) {
        const QByteArray from = bDatabase ? " (database)" : " (list)";
        QTest::newRow("a list holder counts once" + from)
            << bDatabase << "11111111,22222222" << "11111111,22222222" << 1 << "C3"
            << QStringList{"11111111", "000000C2"};
        QTest::newRow("saved in another form" + from) << bDatabase << "c1" << "000000C1" << 1 << "C3"
                                                      << QStringList{"000000C1", "000000C2"};
        QTest::newRow("a list changed since" + from) << bDatabase << "11111111,22222222" << "3333, 22222222" << 1
                                                     << "C3" << QStringList{"00003333", "000000C2"};
        QTest::newRow("its card given to another" + from)
            << bDatabase << "C1" << "D1" << 1 << "E3, c1" << QStringList{"000000E3", "000000C2"};
    }
    QTest::newRow("out of service (list)") << false << "C1" << "C1" << 0 << "C3" << QStringList{"000000C2"};
}

void TestDoorSettings::doorGroupMembersAreTheirPersonsCards()
{
    REQUIRE_TEST_DB(m_pFixture->server);
    QFETCH(bool, fromDatabase);
    QFETCH(QString, saved);
    QFETCH(QString, cards);
    QFETCH(int, status);
    QFETCH(QString, otherCards);
    QFETCH(QStringList, written);
    for (const char* pszTable : {"ACM_owner", "ACM_COMBOCARD_GROUP", "ACM_COMBOCARD_PERSON", "ACM_DEV_DOOR",
                                 "ACM_DEV_CONTROL"})
        QCOMPARE(m_pFixture->AdminExec(QString("DELETE FROM %1").arg(pszTable)), QString());
    QCOMPARE(m_pFixture->AdminExec(QString("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, STATUS) "
                                           "VALUES ('P1', 'One', '%1', '%2'), ('P2', 'Two', 'C2', '1'), "
                                           "('P3', 'Three', 'C3', '1')")
                                       .arg(saved)
                                       .arg(status)),
             QString());
    // Two persons needed, out of the two members.
    COMBOCARD_GROUP group = Group(1, 1, 0, 2);
    group.SMALLGROUP_PERSONS[1].clear();
    group.VALIDGROUPCOUNT = 1;
    for (const auto& [strCode, strCard] : {std::pair<QString, QString>{"P1", saved}, {"P2", "C2"}}) {
        COMBOCARD_PERSON member;
        member.GROUP_ID = group.GROUP_ID;
        member.SMALLGROUPNO = 1;
        member.CARDID = strCard;
        member.OWNER_CODE = strCode;
        member.OPENTYPE = 2;
        group.SMALLGROUP_PERSONS[0].push_back(member);
    }
    // Stored as saved; a listed group is read again as stored.
    StoreGroups({group});
    // The cards change after the group was saved, as the person dialog
    // changes them: P1's first, so that a card it gave up can go to P3.
    for (const auto& [strCode, strCards] : {std::pair<QString, QString>{"P1", cards}, {"P3", otherCards}})
        QCOMPARE(m_pFixture->AdminExec(QString("UPDATE ACM_owner SET CARD_NUMBER = '%1' WHERE OWNER_CODE = '%2'")
                                           .arg(strCards, strCode)),
                 QString());
    if (fromDatabase)
        m_pManager->AddTaskDownloadComboCard();
    else
        m_pManager->AddTaskDownloadComboCardList({group});
    // Both controllers take the task; the group is controller 1's.
    QVERIFY(WaitFor(OPER_MSG_SUCCESS, OPER_TASK_DOWNLOAD_COMBO_CARD, 2));
    QCOMPARE(Messages(OPER_TASK_DOWNLOAD_COMBO_CARD, m_pEmulator->Address(0)),
             (QStringList{"15 1/1|1/1|1/ok", "3 "}));
    const QJsonObject first = Config(*m_pEmulator, 0, "OpenDoorGroup", 1).value("groups").toArray().at(0).toObject();
    QStringList got;
    for (int i = 0; i < first.value("listed").toInt(); ++i)
        got << first.value("members").toArray().at(i).toObject().value("cardNumber").toString();
    QCOMPARE(got, written);
    QCOMPARE(first.value("needed").toInt(), int(written.size()));
}

// A group write whose read of the groups, of their members or of the
// members' card holders fails writes nothing to the door: the controller
// keeps the group it had, and the door is told failed under its group's id,
// never "ok" with an empty group. Both the write of the stored groups (the
// dialogs') and of a listed group (the page's switch, the batch operation),
// which is read again as stored.
void TestDoorSettings::doorGroupWhoseReadFailsIsNotWritten_data()
{
    QTest::addColumn<bool>("fromDatabase");
    QTest::addColumn<QString>("read");  // a part of the statement that fails
    QTest::addColumn<int>("nth");       // the how-manieth such statement
    QTest::addColumn<int>("times");     // statements failed from it on
    for (const bool bDatabase : {false, true}) {
        const QByteArray from = bDatabase ? " (database)" : " (list)";
        // The other controller reads its (no) groups too: both reads fail.
        QTest::newRow("groups" + from) << bDatabase << "FROM ACM_COMBOCARD_GROUP LEFT JOIN" << 1 << 2;
        QTest::newRow("members" + from) << bDatabase << "FROM ACM_COMBOCARD_PERSON WHERE" << 1 << 1;
        QTest::newRow("holders with the members" + from) << bDatabase << "FROM ACM_OWNER_CARD C JOIN" << 1 << 1;
        QTest::newRow("holders as written" + from) << bDatabase << "FROM ACM_OWNER_CARD C JOIN" << 2 << 1;
    }
}

void TestDoorSettings::doorGroupWhoseReadFailsIsNotWritten()
{
    REQUIRE_TEST_DB(m_pFixture->server);
    QFETCH(bool, fromDatabase);
    QFETCH(QString, read);
    QFETCH(int, nth);
    QFETCH(int, times);
    HoldGroupCards(3);
    COMBOCARD_GROUP group = Group(1, 1, 2, 2);
    group.ENABLE = true;
    StoreGroups({group});
    // Both controllers take each write; the group is controller 1's.
    const auto write = [&] {
        m_pMessages->clear();
        if (fromDatabase)
            m_pManager->AddTaskDownloadComboCard();
        else
            m_pManager->AddTaskDownloadComboCardList({group});
    };
    write();
    QVERIFY(WaitFor(OPER_MSG_SUCCESS, OPER_TASK_DOWNLOAD_COMBO_CARD, 2));
    const QJsonObject before = Config(*m_pEmulator, 0, "OpenDoorGroup", 1);
    QCOMPARE(before.value("groups").toArray().at(0).toObject().value("listed").toInt(), 2);

    // A third member, then the write with one read refused.
    group.SMALLGROUP_PERSONS[0].push_back(Group(1, 1, 3, 3).SMALLGROUP_PERSONS[0].back());
    group.SMALLGROUP1_VALIDPERSONCOUNT = 3;
    QVERIFY2(m_pDb->ModifyMuchCardOpenDoor(group), qPrintable(m_pDb->GetLastError()));
    m_pDb->ArmStatementFault(nth, CDataBase::StatementFault::Refusal, times, read);
    write();
    QVERIFY(WaitFor(OPER_MSG_SUCCESS, OPER_TASK_DOWNLOAD_COMBO_CARD, 2));
    const int nMade = m_pDb->StatementsSinceArmed();
    m_pDb->DisarmStatementFault();
    QVERIFY2(nMade >= nth, qPrintable(QString("%1 such statements ran").arg(nMade)));
    QCOMPARE(Config(*m_pEmulator, 0, "OpenDoorGroup", 1), before);
    const QStringList told = Messages(OPER_TASK_DOWNLOAD_COMBO_CARD, m_pEmulator->Address(0));
    QVERIFY2(told.filter(QRegularExpression("^15 ")).isEmpty(), qPrintable(told.join('\n')));
    QVERIFY2(!told.filter(QRegularExpression("^16 1/1\\|1/-1/" + QRegularExpression::escape(TranslateToQString("DB OPERATOR error:"))))
                  .isEmpty(),
             qPrintable(told.join('\n')));

    // Read whole, the same write takes the third member.
    write();
    QVERIFY(WaitFor(OPER_MSG_SUCCESS, OPER_TASK_DOWNLOAD_COMBO_CARD, 2));
    QCOMPARE(Config(*m_pEmulator, 0, "OpenDoorGroup", 1).value("groups").toArray().at(0).toObject().value("listed").toInt(),
             3);
}

void TestDoorSettings::repeatEnterRoute_data()
{
    QTest::addColumn<int>("controller");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("routes");  // "<doors of route 0>;<doors of route 1>" as the controller holds them
    QTest::addColumn<QString>("checking");  // repeat-enter checking per door

    QTest::newRow("two doors, 1 then 2") << 1 << "1" << "2" << "1;2" << "10";
    QTest::newRow("four doors, 3 then 4") << 0 << "3" << "4" << "3;4" << "0011";
    QTest::newRow("four doors, 1 then 2") << 0 << "1" << "2" << "1;2" << "1100";
    QTest::newRow("four doors, 13 then 24") << 0 << "13" << "24" << "1,3;2,4" << "1111";
    // No route: nothing is written to the route, and checking is off everywhere.
    QTest::newRow("off") << 0 << "" << "" << "7;8" << "0000";
}

void TestDoorSettings::repeatEnterRoute()
{
    QFETCH(int, controller);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, routes);
    QFETCH(QString, checking);

    const int nDoors = controller == 0 ? 4 : 2;
    for (int d = 0; d < nDoors; ++d)
        QVERIFY(SetControllerConfig(*m_pEmulator, controller, "AccessControl", d, {{"repeatEnterAlarm", 1}, {"routeFlag", 1}}));
    QVERIFY(SetControllerConfig(
        *m_pEmulator, controller, "OpenDoorRoute", -1,
        {{"routeCount", 2},
         {"routes", QJsonArray{QJsonObject{{"doorCount", 1}, {"doors", QJsonArray{"7"}}},
                               QJsonObject{{"doorCount", 1}, {"doors", QJsonArray{"8"}}}}}}));
    m_pManager->AddTaskSetRepeatEnter(first, second, controller + 1);
    QVERIFY(WaitFor(OPER_MSG_SUCCESS, OPER_TASK_SET_REPEAT_ENTER, 1));
    QCOMPARE(Messages(OPER_TASK_SET_REPEAT_ENTER), QStringList{"3 " + first});

    const QJsonObject route = Config(*m_pEmulator, controller, "OpenDoorRoute", -1);
    QStringList texts;
    for (int r = 0; r < route.value("routeCount").toInt(); ++r) {
        const QJsonObject one = route.value("routes").toArray().at(r).toObject();
        QStringList doors;
        for (int i = 0; i < one.value("doorCount").toInt(); ++i)
            doors << one.value("doors").toArray().at(i).toString();
        texts << doors.join(",");
    }
    QCOMPARE(texts.join(";"), routes);
    QString strChecking;
    for (int d = 0; d < nDoors; ++d) {
        const QJsonObject door = DoorConfigInDump(*m_pEmulator, controller, d);
        QCOMPARE(door.value("routeFlag").toInt(), door.value("repeatEnterAlarm").toInt());
        strChecking += QString::number(door.value("repeatEnterAlarm").toInt());
    }
    QCOMPARE(strChecking, checking);
}

// Anti-passback switched off on a four-door controller that checks at every
// door, the controller refusing the door writes from the first one or after
// two took: the route is a failure (the window then rewrites what it stored),
// never a success over doors that still check.
void TestDoorSettings::refusedDoorSwitchFailsTheRoute_data()
{
    QTest::addColumn<int>("after");     // door writes the controller takes before it refuses
    QTest::addColumn<QString>("checking");  // repeat-enter checking per door afterwards

    QTest::newRow("every door refused") << 0 << "1111";
    QTest::newRow("refused after two doors") << 2 << "0011";
}

void TestDoorSettings::refusedDoorSwitchFailsTheRoute()
{
    QFETCH(int, after);
    QFETCH(QString, checking);

    for (int d = 0; d < 4; ++d)
        QVERIFY(SetControllerConfig(*m_pEmulator, 0, "AccessControl", d, {{"repeatEnterAlarm", 1}, {"routeFlag", 1}}));
    const auto undo = qScopeGuard([this] { m_pEmulator->Command(EmulatorCommand("failOps", 0, {{"ops", QJsonArray()}})); });
    QVERIFY(m_pEmulator->Command(EmulatorCommand("failOps", 0, {{"ops", QJsonArray{"setConfig"}}, {"after", after}}))
                .value("ok")
                .toBool());
    m_pManager->AddTaskSetRepeatEnter(QString(), QString(), 1);
    QVERIFY(WaitFor(OPER_MSG_FAILED, OPER_TASK_SET_REPEAT_ENTER, 1));
    QCOMPARE(Messages(OPER_TASK_SET_REPEAT_ENTER), QStringList{"4 "});
    QString strChecking;
    for (int d = 0; d < 4; ++d)
        strChecking += QString::number(DoorConfigInDump(*m_pEmulator, 0, d).value("repeatEnterAlarm").toInt());
    QCOMPARE(strChecking, checking);
}

void TestDoorSettings::interlock_data()
{
    QTest::addColumn<QString>("doors");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("use");
    QTest::addColumn<int>("enabled");
    QTest::addColumn<QList<int>>("group");

    QTest::newRow("doors 2 and 3, in use") << "23" << "" << 1 << 1 << QList<int>{2, 3};
    QTest::newRow("a second text: all four doors") << "01" << "x" << 0 << 0 << QList<int>{0, 1, 2, 3};
    QTest::newRow("no door text: door 0") << "" << "" << 2 << 0 << QList<int>{0};
}

void TestDoorSettings::interlock()
{
    QFETCH(QString, doors);
    QFETCH(QString, second);
    QFETCH(int, use);
    QFETCH(int, enabled);
    QFETCH(QList<int>, group);

    m_pManager->AddTaskSetDoorLock(doors, second, use, 1);
    QVERIFY(WaitFor(OPER_MSG_SUCCESS, OPER_TASK_SET_DOOR_LOCK, 1));
    QCOMPARE(Messages(OPER_TASK_SET_DOOR_LOCK), QStringList{"3 "});
    const QJsonObject general = Config(*m_pEmulator, 0, "AccessControlGeneral", -1);
    QCOMPARE(general.value("interlockPresent").toInt(), 1);
    QCOMPARE(general.value("interlockEnable").toInt(), enabled);
    QCOMPARE(general.value("interlockGroupCount").toInt(), 1);
    const QJsonObject first = general.value("interlockGroups").toArray().at(0).toObject();
    QCOMPARE(Ints(first.value("doors"), first.value("doorCount").toInt()), group);
}

QTEST_GUILESS_MAIN(TestDoorSettings)
#include "tst_door_settings.moc"
