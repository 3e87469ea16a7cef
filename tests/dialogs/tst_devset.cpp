// The controller settings dialogs on fake pages with a fake main window, against
// the controller emulator and the test server: the network and password dialog
// (what it reads, what it refuses, what it writes to the controller, the
// database and the main window), the door parameters and clock (the values the
// page gets, the bounds and schedule numbers written back, the door reports,
// the login it keeps), and the LAN search (what it lists, what it adds, what
// the network dialog hands back).

#include "CAutoAddDev.h"
#include "CDevDoorParameter.h"
#include "CDevNetConfig.h"
#include "ControllerCallWait.h"
#include "DeviceMetaTypes.h"
#include "EmulatorDevices.h"
#include "FakeMainWindow.h"
#include "FakePageHost.h"
#include "FakePrompts.h"
#include "Language.h"
#include "SharedDbFixture.h"
#include "StoredTimeGroups.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QtTest>

#include <optional>

namespace {

QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

// A dialog on a fake page that has come up, with what reached it so far dropped.
template <class Dialog>
struct OnFakePage
{
    FakePageHost* pPage = new FakePageHost;
    std::unique_ptr<Dialog> pDialog;
    // What reached the page while it came up.
    QStringList loadCalls;

    template <class... Args>
    explicit OnFakePage(Args&&... args)
    {
        pDialog = std::make_unique<Dialog>(nullptr, std::forward<Args>(args)..., pPage);
        QTRY_COMPARE_WITH_TIMEOUT(pPage->loadCount(), 1, 20000);
        pPage->finishLoad(true);
        loadCalls = pPage->receivedText();
        pPage->clearReceived();
    }
    Dialog* operator->() const { return pDialog.get(); }
    // The dialog's controller calls have ended.
    bool Ended() const { return CallsEnded(*pDialog); }

    // The arguments of the last row signal or page call of that name.
    QVariantList Last(const QString& strName) const
    {
        const auto& received = pPage->received();
        for (auto it = received.crbegin(); it != received.crend(); ++it)
            if (it->strName == strName)
                return it->args;
        return {};
    }
    int Count(const QString& strName) const
    {
        int n = 0;
        for (const PageHost::Message& message : pPage->received())
            n += message.strName == strName ? 1 : 0;
        return n;
    }
};

QJsonObject NetworkInDump(EmulatorProcess& emulator, int nIndex)
{
    return emulator.Dump(nIndex).value("configs").toObject().value("Network").toObject().value("-1").toObject();
}

// What a door-parameter save that met a refusal leaves: everything as it was,
// the controller running settings that are not stored, or the door stored.
constexpr int kKept = 0;
constexpr int kRunsNew = 1;
constexpr int kStored = 2;

bool CanLogIn(const QString& strIP, const QString& strPwd, int nPort)
{
    DeviceOper oper;
    DEVICE device = MakeDevice(9, strIP, 1, strPwd, nPort);
    oper.SetDeviceInfo(&device);
    return oper.LoginDevice(false) > 0;
}

}  // namespace

class TestDevSet : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    std::unique_ptr<EmulatorProcess> m_pEmulator;
    FakePrompts m_prompts;
    FakeMainWindow m_main;

    // Controller 0 (four doors) is the door dialog's, 1 (two doors) and 2 (one
    // door) the network dialog's and the search's.
    DEVICE Registered(int nIndex)
    {
        const int nDoors[] = {4, 2, 1};
        DEVICE device = EmulatedDevice(*m_pEmulator, nIndex, nIndex + 1, nDoors[nIndex]);
        device.SUBNET_MASK = "255.0.0.0";
        device.GATEWAY = "127.0.0.1";
        return device;
    }
    DEVICE StoredDevice(int nCode)
    {
        DEVICE device;
        device.DEVICE_CODE = nCode;
        CDataBase::GetInstance()->GetDevice(&device);
        return device;
    }
    // Another client's store of columns of controller nCode; the window
    // takes the controller as stored.
    void StoreColumns(int nCode, const QString& strAssignments)
    {
        QCOMPARE(m_db->AdminExec(QString("UPDATE ACM_DEV_CONTROL SET %1 WHERE DEVICE_CODE = %2").arg(strAssignments).arg(nCode)),
                 QString());
        QVERIFY(m_main.ReloadDeviceRecord(nCode));
    }
    // Logins of the controller not yet logged out.
    int OpenLogins(int nIndex)
    {
        const QJsonObject state = m_pEmulator->Dump(nIndex);
        return state.value("logins").toInt() - state.value("logouts").toInt();
    }
    // Logouts the controller was asked for.
    int Logouts(int nIndex) { return m_pEmulator->Dump(nIndex).value("logouts").toInt(); }
    void FailOps(int nIndex, const QJsonArray& ops, int nAfter = 0)
    {
        m_pEmulator->Command(EmulatorCommand("failOps", nIndex, {{"ops", ops}, {"after", nAfter}}));
    }
    // Time groups stored in the slots named, as the window lists them.
    std::vector<TIME_GROUP> WindowListsTimeGroups(const QList<QPair<int, QString>>& named)
    {
        m_main.timeGroups = StoredTimeGroups(named);
        return m_main.timeGroups;
    }
    // Another operator's client: time group nSlot changed (renamed), or
    // deleted and its slot given to a group of its own; "" when deleted only.
    // The window is not told.
    static void ChangeElsewhere(int nSlot, const QString& strName, bool bDeleteFirst)
    {
        CDataBase* pDb = CDataBase::GetInstance();
        if (bDeleteFirst)
            QVERIFY(pDb->DeleteTimeGroup(nSlot));
        if (strName.isEmpty())
            return;
        TIME_GROUP group;
        group.GROUP_NUMBNER = nSlot;
        group.GROUP_NAME = strName;
        QVERIFY2(pDb->ModifyTimeGroup(group), qPrintable(pDb->GetLastError()));
    }
    // The page's time-group list as last made: "number name" each.
    static QStringList ListedOnPage(const FakePageHost* pPage)
    {
        QStringList rows;
        for (const PageHost::Message& message : pPage->received()) {
            if (message.strName == "ClearTimeGroupToList")
                rows.clear();
            else if (message.strName == "AddTimeGroupInfoToList")
                rows << message.args.value(0).toString() + " " + message.args.value(1).toString();
        }
        return rows;
    }

    // A press whose controller nIndex answers slowly, and meanwhile another
    // edit of that controller, as the window stores and caches it: its
    // remark and its first door's name.
    void PressAndEditMeanwhile(int nIndex, const std::function<void()>& press)
    {
        HeldAnswers held(*m_pEmulator, nIndex);
        press();
        QTRY_VERIFY_WITH_TIMEOUT(held.Count() > 0, 20000);
        EditElsewhere(nIndex);
    }
    // Another client's controller dialog stores the controller's remark and
    // its first door's name; the window is not told.
    void EditElsewhere(int nIndex)
    {
        DEVICE edited;
        QCOMPARE(CDataBase::GetInstance()->ReadStoredDevice(nIndex + 1, &edited), CDataBase::RowRead::Read);
        edited.DEVICE_Memo = "Edited meanwhile";
        edited.doors.at(0).DOOR_NAME = "Renamed meanwhile";
        QVERIFY2(CDataBase::GetInstance()->ModifyDevice(edited), qPrintable(CDataBase::GetInstance()->GetLastError()));
    }

