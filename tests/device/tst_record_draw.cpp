// Drawing the access records and the log a controller stored, against the
// emulator: the events each entry becomes, the limits that end a draw, log
// entries that take nothing from the entry before them, and a draw of 25,000
// records through the manager and the event recorder into the database, where
// each record is stored once, also those that had arrived live. The PC's clock
// is pinned eight hours east of UTC.

#include "DbTestFixture.h"
#include "EmulatorDevices.h"
#include "RecorderFeed.h"

#include <QSignalSpy>
#include <QtTest>

#include <ctime>

namespace {

// Emulated controllers, one per test that needs a fresh store.
enum Controller
{
    kEmpty = 0,
    kCountLimit,
    kDaysLimit,
    kFields,
    kLogs,
    kMany,
    kControllers,
};

struct Draw
{
    QList<ACCESS_CARDEVENT> events;
    QStringList messages;
};

QString DetailText(const QString& strWord, int nChannel, const QString& strCard = QString())
{
    QString strText = QString("{ \"AlarmType\" : \"%1\",    \"Channel\" : %2").arg(strWord).arg(nChannel);
    if (!strCard.isEmpty())
        strText += QString(", \"CardId\" :  %1, \"Source\" : \"card\"").arg(strCard);
    return strText + " }";
}

}  // namespace

class TestRecordDraw : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void deviceTimeToLocal();
    void noStoredRecords();
    void countLimitIsTestedBeforeEachBatch();
    void daysLimitEndsTheDraw();
    void recordFields_data();
    void recordFields();
    void logEntriesTakeNothingFromTheEntryBefore();
    void drawOfManyRecordsStoresEachOnce();

private:
    // Runs one draw (task 22 or 19) on a controller object of the test's own.
    Draw Run(int nIndex, int nTask, int nLogCount = 10000, int nLogDays = 30);
    QJsonObject Fill(int nIndex, const char* szKind, int nCount, int nSpacing, const QJsonObject& fields = QJsonObject())
    {
        return m_pEmulator->Command(EmulatorCommand(
            "fill", nIndex, {{"kind", szKind}, {"count", nCount}, {"spacingMinutes", nSpacing}, {"fields", fields}}));
    }

    std::unique_ptr<TempAppDir> m_pAppDir;
    std::unique_ptr<EmulatorProcess> m_pEmulator;
};

void TestRecordDraw::initTestCase()
{
    QCOMPARE(QDateTime::currentDateTime().offsetFromUtc(), 8 * 3600);
    m_pAppDir = std::make_unique<TempAppDir>();
    RegisterDeviceMetaTypes();
    QList<int> doors;
    for (int i = 0; i < kControllers; ++i)
        doors << (i == kLogs ? 2 : 4);
    m_pEmulator = std::make_unique<EmulatorProcess>(doors);
    QVERIFY(m_pEmulator->IsReady());
}

void TestRecordDraw::cleanupTestCase()
{
    m_pEmulator.reset();
    m_pAppDir.reset();
}

Draw TestRecordDraw::Run(int nIndex, int nTask, int nLogCount, int nLogDays)
{
    DeviceOper oper;
    DEVICE device = EmulatedDevice(*m_pEmulator, nIndex, nIndex + 1, nIndex == kLogs ? 2 : 4);
    device.doors[0].READERS_ATTENDANCE = "01";
    oper.SetDeviceInfo(&device);
    oper.SetLogCount(nLogCount);
    oper.SetLogDays(nLogDays);
    oper.LoginDevice(false);
    QSignalSpy events(&oper, &DeviceOper::ListenMessageSignal);
    QSignalSpy messages(&oper, &DeviceOper::OpereMessageSignal);
    oper.PushTask(MakeTask(nTask));
    oper.ExecuteTasks();
    Draw draw;
    for (const QVariantList& args : events)
        draw.events << args.at(1).value<ACCESS_CARDEVENT>();
    for (const QVariantList& args : messages)
        draw.messages << QString("%1 %2 %3")
                             .arg(int(args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>()))
                             .arg(args.at(2).toString())
                             .arg(int(args.at(3).value<DEVICE_OPER_TASK_TYPE>()));
    return draw;
}

