// The settings the device dialogs read and write on a controller object of
// their own (clock, device information, network, account password, time
// zone), the search for controllers, and firmware upgrades through the
// manager, against the controller emulator.

#include "CDevSearch.h"
#include "EmulatorDevices.h"
#include "TempAppDir.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QMutex g_foundMutex;
QStringList g_found;

void OnFound(const controllerlib::SearchedDevice* pDevice, void*)
{
    QMutexLocker lock(&g_foundMutex);
    g_found << QString::fromLatin1(pDevice->ip);
}

int FoundOf(const EmulatorProcess& emulator, int nCount)
{
    QMutexLocker lock(&g_foundMutex);
    int n = 0;
    for (int i = 0; i < nCount; ++i)
        n += g_found.contains(emulator.Address(i)) ? 1 : 0;
    return n;
}

}  // namespace

class TestControllerSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void formatDeviceTime_data();
    void formatDeviceTime();
    void clock();
    void deviceInformation();
    void networkSettings();
    void networkSettingsRefused_data();
    void networkSettingsRefused();
    void accountPassword();
    void timeZone();
    void ntpZoneOfOffset_data();
    void ntpZoneOfOffset();
    void searchFindsThreeControllers();
    void rangeSearchCalls_data();
    void rangeSearchCalls();
    void upgrade_data();
    void upgrade();
    void fingerprintCapture();
    void passwordTask();
    void rangeSearchAccountFromSettings();

private:
    // A logged-in controller object of the test's own for controller nIndex.
    std::unique_ptr<DeviceOper> Dialog(int nIndex);

    std::unique_ptr<TempAppDir> m_pAppDir;
    std::unique_ptr<EmulatorProcess> m_pEmulator;
};

void TestControllerSettings::initTestCase()
{
    m_pAppDir = std::make_unique<TempAppDir>();
    RegisterDeviceMetaTypes();
    m_pEmulator = std::make_unique<EmulatorProcess>(QList<int>{4, 2, 1});
    QVERIFY(m_pEmulator->IsReady());
    qputenv("ORVO_CONTROLLER_SEARCH_PORT", QByteArray::number(m_pEmulator->SearchPort()));
}

void TestControllerSettings::init()
{
    for (int i = 0; i < 3; ++i)
        m_pEmulator->Command(EmulatorCommand("failOps", i, {{"ops", QJsonArray()}}));
}

void TestControllerSettings::cleanup()
{
    DeviceOperManager::ReleaseInstance();
}

void TestControllerSettings::cleanupTestCase()
{
    m_pEmulator.reset();
    m_pAppDir.reset();
}

std::unique_ptr<DeviceOper> TestControllerSettings::Dialog(int nIndex)
{
    auto pOper = std::make_unique<DeviceOper>();
    DEVICE device = EmulatedDevice(*m_pEmulator, nIndex, nIndex + 1, 4);
    pOper->SetDeviceInfo(&device);
    pOper->LoginDevice(false);
    return pOper;
}

void TestControllerSettings::formatDeviceTime_data()
{
    QTest::addColumn<QList<int>>("fields");
    QTest::addColumn<QString>("text");
    QTest::newRow("padded") << QList<int>{2024, 3, 7, 9, 5, 0} << "2024-03-07 09:05:00";
    QTest::newRow("the 4th, 8:05:09") << QList<int>{2015, 11, 4, 8, 5, 9} << "2015-11-04 08:05:09";
    QTest::newRow("year below 1000") << QList<int>{999, 12, 31, 23, 59, 59} << "0999-12-31 23:59:59";
}

void TestControllerSettings::formatDeviceTime()
{
    QFETCH(QList<int>, fields);
    QFETCH(QString, text);
    QCOMPARE(DeviceOper::FormatDeviceTime(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]), text);
}

