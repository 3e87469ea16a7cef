// Checker: the controller dialogs never leave the controller, the database,
// the window's caches (the controller manager's copy of a controller among
// them) and the pages apart. Two seeded generators drive the real dialogs on
// fake pages against the emulator and the test server:
//
// - doorsStayTogether: saves of the door-parameter and open-mode dialogs,
//   each with a refusal drawn at random: none, the controller refuses, the
//   database refuses after the controller took the values, or the database
//   refuses and the controller refuses to take the stored values back. Some
//   saves have their dialog closed while the call runs, which must change
//   nothing of the outcome but leave the dialog closed and its login given
//   up; after the last step one clean save per door leaves all equal.
// - everySaveWholeOrNot: saves of every controller dialog (manual adding and
//   changing, network and password, door parameters, open modes, the area
//   tree), each drawing no refusal, the database failing one of its
//   statements (each of the four ways, at a drawn statement), the controller
//   refusing, or the controller answering slowly while the same controller is
//   edited elsewhere. A door-parameter save also names the door's
//   always-open and holiday time groups, and now and then another operator's
//   client changes a time group, or deletes it and gives its slot to a group
//   of its own, after the dialog listed it or before it opens: a group no
//   longer as the dialog listed it is refused before the controller is
//   written, and the door's schedules are shown under the names their slots
//   hold when it opens. After each save everything is compared with a model:
//   the save took everywhere or nowhere (the edit made meanwhile stays), a
//   refused dialog is open with nothing sent over what was typed, and the
//   operator read one message that says what failed (a dialog that closed
//   after an error is a refusal that lost what was typed). A tree save now
//   and then has its read back fail twice after the store took: the editor
//   and the door page then hold the tree as stored.
// - foundControllersWholeOrNot: controllers found by the search added in a
//   real window, each add meeting nothing, a failing statement, another
//   client's add on another connection between the search and the press, or
//   a controller added already: stored under the database's next number in
//   the database, the window's cache and the manager alike, or nowhere, said
//   once, the dialog keeping its list.
// - drawingsWholeOrToldFailed: cards drawn from a controller in a real window,
//   each drawing meeting nothing, a card the controller refuses to give, or
//   the controller's connection edited in the controller dialog or the
//   network dialog while the drawing holds a call on it: the edit is refused
//   and said once, nothing of it stored or cached; a drawing is whole (a
//   person for every card the controller holds) or told failed with the
//   controller's address and how many of its cards were read.

#include "CAreaManager.h"
#include "CAutoAddDev.h"
#include "CORVOMessageBox.h"
#include "CDevDoorParameter.h"
#include "CDevNetConfig.h"
#include "CDevOpenMode.h"
#include "CManualAdd.h"
#include "CManualAddNext.h"
#include "CheckSeeds.h"
#include "ClientHarness.h"
#include "ControllerCallWait.h"
#include "DeviceMetaTypes.h"
#include "DeviceOperManager.h"
#include "EmulatorDevices.h"
#include "FakeMainWindow.h"
#include "FakePageHost.h"
#include "FakePrompts.h"
#include "FaultNames.h"
#include "Language.h"
#include "SharedDbFixture.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <array>
#include <map>
#include <optional>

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

// --- Every controller dialog, each save whole or not at all -------------------

namespace Whole {

enum Dialog { DoorParameters, OpenModes, Network, ManualAdding, ManualChange, AreaTree, DialogCount };
const char* const kDialogNames[] = {"door parameters", "open mode", "network and password", "manual adding",
                                    "manual change", "area tree"};

enum Trouble { NoTrouble, DatabaseFails, ControllerFails, SlowAndEdited, TroubleCount };

// The time groups of the door-parameter saves: slots 1 to 3, named at the
// start. What another operator's client does to one of them, drawn apart:
// nothing, change it, or delete it and give its slot to a group of its own,
// after the dialog listed it (between the opening and the press) or before
// the dialog opens (the window, not told, lists the group as it was).
constexpr int kGroupSlots = 3;
constexpr int kNoGroup = 255;
enum GroupMeanwhile { GroupLeft, GroupChanged, GroupGivenAgain, GroupChangedBeforeOpening, GroupMeanwhileCount };
const char* const kGroupMeanwhileNames[] = {
    "", "after the opening another client changes the first time group the save names (else %1)",
    "after the opening another client deletes and gives again the first time group the save names (else %1)",
    "before the opening another client changes (on an odd step: deletes and gives again) the door's first "
    "schedule (else time group %1)"};

// The network change a save makes: another address, another subnet mask,
// another account password, or only the login password the client keeps.
enum NetworkChange { NewAddress, NewMask, NewPassword, LoginPassword, NetworkChangeCount };
const char* const kNetworkNames[] = {"another address", "another mask", "another account password",
                                     "the login password corrected"};
// The edit a tree save makes: a leaf renamed, added or deleted.
enum TreeEdit { Rename, Add, Delete, TreeEditCount };
const char* const kTreeNames[] = {"an area renamed", "an area added", "an area deleted"};

struct Save
{
    Dialog dialog = DoorParameters;
    Trouble trouble = NoTrouble;
    bool bAgain = false;  // pressed again in the dialog a trouble left open
    int nStatement = 1;   // the statement the database fails
    CDataBase::StatementFault fault = CDataBase::StatementFault::Refusal;
    int nDoor = 0;
    int nValue = 0;   // hold step, method, network change, tree edit
    int nValue2 = 0;  // door state, which area
    // A tree save that took, whose read back then fails twice (drawn apart).
    bool bReadBackFails = false;
    CDataBase::StatementFault readFault = CDataBase::StatementFault::Refusal;
    // A door-parameter save's always-open and holiday groups (0: none), and
    // what another client does to a time group meanwhile (drawn apart).
    int nOpenGroup = 0;
    int nHolidayGroup = 0;
    GroupMeanwhile groupMeanwhile = GroupLeft;
    int nGroupTouched = 1;

    QString Text() const
    {
        QString strWhat;
        switch (dialog) {
        case DoorParameters:
            strWhat = QString("door %1, hold step %2, state %3, groups %4/%5")
                          .arg(nDoor)
                          .arg(nValue)
                          .arg(nValue2)
                          .arg(nOpenGroup)
                          .arg(nHolidayGroup);
            if (groupMeanwhile != GroupLeft)
                strWhat += ", " + QString(QLatin1String(kGroupMeanwhileNames[groupMeanwhile])).arg(nGroupTouched);
            break;
        case OpenModes: strWhat = QString("door %1, method %2").arg(nDoor).arg(kMethods[nValue % 3]); break;
        case Network: strWhat = kNetworkNames[nValue % NetworkChangeCount]; break;
        case AreaTree: strWhat = QString("%1 (%2)").arg(kTreeNames[nValue % TreeEditCount]).arg(nValue2); break;
        default: break;
        }
        QString strRefusal;
        switch (trouble) {
        case NoTrouble: strRefusal = "nothing refuses"; break;
        case DatabaseFails:
            strRefusal = QString("the database fails statement %1 (%2)").arg(nStatement).arg(FaultName(fault));
            break;
        case ControllerFails: strRefusal = "the controller refuses"; break;
        case SlowAndEdited: strRefusal = "slow, with another edit meanwhile"; break;
        default: break;
        }
        if (bReadBackFails && dialog == AreaTree && trouble == NoTrouble)
            strRefusal += QString(", the read back failing twice (%1)").arg(FaultName(readFault));
        return QString("%1%2%3: %4")
            .arg(QLatin1String(kDialogNames[dialog]), bAgain ? " (again, in the open dialog)" : "",
                 strWhat.isEmpty() ? QString() : ", " + strWhat, strRefusal);
    }
};

// Controller 1 (the emulator's first, four doors) is the door dialogs', 2 (its
// second, one door) the network dialog's; 3 has no controller behind it and is
// the manual change's. Manual additions take numbers from 10 on.
constexpr int kDoorController = 1;
constexpr int kNetController = 2;
constexpr int kPlainController = 3;
constexpr int kFirstAdded = 10;
const QString kSecondPwd = QStringLiteral("second-pw");
const QString kStalePwd = QStringLiteral("stale-pw");

// What each part must hold: the controllers (on the emulator), and what is
// stored, which the window's cache and the manager's copy must hold as well.
struct Model
{
    // Controller 1: per door, on the controller and stored.
    std::array<int, kDoors> holdOn{}, stateOn{}, methodOn{};
    std::array<int, kDoors> holdStored{}, stateStored{};
    // The always-open and holiday time groups (255: none), on the controller
    // (as groups) and stored.
    std::array<int, kDoors> openOn{}, holidayOn{}, openStored{}, holidayStored{};
    std::array<int, kDoors> groupStored{}, groupTold{};
    // The remark and the first door's name of each controller (another edit
    // meanwhile changes them).
    std::map<int, QString> memo, firstDoor;
    // Controller 2: stored, and on the controller.
    QString strIp, strMask, strPwd;
    QString strIpOn, strMaskOn, strPwdOn;
    // Controller 3.
    QString strMask3;
    QString strSecondDoor3;
    // Added by the dialog, and numbers another client took meanwhile.
    QList<int> added, taken;
    int nNextCode = kFirstAdded;
    // Areas: id to (id path, full name).
    QMap<QString, QPair<QString, QString>> areas;
};

}  // namespace Whole


// --- Controllers found by the search, added beside another client ---------------

namespace Found {

// What an add meets: nothing, the database failing one of its statements,
// another client adding a controller between the search and the press (it
// takes the number this window would take from its own cache), or a found
// controller this window has added already.
enum Trouble { NoTrouble, DatabaseFails, OtherClientAdds, AddedAlready, TroubleCount };
const char* const kTroubleNames[] = {"nothing in the way", "the database fails", "another client adds one meanwhile",
                                     "added already"};

// The controllers the search finds, by their door counts.
const QList<int> kFoundDoors = {1, 2, 4, 1, 4, 2};

struct Add
{
    int nFound = 0;
    Trouble trouble = NoTrouble;
    int nStatement = 1;
    CDataBase::StatementFault fault = CDataBase::StatementFault::Refusal;

    QString Text() const
    {
        QString strTrouble = QLatin1String(kTroubleNames[trouble]);
        if (trouble == DatabaseFails)
            strTrouble += QString(" at statement %1 (%2)").arg(nStatement).arg(FaultName(fault));
        return QString("found controller %1: %2").arg(nFound).arg(strTrouble);
    }
};

}  // namespace Found

// --- Cards drawn from a controller while its connection is edited ---------------

namespace Drawn {

enum Trouble { NoTrouble, CardRefused, ManualEdit, NetworkEdit, TroubleCount };
const char* const kTroubleNames[] = {"nothing in the way", "the controller refuses a card",
                                     "the connection edited in the controller dialog",
                                     "the address or password edited in the network dialog"};
const char* const kFields[] = {"address", "port", "user", "password"};

struct Drawing
{
    int nFill = 0;     // the cards the controller holds from then on, at least
    Trouble trouble = NoTrouble;
    int nValue = 0;    // the card refused (0-based), the field edited

    QString Text() const
    {
        QString strTrouble = QLatin1String(kTroubleNames[trouble]);
        if (trouble == CardRefused)
            strTrouble += QString(" after %1").arg(nValue);
        else if (trouble == ManualEdit)
            strTrouble += QString(" (%1)").arg(QLatin1String(kFields[nValue % 4]));
        else if (trouble == NetworkEdit)
            strTrouble += nValue % 2 ? QString(" (address)") : QString(" (password)");
        return QString("a drawing of %1 or more cards: %2").arg(nFill).arg(strTrouble);
    }
};

// The controller the drawings read: the emulator's first, four doors.
constexpr int kDrawnController = 1;

}  // namespace Drawn

// --- Another client's edit of the controller a dialog read -------------------

namespace Overtaken {

// The dialog that read the controller: the controller dialog and the door
// parameters on controller 1 (four emulated doors), the network dialog on
// controller 2 (one emulated door).
enum Dialog { ControllerDialog, NetworkDialog, DoorParameters, DialogCount };
const char* const kDialogNames[] = {"the controller dialog", "the network dialog", "the door parameters"};
// What another client stores of the same controller between the dialog's
// read and its press: nothing (the doors carry schedules, hold times and
// states of their own as the dialog saves), its address, a door's name, a
// door's hold time and schedules (on the controller too, as its
// door-parameter dialog does), or a door added.
enum Edit { NoEdit, Address, DoorName, DoorSchedule, DoorAdded, EditCount };
const char* const kEditNames[] = {"nothing meanwhile", "another client moves the controller",
                                  "another client renames a door",
                                  "another client sets a door's hold time and schedules",
                                  "another client adds a door (or removes the one it added)"};

struct Save
{
    Dialog dialog = ControllerDialog;
    Edit edit = NoEdit;
    int nDoor = 0;
    int nValue = 0;
    // Pressed again in the dialog the refusal left open.
    bool bAgain = false;

    QString Text() const
    {
        return QString("%1, door %2, value %3: %4%5")
            .arg(QLatin1String(kDialogNames[dialog]))
            .arg(nDoor)
            .arg(nValue)
            .arg(QLatin1String(kEditNames[edit]), bAgain ? ", then pressed again" : "");
    }
};

constexpr int kDoorController = 1;
constexpr int kNetController = 2;

}  // namespace Overtaken