void TestRecordDraw::deviceTimeToLocal()
{
    QCOMPARE(DeviceOper::DeviceTimeToLocal(2016, 4, 14, 0, 31, 0), QDateTime(QDate(2016, 4, 14), QTime(8, 31)));
    QCOMPARE(DeviceOper::DeviceTimeToLocal(2016, 12, 31, 20, 0, 5), QDateTime(QDate(2017, 1, 1), QTime(4, 0, 5)));
    QVERIFY(!DeviceOper::DeviceTimeToLocal(2016, 2, 30, 0, 0, 0).isValid());
}

void TestRecordDraw::noStoredRecords()
{
    for (const int nTask : {int(OPER_TASK_GET_DOOR_RECORD), int(OPER_TASK_GET_DEVICE_LOG)}) {
        const Draw draw = Run(kEmpty, nTask);
        QVERIFY(draw.events.isEmpty());
        QCOMPARE(draw.messages, QStringList{QString("3  %1").arg(nTask)});
    }
}

// Ten at a time: with a limit of 15 the second batch is still taken.
void TestRecordDraw::countLimitIsTestedBeforeEachBatch()
{
    QVERIFY(Fill(kCountLimit, "records", 30, 0).value("ok").toBool());
    QVERIFY(Fill(kCountLimit, "logs", 30, 0).value("ok").toBool());
    for (const int nTask : {int(OPER_TASK_GET_DOOR_RECORD), int(OPER_TASK_GET_DEVICE_LOG)}) {
        const Draw draw = Run(kCountLimit, nTask, 15);
        QCOMPARE(draw.events.size(), 20);
        QCOMPARE(draw.messages, QStringList{QString("3  %1").arg(nTask)});
    }
}

// A record a day, newest first: the batch whose last record is as old as the
// limit is the last one asked for.
void TestRecordDraw::daysLimitEndsTheDraw()
{
    QVERIFY(Fill(kDaysLimit, "records", 40, 24 * 60).value("ok").toBool());
    const Draw draw = Run(kDaysLimit, OPER_TASK_GET_DOOR_RECORD, 10000, 10);
    QCOMPARE(draw.events.size(), 20);
    QCOMPARE(draw.events.last().SWIPE_TIME.daysTo(draw.events.first().SWIPE_TIME), qint64(19));
    QCOMPARE(draw.messages, QStringList{"3  22"});
}

void TestRecordDraw::recordFields_data()
{
    QTest::addColumn<QJsonObject>("fields");  // of the stored record
    QTest::addColumn<int>("openType");
    QTest::addColumn<QString>("card");
    QTest::addColumn<int>("openResult");
    QTest::addColumn<int>("attendance");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("door");

    const QJsonObject base{{"cardNumber", "A1"}, {"status", 1}, {"door", 0}, {"reader", "1"}};
    auto with = [&base](const QJsonObject& changes) {
        QJsonObject fields = base;
        for (auto it = changes.begin(); it != changes.end(); ++it)
            fields.insert(it.key(), it.value());
        return fields;
    };
    QTest::newRow("card") << with({{"openMethod", 1}}) << 1 << "A1" << 0 << 0 << "In0" << "D4-0";
    QTest::newRow("method 3 reported as 4") << with({{"openMethod", 3}}) << 4 << "A1" << 0 << 0 << "In0" << "D4-0";
    QTest::newRow("method 10 reported as 11") << with({{"openMethod", 10}}) << 11 << "A1" << 0 << 0 << "In0"
                                              << "D4-0";
    QTest::newRow("method 5: no card") << with({{"openMethod", 5}}) << 5 << "" << 0 << 0 << "In0" << "D4-0";
    QTest::newRow("method 6: no card") << with({{"openMethod", 6}}) << 6 << "" << 0 << 0 << "In0" << "D4-0";
    QTest::newRow("refused") << with({{"openMethod", 1}, {"status", 0}}) << 1 << "A1" << 18 << 0 << "In0"
                             << "D4-0";
    QTest::newRow("reader 2 of door 0 counts for attendance")
        << with({{"openMethod", 1}, {"reader", "2"}}) << 1 << "A1" << 0 << 1 << "Out0" << "D4-0";
    QTest::newRow("door 3") << with({{"openMethod", 1}, {"door", 3}, {"reader", "3"}}) << 1 << "A1" << 0 << 0
                            << "In1" << "D4-3";
    QTest::newRow("a door the controller lacks") << with({{"openMethod", 1}, {"door", 7}}) << 1 << "A1" << 0 << 0
                                                 << "In0" << "";
}

