// End to end on the real main page: a person of the database swipes at an
// emulated controller and the line with the name reaches the monitoring list,
// the door record is stored; a door opened at the controller changes its icon;
// a picture of the monitoring screen goes to the build's artifacts folder.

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

    void aSwipeReachesTheListAndTheDatabase()
    {
        OrvoClientSetup setup;
        setup.pPrompts = &m_prompts;
        setup.pProcess = &m_process;
        setup.pAlarmSound = &m_sound;
        setup.arguments = QStringList{"OrvoClient", "verko", "autostart"};
        m_client = std::make_unique<OrvoClient>(nullptr, Qt::WindowFlags(), setup);
        QTRY_VERIFY_WITH_TIMEOUT(OrvoClientTestAccess::Started(*m_client), 20000);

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
        QTRY_VERIFY_WITH_TIMEOUT(!stored().empty(), 10000);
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
                                 10000);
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
};

QTEST_MAIN(TestMonitoringPage)
#include "tst_monitoring_page.moc"
