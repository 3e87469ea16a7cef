// Checker: a door's settings on the controller, in the database and in the
// window's cache never drift apart unseen. Seeded sequences of saves through
// the real door-parameter and open-mode dialogs (on fake pages) against the
// emulator and the test server, each save with a refusal drawn at random: none, the controller
// refuses, the database refuses after the controller took the values, or the
// database refuses and the controller refuses to take the stored values back.
// After every step the controller, the database and the cache are compared
// with a model of what each must hold, and the operator's one message with
// what happened; after the last step one clean save per door leaves all three
// equal. The dialogs call the controller off the window's thread; some saves
// have their dialog closed while the call runs, which must change nothing of
// the outcome but leave the dialog closed and its login given up.

#include "CDevDoorParameter.h"
#include "CDevOpenMode.h"
#include "CheckSeeds.h"
#include "ControllerCallWait.h"
#include "DeviceMetaTypes.h"
#include "EmulatorDevices.h"
#include "FakeMainWindow.h"
#include "FakePageHost.h"
#include "FakePrompts.h"
#include "Language.h"
#include "SharedDbFixture.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <array>

namespace {

QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

constexpr int kDoors = 4;

enum Refusal { None, ControllerRefuses, DatabaseRefuses, BothRefuse, RefusalCount };

const char* const kRefusalNames[] = {"nothing refuses", "the controller refuses",
                                     "the database refuses after the controller took it",
                                     "the database refuses and the controller keeps the new settings"};

// The opening methods a step chooses: multi-card switches the door's group
// on, the others switch it off.
constexpr int kMultiCard = 12;
constexpr int kMethods[] = {3, 4, kMultiCard};

struct Step
{
    int nDoor = 0;
    bool bOpenMode = false;  // the open-mode dialog, else the door parameters
    bool bAgain = false;     // pressed again in the dialog a refusal left open
    int nHold = 0;
    int nState = 0;
    int nMethod = 0;
    Refusal refusal = None;
    bool bCloseMidCall = false;  // the dialog closed while the save's call runs

    QString Text() const
    {
        const QString strWhat = bOpenMode ? QString("opening method %1").arg(nMethod)
                                          : QString("hold %1, state %2").arg(nHold).arg(nState);
        return QString("door %1%2: %3, %4%5")
            .arg(nDoor)
            .arg(bAgain ? " (again, in the open dialog)" : "")
            .arg(strWhat, QLatin1String(kRefusalNames[refusal]))
            .arg(bCloseMidCall ? ", dialog closed while the call runs" : "");
    }
};

// Hold time, door state and opening method of one door (on the controller), or
// hold time, door state and whether its multi-card group is on (stored).
struct Door
{
    int nHold = 0;
    int nState = 0;
    int nMethod = 0;
    bool operator==(const Door& o) const { return nHold == o.nHold && nState == o.nState && nMethod == o.nMethod; }
    QString Text() const { return QString("hold %1 state %2 method/group %3").arg(nHold).arg(nState).arg(nMethod); }
};

}  // namespace