void TestRecordDraw::recordFields()
{
    QFETCH(QJsonObject, fields);
    QFETCH(int, openType);
    QFETCH(QString, card);
    QFETCH(int, openResult);
    QFETCH(int, attendance);
    QFETCH(QString, reader);
    QFETCH(QString, door);

    fields.insert("extraText", "second text");
    QVERIFY(Fill(kFields, "records", 1, 0, fields).value("ok").toBool());
    const Draw draw = Run(kFields, OPER_TASK_GET_DOOR_RECORD);
    QVERIFY(!draw.events.isEmpty());
    const ACCESS_CARDEVENT& event = draw.events.first();
    QCOMPARE(event.ALARM_TYPE, 17);
    QCOMPARE(event.DEVICE_CODE, kFields + 1);
    QCOMPARE(event.DEVICE_NAME, m_pEmulator->Address(kFields));
    QCOMPARE(event.OPEN_TYPE, openType);
    QCOMPARE(event.CARD_NUMBER, card);
    QCOMPARE(event.EVENT_STATUS, fields.value("status").toInt());
    QCOMPARE(event.OPEN_RESULT, openResult);
    QCOMPARE(event.ATTENDANCE_FLAG, attendance);
    QCOMPARE(event.READER_NAME, reader);
    QCOMPARE(event.UNIT_SEQ, fields.value("reader").toString().toInt());
    QCOMPARE(event.CHANNEL_SEQ, fields.value("door").toInt());
    QCOMPARE(event.CHANNEL_NAME, door);
    QCOMPARE(event.FINGERPRINT_DATA, QString("second text"));
    // Stored in UTC, reported in the PC's time.
    const QJsonArray t = m_pEmulator->Dump(kFields).value("accessRecords").toArray().last().toObject().value("time").toArray();
    QCOMPARE(event.SWIPE_TIME,
             QDateTime(QDate(t[0].toInt(), t[1].toInt(), t[2].toInt()), QTime(t[3].toInt(), t[4].toInt(), t[5].toInt()),
                       Qt::UTC)
                 .toLocalTime());
    QCOMPARE(event.OPERATE_TIME, event.SWIPE_TIME);
}

