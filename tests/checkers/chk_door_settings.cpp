// Checker: a door's settings on the controller, in the database and in the
// window's cache never drift apart unseen. Seeded sequences of saves through
// the real door-parameter dialog (on a fake page) against the emulator and the
// test server, each save with a refusal drawn at random: none, the controller
// refuses, the database refuses after the controller took the values, or the
// database refuses and the controller refuses to take the stored values back.
// After every step the controller, the database and the cache are compared
// with a model of what each must hold, and the operator's one message with
// what happened; after the last step one clean save per door leaves all three
// equal.

#include "CDevDoorParameter.h"
#include "CheckSeeds.h"
#include "DeviceMetaTypes.h"
#include "EmulatorDevices.h"
#include "FakeMainWindow.h"
#include "FakePageHost.h"
#include "FakePrompts.h"
#include "Language.h"
#include "SharedDbFixture.h"

#include <QRandomGenerator>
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

struct Step
{
    int nDoor = 0;
    bool bAgain = false;  // pressed again in the dialog a refusal left open
    int nHold = 0;
    int nState = 0;
    Refusal refusal = None;

    QString Text() const
    {
        return QString("door %1%2: hold %3, state %4, %5")
            .arg(nDoor)
            .arg(bAgain ? " (again, in the open dialog)" : "")
            .arg(nHold)
            .arg(nState)
            .arg(QLatin1String(kRefusalNames[refusal]));
    }
};