private slots:
    void initTestCase()
    {
        RegisterDeviceMetaTypes();
        m_db.Start("devset");
        m_pEmulator = std::make_unique<EmulatorProcess>(QList<int>{4, 2, 1});
        QVERIFY2(m_pEmulator->IsReady(), qPrintable(m_pEmulator->ErrorText()));
        qputenv("ORVO_CONTROLLER_SEARCH_PORT", QByteArray::number(m_pEmulator->SearchPort()));
    }
    void cleanupTestCase()
    {
        DeviceOper::StopSearchDevice();
        m_pEmulator.reset();
        m_db.Release();
    }

    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        QCOMPARE(m_db.Clear({"ACM_DEV_DOOR", "ACM_DEV_CONTROL"}), QString());
        m_prompts = FakePrompts();
        m_main = FakeMainWindow();
        // No time group is named: a test names those it lists.
        QCOMPARE(m_db->AdminExec("UPDATE ACM_TIME_GROUP SET GROUP_NAME = ''"), QString());
        // The controllers taken are those of takenIPs only.
        m_main.bIPsOfDevicesTaken = false;
        for (int i = 0; i < 3; ++i) {
            FailOps(i, QJsonArray());
            m_main.devices.push_back(Registered(i));
            QVERIFY(CDataBase::GetInstance()->AddDevice(m_main.devices.back()));
            m_main.RegisterWithManager(m_main.devices.back());
        }
    }

    // --- Network and password -------------------------------------------------

    // The read runs off the window's thread: a registered controller that
    // cannot be read closes the dialog the window showed.
    void openingReadsTheMaskWhenNoneIsKnown_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("mask");
        QTest::newRow("registered, read") << true << true << true << "255.0.0.0";
        QTest::newRow("registered, unreachable") << false << true << false << "";
        QTest::newRow("found, unreachable") << false << false << true << "";
    }
    void openingReadsTheMaskWhenNoneIsKnown()
    {
        QFETCH(bool, reachable);
        QFETCH(bool, registered);
        QFETCH(bool, opens);
        QFETCH(QString, mask);
        OnFakePage<CDevNetConfig> dlg(&m_main, &m_prompts);
        DEVICE device = Registered(1);
        device.SUBNET_MASK.clear();
        device.GATEWAY.clear();
        if (!reachable)
            device.DEVICE_IP = NowhereAddress(0);
        // A registered controller opens as stored.
        if (registered)
            StoreColumns(2, QString("SUBNET_MASK = '', GATEWAY = '', DEVICE_IP = '%1'").arg(device.DEVICE_IP));
        dlg->show();
        if (reachable) {
            // The window turns while the controller holds its answer.
            HeldAnswers held(*m_pEmulator, 1);
            QVERIFY(dlg->OpenDevNetConfig(device, registered));
            QVERIFY(TurnsWhileWorking(dlg.pDialog.get()));
            QTRY_VERIFY_WITH_TIMEOUT(held.Count() > 0, 20000);
            QCOMPARE(dlg.Count("SetData"), 0);
        } else {
            QVERIFY(dlg->OpenDevNetConfig(device, registered));
        }
        QVERIFY(dlg.Ended());
        QCOMPARE(m_prompts.texts(), reachable ? QStringList() : QStringList{Tr("NET WORK GET ERROR!")});
        QCOMPARE(dlg->isVisible(), opens);
        if (!opens) {
            QCOMPARE(dlg.Count("SetData"), 0);
            return;
        }
        const QVariantMap data = dlg.Last("SetData").value(0).toMap();
        QCOMPARE(data.value("SubNet").toString(), mask);
        QCOMPARE(data.value("GetWay").toString(), reachable ? QString("127.0.0.1") : QString());
        QCOMPARE(data.value("DeviceCurIP").toString(), device.DEVICE_IP);
        QCOMPARE(data.value("DeviceID").toInt(), 2);
        QCOMPARE(data.value("bDbHas").toString(), registered ? QString("1") : QString("0"));
    }

    void onlyTheKnownPasswordChangesWithoutTheController()
    {
        // Not reachable: the change must not need the controller.
        StoreColumns(2, QString("DEVICE_IP = '%1'").arg(NowhereAddress(1)));
        OnFakePage<CDevNetConfig> dlg(&m_main, &m_prompts);
        dlg->show();
        QVERIFY(dlg->OpenDevNetConfig(m_main.devices[1], true));
        const QVariantList page{" " + NowhereAddress(1) + " ", "255.0.0.0", "127.0.0.1", "corrected-pw", ""};
        QVERIFY(dlg.pPage->playPageCall("OnDevConfig", QVariantList{QVariant(page)}));
        QVERIFY(m_prompts.boxes.isEmpty());
        QVERIFY(!dlg->isVisible());
        QCOMPARE(m_main.calls, QStringList{"ModifyDevice(0,2)"});
        QCOMPARE(m_main.modifiedDevices.at(0).DEVICE_LOGIN_PWD, QString("corrected-pw"));
        QCOMPARE(StoredDevice(2).DEVICE_LOGIN_PWD, QString("corrected-pw"));
    }

    void refusedChangesLeaveEverything_data()
    {
        QTest::addColumn<QVariantList>("page");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("no mask") << QVariantList{"127.9.9.9", " ", "127.0.0.1", "", ""}
                                 << QStringList{Tr("SubNet and GetWay is not null")} << QStringList();
        QTest::newRow("no gateway") << QVariantList{"127.9.9.9", "255.0.0.0", "", "", ""}
                                    << QStringList{Tr("SubNet and GetWay is not null")} << QStringList();
        QTest::newRow("address taken") << QVariantList{"127.9.9.9", "255.0.0.0", "127.0.0.1", "x", "y"}
                                       << QStringList() << QStringList{"CheckDevIPRepeat(2,127.9.9.9,1)"};
        const QStringList notIpv4{
            Tr("The IP address, subnet mask and gateway must each be four numbers from 0 to 255 joined by dots.")};
        QTest::newRow("address of three parts") << QVariantList{"127.9.9", "255.0.0.0", "127.0.0.1", "", ""}
                                                << notIpv4 << QStringList();
        QTest::newRow("mask part above 255") << QVariantList{"", "255.256.0.0", "127.0.0.1", "", ""} << notIpv4
                                             << QStringList();
        QTest::newRow("gateway a name") << QVariantList{"", "255.0.0.0", "gateway", "", ""} << notIpv4
                                        << QStringList();
        QTest::newRow("IPv6 address") << QVariantList{"::1", "255.0.0.0", "127.0.0.1", "", ""} << notIpv4
                                      << QStringList();
    }
    void refusedChangesLeaveEverything()
    {
        QFETCH(QVariantList, page);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, calls);
        m_main.takenIPs << "127.9.9.9";
        OnFakePage<CDevNetConfig> dlg(&m_main, &m_prompts);
        dlg->show();
        QVERIFY(dlg->OpenDevNetConfig(m_main.devices[1], true));
        dlg->OnDevConfig(page);
        QCOMPARE(m_prompts.texts(), boxes);
        QCOMPARE(m_main.calls, calls);
        QVERIFY(dlg->isVisible());
        QCOMPARE(StoredDevice(2).DEVICE_IP, m_pEmulator->Address(1));
    }

    void controllerRefusingBothWritesChangesNothing()
    {
        FailOps(1, QJsonArray{"setConfig", "changePassword"});
        OnFakePage<CDevNetConfig> dlg(&m_main, &m_prompts);
        QVERIFY(dlg->OpenDevNetConfig(m_main.devices[1], true));
        dlg->show();
        const QString strPwd = QString::fromLatin1(m_pEmulator->Password());
        dlg->OnDevConfig({m_pEmulator->Address(5), "255.0.0.0", "127.0.0.1", strPwd, "next-pw"});
        QVERIFY(dlg.Ended());
        QCOMPARE(m_prompts.texts(), QStringList{Tr("NET WORK SET ERROR!") + "\n" + Tr("PASSWORD SET ERROR!")});
        // Nothing changed: the dialog stays with what was typed.
        QVERIFY(dlg->isVisible());
        QCOMPARE(m_main.calls, QStringList{"CheckDevIPRepeat(2," + m_pEmulator->Address(5) + ",1)"});
        QCOMPARE(StoredDevice(2).DEVICE_IP, m_pEmulator->Address(1));
        QCOMPARE(NetworkInDump(*m_pEmulator, 1).value("ipAddress").toString(), m_pEmulator->Address(1));
    }

    // A new subnet mask alone is the controller's too: written with the
    // address it has, then stored and handed to the window.
    void aNewMaskAloneIsWritten()
    {
        OnFakePage<CDevNetConfig> dlg(&m_main, &m_prompts);
        QVERIFY(dlg->OpenDevNetConfig(m_main.devices[1], true));
        {
            // The window turns while the controller holds its answer, and
            // another press waits for it with a word.
            HeldAnswers held(*m_pEmulator, 1);
            dlg->OnDevConfig({"", "255.255.0.0", "127.0.0.1", "", ""});
            QVERIFY(TurnsWhileWorking(dlg.pDialog.get()));
            QTRY_VERIFY_WITH_TIMEOUT(held.Count() > 0, 20000);
            dlg->OnDevConfig({"", "255.255.0.0", "127.0.0.1", "", ""});
            QCOMPARE(m_prompts.texts(),
                     QStringList{Tr("Another operation is still running. Try again when it has finished.")});
            m_prompts.boxes.clear();
            QVERIFY(m_main.calls.isEmpty());
        }
        QVERIFY(dlg.Ended());
        QCOMPARE(m_prompts.texts(), QStringList{Tr("NET WORK SET OK!")});
        QCOMPARE(NetworkInDump(*m_pEmulator, 1).value("subnetMask").toString(), QString("255.255.0.0"));
        QCOMPARE(NetworkInDump(*m_pEmulator, 1).value("ipAddress").toString(), m_pEmulator->Address(1));
        QCOMPARE(StoredDevice(2).SUBNET_MASK, QString("255.255.0.0"));
        QCOMPARE(StoredDevice(2).DEVICE_IP, m_pEmulator->Address(1));
        QCOMPARE(m_main.calls.last(), QString("ModifyDevice(0,2)"));
        QCOMPARE(m_main.modifiedDevices.at(0).SUBNET_MASK, QString("255.255.0.0"));
        // Back after its restart for the tests that follow.
        QTRY_VERIFY_WITH_TIMEOUT(
            CanLogIn(m_pEmulator->Address(1), QString::fromLatin1(m_pEmulator->Password()), m_pEmulator->Port()), 20000);
    }

    // The controller took the change and the database refused it: the
    // controller goes back to the address and password it had, the window
    // hears nothing, and the dialog stays with what was typed; the one box
    // says what refused and where the controller is. Where it cannot be put
    // back, the box says that it runs what is not stored.
    void aRefusedStoreSetsTheControllerBack_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("newPwd");
        QTest::addColumn<bool>("putBackRefused");
        QTest::newRow("new address") << m_pEmulator->Address(6) << "" << false;
        QTest::newRow("new password") << "" << "next-pw" << false;
        QTest::newRow("both") << m_pEmulator->Address(6) << "next-pw" << false;
        QTest::newRow("the controller refuses to go back") << m_pEmulator->Address(6) << "" << true;
    }
    void aRefusedStoreSetsTheControllerBack()
    {
        QFETCH(QString, address);
        QFETCH(QString, newPwd);
        QFETCH(bool, putBackRefused);
        const QString strHome = m_pEmulator->Address(1);
        const QString strPwd = QString::fromLatin1(m_pEmulator->Password());
        const DEVICE before = m_main.devices[1];
        OnFakePage<CDevNetConfig> dlg(&m_main, &m_prompts);
        dlg->SetRestartPauseMs(200);
        QVERIFY(dlg->OpenDevNetConfig(m_main.devices[1], true));
        dlg->show();
        if (putBackRefused)
            FailOps(1, QJsonArray{"setConfig", "changePassword"}, 1);
        QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_device BEFORE UPDATE ON ACM_DEV_CONTROL FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'"),
                 QString());
        dlg->OnDevConfig({address, "255.0.0.0", "127.0.0.1", strPwd, newPwd});
        QVERIFY(dlg.Ended());
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_device");
        FailOps(1, QJsonArray());

        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(m_prompts.boxes[0].nType, 0);
        const QString strTold = m_prompts.boxes[0].strText;
        QVERIFY2(strTold.contains("refused by the test"), qPrintable(strTold));
        QVERIFY2(strTold.contains(Tr(putBackRefused ? "The controller runs the new address or password, which are "
                                                      "not stored: the client looks for it at the stored address "
                                                      "with the stored password."
                                                    : "The controller is back on the address and password it had.")),
                 qPrintable(strTold));
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg.Count("SetData"), 1);
        QVERIFY(m_main.calls.filter("ModifyDevice").isEmpty());
        QCOMPARE(m_main.devices[1].DEVICE_IP, before.DEVICE_IP);
        QCOMPARE(m_main.devices[1].DEVICE_LOGIN_PWD, before.DEVICE_LOGIN_PWD);
        QCOMPARE(StoredDevice(2).DEVICE_IP, strHome);
        QCOMPARE(StoredDevice(2).DEVICE_LOGIN_PWD, strPwd);
        if (!putBackRefused) {
            QCOMPARE(NetworkInDump(*m_pEmulator, 1).value("ipAddress").toString(), strHome);
            QTRY_VERIFY_WITH_TIMEOUT(CanLogIn(strHome, strPwd, m_pEmulator->Port()), 20000);
            return;
        }
        // Where the box says it is; then home again for the tests that follow.
        QTRY_VERIFY_WITH_TIMEOUT(CanLogIn(address, strPwd, m_pEmulator->Port()), 20000);
        DeviceOper oper;
        DEVICE moved = MakeDevice(9, address, 1, strPwd, m_pEmulator->Port());
        oper.SetDeviceInfo(&moved);
        QVERIFY(oper.LoginDevice(false) > 0);
        QCOMPARE(oper.SetNetworkCfg(strHome, "255.0.0.0", "127.0.0.1"), QString());
        oper.RebootDevice();
        oper.LogoutDevice();
        QTRY_VERIFY_WITH_TIMEOUT(CanLogIn(strHome, strPwd, m_pEmulator->Port()), 20000);
    }

    // Only the login password the client keeps, corrected: a database that
    // refuses it leaves the window and the dialog as they were; the same
    // press, taken, stores it and closes.
    void aRefusedPasswordCorrectionReachesNoWindow()
    {
        StoreColumns(2, QString("DEVICE_IP = '%1'").arg(NowhereAddress(1)));
        const QString strPwd = m_main.devices[1].DEVICE_LOGIN_PWD;
        OnFakePage<CDevNetConfig> dlg(&m_main, &m_prompts);
        dlg->show();
        QVERIFY(dlg->OpenDevNetConfig(m_main.devices[1], true));
        const QVariantList page{NowhereAddress(1), "255.0.0.0", "127.0.0.1", "corrected-pw", ""};
        QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_device BEFORE UPDATE ON ACM_DEV_CONTROL FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'"),
                 QString());
        dlg->OnDevConfig(page);
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_device");
        QCOMPARE(m_prompts.boxes.size(), 1);
        QVERIFY(m_prompts.boxes[0].strText.startsWith(Tr("DB OPERATOR error:")));
        QVERIFY(m_prompts.boxes[0].strText.contains("refused by the test"));
        QVERIFY(dlg->isVisible());
        QVERIFY(m_main.calls.isEmpty());
        QCOMPARE(m_main.devices[1].DEVICE_LOGIN_PWD, strPwd);
        QCOMPARE(StoredDevice(2).DEVICE_LOGIN_PWD, strPwd);

        m_prompts.boxes.clear();
        dlg->OnDevConfig(page);
        QVERIFY(m_prompts.boxes.isEmpty());
        QVERIFY(!dlg->isVisible());
        QCOMPARE(m_main.calls, QStringList{"ModifyDevice(0,2)"});
        QCOMPARE(m_main.devices[1].DEVICE_LOGIN_PWD, QString("corrected-pw"));
        QCOMPARE(StoredDevice(2).DEVICE_LOGIN_PWD, QString("corrected-pw"));
    }

    // Another client stores the controller (its remark and a door's name, as
    // its controller dialog does) after the dialog read it: before the press,
    // or while the controller holds the press's first answer. The save is
    // refused with the other-operator text naming the controller, and the
    // controller keeps (or is given back) what it had; the other edit stands,
    // the window and the manager's copy take the controller as stored, and
    // the dialog stays open with its login. The next press goes through.
    void aSaveAfterAnotherClientsEditIsRefused_data()
    {
        QTest::addColumn<bool>("door");
        QTest::addColumn<bool>("during");
        QTest::newRow("network, before the press") << false << false;
        QTest::newRow("network, while the controller answers") << false << true;
        QTest::newRow("door parameters, before the press") << true << false;
        QTest::newRow("door parameters, while the controller answers") << true << true;
    }
    void aSaveAfterAnotherClientsEditIsRefused()
    {
        QFETCH(bool, door);
        QFETCH(bool, during);
        const int nIndex = door ? 0 : 1;
        OnFakePage<CDevNetConfig> net(&m_main, &m_prompts);
        OnFakePage<CDevDoorParameter> doorDlg(&m_main, &m_prompts);
        net->SetRestartPauseMs(200);
        const QString strMask = "255.255.0.0";
        const QVariantList doorForm{0, 0, 4321, 20, 255, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0};
        std::function<void()> press;
        QWidget* pDialog = nullptr;
        if (door) {
            QVERIFY(doorDlg->OpenDoorParameter(&m_main.devices[0], "0"));
            QVERIFY(doorDlg.Ended());
            press = [&] { doorDlg->OnAddCDevDoorParameter(doorForm); };
            pDialog = doorDlg.pDialog.get();
        } else {
            QVERIFY(net->OpenDevNetConfig(m_main.devices[1], true));
            press = [&] { net->OnDevConfig({"", strMask, "127.0.0.1", "", ""}); };
            pDialog = net.pDialog.get();
        }
        pDialog->show();
        const int nHoldBefore = DoorConfigInDump(*m_pEmulator, 0, 0).value("holdTime").toInt();
        if (during) {
            PressAndEditMeanwhile(nIndex, press);
        } else {
            EditElsewhere(nIndex);
            press();
        }
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(doorDlg.Ended() && net.Ended());

        const QString strText = CDataBase::OtherOperatorText(
            CDataBase::VersionedRow::Controller, CDataBase::RowAtVersion::Changed,
            CDataBase::DeviceRowName(Registered(nIndex)));
        QCOMPARE(m_prompts.boxes.size(), 1);
        QVERIFY2(m_prompts.boxes[0].strText.startsWith(strText), qPrintable(m_prompts.texts().join(" / ")));
        if (door)
            QCOMPARE(DoorConfigInDump(*m_pEmulator, 0, 0).value("holdTime").toInt(), nHoldBefore);
        else
            QTRY_VERIFY_WITH_TIMEOUT(CanLogIn(m_pEmulator->Address(1), QString::fromLatin1(m_pEmulator->Password()),
                                              m_pEmulator->Port()),
                                     20000);
        const DEVICE stored = StoredDevice(nIndex + 1);
        const DEVICE* pCached = m_main.FindDeviceByID(QString::number(nIndex + 1));
        QVERIFY(pCached);
        for (const DEVICE& device : {stored, *pCached}) {
            QCOMPARE(device.DEVICE_Memo, QString("Edited meanwhile"));
            QCOMPARE(device.doors.at(0).DOOR_NAME, QString("Renamed meanwhile"));
            QCOMPARE(device.SUBNET_MASK, QString("255.0.0.0"));
            QCOMPARE(device.doors.at(0).LOCK_HOLD_DURATION, Registered(nIndex).doors.at(0).LOCK_HOLD_DURATION);
        }
        QCOMPARE(m_main.managerCopies.at(nIndex + 1)->GetDeviceMapValue("door1NAME"), QString("Renamed meanwhile"));
        QVERIFY(pDialog->isVisible());
        if (door)
            QVERIFY(doorDlg->IsControllerLoggedIn());

        m_prompts.boxes.clear();
        press();
        QVERIFY(doorDlg.Ended() && net.Ended());
        QCOMPARE(m_prompts.texts(), QStringList{Tr(door ? "DoorParameter set ok!" : "NET WORK SET OK!")});
        if (door) {
            QCOMPARE(StoredDevice(1).doors.at(0).LOCK_HOLD_DURATION, 4321);
            QCOMPARE(DoorConfigInDump(*m_pEmulator, 0, 0).value("holdTime").toInt(), 4321);
        } else {
            QCOMPARE(StoredDevice(2).SUBNET_MASK, strMask);
            QCOMPARE(StoredDevice(2).DEVICE_Memo, QString("Edited meanwhile"));
            QTRY_VERIFY_WITH_TIMEOUT(CanLogIn(m_pEmulator->Address(1), QString::fromLatin1(m_pEmulator->Password()),
                                              m_pEmulator->Port()),
                                     20000);
        }
    }

    // Moves controller 1 for good: later tests reach it by index only.
    void aRegisteredControllerMovesAndTakesANewPassword()
    {
        OnFakePage<CDevNetConfig> dlg(&m_main, &m_prompts);
        QVERIFY(dlg->OpenDevNetConfig(m_main.devices[1], true));
        const QString strPwd = QString::fromLatin1(m_pEmulator->Password());
        const QString strNewIP = m_pEmulator->Address(5);
        dlg->OnDevConfig({strNewIP, "255.255.0.0", "127.0.0.1", strPwd, "moved-pw"});
        QVERIFY(dlg.Ended());
        QCOMPARE(m_prompts.texts(), QStringList{Tr("NET WORK SET OK!") + "\n" + Tr("PASSWORD WORK SET OK!")});
        QCOMPARE(m_main.calls.last(), QString("ModifyDevice(0,2)"));
        const DEVICE& handed = m_main.modifiedDevices.at(0);
        QCOMPARE(handed.DEVICE_IP, strNewIP);
        QCOMPARE(handed.SUBNET_MASK, QString("255.255.0.0"));
        QCOMPARE(handed.DEVICE_LOGIN_PWD, QString("moved-pw"));
        const DEVICE stored = StoredDevice(2);
        QCOMPARE(stored.DEVICE_IP, strNewIP);
        QCOMPARE(stored.DEVICE_LOGIN_PWD, QString("moved-pw"));
        // The controller restarted on its new address with the new password.
        QTRY_VERIFY_WITH_TIMEOUT(CanLogIn(strNewIP, "moved-pw", m_pEmulator->Port()), 20000);
        QVERIFY(!CanLogIn(strNewIP, strPwd, m_pEmulator->Port()));
    }

    void aFoundControllerGoesBackToTheSearchUnderItsOldAddress()
    {
        OnFakePage<CDevNetConfig> dlg(&m_main, &m_prompts);
        DEVICE found;
        found.DEVICE_CODE = 4;
        found.DEVICE_IP = m_pEmulator->Address(2);
        found.SUBNET_MASK = "255.0.0.0";
        found.GATEWAY = "127.0.0.1";
        found.SEARCH_INFO = "mac-of-2";
        found.DEVICE_LOGIN_PWD = QString::fromLatin1(m_pEmulator->Password());
        QVERIFY(dlg->OpenDevNetConfig(found, false));
        // The same address again with a new password: written again, then restarted.
        dlg->OnDevConfig({found.DEVICE_IP, "255.0.0.0", "127.0.0.1", found.DEVICE_LOGIN_PWD, "found-pw"});
        QVERIFY(dlg.Ended());
        QCOMPARE(m_prompts.texts(), QStringList{Tr("NET WORK SET OK!") + "\n" + Tr("PASSWORD WORK SET OK!")});
        QCOMPARE(m_main.calls.last(), "ModifySearchedDevice(" + found.DEVICE_IP + ", " + found.DEVICE_IP + ")");
        QCOMPARE(m_main.searchedDevices.at(0).SEARCH_INFO, QString("mac-of-2"));
        QCOMPARE(m_main.searchedDevices.at(0).DEVICE_LOGIN_PWD, QString("found-pw"));
        QCOMPARE(StoredDevice(3).DEVICE_LOGIN_PWD, found.DEVICE_LOGIN_PWD);
        QTRY_VERIFY_WITH_TIMEOUT(CanLogIn(found.DEVICE_IP, "found-pw", m_pEmulator->Port()), 20000);
    }

    // --- Door parameters and time -----------------------------------------------

    void openingShowsTheDoorAndKeepsTheLogin()
    {
        QVERIFY(SetControllerConfig(*m_pEmulator, 0, "AccessControl", 2,
                                    {{"alwaysOpenIndex", 2}, {"holidayIndex", 255}, {"firstCardIndex", 0},
                                     {"remoteCheck", 0}, {"autoRemoteEnable", 1}, {"autoRemoteIndex", 3},
                                     {"holdTime", 4500}, {"openMethod", 6}}));
        QVERIFY(SetControllerConfig(*m_pEmulator, 0, "NTP", -1, {{"timeZone", 9}}));
        OnFakePage<CDevDoorParameter> dlg(&m_main, &m_prompts);
        dlg->InitTimeGroupList(WindowListsTimeGroups({{3, "Day shift"}}));
        QVERIFY(dlg->OpenDoorParameter(&m_main.devices[0], "2"));
        QVERIFY(dlg.Ended());
        QVERIFY(m_prompts.boxes.isEmpty());
        QVERIFY(dlg->IsControllerLoggedIn());
        QCOMPARE(m_main.devices[0].doors[2].OPEN_DOOR_MODE, short(6));

        QStringList text = dlg.pPage->receivedText();
        text.removeIf([](const QString& strCall) { return strCall.startsWith("setWorking"); });
        QCOMPARE(text.mid(0, 3),
                 (QStringList{"ClearTimeGroupToList()", "AddTimeGroupInfoToList(3, Day shift)",
                              "NTPTimeTimeZoneSelectClear()"}));
        QCOMPARE(dlg.Count("NTPTimeTimeZoneSelectAdd"), 33);
        QCOMPARE(text.at(3 + 9), QString("NTPTimeTimeZoneSelectAdd(9, GMT+05:45)"));
        const QVariantList values = dlg.Last("SetData");
        QCOMPARE(values.size(), 23);
        QCOMPARE(values[0].toString(), m_main.devices[0].doors[2].DOOR_NAME);
        QCOMPARE(values[1].toString(), QString("4500"));
        QCOMPARE(values[3].toString(), QString("3"));    // schedule 2 is time group 3
        QCOMPARE(values[4].toString(), QString("255"));  // none stays none
        QCOMPARE(values[12].toString(), QString("1"));
        QCOMPARE(values[13].toString(), QString("1"));   // verification by schedule
        QCOMPARE(values[21].toString(), QString("4"));
        QCOMPARE(values[22].toString(), QString("9"));
        QCOMPARE(values[15].toInt(), QDate::currentDate().year());

        // Escape keeps the dialog and its login; closing ends the login.
        dlg->show();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dlg.pDialog.get(), &escape);
        QVERIFY(dlg->isVisible());
        QVERIFY(dlg->IsControllerLoggedIn());
        const int nOpen = OpenLogins(0);
        dlg->close();
        QVERIFY(!dlg->IsControllerLoggedIn());
        QTRY_COMPARE_WITH_TIMEOUT(OpenLogins(0), nOpen - 1, 20000);
    }

    void openingFailsWithoutDoorOrController()
    {
        OnFakePage<CDevDoorParameter> dlg(&m_main, &m_prompts);
        // Controller 2 has one door only.
        QVERIFY(!dlg->OpenDoorParameter(&m_main.devices[2], "3"));
        QVERIFY(m_prompts.boxes.isEmpty());
        QVERIFY(!dlg->IsControllerLoggedIn());
        // A controller that cannot be read: the dialog the window showed
        // closes with the error.
        m_main.devices[2].DEVICE_IP = NowhereAddress(2);
        QVERIFY(dlg->OpenDoorParameter(&m_main.devices[2], "0"));
        dlg->show();
        QVERIFY(dlg.Ended());
        QCOMPARE(m_prompts.texts(), QStringList{Tr("NET WORK GET ERROR!")});
        QVERIFY(!dlg->IsControllerLoggedIn());
        QVERIFY(!dlg->isVisible());
        QCOMPARE(dlg.Count("SetData"), 0);
    }

    void savingWritesTheDoorEverywhere_data()
    {
        // Page positions 0 to 16 (door state, -, hold, close, always-open group,
        // holiday group, break-in, not closed, duress, sensor, first card,
        // first-card state, first-card group, remote, clock, remote group, zone).
        QTest::addColumn<int>("oldState");
        QTest::addColumn<QVariantList>("page");
        QTest::addColumn<QVariantMap>("controller");  // fields of the written door record
        QTest::addColumn<QStringList>("stored");      // hold, close, always-open and holiday text
        QTest::addColumn<QString>("report");

        QTest::newRow("bounds, remote verification always")
            << 0 << QVariantList{0, 0, 100, 10000, 255, 3, 1, 0, 1, 1, 0, 0, 255, 1, 0, 255, 0}
            << QVariantMap{{"holdTime", 2000}, {"closeTimeout", 60}, {"alwaysOpenIndex", 255}, {"holidayIndex", 2},
                           {"remoteCheck", 1}, {"autoRemoteEnable", 0}, {"autoRemoteIndex", 255}, {"doorState", 0}}
            << QStringList{"2000", "60", "255", "3"} << "";
        QTest::newRow("negative times, verification by schedule, always open")
            << 0 << QVariantList{2, 0, -5, -3, 1, 255, 0, 0, 0, 0, 1, 2, 4, 1, 0, 4, 0}
            << QVariantMap{{"holdTime", 2000}, {"closeTimeout", 0}, {"alwaysOpenIndex", 0}, {"firstCardIndex", 3},
                           {"firstCardStatus", 2}, {"remoteCheck", 0}, {"autoRemoteEnable", 1},
                           {"autoRemoteIndex", 3}, {"doorState", 2}}
            << QStringList{"2000", "0", "1", "255"} << "1";
        QTest::newRow("always closed, longest hold")
            << 0 << QVariantList{1, 0, 700000, 9999, 255, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0}
            << QVariantMap{{"holdTime", 600000}, {"closeTimeout", 9999}, {"doorState", 1}, {"remoteCheck", 0},
                           {"autoRemoteEnable", 0}}
            << QStringList{"600000", "9999", "255", "255"} << "2";
        QTest::newRow("normal after always closed")
            << 1 << QVariantList{0, 0, 3000, 30, 255, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0}
            << QVariantMap{{"doorState", 0}} << QStringList{"3000", "30", "255", "255"} << "";
        QTest::newRow("normal after always open")
            << 2 << QVariantList{0, 0, 3000, 30, 255, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0}
            << QVariantMap{{"doorState", 0}} << QStringList{"3000", "30", "255", "255"} << "2";
    }
    void savingWritesTheDoorEverywhere()
    {
        QFETCH(int, oldState);
        QFETCH(QVariantList, page);
        QFETCH(QVariantMap, controller);
        QFETCH(QStringList, stored);
        QFETCH(QString, report);
        m_db->AdminExec(QString("UPDATE ACM_DEV_DOOR SET OPEN_MODE = %1 WHERE DEVICE_CODE = 1 AND DOOR_CODE = 1")
                            .arg(oldState));
        OnFakePage<CDevDoorParameter> dlg(&m_main, &m_prompts);
        // The groups the rows choose are those the window lists, as stored.
        dlg->InitTimeGroupList(WindowListsTimeGroups({{1, "Early"}, {3, "Day shift"}, {4, "Late"}}));
        QVERIFY(dlg->OpenDoorParameter(&m_main.devices[0], "1"));
        QVERIFY(dlg.Ended());
        QVERIFY(dlg.pPage->playPageCall("OnAddCDevDoorParameter", QVariantList{QVariant(page)}));
        QVERIFY(dlg.Ended());

        QCOMPARE(m_prompts.texts(), QStringList{Tr("DoorParameter set ok!")});
        QCOMPARE(m_prompts.boxes[0].nType, 2);
        QVERIFY(!dlg->IsControllerLoggedIn());
        const QJsonObject written = DoorConfigInDump(*m_pEmulator, 0, 1);
        for (auto it = controller.cbegin(); it != controller.cend(); ++it)
            QVERIFY2(written.value(it.key()).toInt() == it.value().toInt(),
                     qPrintable(it.key() + " = " + QString::number(written.value(it.key()).toInt())));
        const DEVICE_DOOR& cached = m_main.devices[0].doors[1];
        DEVICE_DOOR door;
        door.DEVICE_CODE = 1;
        door.DOOR_CODE = 1;
        QVERIFY(CDataBase::GetInstance()->GetDoor(&door));
        for (const DEVICE_DOOR& d : {cached, door}) {
            QCOMPARE(QStringList({QString::number(d.LOCK_HOLD_DURATION), QString::number(d.CLOSE_TIMEOUT),
                                  d.OPEN_TIME_TEMP, d.HOLIDAY_TIME_TEMP}),
                     stored);
            QCOMPARE(d.OPEN_MODE, page[0].toInt());
        }
        // The controller manager's copy, which the door-configuration task
        // writes the door from, holds what was stored.
        const DeviceOper& copy = *m_main.managerCopies.at(1);
        QCOMPARE(copy.GetDeviceMapValue("door2OPENDOORTYPETYPE"), page[0].toString());
        QCOMPARE(copy.GetDeviceMapValue("door2HOLDINTERVAL"), stored[0]);
        QCOMPARE(copy.GetDeviceMapValue("door2ALWAYSOPENTIMEIDX"), stored[2]);
        const QStringList reports = m_main.calls.filter("ShowDoorControlResult");
        if (report.isEmpty())
            QVERIFY(reports.isEmpty());
        else
            QCOMPARE(reports, QStringList{QString("ShowDoorControlResult(1, 1, %1, %2, %3)")
                                              .arg(m_main.devices[0].DEVICE_IP, cached.DOOR_NAME, report)});
    }

    void zoneAndClockFollowTheDoor()
    {
        OwnLogin login(*m_pEmulator, 0);
        controllerlib::DeviceTime past{2001, 2, 3, 4, 5, 6};
        QVERIFY(controllerlib::SetDeviceTime(login.Handle(), &past));
        OnFakePage<CDevDoorParameter> dlg(&m_main, &m_prompts);
        QVERIFY(dlg->OpenDoorParameter(&m_main.devices[0], "0"));
        QVERIFY(dlg.Ended());
        QCOMPARE(dlg.Last("SetData").value(15).toInt(), 2001);
        dlg->OnAddCDevDoorParameter({0, 0, 3000, 30, 255, 255, 0, 0, 0, 0, 0, 0, 255, 0, 1, 0, 13});
        QVERIFY(dlg.Ended());
        QCOMPARE(m_prompts.texts(), QStringList{Tr("DoorParameter set ok!")});
        const QJsonObject state = m_pEmulator->Dump(0);
        QCOMPARE(state.value("configs").toObject().value("NTP").toObject().value("-1").toObject().value("timeZone").toInt(),
                 13);
        DeviceOper oper;
        oper.SetDeviceInfo(&m_main.devices[0]);
        oper.LoginDevice(false);
        QCOMPARE(oper.GetDeviceTime().left(4), QString::number(QDate::currentDate().year()));
    }

    // The controller first: what it refused is neither stored nor cached; what
    // it took but the database refused goes back off the controller, so that
    // controller, database and cache hold one door. Either way the operator is
    // told once, and the dialog keeps its login and the form for another try.
    void aRefusedWriteChangesNoStoredDoor_data()
    {
        QTest::addColumn<int>("controllerTakes");  // door writes the controller takes, -1: all
        QTest::addColumn<bool>("databaseRefuses");
        QTest::addColumn<QStringList>("told");     // parts of the one box
        QTest::addColumn<int>("outcome");          // kKept, kRunsNew or kStored
        QTest::newRow("controller refuses") << 0 << false << QStringList{Tr("DoorParameter set error!")} << kKept;
        QTest::newRow("database refuses after the controller took it")
            << -1 << true
            << QStringList{Tr("DB OPERATOR error:"), "refused by the test", Tr("The door keeps the settings it had.")}
            << kKept;
        QTest::newRow("both refuse") << 0 << true << QStringList{Tr("DoorParameter set error!")} << kKept;
        // The put-back refused as well: the operator reads what the door runs.
        QTest::newRow("database refuses, controller keeps the new settings")
            << 1 << true
            << QStringList{Tr("DB OPERATOR error:"), "refused by the test",
                           Tr("The door runs the new settings, which are not stored: the next write of the door's "
                              "configuration puts the stored ones back.")}
            << kRunsNew;
        // The door is stored everywhere, and the operator reads so; the zone
        // it refused can be tried again.
        QTest::newRow("controller refuses the time zone after the door")
            << 1 << false
            << QStringList{Tr("The door settings are stored and the door runs them."),
                           Tr("The controller refused the time zone.")}
            << kStored;
    }
    void aRefusedWriteChangesNoStoredDoor()
    {
        QFETCH(int, controllerTakes);
        QFETCH(bool, databaseRefuses);
        QFETCH(QStringList, told);
        QFETCH(int, outcome);
        const QVariantMap held{{"doorState", 0}, {"holdTime", 3000}, {"closeTimeout", 30}, {"alwaysOpenIndex", 255}};
        QVERIFY(SetControllerConfig(*m_pEmulator, 0, "AccessControl", 3, QJsonObject::fromVariantMap(held)));
        QVERIFY(SetControllerConfig(*m_pEmulator, 0, "NTP", -1, {{"timeZone", 9}}));
        const DEVICE_DOOR before = m_main.devices[0].doors[3];
        OnFakePage<CDevDoorParameter> dlg(&m_main, &m_prompts);
        dlg->InitTimeGroupList(WindowListsTimeGroups({{7, "Weekend"}}));
        QVERIFY(dlg->OpenDoorParameter(&m_main.devices[0], "3"));
        QVERIFY(dlg.Ended());
        dlg->show();
        if (controllerTakes >= 0)
            FailOps(0, QJsonArray{"setConfig"}, controllerTakes);
        if (databaseRefuses)
            QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_device BEFORE UPDATE ON ACM_DEV_DOOR FOR EACH ROW "
                                     "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'"),
                     QString());
        const QVariantList form{2, 0, 5000, 20, 7, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0};
        dlg->OnAddCDevDoorParameter(form);
        QVERIFY(dlg.Ended());
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_device");
        FailOps(0, QJsonArray());

        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(m_prompts.boxes[0].nType, 0);
        for (const QString& strPart : told)
            QVERIFY2(m_prompts.boxes[0].strText.contains(strPart), qPrintable(m_prompts.boxes[0].strText));
        // The controller holds what it held, as do the database and the cache;
        // where it could not be put back, the door shows what it runs.
        const QJsonObject now = DoorConfigInDump(*m_pEmulator, 0, 3);
        if (outcome != kKept) {
            QCOMPARE(now.value("holdTime").toInt(), 5000);
            QCOMPARE(m_main.calls.filter("ShowDoorControlResult").size(), 1);
        } else {
            for (auto it = held.cbegin(); it != held.cend(); ++it)
                QVERIFY2(now.value(it.key()).toInt() == it.value().toInt(),
                         qPrintable(it.key() + " = " + QString::number(now.value(it.key()).toInt())));
            QVERIFY(m_main.calls.filter("ShowDoorControlResult").isEmpty());
        }
        for (const DEVICE_DOOR& door : {StoredDevice(1).doors.at(3), m_main.devices[0].doors[3]}) {
            QCOMPARE(door.LOCK_HOLD_DURATION, outcome == kStored ? 5000 : before.LOCK_HOLD_DURATION);
            QCOMPARE(door.OPEN_MODE, outcome == kStored ? 2 : before.OPEN_MODE);
            QCOMPARE(door.OPEN_TIME_TEMP, outcome == kStored ? QString("7") : before.OPEN_TIME_TEMP);
        }
        // The page keeps what was typed and the login stays: the same press,
        // once nothing refuses, writes the door everywhere.
        QVERIFY(dlg->isVisible());
        QVERIFY(dlg->IsControllerLoggedIn());
        QCOMPARE(dlg.Count("SetData"), 1);
        m_prompts.boxes.clear();
        dlg->OnAddCDevDoorParameter(form);
        QVERIFY(dlg.Ended());
        QCOMPARE(m_prompts.texts(), QStringList{Tr("DoorParameter set ok!")});
        QCOMPARE(DoorConfigInDump(*m_pEmulator, 0, 3).value("holdTime").toInt(), 5000);
        QCOMPARE(StoredDevice(1).doors.at(3).LOCK_HOLD_DURATION, 5000);
        QCOMPARE(m_main.devices[0].doors[3].OPEN_MODE, 2);
        QCOMPARE(m_pEmulator->Dump(0).value("configs").toObject().value("NTP").toObject().value("-1").toObject()
                     .value("timeZone").toInt(),
                 0);
        QVERIFY(!dlg->isVisible());
        QVERIFY(!dlg->IsControllerLoggedIn());
    }

    // The window lists time group 3 as "Day shift" and the operator chooses
    // it for one of the door's schedules; before the save another operator's
    // client changes that group, or deletes it (and gives its slot to "Night
    // shift"). Nothing reaches the controller, the database or the window's
    // door: the operator is told once, the dialog keeps its login and what
    // was typed, and lists group 3 as stored now, as the window does. Pressed
    // again, a group given again is written as now listed; a group deleted is
    // no longer offered, and its number is refused.
    void aTimeGroupChangedSinceListedIsNotWritten_data()
    {
        QTest::addColumn<int>("position");       // of the form's time group
        QTest::addColumn<QString>("theirs");     // the name the other client stores, "" none
        QTest::addColumn<bool>("bDeleteFirst");
        QTest::addColumn<QString>("field");      // of the controller's record
        QTest::newRow("always-open group deleted and given again") << 4 << "Night shift" << true << "alwaysOpenIndex";
        QTest::newRow("holiday group changed") << 5 << "Day shift, later" << false << "holidayIndex";
        QTest::newRow("first-card group deleted") << 12 << "" << true << "firstCardIndex";
        QTest::newRow("verification group deleted and given again")
            << 15 << "Night shift" << true << "autoRemoteIndex";
    }
    void aTimeGroupChangedSinceListedIsNotWritten()
    {
        QFETCH(int, position);
        QFETCH(QString, theirs);
        QFETCH(bool, bDeleteFirst);
        QFETCH(QString, field);
        QVERIFY(SetControllerConfig(*m_pEmulator, 0, "AccessControl", 1,
                                    {{"holdTime", 3000}, {"alwaysOpenIndex", 255}, {"holidayIndex", 255},
                                     {"firstCardIndex", 255}, {"remoteCheck", 0}, {"autoRemoteEnable", 0},
                                     {"autoRemoteIndex", 255}}));
        const DEVICE_DOOR before = m_main.devices[0].doors[1];
        OnFakePage<CDevDoorParameter> dlg(&m_main, &m_prompts);
        dlg->InitTimeGroupList(WindowListsTimeGroups({{2, "Early"}, {3, "Day shift"}}));
        QVERIFY(dlg->OpenDoorParameter(&m_main.devices[0], "1"));
        QVERIFY(dlg.Ended());
        dlg->show();
        ChangeElsewhere(3, theirs, bDeleteFirst);
        QVERIFY(!QTest::currentTestFailed());
        dlg.pPage->clearReceived();

        QVariantList form{0, 0, 5000, 20, 255, 255, 0, 0, 0, 0, 1, 0, 255, 0, 0, 255, 0};
        form[position] = 3;
        if (position == 15)
            form[13] = 1;
        dlg->OnAddCDevDoorParameter(form);
        QVERIFY(dlg.Ended());

        const QString strRefused = Tr("Another operator changed or deleted the chosen time group while this dialog "
                                      "was open. Nothing was changed; the list shows the time groups as they are "
                                      "stored now.");
        QCOMPARE(m_prompts.texts(), QStringList{strRefused});
        const QJsonObject held = DoorConfigInDump(*m_pEmulator, 0, 1);
        QCOMPARE(held.value("holdTime").toInt(), 3000);
        QCOMPARE(held.value(field).toInt(), 255);
        for (const DEVICE_DOOR& door : {StoredDevice(1).doors.at(1), m_main.devices[0].doors[1]}) {
            QCOMPARE(door.LOCK_HOLD_DURATION, before.LOCK_HOLD_DURATION);
            QCOMPARE(door.OPEN_TIME_TEMP, before.OPEN_TIME_TEMP);
            QCOMPARE(door.HOLIDAY_TIME_TEMP, before.HOLIDAY_TIME_TEMP);
        }
        QVERIFY(m_main.calls.filter(QRegularExpression("^(ShowDoorControlResult|CachedDeviceChanged)")).isEmpty());
        QVERIFY(dlg->isVisible());
        QVERIFY(dlg->IsControllerLoggedIn());
        // Listed again as stored now, in the dialog and the window alike;
        // the page was sent nothing over what was typed.
        const QStringList listed = theirs.isEmpty() ? QStringList{"2 Early"} : QStringList{"2 Early", "3 " + theirs};
        QCOMPARE(ListedOnPage(dlg.pPage), listed);
        QCOMPARE(dlg.Count("SetData"), 0);
        QStringList cached;
        for (const TIME_GROUP& group : m_main.timeGroups)
            cached << QString::number(group.GROUP_NUMBNER) + " " + group.GROUP_NAME;
        QCOMPARE(cached, listed);

        m_prompts.boxes.clear();
        dlg->OnAddCDevDoorParameter(form);
        QVERIFY(dlg.Ended());
        if (theirs.isEmpty()) {
            // The slot is free: the list offers no group 3 any more.
            QCOMPARE(m_prompts.texts(), QStringList{Tr("No such time group:") + " 3"});
            QCOMPARE(DoorConfigInDump(*m_pEmulator, 0, 1).value("holdTime").toInt(), 3000);
            return;
        }
        QCOMPARE(m_prompts.texts(), QStringList{Tr("DoorParameter set ok!")});
        QCOMPARE(DoorConfigInDump(*m_pEmulator, 0, 1).value(field).toInt(), 2);
        QCOMPARE(StoredDevice(1).doors.at(1).LOCK_HOLD_DURATION, 5000);
    }

    // The controller holds group 3 as the door's always-open schedule; the
    // window still lists group 3 as "Day shift", which another operator has
    // deleted and whose slot went to "Night shift". Opened on the door, the
    // dialog shows the schedule under the name its slot holds now, and the
    // window lists it so too.
    void theDoorsScheduleIsShownUnderItsStoredName()
    {
        QVERIFY(SetControllerConfig(*m_pEmulator, 0, "AccessControl", 0,
                                    {{"alwaysOpenIndex", 2}, {"holidayIndex", 255}, {"firstCardIndex", 255},
                                     {"autoRemoteEnable", 0}, {"autoRemoteIndex", 255}}));
        OnFakePage<CDevDoorParameter> dlg(&m_main, &m_prompts);
        dlg->InitTimeGroupList(WindowListsTimeGroups({{2, "Early"}, {3, "Day shift"}}));
        ChangeElsewhere(3, "Night shift", true);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(dlg->OpenDoorParameter(&m_main.devices[0], "0"));
        QVERIFY(dlg.Ended());
        QCOMPARE(dlg.Last("SetData").value(3).toString(), QString("3"));
        QCOMPARE(ListedOnPage(dlg.pPage), (QStringList{"2 Early", "3 Night shift"}));
        QCOMPARE(m_main.FindTimeGroup(3) ? m_main.FindTimeGroup(3)->GROUP_NAME : QString(), QString("Night shift"));
        // The list came before the values that show the door's schedule.
        const auto& received = dlg.pPage->received();
        qsizetype nLastRow = -1, nValues = -1;
        for (qsizetype i = 0; i < received.size(); ++i) {
            if (received[i].strName == "AddTimeGroupInfoToList")
                nLastRow = i;
            else if (received[i].strName == "SetData")
                nValues = i;
        }
        QVERIFY(nLastRow < nValues);
        QVERIFY(m_prompts.boxes.isEmpty());
    }

    // First card off: the page still sends its disabled first-card select,
    // here a group another client deleted. A hold-time change is neither
    // refused for it nor writes it: the door keeps its first-card schedule.
    void aFirstCardGroupIsIgnoredWhileFirstCardIsOff()
    {
        QVERIFY(SetControllerConfig(*m_pEmulator, 0, "AccessControl", 2,
                                    {{"holdTime", 3000}, {"firstCardEnable", 0}, {"firstCardIndex", 255}}));
        OnFakePage<CDevDoorParameter> dlg(&m_main, &m_prompts);
        dlg->InitTimeGroupList(WindowListsTimeGroups({{2, "Early"}}));
        QVERIFY(dlg->OpenDoorParameter(&m_main.devices[0], "2"));
        QVERIFY(dlg.Ended());
        dlg->OnAddCDevDoorParameter({0, 0, 4500, 20, 255, 255, 0, 0, 0, 0, 0, 0, 4, 0, 0, 255, 0});
        QVERIFY(dlg.Ended());
        QCOMPARE(m_prompts.texts(), QStringList{Tr("DoorParameter set ok!")});
        const QJsonObject held = DoorConfigInDump(*m_pEmulator, 0, 2);
        QCOMPARE(held.value("holdTime").toInt(), 4500);
        QCOMPARE(held.value("firstCardIndex").toInt(), 255);
        QCOMPARE(StoredDevice(1).doors.at(2).LOCK_HOLD_DURATION, 4500);
    }

    // A controller that holds its answers holds no window: the opening and
    // the save return at once, the window's thread turns while the answer is
    // held, the page shows the dialog working and another press is refused
    // with one word. Once the answer comes the result is a prompt answer's; a
    // dialog closed meanwhile shows nothing of an opening, finishes a save
    // whole, and leaves the controller logged out.
    void aHeldControllerHoldsNoWindow_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("closed");
        QTest::newRow("opening") << false << false;
        QTest::newRow("opening, closed meanwhile") << false << true;
        QTest::newRow("saving") << true << false;
        QTest::newRow("saving, closed meanwhile") << true << true;
    }
    void aHeldControllerHoldsNoWindow()
    {
        QFETCH(bool, save);
        QFETCH(bool, closed);
        const int nOpenBefore = OpenLogins(0);
        const int nLogoutsBefore = Logouts(0);
        const QVariantList form{2, 0, 4321, 20, 255, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0};
        OnFakePage<CDevDoorParameter> dlg(&m_main, &m_prompts);
        dlg->show();
        std::optional<HeldAnswers> held;
        if (save) {
            QVERIFY(dlg->OpenDoorParameter(&m_main.devices[0], "1"));
            QVERIFY(dlg.Ended());
            dlg.pPage->clearReceived();
            held.emplace(*m_pEmulator, 0);
            dlg->OnAddCDevDoorParameter(form);
        } else {
            held.emplace(*m_pEmulator, 0);
            QVERIFY(dlg->OpenDoorParameter(&m_main.devices[0], "1"));
        }
        QVERIFY(TurnsWhileWorking(dlg.pDialog.get()));
        QTRY_VERIFY_WITH_TIMEOUT(held->Count() > 0, 20000);
        QVERIFY(dlg->IsWorking());
        QVERIFY(m_prompts.boxes.isEmpty());
        QCOMPARE(dlg.pPage->receivedText().filter("setWorking"), QStringList{"setWorking(true)"});
        const QString strBusy = Tr("Another operation is still running. Try again when it has finished.");
        dlg->OnAddCDevDoorParameter(form);
        QCOMPARE(m_prompts.texts(), QStringList{strBusy});
        m_prompts.boxes.clear();
        if (closed)
            dlg->close();
        // A save runs on to its end: the window's next opening waits for it.
        if (save) {
            QVERIFY(!dlg->OpenDoorParameter(&m_main.devices[0], "2"));
            QCOMPARE(m_prompts.texts(), QStringList{strBusy});
            m_prompts.boxes.clear();
        }
        held->Release();
        QVERIFY(dlg.Ended());
        QCOMPARE(dlg.pPage->receivedText().filter("setWorking"), (QStringList{"setWorking(true)", "setWorking(false)"}));

        if (!save) {
            QVERIFY(m_prompts.boxes.isEmpty());
            QCOMPARE(dlg.Count("SetData"), closed ? 0 : 1);
            QCOMPARE(dlg->isVisible(), !closed);
            QCOMPARE(dlg->IsControllerLoggedIn(), !closed);
            if (!closed)
                dlg->close();
            // The dialog's one login is given up, and none is left open. Its
            // logout is what is waited for: the login itself reaches the
            // controller only after the held answer went out, so the count of
            // open logins may still be the one from before. A read nobody
            // waits for may end by one of its calls' waits (20 s while answers
            // are held) before its logout: the bound is beyond it.
            QTRY_COMPARE_WITH_TIMEOUT(Logouts(0), nLogoutsBefore + 1, 45000);
            QCOMPARE(OpenLogins(0), nOpenBefore);
            return;
        }
        // The save is whole whether or not the dialog stayed to see it.
        QCOMPARE(m_prompts.texts(), QStringList{Tr("DoorParameter set ok!")});
        QCOMPARE(DoorConfigInDump(*m_pEmulator, 0, 1).value("holdTime").toInt(), 4321);
        QCOMPARE(StoredDevice(1).doors.at(1).LOCK_HOLD_DURATION, 4321);
        QCOMPARE(m_main.devices[0].doors[1].LOCK_HOLD_DURATION, 4321);
        QCOMPARE(m_main.calls.filter("ShowDoorControlResult").size(), 1);
        QVERIFY(!dlg->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(OpenLogins(0), nOpenBefore, 20000);
    }

    // An opening while the last one's read still runs replaces it: the page
    // shows the door asked for last, and the first read's login is given up.
    void aSecondOpeningReplacesARunningRead()
    {
        const int nOpenBefore = OpenLogins(0);
        OnFakePage<CDevDoorParameter> dlg(&m_main, &m_prompts);
        {
            HeldAnswers held(*m_pEmulator, 0);
            QVERIFY(dlg->OpenDoorParameter(&m_main.devices[0], "1"));
            QTRY_VERIFY_WITH_TIMEOUT(held.Count() > 0, 20000);
            QVERIFY(dlg->OpenDoorParameter(&m_main.devices[0], "2"));
        }
        QVERIFY(dlg.Ended());
        QVERIFY(m_prompts.boxes.isEmpty());
        QCOMPARE(dlg.Count("SetData"), 1);
        QCOMPARE(dlg.Last("SetData").value(0).toString(), m_main.devices[0].doors[2].DOOR_NAME);
        QVERIFY(dlg->IsControllerLoggedIn());
        QTRY_COMPARE_WITH_TIMEOUT(OpenLogins(0), nOpenBefore + 1, 20000);
        dlg->close();
        QTRY_COMPARE_WITH_TIMEOUT(OpenLogins(0), nOpenBefore, 20000);
    }

    // The window goes while the controller is being read: the dialog waits
    // for its call, then goes, and nothing it had is touched after.
    void aDialogDestroyedMidCall()
    {
        auto dlg = std::make_unique<OnFakePage<CDevDoorParameter>>(&m_main, &m_prompts);
        HeldAnswers held(*m_pEmulator, 0);
        QVERIFY((*dlg)->OpenDoorParameter(&m_main.devices[0], "1"));
        QTRY_VERIFY_WITH_TIMEOUT(held.Count() > 0, 20000);
        // The connection goes: the held call ends at once.
        m_pEmulator->Command(EmulatorCommand("drop", 0));
        dlg.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(m_prompts.boxes.isEmpty());
    }

    void aControllerDeletedMeanwhileIsNotWritten()
    {
        OnFakePage<CDevDoorParameter> dlg(&m_main, &m_prompts);
        QVERIFY(dlg->OpenDoorParameter(&m_main.devices[0], "0"));
        QVERIFY(dlg.Ended());
        m_main.devices.erase(m_main.devices.begin());
        dlg->OnAddCDevDoorParameter({2, 0, 5000, 20, 255, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0});
        QCOMPARE(m_prompts.texts(), QStringList{Tr("DoorParameter set error!")});
        QVERIFY(!dlg->IsControllerLoggedIn());
        QCOMPARE(DoorConfigInDump(*m_pEmulator, 0, 0).value("doorState").toInt(), 0);
    }

    // --- LAN search ---------------------------------------------------------------

    void theSearchListsEachUnregisteredControllerOnce()
    {
        m_main.takenIPs << m_pEmulator->Address(0);
        OnFakePage<CAutoAddDev> dlg(&m_main);
        QVERIFY(dlg.loadCalls.contains("initDevInfoList()"));
        dlg->SetSearchBusyMs(200);
        dlg->AutoSearchDev();
        QVERIFY(dlg->IsSearching());
        QCOMPARE(dlg.Count("clearAllDevInfoList"), 1);
        // Controller 1 answers from where the network test moved it.
        const QStringList wanted{m_pEmulator->Address(5), m_pEmulator->Address(2)};
        QTRY_COMPARE_WITH_TIMEOUT(dlg->FoundCount(), 2, 20000);
        QStringList listed;
        for (const PageHost::Message& message : dlg.pPage->received()) {
            if (message.strName != "AddSearchDevToList")
                continue;
            listed << message.args.value(2).toString();
            const int nIndex = message.args.value(2).toString() == wanted[0] ? 1 : 2;
            QCOMPARE(message.args.value(0).toUInt(), uint(listed.size()));
            QCOMPARE(message.args.value(1).toString(), m_pEmulator->Dump(nIndex).value("mac").toString());
            QCOMPARE(message.args.value(5).toInt(), m_pEmulator->Port());
        }
        std::sort(listed.begin(), listed.end());
        QStringList expected = wanted;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(listed, expected);

        // A second answer of a listed controller, and one of another device type.
        SEARCHED_DEVICE again{};
        std::strcpy(again.ip, "127.200.0.9");
        std::strcpy(again.mac, qPrintable(m_pEmulator->Dump(2).value("mac").toString()));
        std::strcpy(again.deviceType, controllerlib::kDeviceTypeNames[1]);
        dlg->OnSearchResult(again);
        SEARCHED_DEVICE camera = again;
        std::strcpy(camera.mac, "00:11:22:33:44:55");
        std::strcpy(camera.deviceType, "IP camera");
        CAutoAddDev::OnSearchDevice(&camera, dlg.pDialog.get());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCOMPARE(dlg->FoundCount(), 2);

        // The last answer, with its port made the default one.
        SEARCHED_DEVICE portless = again;
        std::strcpy(portless.mac, "00:11:22:33:44:66");
        dlg->OnSearchResult(portless);
        QCOMPARE(dlg.Last("AddSearchDevToList").value(5).toInt(), 37777);
        dlg->GetAutoSearchDlg();
        QCOMPARE(dlg.pPage->receivedText().last(),
                 QString("AddDevInfoToList(1, 00:11:22:33:44:66, 127.200.0.9, , , 37777)"));

        dlg->show();
        dlg->StopSearchDev();
        QVERIFY(!dlg->IsSearching());
        QVERIFY(!dlg->isVisible());
        QCOMPARE(dlg->FoundCount(), 3);
    }

    void addingAFoundController()
    {
        OnFakePage<CAutoAddDev> dlg(&m_main);
        dlg->SetSearchBusyMs(200);
        dlg->AutoSearchDev();
        QTRY_COMPARE_WITH_TIMEOUT(dlg->FoundCount(), 3, 20000);
        DeviceOper::StopSearchDevice();

        QVERIFY(dlg.pPage->playPageCall("AddDevice", {m_pEmulator->Address(0)}));
        QCOMPARE(dlg.Last("OnAddDev"), QVariantList{true});
        const DEVICE& added = m_main.addedSearchedDevices.at(0);
        QCOMPARE(added.DEVICE_Type, 3);  // the four-door model
        QCOMPARE(added.DEVICE_LOGIN_USER, QString("admin"));
        QCOMPARE(added.DEVICE_LOGIN_PWD, DEVICE().DEVICE_LOGIN_PWD);  // the search tells no password
        QCOMPARE(added.SUBNET_MASK, QString("255.0.0.0"));
        QCOMPARE(added.DEVICE_PORT, m_pEmulator->Port());
        QVERIFY(!added.SOFTWARE_VERSION.isEmpty());

        dlg->AddDevice(m_pEmulator->Address(2));
        QCOMPARE(m_main.addedSearchedDevices.at(1).DEVICE_Type, 1);
        m_main.addSearchedAnswer = false;
        dlg->AddDevice(m_pEmulator->Address(5));
        QCOMPARE(dlg.Last("OnAddDev"), QVariantList{false});
        m_main.addSearchedAnswer = true;
        dlg->AddDevice("127.1.2.3");
        QCOMPARE(dlg.Last("OnAddDev"), QVariantList{false});
        QCOMPARE(m_main.addedSearchedDevices.size(), size_t(3));

        // The network dialog on a found controller, and its change coming back.
        m_main.calls.clear();
        const QString strMac = m_pEmulator->Dump(2).value("mac").toString();
        QVERIFY(dlg.pPage->playPageCall("OnSearchDlgClickModifyIp",
                                        {m_pEmulator->Address(2), "255.0.0.0", "127.0.0.1"}));
        QCOMPARE(m_main.calls, QStringList{QString("ShowSearchedDevNetConfig(%1, 255.0.0.0, 127.0.0.1, , %2)")
                                               .arg(m_pEmulator->Address(2), strMac)});
        DEVICE changed;
        changed.DEVICE_IP = "127.0.77.7";
        changed.SUBNET_MASK = "255.255.255.0";
        changed.GATEWAY = "127.0.77.1";
        changed.SEARCH_INFO = strMac;
        dlg->ModifyAutoDev(changed, m_pEmulator->Address(2));
        const QVariantList row = dlg.Last("ChangeSearchDevToList");
        QCOMPARE(row.mid(1, 4), (QVariantList{strMac, "127.0.77.7", "255.255.255.0", "127.0.77.1"}));
        dlg->AddDevice("127.0.77.7");
        QCOMPARE(m_main.addedSearchedDevices.back().GATEWAY, QString("127.0.77.1"));

        // Leaving for the manual adding.
        dlg->OnClickManualAdd();
        QCOMPARE(m_main.calls.last(), QString("OnAddManual()"));
        QCOMPARE(dlg->FoundCount(), 0);
    }

    void doorTypeOfModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("type");
        QTest::newRow("none") << "" << 1;
        QTest::newRow("two doors") << QString(controllerlib::kModelTwoDoor) + "-S" << 2;
        QTest::newRow("one door") << QString(controllerlib::kModelOneDoor[1]) << 1;
        QTest::newRow("four doors") << QString(controllerlib::kModelFourDoor) << 3;
        QTest::newRow("lower case is another model") << QString(controllerlib::kModelFourDoor).toLower() << 1;
    }
    void doorTypeOfModel()
    {
        QFETCH(QString, model);
        QFETCH(int, type);
        QCOMPARE(CAutoAddDev::DoorTypeOfModel(model), type);
    }
};

QTEST_MAIN(TestDevSet)
#include "tst_devset.moc"