void TestControllerSettings::clock()
{
    const std::unique_ptr<DeviceOper> pOper = Dialog(0);
    QSignalSpy messages(pOper.get(), &DeviceOper::OpereMessageSignal);
    const QRegularExpression timeText("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$");
    QVERIFY(timeText.match(pOper->GetDeviceTime()).hasMatch());

    controllerlib::DeviceTime past{2001, 2, 3, 4, 5, 6};
    QVERIFY(pOper->SetDeviceTime(past));
    QCOMPARE(pOper->GetDeviceTime().left(10), QString("2001-02-03"));
    // The dialog sets the PC's time without a report.
    QVERIFY(pOper->SyncDeviceTime(false));
    QCOMPARE(messages.count(), 0);
    QCOMPARE(pOper->GetDeviceTime().left(10), QDate::currentDate().toString("yyyy-MM-dd"));

    // The task reports the old and the new time.
    QVERIFY(pOper->SetDeviceTime(past));
    QVERIFY(pOper->SyncDeviceTime(true));
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>(), OPER_MSG_SUCCESS);
    QCOMPARE(messages.at(0).at(3).value<DEVICE_OPER_TASK_TYPE>(), OPER_TASK_SYNC_TIME);
    const QString strText = messages.at(0).at(2).toString();
    QVERIFY2(QRegularExpression("^Setting time is sucessful\\. 2001-02-03 04:05:\\d\\d--> \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                 .match(strText)
                 .hasMatch(),
             qPrintable(strText));

    // Without a login.
    messages.clear();
    pOper->LogoutDevice();
    QCOMPARE(pOper->GetDeviceTime(), QString());
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>(), OPER_MSG_FAILED);
    QCOMPARE(messages.at(0).at(2).toString(), QString("Please login first!"));
    QCOMPARE(messages.at(0).at(3).value<DEVICE_OPER_TASK_TYPE>(), OPER_TASK_GET_DEVICE_INFO);
    QVERIFY(!pOper->SyncDeviceTime(false));
    QVERIFY(!pOper->SetDeviceTime(past));
}

void TestControllerSettings::deviceInformation()
{
    m_pEmulator->Command(EmulatorCommand("fill", 1, {{"kind", "records"}, {"count", 120}, {"spacingMinutes", 1}}));
    m_pEmulator->Command(EmulatorCommand("fill", 1, {{"kind", "cards"}, {"count", 15}}));
    const std::unique_ptr<DeviceOper> pOper = Dialog(1);
    const QString strSerial = m_pEmulator->Dump(1).value("serialNumber").toString();
    QCOMPARE(pOper->GetDeviceInfoText(), "120+15+V2.1.0-2015-9-16 " + strSerial);
    pOper->LogoutDevice();
    QCOMPARE(pOper->GetDeviceInfoText(), QString());
}

void TestControllerSettings::networkSettings()
{
    const std::unique_ptr<DeviceOper> pOper = Dialog(2);
    QString strMask, strGateway;
    QCOMPARE(pOper->GetNetworkCfg(&strMask, &strGateway), QString());
    QCOMPARE(strMask, QString("255.0.0.0"));
    QCOMPARE(strGateway, QString("127.0.0.1"));

    QCOMPARE(pOper->SetNetworkCfg("127.0.9.9", "255.255.0.0", "127.0.9.1"), QString());
    const QJsonObject network = m_pEmulator->Dump(2).value("configs").toObject().value("Network").toObject().value("-1").toObject();
    QCOMPARE(network.value("ipAddress").toString(), QString("127.0.9.9"));
    QCOMPARE(network.value("subnetMask").toString(), QString("255.255.0.0"));
    QCOMPARE(network.value("gateway").toString(), QString("127.0.9.1"));
    QCOMPARE(network.value("interfaceValid").toInt(), 1);
    // Back as it was, so that no reboot would move the controller.
    QCOMPARE(pOper->SetNetworkCfg(m_pEmulator->Address(2), "255.0.0.0", "127.0.0.1"), QString());
}

void TestControllerSettings::networkSettingsRefused_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("storedGateway");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("error");

    QTest::newRow("not an IPv4 address") << "300.1.1.1" << "255.0.0.0" << "127.0.0.1" << "127.0.0.1" << true
                                         << "\"300.1.1.1\" is not an IPv4 address.";
    QTest::newRow("a host name") << "127.0.0.5" << "255.0.0.0" << "gw.example" << "127.0.0.1" << true
                                 << "\"gw.example\" is not an IPv4 address.";
    QTest::newRow("an IPv6 mask") << "127.0.0.5" << "::1" << "127.0.0.1" << "127.0.0.1" << true
                                  << "\"::1\" is not an IPv4 address.";
    QTest::newRow("stored gateway empty") << "127.0.0.5" << "255.0.0.0" << "127.0.0.1" << "" << true
                                          << "Invalidate ip parameters.";
    QTest::newRow("not logged in") << "127.0.0.5" << "255.0.0.0" << "127.0.0.1" << "127.0.0.1" << false
                                   << "we haven't login a device yet!";
}