// Entries in the order the controller stored them; the draw brings the newest
// first. Each event holds what its own entry says and nothing else; a key the
// detail text lacks leaves its fields unset.
void TestRecordDraw::logEntriesTakeNothingFromTheEntryBefore()
{
    const QStringList details{
        DetailText("Duress", 2, "BEEF"),
        "",
        DetailText("ReaderChassisIntruded", 3),
        DetailText("Weird", 1),
        "{ \"AlarmType\" : \"BreakIn\" }",
        "{ \"AlarmType\" : \"Duress\",    \"Channel\" : 1 }",
        "{ \"AlarmType\" : \"Duress\",    \"Channel\" : 0, \"CardId\" :  77 }",
        DetailText("Repeatentered", 1),
    };
    for (const QString& strDetail : details)
        QVERIFY(Fill(kLogs, "logs", 1, 0, {{"detail", strDetail}, {"operatorName", "op"}}).value("ok").toBool());
    const Draw draw = Run(kLogs, OPER_TASK_GET_DEVICE_LOG);
    QCOMPARE(draw.messages, QStringList{"3  19"});
    QStringList got;
    for (const ACCESS_CARDEVENT& event : draw.events) {
        QCOMPARE(event.ALARM_TYPE, 18);
        QCOMPARE(event.HANDLE_STAT, 4);
        QCOMPARE(event.SWIPE_NAME, QString("op"));
        got.prepend(QString("stat %1 door %2 reader %3 card %4 name %5")
                        .arg(event.ALARM_STAT)
                        .arg(event.CHANNEL_SEQ)
                        .arg(event.UNIT_SEQ)
                        .arg(event.CARD_NUMBER, event.CHANNEL_NAME));
    }
    QCOMPARE(got, (QStringList{
                      "stat 3 door 2 reader 0 card BEEF name ",
                      "stat 0 door 0 reader 0 card  name D5-0",
                      // A reader channel of a two-door controller: reader 4 is at door 1.
                      "stat 13 door 1 reader 4 card  name D5-1",
                      "stat 0 door 1 reader 0 card  name D5-1",
                      "stat 0 door 0 reader 0 card  name D5-0",
                      "stat 3 door 1 reader 0 card  name D5-1",
                      "stat 3 door 0 reader 0 card  name D5-0",
                      "stat 6 door 1 reader 0 card  name D5-1",
                  }));
}

// 25,000 stored records (more than the default count limit of 10,000), five of
// them stored live already: with the count limit raised the draw takes them
// all, ends with message 3, and the database holds every record once.
void TestRecordDraw::drawOfManyRecordsStoresEachOnce()
{
    DbTestFixture fx("record_draw");
    REQUIRE_TEST_DB(fx.server);
    CDataBase* pDb = fx.Start();
    QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
    EventRecorder recorder(pDb);
    recorder.Start();
    {
        IniConfigHelp ini;
        ini.SetOnceCollectLogNumber("200000");
    }
    DeviceOperManager* pManager = DeviceOperManager::Instance();
    FeedRecorder(pManager, &recorder);
    DEVICE device = EmulatedDevice(*m_pEmulator, kMany, 7, 4);
    pManager->AddDevice(&device);
    QSignalSpy messages(pManager, &DeviceOperManager::OpereMessageSignal);
    pManager->AddTaskStartListen(QString(), 7);
    // Live events reach the manager only once the controller listens.
    QTRY_COMPARE_WITH_TIMEOUT(CountMessages(messages, OPER_MSG_SUCCESS, OPER_TASK_START_LISTEN), 1, 20000);

    for (int i = 0; i < 5; ++i)
        m_pEmulator->Command(EmulatorCommand("swipe", kMany, {{"card", QString("5A00000%1").arg(i)}, {"door", i % 4}, {"reader", 1}}));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.GetCounts().nStored, qint64(5), 20000);
    QVERIFY(Fill(kMany, "records", 25000, 0).value("ok").toBool());

    messages.clear();
    pManager->AddTaskGetDoorRecordFromDevice(7);
    auto ended = [&] {
        for (const QVariantList& args : messages)
            if (args.at(3).value<DEVICE_OPER_TASK_TYPE>() == OPER_TASK_GET_DOOR_RECORD)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(ended(), 120000);
    QCOMPARE(messages.last().at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>(), OPER_MSG_SUCCESS);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.GetCounts().nStored, qint64(5 + 25005), 120000);
    QCOMPARE(recorder.GetCounts().nRefused, qint64(0));
    QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_RECORD"), QString("25005"));
    QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_RECORD WHERE CARD_NUMBER LIKE '5A00000%'"), QString("5"));
    DeviceOperManager::ReleaseInstance();
    recorder.Stop();
}

int main(int argc, char** argv)
{
    // Eight hours east of UTC, without summer time, before anything reads the clock.
    qputenv("TZ", "CST-8");
    tzset();
    QCoreApplication app(argc, argv);
    TestRecordDraw test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_record_draw.moc"