class CheckControllerDialogs : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    std::unique_ptr<EmulatorProcess> m_pEmulator;
    // The controllers the search finds (foundControllersWholeOrNot).
    std::unique_ptr<EmulatorProcess> m_pFound;
    // The reach of everySaveWholeOrNot's time groups: door-parameter saves
    // that named a group another client changed after the dialog listed it,
    // and openings on a door whose schedule the window listed stale.
    int m_nStaleGroupSaves = 0;
    int m_nStaleOpenings = 0;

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

    // The emulator's first controller (device code 1) as every run starts:
    // each door 2000 ms, normal, opening method 4 and its multi-card group
    // off; the time zone 0.
    QString ResetDoorController()
    {
        for (int n = 0; n < kDoors; ++n) {
            if (!SetControllerConfig(*m_pEmulator, 0, "AccessControl", n,
                                     {{"holdTime", 2000}, {"doorState", 0}, {"closeTimeout", 30}, {"openMethod", 4},
                                      {"alwaysOpenIndex", 255}, {"holidayIndex", 255}, {"firstCardIndex", 255},
                                      {"autoRemoteEnable", 0}, {"autoRemoteIndex", 255}}))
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
        return QString();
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
        const QString strDoors = ResetDoorController();
        if (!strDoors.isEmpty())
            return strDoors;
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

    // --- Every controller dialog (everySaveWholeOrNot) ----------------------------

    // The dialogs of one run, on fake pages.
    struct Dialogs
    {
        FakePageHost* pDoorPage = new FakePageHost;
        FakePageHost* pModePage = new FakePageHost;
        FakePageHost* pZonePage = new FakePageHost;
        FakePageHost* pNetPage = new FakePageHost;
        FakePageHost* pFirstPage = new FakePageHost;
        QList<FakePageHost*> childPages;  // the door page of the adding, the area editor
        std::unique_ptr<CDevDoorParameter> pDoor;
        std::unique_ptr<CDevOpenMode> pMode;
        std::unique_ptr<CDevNetConfig> pNet;
        std::unique_ptr<CManualAdd> pAdd;
        int nDoorOpen = -1;
        int nModeOpen = -1;
        DEVICE modeDevice;
        // The adding or change the door page holds, as typed.
        bool bPendingChange = false;
        int nPendingCode = 0;
        QString strPendingMemo;
        QString strPendingDoor;
        // The tree the area page holds (names, ids, tids), and what it stores.
        QList<QStringList> pendingTree;
        QMap<QString, QPair<QString, QString>> pendingAreas;
        // An area save took since the last comparison, and the areas its
        // editor and the door page must offer since.
        bool bAreasSaved = false;
        QMap<QString, QPair<QString, QString>> editorAreas;
        // The time groups the door-parameter dialog lists: slot to the store
        // it was listed at.
        QMap<int, qint64> doorListed;
        // The version of its controller each dialog that stores one read
        // (at its opening, or again after its last save).
        qint64 nDoorRead = -1, nNetRead = -1, nChangeRead = -1;

        CManualAddNext* Next() const { return pAdd->GetNextPage(); }
        CAreaManager* Areas() const { return Next()->GetAreaManager(); }
    };

    // The emulator's controller 1 at the address and with the password the
    // test starts from, whatever a run left.
    QString NetControllerHome()
    {
        const QString strHome = m_pEmulator->Address(1);
        const QString strPwd = QString::fromLatin1(m_pEmulator->Password());
        const QJsonObject state = m_pEmulator->Dump(1);
        const QJsonObject network = state.value("configs").toObject().value("Network").toObject().value("-1").toObject();
        const QString strAt = network.value("ipAddress").toString(strHome);
        const bool bHomeMask = network.value("subnetMask").toString("255.0.0.0") == "255.0.0.0";
        for (const QString& strTried : {strPwd, Whole::kSecondPwd}) {
            DeviceOper oper;
            DEVICE device = MakeDevice(9, strAt, 1, strTried, m_pEmulator->Port());
            oper.SetDeviceInfo(&device);
            if (oper.LoginDevice(false) <= 0)
                continue;
            if (strAt == strHome && strTried == strPwd && bHomeMask)
                return QString();
            if (strTried != strPwd && !oper.ModifyDevicePassword("admin", strTried, strPwd).isEmpty())
                return "the controller's password was not set back";
            if (!oper.SetNetworkCfg(strHome, "255.0.0.0", "127.0.0.1").isEmpty())
                return "the controller's address was not set back";
            oper.RebootDevice();
            oper.LogoutDevice();
            return QTest::qWaitFor([&] { return CanLogIn(strHome, strPwd); }, 20000)
                       ? QString()
                       : "the controller did not come back home";
        }
        return "the network controller answers neither password at " + strAt;
    }

    bool CanLogIn(const QString& strIP, const QString& strPwd)
    {
        DeviceOper oper;
        DEVICE device = MakeDevice(9, strIP, 1, strPwd, m_pEmulator->Port());
        oper.SetDeviceInfo(&device);
        return oper.LoginDevice(false) > 0;
    }

    // A fresh start of everySaveWholeOrNot.
    QString ResetAll(FakeMainWindow& main, Whole::Model& model)
    {
        using namespace Whole;
        CDataBase* pDb = CDataBase::GetInstance();
        m_pEmulator->Command(EmulatorCommand("failOps", 0, {{"ops", QJsonArray()}}));
        m_pEmulator->Command(EmulatorCommand("failOps", 1, {{"ops", QJsonArray()}}));
        QString strError = NetControllerHome();
        if (strError.isEmpty())
            strError = m_db.Clear({"ACM_DEV_DOOR", "ACM_DEV_CONTROL", "ACM_COMBOCARD_GROUP", "ACM_AREAR"});
        if (!strError.isEmpty())
            return strError;
        model = Model();
        main = FakeMainWindow();
        // The dialogs keep no pointer into the cache across a save, but a
        // cache that never moves keeps a fault of that kind from hiding.
        main.devices.reserve(64);
        strError = ResetDoorController();
        if (!strError.isEmpty())
            return strError;
        model.holdOn.fill(2000);
        model.holdStored.fill(2000);
        model.methodOn.fill(4);
        for (auto* pGroups : {&model.openOn, &model.holidayOn, &model.openStored, &model.holidayStored})
            pGroups->fill(Whole::kNoGroup);
        // Time groups 1 to 3 named, the other slots free; the window lists them as stored.
        strError = m_db.Clear({"ACM_TIME_GROUP", "ACM_TIME"});
        if (!strError.isEmpty())
            return strError;
        if (pDb->GetNewTimeGroupNo() != 1)
            return "no time-group slots: " + pDb->GetLastError();
        for (int nSlot = 1; nSlot <= kGroupSlots; ++nSlot) {
            TIME_GROUP group;
            group.GROUP_NUMBNER = nSlot;
            group.GROUP_NAME = QString("Group %1").arg(nSlot);
            if (!pDb->ModifyTimeGroup(group) || !pDb->GetTimeGroup(nSlot, &group))
                return "no time group: " + pDb->GetLastError();
            main.timeGroups.push_back(group);
        }

        DEVICE doors = EmulatedDevice(*m_pEmulator, 0, kDoorController, kDoors);
        for (DEVICE_DOOR& door : doors.doors) {
            door.LOCK_HOLD_DURATION = 2000;
            door.CFG_VALUE1 = 2000;
        }
        DEVICE net = EmulatedDevice(*m_pEmulator, 1, kNetController, 1);
        net.SUBNET_MASK = "255.0.0.0";
        net.GATEWAY = "127.0.0.1";
        model.strIp = model.strIpOn = net.DEVICE_IP;
        model.strMask = model.strMaskOn = net.SUBNET_MASK;
        model.strPwd = model.strPwdOn = net.DEVICE_LOGIN_PWD;
        DEVICE plain = MakeDevice(kPlainController, NowhereAddress(3), 2);
        plain.DEVICE_Type = 2;
        plain.SUBNET_MASK = "255.0.0.0";
        model.strMask3 = plain.SUBNET_MASK;
        model.strSecondDoor3 = plain.doors[1].DOOR_NAME;
        for (const DEVICE& device : {doors, net, plain}) {
            if (!pDb->AddDevice(device))
                return "the controller was not stored: " + pDb->GetLastError();
            main.devices.push_back(device);
            main.RegisterWithManager(device);
            model.memo[device.DEVICE_CODE] = device.DEVICE_Memo;
            model.firstDoor[device.DEVICE_CODE] = device.doors[0].DOOR_NAME;
        }
        // The window's addresses are its own: the manual adding's are not taken.
        main.bIPsOfDevicesTaken = false;
        for (const AREA& area : {AREA{"a1", "a1", "a1", "Site", QString()},
                                 AREA{"h1", "a1\\h1", "a1\\h1", "Site\\Hall 1", QString()}}) {
            if (!pDb->AddArea(area))
                return "no area: " + pDb->GetLastError();
            model.areas.insert(area.AREAR_ID, {area.AREAR_TID, area.FULL_NAME});
        }
        return QString();
    }

    static void MakeDialogs(Dialogs& d, FakeMainWindow& main, FakePrompts& prompts)
    {
        d.pDoor = std::make_unique<CDevDoorParameter>(nullptr, &main, &prompts, d.pDoorPage);
        d.pMode = std::make_unique<CDevOpenMode>(nullptr, &main, &prompts, d.pModePage, d.pZonePage);
        d.pNet = std::make_unique<CDevNetConfig>(nullptr, &main, &prompts, d.pNetPage);
        d.pNet->SetRestartPauseMs(250);
        d.pAdd = std::make_unique<CManualAdd>(nullptr, &main, &prompts, d.pFirstPage, [&d] {
            auto* pHost = new FakePageHost;
            d.childPages << pHost;
            return pHost;
        });
        QCoreApplication::processEvents();
        for (FakePageHost* pHost : {d.pDoorPage, d.pModePage, d.pZonePage, d.pNetPage, d.pFirstPage})
            pHost->finishLoad(true);
        for (FakePageHost* pHost : d.childPages)
            pHost->finishLoad(true);
    }

    static QList<Whole::Save> GenerateSaves(quint64 nSeed, int nCount)
    {
        using namespace Whole;
        QRandomGenerator random(nSeed);
        // Drawn apart, so that a seed's other draws stay what they were.
        QRandomGenerator reads(nSeed ^ 0x7eadbac4ULL);
        QRandomGenerator groups(nSeed ^ 0x9e0c5c4edULL);
        const QList<CDataBase::StatementFault> readFaults{CDataBase::StatementFault::Refusal,
                                                          CDataBase::StatementFault::LockWait};
        QList<Save> saves;
        for (int i = 0; i < nCount; ++i) {
            Save save;
            // A read that fails on a lost connection, or as a deadlock's
            // victim, is made again at once: it fails twice only in the other
            // ways.
            save.bReadBackFails = reads.bounded(3) == 0;
            save.readFault = readFaults.at(reads.bounded(int(readFaults.size())));
            save.nOpenGroup = groups.bounded(kGroupSlots + 1);
            save.nHolidayGroup = groups.bounded(kGroupSlots + 1);
            save.groupMeanwhile = GroupMeanwhile(std::max(0, int(groups.bounded(6)) - 2));
            save.nGroupTouched = 1 + groups.bounded(kGroupSlots);
            save.dialog = Dialog(random.bounded(int(DialogCount)));
            save.trouble = Trouble(random.bounded(int(TroubleCount)));
            save.bAgain = random.bounded(2) == 0;
            // Up to the longest save's statements (the tree's, with its read
            // back); a save with fewer runs clean.
            save.nStatement = 1 + random.bounded(12);
            save.fault = FaultKinds().at(random.bounded(FaultKinds().size()));
            save.nDoor = random.bounded(kDoors);
            save.nValue = random.bounded(40);
            save.nValue2 = random.bounded(3);
            saves << save;
        }
        return saves;
    }

    // Runs the saves from a fresh start; the first broken promise, "" when none.
    QString RunSaves(const QList<Whole::Save>& saves)
    {
        using namespace Whole;
        FakeMainWindow main;
        FakePrompts prompts;
        Model model;
        QString strError = ResetAll(main, model);
        if (!strError.isEmpty())
            return "set-up: " + strError;
        Dialogs d;
        MakeDialogs(d, main, prompts);
        for (int i = 0; i < saves.size(); ++i) {
            strError = RunSave(saves[i], i, main, prompts, model, d);
            if (strError.isEmpty())
                strError = CompareAll(main, model, d);
            if (!strError.isEmpty())
                return QString("save %1: %2").arg(i + 1).arg(strError);
        }
        return QString();
    }

    // The remark and first door name of a controller edited elsewhere, as the
    // window stores and caches such an edit.
    static QString EditElsewhere(FakeMainWindow& main, Whole::Model& model, int nCode, int nStep)
    {
        CDataBase* pDb = CDataBase::GetInstance();
        DEVICE edited;
        if (pDb->ReadStoredDevice(nCode, &edited) != CDataBase::RowRead::Read)
            return "no stored controller to edit: " + pDb->GetLastError();
        edited.DEVICE_Memo = QString("Edited by save %1").arg(nStep + 1);
        edited.doors.at(0).DOOR_NAME = QString("Renamed by save %1").arg(nStep + 1);
        if (!pDb->ModifyDevice(edited))
            return "the edit meanwhile was refused: " + pDb->GetLastError();
        if (!main.ReloadDeviceRecord(nCode))
            return "the window did not read the edited controller: " + pDb->GetLastError();
        model.memo[nCode] = edited.DEVICE_Memo;
        model.firstDoor[nCode] = edited.doors.at(0).DOOR_NAME;
        return QString();
    }

    // The version a controller is stored at.
    qint64 StoredVersion(int nCode)
    {
        return m_db->AdminValue(QString("SELECT ROW_VERSION FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = %1").arg(nCode))
            .toLongLong();
    }

    // What a page received since it was last cleared, calls of the working
    // note aside.
    static QStringList SentSince(const FakePageHost* pPage)
    {
        QStringList sent = pPage->receivedText();
        sent.removeIf([](const QString& strCall) { return strCall.startsWith("setWorking"); });
        return sent;
    }

    // Opens a door dialog on a door, unless the press goes again to the one a
    // refusal left open on it; "" once it stands open on the door.
    template <class Dialog>
    static QString OpenOnDoor(Dialog& dialog, bool bAgain, int nDoor, int* pnOpen, FakePrompts& prompts,
                              const std::function<bool()>& open)
    {
        if (bAgain && dialog.isVisible() && *pnOpen == nDoor)
            return QString();
        dialog.close();
        if (!open())
            return "the dialog did not open";
        dialog.show();
        if (!CallsEnded(dialog) || !dialog.isVisible())
            return "the dialog did not read its door: " + prompts.texts().join(" / ");
        *pnOpen = nDoor;
        return QString();
    }

    // Time group nSlot as stored: the store of its slot and its name; the
    // store -2, which no listing holds, when the slot is free.
    QPair<qint64, QString> StoredGroup(int nSlot)
    {
        const QString strRow = m_db->AdminValue(
            QString("SELECT IF(CHAR_LENGTH(GROUP_NAME) = 0, '-2|', CONCAT(SYNC_VERSION, '|', GROUP_NAME)) FROM "
                    "ACM_TIME_GROUP WHERE GROUP_NUMBNER = %1")
                .arg(nSlot));
        if (strRow.isEmpty())
            return {-2, QString()};
        return {strRow.section('|', 0, 0).toLongLong(), strRow.section('|', 1)};
    }

    // Another operator's client changes time group nSlot, or deletes it and
    // gives its slot to a group of its own; the window is not told.
    QString TouchGroup(int nSlot, bool bGiveAgain, int nStep)
    {
        CDataBase* pDb = CDataBase::GetInstance();
        if (bGiveAgain && !pDb->DeleteTimeGroup(nSlot))
            return "the other client's delete: " + pDb->GetLastError();
        TIME_GROUP group;
        group.GROUP_NUMBNER = nSlot;
        group.GROUP_NAME = QString("Theirs %1").arg(nStep + 1);
        return pDb->ModifyTimeGroup(group) ? QString() : "the other client's store: " + pDb->GetLastError();
    }

    // The door page's time-group list as last made: slot to name.
    static QMap<int, QString> ListedOnPage(const FakePageHost* pPage)
    {
        QMap<int, QString> listed;
        for (const PageHost::Message& message : pPage->received()) {
            if (message.strName == "ClearTimeGroupToList")
                listed.clear();
            else if (message.strName == "AddTimeGroupInfoToList")
                listed.insert(message.args.value(0).toInt(), message.args.value(1).toString());
        }
        return listed;
    }

    // The door dialog's page and the window list the time groups of the
    // slots given as stored (a free slot not at all); the dialog lists them
    // at their stores now. "" or what differs.
    QString ListedAsStored(const QList<int>& slotNumbers, FakeMainWindow& main, Dialogs& d)
    {
        const QMap<int, QString> onPage = ListedOnPage(d.pDoorPage);
        for (const int nSlot : slotNumbers) {
            const auto [nStore, strName] = StoredGroup(nSlot);
            if (onPage.value(nSlot) != strName)
                return QString("the door dialog lists time group %1 as \"%2\", not as stored \"%3\"")
                    .arg(nSlot)
                    .arg(onPage.value(nSlot), strName);
            const TIME_GROUP* pCached = main.FindTimeGroup(nSlot);
            if ((pCached ? pCached->GROUP_NAME : QString()) != strName)
                return QString("the window lists time group %1 as \"%2\", not as stored \"%3\"")
                    .arg(nSlot)
                    .arg(pCached ? pCached->GROUP_NAME : QString(), strName);
            if (nStore == -2)
                d.doorListed.remove(nSlot);
            else
                d.doorListed[nSlot] = nStore;
        }
        return QString();
    }

    // One save from the model's state; checks what the operator reads and
    // where the dialog stands, and moves the model on. "" when all held.
    QString RunSave(const Whole::Save& save, int nStep, FakeMainWindow& main, FakePrompts& prompts,
                    Whole::Model& model, Dialogs& d)
    {
        using namespace Whole;
        CDataBase* pDb = CDataBase::GetInstance();
        Trouble trouble = save.trouble;
        // What the press is, once its dialog is open: returns when the call ended.
        std::function<void()> press;
        // The dialog and the pages that must stay as they were after a trouble.
        QWidget* pDialog = nullptr;
        QList<FakePageHost*> pages;
        // Held answers of this controller while another edit is made.
        int nController = -1;
        // What took, when it took, and whether the save speaks when it took.
        std::function<void()> took;
        bool bSpeaksWhenTaken = true;
        QString strOkText;
        int nOkType = MESSAGEBOX_OK;
        // The read back after the store failing twice, when set.
        std::optional<CDataBase::StatementFault> readBack;
        // What the message names when the controller or the database refused,
        // and whether the controller refuses in any case (a wrong login).
        QString strControllerError;
        QStringList dbTexts{Tr("DB OPERATOR error:")};
        bool bRefusedAnyway = false;
        // Another edit of the controller the dialog read came between its
        // read and its store: the save is refused with the other-operator
        // text.
        bool bOvertaken = false;
        bool bControllerWork = true;
        QString strError;
        // The time groups a door-parameter save names, and whether one of
        // them is no longer as the dialog listed it at the press.
        QList<int> namedGroups;
        bool bGroupStale = false;
        // The door dialogs: the door controller's, and a database refusal
        // puts the door back.
        const auto doorDialog = [&](QWidget* pDoorDialog, FakePageHost* pPage, const char* pOk, const char* pRefused) {
            pDialog = pDoorDialog;
            pages = {pPage};
            nController = 0;
            strOkText = Tr(pOk);
            strControllerError = Tr(pRefused);
            dbTexts << Tr("The door keeps the settings it had.");
        };

        switch (save.dialog) {
        case DoorParameters: {
            const int nDoor = save.nDoor;
            const int nOpen = save.nOpenGroup == 0 ? kNoGroup : save.nOpenGroup;
            const int nHoliday = save.nHolidayGroup == 0 ? kNoGroup : save.nHolidayGroup;
            for (const int nGroup : {nOpen, nHoliday})
                if (nGroup != kNoGroup && !namedGroups.contains(nGroup))
                    namedGroups << nGroup;
            // The door's schedules as the controller holds them.
            QList<int> heldGroups;
            for (const int nGroup : {model.openOn[size_t(nDoor)], model.holidayOn[size_t(nDoor)]})
                if (nGroup != kNoGroup && !heldGroups.contains(nGroup))
                    heldGroups << nGroup;
            if (save.groupMeanwhile == GroupChangedBeforeOpening) {
                const int nSlot = heldGroups.isEmpty() ? save.nGroupTouched : heldGroups.first();
                strError = TouchGroup(nSlot, nStep % 2 == 1, nStep);
                if (!strError.isEmpty())
                    return strError;
            }
            // The window hands the dialog its time groups at every opening.
            const bool bOpens = !(save.bAgain && d.pDoor->isVisible() && d.nDoorOpen == nDoor);
            if (bOpens) {
                d.pDoor->InitTimeGroupList(main.timeGroups);
                d.doorListed.clear();
                for (const TIME_GROUP& group : main.timeGroups)
                    d.doorListed.insert(group.GROUP_NUMBNER, group.nSyncVersion);
            }
            strError = OpenOnDoor(*d.pDoor, save.bAgain, nDoor, &d.nDoorOpen, prompts, [&] {
                return d.pDoor->OpenDoorParameter(main.FindDeviceByID(QString::number(kDoorController)),
                                                  QString::number(nDoor));
            });
            if (!strError.isEmpty())
                return "door parameters: " + strError;
            if (bOpens)
                d.nDoorRead = StoredVersion(kDoorController);
            // The door's schedules are shown under the names their slots hold.
            if (bOpens) {
                for (const int nGroup : heldGroups)
                    if (StoredGroup(nGroup).first != d.doorListed.value(nGroup, -1)) {
                        ++m_nStaleOpenings;
                        break;
                    }
                strError = ListedAsStored(heldGroups, main, d);
            }
            if (!strError.isEmpty())
                return "door parameters, opened: " + strError;
            if (save.groupMeanwhile == GroupChanged || save.groupMeanwhile == GroupGivenAgain) {
                strError = TouchGroup(namedGroups.isEmpty() ? save.nGroupTouched : namedGroups.first(),
                                      save.groupMeanwhile == GroupGivenAgain, nStep);
                if (!strError.isEmpty())
                    return strError;
            }
            for (const int nGroup : namedGroups)
                bGroupStale = bGroupStale || d.doorListed.value(nGroup, -1) != StoredGroup(nGroup).first;
            m_nStaleGroupSaves += bGroupStale ? 1 : 0;
            int nHold = 1000 + 250 * save.nValue;
            if (nHold == model.holdStored[size_t(nDoor)])
                nHold += 250;
            const int nState = save.nValue2;
            press = [&d, nHold, nState, nOpen, nHoliday] {
                d.pDoor->OnAddCDevDoorParameter(
                    {nState, 0, nHold, 30, nOpen, nHoliday, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0});
            };
            took = [&model, nDoor, nHold, nState, nOpen, nHoliday] {
                model.holdOn[size_t(nDoor)] = model.holdStored[size_t(nDoor)] = nHold;
                model.stateOn[size_t(nDoor)] = model.stateStored[size_t(nDoor)] = nState;
                model.openOn[size_t(nDoor)] = model.openStored[size_t(nDoor)] = nOpen;
                model.holidayOn[size_t(nDoor)] = model.holidayStored[size_t(nDoor)] = nHoliday;
            };
            doorDialog(d.pDoor.get(), d.pDoorPage, "DoorParameter set ok!", "DoorParameter set error!");
            break;
        }
        case OpenModes: {
            const int nDoor = save.nDoor;
            strError = OpenOnDoor(*d.pMode, save.bAgain, nDoor, &d.nModeOpen, prompts, [&] {
                // The dialog works on a copy of the controller, as the window's.
                d.modeDevice = *main.FindDeviceByID(QString::number(kDoorController));
                return d.pMode->OpenDevOpenMode(&d.modeDevice, QString::number(nDoor));
            });
            if (!strError.isEmpty())
                return "open mode: " + strError;
            int nMethod = kMethods[save.nValue % 3];
            if (nMethod == model.methodOn[size_t(nDoor)])
                nMethod = kMethods[(save.nValue + 1) % 3];
            press = [&d, nMethod] { d.pMode->OnAddCDevOpenMode({nMethod}); };
            took = [&model, nDoor, nMethod] {
                model.methodOn[size_t(nDoor)] = nMethod;
                model.groupStored[size_t(nDoor)] = model.groupTold[size_t(nDoor)] = nMethod == kMultiCard ? 1 : 0;
            };
            doorDialog(d.pMode.get(), d.pModePage, "OpenMode set ok!", "OpenMode set error!");
            break;
        }
        case Network: {
            if (!(save.bAgain && d.pNet->isVisible())) {
                d.pNet->close();
                if (!d.pNet->OpenDevNetConfig(main.GetDeviceByID(kNetController), true))
                    return "the network dialog did not open";
                d.pNet->show();
                d.nNetRead = StoredVersion(kNetController);
            }
            const QString strHome = m_pEmulator->Address(1);
            const QString strAway = m_pEmulator->Address(6);
            const QString strFirstPwd = QString::fromLatin1(m_pEmulator->Password());
            QString strIP;
            QString strMask = model.strMask;
            QString strLoginPwd = model.strPwd;
            QString strNewPwd;
            const NetworkChange change = NetworkChange(save.nValue % NetworkChangeCount);
            switch (change) {
            case NewAddress: strIP = model.strIp == strHome ? strAway : strHome; break;
            case NewMask: strMask = model.strMask == "255.0.0.0" ? "255.255.0.0" : "255.0.0.0"; break;
            case NewPassword: strNewPwd = model.strPwd == strFirstPwd ? kSecondPwd : strFirstPwd; break;
            case LoginPassword: strLoginPwd = model.strPwd == model.strPwdOn ? kStalePwd : model.strPwdOn; break;
            default: break;
            }
            const QVariantList page{strIP, strMask, "127.0.0.1", strLoginPwd, strNewPwd};
            press = [&d, page] { d.pNet->OnDevConfig(page); };
            took = [&model, change, strIP, strMask, strLoginPwd, strNewPwd] {
                switch (change) {
                case NewAddress: model.strIp = model.strIpOn = strIP; break;
                case NewMask: model.strMask = model.strMaskOn = strMask; break;
                case NewPassword: model.strPwd = model.strPwdOn = strNewPwd; break;
                case LoginPassword: model.strPwd = strLoginPwd; break;
                default: break;
                }
            };
            pDialog = d.pNet.get();
            pages = {d.pNetPage};
            bControllerWork = change != LoginPassword;
            bSpeaksWhenTaken = bControllerWork;
            nController = bControllerWork ? 1 : -1;
            strOkText = Tr(change == NewPassword ? "PASSWORD WORK SET OK!" : "NET WORK SET OK!");
            strControllerError = Tr(change == NewPassword ? "PASSWORD SET ERROR!" : "NET WORK SET ERROR!");

            // A client that logs in with a password the controller does not
            // have changes nothing on it.
            bRefusedAnyway = bControllerWork && model.strPwd != model.strPwdOn;
            break;
        }
        case ManualAdding:
        case ManualChange: {
            const bool bChange = save.dialog == ManualChange;
            const bool bAgain = save.bAgain && d.Next()->isVisible() && d.bPendingChange == bChange;
            if (!bAgain) {
                d.Next()->close();
                QVariantMap values{{"selected", Tr("two two")}, {"DevSNEdit", QString("SN-%1").arg(nStep)},
                                   {"DevPortEdit", "37777"}, {"DevUserEdit", "admin"}, {"DevPWDEdit", "pw"}};
                if (bChange) {
                    const DEVICE* pPlain = main.FindDeviceByID(QString::number(kPlainController));
                    d.pAdd->OpenModifyDevice(*pPlain);
                    d.nChangeRead = StoredVersion(kPlainController);
                    d.nPendingCode = kPlainController;
                    values.insert("DevIPEdit", pPlain->DEVICE_IP);
                } else {
                    d.nPendingCode = model.nNextCode++;
                    d.pAdd->OpenAddDevice(d.nPendingCode, QString());
                    values.insert("DevIPEdit", QString("127.8.0.%1").arg(d.nPendingCode));
                }
                d.strPendingMemo = QString("Memo of save %1").arg(nStep + 1);
                d.strPendingDoor = QString("Door B of save %1").arg(nStep + 1);
                values.insert("ControllerSNEdit", QString::number(d.nPendingCode));
                values.insert("RemarksEdit", d.strPendingMemo);
                d.pAdd->show();
                if (!d.pFirstPage->playPageCall("OnClickNext", {values}) || !d.Next()->isVisible())
                    return "the door page of the adding did not open: " + prompts.texts().join(" / ");
                d.bPendingChange = bChange;
            }
            const int nCode = d.nPendingCode;
            const QString strFirstDoor = bChange ? model.firstDoor[kPlainController] : QString("Door A");
            const QVariantList doors{1, strFirstDoor, 0, 5, "", 1, d.strPendingDoor, 0, 5, ""};
            FakePageHost* pNextPage = d.childPages.value(0);
            press = [pNextPage, doors] { pNextPage->playPageCall("OnAddDev", {"2", doors, QVariantList(12, 0), false}); };
            const QString strMemo = d.strPendingMemo;
            const QString strDoor = d.strPendingDoor;
            took = [&model, bChange, nCode, strMemo, strDoor] {
                if (!bChange) {
                    model.added << nCode;
                    model.memo[nCode] = strMemo;
                    model.firstDoor[nCode] = "Door A";
                    return;
                }
                model.memo[nCode] = strMemo;
                model.strSecondDoor3 = strDoor;
            };
            pDialog = d.Next();
            pages = {d.pFirstPage, pNextPage};
            bSpeaksWhenTaken = false;
            bControllerWork = false;
            if (trouble == SlowAndEdited && !bChange && !model.taken.contains(nCode)) {
                // Another client takes the number meanwhile.
                const QString strTaken = m_db->AdminExec(
                    QString("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP) VALUES (%1, '127.7.0.1')").arg(nCode));
                if (!strTaken.isEmpty())
                    return strTaken;
                model.taken << nCode;
            } else if (trouble == SlowAndEdited) {
                // The network dialog changed the mask meanwhile: the change
                // that read the controller before is refused.
                DEVICE changed;
                if (pDb->ReadStoredDevice(kPlainController, &changed) != CDataBase::RowRead::Read)
                    return "the controller to change the mask of was not read: " + pDb->GetLastError();
                changed.SUBNET_MASK = QString("255.255.%1.0").arg(nStep);
                if (!pDb->ModifyDeviceNetwork(changed, true, false))
                    return "the mask meanwhile was refused: " + pDb->GetLastError();
                if (!main.ReloadDeviceRecord(kPlainController))
                    return "the window did not read the controller again: " + pDb->GetLastError();
                model.strMask3 = changed.SUBNET_MASK;
                bOvertaken = bChange;
            }
            bRefusedAnyway = !bChange && model.taken.contains(nCode);
            break;
        }
        case AreaTree: {
            CAreaManager* pAreas = d.Areas();
            if (trouble == SlowAndEdited) {
                // Another client adds an area meanwhile.
                const AREA other{QString("o%1").arg(nStep), QString("a1\\o%1").arg(nStep),
                                 QString("a1\\o%1").arg(nStep), QString("Site\\Other %1").arg(nStep), QString()};
                if (!pDb->AddArea(other))
                    return "the area meanwhile was refused: " + pDb->GetLastError();
                model.areas.insert(other.AREAR_ID, {other.AREAR_TID, other.FULL_NAME});
            }
            if (!(save.bAgain && pAreas->isVisible() && !d.pendingTree.isEmpty())) {
                // The page shows the editor's tree, with one edit.
                std::vector<AREA> shown = pAreas->GetAreaList();
                std::vector<size_t> leaves;
                for (size_t n = 0; n < shown.size(); ++n)
                    if (shown[n].AREAR_ID != "a1")
                        leaves.push_back(n);
                TreeEdit edit = TreeEdit(save.nValue % TreeEditCount);
                if (leaves.empty())
                    edit = Add;
                QStringList names, ids, tids;
                QMap<QString, QPair<QString, QString>> after;
                for (size_t n = 0; n < shown.size(); ++n) {
                    const AREA& area = shown[n];
                    const bool bPicked = !leaves.empty() && n == leaves[size_t(save.nValue2) % leaves.size()];
                    if (bPicked && edit == Delete)
                        continue;
                    const QString strFull = bPicked && edit == Rename ? QString("Site\\Hall r%1").arg(nStep)
                                                                        : area.FULL_NAME;
                    names << strFull;
                    ids << area.AREAR_TID;
                    tids << area.AREAR_TID;
                    after.insert(area.AREAR_ID, {area.AREAR_TID, strFull});
                }
                if (edit == Add) {
                    names << QString("Site\\Hall n%1").arg(nStep);
                    ids << QString("a1\\n%1").arg(nStep);
                    tids << "a1\\add";
                    after.insert(QString("n%1").arg(nStep), {ids.last(), names.last()});
                }
                d.pendingTree = {names, ids, tids};
                d.pendingAreas = after;
                pAreas->show();
            }
            // What the tree stores: the page's tree, and what the editor did
            // not know of stays.
            QMap<QString, QPair<QString, QString>> expected = d.pendingAreas;
            for (auto it = model.areas.cbegin(); it != model.areas.cend(); ++it) {
                const bool bKnown = std::any_of(pAreas->GetAreaList().cbegin(), pAreas->GetAreaList().cend(),
                                                [&](const AREA& area) { return area.AREAR_ID == it.key(); });
                if (!bKnown)
                    expected.insert(it.key(), it.value());
            }
            const QList<QStringList> tree = d.pendingTree;
            press = [pAreas, tree] {
                QVariantList names, ids, tids;
                for (const QString& strText : tree[0])
                    names << strText;
                for (const QString& strText : tree[1])
                    ids << strText;
                for (const QString& strText : tree[2])
                    tids << strText;
                pAreas->OnBtnAreaOk(names, ids, tids, QString::number(names.size()));
            };
            const bool bReadBackFails = save.bReadBackFails && trouble == NoTrouble;
            took = [&model, &d, expected, bReadBackFails] {
                model.areas = expected;
                // A read back that failed leaves the editor with the tree as
                // the page sent it, stored: what it did not know stays unknown.
                d.editorAreas = bReadBackFails ? d.pendingAreas : expected;
                d.pendingTree.clear();
                d.bAreasSaved = true;
            };
            pDialog = pAreas;
            pages = {d.childPages.value(0), d.childPages.value(1)};
            bSpeaksWhenTaken = bReadBackFails;
            if (bReadBackFails) {
                strOkText = Tr("The areas are stored, but they could not be read again: ");
                nOkType = MESSAGEBOX_ALARM;
                readBack = save.readFault;
            }
            bControllerWork = false;
            break;
        }
        default:
            return "no such dialog";
        }

        // The trouble the save meets.
        if (!bControllerWork && trouble == ControllerFails)
            trouble = NoTrouble;
        if (trouble == ControllerFails)
            m_pEmulator->Command(EmulatorCommand("failOps", nController,
                                                 {{"ops", QJsonArray{"setConfig", "changePassword"}}, {"after", 0}}));
        prompts.boxes.clear();
        main.calls.clear();
        for (FakePageHost* pPage : pages)
            pPage->clearReceived();
        if (trouble == DatabaseFails) {
            // Whichever thread stores: the dialog's call or the window's. The
            // door-parameter dialog stores on its call; on the window's thread
            // it only reads the time groups it lists again.
            if (save.dialog != DoorParameters)
                pDb->ArmStatementFault(save.nStatement, save.fault);
            pDb->ArmStatementFaultElsewhere(save.nStatement, save.fault);
        }
        if (readBack)
            pDb->ArmStatementFault(1, *readBack, 2, QStringLiteral("SELECT AREAR_ID"));
        // A dialog whose controller was stored since it read it (another
        // save's edit meanwhile) is refused before it calls the controller.
        const auto stale = [&] {
            switch (save.dialog) {
            case DoorParameters: return StoredVersion(kDoorController) != d.nDoorRead;
            case Network: return StoredVersion(kNetController) != d.nNetRead;
            case ManualChange: return StoredVersion(kPlainController) != d.nChangeRead;
            default: return false;
            }
        };
        const bool bStale = stale();
        const auto tookOrReread = [&] {
            if (save.dialog == DoorParameters)
                d.nDoorRead = StoredVersion(kDoorController);
            else if (save.dialog == Network)
                d.nNetRead = StoredVersion(kNetController);
            else if (save.dialog == ManualChange)
                d.nChangeRead = StoredVersion(kPlainController);
        };
        bOvertaken = bOvertaken || bStale;
        if (trouble == SlowAndEdited && (save.dialog == DoorParameters || save.dialog == Network))
            bOvertaken = true;
        if (trouble == SlowAndEdited && nController >= 0 && !bStale) {
            // The press returns while the controller holds its answer.
            HeldAnswers held(*m_pEmulator, nController);
            press();
            if (!QTest::qWaitFor([&held] { return held.Count() > 0; }, 20000))
                return "the controller was never called";
            strError = EditElsewhere(main, model, nController == 0 ? kDoorController : kNetController, nStep);
            // What the window heard of that edit is not the save's.
            main.calls.clear();
            held.Release();
            if (!strError.isEmpty())
                return strError;
        } else {
            if (trouble == SlowAndEdited && (save.dialog == Network || nController >= 0))
                strError = EditElsewhere(main, model, nController == 0 ? kDoorController : kNetController, nStep);
            if (!strError.isEmpty())
                return strError;
            main.calls.clear();
            press();
        }
        const bool bEnded = CallsEnded(*d.pDoor) && CallsEnded(*d.pMode) && CallsEnded(*d.pNet);
        bool bFired = false;
        if (trouble == DatabaseFails) {
            bFired = std::max(pDb->StatementsSinceArmed(), pDb->StatementsSinceArmedElsewhere()) >= save.nStatement;
            pDb->DisarmStatementFault();
            pDb->DisarmStatementFaultElsewhere();
        }
        if (readBack) {
            const int nReads = pDb->StatementsSinceArmed();
            pDb->DisarmStatementFault();
            if (nReads != 2)
                return QString("the read back after the store ran %1 times, not twice").arg(nReads);
        }
        if (trouble == ControllerFails)
            m_pEmulator->Command(EmulatorCommand("failOps", nController, {{"ops", QJsonArray()}}));
        if (!bEnded)
            return "a dialog's call did not end";

        // What the operator read, and what it says.
        const QString strTold = prompts.texts().join(" / ");
        const bool bTaken = pDialog->isHidden();
        const bool bRefusedByController = trouble == ControllerFails || bRefusedAnyway;
        QStringList named;
        for (const int nGroup : namedGroups)
            named << QString::number(nGroup);
        if (bTaken && bOvertaken)
            return "the save took after another edit of its controller since the dialog read it; told: " + strTold;
        if (bTaken && bGroupStale)
            return QString("the door was written with time group %1, which another client changed after the dialog "
                           "listed it; told: %2")
                .arg(named.join(", "), strTold);
        if (bTaken) {
            // A closed dialog after an error is a refusal that lost what was
            // typed, whatever the database then holds.
            const bool bToldError =
                std::any_of(prompts.boxes.cbegin(), prompts.boxes.cend(),
                            [](const FakePrompts::Box& box) { return box.nType == MESSAGEBOX_ALARM; });
            if (bRefusedByController || (bToldError && nOkType != MESSAGEBOX_ALARM))
                return "the dialog closed after a refusal, losing what was typed; told: " + strTold;
            if (prompts.boxes.size() != (bSpeaksWhenTaken ? 1 : 0))
                return QString("%1 messages on a save that took: %2").arg(prompts.boxes.size()).arg(strTold);
            if (bSpeaksWhenTaken
                && (!prompts.boxes[0].strText.contains(strOkText) || prompts.boxes[0].nType != nOkType))
                return "a save that took told: " + strTold;
            took();
            tookOrReread();
            // The window heard of the group the controller took.
            if (save.dialog == OpenModes) {
                const int nEnable = model.groupTold[size_t(save.nDoor)];
                const QString strCall = QString("SetMuchCardOpenDoorStatus(%1|%2, %3)")
                                            .arg(save.nDoor)
                                            .arg(kDoorController)
                                            .arg(nEnable != 0 ? "true" : "false");
                if (!main.calls.contains(strCall))
                    return "the window was not told " + strCall;
            }
            return QString();
        }
        // Refused: said once, by what refused; the dialog open with nothing
        // sent over what was typed; the window told nothing. A time group
        // named that is no longer as listed is refused before anything is
        // written (unless a failing statement came first), and the dialog
        // lists the groups named as they are stored now.
        if (!bRefusedByController && !bFired && !bGroupStale && !bOvertaken)
            return "a save nothing refused was refused; told: " + strTold;
        if (prompts.boxes.size() != 1 || prompts.boxes[0].nType != 0)
            return QString("%1 messages on a refused save: %2").arg(prompts.boxes.size()).arg(strTold);
        const QString strGroupText = Tr("Another operator changed or deleted the chosen time group while this dialog "
                                        "was open. Nothing was changed; the list shows the time groups as they are "
                                        "stored now.");
        const bool bGroupTold = bGroupStale && prompts.boxes[0].strText == strGroupText;
        // The controller, changed too, is refused before its groups are looked at.
        const QString strOvertaken = CDataBase::OtherOperatorText(CDataBase::VersionedRow::Controller,
                                                                  CDataBase::RowAtVersion::Changed, QString());
        const bool bOvertakenTold = bOvertaken && prompts.boxes[0].strText.contains(strOvertaken);
        if (bGroupStale && !bFired && !bGroupTold && !bOvertakenTold)
            return QString("a save naming time group %1, which another client changed after the dialog listed it, "
                           "told: %2")
                .arg(named.join(", "), strTold);
        if (bOvertaken && !bOvertakenTold && !bFired && !bRefusedByController)
            return "a save after another edit of its controller told: " + strTold;
        // Told so, the dialog read its controller again and goes on from it.
        if (bOvertakenTold)
            tookOrReread();
        // The message names what refused first: the other client's store,
        // the database (checked before the controller is called too), or the
        // controller.
        const auto toldAll = [&](const QStringList& parts) {
            return std::all_of(parts.cbegin(), parts.cend(),
                               [&](const QString& strPart) { return prompts.boxes[0].strText.contains(strPart); });
        };
        const QStringList controllerTexts = strControllerError.isEmpty() ? dbTexts : QStringList{strControllerError};
        const bool bToldWhy = bGroupTold || bOvertakenTold || (bRefusedByController && toldAll(controllerTexts))
                              || ((bFired || !bRefusedByController) && toldAll(dbTexts));
        if (!bToldWhy)
            return QString("a trouble told \"%1\", without \"%2\"")
                .arg(strTold, (bRefusedByController ? controllerTexts : dbTexts).join("\", \""));
        for (FakePageHost* pPage : pages) {
            QStringList sent = SentSince(pPage);
            if (bGroupTold)
                sent.removeIf([](const QString& strCall) {
                    return strCall.startsWith("ClearTimeGroupToList") || strCall.startsWith("AddTimeGroupInfoToList");
                });
            if (!sent.isEmpty())
                return "the page of a refused save was sent " + sent.join(" / ");
        }
        if (bGroupTold)
            if (const QString strListed = ListedAsStored(namedGroups, main, d); !strListed.isEmpty())
                return "after the refusal " + strListed;
        const QStringList windowCalls = main.calls.filter(
            QRegularExpression("^(ModifyDevice|AddManualDevice|CachedDeviceChanged|SetMuchCardOpenDoorStatus|"
                               "RenameDeviceArea|RemoveDeviceArea|ReloadListPage|ListDoorIcon)"));
        if (!windowCalls.isEmpty())
            return "the window was told of a refused save: " + windowCalls.join(" / ");
        return QString();
    }

    // Everything against the model: the controllers, the database, the
    // window's cache, the manager's copy and, after a tree save, the pages.
    QString CompareAll(FakeMainWindow& main, const Whole::Model& model, Dialogs& d)
    {
        using namespace Whole;
        CDataBase* pDb = CDataBase::GetInstance();
        const auto differ = [](const QString& strWhat, const QString& strHeld, const QString& strWanted) {
            return QString("%1 holds %2, not %3").arg(strWhat, strHeld, strWanted);
        };
        const auto copyOf = [&main](int nCode) -> const DeviceOper* {
            const auto it = main.managerCopies.find(nCode);
            return it == main.managerCopies.end() ? nullptr : it->second.get();
        };

        // The door controller, door by door.
        DEVICE stored1;
        stored1.DEVICE_CODE = kDoorController;
        if (!pDb->GetDevice(&stored1))
            return "controller 1 not read: " + pDb->GetLastError();
        const DEVICE* pCached1 = main.FindDeviceByID(QString::number(kDoorController));
        const DeviceOper* pCopy1 = copyOf(kDoorController);
        if (!pCached1 || !pCopy1)
            return "controller 1 is not in the window";
        for (int n = 0; n < kDoors; ++n) {
            const size_t i = size_t(n);
            const QJsonObject on = DoorConfigInDump(*m_pEmulator, 0, n);
            // A schedule index as the time group it is.
            const auto groupOf = [&on](const char* pKey) {
                const int nIndex = on.value(pKey).toInt();
                return nIndex == kNoGroup ? kNoGroup : nIndex + 1;
            };
            const QString strOn = QString("%1/%2/%3/%4/%5")
                                      .arg(on.value("holdTime").toInt())
                                      .arg(on.value("doorState").toInt())
                                      .arg(on.value("openMethod").toInt())
                                      .arg(groupOf("alwaysOpenIndex"))
                                      .arg(groupOf("holidayIndex"));
            const QString strModelOn = QString("%1/%2/%3/%4/%5")
                                           .arg(model.holdOn[i])
                                           .arg(model.stateOn[i])
                                           .arg(model.methodOn[i])
                                           .arg(model.openOn[i])
                                           .arg(model.holidayOn[i]);
            if (strOn != strModelOn)
                return differ(QString("door %1 of the controller").arg(n), strOn, strModelOn);
            const QString strWanted = QString("%1/%2/%3/%4")
                                          .arg(model.holdStored[i])
                                          .arg(model.stateStored[i])
                                          .arg(model.openStored[i])
                                          .arg(model.holidayStored[i]);
            const auto doorOf = [n](const DEVICE& device) {
                for (const DEVICE_DOOR& door : device.doors)
                    if (door.DOOR_CODE == n)
                        return QString("%1/%2/%3/%4")
                            .arg(door.LOCK_HOLD_DURATION)
                            .arg(door.OPEN_MODE)
                            .arg(door.OPEN_TIME_TEMP, door.HOLIDAY_TIME_TEMP);
                return QString("none");
            };
            if (doorOf(stored1) != strWanted)
                return differ(QString("door %1 in the database").arg(n), doorOf(stored1), strWanted);
            if (doorOf(*pCached1) != strWanted)
                return differ(QString("door %1 in the window").arg(n), doorOf(*pCached1), strWanted);
            const QString strKey = QString("door%1").arg(n + 1);
            const QString strCopy = pCopy1->GetDeviceMapValue(strKey + "HOLDINTERVAL") + "/"
                                    + pCopy1->GetDeviceMapValue(strKey + "OPENDOORTYPETYPE") + "/"
                                    + pCopy1->GetDeviceMapValue(strKey + "ALWAYSOPENTIMEIDX") + "/"
                                    + pCopy1->GetDeviceMapValue(strKey + "HOLIDAYTIMEIDX");
            if (strCopy != strWanted)
                return differ(QString("door %1 in the manager's copy").arg(n), strCopy, strWanted);
            const QString strGroup =
                m_db->AdminValue(QString("SELECT ENABLE FROM ACM_COMBOCARD_GROUP WHERE DOORNO = %1 AND DEVICENO = %2")
                                     .arg(n)
                                     .arg(kDoorController));
            if (strGroup.toInt() != model.groupStored[i])
                return differ(QString("the multi-card group of door %1").arg(n), strGroup,
                              QString::number(model.groupStored[i]));
        }

        // Remarks and first doors, as another edit left them.
        for (const int nCode : {kDoorController, kNetController, kPlainController}) {
            DEVICE stored;
            stored.DEVICE_CODE = nCode;
            pDb->GetDevice(&stored);
            const DEVICE* pCached = main.FindDeviceByID(QString::number(nCode));
            const DeviceOper* pCopy = copyOf(nCode);
            if (!pCached || !pCopy)
                return QString("controller %1 is not in the window").arg(nCode);
            const QString strWanted = model.memo.at(nCode) + "/" + model.firstDoor.at(nCode);
            const auto firstOf = [](const DEVICE& device) {
                for (const DEVICE_DOOR& door : device.doors)
                    if (door.DOOR_CODE == 0)
                        return device.DEVICE_Memo + "/" + door.DOOR_NAME;
                return device.DEVICE_Memo + "/none";
            };
            if (firstOf(stored) != strWanted)
                return differ(QString("controller %1 in the database").arg(nCode), firstOf(stored), strWanted);
            if (firstOf(*pCached) != strWanted)
                return differ(QString("controller %1 in the window").arg(nCode), firstOf(*pCached), strWanted);
            const QString strCopy = pCopy->GetDeviceMapValue("deviceName") + "/" + pCopy->GetDeviceMapValue("door1NAME");
            if (strCopy != strWanted)
                return differ(QString("controller %1 in the manager's copy").arg(nCode), strCopy, strWanted);
        }

        // The network controller: where it is and what it answers to.
        DEVICE stored2;
        stored2.DEVICE_CODE = kNetController;
        pDb->GetDevice(&stored2);
        const QString strWanted2 = model.strIp + "/" + model.strMask + "/" + model.strPwd;
        for (const auto& [strWhere, device] :
             {std::pair<QString, DEVICE>{"the database", stored2},
              std::pair<QString, DEVICE>{"the window", main.GetDeviceByID(kNetController)}}) {
            const QString strHeld = device.DEVICE_IP + "/" + device.SUBNET_MASK + "/" + device.DEVICE_LOGIN_PWD;
            if (strHeld != strWanted2)
                return differ("controller 2 in " + strWhere, strHeld, strWanted2);
        }
        if (copyOf(kNetController)->GetDeviceIP() != model.strIp)
            return differ("controller 2 in the manager's copy", copyOf(kNetController)->GetDeviceIP(), model.strIp);
        const QJsonObject network = m_pEmulator->Dump(1).value("configs").toObject().value("Network").toObject()
                                        .value("-1").toObject();
        const QString strOn2 = network.value("ipAddress").toString(m_pEmulator->Address(1)) + "/"
                               + network.value("subnetMask").toString();
        if (strOn2 != model.strIpOn + "/" + model.strMaskOn)
            return differ("controller 2", strOn2, model.strIpOn + "/" + model.strMaskOn);
        // A login may wait for a machine under load. A restart the dialog
        // asked for is over once the controller has answered it.
        if (!QTest::qWaitFor([&] { return CanLogIn(model.strIpOn, model.strPwdOn); }, 10000))
            return "controller 2 takes no login at " + model.strIpOn + " with its password";

        // The controller without a controller: its mask and second door.
        DEVICE stored3;
        stored3.DEVICE_CODE = kPlainController;
        pDb->GetDevice(&stored3);
        const QString strWanted3 = model.strMask3 + "/" + model.strSecondDoor3;
        for (const auto& [strWhere, device] :
             {std::pair<QString, DEVICE>{"the database", stored3},
              std::pair<QString, DEVICE>{"the window", main.GetDeviceByID(kPlainController)}}) {
            QString strSecond = "none";
            for (const DEVICE_DOOR& door : device.doors)
                if (door.DOOR_CODE == 1 && door.DOOR_INDEX >= 0)
                    strSecond = door.DOOR_NAME;
            if (device.SUBNET_MASK + "/" + strSecond != strWanted3)
                return differ("controller 3 in " + strWhere, device.SUBNET_MASK + "/" + strSecond, strWanted3);
        }
        if (copyOf(kPlainController)->GetDeviceMapValue("door2NAME") != model.strSecondDoor3)
            return differ("controller 3 in the manager's copy", copyOf(kPlainController)->GetDeviceMapValue("door2NAME"),
                          model.strSecondDoor3);

        // Which controllers there are.
        QStringList wantedCodes{QString::number(kDoorController), QString::number(kNetController),
                                QString::number(kPlainController)};
        for (const int nCode : model.added)
            wantedCodes << QString::number(nCode);
        QStringList storedWanted = wantedCodes;
        for (const int nCode : model.taken)
            storedWanted << QString::number(nCode);
        QStringList storedCodes = m_db->AdminColumn("SELECT DEVICE_CODE FROM ACM_DEV_CONTROL");
        QStringList cachedCodes, copiedCodes;
        for (const DEVICE& device : main.devices)
            cachedCodes << QString::number(device.DEVICE_CODE);
        for (const auto& entry : main.managerCopies)
            copiedCodes << QString::number(entry.first);
        for (QStringList* pList : {&wantedCodes, &storedWanted, &storedCodes, &cachedCodes, &copiedCodes})
            std::sort(pList->begin(), pList->end());
        if (storedCodes != storedWanted)
            return differ("the database", storedCodes.join(","), storedWanted.join(","));
        if (cachedCodes != wantedCodes)
            return differ("the window", cachedCodes.join(","), wantedCodes.join(","));
        if (copiedCodes != wantedCodes)
            return differ("the manager", copiedCodes.join(","), wantedCodes.join(","));

        // The areas; after a tree save, the editor and the door page's choices.
        QStringList storedAreas, wantedAreas, listedAreas, choices;
        for (const QString& strRow : m_db->AdminColumn("SELECT CONCAT_WS('|', AREAR_ID, AREAR_TID, FULL_NAME) "
                                                       "FROM ACM_AREAR"))
            storedAreas << strRow;
        for (auto it = model.areas.cbegin(); it != model.areas.cend(); ++it)
            wantedAreas << it.key() + "|" + it.value().first + "|" + it.value().second;
        storedAreas.sort();
        wantedAreas.sort();
        if (storedAreas != wantedAreas)
            return differ("the area table", storedAreas.join(", "), wantedAreas.join(", "));
        if (!std::exchange(d.bAreasSaved, false))
            return QString();
        // What the editor offers: the areas as read back after the save, or,
        // when that read failed, as the save stored them.
        QStringList editorAreas;
        for (auto it = d.editorAreas.cbegin(); it != d.editorAreas.cend(); ++it)
            editorAreas << it.key() + "|" + it.value().first + "|" + it.value().second;
        editorAreas.sort();
        for (const AREA& area : d.Areas()->GetAreaList())
            listedAreas << area.AREAR_ID + "|" + area.AREAR_TID + "|" + area.FULL_NAME;
        listedAreas.sort();
        if (listedAreas != editorAreas)
            return differ("the area editor", listedAreas.join(", "), editorAreas.join(", "));
        for (const PageHost::Message& message : d.childPages.value(0)->received()) {
            if (message.strName == "deleteAllArea")
                choices.clear();
            else if (message.strName == "addAreaItem")
                choices << message.args.value(0).toString();
        }
        QStringList wantedChoices;
        for (auto it = d.editorAreas.cbegin(); it != d.editorAreas.cend(); ++it)
            wantedChoices << it.value().second;
        choices.sort();
        wantedChoices.sort();
        if (choices != wantedChoices)
            return differ("the door page's area choices", choices.join(", "), wantedChoices.join(", "));
        return QString();
    }


    // --- Controllers found by the search (foundControllersWholeOrNot) --------------

    static QList<Found::Add> GenerateAdds(quint64 nSeed, int nCount)
    {
        using namespace Found;
        QRandomGenerator random(nSeed);
        QList<Add> adds;
        for (int i = 0; i < nCount; ++i) {
            Add add;
            add.nFound = random.bounded(int(kFoundDoors.size()));
            add.trouble = Trouble(random.bounded(int(TroubleCount)));
            // Up to the statements of a four-door controller's store.
            add.nStatement = 1 + random.bounded(9);
            add.fault = FaultKinds().at(random.bounded(FaultKinds().size()));
            adds << add;
        }
        return adds;
    }

    // The controllers as stored, one line each with its doors.
    QStringList StoredControllers()
    {
        return m_db->AdminColumn(
            "SELECT CONCAT_WS('|', C.DEVICE_CODE, C.DEVICE_IP, C.CONTROL_DOORS, "
            "(SELECT GROUP_CONCAT(CONCAT(D.DOOR_CODE, ':', D.DOOR_NAME) ORDER BY D.DOOR_CODE SEPARATOR ';') "
            "FROM ACM_DEV_DOOR AS D WHERE D.DEVICE_CODE = C.DEVICE_CODE)) FROM ACM_DEV_CONTROL AS C "
            "ORDER BY C.DEVICE_CODE");
    }
    // The same of the window's cache.
    static QStringList CachedControllers(const OrvoClient& client)
    {
        QStringList lines;
        for (const DEVICE& device : OrvoClientTestAccess::Devices(client)) {
            QStringList doors;
            for (const DEVICE_DOOR& door : device.doors)
                doors << QString("%1:%2").arg(door.DOOR_CODE).arg(door.DOOR_NAME);
            lines << QString("%1|%2|%3|%4").arg(device.DEVICE_CODE).arg(device.DEVICE_IP, device.CONTROL_DOORS,
                                                                        doors.join(';'));
        }
        lines.sort();
        return lines;
    }
    // The same of the controller manager's copies of the cached controllers
    // (and of the numbers in codes).
    static QStringList ManagerCopies(const OrvoClient& client, const QList<int>& codes)
    {
        QStringList lines;
        QList<int> all = codes;
        for (const DEVICE& device : OrvoClientTestAccess::Devices(client))
            all << device.DEVICE_CODE;
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        for (const int nCode : all) {
            const DeviceOper* pCopy = DeviceOperManager::Instance()->FindDevice(nCode);
            if (!pCopy)
                continue;
            QStringList doors;
            for (int n = 1; n <= 4 && !pCopy->GetDeviceMapValue(QString("door%1NAME").arg(n)).isEmpty(); ++n)
                doors << pCopy->GetDeviceMapValue(QString("door%1NAME").arg(n));
            lines << QString("%1|%2|%3").arg(nCode).arg(pCopy->GetDeviceIP(), doors.join(';'));
        }
        return lines;
    }

    // One add from where the run stands; checks what the operator reads and
    // where each part stands. "" when all held.
    QString RunAdd(const Found::Add& add, OrvoClient& client, CAutoAddDev& dialog, FakePageHost* pPage,
                   FakePrompts& prompts, QList<int>& taken, QMap<QString, int>& added)
    {
        using namespace Found;
        CDataBase* pDb = CDataBase::GetInstance();
        Trouble trouble = add.trouble;
        QString strIP = m_pFound->Address(add.nFound);
        if (trouble == AddedAlready && added.isEmpty())
            trouble = NoTrouble;
        if (trouble == AddedAlready) {
            strIP = added.keys().at(add.nFound % int(added.size()));
        } else {
            // The next found controller not added yet; none left: one added already.
            for (int n = 0; n < kFoundDoors.size() && added.contains(strIP); ++n)
                strIP = m_pFound->Address((add.nFound + n + 1) % int(kFoundDoors.size()));
            if (added.contains(strIP))
                trouble = AddedAlready;
        }
        // The number the database gives: above the stored and the cached ones.
        int nLargest = m_db->AdminValue("SELECT COALESCE(MAX(DEVICE_CODE), 0) FROM ACM_DEV_CONTROL").toInt();
        for (const DEVICE& device : OrvoClientTestAccess::Devices(client))
            nLargest = std::max(nLargest, device.DEVICE_CODE);
        if (trouble == OtherClientAdds) {
            // On another connection, as another client's add: the number its
            // window took from its own cache, which is this one's too.
            const int nOther = nLargest + 1;
            for (const QString& strSql :
                 {QString("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP, CONTROL_DOORS) VALUES "
                          "(%1, '127.7.1.%1', 'Door of another client')").arg(nOther),
                  QString("INSERT INTO ACM_DEV_DOOR (DEVICE_CODE, DOOR_CODE, DOOR_NAME, DOOR_INDEX) VALUES "
                          "(%1, 0, 'Door of another client', 0)").arg(nOther)})
                if (const QString strError = m_db->AdminExec(strSql); !strError.isEmpty())
                    return "the other client's add: " + strError;
            taken << nOther;
            nLargest = nOther;
        }
        const QStringList storedBefore = StoredControllers();
        const QStringList cachedBefore = CachedControllers(client);
        const QStringList copiesBefore = ManagerCopies(client, taken);
        const int nFoundBefore = dialog.FoundCount();
        prompts.boxes.clear();
        pPage->clearReceived();
        // The press as the page's call makes it, with no turn of the event
        // loop between: nothing else of the window's runs a statement.
        if (trouble == DatabaseFails)
            pDb->ArmStatementFault(add.nStatement, add.fault);
        dialog.AddDevice(strIP);
        bool bFired = false;
        if (trouble == DatabaseFails) {
            bFired = pDb->StatementsSinceArmed() >= add.nStatement;
            pDb->DisarmStatementFault();
        }
        const QStringList sent = pPage->receivedText();
        const QString strTold = prompts.texts().join(" / ");
        if (sent == QStringList{"OnAddDev(true)"}) {
            if (trouble == AddedAlready)
                return "a controller added already was added again";
            if (!prompts.boxes.isEmpty())
                return "an add that took told: " + strTold;
            const int nCode = nLargest + 1;
            added.insert(strIP, nCode);
            int nDoors = 0;
            for (int n = 0; n < kFoundDoors.size(); ++n)
                if (m_pFound->Address(n) == strIP)
                    nDoors = kFoundDoors[n];
            // Stored under the number, its doors named after it.
            const QString strLine =
                StoredControllers().filter(QRegularExpression(QString("^%1\\|").arg(nCode))).value(0);
            const QStringList parts = strLine.split('|');
            if (parts.value(1) != strIP || parts.value(3).split(';').size() != nDoors
                || !parts.value(2).startsWith(QString("%1_").arg(nCode)))
                return QString("the add is stored as \"%1\", not as controller %2 at %3 with %4 doors")
                    .arg(strLine).arg(nCode).arg(strIP).arg(nDoors);
        } else if (sent == QStringList{"OnAddDev(false)"}) {
            // Refused: said once, by what refused; nothing changed anywhere;
            // the dialog open with its list.
            if (trouble != AddedAlready && !(trouble == DatabaseFails && bFired))
                return "an add nothing refused was refused; told: " + strTold;
            if (prompts.boxes.size() != 1 || prompts.boxes[0].nType != MESSAGEBOX_ALARM)
                return QString("%1 messages on a refused add: %2").arg(prompts.boxes.size()).arg(strTold);
            const QString strWhy = Tr(trouble == AddedAlready ? "Device IP  cannot repeat!" : "DB OPERATOR error:");
            if (!strTold.contains(strWhy))
                return QString("a refused add told \"%1\", without \"%2\"").arg(strTold, strWhy);
            if (StoredControllers() != storedBefore)
                return "a refused add changed the database: " + StoredControllers().join(", ");
            if (CachedControllers(client) != cachedBefore)
                return "a refused add changed the window's cache: " + CachedControllers(client).join(", ");
            if (ManagerCopies(client, taken) != copiesBefore)
                return "a refused add changed the manager: " + ManagerCopies(client, taken).join(", ");
            if (!dialog.isVisible() || dialog.FoundCount() != nFoundBefore)
                return "a refused add took the dialog's list away";
        } else {
            return "the page was sent " + sent.join(" / ");
        }

        // The database holds what the window holds and what the other client
        // added; the manager holds a copy of each cached controller.
        QStringList stored = StoredControllers();
        QStringList others;
        for (const int nCode : taken)
            others << stored.filter(QRegularExpression(QString("^%1\\|").arg(nCode)));
        for (const QString& strOther : others)
            stored.removeAll(strOther);
        stored.sort();
        if (others.size() != taken.size())
            return "the other client's controllers are not all stored: " + others.join(", ");
        if (stored != CachedControllers(client))
            return QString("the database holds %1, the window %2")
                .arg(stored.join(", "), CachedControllers(client).join(", "));
        QStringList wantedCopies;
        for (const DEVICE& device : OrvoClientTestAccess::Devices(client)) {
            QStringList doors;
            for (const DEVICE_DOOR& door : device.doors)
                doors << door.DOOR_NAME;
            wantedCopies << QString("%1|%2|%3").arg(device.DEVICE_CODE).arg(device.DEVICE_IP, doors.join(';'));
        }
        std::sort(wantedCopies.begin(), wantedCopies.end(), [](const QString& a, const QString& b) {
            return a.section('|', 0, 0).toInt() < b.section('|', 0, 0).toInt();
        });
        if (ManagerCopies(client, taken) != wantedCopies)
            return QString("the manager holds %1, not %2")
                .arg(ManagerCopies(client, taken).join(", "), wantedCopies.join(", "));
        return QString();
    }

    // Runs the adds in a new window on an empty site; the first broken
    // promise, "" when none.
    QString RunAdds(const QList<Found::Add>& adds)
    {
        if (const QString strError = m_db.Clear({"ACM_DEV_CONTROL", "ACM_DEV_DOOR"}); !strError.isEmpty())
            return "set-up: " + strError;
        ClientHarness harness;
        harness.Build({"verko", "autostart"});
        if (!harness.LoadPage() || !harness.Started())
            return "set-up: the window did not start";
        OrvoClient& client = *harness.client;
        if (auto* pQueue = client.findChild<QTimer*>("scriptQueueTimer"))
            pQueue->stop();
        auto* pPage = new FakePageHost;
        CAutoAddDev dialog(nullptr, &client, pPage);
        QCoreApplication::sendPostedEvents(&dialog, QEvent::MetaCall);
        pPage->finishLoad(true);
        dialog.SetSearchBusyMs(50);
        dialog.show();
        qputenv("ORVO_CONTROLLER_SEARCH_PORT", QByteArray::number(m_pFound->SearchPort()));
        dialog.AutoSearchDev();
        const bool bFound =
            QTest::qWaitFor([&dialog] { return dialog.FoundCount() == int(Found::kFoundDoors.size()); }, 20000);
        DeviceOper::StopSearchDevice();
        if (!bFound)
            return QString("set-up: the search found %1 controllers").arg(dialog.FoundCount());
        QList<int> taken;
        QMap<QString, int> added;
        for (int i = 0; i < adds.size(); ++i) {
            const QString strError = RunAdd(adds[i], client, dialog, pPage, harness.prompts, taken, added);
            if (!strError.isEmpty())
                return QString("add %1: %2").arg(i + 1).arg(strError);
        }
        return QString();
    }

    static QList<Drawn::Drawing> GenerateDrawings(quint64 nSeed, int nCount)
    {
        using namespace Drawn;
        QRandomGenerator random(nSeed);
        QList<Drawing> drawings;
        for (int i = 0; i < nCount; ++i) {
            Drawing drawing;
            drawing.nFill = random.bounded(13);
            drawing.trouble = Trouble(random.bounded(int(TroubleCount)));
            drawing.nValue = random.bounded(8);
            drawings << drawing;
        }
        return drawings;
    }

    // One drawing in the window; the first broken promise, "" when none.
    QString RunDrawing(const Drawn::Drawing& drawing, OrvoClient& client, FakePrompts& prompts, CDevNetConfig& net)
    {
        using namespace Drawn;
        if (drawing.nFill > 0)
            m_pEmulator->Command(EmulatorCommand("fill", 0, {{"kind", "cards"}, {"count", drawing.nFill}}));
        QStringList held;
        for (const QJsonValue& card : m_pEmulator->Dump(0).value("cards").toArray())
            held << card.toObject().value("cardNumber").toString();
        const DEVICE before = client.GetDeviceByID(kDrawnController);
        const QString strStored = QString("SELECT CONCAT_WS('|', DEVICE_IP, DEVICE_PORT, DEVICE_LOGIN_USER, "
                                          "DEVICE_LOGIN_PWD, DEVICE_Memo) FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = %1")
                                      .arg(kDrawnController);
        const QString strStoredBefore = m_db->AdminValue(strStored);
        const int nResults = int(prompts.hintResults.size());
        int nBoxes = int(prompts.boxes.size());
        const auto start = [&] {
            prompts.answers = {1};
            OrvoClientTestAccess::OperIds(client) = {QString::number(kDrawnController)};
            client.OnBtnClickDrawRight();
        };
        const QString strRefusal = Tr("The controller's cards are being drawn: its address, port, user and password "
                                      "can be changed when the drawing has ended.");

        if (drawing.trouble == CardRefused) {
            FailOps({"recordRead"}, drawing.nValue);
            start();
        } else if (drawing.trouble == ManualEdit || drawing.trouble == NetworkEdit) {
            if (drawing.trouble == NetworkEdit) {
                net.close();
                if (!net.OpenDevNetConfig(before, true))
                    return "the network dialog did not open";
                net.show();
                if (!CallsEnded(net))
                    return "the network dialog did not read the controller";
            }
            bool bSaved = false;
            {
                HeldAnswers answers(*m_pEmulator, 0);
                start();
                if (!QTest::qWaitFor(
                        [&] { return OrvoClientTestAccess::DevOperState(client) == 3 && answers.Count() > 0; }, 20000))
                    return "the drawing reached no controller";
                // What is told from here on is the edit's.
                nBoxes = int(prompts.boxes.size());
                if (drawing.trouble == NetworkEdit) {
                    const bool bAddress = drawing.nValue % 2 == 1;
                    net.OnDevConfig(QVariantList{bAddress ? m_pEmulator->Address(6) : QString(),
                                                 before.SUBNET_MASK.isEmpty() ? QString("255.0.0.0") : before.SUBNET_MASK,
                                                 before.GATEWAY.isEmpty() ? QString("127.0.0.1") : before.GATEWAY,
                                                 before.DEVICE_LOGIN_PWD, bAddress ? QString() : Whole::kSecondPwd});
                    bSaved = prompts.texts().mid(nBoxes) != QStringList{strRefusal};
                } else {
                    QVariantMap values{{"selected", Tr("four one")},
                                       {"ControllerSNEdit", QString::number(kDrawnController)},
                                       {"DevSNEdit", before.DEVICE_SN},
                                       {"DevIPEdit", before.DEVICE_IP},
                                       {"DevPortEdit", QString::number(before.DEVICE_PORT)},
                                       {"DevUserEdit", before.DEVICE_LOGIN_USER},
                                       {"DevPWDEdit", before.DEVICE_LOGIN_PWD},
                                       {"RemarksEdit", "edited while drawn"}};
                    static const char* const kEdits[] = {"DevIPEdit", "DevPortEdit", "DevUserEdit", "DevPWDEdit"};
                    values[kEdits[drawing.nValue % 4]] = drawing.nValue % 4 == 0 ? m_pEmulator->Address(6)
                                                         : drawing.nValue % 4 == 1
                                                             ? QString::number(before.DEVICE_PORT + 1)
                                                             : QString("edited");
                    QVariantList doors;
                    QVariantList readers;
                    for (const DEVICE_DOOR& door : before.doors) {
                        doors << 1 << door.DOOR_NAME << 0 << 5 << door.AREANAME;
                        readers << door.IN_READER_NAME << 0 << 0;
                    }
                    CManualAdd* pAdd = OrvoClientTestAccess::ManualAdd(client);
                    pAdd->OpenModifyDevice(before);
                    pAdd->OnClickNext(values);
                    bSaved = pAdd->SaveDevice("3", doors, readers, 1, false);
                    pAdd->close();
                }
            }
            // A change the dialog took goes on once the controller answers.
            if (drawing.trouble == NetworkEdit && !CallsEnded(net))
                return "the network dialog's change did not end";
            if (bSaved || prompts.texts().mid(nBoxes) != QStringList{strRefusal})
                return "the connection edit while the drawing ran was not refused (told: "
                       + prompts.texts().mid(nBoxes).join(" / ") + ")";
        } else {
            start();
        }
        const bool bEnded = QTest::qWaitFor(
            [&] {
                return OrvoClientTestAccess::DevOperState(client) == 0 && !client.IsJobRunning()
                       && OrvoClientTestAccess::OperationsInFlight(client) == 0;
            },
            30000);
        FailOps(QJsonArray(), 0);
        if (!bEnded)
            return "the drawing did not end";
        if (m_db->AdminValue(strStored) != strStoredBefore)
            return "a refused connection edit was stored: " + m_db->AdminValue(strStored);
        const DEVICE after = client.GetDeviceByID(kDrawnController);
        if (!SameConnection(after, before) || after.DEVICE_Memo != before.DEVICE_Memo)
            return "a refused connection edit reached the window's cache";

        const QStringList failures = prompts.hintResults.mid(nResults).filter(Tr("Drawing cards is failure:"));
        if (drawing.trouble == CardRefused && drawing.nValue < held.size()) {
            const QString strWanted = QString("%1/%2 %3 / %4 %5")
                                          .arg(m_pEmulator->Address(0), Tr("Drawing cards is failure:"))
                                          .arg(drawing.nValue)
                                          .arg(held.size())
                                          .arg(Tr("entries read."));
            if (failures.size() != 1 || !failures.first().startsWith(strWanted))
                return QString("a drawing whose controller refused card %1 of %2 was told: %3")
                    .arg(drawing.nValue + 1)
                    .arg(held.size())
                    .arg(prompts.hintResults.mid(nResults).join(" / "));
            return QString();
        }
        if (!failures.isEmpty())
            return "a whole drawing was told failed: " + failures.join(" / ");
        for (const QString& strCard : held)
            if (m_db->AdminValue(QString("SELECT COUNT(*) FROM ACM_owner WHERE CARD_NUMBER = '%1'").arg(strCard))
                    .toInt()
                < 1)
                return QString("the whole drawing left card %1 of %2 without its person").arg(strCard).arg(held.size());
        return QString();
    }

    // Runs the drawings in a new window over the emulator's first controller;
    // the first broken promise, "" when none.
    QString RunDrawings(const QList<Drawn::Drawing>& drawings)
    {
        if (const QString strError = m_db.Clear({"ACM_DEV_CONTROL", "ACM_DEV_DOOR", "ACM_owner", "ACM_OWNER_EXIT",
                                                 "ACM_ACCESS_DEVICE_RIGHT"});
            !strError.isEmpty())
            return "set-up: " + strError;
        FailOps(QJsonArray(), 0);
        if (!CDataBase::GetInstance()->AddDevice(EmulatedDevice(*m_pEmulator, 0, Drawn::kDrawnController, kDoors)))
            return "set-up: " + CDataBase::GetInstance()->GetLastError();
        ClientHarness harness;
        harness.Build({"verko", "autostart"});
        if (!harness.LoadPage() || !harness.Started())
            return "set-up: the window did not start";
        OrvoClient& client = *harness.client;
        auto* pNetPage = new FakePageHost;
        CDevNetConfig net(nullptr, &client, &harness.prompts, pNetPage);
        QCoreApplication::sendPostedEvents(&net, QEvent::MetaCall);
        pNetPage->finishLoad(true);
        net.SetRestartPauseMs(250);
        for (int i = 0; i < drawings.size(); ++i) {
            const QString strError = RunDrawing(drawings[i], client, harness.prompts, net);
            if (!strError.isEmpty())
                return QString("drawing %1: %2").arg(i + 1).arg(strError);
        }
        return QString();
    }

    // --- Another client's edit of the controller a dialog read (otherEditsAreNotUndone)

    static QList<Overtaken::Save> GenerateOvertaken(quint64 nSeed, int nCount)
    {
        using namespace Overtaken;
        QRandomGenerator random(nSeed);
        QList<Save> saves;
        for (int i = 0; i < nCount; ++i) {
            Save save;
            save.dialog = Dialog(random.bounded(int(DialogCount)));
            save.edit = Edit(random.bounded(int(EditCount)));
            // Only the one-door controller has a door to add.
            if (save.edit == DoorAdded && save.dialog != NetworkDialog)
                save.edit = DoorName;
            save.nDoor = random.bounded(kDoors);
            save.nValue = random.bounded(40);
            save.bAgain = random.bounded(2) == 0;
            saves << save;
        }
        return saves;
    }

    // A controller as the database holds it, and as the window's cache and
    // the manager's copy hold it: "" when all three agree.
    static QString ControllerText(const DEVICE& device)
    {
        QStringList doors;
        for (const DEVICE_DOOR& door : device.doors)
            doors << QString("%1=%2/%3/%4/%5/%6/%7/%8")
                         .arg(door.DOOR_CODE)
                         .arg(door.DOOR_NAME)
                         .arg(door.OPEN_MODE)
                         .arg(door.LOCK_HOLD_DURATION)
                         .arg(door.CLOSE_TIMEOUT)
                         .arg(door.OPEN_TIME_TEMP, door.HOLIDAY_TIME_TEMP, door.SECTION_TIME_TEMP);
        return QString("%1|%2|%3|%4").arg(device.DEVICE_IP, device.SUBNET_MASK, device.DEVICE_Memo, doors.join(","));
    }
    static QString StoredEverywhere(FakeMainWindow& main, int nCode, QString* pStored = nullptr)
    {
        CDataBase* pDb = CDataBase::GetInstance();
        DEVICE stored;
        if (pDb->ReadStoredDevice(nCode, &stored) != CDataBase::RowRead::Read)
            return QString("controller %1 was not read: %2").arg(nCode).arg(pDb->GetLastError());
        const QString strStored = ControllerText(stored);
        if (pStored)
            *pStored = strStored;
        const DEVICE* pCached = main.FindDeviceByID(QString::number(nCode));
        if (!pCached)
            return QString("the window does not hold controller %1").arg(nCode);
        if (ControllerText(*pCached) != strStored)
            return QString("the window holds controller %1 as %2, the database as %3")
                .arg(nCode)
                .arg(ControllerText(*pCached), strStored);
        const auto it = main.managerCopies.find(nCode);
        if (it == main.managerCopies.end())
            return QString("the manager has no copy of controller %1").arg(nCode);
        QStringList copied, wanted;
        for (const DEVICE_DOOR& door : stored.doors) {
            const QString strDoor = QString("door%1").arg(door.DOOR_CODE + 1);
            copied << it->second->GetDeviceMapValue(strDoor + "NAME") + "/"
                          + it->second->GetDeviceMapValue(strDoor + "HOLDINTERVAL") + "/"
                          + it->second->GetDeviceMapValue(strDoor + "ALWAYSOPENTIMEIDX");
            wanted << QString("%1/%2/%3").arg(door.DOOR_NAME).arg(door.LOCK_HOLD_DURATION).arg(door.OPEN_TIME_TEMP);
        }
        copied.prepend(it->second->GetDeviceIP());
        wanted.prepend(stored.DEVICE_IP);
        if (copied != wanted)
            return QString("the manager's copy of controller %1 holds %2, the database %3")
                .arg(nCode)
                .arg(copied.join(","), wanted.join(","));
        return QString();
    }

    // The emulated controller's network: its mask, and whether it is reached
    // where the database says it is.
    QString NetOnController()
    {
        const QJsonObject network = m_pEmulator->Dump(1)
                                        .value("configs")
                                        .toObject()
                                        .value("Network")
                                        .toObject()
                                        .value("-1")
                                        .toObject();
        return network.value("subnetMask").toString("255.0.0.0");
    }

    // Another client's store of the controller nCode, between the dialog's
    // read and its press; "" once stored.
    QString EditOfOtherClient(const Overtaken::Save& save, int nCode, int nStep)
    {
        using namespace Overtaken;
        const int nDoor = nCode == kNetController ? 0 : save.nDoor;
        switch (save.edit) {
        case NoEdit:
            return QString();
        case Address:
            return m_db->AdminExec(QString("UPDATE ACM_DEV_CONTROL SET DEVICE_IP = '%1' WHERE DEVICE_CODE = %2")
                                       .arg(NowhereAddress(nCode))
                                       .arg(nCode));
        case DoorName:
            return m_db->AdminExec(
                QString("UPDATE ACM_DEV_DOOR SET DOOR_NAME = 'Theirs %1' WHERE DEVICE_CODE = %2 AND DOOR_CODE = %3")
                    .arg(nStep + 1)
                    .arg(nCode)
                    .arg(nDoor));
        case DoorSchedule: {
            // Another hold time at every step: a store that changes nothing
            // is no edit.
            const int nHold = 3000 + 10 * (nStep + 1);
            if (nCode == kDoorController
                && !SetControllerConfig(*m_pEmulator, 0, "AccessControl", nDoor,
                                        {{"holdTime", nHold}, {"alwaysOpenIndex", 1}, {"holidayIndex", 2}}))
                return "the other client's door write was not taken";
            return m_db->AdminExec(QString("UPDATE ACM_DEV_DOOR SET LOCK_HOLD_DURATION = %1, OPEN_TIME_TEMP = '2', "
                                           "HOLIDAY_TIME_TEMP = '3' WHERE DEVICE_CODE = %2 AND DOOR_CODE = %3")
                                       .arg(nHold)
                                       .arg(nCode)
                                       .arg(nDoor));
        }
        case DoorAdded: {
            // A second door, or, once there is one, that door removed again.
            const QString strPresent = m_db->AdminValue(
                QString("SELECT DOOR_INDEX FROM ACM_DEV_DOOR WHERE DEVICE_CODE = %1 AND DOOR_CODE = 1").arg(nCode));
            if (strPresent.isEmpty())
                return m_db->AdminExec(QString("INSERT INTO ACM_DEV_DOOR (DOOR_CODE, DOOR_NAME, DOOR_INDEX, "
                                               "DEVICE_CODE, ENABLE) VALUES (1, 'Added %1', '1', %2, 1)")
                                           .arg(nStep + 1)
                                           .arg(nCode));
            return m_db->AdminExec(QString("UPDATE ACM_DEV_DOOR SET DOOR_INDEX = IF(DOOR_INDEX = '-1', '1', '-1') "
                                           "WHERE DEVICE_CODE = %1 AND DOOR_CODE = 1")
                                       .arg(nCode));
        }
        default:
            return QString();
        }
    }

    // One save of a dialog that read its controller before another client's
    // store: refused once with the other-operator text before anything
    // reaches the controller, what was typed kept, the controller read again
    // by the window; the other edit stands in the database and on the
    // controller; pressed again, it takes. With no edit meanwhile it takes,
    // and the controller dialog leaves the doors' parameters as stored.
    QString RunOvertakenSave(const Overtaken::Save& save, int nStep, FakeMainWindow& main, FakePrompts& prompts,
                             Dialogs& d)
    {
        using namespace Overtaken;
        CDataBase* pDb = CDataBase::GetInstance();
        const int nCode = save.dialog == NetworkDialog ? kNetController : kDoorController;
        d.pDoor->close();
        d.pNet->close();
        d.Next()->close();
        d.pAdd->close();
        QWidget* pDialog = nullptr;
        std::function<void()> press;
        const QString strTyped = QString("Typed %1").arg(nStep + 1);
        const int nHold = 1000 + 250 * save.nValue;
        const QString strMask = NetOnController() == "255.0.0.0" ? "255.255.0.0" : "255.0.0.0";
        const auto ended = [&] { return CallsEnded(*d.pDoor) && CallsEnded(*d.pNet); };
        switch (save.dialog) {
        case ControllerDialog: {
            const DEVICE* pCached = main.FindDeviceByID(QString::number(nCode));
            if (!pCached || !d.pAdd->OpenModifyDevice(*pCached))
                return "the controller dialog did not open: " + prompts.texts().join(" / ");
            const DEVICE opened = *main.FindDeviceByID(QString::number(nCode));
            const QVariantMap values{{"selected", Tr("four one")},
                                     {"ControllerSNEdit", QString::number(nCode)},
                                     {"DevSNEdit", opened.DEVICE_SN},
                                     {"DevIPEdit", opened.DEVICE_IP},
                                     {"DevPortEdit", QString::number(opened.DEVICE_PORT)},
                                     {"DevUserEdit", opened.DEVICE_LOGIN_USER},
                                     {"DevPWDEdit", opened.DEVICE_LOGIN_PWD},
                                     {"RemarksEdit", strTyped}};
            d.pAdd->show();
            if (!d.pFirstPage->playPageCall("OnClickNext", {values}) || !d.Next()->isVisible())
                return "the door page of the controller dialog did not open: " + prompts.texts().join(" / ");
            QVariantList doors;
            for (int n = 0; n < kDoors; ++n)
                doors << 1 << QString("%1 door %2").arg(strTyped).arg(n) << 0 << 5 << "";
            FakePageHost* pNextPage = d.childPages.value(0);
            press = [pNextPage, doors] { pNextPage->playPageCall("OnAddDev", {"3", doors, QVariantList(12, 0), false}); };
            pDialog = d.Next();
            break;
        }
        case NetworkDialog:
            if (!d.pNet->OpenDevNetConfig(main.GetDeviceByID(nCode), true))
                return "the network dialog did not open: " + prompts.texts().join(" / ");
            d.pNet->show();
            press = [&d, strMask] { d.pNet->OnDevConfig({"", strMask, "127.0.0.1", "", ""}); };
            pDialog = d.pNet.get();
            break;
        case DoorParameters:
            d.pDoor->InitTimeGroupList(main.timeGroups);
            if (!d.pDoor->OpenDoorParameter(main.FindDeviceByID(QString::number(nCode)), QString::number(save.nDoor)))
                return "the door dialog did not open: " + prompts.texts().join(" / ");
            d.pDoor->show();
            if (!ended() || !d.pDoor->isVisible())
                return "the door dialog did not read its door: " + prompts.texts().join(" / ");
            // First card off, the page's disabled first-card select now and
            // then on a group no list holds (another client deleted it): it
            // is neither checked nor written.
            press = [&d, nHold, nFirstCard = save.nValue % 2 ? 9 : 255] {
                d.pDoor->OnAddCDevDoorParameter(
                    {0, 0, nHold, 30, 255, 255, 0, 0, 0, 0, 0, 0, nFirstCard, 0, 0, 255, 0});
            };
            pDialog = d.pDoor.get();
            break;
        default:
            return "no such dialog";
        }
        if (QString strError = EditOfOtherClient(save, nCode, nStep); !strError.isEmpty())
            return "the other client's edit: " + strError;
        QString strTheirs;
        if (QString strError = StoredEverywhere(main, nCode, &strTheirs); save.edit == NoEdit && !strError.isEmpty())
            return "before the press: " + strError;
        const QString strMaskBefore = NetOnController();
        const QJsonObject doorBefore = DoorConfigInDump(*m_pEmulator, 0, save.nDoor);
        prompts.boxes.clear();
        main.calls.clear();
        press();
        if (!ended())
            return "the save's call did not end";

        if (save.edit == NoEdit) {
            if (!pDialog->isHidden())
                return "a save nothing refused stands open; told: " + prompts.texts().join(" / ");
            if (save.dialog == DoorParameters
                && DoorConfigInDump(*m_pEmulator, 0, save.nDoor).value("firstCardIndex").toInt()
                       != doorBefore.value("firstCardIndex").toInt())
                return "the door took a first-card group while first card is off";
            // The controller dialog's doors keep their parameters as stored.
            if (save.dialog == ControllerDialog) {
                DEVICE stored;
                if (pDb->ReadStoredDevice(nCode, &stored) != CDataBase::RowRead::Read)
                    return "the saved controller was not read";
                QStringList before = strTheirs.section('|', 3).split(',');
                QStringList after = ControllerText(stored).section('|', 3).split(',');
                for (QString& strDoor : before)
                    strDoor = strDoor.section('/', 1);
                for (QString& strDoor : after)
                    strDoor = strDoor.section('/', 1);
                if (before != after)
                    return QString("the controller dialog changed its doors' parameters from %1 to %2")
                        .arg(before.join(","), after.join(","));
            }
            return StoredEverywhere(main, nCode);
        }

        // Refused: said once, before anything reached the controller.
        const QString strText = CDataBase::OtherOperatorText(CDataBase::VersionedRow::Controller,
                                                             CDataBase::RowAtVersion::Changed, QString());
        if (prompts.boxes.size() != 1 || !prompts.boxes[0].strText.contains(strText) || prompts.boxes[0].nType != 0)
            return QString("%1 messages after another client's edit: %2")
                .arg(prompts.boxes.size())
                .arg(prompts.texts().join(" / "));
        if (!pDialog->isVisible())
            return "the refused dialog closed, losing what was typed";
        QString strNow;
        if (QString strError = StoredEverywhere(main, nCode, &strNow); !strError.isEmpty())
            return "after the refusal: " + strError;
        if (strNow != strTheirs)
            return QString("the other client's %1 became %2").arg(strTheirs, strNow);
        if (NetOnController() != strMaskBefore)
            return "the network controller was written after another client's edit";
        if (DoorConfigInDump(*m_pEmulator, 0, save.nDoor) != doorBefore)
            return "the door was written after another client's edit";
        if (!main.calls.filter(QRegularExpression("^(ModifyDevice|CachedDeviceChanged)")).isEmpty())
            return "the window was handed the refused save: " + main.calls.join(" / ");

        // A controller moved elsewhere goes home again; pressed again, the
        // save goes from the controller as stored now.
        if (save.edit == Address) {
            const QString strHome = save.dialog == NetworkDialog ? m_pEmulator->Address(1) : m_pEmulator->Address(0);
            const QString strBack = m_db->AdminExec(
                QString("UPDATE ACM_DEV_CONTROL SET DEVICE_IP = '%1' WHERE DEVICE_CODE = %2").arg(strHome).arg(nCode));
            if (!strBack.isEmpty() || !main.ReloadDeviceRecord(nCode))
                return "the controller did not come home: " + strBack;
            return StoredEverywhere(main, nCode);
        }
        if (!save.bAgain)
            return QString();
        prompts.boxes.clear();
        press();
        if (!ended())
            return "the second press's call did not end";
        if (!pDialog->isHidden())
            return "pressed again after the refusal, the save was refused: " + prompts.texts().join(" / ");
        if (save.dialog == DoorParameters
            && DoorConfigInDump(*m_pEmulator, 0, save.nDoor).value("holdTime").toInt() != nHold)
            return "pressed again, the door does not hold the hold time saved";
        if (save.dialog == NetworkDialog && NetOnController() != strMask)
            return "pressed again, the controller does not hold the mask saved";
        return StoredEverywhere(main, nCode);
    }

    QString RunOvertaken(const QList<Overtaken::Save>& saves)
    {
        FakeMainWindow main;
        FakePrompts prompts;
        Whole::Model model;
        QString strError = ResetAll(main, model);
        if (!strError.isEmpty())
            return "set-up: " + strError;
        // The doors of controller 1 carry states, schedules, hold times and
        // close timeouts of their own, as door-parameter saves left them.
        strError = m_db->AdminExec("UPDATE ACM_DEV_DOOR SET OPEN_MODE = DOOR_CODE % 3, OPEN_TIME_TEMP = '3', "
                                   "HOLIDAY_TIME_TEMP = '4', SECTION_TIME_TEMP = '5', LOCK_HOLD_DURATION = 5000 + "
                                   "DOOR_CODE, CLOSE_TIMEOUT = 10 WHERE DEVICE_CODE = 1");
        if (!strError.isEmpty() || !main.ReloadDeviceRecord(Overtaken::kDoorController))
            return "set-up of the doors: " + strError;
        Dialogs d;
        MakeDialogs(d, main, prompts);
        for (int i = 0; i < saves.size(); ++i) {
            strError = RunOvertakenSave(saves[i], i, main, prompts, d);
            if (!strError.isEmpty())
                return QString("save %1: %2").arg(i + 1).arg(strError);
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        RegisterDeviceMetaTypes();
        if (m_db.Start("chk_controller_dialogs"))
            m_db->SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "admin");
        m_pEmulator = std::make_unique<EmulatorProcess>(QList<int>{kDoors, 1});
        QVERIFY2(m_pEmulator->IsReady(), qPrintable(m_pEmulator->ErrorText()));
        // Found controllers log in with the password a found one is given.
        m_pFound = std::make_unique<EmulatorProcess>(Found::kFoundDoors, DEVICE().DEVICE_LOGIN_PWD);
        QVERIFY2(m_pFound->IsReady(), qPrintable(m_pFound->ErrorText()));
    }
    void cleanupTestCase()
    {
        qInfo("door-parameter saves naming a time group another client changed after the dialog listed it: %d; "
              "openings on a door whose schedule the window listed stale: %d",
              m_nStaleGroupSaves, m_nStaleOpenings);
        if (m_db.operator->()) {
            m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_device");
            m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_group");
        }
        m_pEmulator.reset();
        m_pFound.reset();
        m_db.Release();
        DestroyPageSingletons();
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

    // 103, 110, 116, 200, 1032 and 5002 failed once (110 on an area tree whose
    // read back after a store failed, the others on the checker itself).
    // 1025 and 1064 open the door dialog on a door whose schedule another
    // client changed behind the window. 1036, 1182 and 1186 failed on the
    // checker once a dialog compared its controller's version: a statement
    // failed before the controller was called, a door dialog and a network
    // dialog pressed again after another save's edit of their controller.
    void everySaveWholeOrNot_data()
    {
        CheckSeeds::AddSeedRows({1, 2, 3, 4, 5, 103, 110, 116, 200, 1025, 1032, 1036, 1064, 1182, 1186, 5002});
    }
    void everySaveWholeOrNot()
    {
        REQUIRE_TEST_DB(m_db->server);
        QFETCH(quint64, seed);
        if (seed == 0)
            QSKIP("no seed in this shard");
        const QList<Whole::Save> saves = GenerateSaves(seed, 16);
        const QString strFailure = RunSaves(saves);
        if (strFailure.isEmpty())
            return;
        const QList<Whole::Save> shortest = CheckSeeds::Shrink<Whole::Save>(
            saves, [this](const QList<Whole::Save>& tried) { return !RunSaves(tried).isEmpty(); }, 30);
        QStringList texts;
        for (const Whole::Save& save : shortest)
            texts << save.Text();
        const QString strShortest = RunSaves(shortest);
        QFAIL(qPrintable(CheckSeeds::Report(seed, texts, strShortest.isEmpty() ? strFailure : strShortest)));
    }

    // The controller dialog, the network dialog and the door parameters meet
    // another client's store of the controller they read (its address, a
    // door's name, hold time or schedules, a door added): each save is
    // refused once with the other-operator text before the controller is
    // written, keeps what was typed, and the window and the manager's copy
    // take the controller as stored; the other edit stands in the database
    // and on the controller. A controller dialog saved with nothing meanwhile
    // leaves its doors' schedules, hold times and states as stored.
    // 1254 failed on the checker: another client's store that changed
    // nothing was taken for an edit.
    void otherEditsAreNotUndone_data() { CheckSeeds::AddSeedRows({1, 2, 3, 4, 1254}); }
    void otherEditsAreNotUndone()
    {
        REQUIRE_TEST_DB(m_db->server);
        QFETCH(quint64, seed);
        if (seed == 0)
            QSKIP("no seed in this shard");
        const QString strReport = CheckSeeds::RunAndReport<Overtaken::Save>(
            seed, GenerateOvertaken(seed, 10),
            [this](const QList<Overtaken::Save>& saves) { return RunOvertaken(saves); }, 20);
        if (!strReport.isEmpty())
            QFAIL(qPrintable(strReport));
    }

    // Controllers found by the search added in a window, each add meeting
    // nothing, a failing statement, another client's add or a controller
    // added already: the database decides the number, and the database, the
    // window's cache and the manager hold the controller alike, or none of
    // them does and the operator read why once.
    void foundControllersWholeOrNot_data() { CheckSeeds::AddSeedRows({1, 2, 3}); }
    void foundControllersWholeOrNot()
    {
        REQUIRE_TEST_DB(m_db->server);
        QFETCH(quint64, seed);
        if (seed == 0)
            QSKIP("no seed in this shard");
        const QString strReport = CheckSeeds::RunAndReport<Found::Add>(
            seed, GenerateAdds(seed, 8), [this](const QList<Found::Add>& adds) { return RunAdds(adds); }, 20);
        if (!strReport.isEmpty())
            QFAIL(qPrintable(strReport));
    }

    // Cards drawn from a controller, now and then with a card the controller
    // refuses or the controller's connection edited while the drawing runs.
    void drawingsWholeOrToldFailed_data() { CheckSeeds::AddSeedRows({1, 2, 3}); }
    void drawingsWholeOrToldFailed()
    {
        REQUIRE_TEST_DB(m_db->server);
        QFETCH(quint64, seed);
        if (seed == 0)
            QSKIP("no seed in this shard");
        const QString strReport = CheckSeeds::RunAndReport<Drawn::Drawing>(
            seed, GenerateDrawings(seed, 6),
            [this](const QList<Drawn::Drawing>& drawings) { return RunDrawings(drawings); }, 10);
        if (!strReport.isEmpty())
            QFAIL(qPrintable(strReport));
    }
};

QTEST_MAIN(CheckControllerDialogs)
#include "chk_controller_dialogs.moc"
