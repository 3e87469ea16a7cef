// End to end on the real main page: a person of the database swipes at an
// emulated controller and the line with the name reaches the monitoring list,
// the door record is stored; a door opened at the controller changes its icon;
// a flood keeps every alarm on the list and shows how many swipes it skipped;
// pictures of the monitoring screen go to the build's artifacts folder.

#include "ClientHarness.h"
#include "DbTestFixture.h"
#include "EmulatorProcess.h"
#include "Language.h"
#include "PageProbe.h"
#include "TestPages.h"

#include <QJsonObject>
#include <QtTest>

namespace {

QString Value(QWidget* pView, const QString& strScript, const QString& strExpected)
{
    return WaitForPageValue(pView, strScript, strExpected);
}

bool WaitInPage(QWidget* pView, const QString& strCondition, int nTimeoutMs = 10000)
{
    return QTest::qWaitFor([&] { return RunInPage(pView, strCondition).toBool(); }, nTimeoutMs);
}

}  // namespace

class TestMonitoringPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<DbTestFixture> m_db;
    std::unique_ptr<EmulatorProcess> m_emulator;
    FakePrompts m_prompts;
    FakeClientProcess m_process;
    FakeSoundPlayer m_sound;
    std::unique_ptr<OrvoClient> m_client;

    QWidget* View() const { return m_client->centralWidget(); }

    void AddController(int nIndex, int nCode, int nDoors, const QString& strArea)
    {
        DEVICE device;
        device.DEVICE_CODE = nCode;
        device.DEVICE_IP = m_emulator->Address(nIndex);
        device.DEVICE_PORT = m_emulator->Port();
        device.DEVICE_LOGIN_PWD = QString::fromLatin1(m_emulator->Password());
        device.DEVICE_Type = nDoors == 4 ? 3 : nDoors;
        device.DEVICE_SN = QString("EMU-%1").arg(nCode);
        static const char* const kNames[] = {"Main entrance", "Loading bay", "Server room", "Staff door"};
        QStringList names;
        for (int n = 0; n < nDoors; ++n) {
            DEVICE_DOOR door;
            door.DEVICE_CODE = nCode;
            door.DOOR_CODE = n;
            door.DOOR_INDEX = n;
            door.DOOR_NAME = QString("%1 %2").arg(kNames[(nIndex * 4 + n) % 4]).arg(nCode);
            door.IN_READER_NAME = "Entry";
            door.OUT_READER_NAME = "Exit";
            door.AREANAME = strArea;
            device.DOOR_AREA_NAMES += strArea + ";";
            names << door.DOOR_NAME;
            device.doors.push_back(door);
        }
        device.CONTROL_DOORS = names.join(";");
        QVERIFY2(CDataBase::GetInstance()->AddDevice(device), qPrintable(CDataBase::GetInstance()->GetLastError()));
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<DbTestFixture>("monitorpage");
        if (!m_db->server.available())
            return;
        QVERIFY(PutBuiltPages(m_db->appDir));
        CDataBase* pDb = m_db->Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        m_emulator = std::make_unique<EmulatorProcess>(QList<int>{4, 2});
        QVERIFY2(m_emulator->IsReady(), qPrintable(m_emulator->ErrorText()));
        AddController(0, 12, 4, "HQ\\Ground floor");
        AddController(1, 13, 2, "HQ\\Yard");
        STAFF person;
        person.OWNER_CODE = "P-0042";
        person.OWNER_Name = "Ann Lee";
        person.CARD_NUMBER = "10000000";
        person.DEPT_FULL_NAME = "HQ\\Logistics";
        person.START_DATE = QDate(2020, 1, 1);
        person.END_DATE = QDate(2040, 1, 1);
        QVERIFY2(pDb->AddStaff(person), qPrintable(pDb->GetLastError()));
        m_db->SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "admin");
        m_db->SetConfigValue("Config.ini", "SystemSet/Displaylargeguilddlg", "0");
        m_process.strWatchdog = "/nonexistent/ProtectOrvoClient";
    }

    void init() { REQUIRE_TEST_DB(m_db->server); }

    void cleanupTestCase()
    {
        m_client.reset();
        m_emulator.reset();
        m_db.reset();
        DestroyPageSingletons();
    }

    // The window on the real page, started once for the test functions.
    bool StartClient()
    {
        if (m_client)
            return true;
        OrvoClientSetup setup;
        setup.pPrompts = &m_prompts;
        setup.pProcess = &m_process;
        setup.pAlarmSound = &m_sound;
        setup.arguments = QStringList{"OrvoClient", "verko", "autostart"};
        m_client = std::make_unique<OrvoClient>(nullptr, Qt::WindowFlags(), setup);
        return QTest::qWaitFor([this] { return OrvoClientTestAccess::Started(*m_client); }, 20000);
    }

    // Live events of controller 12 at door 0, straight into the window.
    void SendEvents(int nCount, int nFirst, int nAlarmEvery = 0)
    {
        static const QDateTime kStart(QDate(2026, 4, 1), QTime(9, 0));
        for (int n = nFirst; n < nFirst + nCount; ++n) {
            ACCESS_CARDEVENT ev;
            ev.DEVICE_CODE = 12;
            ev.CHANNEL_NAME = "Main entrance 12";
            ev.SWIPE_TIME = kStart.addSecs(n);
            if (nAlarmEvery > 0 && n % nAlarmEvery == 0) {
                ev.ALARM_TYPE = 5;  // break-in
            } else {
                ev.ALARM_TYPE = 0;
                ev.OPEN_TYPE = 2;
                ev.EVENT_STATUS = 1;
                ev.CARD_NUMBER = QString("F%1").arg(n, 7, 10, QLatin1Char('0'));
            }
            m_client->ORVOListenMessageSlot(m_emulator->Address(0), ev);
        }
    }

    void aSwipeReachesTheListAndTheDatabase()
    {
        QVERIFY(StartClient());

        RunInPage(View(), "IndexPage.showSection('monitor')");
        // Six doors, each shown monitored once its controller listens.
        QVERIFY(WaitInPage(View(), "document.querySelectorAll('#doorGrid .door').length === 6"));
        QVERIFY(WaitInPage(View(), "Array.from(document.querySelectorAll('#doorGrid .door'))"
                                   ".every(function (d) { return d.dataset.icon === '1'; })",
                           20000));
        // The badge says what the tiles say: the controllers listen since their login.
        QVERIFY(WaitInPage(View(), "document.getElementById('monitorStatus').dataset.on === '1' && "
                                   "document.getElementById('monitorStatus').textContent === 'Monitoring'"));

        // A card the controller holds, granted.
        m_emulator->Command({{"cmd", "fill"}, {"controller", 0}, {"kind", "cards"}, {"count", 1}});
        m_emulator->Command({{"cmd", "swipe"}, {"controller", 0}, {"card", "10000000"}, {"door", 0}, {"reader", 1}});
        QVERIFY(WaitInPage(View(), "document.querySelector('#eventList tr td:nth-child(2)') !== null && "
                                   "document.querySelector('#eventList').textContent.indexOf('Ann Lee') >= 0"));
        QVERIFY(RunInPage(View(), "document.querySelector('#eventList').textContent").toString().contains("P-0042"));

        // The door record, read back as the record list reads it.
        const auto stored = [] {
            std::vector<ACCESS_CARDEVENT> records;
            std::map<int, int> blocks;
            OPENDOOR_QUERY_CONDITION condition;
            condition.strStartTime = "2000-01-01 00:00:00";
            condition.strEndTime = "2100-01-01 00:00:00";
            int nTotal = 0;
            CDataBase::GetInstance()->GetOpenDoorRecordPage(&records, &blocks, condition, &nTotal, 20, 0, false);
            return records;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!stored().empty(), 20000);
        const ACCESS_CARDEVENT record = stored().front();
        QCOMPARE(record.SWIPE_NAME, QString("Ann Lee"));
        QCOMPARE(record.SWIPE_CODE, QString("P-0042"));
        QCOMPARE(record.DEVICE_CODE, 12);
        QCOMPARE(record.CHANNEL_NAME, QString("Main entrance 12"));

        // A door opened at the controller: monitored and open.
        m_emulator->Command({{"cmd", "door"}, {"controller", 1}, {"door", 1}, {"action", "open"}});
        QCOMPARE(Value(View(), "document.querySelector('.door[data-id=\"131\"]').dataset.icon", "2"), QString("2"));

        // The operator points at a door: what the controller told at login.
        RunInPage(View(), "document.querySelector('.door[data-id=\"120\"]').click()");
        QCOMPARE(Value(View(), "document.getElementById('doorInfoIP').textContent", m_emulator->Address(0)),
                 m_emulator->Address(0));
        QCOMPARE(Value(View(), "document.getElementById('doorInfoReaders').textContent", "Entry,Exit"),
                 QString("Entry,Exit"));
        QCOMPARE(Value(View(), "document.getElementById('personName').textContent", "Ann Lee"), QString("Ann Lee"));
        // The cards the controller holds now, not those it held at its login.
        QVERIFY(WaitInPage(View(), "document.getElementById('doorInfoCards').textContent === '1'", 20000));

        // An alarm for the picture.
        m_emulator->Command({{"cmd", "alarm"}, {"controller", 0}, {"code", 12664},
                             {"fields", QJsonObject{{"channel", 2}}}});
        QVERIFY(WaitInPage(View(), "document.querySelector('#eventList tr.line-alarm') !== null"));
        QVERIFY(!m_sound.played().isEmpty());
        LetThePagePaint();
        QVERIFY(SavePicture(m_client.get(), ORVO_ARTIFACT_DIR, "monitoring"));

        // The rows of the device list, as its first page sent them at start-up.
        RunInPage(View(), "IndexPage.showSection('devices')");
        QCOMPARE(Value(View(), "document.querySelectorAll('#deviceRows tr').length", "2"), QString("2"));
        LetThePagePaint();
        QVERIFY(SavePicture(m_client.get(), ORVO_ARTIFACT_DIR, "controllers"));

        // The ticked controller's cards drawn back: its card gives Ann a right on it.
        RunInPage(View(), "document.querySelector('#deviceRows tr[data-id=\"12\"] .col-check input').click();"
                          "document.getElementById('btnDrawRights').click()");
        QTRY_VERIFY_WITH_TIMEOUT(m_prompts.texts().contains(TranslateToQString("Confirm  draw right from selected devices?")),
                                 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_db->AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_DEVICE_RIGHT "
                                                   "WHERE OWNER_CODE = 'P-0042' AND DEVICE_CODE = 12"),
                                  QString("1"), 20000);
        QCOMPARE(Value(View(), "document.querySelectorAll('#deviceRows .col-check input:checked').length", "0"),
                 QString("0"));

        // The anti-passback editor on the four-door controller.
        RunInPage(View(), "IndexPage.showSection('monitor'); IndexPassback.open()");
        QVERIFY(WaitInPage(View(), "document.querySelectorAll('#passbackDevices .list-item').length === 2"));
        RunInPage(View(), "document.querySelector('#passbackDevices .list-item').click()");
        QVERIFY(WaitInPage(View(), "!document.getElementById('passbackChoice').hidden"));
        LetThePagePaint();
        QVERIFY(SavePicture(m_client.get(), ORVO_ARTIFACT_DIR, "passback"));
        RunInPage(View(), "document.getElementById('tabInterlock').click()");
        QVERIFY(WaitInPage(View(), "document.querySelectorAll('#passbackDevices .list-item').length === 2"));
        RunInPage(View(), "document.querySelector('#passbackDevices .list-item').click()");
        QVERIFY(WaitInPage(View(), "!document.getElementById('passbackChoice').hidden"));
        LetThePagePaint();
        QVERIFY(SavePicture(m_client.get(), ORVO_ARTIFACT_DIR, "interlock"));
    }

    // A flood between two ticks: the list shows every alarm and the question
    // the operator answered, as many swipes as it keeps, and how many swipes
    // were not listed; later swipes scroll the older away, never an alarm.
    void aFloodOnTheList()
    {
        QVERIFY(StartClient());
        RunInPage(View(), "document.querySelectorAll('.overlay:not([hidden]) [data-close-panel]')"
                          ".forEach(function (b) { b.click(); });"
                          "IndexPage.showSection('monitor'); document.getElementById('clearEvents').click()");
        QVERIFY(WaitInPage(View(), "document.querySelector('.overlay:not([hidden])') === null"));
        QVERIFY(WaitInPage(View(), "document.getElementById('skippedLines').hidden && "
                                   "document.querySelectorAll('#eventList tr').length === 0"));
        const QString strRows = "document.querySelectorAll('#eventList tr%1').length";

        // 500 events, one alarm in every 100, and a refused card the operator
        // declines, all before the next tick.
        SendEvents(500, 0, 100);
        ACCESS_CARDEVENT refused;
        refused.DEVICE_CODE = 12;
        refused.CHANNEL_SEQ = 1;
        refused.CHANNEL_NAME = "Loading bay 12";
        refused.ALARM_TYPE = 0;
        refused.OPEN_TYPE = 2;
        refused.OPEN_RESULT = 0x60;
        refused.CARD_NUMBER = "10000000";
        refused.SWIPE_TIME = QDateTime(QDate(2026, 4, 1), QTime(10, 0));
        m_client->ORVOListenMessageSlot(m_emulator->Address(0), refused);
        QCOMPARE(m_prompts.OpenQuestions(), 1);
        QVERIFY(m_prompts.Answer(m_prompts.questions.size() - 1, 0));

        QVERIFY(WaitInPage(View(), "document.getElementById('skippedLines').dataset.count === '295'", 20000));
        QVERIFY(!RunInPage(View(), "document.getElementById('skippedLines').hidden").toBool());
        QVERIFY(RunInPage(View(), "document.getElementById('skippedLines').textContent").toString().contains("295"));
        QCOMPARE(Value(View(), strRows.arg(".line-alarm"), "5"), QString("5"));
        QCOMPARE(Value(View(), strRows.arg(":not(.line-kept)"), "200"), QString("200"));
        QCOMPARE(RunInPage(View(), strRows.arg(".line-kept:not(.line-alarm)")).toInt(), 1);
        QVERIFY(RunInPage(View(), "document.querySelector('#eventList tr.line-kept:not(.line-alarm)').textContent")
                    .toString()
                    .contains("Ann Lee"));
        LetThePagePaint();
        QVERIFY(SavePicture(m_client.get(), ORVO_ARTIFACT_DIR, "monitoring-flood"));

        // 300 swipes more: the oldest swipes scroll away, the alarms and the
        // answered question stay.
        SendEvents(300, 1000);
        QVERIFY(WaitInPage(View(), "document.getElementById('skippedLines').dataset.count === '395'", 20000));
        QCOMPARE(Value(View(), strRows.arg(":not(.line-kept)"), "200"), QString("200"));
        QCOMPARE(RunInPage(View(), strRows.arg(".line-alarm")).toInt(), 5);
        QCOMPARE(RunInPage(View(), strRows.arg(".line-kept")).toInt(), 6);
        QVERIFY(RunInPage(View(), "document.querySelector('#eventList tr:not(.line-kept)').textContent")
                    .toString()
                    .contains("F0001299"));

        // Clear empties the list and the count.
        RunInPage(View(), "document.getElementById('clearEvents').click()");
        QVERIFY(WaitInPage(View(), "document.getElementById('skippedLines').hidden && "
                                   "document.querySelectorAll('#eventList tr').length === 0"));
    }
};

QTEST_MAIN(TestMonitoringPage)
#include "tst_monitoring_page.moc"
