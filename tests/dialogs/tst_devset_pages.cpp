// The controller settings dialogs on their real pages in the web engine, against
// the controller emulator and the test server: each page shows what its dialog
// sends, hands the operator's entries back in the positions the dialog reads,
// and is saved as a picture under the build's artifacts folder. Last, the main
// window (on fake pages) opens the dialogs on its own cache.

#include "CAutoAddDev.h"
#include "CDevDoorParameter.h"
#include "CDevNetConfig.h"
#include "ControllerCallWait.h"
#include "ClientHarness.h"
#include "DbTestFixture.h"
#include "DeviceMetaTypes.h"
#include "EmulatorDevices.h"
#include "FakeMainWindow.h"
#include "FakePrompts.h"
#include "IniConfigHelp.h"
#include "Language.h"
#include "PageProbe.h"
#include "StoredTimeGroups.h"
#include "TestPages.h"

#include <QtTest>

namespace {

// Turns a message key into the text of the language in use, so the expected prompts match whatever
// language the dialogs speak. A key must be spelled exactly as the dialogs use it.
QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

// Waits for the page to reach the expected text and hands back what it read. Callers pass the
// expected value twice, here and to QCOMPARE, so a failure prints the actual value. Everything
// compares as text: a flag is "true", a count is "33".
QString Value(QWidget* pView, const QString& strExpression, const QString& strExpected)
{
    return WaitForPageValue(pView, strExpression, strExpected);
}

void Run(QWidget* pView, const QString& strScript)
{
    RunInPage(pView, strScript);
}

// The page has to paint first, or the saved picture could still show the state before the last
// script.
bool Picture(QWidget* pWindow, const QString& strName)
{
    LetThePagePaint();
    return SavePicture(pWindow, ORVO_ARTIFACT_DIR, strName);
}

}  // namespace

// Qt Test runs the slots in the order they are declared, and the tests depend on it: they share
// one emulator, one database and one fake window. doorParameterPage expects door 1 with its
// starting hold time, searchPage empties the device list the earlier tests index, and the last
// test builds its own window and device.
class TestDevSetPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<DbTestFixture> m_db;
    std::unique_ptr<EmulatorProcess> m_pEmulator;
    FakePrompts m_prompts;
    // Filled in initTestCase and not reset between tests, unlike the prompts, so changes to its
    // devices and time groups carry over.
    FakeMainWindow m_main;