void TestControllerSettings::networkSettingsRefused()
{
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QString, storedGateway);
    QFETCH(bool, loggedIn);
    QFETCH(QString, error);

    QVERIFY(SetControllerConfig(*m_pEmulator, 2, "Network", -1, {{"gateway", storedGateway}}));
    const std::unique_ptr<DeviceOper> pOper = Dialog(2);
    if (!loggedIn)
        pOper->LogoutDevice();
    QCOMPARE(pOper->SetNetworkCfg(ip, mask, gateway), error);
    QString strMask = "kept", strGateway = "kept";
    const QString strRead = pOper->GetNetworkCfg(&strMask, &strGateway);
    if (!storedGateway.isEmpty() && loggedIn)
        QCOMPARE(strRead, QString());
    else
        QCOMPARE(strMask + strGateway, QString("keptkept"));
    const QJsonObject network = m_pEmulator->Dump(2).value("configs").toObject().value("Network").toObject().value("-1").toObject();
    QCOMPARE(network.value("ipAddress").toString(), m_pEmulator->Address(2));
    QVERIFY(SetControllerConfig(*m_pEmulator, 2, "Network", -1, {{"gateway", "127.0.0.1"}}));
}

void TestControllerSettings::accountPassword()
{
    const std::unique_ptr<DeviceOper> pOper = Dialog(1);
    const QString strOld = QString::fromLatin1(m_pEmulator->Password());
    QCOMPARE(pOper->ModifyDevicePassword("admin", "wrong", "new-pw-1"), QString("Modify password failed: 4"));
    QCOMPARE(pOper->ModifyDevicePassword("admin", strOld, QString("x").repeated(128)),
             QString("The password is longer than 127 characters or holds characters a controller cannot take."));
    QCOMPARE(pOper->ModifyDevicePassword(QString("u").repeated(128), strOld, "new-pw-1"),
             QString("The user name is longer than 127 characters or holds characters a controller cannot take."));
    QCOMPARE(pOper->ModifyDevicePassword("admin", strOld, "new-pw-1"), QString());

    // The new password logs in; the old one no longer does.
    DeviceOper fresh;
    DEVICE device = EmulatedDevice(*m_pEmulator, 1, 2, 2);
    device.DEVICE_LOGIN_PWD = "new-pw-1";
    fresh.SetDeviceInfo(&device);
    QVERIFY(fresh.LoginDevice(false) > 0);
    QCOMPARE(fresh.ModifyDevicePassword("admin", "new-pw-1", strOld), QString());
    pOper->LogoutDevice();
    QCOMPARE(pOper->ModifyDevicePassword("admin", strOld, "x"), QString("Modify password failed: 1"));
}

void TestControllerSettings::timeZone()
{
    const std::unique_ptr<DeviceOper> pOper = Dialog(0);
    int nZone = -1;
    QVERIFY(pOper->GetNtpTimeZone(&nZone));
    QCOMPARE(nZone, 0);
    QVERIFY(pOper->SetNtpTimeZone(9));
    QCOMPARE(m_pEmulator->Dump(0).value("configs").toObject().value("NTP").toObject().value("-1").toObject().value("timeZone").toInt(), 9);
    // The zone it has already: no write (a write would be refused now).
    m_pEmulator->Command(EmulatorCommand("failOps", 0, {{"ops", QJsonArray{"setConfig"}}}));
    QVERIFY(pOper->SetNtpTimeZone(9));
    QVERIFY(!pOper->SetNtpTimeZone(10));
    m_pEmulator->Command(EmulatorCommand("failOps", 0, {{"ops", QJsonArray()}}));

    // The PC's own offset.
    QCOMPARE(pOper->SyncNtpTimeZone(), QString());
    QVERIFY(pOper->GetNtpTimeZone(&nZone));
    QCOMPARE(nZone, DeviceOper::NtpZoneOfOffset(QDateTime::currentDateTime().offsetFromUtc()));
    QVERIFY(pOper->SetNtpTimeZone(0));

    pOper->LogoutDevice();
    QVERIFY(!pOper->GetNtpTimeZone(&nZone));
    QVERIFY(!pOper->SetNtpTimeZone(0));
    QCOMPARE(pOper->SyncNtpTimeZone(), QString("we haven't login a device yet!"));
}

void TestControllerSettings::ntpZoneOfOffset_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("zone");
    QTest::newRow("UTC") << 0 << 0;
    QTest::newRow("+5:45") << 20700 << 9;
    QTest::newRow("+8:00") << 28800 << 13;
    QTest::newRow("-3:30") << -12600 << 23;
    QTest::newRow("-12:00") << -43200 << 32;
    QTest::newRow("+1:15 is no zone") << 4500 << 13;
}