class CheckDoorSettings : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    std::unique_ptr<EmulatorProcess> m_pEmulator;

    void FailOps(const QJsonArray& ops, int nAfter)
    {
        m_pEmulator->Command(EmulatorCommand("failOps", 0, {{"ops", ops}, {"after", nAfter}}));
    }

    Door OnController(int nDoor)
    {
        const QJsonObject door = DoorConfigInDump(*m_pEmulator, 0, nDoor);
        return {door.value("holdTime").toInt(), door.value("doorState").toInt(), door.value("openMethod").toInt()};
    }
    Door Stored(int nDoor)
    {
        DEVICE_DOOR door;
        door.DEVICE_CODE = 1;
        door.DOOR_CODE = nDoor;
        CDataBase::GetInstance()->GetDoor(&door);
        const QString strEnable =
            m_db->AdminValue(QString("SELECT ENABLE FROM ACM_COMBOCARD_GROUP WHERE DOORNO = %1").arg(nDoor));
        return {door.LOCK_HOLD_DURATION, door.OPEN_MODE, strEnable.toInt()};
    }
    // The cache's door, with the group state the window was last told of.
    static Door Cached(const FakeMainWindow& main, int nDoor, int nGroupTold)
    {
        const DEVICE_DOOR& door = main.devices[0].doors[size_t(nDoor)];
        return {door.LOCK_HOLD_DURATION, door.OPEN_MODE, nGroupTold};
    }

    // A fresh start: every door 2000 ms and normal everywhere.
    QString Reset(FakeMainWindow& main)
    {
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_device");
        FailOps(QJsonArray(), 0);
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_group");
        const QString strError = m_db.Clear({"ACM_DEV_DOOR", "ACM_DEV_CONTROL", "ACM_COMBOCARD_GROUP"});
        if (!strError.isEmpty())
            return strError;
        for (int n = 0; n < kDoors; ++n) {
            if (!SetControllerConfig(*m_pEmulator, 0, "AccessControl", n,
                                     {{"holdTime", 2000}, {"doorState", 0}, {"closeTimeout", 30}, {"openMethod", 4}}))
                return "the emulator took no door configuration";
            COMBOCARD_GROUP group;
            group.DOORNO = n;
            group.DEVICENO = 1;
            group.ENABLE = false;
            if (!CDataBase::GetInstance()->AddMuchCardOpenDoor(group))
                return "no multi-card group: " + CDataBase::GetInstance()->GetLastError();
        }
        if (!SetControllerConfig(*m_pEmulator, 0, "NTP", -1, {{"timeZone", 0}}))
            return "the emulator took no time zone";
        main = FakeMainWindow();
        DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, kDoors);
        for (DEVICE_DOOR& door : device.doors) {
            door.LOCK_HOLD_DURATION = 2000;
            door.CFG_VALUE1 = 2000;
            door.OPEN_MODE = 0;
        }
        main.devices.push_back(device);
        main.RegisterWithManager(device);
        if (!CDataBase::GetInstance()->AddDevice(device))
            return "the controller was not stored: " + CDataBase::GetInstance()->GetLastError();
        return QString();
    }

    static QList<Step> Generate(quint64 nSeed, int nCount)
    {
        QRandomGenerator random(nSeed);
        // Drawn apart, so that a seed's other draws stay what they were.
        QRandomGenerator closing(nSeed ^ 0x5eedc105eULL);
        QList<Step> steps;
        for (int i = 0; i < nCount; ++i) {
            Step step;
            step.nDoor = random.bounded(kDoors);
            step.bOpenMode = random.bounded(3) == 0;
            step.bAgain = random.bounded(2) == 0;
            step.nMethod = kMethods[random.bounded(3)];
            step.nHold = 1000 + 250 * random.bounded(40);
            step.nState = random.bounded(3);
            step.refusal = Refusal(random.bounded(int(RefusalCount)));
            step.bCloseMidCall = closing.bounded(4) == 0;
            steps << step;
        }
        return steps;
    }

    // Runs the steps from a fresh start; the first broken promise, "" when none.
    QString Run(const QList<Step>& steps)
    {
        FakeMainWindow main;
        FakePrompts prompts;
        QString strError = Reset(main);
        if (!strError.isEmpty())
            return "set-up: " + strError;
        std::array<Door, kDoors> controller;
        std::array<Door, kDoors> stored;
        // The group state the window was told of, read from its calls.
        std::array<int, kDoors> groupTold;
        controller.fill({2000, 0, 4});
        stored.fill({2000, 0, 0});
        groupTold.fill(0);

        auto* pPage = new FakePageHost;
        CDevDoorParameter dialog(nullptr, &main, &prompts, pPage);
        QCoreApplication::sendPostedEvents(&dialog, QEvent::MetaCall);
        pPage->finishLoad(true);
        auto* pModePage = new FakePageHost;
        auto* pZonePage = new FakePageHost;
        CDevOpenMode modeDialog(nullptr, &main, &prompts, pModePage, pZonePage);
        QCoreApplication::sendPostedEvents(&modeDialog, QEvent::MetaCall);
        pModePage->finishLoad(true);
        pZonePage->finishLoad(true);
        int nOpenDoor = -1;
        int nOpenModeDoor = -1;
        // The open-mode dialog works on a copy of the controller, as the window's.
        DEVICE modeDevice = main.devices[0];

        const auto save = [&](const Step& step) -> QString {
            // A press again goes to the dialog a refusal left open, on its door.
            if (step.bOpenMode) {
                if (!(step.bAgain && modeDialog.isVisible() && nOpenModeDoor == step.nDoor)) {
                    modeDialog.close();
                    modeDevice = main.devices[0];
                    if (!modeDialog.OpenDevOpenMode(&modeDevice, QString::number(step.nDoor)))
                        return "the open-mode dialog did not open: " + prompts.texts().join(" / ");
                    modeDialog.show();
                    if (!CallsEnded(modeDialog) || !modeDialog.isVisible())
                        return "the open-mode dialog did not read its door: " + prompts.texts().join(" / ");
                    nOpenModeDoor = step.nDoor;
                }
            } else if (!(step.bAgain && dialog.isVisible() && nOpenDoor == step.nDoor)) {
                dialog.close();
                if (!dialog.OpenDoorParameter(&main.devices[0], QString::number(step.nDoor)))
                    return "the dialog did not open: " + prompts.texts().join(" / ");
                dialog.show();
                if (!CallsEnded(dialog) || !dialog.isVisible())
                    return "the dialog did not read its door: " + prompts.texts().join(" / ");
                nOpenDoor = step.nDoor;
            }
            prompts.boxes.clear();
            main.calls.clear();
            if (step.refusal == ControllerRefuses)
                FailOps({"setConfig"}, 0);
            else if (step.refusal == BothRefuse)
                FailOps({"setConfig"}, 1);
            if (step.refusal == DatabaseRefuses || step.refusal == BothRefuse) {
                const QString strTrigger = m_db->AdminExec(
                    QString("CREATE TRIGGER %1 BEFORE UPDATE ON %2 FOR EACH ROW "
                            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the checker'")
                        .arg(step.bOpenMode ? "refuse_group" : "refuse_device",
                             step.bOpenMode ? "ACM_COMBOCARD_GROUP" : "ACM_DEV_DOOR"));
                if (!strTrigger.isEmpty())
                    return strTrigger;
            }
            // The press returns before the controller answers: a close right
            // after it comes while the call runs.
            if (step.bOpenMode)
                modeDialog.OnAddCDevOpenMode({step.nMethod});
            else
                dialog.OnAddCDevDoorParameter(
                    {step.nState, 0, step.nHold, 30, 255, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0});
            if (step.bCloseMidCall) {
                if (step.bOpenMode)
                    modeDialog.close();
                else
                    dialog.close();
            }
            if (!(step.bOpenMode ? CallsEnded(modeDialog) : CallsEnded(dialog)))
                return QString("the save's call did not end");
            m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_device");
            m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_group");
            FailOps(QJsonArray(), 0);
            static const QRegularExpression told("^SetMuchCardOpenDoorStatus\\((\\d+)\\|1, (true|false)\\)$");
            for (const QString& strCall : main.calls) {
                const QRegularExpressionMatch match = told.match(strCall);
                if (match.hasMatch() && match.captured(1).toInt() < kDoors)
                    groupTold[size_t(match.captured(1).toInt())] = match.captured(2) == "true" ? 1 : 0;
            }

            // The model: what each must hold now, and what the operator reads.
            Door& onController = controller[size_t(step.nDoor)];
            Door& inDatabase = stored[size_t(step.nDoor)];
            Door typed = onController;
            Door typedStored = inDatabase;
            if (step.bOpenMode) {
                typed.nMethod = step.nMethod;
                typedStored.nMethod = step.nMethod == kMultiCard ? 1 : 0;
            } else {
                typed.nHold = typedStored.nHold = step.nHold;
                typed.nState = typedStored.nState = step.nState;
            }
            QString strTold;
            switch (step.refusal) {
            case None:
                onController = typed;
                inDatabase = typedStored;
                strTold = Tr(step.bOpenMode ? "OpenMode set ok!" : "DoorParameter set ok!");
                break;
            case ControllerRefuses:
                strTold = Tr(step.bOpenMode ? "OpenMode set error!" : "DoorParameter set error!");
                break;
            case DatabaseRefuses:
                strTold = Tr("The door keeps the settings it had.");
                break;
            case BothRefuse:
                onController = typed;
                strTold = DoorRunsNew();
                break;
            default:
                break;
            }
            if (prompts.boxes.size() != 1)
                return QString("%1 messages: %2").arg(prompts.boxes.size()).arg(prompts.texts().join(" / "));
            if (!prompts.boxes[0].strText.contains(strTold))
                return QString("told \"%1\", not \"%2\"").arg(prompts.boxes[0].strText, strTold);
            // A refusal keeps the dialog and its login for another press,
            // unless the dialog was closed meanwhile.
            const bool bOpen = step.bOpenMode ? modeDialog.isVisible() : dialog.isVisible();
            if (bOpen != (step.refusal != None && !step.bCloseMidCall))
                return QString("the dialog is %1").arg(bOpen ? "still open" : "closed");
            if (!step.bOpenMode && dialog.IsControllerLoggedIn() != bOpen)
                return QString("the dialog %1 its login").arg(bOpen ? "lost" : "kept");
            return Compare(main, controller, stored, groupTold);
        };

        for (int i = 0; i < steps.size(); ++i) {
            strError = save(steps[i]);
            if (!strError.isEmpty())
                return QString("step %1: %2").arg(i + 1).arg(strError);
        }
        // One clean save of each kind per door brings every controller back to
        // the database.
        for (int n = 0; n < kDoors; ++n) {
            Step last;
            last.nDoor = n;
            last.nHold = stored[size_t(n)].nHold;
            last.nState = stored[size_t(n)].nState;
            strError = save(last);
            if (!strError.isEmpty())
                return QString("closing save of door %1: %2").arg(n).arg(strError);
            last.bOpenMode = true;
            last.nMethod = stored[size_t(n)].nMethod != 0 ? kMultiCard : 4;
            strError = save(last);
            if (!strError.isEmpty())
                return QString("closing open-mode save of door %1: %2").arg(n).arg(strError);
            const Door onController = OnController(n);
            const Door inDatabase = Stored(n);
            if (onController.nHold != inDatabase.nHold || onController.nState != inDatabase.nState
                || (onController.nMethod == kMultiCard) != (inDatabase.nMethod != 0))
                return QString("door %1 is apart after a clean save").arg(n);
        }
        return QString();
    }

    static QString DoorRunsNew()
    {
        return Tr("The door runs the new settings, which are not stored: the next write of the door's "
                  "configuration puts the stored ones back.");
    }

    QString Compare(const FakeMainWindow& main, const std::array<Door, kDoors>& controller,
                    const std::array<Door, kDoors>& stored, const std::array<int, kDoors>& groupTold)
    {
        for (int n = 0; n < kDoors; ++n) {
            const Door onController = OnController(n);
            const Door inDatabase = Stored(n);
            const Door inCache = Cached(main, n, groupTold[size_t(n)]);
            if (!(onController == controller[size_t(n)]))
                return QString("door %1: the controller holds %2, not %3")
                    .arg(n)
                    .arg(onController.Text(), controller[size_t(n)].Text());
            if (!(inDatabase == stored[size_t(n)]))
                return QString("door %1: the database holds %2, not %3")
                    .arg(n)
                    .arg(inDatabase.Text(), stored[size_t(n)].Text());
            if (!(inCache == stored[size_t(n)]))
                return QString("door %1: the cache holds %2, not %3").arg(n).arg(inCache.Text(), stored[size_t(n)].Text());
            // The manager's copy, which the door-configuration task writes from.
            const DeviceOper& copy = *main.managerCopies.at(1);
            const QString strDoorKey = QString("door%1").arg(n + 1);
            const Door inCopy{copy.GetDeviceMapValue(strDoorKey + "HOLDINTERVAL").toInt(),
                              copy.GetDeviceMapValue(strDoorKey + "OPENDOORTYPETYPE").toInt(), groupTold[size_t(n)]};
            if (!(inCopy == stored[size_t(n)]))
                return QString("door %1: the controller manager's copy holds %2, not %3")
                    .arg(n)
                    .arg(inCopy.Text(), stored[size_t(n)].Text());
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        RegisterDeviceMetaTypes();
        m_db.Start("chk_door_settings");
        m_pEmulator = std::make_unique<EmulatorProcess>(QList<int>{kDoors});
        QVERIFY2(m_pEmulator->IsReady(), qPrintable(m_pEmulator->ErrorText()));
    }
    void cleanupTestCase()
    {
        if (m_db.operator->()) {
            m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_device");
            m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_group");
        }
        m_pEmulator.reset();
        m_db.Release();
    }

    void doorsStayTogether_data()
    {
        QTest::addColumn<quint64>("seed");
        for (quint64 nSeed : CheckSeeds::Seeds({1, 2, 3, 4, 1020, 1031, 1036}))
            QTest::newRow(qPrintable(QString("seed %1").arg(nSeed))) << nSeed;
    }
    void doorsStayTogether()
    {
        REQUIRE_TEST_DB(m_db->server);
        QFETCH(quint64, seed);
        const QList<Step> steps = Generate(seed, 12);
        const QString strFailure = Run(steps);
        if (strFailure.isEmpty())
            return;
        const QList<Step> shortest = CheckSeeds::Shrink<Step>(
            steps, [this](const QList<Step>& tried) { return !Run(tried).isEmpty(); }, 40);
        QStringList texts;
        for (const Step& step : shortest)
            texts << step.Text();
        QFAIL(qPrintable(CheckSeeds::Report(seed, texts, Run(shortest))));
    }
};

QTEST_MAIN(CheckDoorSettings)
#include "chk_door_settings.moc"
