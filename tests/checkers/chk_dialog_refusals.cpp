// Checker: every dialog that stores persons, departments, rights, roles,
// schedules, attendance rules, multi-card groups or the card-check settings
// keeps the database, the window's caches and its own page together, whatever
// its save meets.
//
// Seeded sequences of saves through the real dialogs (on fake pages, with a
// fake window that keeps its caches as the program's window does), each save
// run once undisturbed and, where it meets a failing statement, again from the
// same start with the database failing one of the statements the undisturbed
// run made (DialogRefusals.h). Besides, a save meets input a check refuses,
// or another edit of the same record by the window meanwhile (while the
// dialog is open, or while a batch stores on its own thread); a time group or
// holiday also meets another operator's client changing, deleting or giving
// again its slot, or adding one first or at the same time. After each save:
// it stored what the undisturbed run stored and said nothing, or it stored
// nothing, said why in one message, and its dialog is open with the page as
// the operator left it; a save over several persons or doors stored exactly
// the targets it does not name as refused; and every cache of the window
// equals what the database gives. A dialog that closes after an error with
// nothing stored is a refusal that lost what the operator typed.
//
// None of these dialogs calls a controller: their saves hand the controllers
// to the window, whose downloads the interleavings checker covers. A role
// save is drawn where it writes no controller (a new role, a name, a role
// without doors deleted).
//
// The database server settings store Config.ini: among the saves of a second
// set of sequences, a Connect either works and writes the settings typed
// (with the port of the server reached, which for the private server may not
// be the one typed), or says why once (the private server not set up or
// started, for each of its reasons; an account or a database refused), keeps
// the form and leaves Config.ini as it was; so too when it is pressed twice at
// once, or follows a refused Connect in the same dialog.

#include "CAddRightNew.h"
#include "CAddRole.h"
#include "CAddStaffRight.h"
#include "CAttendanceParameter.h"
#include "CAutoAddStaff.h"
#include "CBatchModifyStaff.h"
#include "CComboCard.h"
#include "CCopyRight.h"
#include "CDepartmentManager.h"
#include "CDevOpenMode.h"
#include "CHoliday.h"
#include "CManualAddStaff.h"
#include "CModeTimeGroup.h"
#include "CReadCardConfig.h"
#include "COrvoTimeGroup.h"
#include "CRoleManage.h"
#include "CStaffCardLoss.h"
#include "CUpdateComboCards.h"
#include "CardReadOper.h"
#include "CheckSeeds.h"
#include "DeviceOperManager.h"
#include "DialogRefusals.h"
#include "FakeMainWindow.h"
#include "FakeServerPrograms.h"
#include "FingerprintReader.h"
#include "Helpers.h"
#include "SoundPlayer.h"
#include "OtherClientThread.h"
#include "QLoginWidget.h"
#include "QServerConfigdlg.h"
#include "ReaderBench.h"
#include "RightEncoding.h"
#include "SharedDbFixture.h"
#include "SiteWindow.h"
#include "TestDevices.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <atomic>
#include <memory>

#include <signal.h>

using namespace DialogRefusals;

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

// The offscreen platform says at every dialog shown that it cannot raise it:
// thousands of shows would reach the test's limit of warnings and hide what
// the checker says. Every other message goes on to the test.
QtMessageHandler g_testMessages = nullptr;
void PassMessage(QtMsgType type, const QMessageLogContext& context, const QString& strMessage)
{
    if (type == QtWarningMsg && strMessage == QLatin1String("This plugin does not support raise()"))
        return;
    g_testMessages(type, context, strMessage);
}

// A department id as the tree page and the program make them: 17 digits (the
// clock to the millisecond). The upgrade every connection runs takes a node's
// id from the last 17 characters of its id path, so a shorter id would become
// its whole path at the next Connect.
QString TreeId(int n)
{
    return QStringLiteral("20260101000000%1").arg(n, 3, 10, QLatin1Char('0'));
}

constexpr int kTimeoutMs = 20000;
constexpr int kStepsPerSequence = 10;
const QList<int> kControllers = {1, 2};
constexpr int kDoorsEach = 4;
const QStringList kPersons = {"P1", "P2", "P3", "P4"};

// Takes out of a cache every record a test matches.
template <class T, class Matches>
void EraseIf(std::vector<T>& records, Matches matches)
{
    records.erase(std::remove_if(records.begin(), records.end(), matches), records.end());
}

// The tables the saves write.
QStringList SiteTables(CDataBase* pDb)
{
    return {"ACM_owner",
            "ACM_OWNER_EXIT",
            "ACM_OWNER_PIC",
            "ACM_DEPT",
            "ACM_DEV_CONTROL",
            "ACM_DEV_DOOR",
            "ACM_ACCESS_DEVICE_RIGHT",
            "ACM_ACCESS_ROLE_RIGHT",
            "ACM_ACCESS_ROLE",
            "ACM_ACCESS_ROLE_DOOR",
            "ACM_ACCESS_RIGHT_REWRITE",
            "ACM_TIME_GROUP",
            "ACM_TIME",
            "ACM_HOLIDAY",
            "ACM_SCHEDULE_DEVICE_SYNC",
            "ACM_COMBOCARD_GROUP",
            "ACM_COMBOCARD_PERSON",
            "ACM_ATTENDANCE_TIMEGROUP_INFO",
            "ACM_SYS_CHECKCARD_INFO",
            "ACM_SYS_USER",
            pDb->GetDeviceRightChangeTable(),
            pDb->GetRoleRightChangeTable()};
}

// --- The dialogs -----------------------------------------------------------------------

enum Kind
{
    DepartmentTree,
    Person,
    CardLoss,
    BatchModify,
    CardRange,
    Role,
    PersonRights,
    BatchRights,
    CopyRights,
    TimeGroup,
    Holiday,
    AttendanceRules,
    NewComboGroups,
    ComboGroup,
    OpenModeSections,
    CardCheck,
    ServerSettings,
    PasswordChange,
    KindCount
};
// The dialogs before CardCheck are drawn by the seed's own generator; the
// card-check settings and the server settings come between them, drawn apart,
// so that the fixed seeds keep the steps they had.

const char* const kKindNames[] = {"department tree", "person",           "card loss",          "batch person edit",
                                  "persons from a card range", "role",   "one person's rights", "batch rights",
                                  "copy rights",     "time group",       "holiday",            "attendance rules",
                                  "new multi-card groups", "multi-card group", "open-mode time sections",
                                  "card-check settings", "server settings", "password change"};

// What a save of each kind may meet; a failing statement is drawn twice as
// often as the others.
QList<Meets> MeetingsOf(Kind kind)
{
    switch (kind) {
    case Person:
    case Role:
    case TimeGroup:
    case Holiday:
    case ComboGroup:
    case CardCheck:
        return {Meets::Nothing, Meets::InputRefused, Meets::DatabaseFault, Meets::DatabaseFault, Meets::OtherEdit};
    case BatchRights:
        return {Meets::Nothing, Meets::DatabaseFault, Meets::DatabaseFault, Meets::OtherEdit};
    case PersonRights:
        return {Meets::Nothing, Meets::InputRefused, Meets::DatabaseFault, Meets::DatabaseFault, Meets::OtherEdit};
    case CopyRights:
        return {Meets::Nothing, Meets::DatabaseFault, Meets::DatabaseFault};
    case OpenModeSections:
        return {Meets::Nothing, Meets::InputRefused};
    // A Connect is refused before it writes (the schema upgrade a connection
    // runs is no save of this dialog's).
    case ServerSettings:
        return {Meets::Nothing, Meets::InputRefused, Meets::ServerFails, Meets::ServerFails};
    default:
        return {Meets::Nothing, Meets::InputRefused, Meets::DatabaseFault, Meets::DatabaseFault};
    }
}

struct Step
{
    Kind kind = Person;
    Draw draw;
    quint32 nInput = 0;
    // The other edit is another operator's client's change of the same record
    // between the dialog's read and its store, not this window's
    // (personsOfTwoClientsAreAllOrNothing, smallFormsOfTwoClientsAreAllOrNothing,
    // comboGroupsOfTwoClientsAreAllOrNothing).
    bool bOtherClient = false;

    QString Text() const
    {
        return QStringLiteral("%1 (input %2): %3%4")
            .arg(QLatin1String(kKindNames[kind]))
            .arg(nInput)
            .arg(draw.Text(), bOtherClient && draw.meets == Meets::OtherEdit ? QStringLiteral(" by another client")
                                                                                 : QString());
    }
};

// One save as the operator makes it: the dialog it is made in, its page, the
// press, and how the save is seen to end.
struct Save
{
    QWidget* pDialog = nullptr;   // closed once the save stored (null: none closes)
    FakePageHost* pPage = nullptr;
    std::function<void()> press;
    std::function<bool()> busy;   // still storing
    bool bElsewhere = false;      // stores on a thread of its own
    // A save over several targets: the targets its message names as refused.
    std::function<QStringList(const QString&)> refusedTargets;
    // Runs while the save stores on its own thread (the other edit then).
    std::function<void()> whileStoring;
    // "" when the other edit (done before or while storing) survived the save,
    // or, for a save with no other edit, when it stored what it had to.
    std::function<QString()> otherEditKept;
    // The save may refuse what the other edit left (a record gone meanwhile).
    bool bOtherEditMayRefuse = false;
    // It must: storing would undo what another client stored.
    bool bOtherEditMustRefuse = false;
    // The other edit was another client's: this window did not see it, and a
    // refusal brings the window's caches to what the database holds.
    bool bCachesFollowDatabase = false;
    // What its refusal must say (any of these; none: any text).
    QStringList reasons;
    // Page calls a refusal may make without touching the operator's input.
    QStringList pageCallsAllowed;
    // It stores Config.ini: its keys count among what is stored.
    bool bConfig = false;
    // What it stores that the tables show only as a hash: lines counted
    // among what is stored.
    std::function<QStringList()> storedLines;
    // "" when what it stored, if it stored, is what it had to store.
    std::function<QString()> storedRight;
    // Undoes what the run set up around the save, once it has been looked at.
    std::function<QString()> after;
};

// What one run of a save left.
struct Result
{
    // The save was made (a dialog with nothing to save, say an account gone
    // for a password change, makes none).
    bool bPressed = false;
    int nStatements = 0;
    bool bOpen = false;
    QString strKept;
    QList<FakePrompts::Box> boxes;
    QStringList calls;         // the window's, since the press
    QStringList rows;
    QStringList caches;
    QStringList rowsAtPress;   // as the operator pressed save (after an other edit)
    QStringList cachesAtPress;
    QString strOtherEdit;
    QString strStoredWrong;

    // What the save said of itself (Save).
    bool bClosesOnStore = true;
    bool bMayRefuse = false;
    bool bMustRefuse = false;
    bool bCachesFollow = false;
    std::function<QStringList(const QString&)> refusedTargets;
    QStringList reasons;

    // Refused: a message, and the dialog open (or none to close). A message
    // after which the dialog closed tells of a save that stored.
    bool Refused() const { return !boxes.isEmpty() && (bOpen || !bClosesOnStore); }
    // An error after which the dialog closed with nothing stored: a refusal
    // that took away what the operator typed.
    bool ClosedOnRefusal() const
    {
        return bClosesOnStore && !bOpen && rows == rowsAtPress
               && std::any_of(boxes.cbegin(), boxes.cend(),
                              [](const FakePrompts::Box& box) { return box.nType == MESSAGEBOX_ALARM; });
    }
    QString ClosedText() const { return "refused, yet the dialog closed, and what was typed is lost: " + Told(); }
    QString Told() const
    {
        QStringList texts;
        for (const FakePrompts::Box& box : boxes)
            texts << box.strText;
        return texts.join(QStringLiteral(" / "));
    }
};

// How a run is made: undisturbed (counting), with the fault at a statement,
// or without some targets of a save over several.
struct Attempt
{
    int nStatement = 0;
    CDataBase::StatementFault fault = CDataBase::StatementFault::None;
    QStringList dropped;
};

}  // namespace