void TestControllerSettings::ntpZoneOfOffset()
{
    QFETCH(int, offset);
    QFETCH(int, zone);
    QCOMPARE(DeviceOper::NtpZoneOfOffset(offset), zone);
}

void TestControllerSettings::searchFindsThreeControllers()
{
    {
        QMutexLocker lock(&g_foundMutex);
        g_found.clear();
    }
    DeviceOper::StopSearchDevice();
    DeviceOper::StartSearchDevice(&OnFound, nullptr, 0);
    // A second start replaces the first.
    DeviceOper::StartSearchDevice(&OnFound, nullptr, 0);
    QTRY_COMPARE_WITH_TIMEOUT(FoundOf(*m_pEmulator, 3), 3, 20000);
    DeviceOper::StopSearchDevice();
    DeviceOper::StopSearchDevice();

    std::vector<DEVICE> found;
    QVERIFY(DeviceOper::SearchLanDevices(&found));
    QStringList ours;
    for (const DEVICE& device : found) {
        for (int i = 0; i < 3; ++i) {
            if (device.DEVICE_IP == m_pEmulator->Address(i)) {
                ours << device.DEVICE_IP;
                QCOMPARE(device.DEVICE_PORT, m_pEmulator->Port());
                QCOMPARE(device.SUBNET_MASK, QString("255.0.0.0"));
                QCOMPARE(device.GATEWAY, QString("127.0.0.1"));
                QCOMPARE(device.SEARCH_INFO, m_pEmulator->Dump(i).value("mac").toString());
            }
        }
    }
    QCOMPARE(ours.size(), 3);
}

void TestControllerSettings::rangeSearchCalls_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("calls");  // first index, size, ...
    QTest::newRow("one address") << 0 << QList<int>{0, 1};
    QTest::newRow("256 addresses") << 255 << QList<int>{0, 256};
    QTest::newRow("257 addresses") << 256 << QList<int>{0, 256, 255, 2};
    QTest::newRow("301 addresses") << 300 << QList<int>{0, 256, 255, 46};
    QTest::newRow("512 addresses") << 511 << QList<int>{0, 256, 255, 256, 510, 2};
}

void TestControllerSettings::rangeSearchCalls()
{
    QFETCH(int, count);
    QFETCH(QList<int>, calls);
    QList<int> got;
    for (const auto& [nFirst, nSize] : CDevSearch::AddressCalls(count))
        got << nFirst << nSize;
    QCOMPARE(got, calls);
}

// An upgrade through the manager, as the main window queues it: progress in
// percent, then the end (-1) or the failure (-2). A live event during the
// pause before the end arrives at once: the pause blocks only the upgrade.
void TestControllerSettings::upgrade_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("passes") << false;
    QTest::newRow("fails") << true;
}

void TestControllerSettings::upgrade()
{
    QFETCH(bool, fails);
    QTemporaryDir dir;
    const QString strFile = dir.filePath("firmware.bin");
    {
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(200 * 1024, 'f'));
    }
    m_pEmulator->Command(EmulatorCommand("upgradeResult", 0, {{"fail", fails}}));
    const int nBefore = m_pEmulator->Dump(0).value("upgrades").toInt();

    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    pManager->AddDevice(&device);
    QSignalSpy messages(pManager, &DeviceOperManager::OpereMessageSignal);
    pManager->AddTaskStartListen(QString(), 1);
    // Live events reach the manager only once the controller listens.
    QTRY_COMPARE_WITH_TIMEOUT(CountMessages(messages, OPER_MSG_SUCCESS, OPER_TASK_START_LISTEN), 1, 20000);
    EventLog events(pManager);
    QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
    const QString ip = m_pEmulator->Address(0);
    auto ended = [&] {
        for (const QVariantList& args : progress)
            if (args.at(0).toString() == ip && args.at(1).toInt() == args.at(2).toInt())
                return true;
        return false;
    };

    pManager->AddTaskUpgrade(strFile);
    if (!fails) {
        QTRY_COMPARE_WITH_TIMEOUT(m_pEmulator->Dump(0).value("upgrades").toInt(), nBefore + 1, 20000);
        m_pEmulator->Command(EmulatorCommand("alarm", 0, {{"code", 12664}, {"fields", QJsonObject{{"channel", 1}}}}));
        QTRY_COMPARE_WITH_TIMEOUT(events.Count(ip, 5), 1, 20000);
        QVERIFY(!ended());
    }
    QTRY_VERIFY_WITH_TIMEOUT(ended(), 20000);
    const QVariantList last = progress.last();
    QCOMPARE(last.at(3).toString(), fails ? QString("Confirmed the file is right!") : QString());
    // Percent reports in between, rising.
    QVERIFY(progress.size() >= 3);
    QCOMPARE(m_pEmulator->Dump(0).value("upgrades").toInt(), nBefore + (fails ? 0 : 1));

    // No file: refused at once.
    progress.clear();
    DeviceOper oper;
    oper.SetDeviceInfo(&device);
    QSignalSpy own(&oper, &DeviceOper::DeviceProcessSignal);
    QVERIFY(!oper.StartUpgrade(QString()));
    QCOMPARE(own.count(), 1);
    QCOMPARE(own.at(0), (QVariantList{ip, -2, 100, QString("Confirmed the file is right!")}));
}