// Hold time and door state of one door.
struct Door
{
    int nHold = 0;
    int nState = 0;
    bool operator==(const Door& o) const { return nHold == o.nHold && nState == o.nState; }
    QString Text() const { return QString("hold %1 state %2").arg(nHold).arg(nState); }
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
        return {door.value("holdTime").toInt(), door.value("doorState").toInt()};
    }
    static Door Stored(int nDoor)
    {
        DEVICE_DOOR door;
        door.DEVICE_CODE = 1;
        door.DOOR_CODE = nDoor;
        CDataBase::GetInstance()->GetDoor(&door);
        return {door.LOCK_HOLD_DURATION, door.OPEN_MODE};
    }
    static Door Cached(const FakeMainWindow& main, int nDoor)
    {
        const DEVICE_DOOR& door = main.devices[0].doors[size_t(nDoor)];
        return {door.LOCK_HOLD_DURATION, door.OPEN_MODE};
    }

    // A fresh start: every door 2000 ms and normal everywhere.
    QString Reset(FakeMainWindow& main)
    {
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_device");
        FailOps(QJsonArray(), 0);
        const QString strError = m_db.Clear({"ACM_DEV_DOOR", "ACM_DEV_CONTROL"});
        if (!strError.isEmpty())
            return strError;
        for (int n = 0; n < kDoors; ++n)
            if (!SetControllerConfig(*m_pEmulator, 0, "AccessControl", n,
                                     {{"holdTime", 2000}, {"doorState", 0}, {"closeTimeout", 30}}))
                return "the emulator took no door configuration";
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
        if (!CDataBase::GetInstance()->AddDevice(device))
            return "the controller was not stored: " + CDataBase::GetInstance()->GetLastError();
        return QString();
    }

    static QList<Step> Generate(quint64 nSeed, int nCount)
    {
        QRandomGenerator random(nSeed);
        QList<Step> steps;
        for (int i = 0; i < nCount; ++i) {
            Step step;
            step.nDoor = random.bounded(kDoors);
            step.bAgain = random.bounded(2) == 0;
            step.nHold = 1000 + 250 * random.bounded(40);
            step.nState = random.bounded(3);
            step.refusal = Refusal(random.bounded(int(RefusalCount)));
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
        controller.fill({2000, 0});
        stored.fill({2000, 0});

        auto* pPage = new FakePageHost;
        CDevDoorParameter dialog(nullptr, &main, &prompts, pPage);
        QCoreApplication::sendPostedEvents(&dialog, QEvent::MetaCall);
        pPage->finishLoad(true);
        int nOpenDoor = -1;

        const auto save = [&](const Step& step) -> QString {
            // A press again goes to the dialog a refusal left open, on its door.
            if (!(step.bAgain && dialog.isVisible() && nOpenDoor == step.nDoor)) {
                dialog.close();
                if (!dialog.OpenDoorParameter(&main.devices[0], QString::number(step.nDoor)))
                    return "the dialog did not open: " + prompts.texts().join(" / ");
                dialog.show();
                nOpenDoor = step.nDoor;
            }
            prompts.boxes.clear();
            main.calls.clear();
            if (step.refusal == ControllerRefuses)
                FailOps({"setConfig"}, 0);
            else if (step.refusal == BothRefuse)
                FailOps({"setConfig"}, 1);
            if (step.refusal == DatabaseRefuses || step.refusal == BothRefuse) {
                const QString strTrigger =
                    m_db->AdminExec("CREATE TRIGGER refuse_device BEFORE UPDATE ON ACM_DEV_CONTROL FOR EACH ROW "
                                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the checker'");
                if (!strTrigger.isEmpty())
                    return strTrigger;
            }
            dialog.OnAddCDevDoorParameter(
                {step.nState, 0, step.nHold, 30, 255, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0});
            m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_device");
            FailOps(QJsonArray(), 0);

            // The model: what each must hold now, and what the operator reads.
            const Door typed{step.nHold, step.nState};
            QString strTold;
            switch (step.refusal) {
            case None:
                controller[size_t(step.nDoor)] = typed;
                stored[size_t(step.nDoor)] = typed;
                strTold = Tr("DoorParameter set ok!");
                break;
            case ControllerRefuses:
                strTold = Tr("DoorParameter set error!");
                break;
            case DatabaseRefuses:
                strTold = Tr("The door keeps the settings it had.");
                break;
            case BothRefuse:
                controller[size_t(step.nDoor)] = typed;
                strTold = DoorRunsNew();
                break;
            default:
                break;
            }
            if (prompts.boxes.size() != 1)
                return QString("%1 messages: %2").arg(prompts.boxes.size()).arg(prompts.texts().join(" / "));
            if (!prompts.boxes[0].strText.contains(strTold))
                return QString("told \"%1\", not \"%2\"").arg(prompts.boxes[0].strText, strTold);
            // A refusal keeps the dialog and its login for another press.
            if (dialog.isVisible() != (step.refusal != None))
                return QString("the dialog is %1").arg(dialog.isVisible() ? "still open" : "closed");
            return Compare(main, controller, stored);
        };

        for (int i = 0; i < steps.size(); ++i) {
            strError = save(steps[i]);
            if (!strError.isEmpty())
                return QString("step %1: %2").arg(i + 1).arg(strError);
        }
        // One clean save per door brings every controller back to the database.
        for (int n = 0; n < kDoors; ++n) {
            Step last;
            last.nDoor = n;
            last.nHold = stored[size_t(n)].nHold;
            last.nState = stored[size_t(n)].nState;
            strError = save(last);
            if (!strError.isEmpty())
                return QString("closing save of door %1: %2").arg(n).arg(strError);
            if (!(OnController(n) == Stored(n)))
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
                    const std::array<Door, kDoors>& stored)
    {
        for (int n = 0; n < kDoors; ++n) {
            const Door onController = OnController(n);
            const Door inDatabase = Stored(n);
            const Door inCache = Cached(main, n);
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
        if (m_db.operator->())
            m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_device");
        m_pEmulator.reset();
        m_db.Release();
    }

    void doorsStayTogether_data()
    {
        QTest::addColumn<quint64>("seed");
        for (quint64 nSeed : CheckSeeds::Seeds({1, 2, 3, 4}))
            QTest::newRow(qPrintable(QString("seed %1").arg(nSeed))) << nSeed;
    }
    void doorsStayTogether()
    {
        REQUIRE_TEST_DB(m_db->server);
        QFETCH(quint64, seed);
        const QList<Step> steps = Generate(seed, 16);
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