class CheckDialogRefusals : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    CDataBase* m_pDb = nullptr;
    // The tables the saves write, aside between the runs of one save and as a
    // new database has them (its free schedule slots).
    QStringList m_tables;
    std::unique_ptr<TableRows> m_pRows;
    std::unique_ptr<TableRows> m_pPristine;
    SiteWindow m_main;
    FakePrompts m_prompts;
    // Another operator's client of the same database (ScheduleEditMeanwhile).
    std::unique_ptr<OtherClientThread> m_pOther;
    // What one run builds: the dialogs (destroyed first) and a desk reader
    // that never sees a card.
    std::unique_ptr<ReaderBench> m_pReader;
    std::vector<std::unique_ptr<QWidget>> m_dialogs;
    // The server accounts of the Connects, once made: one without the right to
    // make a database, one at "localhost" for the private server's socket.
    bool m_bNoCreateUser = false;
    bool m_bSocketUser = false;

    template <class Dialog, class... Args>
    Dialog* Make(FakePageHost** ppPage, Args&&... args)
    {
        *ppPage = new FakePageHost;
        auto pDialog = std::make_unique<Dialog>(nullptr, &m_main, &m_prompts, *ppPage, std::forward<Args>(args)...);
        Dialog* pRaw = pDialog.get();
        m_dialogs.push_back(std::move(pDialog));
        // Its pages (a child dialog's too) start loading from the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        (*ppPage)->finishLoad(true);
        return pRaw;
    }
    void EndRun()
    {
        for (auto& pDialog : m_dialogs)
            pDialog->hide();
        QCoreApplication::processEvents();
        m_dialogs.clear();
        m_pReader.reset();
    }

    // --- The site ------------------------------------------------------------------------

    QString Reset()
    {
        EndRun();
        m_pDb->SetStatementHoldElsewhere(QString(), {});
        if (const QString strError = m_pPristine->Restore(m_tables); !strError.isEmpty())
            return strError;
        m_main = SiteWindow();
        for (int nCode : kControllers) {
            DEVICE device = MakeDevice(nCode, kDoorsEach, "Site");
            device.ENABLE = 1;
            for (DEVICE_DOOR& door : device.doors)
                door.ENABLE = 1;
            if (!m_pDb->AddDevice(device))
                return "controller: " + m_pDb->GetLastError();
            m_main.devices.push_back(device);
            for (const DEVICE_DOOR& door : device.doors)
                m_main.doors.push_back(door);
        }
        const QString strHead = TreeId(1);
        for (const DEPARTMENT& dept :
             {DEPARTMENT{strHead, strHead, strHead, "Head", ""},
              DEPARTMENT{TreeId(2), strHead + "\\" + TreeId(2), strHead + "\\" + TreeId(2), "Head\\Sales", ""},
              DEPARTMENT{TreeId(3), strHead + "\\" + TreeId(3), strHead + "\\" + TreeId(3), "Head\\Works", ""}})
            if (!m_pDb->AddDepartment(dept))
                return "department: " + m_pDb->GetLastError();
        for (int i = 0; i < kPersons.size(); ++i) {
            STAFF staff = CManualAddStaff::DefaultStaff();
            staff.OWNER_CODE = kPersons[i];
            staff.OWNER_Name = "Name " + kPersons[i];
            staff.CARD_NUMBER = QStringLiteral("%1").arg(0x101 + i, 8, 16, QLatin1Char('0')).toUpper();
            staff.DEPT_ID = staff.DEPT_FULL_NAME = i == 3 ? "Head\\Works" : "Head\\Sales";
            staff.START_DATE = QDate(2026, 1, 1);
            staff.END_DATE = QDate(2036, 1, 1);
            if (!m_pDb->AddStaff(staff))
                return "person: " + m_pDb->GetLastError();
        }
        // P1 holds doors 0 and 1 of controller 1 and door 0 of 2, P2 door 0
        // of 2; P3 holds role 1.
        for (const char* pSql :
             {"INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DEVICE_CODE, DOOR_CODE, TIME_TEMPLATE_ID, Oper_Type, "
              "RecNumber) VALUES ('P1', 1, 12, '0101FFFF', 0, 11), ('P1', 2, 8, '01FFFFFF', 0, 12), "
              "('P2', 2, 8, '02FFFFFF', 0, 13)",
              "INSERT INTO ACM_ACCESS_ROLE_RIGHT (OWNER_CODE, ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) "
              "VALUES ('P3', 1, '1', 0, 14)",
              "UPDATE ACM_OWNER_EXIT SET DOOR_RIGHT_DOOR = '0101FFFF:1:12,01FFFFFF:2:8' WHERE OWNER_CODE = 'P1'",
              "UPDATE ACM_OWNER_EXIT SET DOOR_RIGHT_DOOR = '02FFFFFF:2:8' WHERE OWNER_CODE = 'P2'",
              "UPDATE ACM_OWNER_EXIT SET ROLE_CODE = 1, ROLE_TIME_ID = '1' WHERE OWNER_CODE = 'P3'"})
            if (const QString strError = m_db->AdminExec(pSql); !strError.isEmpty())
                return strError;
        ACCESS_ROLE day;
        day.ROLE_CODE = 1;
        day.ROLE_NAME = "Day";
        for (int nDoor : {0, 1}) {
            DEVICE_DOOR door;
            door.DEVICE_CODE = 1;
            door.DOOR_CODE = nDoor;
            day.doors.push_back(door);
        }
        ACCESS_ROLE night;
        night.ROLE_CODE = 2;
        night.ROLE_NAME = "Night";
        if (m_pDb->AddRole(day) != 1 || m_pDb->AddRole(night) != 1)
            return "role: " + m_pDb->GetLastError();
        if (!m_pDb->ModifyTimeGroup(NamedGroup(1, "Day")) || !m_pDb->ModifyTimeGroup(NamedGroup(2, "Late")))
            return "time group: " + m_pDb->GetLastError();
        HOLIDAY may;
        may.HOLIDAY_NUMBNER = 1;
        may.HOLIDAY_NAME = "May day";
        may.START_DATE = may.END_DATE = QDate(2026, 5, 1);
        if (!m_pDb->ModifyHoliday(may))
            return "holiday: " + m_pDb->GetLastError();
        ATTENDANCE_PARAMETER rules;
        rules.WORKTIME1 = "08:00";
        rules.OFFWORKTIME1 = "12:00";
        rules.WORKTIME2 = "13:00";
        rules.OFFWORKTIME2 = "17:00";
        rules.SATSUNATT = "00";
        if (!m_pDb->SetAttendanceParameter(rules))
            return "rules: " + m_pDb->GetLastError();
        // Two groups: door 0 of controller 2 (P1 and P2), door 1 of controller 1 (P1).
        for (const auto& [nDoor, nDevice, members] :
             {std::tuple{0, 2, QStringList{"P1", "P2"}}, std::tuple{1, 1, QStringList{"P1"}}}) {
            COMBOCARD_GROUP group;
            group.DOORNO = nDoor;
            group.DEVICENO = nDevice;
            group.GROUP_ID = ComboCardGroupId(nDoor, nDevice);
            group.DOOR_NAME = QString("Door %1").arg(nDoor + 1);
            group.VALIDPERSONCOUNT = int(members.size());
            group.SMALLGROUP1_VALIDPERSONCOUNT = int(members.size());
            for (const QString& strId : members) {
                COMBOCARD_PERSON member{group.GROUP_ID, 1,
                                        QStringLiteral("%1").arg(0x100 + strId.mid(1).toInt(), 8, 16, QLatin1Char('0')),
                                        strId, "Name " + strId, 1};
                group.SMALLGROUP_PERSONS[0].push_back(member);
            }
            if (!m_pDb->AddMuchCardOpenDoor(group))
                return "multi-card group: " + m_pDb->GetLastError();
        }
        CHECKCARD_INFO check;
        m_pDb->GetCheckCardInfo(&check);
        check.CHECKCARD_TYPE = 1;
        if (!m_pDb->SetCheckCardInfo(check))
            return "card check: " + m_pDb->GetLastError();
        // The operator of the password changes.
        m_strDeskPwd = QStringLiteral("Desk-pw 0");
        if (!m_pDb->AddSysUser("desk", m_strDeskPwd, "", "", 1, QDateTime(), "", ""))
            return "operator: " + m_pDb->GetLastError();
        return LoadCaches();
    }

    // The window's caches read as at a start.
    QString LoadCaches()
    {
        if (!m_pDb->GetAllStaff(&m_main.persons) || !m_pDb->GetAllTimeGroup(&m_main.timeGroups)
            || !m_pDb->GetAllHoliday(&m_main.holidays) || !m_pDb->GetAllMuchCardOpenDoor(&m_main.groups)
            || !m_pDb->GetAllDepartment(&m_main.departments) || !m_pDb->GetAttendanceParameter(&m_main.attendanceRules))
            return "caches: " + m_pDb->GetLastError();
        m_pDb->GetAllRole(&m_main.roles);
        for (ACCESS_ROLE& role : m_main.roles)
            m_pDb->GetRoleDoors(&role);
        m_main.staffDlgDepartments.clear();
        for (const DEPARTMENT& dept : m_main.departments)
            m_main.staffDlgDepartments << dept.FULL_NAME;
        return QString();
    }

    // --- Saves, one per kind ----------------------------------------------------------------

    static QVariantList Count(const QStringList& items)
    {
        QVariantList list{QString::number(items.size())};
        for (const QString& strItem : items)
            list << strItem;
        return list;
    }
    // Picks from a list by a drawn number.
    template <class T>
    static const T& Pick(const QList<T>& items, quint32 n)
    {
        return items.at(int(n % quint32(items.size())));
    }
    // Members of multi-card groups are tied to their groups by card number:
    // their cards are left as they are (a card change is drawn for others).
    bool KeepsCard(const QString& strId) const
    {
        for (const COMBOCARD_GROUP& group : m_main.groups)
            for (const std::vector<COMBOCARD_PERSON>& members : group.SMALLGROUP_PERSONS)
                for (const COMBOCARD_PERSON& member : members)
                    if (member.OWNER_CODE == strId)
                        return true;
        return false;
    }
    // An id, or a card from nFrom on, that no cached person has (as an
    // operator types a new one).
    QString FreeId(quint32 nFrom) const
    {
        for (;; ++nFrom)
            if (!std::any_of(m_main.persons.begin(), m_main.persons.end(),
                             [&](const STAFF& s) { return s.OWNER_CODE == QStringLiteral("N%1").arg(nFrom); }))
                return QStringLiteral("N%1").arg(nFrom);
    }
    QString FreeCard(quint32 nFrom) const
    {
        for (;; ++nFrom) {
            const QString strCard = QStringLiteral("%1").arg(nFrom, 8, 16, QLatin1Char('0')).toUpper();
            if (!std::any_of(m_main.persons.begin(), m_main.persons.end(),
                             [&](const STAFF& s) { return CardsHoldKey(s.CARD_NUMBER, strCard); }))
                return strCard;
        }
    }
    QList<DEVICE_DOOR> AllDoors() const
    {
        return QList<DEVICE_DOOR>(m_main.doors.begin(), m_main.doors.end());
    }
    // The persons named in a message as "name(id): reason".
    static QStringList NamedIds(const QString& strText)
    {
        QStringList ids;
        static const QRegularExpression named("\\(([^()]+)\\): ");
        for (auto it = named.globalMatch(strText); it.hasNext();)
            ids << it.next().captured(1);
        return ids;
    }

    QString DepartmentSave(const Step& step, const Attempt&, Save* pSave)
    {
        FakePageHost* pPage = nullptr;
        auto* pDialog = Make<CDepartmentManager>(&pPage);
        pDialog->show();
        std::vector<DEPARTMENT> stored;
        m_pDb->GetAllDepartment(&stored);
        QVariantList names, ids, tids;
        for (const DEPARTMENT& dept : stored) {
            names << SiteWindow::Single(dept.FULL_NAME);
            ids << dept.DEPT_NAME;
            tids << dept.DEPT_NAME;
        }
        const quint32 n = step.nInput;
        const int nWhich = int(n % 3);
        int nTouched = -1;  // the department the save renames or deletes
        if (nWhich == 0 || names.size() < 2) {
            // A new department below the first (at the top when every one
            // is gone), with an id no department has (as the page gives it).
            int nId = int(n % 7);
            while (std::any_of(stored.begin(), stored.end(),
                               [&](const DEPARTMENT& d) { return d.DEPT_ID == TreeId(100 + nId); }))
                ++nId;
            const QString strId = TreeId(100 + nId);
            const auto below = [&](const QVariantList& paths) {
                return paths.isEmpty() ? QString() : paths.value(0).toString() + "\\";
            };
            names << below(names) + "New " + QString::number(nId);
            ids << below(ids) + strId;
            tids << below(tids) + "add";
        } else {
            const int nAt = 1 + int((n / 3) % quint32(names.size() - 1));
            nTouched = nAt;
            if (nWhich == 1) {
                // A rename to a name no department has: one to the name it
                // has renames nothing (a save beside another client's change
                // of it is stored), and persons know their department by its
                // full name, so two of one name are not told apart.
                const QString strName = names[nAt].toString();
                QString strRenamed = strName.left(strName.lastIndexOf('\\') + 1) + "Unit " + QString::number(n % 5);
                while (names.contains(strRenamed))
                    strRenamed += QLatin1Char('+');
                names[nAt] = strRenamed;
            } else {
                names.removeAt(nAt);
                ids.removeAt(nAt);
                tids.removeAt(nAt);
            }
        }
        const QString strCount =
            step.draw.meets == Meets::InputRefused ? QString::number(names.size() + 1) : QString::number(names.size());
        pSave->pDialog = pDialog;
        pSave->pPage = pPage;
        pSave->press = [=] {
            pDialog->OnBtnDeptOk(names, ids, tids, strCount, QString());
            // The window's list of departments is its department dialog's,
            // read again after a refusal too.
            m_main.departments = *pDialog->GetDeptList();
        };
        if (step.bOtherClient && !stored.empty())
            return DepartmentChangedMeanwhile(n, stored, names, nTouched, pDialog, pSave);
        return QString();
    }

    // Another operator's client renames, deletes or notes a department after
    // the tree was read: the one the save renames or deletes (mostly), or
    // another. A save over the one changed is refused once, naming it as
    // read, and the tree, the window's persons and the person dialog show
    // the departments as stored now; a save beside it is stored, and the
    // window follows the other change as well. The other change stands.
    QString DepartmentChangedMeanwhile(quint32 n, const std::vector<DEPARTMENT>& stored, const QVariantList& names,
                                       int nTouched, CDepartmentManager* pDialog, Save* pSave)
    {
        const bool bTouched = nTouched >= 0 && (n >> 20) % 3 != 0;
        const int nOther = bTouched ? nTouched : int((quint32(std::max(nTouched, 0)) + 1 + (n >> 24) % 2)
                                                    % quint32(stored.size()));
        const DEPARTMENT read = stored[size_t(nOther)];
        const int nHow = int((n >> 22) % 3);
        // Each a change of the stored row: not the name or note it has, nor
        // a name another department has or gets from this save (persons
        // know their department by its full name).
        QString strTheirs = read.FULL_NAME.left(read.FULL_NAME.lastIndexOf('\\') + 1)
                            + QStringLiteral("Theirs %1").arg(n % 7);
        QStringList taken;
        for (const DEPARTMENT& dept : stored)
            taken << SiteWindow::Single(dept.FULL_NAME);
        for (const QVariant& name : names)
            taken << name.toString();
        while (taken.contains(SiteWindow::Single(strTheirs)))
            strTheirs += QLatin1Char('+');
        const QString strNote = QStringLiteral("noted %1").arg(n);
        // A note comes from another program; a rename or a delete from the
        // other client's tree dialog, its persons following.
        QString strError = nHow == 2 ? m_db->AdminExec("UPDATE ACM_DEPT SET DEPT_MEMO = '" + strNote
                                                       + "' WHERE DEPT_ID = '" + read.DEPT_ID + "'")
                                     : QString();
        if (nHow != 2)
            m_pOther->Run([&] {
                const bool bDone = nHow == 0 ? m_pDb->ModifyDepartment(read.DEPT_ID, read.DEPT_NAME, strTheirs,
                                                                       read.FATHER_DEPT_ID, read.DEPT_MEMO,
                                                                       read.FULL_NAME)
                                             : m_pDb->DeleteDepartment(read.DEPT_ID);
                if (!bDone)
                    strError = "the other client's change: " + m_pDb->GetLastError();
                return 0;
            });
        if (!strError.isEmpty())
            return strError;
        ++m_nSmallFormsMeanwhile;
        const QString strLeft =
            nHow == 1 ? QString() : (nHow == 0 ? strTheirs : read.FULL_NAME) + "|" + (nHow == 2 ? strNote : read.DEPT_MEMO);
        pSave->bOtherEditMayRefuse = true;
        pSave->bCachesFollowDatabase = true;
        pSave->pageCallsAllowed = {"ClearTree", "InitOneNode", "LoadStaffNode"};
        if (bTouched)
            pSave->reasons = {CDataBase::ChangedMeanwhileText(CDataBase::SmallForm::Department,
                                                              nHow == 1 ? CDataBase::RowAtVersion::Gone
                                                                        : CDataBase::RowAtVersion::Changed,
                                                              read.FULL_NAME)};
        pSave->otherEditKept = [this, read, strLeft, bTouched, pDialog]() -> QString {
            const QString strNow = m_db->AdminValue("SELECT CONCAT(FULL_NAME, '|', DEPT_MEMO) FROM ACM_DEPT WHERE "
                                                    "DEPT_ID = '" + read.DEPT_ID + "'");
            if (strNow != strLeft)
                return QStringLiteral("department %1, which another client left as \"%2\", is \"%3\"")
                    .arg(read.FULL_NAME, strLeft, strNow);
            const bool bStored = pDialog->result() == QDialog::Accepted;
            if (bTouched && bStored)
                return QStringLiteral("the tree was stored over department %1, which another client changed after "
                                      "the tree was read")
                    .arg(read.FULL_NAME);
            return QString();
        };
        return QString();
    }

    static QVariantList PersonForm(const STAFF& s)
    {
        QVariantList list;
        for (int i = 0; i < 37; ++i)
            list << QString();
        list[0] = s.OWNER_CODE;
        list[1] = s.OWNER_Name;
        list[18] = s.START_DATE.toString("yyyy-MM-dd");
        list[19] = s.END_DATE.toString("yyyy-MM-dd");
        list[22] = s.DEPT_ID;
        list[23] = s.DEPT_FULL_NAME;
        list[24] = s.CARD_NUMBER;
        list[25] = 0;
        list[26] = "123456";
        list[28] = s.ORVOSTATUS;
        list[29] = s.ATTSTATUS;
        list[31] = 0;
        list[33] = 255;
        return list;
    }

    QString PersonSave(const Step& step, const Attempt&, Save* pSave)
    {
        m_pReader = std::make_unique<ReaderBench>();
        FakePageHost* pPage = nullptr;
        auto* pDialog = Make<CManualAddStaff>(&pPage);
        pDialog->UseDevices(m_pReader->oper.get(), nullptr, nullptr);
        const quint32 n = step.nInput;
        const bool bNew = n % 3 == 0 || m_main.persons.empty();
        STAFF typed;
        if (bNew) {
            pDialog->OpenAddStaff();
            typed = CManualAddStaff::DefaultStaff();
            typed.OWNER_CODE = FreeId(n % 97);
            typed.CARD_NUMBER = FreeCard(0xA000 + n % 97);
        } else {
            typed = m_main.persons[size_t((n / 3) % m_main.persons.size())];
            pDialog->OpenModifyStaff(typed);
            if (n % 2 && !KeepsCard(typed.OWNER_CODE))
                typed.CARD_NUMBER = FreeCard(0xB000 + n % 89);
        }
        typed.OWNER_Name = step.draw.meets == Meets::InputRefused ? QString() : QStringLiteral("Typed %1").arg(n % 13);
        typed.DEPT_ID = typed.DEPT_FULL_NAME = n % 4 ? "Head\\Sales" : "Head";
        typed.START_DATE = QDate(2026, 1 + int(n % 12), 1);
        typed.END_DATE = QDate(2030, 1, 1);
        pDialog->show();
        const QString strId = typed.OWNER_CODE;
        if (step.draw.meets == Meets::OtherEdit && !bNew && step.bOtherClient) {
            if (const QString strError = PersonEditedElsewhere(m_main.persons[size_t((n / 3) % m_main.persons.size())],
                                                               n, pSave);
                !strError.isEmpty())
                return strError;
        } else if (step.draw.meets == Meets::OtherEdit && !bNew && !KeepsCard(typed.OWNER_CODE)) {
            // The window deletes the person meanwhile (its delete of ticked persons).
            if (!m_pDb->DeleteStaff(strId))
                return "the other edit: " + m_pDb->GetLastError();
            EraseIf(m_main.persons, [&](const STAFF& s) { return s.OWNER_CODE == strId; });
            pSave->bOtherEditMayRefuse = true;
            pSave->otherEditKept = [this, strId] {
                STAFF found;
                found.OWNER_CODE = strId;
                return m_pDb->GetStaff(&found) && !found.OWNER_Name.isEmpty()
                           ? QStringLiteral("the person deleted meanwhile is stored again")
                           : QString();
            };
        }
        pSave->pDialog = pDialog;
        pSave->pPage = pPage;
        const QVariantList form = PersonForm(typed);
        pSave->press = [pDialog, form] { pDialog->OnAddStaff(form); };
        return QString();
    }

    QString CardLossSave(const Step& step, const Attempt&, Save* pSave)
    {
        std::vector<STAFF> persons;
        for (const STAFF& staff : m_main.persons)
            if (!KeepsCard(staff.OWNER_CODE))
                persons.push_back(staff);
        if (persons.empty())
            return QString();
        m_pReader = std::make_unique<ReaderBench>();
        FakePageHost* pPage = new FakePageHost;
        auto pOwned = std::make_unique<CStaffCardLoss>(nullptr, &m_main, &m_prompts, pPage, m_pReader->oper.get());
        CStaffCardLoss* pDialog = pOwned.get();
        m_dialogs.push_back(std::move(pOwned));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        pPage->finishLoad(true);
        const quint32 n = step.nInput;
        STAFF person = persons[size_t(n % persons.size())];
        // Now and then the person holds a list of cards, given as the person
        // dialog gives it; then and then the card typed is one of its list,
        // which leaves the person as it was.
        const bool bList = (n >> 8) & 1 && !person.CARD_NUMBER.isEmpty() && !person.CARD_NUMBER.contains(',');
        if (bList) {
            STAFF listed = person;
            listed.CARD_NUMBER = FreeCard(0xD000 + n % 89) + "," + person.CARD_NUMBER;
            if (!m_pDb->ModifyStaff(listed, false, QString(), QString()))
                return "the list of cards: " + m_pDb->GetLastError();
            if (!m_main.ModifyStaffRecord(listed, QString()))
                return "the list of cards: the window refused " + listed.CARD_NUMBER;
            person = listed;
        }
        pDialog->OpenForPerson(&person);
        pDialog->show();
        // Refused input: the card another person holds.
        QString strCard = FreeCard(0xC000 + n % 97);
        for (const STAFF& other : m_main.persons)
            if (step.draw.meets == Meets::InputRefused && other.OWNER_CODE != person.OWNER_CODE
                && !other.CARD_NUMBER.isEmpty())
                strCard = other.CARD_NUMBER;
        if (step.draw.meets == Meets::OtherEdit && step.bOtherClient) {
            pSave->pDialog = pDialog;
            pSave->pPage = pPage;
            pSave->press = [pDialog, strCard] { pDialog->OnBtnClickOK(strCard); };
            return PersonEditedElsewhere(person, n, pSave);
        }
        if (bList && (n >> 9) & 1 && step.draw.meets != Meets::InputRefused) {
            const QStringList held = CardNumberKeys(person.CARD_NUMBER);
            strCard = held[int(n >> 10) % held.size()].toLower();
            const QString strId = person.OWNER_CODE;
            const QString strCards = person.CARD_NUMBER;
            pSave->otherEditKept = [this, strId, strCards] {
                const QString strHeld =
                    m_db->AdminValue("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = '" + strId + "'");
                return strHeld == strCards ? QString()
                                           : QStringLiteral("%1, holding %2, was given a card of its list as the new "
                                                            "card and holds %3")
                                                 .arg(strId, strCards, strHeld);
            };
        }
        pSave->pDialog = pDialog;
        pSave->pPage = pPage;
        pSave->press = [pDialog, strCard] { pDialog->OnBtnClickOK(strCard); };
        return QString();
    }

    // Another operator's client (a connection of its own) changes the person
    // a dialog read, after it read it: its card (but a multi-card group
    // member's, tied to its group by the card), its status, its name or its
    // validity, or deletes it (but a group member). The save must be refused
    // with the other-operator text naming the person as read, store nothing
    // and keep the form; the window shows the person as stored; what the
    // other client stored stays.
    QString PersonEditedElsewhere(const STAFF& read, quint32 n, Save* pSave)
    {
        const QString strId = read.OWNER_CODE;
        int nWhat = int((n >> 20) % 5);
        if (KeepsCard(strId) && (nWhat == 0 || nWhat == 4))
            nWhat = 2;
        const QString strCard = FreeCard(0xE000 + n % 89);
        const auto row = [this, strId] {
            return m_db->AdminValue("SELECT CONCAT_WS('|', OWNER_Name, CARD_NUMBER, ORVOSTATUS, END_DATE) FROM "
                                    "ACM_owner WHERE OWNER_CODE = '" + strId + "'");
        };
        QString strError;
        m_pOther->Run([&] {
            // The other thread's connection, and its own last error.
            STAFF staff;
            if (m_pDb->ReadStoredStaff(strId, &staff) != CDataBase::RowRead::Read) {
                strError = "the other client's read: " + m_pDb->GetLastError();
                return 0;
            }
            if (nWhat == 4) {
                if (!m_pDb->DeleteStaff(strId))
                    strError = "the other client's delete: " + m_pDb->GetLastError();
                return 0;
            }
            // Always a change: a store of what is stored already changes
            // nothing the dialog read.
            if (nWhat == 0) {
                staff.CARD_NUMBER = strCard;
            } else if (nWhat == 1) {
                staff.ORVOSTATUS = staff.ORVOSTATUS ? 0 : 1;
            } else if (nWhat == 2) {
                const QString strName = QStringLiteral("Theirs %1").arg(n % 7);
                staff.OWNER_Name = staff.OWNER_Name == strName ? strName + " again" : strName;
            } else {
                const QDate end(2033, 1 + int(n % 12), 1);
                staff.END_DATE = staff.END_DATE == end ? end.addDays(1) : end;
            }
            bool bOvertaken = false;
            if (!m_pDb->ModifyReadStaff(staff, true, strId, QString(), staff.OWNER_Name, &bOvertaken))
                strError = "the other client's store: " + m_pDb->GetLastError();
            return 0;
        });
        if (!strError.isEmpty())
            return strError;
        const QString strTheirs = row();
        pSave->bOtherEditMayRefuse = true;
        pSave->bOtherEditMustRefuse = true;
        pSave->bCachesFollowDatabase = true;
        pSave->reasons = {CDataBase::OtherOperatorText(CDataBase::VersionedRow::Person,
                                                       nWhat == 4 ? CDataBase::RowAtVersion::Gone
                                                                  : CDataBase::RowAtVersion::Changed,
                                                       read.OWNER_Name + "(" + strId + ")")};
        pSave->otherEditKept = [row, strTheirs, strId] {
            const QString strNow = row();
            return strNow == strTheirs ? QString()
                                       : QStringLiteral("%1 as another client stored it (%2) became %3")
                                             .arg(strId, strTheirs.isEmpty() ? QStringLiteral("deleted") : strTheirs,
                                                  strNow.isEmpty() ? QStringLiteral("deleted") : strNow);
        };
        return QString();
    }

    QString BatchModifySave(const Step& step, const Attempt& attempt, Save* pSave)
    {
        FakePageHost* pPage = nullptr;
        auto* pDialog = Make<CBatchModifyStaff>(&pPage);
        pDialog->OpenBatchModify();
        pDialog->show();
        const quint32 n = step.nInput;
        QStringList ticked;
        for (size_t i = 0; i < m_main.persons.size(); ++i)
            if (n & (1u << i) && !attempt.dropped.contains(m_main.persons[i].OWNER_CODE))
                ticked << m_main.persons[i].OWNER_CODE;
        m_main.operIds = ticked;
        const QString strFrom = QDate(2026, 1 + int(n % 6), 1).toString("yyyy-MM-dd");
        const QString strUntil = QDate(2031, 1, 1).toString("yyyy-MM-dd");
        const QVariantList typed{n % 3 ? "Head\\Works" : "", step.draw.meets == Meets::InputRefused ? strUntil : strFrom,
                                 step.draw.meets == Meets::InputRefused ? strFrom : strUntil, int(n % 2), int(n / 2 % 2)};
        pSave->pDialog = pDialog;
        pSave->pPage = pPage;
        pSave->press = [pDialog, typed] { pDialog->OnAddCBatchModifyStaff(typed); };
        pSave->refusedTargets = &NamedIds;
        return QString();
    }

    QString CardRangeSave(const Step& step, const Attempt& attempt, Save* pSave)
    {
        m_pReader = std::make_unique<ReaderBench>();
        FakePageHost* pPage = new FakePageHost;
        auto pOwned = std::make_unique<CAutoAddStaff>(nullptr, &m_main, &m_prompts, pPage, m_pReader->oper.get(),
                                                      DeviceOperManager::Instance());
        CAutoAddStaff* pDialog = pOwned.get();
        m_dialogs.push_back(std::move(pOwned));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        pPage->finishLoad(true);
        pDialog->OpenAutoAddStaff();
        pDialog->show();
        const quint32 n = step.nInput;
        pDialog->DeptSelected(n % 2 ? "Head\\Sales" : "Head");
        // One to three cards no one holds, persons numbered after the draw
        // with ids no one has.
        quint32 nRange = n % 4096;
        while (std::any_of(m_main.persons.begin(), m_main.persons.end(), [&](const STAFF& s) {
            return s.OWNER_CODE.startsWith(QStringLiteral("R%1X").arg(nRange, 0, 36))
                   || s.CARD_NUMBER.toUInt(nullptr, 16) / 4 == 0x4000 + nRange;
        }))
            ++nRange;
        const quint32 nFirst = 0x10000 + nRange * 4;
        const QString strStart = QString::number(nFirst, 16);
        const QString strEnd = QString::number(nFirst + n / 4096 % 3, 16);
        const QString strAffix = QStringLiteral("R%1X").arg(nRange, 0, 36);
        // A run without some persons: the window refuses them before they are stored.
        m_main.refusedIds = attempt.dropped;
        const bool bRefused = step.draw.meets == Meets::InputRefused;
        pSave->pDialog = pDialog;
        pSave->pPage = pPage;
        pSave->press = [=] {
            if (bRefused)
                pDialog->AddPersons(strEnd, strStart + "0", 1, strAffix, 0);
            else
                pDialog->AddPersons(strStart, strEnd, 1, strAffix, 0);
        };
        // The persons are stored one a turn of the event loop; the window
        // refuses the dropped ones until the run has ended.
        pSave->busy = [this, pDialog] {
            if (pDialog->IsCreating())
                return true;
            m_main.refusedIds.clear();
            return false;
        };
        pSave->refusedTargets = [](const QString& strText) {
            QStringList ids;
            static const QRegularExpression named(QRegularExpression::escape(Tr("DB OPERATOR error:")) + "([^:;]+): ");
            for (auto it = named.globalMatch(strText); it.hasNext();)
                ids << it.next().captured(1);
            return ids;
        };
        return QString();
    }

    QString RoleSave(const Step& step, const Attempt&, Save* pSave)
    {
        if (step.bOtherClient && !m_main.roles.empty())
            return RoleChangedMeanwhile(step, pSave);
        FakePageHost* pPage = nullptr;
        auto* pEditorPage = new FakePageHost;
        auto* pList = Make<CRoleManage>(&pPage, pEditorPage);
        pEditorPage->finishLoad(true);
        if (pEditorPage->loadCount() != 1)
            return QStringLiteral("the role editor's page did not load");
        pList->OpenRoleManage();
        pList->show();
        CAddRole* pEditor = pList->Editor();
        const quint32 n = step.nInput;
        // The roles without doors: a change of those writes no controller.
        QList<int> doorless;
        for (const ACCESS_ROLE& role : m_main.roles)
            if (role.doors.empty())
                doorless << role.ROLE_CODE;
        // A name a check refuses is typed into the editor, new or not.
        const int nWhich = doorless.isEmpty() ? 0 : int(n % (step.draw.meets == Meets::InputRefused ? 2 : 3));
        const QString strName = step.draw.meets == Meets::InputRefused ? QStringLiteral(" ")
                                                                        : QStringLiteral("Role %1").arg(n % 11);
        pSave->pPage = pEditorPage;
        pSave->pDialog = pEditor;
        int nCode = 0;
        if (nWhich == 0) {
            pList->OnAddRole();
            nCode = pEditor->Role().ROLE_CODE;
            const QList<DEVICE_DOOR> doors = AllDoors();
            for (int i = 0; i < 1 + int(n / 3 % 3); ++i) {
                const DEVICE_DOOR& door = Pick(doors, n / 9 + quint32(i) * 5);
                pEditor->OnAddStaffDoorRight(QStringLiteral("%1/%2").arg(door.DEVICE_CODE).arg(door.DOOR_CODE));
            }
            pSave->press = [pEditor, strName] { pEditor->OnBtnClickOK(strName); };
        } else if (nWhich == 1) {
            nCode = Pick(doorless, n / 3);
            pList->OnUpdateRole(QString::number(nCode));
            pSave->press = [pEditor, strName] { pEditor->OnBtnClickOK(strName); };
        } else {
            // A delete is asked and made in the list, which stays open.
            nCode = Pick(doorless, n / 3);
            pSave->pDialog = nullptr;
            pSave->pPage = pPage;
            pSave->press = [pList, nCode] { pList->OnDeleteRole(QString::number(nCode)); };
        }
        if (step.draw.meets != Meets::OtherEdit)
            return QString();
        pSave->bOtherEditMayRefuse = true;
        if (nWhich == 0) {
            // The number the editor took is taken meanwhile by a role the
            // window stored (an import, another editor).
            ACCESS_ROLE other;
            other.ROLE_CODE = nCode;
            other.ROLE_NAME = "Other";
            if (m_pDb->AddRole(other) != 1)
                return "the other edit: " + m_pDb->GetLastError();
            m_main.roles.push_back(other);
            pSave->otherEditKept = [this, nCode] {
                ACCESS_ROLE stored;
                stored.ROLE_CODE = nCode;
                std::vector<ACCESS_ROLE> roles;
                m_pDb->GetAllRole(&roles);
                for (const ACCESS_ROLE& role : roles)
                    if (role.ROLE_CODE == nCode && role.ROLE_NAME != "Other")
                        return QStringLiteral("the role stored meanwhile under %1 became %2").arg(nCode).arg(role.ROLE_NAME);
                return QString();
            };
        } else {
            // The window deletes the role meanwhile.
            if (m_pDb->DeleteRole(QString::number(nCode)) != 1)
                return "the other edit: " + m_pDb->GetLastError();
            EraseIf(m_main.roles, [&](const ACCESS_ROLE& r) { return r.ROLE_CODE == nCode; });
            pSave->otherEditKept = [this, nCode] {
                std::vector<ACCESS_ROLE> roles;
                m_pDb->GetAllRole(&roles);
                for (const ACCESS_ROLE& role : roles)
                    if (role.ROLE_CODE == nCode)
                        return QStringLiteral("the role deleted meanwhile is stored again");
                return QString();
            };
        }
        return QString();
    }

    // Another operator's client changes a role this window lists between the
    // read and the press: it renames the role the editor opened (the save is
    // refused, naming the role as read, and the list shows it as stored), or
    // gives it a door (the name is stored, and the list shows the role with
    // that door), or gives a door to the role the list deletes (the delete
    // takes that door from the role's persons too: its controller is written
    // with the others before the role goes), or deletes that role (the
    // delete is refused, told once, and the list drops it).
    QString RoleChangedMeanwhile(const Step& step, Save* pSave)
    {
        FakePageHost* pPage = nullptr;
        auto* pEditorPage = new FakePageHost;
        auto* pList = Make<CRoleManage>(&pPage, pEditorPage);
        pEditorPage->finishLoad(true);
        pList->OpenRoleManage();
        pList->show();
        CAddRole* pEditor = pList->Editor();
        const quint32 n = step.nInput;
        const ACCESS_ROLE listed = m_main.roles[size_t(n % m_main.roles.size())];
        const int nCode = listed.ROLE_CODE;
        enum How { Renames, GivesDoor, GivesDoorToADelete, DeletesADelete };
        const How how = How((n >> 8) % 4);
        const bool bDelete = how == GivesDoorToADelete || how == DeletesADelete;
        // A door of a controller the role has no door on (else one it does
        // not hold): what a delete from the list alone would not write.
        DEVICE_DOOR given;
        given.DEVICE_CODE = -1;
        for (const bool bOtherController : {true, false})
            for (const DEVICE_DOOR& door : m_main.doors)
                if (given.DEVICE_CODE < 0
                    && std::none_of(listed.doors.begin(), listed.doors.end(), [&](const DEVICE_DOOR& held) {
                           return held.DEVICE_CODE == door.DEVICE_CODE
                                  && (bOtherController || held.DOOR_CODE == door.DOOR_CODE);
                       }))
                    given = door;
        if (given.DEVICE_CODE < 0 && (how == GivesDoor || how == GivesDoorToADelete))
            return QString();
        if (bDelete) {
            pSave->pPage = pPage;
            // The window's download ends as written: the delete goes on.
            pSave->press = [this, pList, nCode] {
                pList->OnDeleteRole(QString::number(nCode));
                while (m_main.EndDownloads() > 0) {
                }
            };
        } else {
            pList->OnUpdateRole(QString::number(nCode));
            pSave->pDialog = pEditor;
            pSave->pPage = pEditorPage;
            const QString strTyped = QStringLiteral("Role %1").arg(n % 11);
            pSave->press = [pEditor, strTyped] { pEditor->OnBtnClickOK(strTyped); };
        }
        QString strTheirs = QStringLiteral("Theirs %1").arg(n % 7);
        QString strError;
        m_pOther->Run([&] {
            ACCESS_ROLE stored;
            if (m_pDb->ReadStoredRole(nCode, &stored) != CDataBase::RowRead::Read) {
                strError = "the other client's read: " + m_pDb->GetLastError();
                return 0;
            }
            // A rename to the name stored would change nothing.
            if (stored.ROLE_NAME == strTheirs)
                strTheirs += QLatin1Char('+');
            bool bDone = false;
            if (how == Renames) {
                stored.ROLE_NAME = strTheirs;
                bDone = m_pDb->ModifyRoleDoors(stored, {}, {}) == 1;
            } else if (how == DeletesADelete) {
                bDone = m_pDb->DeleteRole(QString::number(nCode)) == 1;
            } else {
                bDone = m_pDb->ModifyRoleDoors(stored, {given}, {}) == 1;
            }
            if (!bDone)
                strError = "the other client's change: " + m_pDb->GetLastError();
            return 0;
        });
        if (!strError.isEmpty())
            return strError;
        ++m_nSmallFormsMeanwhile;
        pSave->bOtherEditMayRefuse = true;
        pSave->bCachesFollowDatabase = true;
        if (how == Renames || how == DeletesADelete)
            pSave->reasons = {CDataBase::ChangedMeanwhileText(
                CDataBase::SmallForm::Role,
                how == Renames ? CDataBase::RowAtVersion::Changed : CDataBase::RowAtVersion::Gone, listed.ROLE_NAME)};
        pSave->pageCallsAllowed = {"UpdateRole", "DeleteRole"};
        const QString strGiven = QStringLiteral("%1/%2").arg(given.DEVICE_CODE).arg(given.DOOR_CODE);
        pSave->otherEditKept = [this, how, nCode, strTheirs, strGiven, given, pEditor]() -> QString {
            const QString strStored = m_db->AdminValue(
                QString("SELECT ROLE_NAME FROM ACM_ACCESS_ROLE WHERE ROLE_CODE = %1").arg(nCode));
            switch (how) {
            case Renames:
                return strStored == strTheirs && pEditor->isVisible()
                           ? QString()
                           : QStringLiteral("role %1, renamed \"%2\" by another client after the editor read it, "
                                            "is \"%3\"%4")
                                 .arg(nCode)
                                 .arg(strTheirs, strStored, pEditor->isVisible() ? "" : ", the editor closed");
            case GivesDoor:
                return m_db->AdminValue(QString("SELECT COUNT(*) FROM ACM_ACCESS_ROLE_DOOR WHERE ROLE_CODE = %1 AND "
                                                "DEVICE_CODE = %2 AND DOOR_CODE = %3")
                                            .arg(nCode)
                                            .arg(given.DEVICE_CODE)
                                            .arg(given.DOOR_CODE))
                               == "1"
                           ? QString()
                           : QStringLiteral("role %1 lost door %2, which another client gave it").arg(nCode).arg(strGiven);
            case GivesDoorToADelete: {
                // The controller of the door given meanwhile was written with
                // the others, before the role went.
                const QString strWritten =
                    m_main.calls.filter("SetOperDevices(").join(" ");
                if (!strWritten.contains(QStringLiteral("%1=").arg(given.DEVICE_CODE)))
                    return QStringLiteral("the delete of role %1 did not take door %2, which another client gave it, "
                                          "from the role's persons: %3")
                        .arg(nCode)
                        .arg(strGiven, strWritten.isEmpty() ? QStringLiteral("no controller written") : strWritten);
                return strStored.isEmpty() ? QString() : QStringLiteral("role %1 was not deleted").arg(nCode);
            }
            case DeletesADelete:
                return strStored.isEmpty() ? QString()
                                           : QStringLiteral("role %1, deleted by another client, is stored again")
                                                 .arg(nCode);
            }
            return QString();
        };
        return QString();
    }

    QString PersonRightsSave(const Step& step, const Attempt&, Save* pSave)
    {
        if (m_main.persons.empty())
            return QString();
        FakePageHost* pPage = nullptr;
        auto* pDialog = Make<CAddStaffRight>(&pPage);
        pDialog->InitTimeGroupList(m_main.timeGroups);
        const quint32 n = step.nInput;
        STAFF person = m_main.persons[size_t(n % m_main.persons.size())];
        pDialog->OpenForPerson(&person);
        pDialog->show();
        const QList<DEVICE_DOOR> doors = AllDoors();
        for (int i = 0; i < 1 + int(n / 7 % 2); ++i) {
            const DEVICE_DOOR& door = Pick(doors, n / 13 + quint32(i) * 3);
            const QString strId = QStringLiteral("%1/%2").arg(door.DEVICE_CODE).arg(door.DOOR_CODE);
            // A door moved in, or out when the person holds it.
            pDialog->OnAddStaffDoorRight(strId, 0);
            if (n / 29 % 3 == 0)
                pDialog->OnDelStaffDoorRight(strId, 0);
        }
        // Refused input: a role, or else a door the person does not hold,
        // given at a time group there is not. The other edit: a door the
        // person does not hold, given at a time group the dialog lists and
        // another client changes before the press.
        const bool bRefused = step.draw.meets == Meets::InputRefused;
        const bool bGroupChanged = step.draw.meets == Meets::OtherEdit && !m_main.timeGroups.empty();
        // The page offers the time groups the window lists (the first two here).
        QStringList zones;
        for (const TIME_GROUP& group : m_main.timeGroups)
            if (zones.size() < 2)
                zones << QString::number(group.GROUP_NUMBNER);
        zones << "0";
        QString strZone = bRefused ? "9" : Pick(zones, n / 5);
        if (bGroupChanged)
            strZone = QString::number(m_main.timeGroups[size_t(n / 3 % m_main.timeGroups.size())].GROUP_NUMBNER);
        int nRole = Pick(QList<int>{-1, 0, 1, 2}, n / 11);
        if (bGroupChanged) {
            nRole = -1;
            if (!AddDoorNotHeld(pDialog, person.OWNER_CODE, doors))
                return QString();
        } else if (bRefused && !m_main.roles.empty()) {
            nRole = m_main.roles[size_t(n % m_main.roles.size())].ROLE_CODE;
        } else if (bRefused) {
            nRole = -1;
            for (const DEVICE_DOOR& door : doors) {
                ACCESSRIGHT committed;
                committed.OWNER_CODE = person.OWNER_CODE;
                committed.DEVICE_CODE = door.DEVICE_CODE;
                m_pDb->GetStaffRight(&committed, 0, false);
                if ((committed.DOOR_CODE & RightEncoding::DoorMask(door.DOOR_CODE)) == 0) {
                    pDialog->OnAddStaffDoorRight(QStringLiteral("%1/%2").arg(door.DEVICE_CODE).arg(door.DOOR_CODE), 0);
                    break;
                }
            }
        }
        pSave->pDialog = pDialog;
        pSave->pPage = pPage;
        pSave->press = [pDialog, strZone, nRole] { pDialog->OnBtnClickOK(strZone, nRole); };
        if (bGroupChanged)
            return GroupChangedBeforeStore(n, strZone.toInt(), pDialog, pSave);
        return QString();
    }

    // Moves into the person's rights dialog a door the person does not hold;
    // false when it holds every door.
    bool AddDoorNotHeld(CAddStaffRight* pDialog, const QString& strPerson, const QList<DEVICE_DOOR>& doors)
    {
        for (const DEVICE_DOOR& door : doors) {
            ACCESSRIGHT committed;
            committed.OWNER_CODE = strPerson;
            committed.DEVICE_CODE = door.DEVICE_CODE;
            m_pDb->GetStaffRight(&committed, 0, false);
            if ((committed.DOOR_CODE & RightEncoding::DoorMask(door.DOOR_CODE)) == 0
                && (HeldMask(strPerson, door.DEVICE_CODE) & RightEncoding::DoorMask(door.DOOR_CODE)) == 0) {
                pDialog->OnAddStaffDoorRight(QStringLiteral("%1/%2").arg(door.DEVICE_CODE).arg(door.DOOR_CODE), 0);
                return true;
            }
        }
        return false;
    }

    // A rights dialog lists time group nSlot, the operator gives it, and
    // before the press another operator's client changes that group, or
    // deletes it and gives its slot to one of its own: the rights are not
    // stored under hours the operator did not choose. The save is refused
    // whole, told once; the dialog stays with the persons and doors chosen,
    // and lists the time groups as stored now.
    QString GroupChangedBeforeStore(quint32 n, int nSlot, QWidget* pDialog, Save* pSave)
    {
        const bool bGivesAgain = (n >> 20) % 2;
        const QString strWhat = bGivesAgain ? QStringLiteral("deleted and gave again") : QStringLiteral("changed");
        const QString strTheirs = QStringLiteral("Theirs %1").arg(n % 7);
        auto pTheirs = std::make_shared<std::pair<int, QString>>(nSlot, QString());
        QString strError;
        m_pOther->Run([&] {
            if (bGivesAgain) {
                TIME_GROUP group;
                group.GROUP_NUMBNER = nSlot;
                group.GROUP_NAME = strTheirs;
                if (!m_pDb->DeleteTimeGroup(nSlot) || !m_pDb->ModifyTimeGroup(group))
                    strError = "the other client's delete and store: " + m_pDb->GetLastError();
            } else {
                strError = StoreAsOtherClient(false, false, nSlot, strTheirs, pTheirs.get());
            }
            return 0;
        });
        if (!strError.isEmpty())
            return strError;
        if (bGivesAgain)
            pTheirs->second = StoredSlot(false, nSlot);
        ++m_nGroupChangedSaves;
        pSave->bOtherEditMayRefuse = true;
        pSave->bCachesFollowDatabase = true;
        // The dialog's time-group list, made again.
        pSave->pageCallsAllowed = {"deleteAllNoDefaultItem", "addSelectItemValue"};
        pSave->otherEditKept = [this, pDialog, nSlot, pTheirs, strWhat]() -> QString {
            if (!pDialog->isVisible())
                return QStringLiteral("rights were stored at time group %1, which another client %2 after the dialog "
                                      "listed it")
                    .arg(nSlot)
                    .arg(strWhat);
            if (const QString strStored = StoredSlot(false, nSlot); strStored != pTheirs->second)
                return QStringLiteral("time group %1, which another client %2, holds \"%3\", not \"%4\"")
                    .arg(nSlot)
                    .arg(strWhat, strStored, pTheirs->second);
            return QString();
        };
        return QString();
    }

    // The door rights a person holds on a controller as its rights editor reads
    // them: a pending change first.
    int HeldMask(const QString& strPerson, int nDevice)
    {
        ACCESSRIGHT right;
        right.OWNER_CODE = strPerson;
        right.DEVICE_CODE = nDevice;
        m_pDb->GetStaffRight(&right, 0, true);
        if (right.TIME_TEMPLATE_ID.isEmpty() || right.Oper_Type == 3)
            return 0;
        return right.DOOR_CODE;
    }

    QString BatchRightsSave(const Step& step, const Attempt&, Save* pSave)
    {
        // The persons the window still lists (a person deleted meanwhile is
        // gone from its list, and a right for it is refused).
        QStringList listed;
        for (const QString& strId : kPersons)
            if (std::any_of(m_main.persons.begin(), m_main.persons.end(),
                            [&](const STAFF& staff) { return staff.OWNER_CODE == strId; }))
                listed << strId;
        if (listed.isEmpty())
            return QString();
        FakePageHost* pPage = nullptr;
        auto* pDialog = Make<CAddRightNew>(&pPage);
        pDialog->InitTimeGroupList(m_main.timeGroups);
        pDialog->show();
        const quint32 n = step.nInput;
        QStringList persons;
        for (int i = 0; i < listed.size(); ++i)
            if (n & (1u << i))
                persons << listed[i];
        if (persons.isEmpty())
            persons << listed[int(n % quint32(listed.size()))];
        // Doors 0 to 2 of each controller: door 3 of controller 1 is the other edit's.
        QList<QPair<int, int>> doors;
        for (int i = 0; i < 1 + int(n / 16 % 3); ++i)
            doors << qMakePair(kControllers[int((n / 64 + quint32(i)) % 2)], int((n / 128 + quint32(i)) % 3));
        QVariantList doorList{QString::number(doors.size())};
        for (const auto& door : doors)
            doorList << QString::number(door.first) << QString::number(door.second);
        const bool bGrant = n / 1024 % 3 != 0;
        // A time group the dialog lists (the first two), or none.
        QStringList zones;
        for (const TIME_GROUP& group : m_main.timeGroups)
            if (zones.size() < 2)
                zones << QString::number(group.GROUP_NUMBNER);
        zones << QString();
        const QString strZone = Pick(zones, n / 2048);
        const int nRole = Pick(QList<int>{0, 0, 1, 2}, n / 8192);
        pSave->pDialog = pDialog;
        pSave->pPage = pPage;
        pSave->bElsewhere = true;
        const QVariantList personList = Count(persons);
        pSave->press = [=] {
            if (bGrant)
                pDialog->OnOKClick(personList, doorList, strZone, nRole);
            else
                pDialog->OnUnOKClick(personList, doorList, nRole);
        };
        pSave->busy = [pDialog] { return pDialog->IsBatchRunning(); };
        // Half the other edits: the time group granted, changed by another client.
        if (step.draw.meets == Meets::OtherEdit && (n >> 21) % 2 && !m_main.timeGroups.empty()) {
            const int nSlot = m_main.timeGroups[size_t(n / 3 % m_main.timeGroups.size())].GROUP_NUMBNER;
            pDialog->InitTimeGroupList(m_main.timeGroups);
            pSave->press = [=] { pDialog->OnOKClick(personList, doorList, QString::number(nSlot), 0); };
            return GroupChangedBeforeStore(n, nSlot, pDialog, pSave);
        }
        if (step.draw.meets == Meets::OtherEdit) {
            // While the batch stores, the person's rights dialog gives the
            // first person door 3 of controller 1 (no door of the batch).
            const QString strPerson = persons.first();
            pSave->whileStoring = [this, strPerson] {
                ACCESSRIGHT right;
                right.OWNER_CODE = strPerson;
                right.DEVICE_CODE = 1;
                m_pDb->GetStaffRight(&right, 0, true);
                const bool bHeld = !right.TIME_TEMPLATE_ID.isEmpty() && right.Oper_Type != 3;
                right.Oper_Type = bHeld ? 2 : 1;
                right.DOOR_CODE = (bHeld ? right.DOOR_CODE : 0) | RightEncoding::DoorMask(3);
                right.TIME_TEMPLATE_ID = RightEncoding::SetDoorPair(bHeld ? right.TIME_TEMPLATE_ID : "FFFFFFFF", 3, "01");
                if (!bHeld)
                    right.RecNumber = -1;
                if (!m_pDb->SaveRightChanges({{right, 0}}))
                    qWarning("the other edit was refused: %s", qPrintable(m_pDb->GetLastError()));
            };
            pSave->otherEditKept = [this, strPerson] {
                return (HeldMask(strPerson, 1) & RightEncoding::DoorMask(3)) != 0
                           ? QString()
                           : QStringLiteral("%1 lost door 3 of controller 1, given while the batch stored").arg(strPerson);
            };
        }
        return QString();
    }

    QString CopyRightsSave(const Step& step, const Attempt& attempt, Save* pSave)
    {
        FakePageHost* pPage = nullptr;
        auto* pDialog = Make<CCopyRight>(&pPage);
        pDialog->show();
        const quint32 n = step.nInput;
        QStringList targets;
        QString strSource;
        int nType = 0;
        if (n % 2 == 0) {
            const QList<DEVICE_DOOR> doors = AllDoors();
            const DEVICE_DOOR& source = Pick(doors, n / 2);
            strSource = QStringLiteral("%1|%2").arg(source.DEVICE_CODE).arg(source.DOOR_CODE);
            for (int i = 0; i < 1 + int(n / 32 % 3); ++i) {
                const DEVICE_DOOR& target = Pick(doors, n / 128 + quint32(i) * 3);
                targets << QStringLiteral("%1|%2").arg(target.DEVICE_CODE).arg(target.DOOR_CODE);
            }
            pSave->refusedTargets = [doors](const QString& strText) {
                QStringList keys;
                for (const DEVICE_DOOR& door : doors)
                    if (strText.contains(QStringLiteral("%1-%2: ").arg(door.DEVICE_CODE).arg(door.DOOR_NAME)))
                        keys << QStringLiteral("%1|%2").arg(door.DEVICE_CODE).arg(door.DOOR_CODE);
                return keys;
            };
        } else {
            nType = 1;
            strSource = Pick(QStringList{"P1", "P2", "P3"}, n / 2);
            for (int i = 0; i < 1 + int(n / 32 % 3); ++i)
                targets << Pick(kPersons, n / 128 + quint32(i));
            pSave->refusedTargets = &NamedIds;
        }
        targets.removeDuplicates();
        for (const QString& strDropped : attempt.dropped)
            targets.removeAll(strDropped);
        pSave->pDialog = pDialog;
        pSave->pPage = pPage;
        const QVariantList targetList = Count(targets);
        pSave->press = [pDialog, targetList, nType, strSource] { pDialog->OnOKClick(targetList, nType, strSource); };
        return QString();
    }

    static QVariantList TimeGroupForm(const QString& strName, quint32 n, bool bBadTime)
    {
        QVariantList form{1, strName, 3, QStringLiteral("memo %1").arg(n % 7)};
        for (int nDay = 0; nDay < 7; ++nDay) {
            form << QString((n >> nDay) & 1 ? "1" : "0");
            const int nStart = 6 + int((n / 128 + quint32(nDay)) % 4);
            form << QString::number(bBadTime && nDay == 2 ? 25 : nStart) << "00" << QString::number(nStart + 8) << "30";
            for (int s = 1; s < 4; ++s)
                form << "00" << "00" << "00" << "00";
        }
        return form;
    }

    QString TimeGroupSave(const Step& step, const Attempt&, Save* pSave)
    {
        FakePageHost* pPage = nullptr;
        auto* pDialog = Make<COrvoTimeGroup>(&pPage);
        const quint32 n = step.nInput;
        TIME_GROUP* pGroup = n % 2 && !m_main.timeGroups.empty()
                                 ? &m_main.timeGroups[size_t(n / 2 % m_main.timeGroups.size())]
                                 : nullptr;
        const int nNumber = pGroup ? pGroup->GROUP_NUMBNER : 0;
        // The slot a new group's form opens on, whose default name it shows.
        const int nShown = pGroup ? nNumber : m_pDb->GetNewTimeGroupNo();
        if (!pDialog->OpenTimeGroup(pGroup))
            return "the time group did not open: " + m_prompts.texts().join(" / ");
        pDialog->show();
        const bool bRefused = step.draw.meets == Meets::InputRefused;
        // Now and then the operator keeps a new group's default name.
        const QString strName = bRefused && n % 4 == 1 ? QString()
                                : !pGroup && KeepsDefaultName(n) ? Tr("TimeZone") + QString::number(nShown)
                                                        : QStringLiteral("Group %1").arg(n % 13);
        const QVariantList form = TimeGroupForm(strName, n, bRefused);
        pSave->pDialog = pDialog;
        pSave->pPage = pPage;
        pSave->press = [pDialog, form] { pDialog->OnBtnClickOK(form); };
        if (step.draw.meets == Meets::OtherEdit)
            return ScheduleEditMeanwhile(false, n, nNumber, nShown, form.value(1).toString(), pSave);
        return QString();
    }

    QString HolidaySave(const Step& step, const Attempt&, Save* pSave)
    {
        FakePageHost* pPage = nullptr;
        auto* pDialog = Make<CHoliday>(&pPage);
        const quint32 n = step.nInput;
        HOLIDAY* pHoliday =
            n % 2 && !m_main.holidays.empty() ? &m_main.holidays[size_t(n / 2 % m_main.holidays.size())] : nullptr;
        const int nNumber = pHoliday ? pHoliday->HOLIDAY_NUMBNER : 0;
        const int nShown = pHoliday ? nNumber : m_pDb->GetNewHolidayNo();
        if (!pDialog->OpenHoliday(pHoliday))
            return "the holiday did not open: " + m_prompts.texts().join(" / ");
        pDialog->show();
        const QDate start(2026, 1 + int(n / 4 % 12), 1 + int(n / 64 % 20));
        const QDate end = start.addDays(n / 16 % 5);
        const bool bRefused = step.draw.meets == Meets::InputRefused;
        const QString strName = !pHoliday && KeepsDefaultName(n) ? Tr("Holiday") + QString::number(nShown)
                                                         : QStringLiteral("Holiday %1").arg(n % 13);
        const QVariantList typed{strName, QStringLiteral("memo %1").arg(n % 5),
                                 (bRefused ? end.addDays(1) : start).toString("yyyy-MM-dd"),
                                 end.toString("yyyy-MM-dd"), QString::number(n / 8 % 2)};
        pSave->pDialog = pDialog;
        pSave->pPage = pPage;
        pSave->press = [pDialog, typed] { pDialog->AddHoliday(typed); };
        if (step.draw.meets == Meets::OtherEdit)
            return ScheduleEditMeanwhile(true, n, nNumber, nShown, typed.value(0).toString(), pSave);
        return QString();
    }

    // --- Another edit of a time group or holiday ------------------------------------------
    //
    // Between the editor's read and its OK: this window deletes the entry, or
    // another operator's client (a connection of its own, OtherClientThread)
    // changes it, deletes it, or deletes it and gives its slot to a new entry
    // of its own; for a new entry, the other client adds one first, or at the
    // same time as this one is stored (its store waits for the slot this one
    // holds). Whatever the other client stored or freed stays so, and this
    // window learns the other client's new entry as it would at its next
    // start.

    enum class ScheduleMeanwhile
    {
        WindowDeletes,
        OtherChanges,
        OtherDeletes,
        OtherGivesAgain,
        OtherAddsFirst,
        OtherAddsAtOnce,
        OtherDeletesListed,
    };
    static QString ScheduleMeanwhileName(ScheduleMeanwhile what)
    {
        switch (what) {
        case ScheduleMeanwhile::WindowDeletes: return QStringLiteral("this window deletes it");
        case ScheduleMeanwhile::OtherChanges: return QStringLiteral("another client changes it");
        case ScheduleMeanwhile::OtherDeletes: return QStringLiteral("another client deletes it");
        case ScheduleMeanwhile::OtherGivesAgain: return QStringLiteral("another client deletes it and adds one");
        case ScheduleMeanwhile::OtherAddsFirst: return QStringLiteral("another client adds one first");
        case ScheduleMeanwhile::OtherAddsAtOnce: return QStringLiteral("another client adds one at the same time");
        case ScheduleMeanwhile::OtherDeletesListed: return QStringLiteral("another client deletes one this window lists");
        }
        return QString();
    }

    // What the other client's editor does, on the calling thread (the other
    // client's): the entry of the slot read, then stored (new: in the slot
    // free at the store). "" or what failed; *pTheirs gets the slot it went
    // to and what the slot then holds (StoredSlot).
    QString StoreAsOtherClient(bool bHoliday, bool bNew, int nSlot, const QString& strName,
                               std::pair<int, QString>* pTheirs)
    {
        CDataBase::SlotStore outcome;
        qint64 nStore = 0;
        if (bHoliday) {
            HOLIDAY holiday;
            if (!m_pDb->GetHoliday(bNew ? m_pDb->GetNewHolidayNo() : nSlot, &holiday))
                return "the other client's read: " + m_pDb->GetLastError();
            holiday.HOLIDAY_NAME = strName;
            holiday.START_DATE = holiday.END_DATE = QDate(2027, 2, 3);
            outcome = m_pDb->SaveEditedHoliday(&holiday, bNew);
            pTheirs->first = holiday.HOLIDAY_NUMBNER;
            nStore = holiday.nSyncVersion;
        } else {
            TIME_GROUP group;
            if (!m_pDb->GetTimeGroup(bNew ? m_pDb->GetNewTimeGroupNo() : nSlot, &group))
                return "the other client's read: " + m_pDb->GetLastError();
            group.GROUP_NAME = strName;
            for (TIME_GROUP_DAY& day : group.days)
                day.TIME_END2 = QStringLiteral("05:00");
            outcome = m_pDb->SaveEditedTimeGroup(&group, bNew);
            pTheirs->first = group.GROUP_NUMBNER;
            nStore = group.nSyncVersion;
        }
        if (outcome != CDataBase::SlotStore::Stored)
            return "the other client's store: " + m_pDb->GetLastError();
        pTheirs->second = QStringLiteral("%1/%2").arg(strName).arg(nStore);
        return QString();
    }

    // The slot as stored: "name/store", "" when free.
    QString StoredSlot(bool bHoliday, int nSlot)
    {
        return m_db->AdminValue(QString("SELECT IF(CHAR_LENGTH(%1) = 0, '', CONCAT(%1, '/', SYNC_VERSION)) FROM %2 "
                                        "WHERE %3 = %4")
                                    .arg(bHoliday ? "HOLIDAY_NAME" : "GROUP_NAME",
                                         bHoliday ? "ACM_HOLIDAY" : "ACM_TIME_GROUP",
                                         bHoliday ? "HOLIDAY_NUMBNER" : "GROUP_NUMBNER")
                                    .arg(nSlot));
    }

    // The entry this editor stored as new, by the window's add: its slot
    // holds what was typed, apart from the other client's. "" or what is wrong.
    // The name a new entry typed as strTyped is stored under in nSlot: a
    // default name the operator kept (bDefaultKept) names the slot the store
    // gave, whichever slot the form opened on.
    static QString NameInSlot(bool bHoliday, const QString& strTyped, int nSlot, bool bDefaultKept)
    {
        return bDefaultKept ? Tr(bHoliday ? "Holiday" : "TimeZone") + QString::number(nSlot) : strTyped;
    }

    // A new entry's form keeps its default name now and then (TimeGroupSave, HolidaySave).
    static bool KeepsDefaultName(quint32 n) { return n % 8 == 6; }

    QString NewEntryStored(bool bHoliday, const QString& strTyped, const std::pair<int, QString>& theirs,
                           bool bDefaultKept)
    {
        static const QRegularExpression added("^Add(?:TimeGroup|Holiday)Record\\((\\d+), 1\\)$");
        for (const QString& strCall : m_main.calls) {
            const QRegularExpressionMatch match = added.match(strCall);
            if (!match.hasMatch())
                continue;
            const int nSlot = match.captured(1).toInt();
            if (!theirs.second.isEmpty() && nSlot == theirs.first)
                return QStringLiteral("the new entry went into slot %1, which the other client stored").arg(nSlot);
            if (!StoredSlot(bHoliday, nSlot).startsWith(NameInSlot(bHoliday, strTyped, nSlot, bDefaultKept) + '/'))
                return QStringLiteral("slot %1, the new entry's, holds \"%2\", not \"%3\"")
                    .arg(nSlot)
                    .arg(StoredSlot(bHoliday, nSlot), NameInSlot(bHoliday, strTyped, nSlot, bDefaultKept));
            return QString();
        }
        return QStringLiteral("the new entry was not handed to the window");
    }

    // nShown: the slot the form opened on (a new entry's default name is made from it).
    QString ScheduleEditMeanwhile(bool bHoliday, quint32 n, int nNumber, int nShown, const QString& strTyped,
                                  Save* pSave)
    {
        int nListed = 0;
        for (const TIME_GROUP& group : m_main.timeGroups)
            if (!bHoliday && (nListed == 0 || group.GROUP_NUMBNER < nListed))
                nListed = group.GROUP_NUMBNER;
        for (const HOLIDAY& holiday : m_main.holidays)
            if (bHoliday && (nListed == 0 || holiday.HOLIDAY_NUMBNER < nListed))
                nListed = holiday.HOLIDAY_NUMBNER;
        ScheduleMeanwhile what =
            nNumber > 0 ? std::array{ScheduleMeanwhile::WindowDeletes, ScheduleMeanwhile::OtherChanges,
                                     ScheduleMeanwhile::OtherDeletes, ScheduleMeanwhile::OtherGivesAgain}[(n >> 20) % 4]
                        : std::array{ScheduleMeanwhile::OtherAddsFirst, ScheduleMeanwhile::OtherAddsAtOnce,
                                     ScheduleMeanwhile::OtherDeletesListed}[(n >> 20) % 3];
        if (what == ScheduleMeanwhile::OtherDeletesListed && nListed == 0)
            what = ScheduleMeanwhile::OtherAddsFirst;
        const QString strWhat = ScheduleMeanwhileName(what);
        const QString strTheirs = QStringLiteral("Theirs %1").arg(n % 7);
        pSave->bOtherEditMayRefuse = nNumber > 0;
        pSave->bCachesFollowDatabase = what != ScheduleMeanwhile::WindowDeletes;
        // The slot the other client's entry went to and what it holds after
        // it ("" free); the error of a store made while this one runs.
        auto pTheirs = std::make_shared<std::pair<int, QString>>(nNumber, QString());
        auto pError = std::make_shared<QString>();
        switch (what) {
        case ScheduleMeanwhile::WindowDeletes:
            if (!(bHoliday ? m_pDb->DeleteHoliday(nNumber) : m_pDb->DeleteTimeGroup(nNumber)))
                return strWhat + ": " + m_pDb->GetLastError();
            EraseIf(m_main.timeGroups, [&](const TIME_GROUP& g) { return !bHoliday && g.GROUP_NUMBNER == nNumber; });
            EraseIf(m_main.holidays, [&](const HOLIDAY& h) { return bHoliday && h.HOLIDAY_NUMBNER == nNumber; });
            break;
        case ScheduleMeanwhile::OtherDeletes:
        case ScheduleMeanwhile::OtherGivesAgain:
        case ScheduleMeanwhile::OtherDeletesListed:
            // The new entry then takes the slot freed, when no lower one is free.
            if (what == ScheduleMeanwhile::OtherDeletesListed)
                pTheirs->first = nListed;
            *pError = m_pOther->Run([&] {
                const int nSlot = pTheirs->first;
                return qint64(bHoliday ? m_pDb->DeleteHoliday(nSlot) : m_pDb->DeleteTimeGroup(nSlot));
            }) ? QString()
               : QStringLiteral("the other client's delete failed");
            if (pError->isEmpty() && what == ScheduleMeanwhile::OtherGivesAgain)
                m_pOther->Run([&] {
                    *pError = StoreAsOtherClient(bHoliday, true, 0, strTheirs, pTheirs.get());
                    return 0;
                });
            break;
        case ScheduleMeanwhile::OtherChanges:
        case ScheduleMeanwhile::OtherAddsFirst:
            m_pOther->Run([&] {
                *pError = StoreAsOtherClient(bHoliday, what == ScheduleMeanwhile::OtherAddsFirst, nNumber, strTheirs,
                                             pTheirs.get());
                return 0;
            });
            break;
        case ScheduleMeanwhile::OtherAddsAtOnce: {
            // The other client's store starts once this one holds its slot
            // (the hold is set from the other client's thread, so that it
            // holds this one's statement), and this one goes on once the
            // other waits for the slot.
            const auto storeTheirs = [=] {
                *pError = StoreAsOtherClient(bHoliday, true, 0, strTheirs, pTheirs.get());
                return qint64(0);
            };
            auto pStarted = std::make_shared<std::atomic<bool>>(false);
            m_pOther->Run([=] {
                m_pDb->SetStatementHoldElsewhere(bHoliday ? "UPDATE ACM_HOLIDAY SET" : "UPDATE ACM_TIME_GROUP SET", [=] {
                    *pStarted = true;
                    m_pOther->Start(storeTheirs);
                    if (!QTest::qWaitFor([this] { return m_pOther->Done() || LockingReads(*m_db.operator->()) > 0; }, kTimeoutMs))
                        *pError = QStringLiteral("the other client's store neither waited nor ended");
                    return CDataBase::StatementFault::None;
                });
                return 0;
            });
            pSave->press = [this, press = pSave->press, storeTheirs, pStarted, pError] {
                press();
                // A save that stored nothing leaves the other client's store to run alone.
                m_pDb->SetStatementHoldElsewhere(QString(), {});
                if (!*pStarted)
                    m_pOther->Run(storeTheirs);
                if (!QTest::qWaitFor([this] { return m_pOther->Done(); }, kTimeoutMs))
                    *pError = QStringLiteral("the other client's store did not end");
            };
            break;
        }
        }
        if (!pError->isEmpty())
            return strWhat + ": " + *pError;
        // This window learns of the other client's new entry at its next start.
        const auto learn = [this, bHoliday, nNumber, pTheirs] {
            if (pTheirs->first != nNumber && pTheirs->first > 0)
                m_main.LearnScheduleSlot(bHoliday, pTheirs->first);
        };
        pSave->press = [press = pSave->press, learn] {
            press();
            learn();
        };
        // A name typed as the default one shown counts as kept.
        const bool bDefaultKept = nNumber == 0 && strTyped == NameInSlot(bHoliday, strTyped, nShown, true);
        pSave->otherEditKept = [this, bHoliday, nNumber, pTheirs, pError, strWhat, strTyped, what,
                                bDefaultKept]() -> QString {
            if (!pError->isEmpty())
                return strWhat + ": " + *pError;
            if (nNumber == 0) {
                const QString strWrong = NewEntryStored(bHoliday, strTyped, *pTheirs, bDefaultKept);
                if (!strWrong.isEmpty())
                    return strWhat + ": " + strWrong;
            }
            const QString strStored = StoredSlot(bHoliday, pTheirs->first);
            // The slot freed may have gone to this editor's new entry.
            if (what == ScheduleMeanwhile::OtherDeletesListed
                && strStored.startsWith(NameInSlot(bHoliday, strTyped, pTheirs->first, bDefaultKept) + '/'))
                return QString();
            if (strStored != pTheirs->second)
                return QStringLiteral("%1: slot %2 holds \"%3\", not \"%4\"")
                    .arg(strWhat)
                    .arg(pTheirs->first)
                    .arg(strStored, pTheirs->second);
            if (nNumber > 0 && pTheirs->first != nNumber && !StoredSlot(bHoliday, nNumber).isEmpty())
                return QStringLiteral("%1: slot %2, deleted meanwhile, is stored again").arg(strWhat).arg(nNumber);
            return QString();
        };
        return QString();
    }

    QString RulesSave(const Step& step, const Attempt&, Save* pSave)
    {
        FakePageHost* pPage = nullptr;
        auto* pDialog = Make<CAttendanceParameter>(&pPage);
        pDialog->OpenAttendanceParameter(m_main.attendanceRules);
        pDialog->show();
        const quint32 n = step.nInput;
        QVariantList typed;
        for (int i = 0; i < 8; ++i)
            typed << QString::number((n >> i) % 7);
        const int nStart = 7 + int(n % 3);
        const bool bRefused = step.draw.meets == Meets::InputRefused;
        typed << QString::number(nStart) << "00" << QString::number(bRefused ? nStart - 1 : 12) << "00";
        typed << "13" << QString::number(n / 8 % 60) << "17" << "30";
        typed << QString::number(n / 16 % 2) << QString::number(n / 32 % 2) << "0" << "0";
        pSave->pDialog = pDialog;
        pSave->pPage = pPage;
        pSave->press = [pDialog, typed] { pDialog->OnAddCAttendanceParameter(typed); };
        if (!step.bOtherClient)
            return QString();
        // Another operator's client stores rules of its own while the dialog
        // is open: refused once, the window takes them, and they stand.
        // Rules of its own: not those stored (an earlier step's other client's).
        QString strTheirs = QStringLiteral("%1/13:%2").arg(70 + n % 9).arg(n / 9 % 50 + 10);
        if (m_db->AdminValue("SELECT CONCAT(LATENUMBERISLATE, '/', WORKTIME2) FROM ACM_ATTENDANCE_TIMEGROUP_INFO "
                             "WHERE ATTENDANCE_CODE = '1'")
            == strTheirs)
            strTheirs = QStringLiteral("%1/13:%2").arg(80 + n % 9).arg(n / 9 % 50 + 10);
        if (const QString strError = m_db->AdminExec(QStringLiteral("UPDATE ACM_ATTENDANCE_TIMEGROUP_INFO SET "
                                                                    "LATENUMBERISLATE = %1, WORKTIME2 = '%2' WHERE "
                                                                    "ATTENDANCE_CODE = '1'")
                                                         .arg(strTheirs.section('/', 0, 0), strTheirs.section('/', 1)));
            !strError.isEmpty())
            return "the other client's rules: " + strError;
        ++m_nSmallFormsMeanwhile;
        pSave->bOtherEditMayRefuse = true;
        pSave->bCachesFollowDatabase = true;
        pSave->reasons = {CDataBase::ChangedMeanwhileText(CDataBase::SmallForm::AttendanceRules,
                                                          CDataBase::RowAtVersion::Changed, QString())};
        pSave->otherEditKept = [this, strTheirs]() -> QString {
            const QString strStored = m_db->AdminValue("SELECT CONCAT(LATENUMBERISLATE, '/', WORKTIME2) FROM "
                                                       "ACM_ATTENDANCE_TIMEGROUP_INFO WHERE ATTENDANCE_CODE = '1'");
            return strStored == strTheirs ? QString()
                                          : QStringLiteral("the rules another client stored (%1) became %2")
                                                .arg(strTheirs, strStored);
        };
        return QString();
    }

    // The password change of the operator logged in ("desk"): the login read
    // the account, the change checks the old password against what it read
    // and stores the new one only over the password it read. Refused input:
    // the old password mistyped. The other edit: another operator's client,
    // after the login, resets the password (the change is refused, and the
    // operator is the account as stored now), changes the account's type and
    // area (the password alone is stored; their change stands), or deletes
    // the account (refused); or, while the login reads the account, changes
    // its type and notes it (the login stores its time alone, and their
    // change stands). What the window tells is told as it does.
    QString PasswordSave(const Step& step, const Attempt&, Save* pSave)
    {
        auto pOwned = std::make_unique<QLoginWidget>(nullptr, &m_prompts, new FakePageHost);
        QLoginWidget* pLogin = pOwned.get();
        m_dialogs.push_back(std::move(pOwned));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        const quint32 n = step.nInput;
        enum How { Resets, ChangesType, Deletes, DuringLogin };
        static const How kHows[] = {Resets, Resets, ChangesType, ChangesType, Deletes, DuringLogin};
        const How how = kHows[(n >> 8) % 6];
        // Another client changes the account's type and notes it while the
        // login reads it: the login stores its time alone.
        const QStringList before = m_db->AdminValue("SELECT CONCAT(USER_TYPE, '|', MANAGE_AREA) FROM ACM_SYS_USER "
                                                    "WHERE USER_ID = 'desk'")
                                       .split('|');
        const QString strDuringLogin = QStringLiteral("%1|%2|during the login")
                                           .arg(1 - before.value(0).toInt())
                                           .arg(before.value(1));
        if (step.bOtherClient && how == DuringLogin)
            m_pDb->SetStatementHold(QStringLiteral("UPDATE ACM_SYS_USER"), [this] {
                m_db->AdminExec("UPDATE ACM_SYS_USER SET USER_TYPE = 1 - USER_TYPE, USER_MEMO = 'during the login' "
                                "WHERE USER_ID = 'desk'");
                return CDataBase::StatementFault::None;
            });
        const bool bLoggedIn = pLogin->CheckUser("desk", m_strDeskPwd);
        m_pDb->SetStatementHold(QString(), {});
        if (!bLoggedIn)
            return QString();  // the account is gone
        const QString strOld = step.draw.meets == Meets::InputRefused ? m_strDeskPwd + "x" : m_strDeskPwd;
        const QString strNew = QStringLiteral("Typed %1").arg(n % 13);
        const QString strReset = QStringLiteral("Reset %1").arg(n % 7);
        const QStringList candidates = {m_strDeskPwd, strNew, strReset};
        const auto passwordOf = [this, candidates](const QString& strHash) {
            for (const QString& strCandidate : candidates)
                if (CDataBase::VerifySysUserPassword(strHash, strCandidate))
                    return strCandidate;
            return strHash.isEmpty() ? QString() : QStringLiteral("another");
        };
        pSave->storedLines = [this, passwordOf] {
            return QStringList{"account desk password "
                               + passwordOf(m_db->AdminValue("SELECT USER_PWD FROM ACM_SYS_USER WHERE USER_ID = 'desk'"))};
        };
        pSave->press = [this, pLogin, strOld, strNew] {
            QString strWhy;
            switch (pLogin->ChangePassword(strOld, strNew, &strWhy)) {
            case QLoginWidget::PasswordChange::Changed:
                break;
            case QLoginWidget::PasswordChange::OldPasswordWrong:
                m_prompts.ShowMessage(nullptr, Tr("error"), Tr("Old password is error."), 0);
                break;
            case QLoginWidget::PasswordChange::ChangedElsewhere:
                m_prompts.ShowMessage(nullptr, Tr("error"), strWhy, 0);
                break;
            case QLoginWidget::PasswordChange::Failed:
                m_prompts.ShowMessage(nullptr, Tr("error"), Tr("DB OPERATOR error:") + strWhy, 0);
                break;
            }
        };
        // The operator the login keeps is the account as stored.
        const auto keptAsStored = [this, pLogin]() -> QString {
            const SYS_USER_INFO kept = pLogin->GetCurrentUser();
            const QString strStored = m_db->AdminValue("SELECT CONCAT(USER_PWD, '|', USER_TYPE, '|', MANAGE_AREA) FROM "
                                                       "ACM_SYS_USER WHERE USER_ID = 'desk'");
            const QString strKept = QStringLiteral("%1|%2|%3").arg(kept.USER_PWD).arg(kept.USER_TYPE).arg(kept.MANAGE_AREA);
            return strStored.isEmpty() || strStored == strKept
                       ? QString()
                       : QStringLiteral("the operator logged in is %1, the account is stored as %2").arg(strKept, strStored);
        };
        pSave->storedRight = keptAsStored;
        if (!step.bOtherClient)
            return QString();
        if (how == Resets) {
            // As another operator's client stores an account.
            bool bReset = false;
            m_pOther->Run([&] {
                SYS_USER_INFO account;
                bReset = m_pDb->ReadSysUser("desk", &account) == CDataBase::RowRead::Read;
                account.USER_PWD = strReset;
                bReset = bReset && m_pDb->ModifySysUser(account);
                return 0;
            });
            if (!bReset)
                return "the other client's reset of the password: " + m_pDb->GetLastError();
        } else if (how != DuringLogin) {
            const QString strSql = how == ChangesType
                                       ? QStringLiteral("UPDATE ACM_SYS_USER SET USER_TYPE = 1 - USER_TYPE, MANAGE_AREA "
                                                        "= 'Theirs %1' WHERE USER_ID = 'desk'")
                                             .arg(n % 7)
                                       : QStringLiteral("DELETE FROM ACM_SYS_USER WHERE USER_ID = 'desk'");
            if (const QString strError = m_db->AdminExec(strSql); !strError.isEmpty())
                return "the other client's change of the account: " + strError;
        }
        ++m_nSmallFormsMeanwhile;
        const QString strTheirs =
            how == DuringLogin ? strDuringLogin
                               : m_db->AdminValue("SELECT CONCAT(USER_TYPE, '|', MANAGE_AREA, '|', USER_MEMO) FROM "
                                                  "ACM_SYS_USER WHERE USER_ID = 'desk'");
        pSave->bOtherEditMayRefuse = true;
        pSave->bCachesFollowDatabase = true;
        if (how == Resets || how == Deletes)
            pSave->reasons = {CDataBase::ChangedMeanwhileText(
                CDataBase::SmallForm::Account,
                how == Resets ? CDataBase::RowAtVersion::Changed : CDataBase::RowAtVersion::Gone, "desk")};
        pSave->otherEditKept = [this, how, strTheirs, strReset, passwordOf, keptAsStored]() -> QString {
            const QString strHash = m_db->AdminValue("SELECT USER_PWD FROM ACM_SYS_USER WHERE USER_ID = 'desk'");
            if (how == Deletes)
                return strHash.isEmpty() ? QString() : QStringLiteral("the account another client deleted is stored again");
            if (how == Resets && passwordOf(strHash) != strReset)
                return QStringLiteral("the password another client reset is %1 now").arg(passwordOf(strHash));
            const QString strNow = m_db->AdminValue("SELECT CONCAT(USER_TYPE, '|', MANAGE_AREA, '|', USER_MEMO) FROM "
                                                    "ACM_SYS_USER WHERE USER_ID = 'desk'");
            if (strNow != strTheirs)
                return QStringLiteral("the account another client left as %1 is %2").arg(strTheirs, strNow);
            return keptAsStored();
        };
        return QString();
    }

    // A small group as the page sends it on confirming: n, enable, count,
    // open type, the member ids.
    static QVariantList Shown(int nEnable, int nCount, int nOpenType, const QStringList& ids)
    {
        QVariantList list{int(ids.size()), nEnable, nCount, nOpenType};
        for (const QString& strId : ids)
            list << strId;
        return list;
    }

    QString NewComboSave(const Step& step, const Attempt&, Save* pSave)
    {
        FakePageHost* pPage = nullptr;
        auto* pDialog = Make<CComboCard>(&pPage);
        pDialog->OpenComboCard(nullptr);
        pDialog->show();
        const quint32 n = step.nInput;
        // Doors 0 and 1 of each controller: P1 holds them on 1, P1 and P2 door 0 of 2.
        QStringList doors;
        for (int i = 0; i < 1 + int(n / 4 % 2); ++i)
            doors << QStringLiteral("%1/%2").arg(kControllers[int((n + quint32(i)) % 2)]).arg((n / 2 + quint32(i)) % 2);
        doors.removeDuplicates();
        const QVariantList doorList = Count(doors);
        pDialog->OnBtnTabChangeClick(doorList);
        const QStringList members = step.draw.meets == Meets::InputRefused ? QStringList() : QStringList{"P1"};
        const QVariantList shown = Shown(int(n / 8 % 2), int(members.size()), 1, members);
        pSave->pDialog = pDialog;
        pSave->pPage = pPage;
        pSave->press = [pDialog, doorList, shown] { pDialog->OnBtnClickOK(doorList, shown, 0); };
        if (step.bOtherClient && step.draw.meets == Meets::OtherEdit)
            return OtherClientGivesDoorAGroup(doors.last(), n, pSave);
        return QString();
    }

    // Another operator's client gives one of the chosen doors ("device/door")
    // a group of its own after the dialog listed the door free: this window
    // learns of it only through the save's refusal.
    QString OtherClientGivesDoorAGroup(const QString& strDoor, quint32 n, Save* pSave)
    {
        COMBOCARD_GROUP theirs;
        theirs.DEVICENO = strDoor.section('/', 0, 0).toInt();
        theirs.DOORNO = strDoor.section('/', 1, 1).toInt();
        theirs.GROUP_ID = ComboCardGroupId(theirs.DOORNO, theirs.DEVICENO);
        theirs.ENABLE = n / 64 % 2;
        theirs.VALIDPERSONCOUNT = 1;
        theirs.SMALLGROUP_PERSONS[0] = {COMBOCARD_PERSON{theirs.GROUP_ID, 1, "00000102", "P2", "Name P2", 2}};
        // A door with a group already is no door the dialog gives one.
        if (std::any_of(m_main.groups.begin(), m_main.groups.end(),
                        [&](const COMBOCARD_GROUP& g) { return g.GROUP_ID == theirs.GROUP_ID; }))
            return QString();
        if (!m_pOther->Run([&] { return qint64(m_pDb->AddMuchCardOpenDoor(theirs)); }))
            return QStringLiteral("the other client's group was not stored");
        pSave->bOtherEditMayRefuse = true;
        pSave->bCachesFollowDatabase = true;
        pSave->otherEditKept = [this, strId = theirs.GROUP_ID, strTheirs = StoredComboLine(theirs.GROUP_ID)] {
            const QString strNow = StoredComboLine(strId);
            return strNow == strTheirs ? QString()
                                       : QStringLiteral("the other client's group %1 is stored as %2")
                                             .arg(strTheirs, strNow.isEmpty() ? QStringLiteral("none") : strNow);
        };
        return QString();
    }

    // The line of one stored group ("" when none is stored).
    QString StoredComboLine(const QString& strId) const
    {
        std::vector<COMBOCARD_GROUP> stored;
        m_pDb->GetAllMuchCardOpenDoor(&stored);
        for (const QString& strLine : ComboLines(stored))
            if (strLine.startsWith("group " + strId + "/"))
                return strLine;
        return QString();
    }

    // Another operator's client changes the group an open dialog read: a
    // member added, a count raised, switched, deleted, or deleted and made
    // again. The save must not store over it.
    QString OtherClientChangesGroup(const COMBOCARD_GROUP& opened, quint32 n, Save* pSave)
    {
        static const char* const kChanges[] = {"adds a member to", "raises a count of", "switches",
                                               "deletes", "deletes and makes again"};
        const int nChange = int(n / 128 % 5);
        const QString strId = opened.GROUP_ID;
        COMBOCARD_GROUP read;
        if (m_pDb->ReadStoredComboGroup(strId, &read) != CDataBase::RowRead::Read)
            return "the other client's read: " + m_pDb->GetLastError();
        const bool bDone = m_pOther->Run([&]() -> qint64 {
            switch (nChange) {
            case 0:
                // In small group 1, whose count the dialog's page sends: the
                // other small groups' counts stay those a refused input needs.
                read.SMALLGROUP_PERSONS[0].push_back(COMBOCARD_PERSON{strId, 1, "00000103", "P3", "Name P3", 1});
                return m_pDb->ModifyMuchCardOpenDoor(read);
            case 1:
                read.VALIDPERSONCOUNT += 1;
                return m_pDb->ModifyMuchCardOpenDoor(read);
            case 2:
                return m_pDb->SetMuchCardOpenDoorEnable(strId, !read.ENABLE);
            case 3:
                return m_pDb->DeleteMuchCardOpenDoor(strId);
            default:
                return m_pDb->DeleteMuchCardOpenDoor(strId) && m_pDb->AddMuchCardOpenDoor(read);
            }
        });
        if (!bDone)
            return QStringLiteral("the other client %1 the group: %2").arg(QLatin1String(kChanges[nChange]), m_pDb->GetLastError());
        pSave->bOtherEditMayRefuse = true;
        pSave->bCachesFollowDatabase = true;
        pSave->otherEditKept = [this, strId, strTheirs = StoredComboLine(strId), pChange = kChanges[nChange]] {
            const QString strNow = StoredComboLine(strId);
            return strNow == strTheirs ? QString()
                                       : QStringLiteral("the other client %1 the group (%2), which is stored as %3")
                                             .arg(QLatin1String(pChange),
                                                  strTheirs.isEmpty() ? QStringLiteral("none") : strTheirs,
                                                  strNow.isEmpty() ? QStringLiteral("none") : strNow);
        };
        return QString();
    }

    QString ComboSave(const Step& step, const Attempt&, Save* pSave)
    {
        if (m_main.groups.empty())
            return NewComboSave(step, Attempt(), pSave);
        const quint32 n = step.nInput;
        const size_t nAt = size_t(n % m_main.groups.size());
        const COMBOCARD_GROUP& opened = m_main.groups[nAt];
        const QString strGroup = opened.GROUP_ID;
        const QStringList members = step.draw.meets == Meets::InputRefused ? QStringList() : QStringList{"P1"};
        const QVariantList shown = Shown(int(n / 8 % 2), int(members.size()), 1 + int(n / 16 % 3), members);
        FakePageHost* pPage = nullptr;
        // The window opens a group in either dialog.
        if (n / 32 % 2) {
            auto* pDialog = Make<CUpdateComboCards>(&pPage);
            pDialog->OpenComboCardGroup(&m_main.groups[nAt]);
            pSave->pDialog = pDialog;
            pSave->press = [pDialog, shown] { pDialog->OnBtnClickOK(shown, 0); };
        } else {
            auto* pDialog = Make<CComboCard>(&pPage);
            pDialog->OpenComboCard(&m_main.groups[nAt]);
            const QVariantList doors = Count({QStringLiteral("%1/%2").arg(opened.DEVICENO).arg(opened.DOORNO)});
            pDialog->OnBtnTabChangeClick(doors);
            pSave->pDialog = pDialog;
            pSave->press = [pDialog, doors, shown] { pDialog->OnBtnClickOK(doors, shown, 0); };
        }
        pSave->pDialog->show();
        pSave->pPage = pPage;
        if (step.bOtherClient && step.draw.meets == Meets::OtherEdit)
            return OtherClientChangesGroup(opened, n, pSave);
        if (step.draw.meets == Meets::OtherEdit) {
            // The window deletes the group meanwhile (its delete of ticked groups).
            if (!m_pDb->DeleteMuchCardOpenDoor(strGroup))
                return "the other edit: " + m_pDb->GetLastError();
            m_main.groups.erase(m_main.groups.begin() + std::ptrdiff_t(nAt));
            pSave->bOtherEditMayRefuse = true;
            QStringList others = ComboLines(m_main.groups);
            others.sort();
            pSave->otherEditKept = [this, strGroup, others] {
                std::vector<COMBOCARD_GROUP> stored;
                m_pDb->GetAllMuchCardOpenDoor(&stored);
                QStringList storedOthers;
                for (const QString& strLine : ComboLines(stored))
                    if (!strLine.startsWith("group " + strGroup + "/"))
                        storedOthers << strLine;
                storedOthers.sort();
                return storedOthers == others ? QString()
                                              : QStringLiteral("the save changed another group: %1, not %2")
                                                    .arg(storedOthers.join(" | "), others.join(" | "));
            };
        }
        return QString();
    }

    QString SectionsSave(const Step& step, const Attempt&, Save* pSave)
    {
        auto* pZonePage = new FakePageHost;
        FakePageHost* pModePage = nullptr;
        auto* pMode = Make<CDevOpenMode>(&pModePage, pZonePage);
        pZonePage->finishLoad(true);
        if (pZonePage->loadCount() != 1)
            return QStringLiteral("the time sections' page did not load");
        CModeTimeGroup* pZone = pMode->TimeZoneDialog();
        pZone->OpenModeTimeGroup(CFG_ACCESS_EVENT_INFO{});
        pZone->show();
        const quint32 n = step.nInput;
        QVariantList typed{0, "1", QString(), QString()};
        for (int nDay = 0; nDay < 7; ++nDay) {
            typed << "04040404";
            const int nStart = int((n + quint32(nDay)) % 8);
            const bool bBad = step.draw.meets == Meets::InputRefused && nDay == int(n % 7);
            typed << QString::number(nStart) << "00" << QString::number(bBad ? 24 : nStart + 9) << "00";
            for (int s = 1; s < 4; ++s)
                typed << "00" << "00" << "00" << "00";
        }
        pSave->pDialog = pZone;
        pSave->pPage = pZonePage;
        pSave->press = [pZone, typed] { pZone->OnBtnClickOK(typed); };
        return QString();
    }

    // The database server settings, as the start shows them when it could not
    // open the database, and a Connect with what the operator typed. It
    // stores Config.ini. A Connect drawn to fail meets one of the reasons a
    // machine gives: the private server's programs missing or failing, its
    // folder in the way, a server that stops at once or never answers, its
    // port taken; a server refusing the account; or a server of this machine
    // on which the account may not make the database, tried by a new
    // installation (its first set-up failed) that has recorded no server yet.
    // A Connect that works goes to the test server by its address or, now and
    // then, through the private server an earlier run left running (played
    // by the test server), whatever port is typed. Besides, the Connect may
    // be pressed twice at once (a double click; the second press carries the
    // password field changed meanwhile), or come after a refused Connect in
    // the same dialog: a server of this machine that let the account in and
    // on which it may not make the database.
    QString ServerSave(const Step& step, const Attempt&, Save* pSave)
    {
        struct Cause
        {
            bool bPrivate;          // the client's own server (the empty host), else the test server
            QStringList fakes;      // the private server's stand-ins found
            const char* pFolder;    // its folder: "" none, "file" a file in its place,
                                    // "set up" set up by an earlier start (which keeps its port)
            bool bPortTaken;        // the port typed held by another program
            bool bNewInstallation;  // no server recorded yet, still the first run; on the
                                    // test server: an account that may not make the database
            const char* pReason;    // what the refusal names
        };
        static const QList<Cause> kCauses = {
            {true, {}, "", false, false, "mariadbd"},
            {true, {"mariadbd-never-run", "mariadb-install-db-fails"}, "", false, true, "cannot create the system tables"},
            {true, {"mariadbd-never-run"}, "file", false, false, "LocalDataBase"},
            {true, {"mariadbd-stops"}, "set up", false, false, "cannot lock ./ibdata1"},
            {true, {"mariadbd-slow"}, "set up", false, false, "did not accept connections"},
            {true, {"mariadbd-never-run"}, "set up", true, false, "DataBase/Port"},
            {false, {}, "", false, false, "Access denied"},  // a wrong password
            {false, {}, "", false, true, "denied"},
        };
        enum Presses { Once, Twice, AfterARefusal };
        const TestDbServer& server = m_db->server;
        const quint32 n = step.nInput;
        const bool bFails = step.draw.meets == Meets::ServerFails;
        Presses presses = Presses((n >> 16) % 3);
        const QString strSocket = qEnvironmentVariable("ORVO_TEST_DB_SOCKET");
        const bool bRunning = step.draw.meets == Meets::Nothing && (n >> 20) % 2 == 1 && !strSocket.isEmpty();
        const Cause cause = bFails ? kCauses.at(int(n % quint32(kCauses.size()))) : Cause{bRunning, {}, "", false, false, ""};
        const bool bPrivate = cause.bPrivate;
        // The refused Connect before goes to the test server by its address,
        // which is the private server's once that is recorded.
        if (presses == AfterARefusal && bPrivate && !cause.bNewInstallation)
            presses = Once;
        const QByteArray config = m_db->appDir.read("Config.ini");
        auto pBin = std::make_shared<QTemporaryDir>();
        auto pTaker = std::make_shared<QTcpServer>();
        auto pFakes = std::make_shared<std::unique_ptr<FakeServerPrograms>>();
        auto pRunning = std::make_shared<std::unique_ptr<BorrowedPrivateServer>>();
        // Whatever the save meets, the fixture's server and Config.ini are
        // taken again afterwards.
        pSave->after = [this, config, pBin, pTaker, pFakes, pRunning]() {
            pFakes->reset();
            pRunning->reset();
            // A server that never answered was ended by the client; should it
            // still run, it goes now.
            QFile pidFile(pBin->filePath("pid"));
            const pid_t pid = pidFile.open(QIODevice::ReadOnly) ? pid_t(pidFile.readAll().trimmed().toLongLong()) : 0;
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (pid > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(pBin->path().toUtf8()))
                ::kill(pid, SIGKILL);
            pTaker->close();
            const QString strServerDir = m_db->appDir.file("LocalDataBase");
            QFile::remove(strServerDir);
            QDir(strServerDir).removeRecursively();
            m_db->appDir.write("Config.ini", config);
            const TestDbServer& server = m_db->server;
            if (!m_pDb->InitDB(server.strHost, m_db->dbName(), server.strUser, server.strPwd, server.nPort, false))
                return "the fixture's server could not be taken again: " + m_pDb->GetLastError();
            return QString();
        };

        // What the start failed with: the private server's empty host, or a
        // server that does not answer.
        m_db->SetConfigValue("Config.ini", "DataBase/HostName", bPrivate ? "" : "192.0.2.1");
        if (cause.bNewInstallation) {
            QSettings settings(m_db->appDir.file("Config.ini"), QSettings::IniFormat);
            settings.remove("DataBase/PrivateServer");
            settings.setValue("DataBase/FirstRun", "0");
        } else {
            m_db->SetConfigValue("Config.ini", "DataBase/PrivateServer", bPrivate ? "1" : "0");
        }
        QString strHost = server.strHost;
        QString strUser = server.strUser;
        QString strPwd = server.strPwd;
        QString strDbName = m_db->dbName();
        QString strPort = QString::number(server.nPort);
        if (bPrivate) {
            for (const QString& strKind : cause.fakes)
                if (!PutFakeProgram(pBin->path(), strKind))
                    return "stand-in " + strKind + " not made";
            *pFakes = std::make_unique<FakeServerPrograms>(pBin->path(),
                                                           cause.fakes.contains("mariadbd-slow") ? 1000 : 0);
            if (qstrcmp(cause.pFolder, "file") == 0)
                m_db->appDir.write("LocalDataBase", "not a folder");
            else if (qstrcmp(cause.pFolder, "set up") == 0)
                QDir().mkpath(m_db->appDir.file("LocalDataBase/data/mysql"));
            if (!pTaker->listen(QHostAddress::LocalHost, 0))
                return "no port to take";
            strHost.clear();
            strPort = QString::number(pTaker->serverPort());
            if (!cause.bPortTaken && !bRunning)
                pTaker->close();
        }
        if (bRunning) {
            // On a port another program holds: the typed port is not the
            // server's.
            if (const QString strError = SocketUser(); !strError.isEmpty())
                return "account: " + strError;
            *pRunning = std::make_unique<BorrowedPrivateServer>(m_db->appDir.path(), strSocket);
            if (!(*pRunning)->ready())
                return "the running private server was not set up";
            strUser = SocketUserName();
            strPwd = "pw";
        } else if (!bPrivate && bFails && cause.bNewInstallation) {
            if (const QString strError = NoCreateUser(); !strError.isEmpty())
                return "account: " + strError;
            strUser = "chk_nocreate";
            strPwd = "pw";
            strDbName = "chk_not_made";
        } else if (!bPrivate && bFails) {
            strPwd = "not-the-password";
        }
        if (bFails)
            pSave->reasons = {QString::fromUtf8(cause.pReason)};
        if (step.draw.meets == Meets::InputRefused) {
            const QList<QString*> fields = {&strUser, &strDbName, &strPort, &strPort};
            *fields[int(n % 4)] = n % 4 == 3 ? QStringLiteral("33o6") : n % 4 == 2 ? QStringLiteral("0") : QString();
        }

        FakePageHost* pPage = new FakePageHost;
        auto pOwned = std::make_unique<QServerConfigdlg>(nullptr, &m_prompts, pPage);
        QServerConfigdlg* pDialog = pOwned.get();
        m_dialogs.push_back(std::move(pOwned));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        pPage->finishLoad(true);
        pDialog->show();
        pSave->pDialog = pDialog;
        pSave->pPage = pPage;
        pSave->bConfig = true;
        pSave->pageCallsAllowed = {"OnSetReason", "OnSetBusy"};
        if (presses == AfterARefusal) {
            if (const QString strError = NoCreateUser(); !strError.isEmpty())
                return "account: " + strError;
            const QByteArray configBefore = m_db->appDir.read("Config.ini");
            pDialog->SetServerInfo(server.strHost, "chk_nocreate", "pw", "chk_not_made", QString::number(server.nPort));
            if (m_prompts.boxes.size() != 1 || !pDialog->isVisible())
                return QStringLiteral("the refused Connect before: %1 messages (%2), the dialog %3")
                    .arg(m_prompts.boxes.size())
                    .arg(m_prompts.texts().join(" | "), pDialog->isVisible() ? "open" : "closed");
            if (m_db->appDir.read("Config.ini") != configBefore)
                return "the refused Connect before changed Config.ini";
        }
        const qsizetype nBoxesAtPress = m_prompts.boxes.size();
        if (presses == Twice) {
            // Both presses reach the dialog through its page; a message box
            // shown meanwhile runs the events, the second press among them.
            m_prompts.onMessage = [](const QString&) {
                for (int i = 0; i < 2; ++i)
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            };
            QObject* pBridge = pPage->bridge();
            pSave->press = [=] {
                for (const QString& strTyped : {strPwd, QStringLiteral("not-the-password")})
                    QMetaObject::invokeMethod(pBridge, "SetServerInfo", Qt::QueuedConnection, Q_ARG(QString, strHost),
                                              Q_ARG(QString, strUser), Q_ARG(QString, strTyped),
                                              Q_ARG(QString, strDbName), Q_ARG(QString, strPort));
                for (int i = 0; i < 3; ++i)
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            };
        } else {
            pSave->press = [=] { pDialog->SetServerInfo(strHost, strUser, strPwd, strDbName, strPort); };
        }
        // A Connect that worked said nothing, left the database object
        // connected and wrote what was typed, with the port of the server
        // reached.
        if (step.draw.meets == Meets::Nothing) {
            pSave->storedRight = [=]() -> QString {
                if (pDialog->result() != QDialog::Accepted)
                    return QString();
                if (m_prompts.boxes.size() != nBoxesAtPress)
                    return "the Connect worked and said: " + m_prompts.texts().mid(nBoxesAtPress).join(" | ");
                if (!m_pDb->GetLastError().isEmpty())
                    return "the Connect worked, yet the database object says: " + m_pDb->GetLastError();
                const QStringList wanted = {strHost, strUser, strPwd, strDbName, QString::number(server.nPort)};
                QStringList written;
                QSettings config(m_db->appDir.file("Config.ini"), QSettings::IniFormat);
                for (const char* pKey : {"HostName", "UserName", "Pwd", "DBName", "Port"})
                    written << config.value(QString("DataBase/") + pKey).toString();
                return written == wanted ? QString()
                                         : QStringLiteral("the Connect wrote %1, not %2")
                                               .arg(written.join(" | "), wanted.join(" | "));
            };
        }
        return QString();
    }

    // The server account without the right to make a database, once made.
    QString NoCreateUser()
    {
        if (m_bNoCreateUser)
            return QString();
        const QString strError = m_db->CreateRestrictedUser("chk_nocreate", "pw", "SELECT");
        m_bNoCreateUser = strError.isEmpty();
        return strError;
    }

    // The account of the private server played by the test server, reached
    // through its socket (so at "localhost").
    // Made again each time: a client that takes the test server for a
    // private server it may set up gives the account what it likes.
    QString SocketUser()
    {
        m_bSocketUser = true;
        const QString strAccount = "'" + SocketUserName() + "'@'localhost'";
        for (const QString& strSql :
             {"CREATE USER IF NOT EXISTS " + strAccount + " IDENTIFIED BY 'pw'",
              "ALTER USER " + strAccount + " IDENTIFIED BY 'pw'",
              "GRANT ALL PRIVILEGES ON `" + m_db->dbName().toLower() + "`.* TO " + strAccount,
              "GRANT SELECT ON `mysql`.`help_topic` TO " + strAccount})
            if (const QString strError = m_db->AdminExec(strSql); !strError.isEmpty())
                return strError;
        return QString();
    }
    // Of this process alone: shards of the checker run side by side.
    static QString SocketUserName() { return QStringLiteral("chk_sock_%1").arg(QCoreApplication::applicationPid()); }

    QString StoredCardCheck()
    {
        return m_db->AdminValue("SELECT CONCAT(CHECKCARD_TYPE, '/', CHECKCARD_PASSWORD, '/', PSAMCARD_SLOT) "
                                "FROM ACM_SYS_CHECKCARD_INFO WHERE CITY_ID = '0'");
    }

    // The card-check settings: a type, a PSAM slot, now and then a new card
    // password (16 hexadecimal digits, as type 2 takes). Refused input: a
    // confirmation that differs, a wrong current password, or slot 4 of type
    // 3. The other edit: another operator's client (a connection of its own,
    // not this client's database object, so this client's settings in force
    // learn nothing of it) stores settings of its own while the dialog is
    // open; the refused save leaves this client with the other client's
    // settings in force.
    QString CardCheckSave(const Step& step, const Attempt&, Save* pSave)
    {
        auto* pPage = new FakePageHost;
        auto pOwned = std::make_unique<CReadCardConfig>(nullptr, &m_prompts, pPage);
        CReadCardConfig* pDialog = pOwned.get();
        m_dialogs.push_back(std::move(pOwned));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        pPage->finishLoad(true);
        pDialog->OpenReadCardConfig();
        pDialog->show();
        const CHECKCARD_INFO read = pDialog->CardConfig();
        const quint32 n = step.nInput;
        int nType = int(n % 4);
        int nSlot = int(n / 4 % 4);
        const QString strKey = QStringLiteral("%1").arg(quint64(n) * 2654435761ULL, 16, 16, QLatin1Char('0')).toUpper();
        QString strNew = n / 16 % 2 ? strKey.right(16) : QString();
        QString strCurrent = strNew.isEmpty() ? QString() : read.CHECKCARD_PASSWORD;
        QString strConfirm = strNew;
        if (step.draw.meets == Meets::InputRefused) {
            switch (n / 32 % 3) {
            case 0:
                strNew = strKey.right(16);
                strCurrent = read.CHECKCARD_PASSWORD;
                strConfirm = strNew.left(15) + (strNew.endsWith('0') ? "1" : "0");
                break;
            case 1:
                strNew = strConfirm = strKey.right(16);
                strCurrent = read.CHECKCARD_PASSWORD + "0";
                break;
            default:
                nType = 3;
                nSlot = 4;
                break;
            }
        }
        if (step.draw.meets == Meets::OtherEdit) {
            CHECKCARD_INFO other = read;
            other.CHECKCARD_TYPE = (read.CHECKCARD_TYPE + 1) % 4;
            other.CHECKCARD_PASSWORD = QStringLiteral("%1").arg(n % 100000, 16, 10, QLatin1Char('0'));
            // As another client's SetCheckCardInfo stores them: the settings in
            // force become history, the new ones current, in one transaction.
            for (const QString& strSql :
                 {QStringLiteral("START TRANSACTION"),
                  QStringLiteral("UPDATE ACM_SYS_CHECKCARD_INFO SET CITY_ID = '1' WHERE CITY_ID = '0'"),
                  QStringLiteral("INSERT INTO ACM_SYS_CHECKCARD_INFO (CITY_ID, COMPANY_ID, CHECKCARD_TYPE, "
                                 "CHECKCARD_PASSWORD, PSAMCARD_SLOT, USER_UPDATETIME, USER_LOGINIP) VALUES "
                                 "('0', '0', '%1', '%2', %3, NOW(), '10.0.0.2')")
                      .arg(other.CHECKCARD_TYPE)
                      .arg(other.CHECKCARD_PASSWORD)
                      .arg(other.PSAMCARD_SLOT),
                  QStringLiteral("COMMIT")})
                if (const QString strError = m_db->AdminExec(strSql); !strError.isEmpty()) {
                    m_db->AdminExec(QStringLiteral("ROLLBACK"));
                    return "the other edit: " + strError;
                }
            pSave->bOtherEditMayRefuse = true;
            pSave->bCachesFollowDatabase = true;
            pSave->otherEditKept = [this, other] {
                const QString strWanted = QStringLiteral("%1/%2/%3")
                                              .arg(other.CHECKCARD_TYPE)
                                              .arg(other.CHECKCARD_PASSWORD)
                                              .arg(other.PSAMCARD_SLOT);
                const QString strHeld = StoredCardCheck();
                return strHeld == strWanted
                           ? QString()
                           : QStringLiteral("the settings stored meanwhile (%1) became %2").arg(strWanted, strHeld);
            };
        }
        pSave->pDialog = pDialog;
        pSave->pPage = pPage;
        pSave->press = [=] { pDialog->OnBtnClickOK(strCurrent, strNew, strConfirm, nType, nSlot); };
        if (step.draw.meets == Meets::OtherEdit) {
            // A dialog closed with nothing to store (nothing changed, or the
            // new password not confirmed) never met the other client's
            // settings: this client learns them at its next start.
            pSave->press = [=, this] {
                pDialog->OnBtnClickOK(strCurrent, strNew, strConfirm, nType, nSlot);
                CHECKCARD_INFO learnt;
                if (!pDialog->isVisible())
                    m_pDb->GetCheckCardInfo(&learnt);
            };
        }
        return QString();
    }

    QString Prepare(const Step& step, const Attempt& attempt, Save* pSave)
    {
        switch (step.kind) {
        case DepartmentTree:
            return DepartmentSave(step, attempt, pSave);
        case Person:
            return PersonSave(step, attempt, pSave);
        case CardLoss:
            return CardLossSave(step, attempt, pSave);
        case BatchModify:
            return BatchModifySave(step, attempt, pSave);
        case CardRange:
            return CardRangeSave(step, attempt, pSave);
        case Role:
            return RoleSave(step, attempt, pSave);
        case PersonRights:
            return PersonRightsSave(step, attempt, pSave);
        case BatchRights:
            return BatchRightsSave(step, attempt, pSave);
        case CopyRights:
            return CopyRightsSave(step, attempt, pSave);
        case TimeGroup:
            return TimeGroupSave(step, attempt, pSave);
        case Holiday:
            return HolidaySave(step, attempt, pSave);
        case AttendanceRules:
            return RulesSave(step, attempt, pSave);
        case NewComboGroups:
            return NewComboSave(step, attempt, pSave);
        case ComboGroup:
            return ComboSave(step, attempt, pSave);
        case OpenModeSections:
            return SectionsSave(step, attempt, pSave);
        case ServerSettings:
            return ServerSave(step, attempt, pSave);
        case CardCheck:
            return CardCheckSave(step, attempt, pSave);
        case PasswordChange:
            return PasswordSave(step, attempt, pSave);
        case KindCount:
            break;
        }
        return QString();
    }

    // --- One run of a save ------------------------------------------------------------------

    QString Try(const Step& step, const Attempt& attempt, Result* pResult)
    {
        m_prompts = FakePrompts();
        m_main.calls.clear();
        m_main.bCommitAsked = false;
        Save save;
        QString strError = Prepare(step, attempt, &save);
        const auto undo = [&save]() { return save.after ? save.after() : QString(); };
        if (!strError.isEmpty() || !save.press) {
            EndRun();
            undo();
            // Nothing to save (another client deleted every person a card
            // could be given to): bPressed stays false, the step has
            // nothing to check.
            return strError;
        }
        const auto stored = [&]() {
            return m_pRows->Rows(m_tables, true) + (save.bConfig ? ConfigLines() : QStringList())
                   + (save.storedLines ? save.storedLines() : QStringList());
        };
        const Watch watch = Watch::Take(save.pPage, m_prompts);
        pResult->rowsAtPress = stored();
        pResult->cachesAtPress = CachedLines(m_main);
        const qsizetype nCallsAtPress = m_main.calls.size();
        // The other edit while the save stores on its own thread: the save's
        // first statement in its transaction waits until it is made.
        auto pReached = std::make_shared<QSemaphore>();
        auto pGo = std::make_shared<QSemaphore>();
        if (save.whileStoring)
            m_pDb->SetStatementHoldElsewhere(QStringLiteral("SAVEPOINT"), [pReached, pGo] {
                pReached->release();
                pGo->acquire();
                return CDataBase::StatementFault::None;
            });
        {
            Fault fault(save.bElsewhere, attempt.nStatement, attempt.fault);
            save.press();
            pResult->bPressed = true;
            bool bEdited = !save.whileStoring;
            const bool bEnded = QTest::qWaitFor(
                [&] {
                    if (!bEdited && pReached->tryAcquire()) {
                        save.whileStoring();
                        bEdited = true;
                        pGo->release();
                    }
                    return !save.busy || !save.busy();
                },
                kTimeoutMs);
            if (save.whileStoring) {
                m_pDb->SetStatementHoldElsewhere(QString(), {});
                pGo->release();
                // The batch stored nothing to wait at: the edit comes after it.
                if (!bEdited)
                    save.whileStoring();
            }
            pResult->nStatements = fault.Disarm();
            if (!bEnded)
                strError = QStringLiteral("the save did not end");
        }
        QCoreApplication::processEvents();
        if (m_main.bCommitAsked && !m_pDb->CommitRightChanges())
            strError = "the window's commit failed: " + m_pDb->GetLastError();
        pResult->bOpen = save.pDialog && save.pDialog->isVisible();
        pResult->strKept = watch.KeptInput(save.pageCallsAllowed);
        pResult->boxes = watch.Boxes(m_prompts, false);
        pResult->calls = m_main.calls.mid(nCallsAtPress);
        pResult->rows = stored();
        pResult->caches = CachedLines(m_main);
        if (save.otherEditKept)
            pResult->strOtherEdit = save.otherEditKept();
        if (save.storedRight)
            pResult->strStoredWrong = save.storedRight();
        pResult->bClosesOnStore = save.pDialog != nullptr;
        pResult->bMayRefuse = save.bOtherEditMayRefuse;
        pResult->bMustRefuse = save.bOtherEditMustRefuse;
        pResult->bCachesFollow = save.bCachesFollowDatabase;
        pResult->refusedTargets = save.refusedTargets;
        pResult->reasons = save.reasons;
        // A handler a save set for its own boxes (a Connect pressed twice)
        // ends with it: a seed's run must not depend on the saves before it.
        m_prompts.onMessage = {};
        EndRun();
        if (const QString strUndo = undo(); !strUndo.isEmpty() && strError.isEmpty())
            strError = "after the save: " + strUndo;
        return strError;
    }

    // Config.ini's keys and values, as lines, and whether the private
    // server's folder counts as set up (the next start would take it so).
    QStringList ConfigLines() const
    {
        QSettings config(m_db->appDir.file("Config.ini"), QSettings::IniFormat);
        QStringList lines;
        for (const QString& strKey : config.allKeys())
            lines << "Config.ini " + strKey + "=" + config.value(strKey).toString();
        lines.sort();
        if (QFileInfo(m_db->appDir.file("LocalDataBase/data/mysql")).isDir())
            lines << "LocalDataBase/data set up";
        return lines;
    }

    // The reach of the runs so far, per kind: saves, and of those with a
    // failing statement, the ones refused and the ones stored all the same.
    struct Reach
    {
        int nSaves = 0;
        int nFaulted = 0;
        int nRefused = 0;
        int nPartly = 0;
    };
    std::array<Reach, KindCount> m_reach;
    // Rights saves that met their time group changed by another client.
    int m_nGroupChangedSaves = 0;
    // Saves of the small forms that met another client's change of their record.
    int m_nSmallFormsMeanwhile = 0;
    // The password of the operator "desk" as stored, for its next change.
    QString m_strDeskPwd;
    // Multi-card group saves that met another client's change of the group
    // (or of a chosen door), and those of them refused.
    int m_nComboOtherClientSaves = 0;
    int m_nComboOtherClientRefused = 0;

    // A refused save: nothing changed, one message that says why, the dialog
    // open with the operator's input, nothing handed to the controllers.
    QString CheckRefused(const Result& got, const QStringList& reasons)
    {
        if (const QString strDiff = TableRows::Difference(got.rowsAtPress, got.rows); !strDiff.isEmpty())
            return "refused, yet the database changed:\n" + strDiff;
        if (const QString strDiff = TableRows::Difference(got.cachesAtPress, got.caches);
            !strDiff.isEmpty() && !got.bCachesFollow)
            return "refused, yet the window's caches changed:\n" + strDiff;
        if (const QString strTold = OneMessage(got.boxes, reasons); !strTold.isEmpty())
            return "refused: " + strTold;
        if (got.bClosesOnStore && !got.bOpen)
            return "refused, yet the dialog closed: " + got.Told();
        if (!got.strKept.isEmpty())
            return "refused, yet " + got.strKept;
        for (const QString& strCall : got.calls)
            if (strCall.startsWith("Start") || strCall.startsWith("SetOperDevices") || strCall == "CommitPendingRights()")
                return "refused, yet the window was asked for " + strCall;
        return QString();
    }

    // A save that stored what the undisturbed run stored, and said nothing
    // (or, in one message, what did not follow the store).
    static QString CheckAsUndisturbed(const Result& got, const Result& undisturbed)
    {
        if (got.boxes.size() > 1)
            return QStringLiteral("%1 messages: %2").arg(got.boxes.size()).arg(got.Told());
        if (const QString strDiff = TableRows::Difference(undisturbed.rows, got.rows); !strDiff.isEmpty())
            return "stored other than the undisturbed save:\n" + strDiff;
        if (const QString strDiff = TableRows::Difference(undisturbed.caches, got.caches); !strDiff.isEmpty())
            return "the window's caches differ from the undisturbed save's:\n" + strDiff;
        if (got.bOpen != undisturbed.bOpen)
            return QStringLiteral("the dialog is %1 unlike after the undisturbed save").arg(got.bOpen ? "open" : "closed");
        if (got.boxes.isEmpty() && got.calls != undisturbed.calls)
            return QStringLiteral("the window was asked for %1, not %2")
                .arg(got.calls.join(", "), undisturbed.calls.join(", "));
        return QString();
    }

    // Every cache of the window against the database.
    static QString CachesAgree(const Result& result)
    {
        const QString strDiff = TableRows::Difference(StoredLines(), result.caches);
        return strDiff.isEmpty() ? QString() : "the window's caches are not the database's:\n" + strDiff;
    }

    QString RunStep(const Step& step)
    {
        if (const QString strError = m_pRows->Save(m_tables); !strError.isEmpty())
            return "aside: " + strError;
        const SiteWindow mainBefore = m_main;
        const auto restore = [&]() -> QString {
            m_main = mainBefore;
            return m_pRows->Restore(m_tables);
        };

        Reach& reach = m_reach[size_t(step.kind)];
        ++reach.nSaves;
        Result undisturbed;
        QString strError = Try(step, Attempt(), &undisturbed);
        if (!strError.isEmpty() || !undisturbed.bPressed)
            return strError;
        if (!undisturbed.strOtherEdit.isEmpty())
            return undisturbed.strOtherEdit;
        if (!undisturbed.strStoredWrong.isEmpty())
            return undisturbed.strStoredWrong;
        if (undisturbed.ClosedOnRefusal())
            return undisturbed.ClosedText();
        switch (step.draw.meets) {
        case Meets::InputRefused:
            if (!undisturbed.Refused())
                return "input a check refuses was taken";
            strError = CheckRefused(undisturbed, {});
            break;
        case Meets::ServerFails:
            if (!undisturbed.Refused())
                return "a connection that cannot work was taken";
            strError = CheckRefused(undisturbed, undisturbed.reasons);
            break;
        case Meets::OtherEdit:
            if (step.bOtherClient && undisturbed.bMayRefuse
                && (step.kind == ComboGroup || step.kind == NewComboGroups)) {
                ++m_nComboOtherClientSaves;
                m_nComboOtherClientRefused += undisturbed.Refused() ? 1 : 0;
            }
            if (undisturbed.Refused() && !undisturbed.bMayRefuse)
                return "refused after the other edit: " + undisturbed.Told();
            if (!undisturbed.Refused() && undisturbed.bMustRefuse)
                return "stored over another client's edit" + (undisturbed.boxes.isEmpty() ? QString()
                                                                                       : ": " + undisturbed.Told());
            if (undisturbed.Refused())
                strError = CheckRefused(undisturbed, undisturbed.reasons);
            break;
        default:
            if (undisturbed.Refused())
                return "an undisturbed save was refused: " + undisturbed.Told();
            break;
        }
        if (!strError.isEmpty())
            return strError;
        if (const QString strAgree = CachesAgree(undisturbed); !strAgree.isEmpty())
            return strAgree;
        if (step.draw.meets != Meets::DatabaseFault || undisturbed.nStatements == 0)
            return QString();

        // Again from the same start, the database failing one statement.
        if (const QString strRestore = restore(); !strRestore.isEmpty())
            return "restore: " + strRestore;
        Attempt faulty;
        faulty.nStatement = StatementOf(step.draw, undisturbed.nStatements);
        faulty.fault = step.draw.fault;
        Result got;
        strError = Try(step, faulty, &got);
        const QString strCase = QStringLiteral("%1 at statement %2 of %3: ")
                                    .arg(FaultName(faulty.fault))
                                    .arg(faulty.nStatement)
                                    .arg(undisturbed.nStatements);
        if (!strError.isEmpty())
            return strCase + strError;
        ++reach.nFaulted;
        reach.nRefused += got.Refused() ? 1 : 0;
        reach.nPartly += got.Refused() && got.refusedTargets && got.rows != got.rowsAtPress ? 1 : 0;
        // A save with nothing to change (a revoke of rights no one holds)
        // stores no row undisturbed either: that it closed with its rows as
        // they were does not show a refusal. It may say, once, what did not
        // follow its store (the download that waits), as any save that stored.
        const bool bStoresRows = undisturbed.rows != undisturbed.rowsAtPress;
        if (got.ClosedOnRefusal() && bStoresRows)
            strError = got.ClosedText();
        else if (!got.Refused())
            strError = CheckAsUndisturbed(got, undisturbed);
        else if (!got.refusedTargets)
            strError = CheckRefused(got, DatabaseReasons());
        else
            strError = CheckTargets(step, got, restore);
        if (!strError.isEmpty())
            return strCase + strError;
        if (const QString strAgree = CachesAgree(got); !strAgree.isEmpty()) {
            return strCase + strAgree;
        }
        return QString();
    }

    // A save over several targets that refused some: it stored what a run
    // without those stores, named them in one message with the reason, and
    // stays open with the page as the operator left it.
    QString CheckTargets(const Step& step, const Result& got, const std::function<QString()>& restore)
    {
        if (const QString strTold = OneMessage(got.boxes, DatabaseReasons()); !strTold.isEmpty())
            return "refused: " + strTold;
        const QStringList refused = got.refusedTargets(got.boxes[0].strText);
        if (refused.isEmpty())
            return "the message names no refused target: " + got.Told();
        if (!got.bOpen)
            return "refused for " + refused.join(", ") + ", yet the dialog closed: " + got.Told();
        if (!got.strKept.isEmpty())
            return "refused for " + refused.join(", ") + ", yet " + got.strKept;
        if (const QString strRestore = restore(); !strRestore.isEmpty())
            return "restore: " + strRestore;
        Attempt without;
        without.dropped = refused;
        Result expected;
        if (const QString strError = Try(step, without, &expected); !strError.isEmpty())
            return "the run without " + refused.join(", ") + ": " + strError;
        if (const QString strDiff = TableRows::Difference(expected.rows, got.rows); !strDiff.isEmpty())
            return "refused for " + refused.join(", ") + ", yet stored other than a run without them:\n" + strDiff;
        if (const QString strDiff = TableRows::Difference(expected.caches, got.caches); !strDiff.isEmpty())
            return "refused for " + refused.join(", ") + ", yet the caches differ from a run without them:\n" + strDiff;
        return QString();
    }

    // bServerSettings: every other step or so a Connect in the server
    // settings, among saves of the other dialogs.
    static QList<Step> Generate(quint64 nSeed, int nCount, bool bServerSettings = false)
    {
        QRandomGenerator random(nSeed);
        // The card-check settings come between the others, drawn apart, so
        // that a seed's other draws stay what they were.
        QRandomGenerator cards(nSeed ^ 0xcadc4ecULL);
        QList<Step> steps;
        for (int i = 0; i < nCount; ++i) {
            Step step;
            step.kind = bServerSettings && random.bounded(2) == 0 ? ServerSettings
                                                                   : Kind(random.bounded(int(CardCheck)));
            step.draw = DrawOne(random, MeetingsOf(step.kind));
            step.nInput = random.generate();
            steps << step;
            if (cards.bounded(4) == 0) {
                Step card;
                card.kind = CardCheck;
                card.draw = DrawOne(cards, MeetingsOf(CardCheck));
                card.nInput = cards.generate();
                steps << card;
            }
        }
        return steps;
    }

    // Whose the other edit of a step drawn alone is.
    enum class OtherEditBy { ThisWindow, OtherClient, OtherClientWhenDrawn };

    // Saves of the given kinds alone (a kind listed twice drawn twice as
    // often), each meeting one of `meetings`; per step the kind, the meeting
    // and the input are drawn in that order, so a seed keeps its steps.
    static QList<Step> GenerateAlone(quint64 nSeed, const QList<Kind>& kinds, const QList<Meets>& meetings,
                                     OtherEditBy by, int nCount)
    {
        QRandomGenerator random(nSeed);
        QList<Step> steps;
        for (int i = 0; i < nCount; ++i) {
            Step step;
            step.kind = kinds.at(random.bounded(int(kinds.size())));
            step.draw = DrawOne(random, meetings);
            step.nInput = random.generate();
            step.bOtherClient = by == OtherEditBy::OtherClient
                                || (by == OtherEditBy::OtherClientWhenDrawn && step.draw.meets == Meets::OtherEdit);
            steps << step;
        }
        return steps;
    }

    // Another edit meanwhile drawn more often than the rest together.
    static const QList<Meets>& MostlyOtherEdits()
    {
        static const QList<Meets> meetings = {Meets::Nothing,   Meets::InputRefused, Meets::DatabaseFault,
                                              Meets::OtherEdit, Meets::OtherEdit,    Meets::OtherEdit,
                                              Meets::OtherEdit};
        return meetings;
    }

    // Time-group and holiday saves alone, with another edit meanwhile drawn
    // more often than the rest together: mostly another client's
    // (ScheduleEditMeanwhile).
    static QList<Step> GenerateSchedules(quint64 nSeed, int nCount)
    {
        return GenerateAlone(nSeed ^ 0x5c4ed0u, {TimeGroup, Holiday}, MostlyOtherEdits(), OtherEditBy::ThisWindow,
                             nCount);
    }

    // Person dialog and card loss saves alone, another client's edit of the
    // same person meanwhile drawn more often than the rest together.
    static QList<Step> GeneratePersons(quint64 nSeed, int nCount)
    {
        return GenerateAlone(nSeed ^ 0x9e3505u, {Person, CardLoss}, MostlyOtherEdits(), OtherEditBy::OtherClient,
                             nCount);
    }

    // The small forms alone (the role dialogs, the department tree, the
    // attendance rules, the password change), meeting another operator's
    // client's change of the same record between their read and their store
    // more often than the rest together.
    static QList<Step> GenerateSmallForms(quint64 nSeed, int nCount)
    {
        return GenerateAlone(nSeed ^ 0x5a11f0a5ULL, {Role, DepartmentTree, AttendanceRules, PasswordChange},
                             {Meets::Nothing, Meets::InputRefused, Meets::DatabaseFault, Meets::OtherEdit,
                              Meets::OtherEdit, Meets::OtherEdit},
                             OtherEditBy::OtherClientWhenDrawn, nCount);
    }

    // Multi-card group saves alone (a new group or a group changed in either
    // dialog, the change twice as often), another operator's client's change
    // or delete of the group meanwhile drawn more often than the rest together.
    static QList<Step> GenerateComboGroups(quint64 nSeed, int nCount)
    {
        return GenerateAlone(nSeed ^ 0xc0b0c4dULL, {NewComboGroups, ComboGroup, ComboGroup}, MostlyOtherEdits(),
                             OtherEditBy::OtherClient, nCount);
    }

    // The password of the operator "desk" after a step: the one before, the
    // one the step typed, or another client's reset ("" when gone).
    QString DeskPassword(const Step& step)
    {
        const QString strHash = m_db->AdminValue("SELECT USER_PWD FROM ACM_SYS_USER WHERE USER_ID = 'desk'");
        for (const QString& strCandidate : {m_strDeskPwd, QStringLiteral("Typed %1").arg(step.nInput % 13),
                                            QStringLiteral("Reset %1").arg(step.nInput % 7)})
            if (CDataBase::VerifySysUserPassword(strHash, strCandidate))
                return strCandidate;
        return QString();
    }

    // A seed's steps run from a fresh start; a failure cut down and reported.
    // Seed 0 is a shard's empty row.
    void CheckSequence(quint64 nSeed, const QList<Step>& steps)
    {
        if (nSeed == 0)
            QSKIP("no seed in this shard");
        REQUIRE_TEST_DB(m_db->server);
        const QString strReport =
            CheckSeeds::RunAndReport<Step>(nSeed, steps, [this](const QList<Step>& tried) { return Run(tried); });
        if (!strReport.isEmpty())
            QFAIL(qPrintable(strReport));
    }

    QString Run(const QList<Step>& steps)
    {
        if (const QString strError = Reset(); !strError.isEmpty())
            return "set-up: " + strError;
        for (int i = 0; i < steps.size(); ++i) {
            QString strError = RunStep(steps[i]);
            if (strError.isEmpty() && steps[i].kind == PasswordChange)
                m_strDeskPwd = DeskPassword(steps[i]);
            if (strError.isEmpty() && steps[i].kind == CardCheck)
                strError = PlainCardReading();
            if (!strError.isEmpty())
                return QStringLiteral("step %1: %2").arg(i + 1).arg(strError);
        }
        return QString();
    }

    // The desk reader of the bench plays the plain reader only: after a save
    // of the card-check settings, the person and card dialogs that follow
    // read cards as the site's start has them (the password and the slot
    // stay as saved, for the next save of the settings to start from).
    QString PlainCardReading()
    {
        CHECKCARD_INFO check;
        if (!m_pDb->GetCheckCardInfo(&check))
            return "card check: " + m_pDb->GetLastError();
        if (check.CHECKCARD_TYPE == 1)
            return QString();
        check.CHECKCARD_TYPE = 1;
        return m_pDb->SetCheckCardInfo(check) ? QString() : "card check: " + m_pDb->GetLastError();
    }