private slots:
    void initTestCase()
    {
        RegisterDeviceMetaTypes();
        m_db = std::make_unique<DbTestFixture>("devsetpages");
        // Without a database server the setup ends here, with no emulator and no device. The check
        // in init() must then keep each test from running, since the tests use both unchecked.
        if (!m_db->server.available())
            return;
        QVERIFY(PutBuiltPages(m_db->appDir));
        m_db->Start();
        // The list type is spelled out because make_unique cannot deduce a bare {2}.
        m_pEmulator = std::make_unique<EmulatorProcess>(QList<int>{2});
        QVERIFY2(m_pEmulator->IsReady(), qPrintable(m_pEmulator->ErrorText()));
        qputenv("ORVO_CONTROLLER_SEARCH_PORT", QByteArray::number(m_pEmulator->SearchPort()));
        m_main.devices.push_back(EmulatedDevice(*m_pEmulator, 0, 1, 2));
        // Mask and gateway are set before AddDevice, so the stored device and the window's copy
        // agree.
        m_main.devices[0].SUBNET_MASK = "255.0.0.0";
        m_main.devices[0].GATEWAY = "127.0.0.1";
        QVERIFY(CDataBase::GetInstance()->AddDevice(m_main.devices[0]));
    }
    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        // Tests compare the whole list of prompts, so each starts with none. Assigning in place
        // keeps the address that is handed to the dialogs.
        m_prompts = FakePrompts();
    }
    void cleanupTestCase()
    {
        // The search stops before the emulator goes away, and the database goes last. After a
        // setup without a database server both resets act on null pointers and do nothing.
        DeviceOper::StopSearchDevice();
        m_pEmulator.reset();
        m_db.reset();
    }

    void networkPage()
    {
        CDevNetConfig dlg(nullptr, &m_main, &m_prompts);
        dlg.show();
        // The page must have loaded before the dialog is opened on a device and scripts look up
        // its elements.
        QVERIFY(dlg.WaitForPage());
        QWidget* pView = dlg.GetWebView();
        QVERIFY(dlg.OpenDevNetConfig(m_main.devices[0], true));
        QCOMPARE(Value(pView, "document.getElementById('newIp').value", m_pEmulator->Address(0)),
                 m_pEmulator->Address(0));
        QCOMPARE(Value(pView, "document.getElementById('foundHint').hidden", "true"), QString("true"));
        QCOMPARE(Value(pView, "document.getElementById('loginPwd').type", "password"), QString("password"));

        // Two new passwords that differ stay on the page.
        Run(pView, "document.getElementById('newPwd').value = 'a1'; document.getElementById('newPwdAgain').value = 'b2';"
                   "document.getElementById('save').click()");
        QCOMPARE(Value(pView, "document.getElementById('problem').textContent", "The two new passwords differ."),
                 QString("The two new passwords differ."));
        // Taken while the message about the passwords is still on the page.
        QVERIFY(Picture(&dlg, "dev_net_config"));

        // The positions reach the dialog: an empty gateway is refused there.
        Run(pView, "document.getElementById('newPwd').value = ''; document.getElementById('newPwdAgain').value = '';"
                   "document.getElementById('gateway').value = ' '; document.getElementById('save').click()");
        // The gateway typed above is a single blank, which has to count as empty. Comparing the
        // whole list also proves that the earlier save with differing passwords raised no prompt.
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts.texts(), QStringList{Tr("SubNet and GetWay is not null")}, 20000);
        dlg.close();
    }

    void doorParameterPage()
    {
        CDevDoorParameter dlg(nullptr, &m_main, &m_prompts);
        dlg.show();
        QVERIFY(dlg.WaitForPage());
        QWidget* pView = dlg.GetWebView();
        m_main.timeGroups = StoredTimeGroups({{2, "Office hours"}, {5, "Night"}});
        // Stops here if the groups were not stored, before the option counts below turn
        // misleading.
        QCOMPARE(int(m_main.timeGroups.size()), 2);
        dlg.InitTimeGroupList(m_main.timeGroups);
        // The door is passed as text and counts from zero: "1" is doors[1], and the same index is
        // read from the emulator's dump below.
        QVERIFY(dlg.OpenDoorParameter(&m_main.devices[0], "1"));
        const QString strName = m_main.devices[0].doors[1].DOOR_NAME;
        QCOMPARE(Value(pView, "document.getElementById('doorName').textContent", strName), strName);
        QCOMPARE(Value(pView, "document.getElementById('timeZone').options.length", "33"), QString("33"));
        // Two stored groups plus one entry that stands for no listed group make 3.
        QCOMPARE(Value(pView, "document.getElementById('openGroup').options.length", "3"), QString("3"));
        QCOMPARE(Value(pView, "document.getElementById('holdTime').value", "3000"), QString("3000"));
        QVERIFY(Picture(&dlg, "dev_door_parameter"));

        {
            // While the controller holds its answer the page says so, and its
            // Save is off until the answer came.
            HeldAnswers held(*m_pEmulator, 0);
            // The answers are held before the click, so the working state lasts long enough to be
            // read. They are released when the block ends, which must happen before the wait for
            // the success prompt.
            Run(pView, "document.getElementById('holdTime').value = '4200';"
                       "document.getElementById('openGroup').value = '2';"
                       "document.getElementById('doorState').value = '2';"
                       "document.getElementById('timeZone').value = '13';"
                       "document.getElementById('save').click()");
            QCOMPARE(Value(pView, "document.getElementById('save').disabled", "true"), QString("true"));
            const QString strNote = Tr("Operation in progress.");
            QCOMPARE(Value(pView, "document.querySelector('.working-note').textContent", strNote), strNote);
            // Checks the dialog's own state as well as what the page shows.
            QVERIFY(dlg.IsWorking());
            QVERIFY(Picture(&dlg, "dev_door_parameter_working"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts.texts(), QStringList{Tr("DoorParameter set ok!")}, 20000);
        QCOMPARE(Value(pView, "document.getElementById('save').disabled", "false"), QString("false"));
        QCOMPARE(Value(pView, "document.querySelector('.working-note').hidden", "true"), QString("true"));
        // Read from the emulator rather than the dialog, so it shows what really reached the
        // controller.
        const QJsonObject written = DoorConfigInDump(*m_pEmulator, 0, 1);
        QCOMPARE(written.value("holdTime").toInt(), 4200);
        // The controller counts time groups from zero: group 2 chosen on the page is written as
        // index 1.
        QCOMPARE(written.value("alwaysOpenIndex").toInt(), 1);
        QCOMPARE(written.value("doorState").toInt(), 2);
        // The time zone is kept under channel -1 and not under the door's number, though it was
        // saved from the door's page.
        QCOMPARE(m_pEmulator->Dump(0).value("configs").toObject().value("NTP").toObject().value("-1").toObject()
                     .value("timeZone").toInt(),
                 13);
        // A successful save closes the dialog; a refused one leaves it open, as the next test
        // shows.
        QVERIFY(!dlg.isVisible());
    }

    // A save refused for a time group another operator gave again since the
    // dialog listed it: the page lists the groups as stored now and keeps
    // what was typed and chosen, the chosen group under its new name.
    void aRefusedScheduleKeepsTheFormOnThePage()
    {
        CDevDoorParameter dlg(nullptr, &m_main, &m_prompts);
        dlg.show();
        QVERIFY(dlg.WaitForPage());
        QWidget* pView = dlg.GetWebView();
        m_main.timeGroups = StoredTimeGroups({{2, "Office hours"}, {5, "Night"}});
        dlg.InitTimeGroupList(m_main.timeGroups);
        QVERIFY(dlg.OpenDoorParameter(&m_main.devices[0], "0"));
        QCOMPARE(Value(pView, "document.getElementById('timeZone').options.length", "33"), QString("33"));
        // Entered before the group changes and not saved yet, so the checks after the refusal can
        // tell whether the form survived.
        Run(pView, "document.getElementById('holdTime').value = '4300';"
                   "document.getElementById('holidayGroup').value = '5';");
        CDataBase* pDb = CDataBase::GetInstance();
        TIME_GROUP late;
        late.GROUP_NUMBNER = 5;
        late.GROUP_NAME = "Late shift";
        // Deleting first and then storing number 5 again makes it a different group under the same
        // number. The dialog is not told and still lists it as "Night".
        QVERIFY(pDb->DeleteTimeGroup(5) && pDb->ModifyTimeGroup(late));
        Run(pView, "document.getElementById('save').click()");
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts.boxes.size(), qsizetype(1), 20000);
        // Only the beginning is compared, because the box may go on after this sentence.
        QVERIFY(m_prompts.boxes[0].strText.startsWith(Tr("Another operator changed or deleted the chosen time group")));
        // Reads the chosen value and its label in one go, so both belong to the same moment. The
        // label itself begins with the number: value "5" and label "5 Late shift" give "5 5 Late
        // shift".
        const char* pChosen = "(function () { const s = document.getElementById('holidayGroup');"
                              " return s.value + ' ' + s.options[s.selectedIndex].textContent; })()";
        QCOMPARE(Value(pView, pChosen, "5 5 Late shift"), QString("5 5 Late shift"));
        QCOMPARE(Value(pView, "document.getElementById('holdTime').value", "4300"), QString("4300"));
        QVERIFY(dlg.isVisible());
        QVERIFY(Picture(&dlg, "dev_door_parameter_group_refused"));
        dlg.close();
    }

    void searchPage()
    {
        CAutoAddDev dlg(nullptr, &m_main);
        dlg.show();
        QVERIFY(dlg.WaitForPage());
        QWidget* pView = dlg.GetWebView();
        m_main.devices.clear();  // the emulator's controller counts as not registered
        dlg.SetSearchBusyMs(300);
        dlg.AutoSearchDev();
        // The row count leaves no room for a heading row, so rows[0] below is the found
        // controller, with its address in the third cell.
        QCOMPARE(Value(pView, "document.getElementById('found').rows.length", "1"), QString("1"));
        QCOMPARE(Value(pView, "document.getElementById('found').rows[0].cells[2].textContent",
                       m_pEmulator->Address(0)),
                 m_pEmulator->Address(0));
        QVERIFY(Picture(&dlg, "auto_add_dev"));

        Run(pView, "document.querySelector('#found .row-action').click()");
        // The fake window records the device it was asked to add, so the test can check the
        // hand-over without a real main window.
        QTRY_COMPARE_WITH_TIMEOUT(m_main.addedSearchedDevices.size(), size_t(1), 20000);
        QCOMPARE(m_main.addedSearchedDevices[0].DEVICE_IP, m_pEmulator->Address(0));
        QCOMPARE(Value(pView, "document.getElementById('status').textContent", "The controller was added."),
                 QString("The controller was added."));
        // Ends the search before the dialog is destroyed and the next test starts.
        dlg.StopSearchDev();
    }

    void theWindowOpensTheDialogsOnItsCache()
    {
        ClientHarness harness;
        harness.Build();
        OrvoClient& client = *harness.client;
        const DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 2);
        OrvoClientTestAccess::DeviceCache(client).push_back(device);
        // The window lists its time groups as stored.
        for (const TIME_GROUP& group : StoredTimeGroups({{4, "Weekend"}}))
            OrvoClientTestAccess::TimeGroups(client).push_back(group);

        client.OpenDevDoorParameterDlg(device, "1");
        auto* pDoorDlg = client.findChild<CDevDoorParameter*>();
        QVERIFY(pDoorDlg && pDoorDlg->isVisible());
        // The newest host belongs to the dialog just opened, so it has to be fetched before
        // another dialog creates its own.
        FakePageHost* pPage = harness.hosts.last();
        QTRY_COMPARE_WITH_TIMEOUT(pPage->loadCount(), 1, 20000);
        // A fake page loads nothing by itself; the test reports the load as finished, and only
        // then looks for the calls sent to the page.
        pPage->finishLoad(true);
        QVERIFY(CallsEnded(*pDoorDlg));
        QVERIFY(pPage->receivedText().contains("AddTimeGroupInfoToList(4, Weekend)"));
        const QVariantList page{1, 0, 2500, 15, 4, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0};
        // The 17 values travel as one argument. Without the QVariant around it, the list could be
        // taken as the argument list itself, giving 17 separate arguments.
        QVERIFY(pPage->playPageCall("OnAddCDevDoorParameter", QVariantList{QVariant(page)}));
        QVERIFY(CallsEnded(*pDoorDlg));
        QCOMPARE(harness.prompts.texts(), QStringList{Tr("DoorParameter set ok!")});
        // The save has to update the window's cache as well as the controller; this is read after
        // the calls have ended.
        const DEVICE_DOOR& cached = OrvoClientTestAccess::DeviceCache(client).at(0).doors.at(1);
        QCOMPARE(cached.OPEN_MODE, 1);
        QCOMPARE(cached.LOCK_HOLD_DURATION, 2500);
        // The cache keeps the group's number as text, "4", while the controller holds the
        // zero-based index 3.
        QCOMPARE(cached.OPEN_TIME_TEMP, QString("4"));
        QCOMPARE(DoorConfigInDump(*m_pEmulator, 0, 1).value("alwaysOpenIndex").toInt(), 3);

        // The device list's network button opens the network dialog on a copy.
        client.OnClickModifyIp("1");
        auto* pNetDlg = client.findChild<CDevNetConfig*>();
        QVERIFY(pNetDlg && pNetDlg->isVisible());
        // Closed, not destroyed: the same dialog object is used again below, and its being visible
        // then proves that the record opened it.
        pNetDlg->close();

        // A found controller's search record opens it too, as the controller
        // answered, with the default password where the record has none.
        controllerlib::SearchedDevice record{};
        // The record starts zeroed, so fields not filled below, such as a password, stay empty.
        // qstrncpy cuts text to the array's size and always ends it with a zero.
        record.size = sizeof record;
        qstrncpy(record.ip, qPrintable(m_pEmulator->Address(1)), sizeof record.ip);
        qstrncpy(record.subnetMask, "255.0.0.0", sizeof record.subnetMask);
        qstrncpy(record.gateway, "127.0.0.1", sizeof record.gateway);
        qstrncpy(record.mac, "mac-of-1", sizeof record.mac);
        auto* pNetPage = qobject_cast<FakePageHost*>(pNetDlg->host());
        QTRY_COMPARE_WITH_TIMEOUT(pNetPage->loadCount(), 1, 20000);
        pNetPage->finishLoad(true);
        // Drops what the first opening sent, so the SetData found below can only come from the
        // search record.
        pNetPage->clearReceived();
        client.ShowFoundDevNetConfig(record);
        QVERIFY(pNetDlg->isVisible());
        // Keeps the last SetData received. If none came the map stays empty and the address
        // comparison fails.
        QVariantMap shown;
        for (const PageHost::Message& message : pNetPage->received())
            if (message.strName == "SetData")
                shown = message.args.value(0).toMap();
        QCOMPARE(shown.value("DeviceCurIP").toString(), m_pEmulator->Address(1));
        QCOMPARE(shown.value("SubNet").toString(), QString("255.0.0.0"));
        QCOMPARE(shown.value("GetWay").toString(), QString("127.0.0.1"));
        QCOMPARE(shown.value("DeviceID").toInt(), 2);
        QCOMPARE(shown.value("bDbHas").toString(), QString("0"));
        QCOMPARE(shown.value("DeviceCurPwd").toString(), IniConfigHelp::GetDefaultDevicePwd());
        pNetDlg->close();
        // The window goes before the page singletons. Its dialogs are its children and go with it,
        // so the dialog pointers and the cache reference above are invalid from here on.
        harness.client.reset();
        DestroyPageSingletons();
    }
};

QTEST_MAIN(TestDevSetPages)
#include "tst_devset_pages.moc"