// The reader is asked to enrol; the fingerprint comes back as a live event.
// Refused three times (the third after a new login), the task reports failure.
void TestControllerSettings::fingerprintCapture()
{
    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 1, 2, 2);
    pManager->AddDevice(&device);
    EventLog events(pManager);
    QSignalSpy messages(pManager, &DeviceOperManager::OpereMessageSignal);
    auto result = [&]() -> QString {
        for (const QVariantList& args : messages)
            if (args.at(3).value<DEVICE_OPER_TASK_TYPE>() == OPER_TASK_COLLECT_FINGERPRINT)
                return QString("%1 %2").arg(int(args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>())).arg(args.at(2).toString());
        return QString();
    };
    pManager->AddTaskCollectFingerprint(2, 2, 6);
    QTRY_COMPARE_WITH_TIMEOUT(result(), QString("3 SendCollectFingerPrintCmdOK"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(events.Count(m_pEmulator->Address(1), 10), 1, 20000);
    for (const auto& entry : events.Events()) {
        if (entry.second.ALARM_TYPE == 10) {
            QCOMPARE(entry.second.FINGERPRINT_DATA.size(), 512);
            QCOMPARE(entry.second.UNIT_SEQ, 2);
        }
    }

    m_pEmulator->Command(EmulatorCommand("failOps", 1, {{"ops", QJsonArray{"collectFingerprint"}}}));
    messages.clear();
    pManager->AddTaskCollectFingerprint(2, 1, 6);
    QTRY_COMPARE_WITH_TIMEOUT(result(), QString("4 SendCollectFingerPrintCmd:5"), 20000);
    QVERIFY(pManager->FindDevice(2)->IsLogin());
}

// The password task proves the change with the old password it carries and
// sets the controller object's stored one.
void TestControllerSettings::passwordTask()
{
    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 2, 3, 1);
    pManager->AddDevice(&device);
    QSignalSpy messages(pManager, &DeviceOperManager::OpereMessageSignal);
    pManager->AddTaskLogin(3);
    QTRY_VERIFY_WITH_TIMEOUT(pManager->FindDevice(3)->IsLogin(), 20000);

    const QString strOld = device.DEVICE_LOGIN_PWD;
    device.DEVICE_LOGIN_PWD = "changed-by-task";
    pManager->AddDevice(&device);
    pManager->AddTaskModifyPassword(strOld);
    DeviceOper check;
    check.SetDeviceInfo(&device);
    QTRY_VERIFY_WITH_TIMEOUT(check.LoginDevice(false) > 0, 20000);
    QCOMPARE(check.ModifyDevicePassword("admin", "changed-by-task", strOld), QString());
}

void TestControllerSettings::rangeSearchAccountFromSettings()
{
    const _DEVICE_INFO defaults;
    QCOMPARE(defaults.strLoginUser, QString("admin"));
    QCOMPARE(defaults.strLoginPwd, QString("verko"));
    QCOMPARE(defaults.nPort, -1);
    QVERIFY(defaults.strIP.isEmpty());
    QSettings settings(m_pAppDir->file("Config.ini"), QSettings::IniFormat);
    settings.setValue("SystemSet/SearchLoginUser", "operator");
    settings.setValue("SystemSet/SearchLoginPwd", "site-pw");
    settings.sync();
    const _DEVICE_INFO configured;
    QCOMPARE(configured.strLoginUser, QString("operator"));
    QCOMPARE(configured.strLoginPwd, QString("site-pw"));
}

QTEST_GUILESS_MAIN(TestControllerSettings)
#include "tst_controller_settings.moc"