private slots:
    void initTestCase()
    {
        g_testMessages = qInstallMessageHandler(&PassMessage);
        m_pDb = m_db.Start("chk_dialog_refusals");
        if (!m_pDb)
            return;
        m_pOther = std::make_unique<OtherClientThread>();
        m_tables = SiteTables(m_pDb);
        m_pRows = std::make_unique<TableRows>(m_db.operator->());
        // A password is stored as a salted hash and a login stores its clock:
        // what the password is counts (PasswordSave), not its hash.
        const QStringList volatiles = {"acm_sys_user.USER_PWD", "acm_sys_user.USER_LOGINTIME"};
        QCOMPARE(m_pRows->Learn(m_tables, volatiles), QString());
        m_pPristine = std::make_unique<TableRows>(m_db.operator->(), nullptr, "pristine_");
        QCOMPARE(m_pPristine->Learn(m_tables, volatiles), QString());
        QCOMPARE(m_pPristine->Save(m_tables), QString());
    }
    void cleanupTestCase()
    {
        for (int i = 0; i < KindCount; ++i)
            qInfo("%s: %d saves, %d with a failing statement: %d refused (%d of them in part), the others stored",
                  kKindNames[i], m_reach[size_t(i)].nSaves, m_reach[size_t(i)].nFaulted, m_reach[size_t(i)].nRefused,
                  m_reach[size_t(i)].nPartly);
        qInfo("rights given at a time group another client changed after the dialog listed it: %d saves",
              m_nGroupChangedSaves);
        qInfo("small forms saved over another client's change of their record: %d saves", m_nSmallFormsMeanwhile);
        qInfo("multi-card groups saved after another client changed the group or gave a chosen door one: %d saves, "
              "%d refused",
              m_nComboOtherClientSaves, m_nComboOtherClientRefused);
        EndRun();
        if (m_pDb) {
            m_pDb->DisarmStatementFault();
            m_pDb->DisarmStatementFaultElsewhere();
        }
        DeviceOperManager::ReleaseInstance();
        m_pOther.reset();
        m_pRows.reset();
        m_pPristine.reset();
        if (m_bSocketUser)
            for (const char* pHost : {"localhost", "127.0.0.1"})
                m_db->AdminExec("DROP USER IF EXISTS '" + SocketUserName() + "'@'" + pHost + "'");
        m_db.Release();
        qInstallMessageHandler(g_testMessages);
    }

    void savesAreAllOrNothing_data()
    {
        CheckSeeds::AddSeedRows({1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,
                                 14,   15,   16,   17,   18,   19,   20,   21,   22,   23,   24,   25,   26,
                                 27,   28,   29,   30,   1001, 1008, 1009, 1011, 1012, 1017, 1027, 1035, 1042,
                                 1053, 1058, 1079, 1138, 1241, 2194, 2321, 10043});
    }
    void savesAreAllOrNothing()
    {
        QFETCH(quint64, seed);
        CheckSequence(seed, Generate(seed, kStepsPerSequence));
    }

    // Time groups and holidays saved while another operator's client
    // changes, deletes or gives again the slot, or adds one first or at the
    // same time: nothing another client stored is stored over.
    void schedulesOfTwoClientsAreAllOrNothing_data() { CheckSeeds::AddSeedRows({1, 2, 3, 4, 5, 6, 7, 8}); }
    void schedulesOfTwoClientsAreAllOrNothing()
    {
        QFETCH(quint64, seed);
        CheckSequence(seed, GenerateSchedules(seed, kStepsPerSequence));
    }

    // The role dialogs, the department tree, the attendance rules and the
    // password change, each meeting another operator's client's change of
    // the record it read before its store: refused once naming the record,
    // nothing stored, the input kept, the record read again (the window's
    // caches with it), and the other change stands; or stored beside it.
    // 3, 7 and 17 store over another client's change when a small form's
    // compare (or the role delete's read of its doors) is taken out; 25 once
    // found a password change with its account gone checked as a save, 1042
    // another client's rename to the name the role already had taken for a
    // change, 1098 a new department added below none when every one was gone,
    // 2072 a department's rename to the name it had taken for a rename, 2132
    // one to another department's name, 2218 the other client's to one.
    void smallFormsOfTwoClientsAreAllOrNothing_data()
    {
        CheckSeeds::AddSeedRows({3, 7, 17, 25, 1042, 1098, 2072, 2132, 2218});
    }
    void smallFormsOfTwoClientsAreAllOrNothing()
    {
        QFETCH(quint64, seed);
        CheckSequence(seed, GenerateSmallForms(seed, kStepsPerSequence));
    }

    // Person dialog and card loss saves while another operator's client
    // changes or deletes the person after the dialog read it: refused once
    // with the other-operator text, nothing stored, the form kept, and the
    // window showing the person as stored; what the other client stored stays.
    // Seed 1082: once the other client had deleted every person a card could
    // be given to, a card loss step with nothing to save was checked as a save
    // (the checker's own fault: such a step now checks nothing).
    void personsOfTwoClientsAreAllOrNothing_data() { CheckSeeds::AddSeedRows({1, 2, 1082}); }
    void personsOfTwoClientsAreAllOrNothing()
    {
        QFETCH(quint64, seed);
        if (seed == 0)
            QSKIP("no seed in this shard");
        REQUIRE_TEST_DB(m_db->server);
        const QString strReport = CheckSeeds::RunAndReport<Step>(
            seed, GeneratePersons(seed, kStepsPerSequence), [this](const QList<Step>& steps) { return Run(steps); });
        if (!strReport.isEmpty())
            QFAIL(qPrintable(strReport));
    }

    // Multi-card groups saved in their dialogs while another operator's
    // client changes or deletes the group, or gives a chosen door a group:
    // nothing it stored is stored over, the save refused once with the
    // group read again into the window's list. Seed 1002: a member the other
    // client added to small group 2 gave a later refused input a count.
    void comboGroupsOfTwoClientsAreAllOrNothing_data() { CheckSeeds::AddSeedRows({1, 2, 3, 4, 1002}); }
    void comboGroupsOfTwoClientsAreAllOrNothing()
    {
        QFETCH(quint64, seed);
        CheckSequence(seed, GenerateComboGroups(seed, kStepsPerSequence));
    }

    // The server settings among the other dialogs' saves: a Connect that works
    // leaves the site as it was and the window's caches right, one that
    // cannot work leaves Config.ini and the form as they were.
    void connectsAreAllOrNothing_data() { CheckSeeds::AddSeedRows({1, 2, 3, 4, 1004, 1290}); }
    void connectsAreAllOrNothing()
    {
        QFETCH(quint64, seed);
        CheckSequence(seed, Generate(seed, kStepsPerSequence, true));
    }
};

QTEST_MAIN(CheckDialogRefusals)
#include "chk_dialog_refusals.moc"
