// The window's caches against the database and the page, after every step of a
// seeded sequence of window operations on the real main page: persons added,
// changed and deleted, cards replaced, the batch edit left by Escape, by its
// close button or by OK, deletes of the ticked rows, imports with the customer
// sync's reload in the middle, the reload alone, the person list exported
// and imported again, and rights changed by commits one after another (each
// refreshing the right list on its thread), all with names that break naive
// files and pages; then operations pressed while another runs (a delete
// waiting for its download, an import waiting after its first row), and
// controller imports with refused rows and area tree saves among person
// operations; and the right list on emulated controllers with hostile door,
// time-group and role names: granted and revoked through the person's right
// dialog, exported (all or the ticked rows), cut down and imported again,
// with a time group deleted in between or the persons read again meanwhile,
// downloaded, a controller's connection edited while its full download's end
// runs, a controller put out of service and back with a person deleted
// meanwhile, and a delete pressed while the right list is read; the
// operations of several steps (person deletes, drawings, downloads, imports
// with deletes, role saves and deletes, "Sync cards") with a second one
// pressed while the first waits, Cancel on their hints and controllers that
// refuse card writes, every controller holding what the database grants or
// still owes it, and all of it after one more download; cards as lists and in
// their other forms, given to persons, swiped card by card, drawn back,
// put on a controller in a long and a short form, kept by multi-card group
// members and given to other persons, persons made from card ranges while the
// persons are read again; the doors' state and anti-passback set by the hold
// buttons and the page's anti-passback editor, written, refused and changed
// elsewhere, each door the same on its controller, in the database, the cache
// and the manager's copy after every step; and the person steps with a
// statement failed in every other step. A failing seed prints its seed and its steps, cut down to
// those that still fail (ORVO_CHECK_SEED replays it).

#include "CAddRole.h"
#include "CAddStaffRight.h"
#include "CAutoAddStaff.h"
#include "CComboCard.h"
#include "CBatchModifyStaff.h"
#include "CRoleManage.h"
#include "CUpdateComboCards.h"
#include "CManualAdd.h"
#include "CheckSeeds.h"
#include "ClientHarness.h"
#include "ControllerGrants.h"
#include "DbTestFixture.h"
#include "DeviceMapKeys.h"
#include "DeviceOper.h"
#include "DeviceOperManager.h"
#include "EmulatorDevices.h"
#include "EventRecorder.h"
#include "Helpers.h"
#include "JobWatch.h"
#include "Language.h"
#include "ListWindow.h"
#include "SyncTestFixture.h"
#include "PageClient.h"
#include "PageProbe.h"
#include "TestPages.h"
#include "WindowCaches.h"

#include <QFile>
#include <QJsonArray>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

// Names that a file, a list separator or a page could take for something else.
const QStringList kNames{
    "O'Brien \"Jr\"", "Last, First", "Lab:2", "Hall@2", "=SUM(A1)", "Zoë 😀 𝄞", "back\\slash", "<b>bold</b>",
    "-1+2", QString(96, QChar('L')), "Plain Name", "semi;colon", "Tab\tName",
};

enum Kind {
    AddPerson,
    ReplaceCard,
    BatchEditEscape,
    BatchEditClose,
    BatchEditOk,
    DeleteTicked,
    ImportWithReload,
    SyncReload,
    ExportImport,
    TreeSave,
    // An operation pressed while another still runs.
    DeleteThenBatchEdit,
    DeleteDuringImport,
    BatchOkDuringImport,
    ExportDuringImport,
    // The controllers and their areas.
    ControllerImport,
    AreaTreeSave,
    RightCommits,
    // The right list on a site of emulated controllers.
    GrantRights,
    RevokeRights,
    ExportImportRights,
    DownloadRights,
    // The right list's read and what is pressed while it runs.
    DeleteDuringRightRead,
    // The right file: the ticked rows alone, a time group deleted before the
    // import, an import pressed while the persons are read again.
    ExportTickedRights,
    GroupDeletedBeforeImport,
    ImportDuringReload,
    // A person operation while the customer sync's person reload has read.
    EditDuringReload,
    // The cards a controller holds drawn back into the database.
    DrawCards,
    // Operations of several steps with a second one pressed while the first
    // waits, now and then Cancel on their hint; a controller that refuses
    // card writes from one step to the next; Cancel during another step.
    DeleteDuringDelete,
    DeleteDuringDrawing,
    DeleteDuringDownload,
    ImportDeletes,
    RoleSave,
    RefuseCardWrites,
    CancelDuring,
    // "Sync cards": persons without a card take theirs from the customer's
    // database, a delete pressed meanwhile, now and then Cancel.
    SyncCards,
    // An operation started over a running one: the firmware upgrade pressed
    // while a download, a delete or a drawing runs (or a delete while an
    // upgrade runs); an import whose notice is open while a job starts.
    UpgradeDuring,
    ImportDuringJob,
    // Cards as lists and in their other forms: persons given them, every card
    // of a list swiped at a door, and drawn back from a controller; persons
    // made from a card range while the persons are read again; an imported
    // person deleted while the import waits, the persons read again first.
    CardForms,
    SwipeCards,
    DrawListCards,
    GroupMemberCards,
    // A card's short form put on a controller from elsewhere while the person
    // dialog gives its holder the card in a long form.
    LongAndShortForms,
    RangeDuringReload,
    ImportReloadDelete,
    // A door's state and anti-passback: the door-control buttons, the
    // anti-passback editor, "write door configuration" (also pressed while a
    // door control is on its way), a setting refused by the database or the
    // controller, another client's store, and the controller changed behind
    // the client and read again at its next login.
    DoorControl,
    PassbackEditor,
    WriteDoorConfig,
    WriteDuringDoorControl,
    DoorSettingRefused,
    OtherClientDoorStore,
    ControllerChangedBehind,
    SlotFreedElsewhere,
    StaleSlotDeleted,
    // A login's reading of one door held by the controller while another
    // client stores the door and this window writes it.
    HeldDoorReading,
    // A controller's connection edited while a full download's end compares
    // it with the database.
    FullDownloadConnectionEdit,
    // A controller put out of service, a person it holds a card of deleted,
    // and the controller put back in service on the device page.
    ServiceBackAfterDelete,
    // A multi-card group that another client changes (a member added, a
    // count raised, switched) or deletes between this window's read of it
    // and its switch on the page or by the batch operation, its member
    // editor's OK, or (a group given to a door) the group dialog's OK.
    GroupSwitchedAfterOtherChange,
    GroupSavedAfterOtherChange,
    // Another client moves a controller, renames a door and sets a door's
    // hold time and schedule, then this window puts the controller out of
    // service and back; another client's door parameters before "write door
    // configuration".
    ServiceAfterOtherEdit,
    WriteAfterOtherDoorParameters,
    KindCount
};

// The persons' operations one after the other (the kinds of the first seeds,
// in their order: those seeds draw the same steps as when they failed).
const QList<Kind> kPersonKinds{AddPerson,      ReplaceCard,      BatchEditEscape, BatchEditClose, BatchEditOk,
                               DeleteTicked,   ImportWithReload, SyncReload,      ExportImport,   TreeSave};
// With rights changed by commits, each refreshing the right list.
const QList<Kind> kPersonRightKinds = kPersonKinds + QList<Kind>{RightCommits};
// With operations pressed while another runs.
const QList<Kind> kOverlapKinds = kPersonKinds
                                  + QList<Kind>{DeleteThenBatchEdit, DeleteDuringImport, BatchOkDuringImport,
                                                ExportDuringImport, DeleteThenBatchEdit, DeleteDuringImport};
// The controller import and the area tree among person operations that
// delete nobody: a person delete waits for the imported controllers, which
// no emulator answers here.
const QList<Kind> kSiteKinds{AddPerson, ReplaceCard, SyncReload, TreeSave, ControllerImport, AreaTreeSave,
                             ControllerImport, AreaTreeSave};
// The right list: granted and revoked through the person's right dialog,
// exported, cut down and imported again, with downloads in between.
// The person operations, each also made while a person reload has read and
// waits to be taken in.
const QList<Kind> kReloadKinds = kPersonRightKinds + QList<Kind>{EditDuringReload, EditDuringReload, EditDuringReload};
const QList<Kind> kRightKinds{GrantRights,        GrantRights,        GrantRights,    RevokeRights,
                              ExportImportRights, ExportImportRights, DownloadRights, SyncReload};
// With operations pressed while the right list is read.
const QList<Kind> kRightOverlapKinds = kRightKinds + QList<Kind>{DeleteDuringRightRead, DeleteDuringRightRead};
// With the right file's other ways in and out.
const QList<Kind> kRightFileKinds =
    kRightKinds + QList<Kind>{ExportTickedRights, GroupDeletedBeforeImport, ImportDuringReload};
// With the controllers' cards drawn back: the persons' cards the downloads
// wrote, and cards of the controller's own that nobody holds.
const QList<Kind> kDrawKinds = kRightKinds + QList<Kind>{DrawCards, DrawCards};
// The operations of several steps, each with a second operation pressed
// while it waits, persons added back as they go.
const QList<Kind> kOperationKinds{AddPerson,          GrantRights,        GrantRights,   RevokeRights,
                                  DownloadRights,     DeleteDuringDelete, DeleteDuringDelete,
                                  DeleteDuringDrawing, DeleteDuringDownload, ImportDeletes,
                                  RoleSave,           RoleSave,           RefuseCardWrites, CancelDuring,
                                  SyncCards};
// The same with operations started over a running one.
const QList<Kind> kOperationStartKinds =
    kOperationKinds + QList<Kind>{UpgradeDuring, UpgradeDuring, UpgradeDuring, ImportDuringJob, ImportDuringJob};
// The doors' state and anti-passback, with a right download now and then.
const QList<Kind> kDoorKinds{DoorControl,          DoorControl,        PassbackEditor,
                             PassbackEditor,       WriteDoorConfig,    WriteDoorConfig,
                             WriteDuringDoorControl, DoorSettingRefused, DoorSettingRefused,
                             OtherClientDoorStore, ControllerChangedBehind, DownloadRights};
// The same with a login's reading of a door held while another client stores
// the door and this window writes it.
const QList<Kind> kDoorReadingKinds = kDoorKinds + QList<Kind>{HeldDoorReading, HeldDoorReading, HeldDoorReading};
// The right list with a controller's connection edited while a full
// download's end compares the controller with the database.
const QList<Kind> kFullDownloadEditKinds =
    kRightKinds + QList<Kind>{FullDownloadConnectionEdit, FullDownloadConnectionEdit};
// The right list with a controller put out of service, a person it holds a
// card of deleted meanwhile, and the controller put back.
const QList<Kind> kServiceKinds = kRightKinds + QList<Kind>{ServiceBackAfterDelete, ServiceBackAfterDelete};
// Multi-card groups switched and saved while another client changes them,
// among persons added (new members to draw on).
const QList<Kind> kComboGroupKinds{GroupSwitchedAfterOtherChange, GroupSwitchedAfterOtherChange,
                                   GroupSavedAfterOtherChange, GroupSavedAfterOtherChange, AddPerson};
// The doors' operations with another client's edits of a controller before
// this window's in-service switch and its write of the doors' configuration.
const QList<Kind> kControllerEditKinds =
    kDoorKinds + QList<Kind>{ServiceAfterOtherEdit, ServiceAfterOtherEdit, WriteAfterOtherDoorParameters,
                             WriteAfterOtherDoorParameters};

// Cards as lists and in their other forms among the person operations: given
// to persons, swiped card by card, persons made from card ranges while the
// persons are read again, an imported person deleted during its import.
// Time groups and holidays freed by another client and added by this window
// (the new one given the freed slot), deleted from this window's stale list
// after another client freed them and gave their slot again, among persons
// added.
const QList<Kind> kScheduleSlotKinds{SlotFreedElsewhere, SlotFreedElsewhere, StaleSlotDeleted, StaleSlotDeleted,
                                     AddPerson};

const QList<Kind> kCardKinds{AddPerson,          CardForms,          CardForms,    SwipeCards,
                             SwipeCards,         RangeDuringReload,  RangeDuringReload, ImportReloadDelete,
                             ReplaceCard,        DeleteTicked,       BatchEditOk,  SyncReload,
                             ImportWithReload,   EditDuringReload};
// The same cards on the controllers: granted, downloaded, drawn back, swiped,
// and persons deleted while a controller refuses card writes.
// The kinds seeds 1093 and 1259 failed with, which they replay.
const QList<Kind> kCardSiteKindsBefore{CardForms,      CardForms,     GrantRights,      GrantRights,
                                       DownloadRights, DrawListCards, SwipeCards,       DeleteDuringDelete,
                                       RevokeRights,   RefuseCardWrites, GroupMemberCards};
// With a card's long and short forms put on one controller.
const QList<Kind> kCardSiteKinds = kCardSiteKindsBefore + QList<Kind>{LongAndShortForms};

// The site of the right sequences: two emulated controllers, each name one a
// right file could take for something else. Controller 15 has a door "Hall@2"
// and controller 2 a door "Hall"; both have a door "Lab:2".
struct SiteDoor
{
    int nDevice;
    int nDoor;
    QString strName;
};
const QList<int> kSiteDevices{15, 2};
const QList<SiteDoor> kSiteDoors{
    {15, 0, "Hall@2"},
    {15, 1, "Gate 1, north"},
    {15, 2, "Lab:2"},
    {15, 3, "=SUM(A1)"},
    {2, 0, "Hall"},
    {2, 1, "Lab:2"},
    {2, 2, "back\\slash\\ \\,x"},
    {2, 3, "O'Brien \"Jr\"\tZoë 😀 𝄞 " + QString(60, QChar('L'))},
};
// Time groups 1 to 4 (one named as the window writes "any time") and roles 7 and 9 (with their doors).
const QStringList kSiteTimeGroups{"Night, late:shift", "=Tab\tGroup@1", "back\\slash 😀 𝄞", "Default"};
const QList<QPair<int, QString>> kSiteRoles{{7, "Role: a@2, \"b\""}, {9, "=Day\\"}};

struct Step
{
    Kind kind;
    quint32 a;
    quint32 b;
    // The step's k-th statement fails (on the window's thread or on the
    // others'), drawn from a and b so that a cut-down list fails the same.
    bool bFault = false;

    int FaultAt() const { return 1 + int((a * 2654435761u ^ b) % 12); }
    CDataBase::StatementFault Fault() const
    {
        static const CDataBase::StatementFault kinds[] = {
            CDataBase::StatementFault::Deadlock, CDataBase::StatementFault::LostConnection,
            CDataBase::StatementFault::Refusal, CDataBase::StatementFault::LockWait};
        return kinds[(a ^ (b >> 3)) % 4];
    }
    bool FaultElsewhere() const { return (b >> 7) % 2 == 1; }
    QString FaultText() const
    {
        static const char* const names[] = {"a deadlock", "a lost connection", "a refusal", "a lock wait time-out"};
        return QStringLiteral(", %1 at statement %2 of %3")
            .arg(QLatin1String(names[(a ^ (b >> 3)) % 4]))
            .arg(FaultAt())
            .arg(FaultElsewhere() ? QStringLiteral("the other threads") : QStringLiteral("the window's thread"));
    }

    QString Text() const
    {
        static const char* const names[] = {"add person",      "replace card", "batch edit, Escape",
                                            "batch edit, close", "batch edit, OK", "delete ticked",
                                            "import with a reload", "customer-sync reload", "export, delete, import",
                                            "department tree save", "delete, then batch edit while it runs",
                                            "delete while an import runs", "batch edit OK while an import runs",
                                            "export while an import runs", "controller import with refused rows",
                                            "area tree save", "right commits",
                                            "grant and revoke doors and a role",
                                            "revoke all rights", "export rights, delete, import",
                                            "download all rights", "delete while the right list is read",
                                            "export the ticked rights, revoke all, import",
                                            "export rights, delete a time group, revoke all, import",
                                            "export rights, revoke all, import while the persons are read again",
                                            "person operation during a reload",
                                            "draw the cards of a controller back",
                                            "delete while a delete waits", "delete while cards are drawn back",
                                            "delete while a download runs", "import with deletes",
                                            "role save or delete", "a controller refuses card writes",
                                            "Cancel during an operation", "Sync cards",
                                            "upgrade pressed while an operation runs, or a delete during an upgrade",
                                            "import while a job starts at its notice",
                                            "cards as a list or in another form", "swipe every card of a list",
                                            "draw the cards of a controller back, none refused",
                                            "a multi-card group member's cards written again",
                                            "a card's short form on a controller, its holder given a long form",
                                            "persons from a card range, the persons read again meanwhile",
                                            "import, the persons read again and an imported person deleted",
                                            "door control buttons", "anti-passback editor",
                                            "write door configuration (a controller edited first, now and then)",
                                            "write door configuration while a door control runs",
                                            "a door setting refused", "another client's door setting",
                                            "the controller changed behind the client",
                                            "a time group or holiday freed by another client, then one added",
                                            "a listed time group or holiday another client freed and gave again, "
                                            "deleted here",
                                            "a login's reading of a door held while another client stores it and "
                                            "this window writes it",
                                            "a controller's connection edited while its full download's end runs",
                                            "a controller put out of service, a person it holds a card of "
                                            "deleted, and the controller put back",
                                            "a multi-card group switched after another client changed it",
                                            "a multi-card group saved after another client changed it",
                                            "another client moves a controller and edits its doors, then it is "
                                            "put out of service and back",
                                            "another client sets a door's hold time and schedules, then the doors' "
                                            "configuration is written"};
        return QStringLiteral("%1 (%2, %3)%4").arg(QLatin1String(names[kind])).arg(a).arg(b).arg(
            bFault ? FaultText() : QString());
    }
};

QList<Step> Sequence(quint64 nSeed, int nSteps, const QList<Kind>& kinds)
{
    QRandomGenerator rng(nSeed);
    QList<Step> steps;
    for (int i = 0; i < nSteps; ++i)
        steps.append({kinds[rng.bounded(int(kinds.size()))], rng.generate(), rng.generate()});
    return steps;
}

// A sequence takes up to a minute on a loaded machine, and a failing one is
// replayed up to 40 times while it is cut down (RunSeeds).
void AllowTimeForSeeds()
{
    CheckSeeds::AllowTimeForSeeds(60000, 40);
}
Q_CONSTRUCTOR_FUNCTION(AllowTimeForSeeds)

QStringList Texts(const QList<Step>& steps)
{
    QStringList texts;
    for (const Step& step : steps)
        texts << step.Text();
    return texts;
}

}  // namespace

class TestWindowCaches : public QObject
{
    Q_OBJECT

    // The test server's database of the window, and the customer's database
    // of "Sync cards" beside it (when scripts/test.sh started one).
    std::unique_ptr<SyncFixture> m_pSync;
    DbTestFixture* m_db = nullptr;
    FakePrompts m_prompts;
    FakeClientProcess m_process;
    std::unique_ptr<OrvoClient> m_client;
    QTemporaryDir m_dir;
    int m_nFiles = 0;
    // The controllers of the right sequences, while they run, and those of
    // them that refuse card writes.
    std::unique_ptr<EmulatorProcess> m_pSite;
    QSet<int> m_refusing;
    // A step runs with the hint's Cancel pressed (CancelDuring): what it
    // left undone is owed to the controllers.
    bool m_bCancelling = false;
    // Steps run with a statement fault, and those that reached the failed statement.
    int m_nFaultSteps = 0;
    int m_nFaultsMade = 0;
    // Operations started over a running one, and those that met it running.
    int m_nStartSteps = 0;
    int m_nStartsMet = 0;
    // Steps that held a login's door reading, and those whose write reached
    // its first door after the reading (the login ended before the write).
    int m_nHeldReadingSteps = 0;
    int m_nHeldReadingsBeforeWrite = 0;
    // Swipes made (each at a second of its own); card ranges run, and those
    // whose reload was taken in while the range was still being created.
    int m_nSwipes = 0;
    int m_nRangeRuns = 0;
    int m_nRangeReloadsInside = 0;
    // Multi-card groups written to a controller, those of them that required
    // two persons with a holder of a card list among them, and those written
    // from the window's record after a member's card was given to another
    // person; steps that put a card's long and short forms on one controller.
    int m_nGroupsWritten = 0;
    int m_nGroupsOfTwoWithList = 0;
    int m_nGroupsReissuedFromRecord = 0;
    int m_nLongAndShortForms = 0;
    // Multi-card group steps that met another client's change, and of them
    // those refused and those whose switch stored over the change.
    int m_nGroupSteps = 0;
    int m_nGroupStepsRefused = 0;
    int m_nGroupStepsStored = 0;

    OrvoClient& client() { return *m_client; }
    QWidget* View() const { return m_client->centralWidget(); }
    std::vector<STAFF> Stored()
    {
        std::vector<STAFF> persons;
        CDataBase::GetInstance()->GetAllStaff(&persons);
        std::sort(persons.begin(), persons.end(),
                  [](const STAFF& a, const STAFF& b) { return a.OWNER_CODE < b.OWNER_CODE; });
        return persons;
    }
    QStringList StoredIds()
    {
        QStringList ids;
        for (const STAFF& staff : Stored())
            ids << staff.OWNER_CODE;
        return ids;
    }

    static QString Card(quint32 n) { return QStringLiteral("%1").arg(10000000 + n % 89999999, 8, 10, QChar('0')); }

    // A card of its own, or now and then one a stored person holds.
    QString CardOf(quint32 a, quint32 b)
    {
        const std::vector<STAFF> persons = Stored();
        if (b % 4 == 0 && !persons.empty() && !persons[a % persons.size()].CARD_NUMBER.isEmpty())
            return persons[a % persons.size()].CARD_NUMBER;
        return Card(a * 7919u + b);
    }

    // Ticks the shown person rows whose bit in nMask is set (at least one
    // when any is shown), unticks the others; the ids ticked.
    QStringList Tick(quint32 nMask)
    {
        const QList<WindowCaches::ShownPerson> shown = WindowCaches::ShownPersons(View());
        QStringList ids;
        for (int i = 0; i < shown.size(); ++i)
            if (nMask & (1u << (i % 32)))
                ids << shown[i].strId;
        if (ids.isEmpty() && !shown.isEmpty())
            ids << shown[int(nMask % quint32(shown.size()))].strId;
        SetTicks(ids);
        return ids;
    }
    void SetTicks(const QStringList& ids)
    {
        QString strIds = QStringLiteral("[");
        for (const QString& strId : ids)
            strIds += "'" + QString(strId).replace("\\", "\\\\").replace("'", "\\'") + "',";
        strIds += "]";
        RunInPage(View(), QStringLiteral("document.querySelectorAll('#staffList tbody tr').forEach(function (r) {"
                                         " const b = r.querySelector('.col-check input');"
                                         " if (b) b.checked = %1.indexOf(r.dataset.id) >= 0; })")
                              .arg(strIds));
    }
    void Click(const QString& strSelector)
    {
        RunInPage(View(), QStringLiteral("document.querySelector(\"%1\").click()").arg(strSelector));
    }

    QString WriteFile(const QList<QStringList>& rows)
    {
        const QString strPath = m_dir.filePath(QStringLiteral("persons%1.txt").arg(++m_nFiles));
        QFile file(strPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        for (const QStringList& row : rows)
            file.write((row.join('\t') + "\r\n").toUtf8());
        return strPath;
    }

    // Starts the person import from the page's button, on the file strPath.
    void ImportFromPage(const QString& strPath)
    {
        m_prompts.openFileAnswers = {strPath};
        Click("[data-action=OnImportStaff]");
    }

    // The renames of a tree save among the top nodes of a tree: two swapping
    // their names when bSwap (and there are two), else one renamed to strNew;
    // none when the tree is empty.
    template <class Node>
    static QMap<QString, QString> TopRenames(const std::vector<Node>& nodes, quint32 a, bool bSwap,
                                             const QString& strNew)
    {
        QStringList tops;
        for (const Node& node : nodes)
            if (!node.FULL_NAME.contains('\\'))
                tops << node.FULL_NAME;
        QMap<QString, QString> renamed;
        if (tops.isEmpty())
            return renamed;
        const QString strTop = tops[int(a % quint32(tops.size()))];
        const QString strOther = tops[int((a / 7) % quint32(tops.size()))];
        if (bSwap && strOther != strTop) {
            renamed.insert(strTop, strOther);
            renamed.insert(strOther, strTop);
        } else {
            renamed.insert(strTop, strNew);
        }
        return renamed;
    }

    // A refused tree save leaves the tree's nodes as they were: "" when so.
    template <class Node>
    static QString SameTree(const char* pWhat, const std::vector<Node>& before, const std::vector<Node>& after)
    {
        QStringList was, is;
        for (const Node& node : before)
            was << node.FULL_NAME;
        for (const Node& node : after)
            is << node.FULL_NAME;
        was.sort();
        is.sort();
        if (was == is)
            return QString();
        return QStringLiteral("a refused %1 tree save left %2 of %3")
            .arg(QLatin1String(pWhat), WindowCaches::Listed(is), WindowCaches::Listed(was));
    }

    // The batch edit pressed with the rows ids ticked (those of the mask nMask
    // when none is given); the rows ticked when it was pressed, read in the
    // same turn of the page as the press.
    QStringList PressBatchEdit(const QStringList& ids, quint32 nMask)
    {
        if (ids.isEmpty())
            Tick(nMask);
        else
            SetTicks(ids);
        const QString strTicked =
            RunInPage(View(), QStringLiteral(
                                  "(function () { const ids = Array.from(document.querySelectorAll('#staffList tbody "
                                  "tr')).filter(function (r) { const b = r.querySelector('.col-check input');"
                                  " return b && b.checked; }).map(function (r) { return r.dataset.id; });"
                                  " document.querySelector('[data-action=OnBtnClickUpdatePerson]').click();"
                                  " return JSON.stringify(ids); })()"))
                .toString();
        QStringList pressed;
        for (const QJsonValue& id : QJsonDocument::fromJson(strTicked.toUtf8()).array())
            pressed << id.toString();
        return pressed;
    }
    CBatchModifyStaff* OpenBatchEdit()
    {
        CBatchModifyStaff* pDialog = client().findChild<CBatchModifyStaff*>();
        return pDialog && pDialog->isVisible() ? pDialog : nullptr;
    }
    // The batch edit pressed for the rows pressed, once open, holds exactly
    // those; left by Escape, its close button or OK.
    QString FinishBatchEdit(QStringList pressed, Kind how, quint32 nMask)
    {
        CBatchModifyStaff* pDialog = nullptr;
        if (!QTest::qWaitFor([&] { return (pDialog = OpenBatchEdit()) != nullptr; }, 20000))
            return QStringLiteral("the batch edit did not open");
        QStringList held = OrvoClientTestAccess::OperIds(client());
        held.sort();
        pressed.sort();
        if (held != pressed)
            return QStringLiteral("the batch edit opened for %1, the page has %2 ticked")
                .arg(WindowCaches::Listed(held), WindowCaches::Listed(pressed));
        if (how == BatchEditEscape)
            QTest::keyClick(pDialog, Qt::Key_Escape);
        else if (how == BatchEditClose)
            pDialog->OnBtnClickClose();
        else
            pDialog->OnAddCBatchModifyStaff(
                {QString(), "2027-01-01", QStringLiteral("2030-01-%1").arg(1 + nMask % 28, 2, 10, QChar('0')),
                 int(nMask % 2), 0});
        if (!QTest::qWaitFor([&] { return !pDialog->isVisible(); }, 20000))
            return QStringLiteral("the batch edit did not close");
        return QString();
    }
    QString BatchEdit(const QStringList& ids, Kind how, quint32 nMask)
    {
        return FinishBatchEdit(PressBatchEdit(ids, nMask), how, nMask);
    }

    // A fresh start: the persons and departments of the last sequence gone,
    // a few stored, the window's caches read again as at a start.
    QString Reset()
    {
        if (!QTest::qWaitFor([this] { return !client().IsJobRunning(); }, 20000))
            return QStringLiteral("a job of the last sequence did not end");
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_checker");
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_device");
        for (const char* pTable : {"ACM_owner", "ACM_OWNER_EXIT", "ACM_ACCESS_DEVICE_RIGHT", "ACM_ACCESS_ROLE_RIGHT",
                                   "ACM_DEPT", "ACM_OWNER_PIC", "ACM_DEV_CONTROL", "ACM_DEV_DOOR", "ACM_AREAR",
                                   "ACM_RECORD", "ACM_ATTENDANCE_RECORD", "ACM_COMBOCARD_GROUP",
                                   "ACM_COMBOCARD_PERSON"}) {
            const QString strError = m_db->AdminExec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(pTable)));
            if (!strError.isEmpty())
                return strError;
        }
        for (const char* pName : {"North", "South"}) {
            const QString strId = QString(QLatin1String(pName)).left(1).toLower();
            if (!CDataBase::GetInstance()->AddDepartment({strId, strId, strId, QLatin1String(pName), QString()}))
                return CDataBase::GetInstance()->GetLastError();
        }
        for (int i = 0; i < 4; ++i) {
            STAFF staff = Person(QStringLiteral("S%1").arg(i), kNames[(i * 5) % kNames.size()], Card(quint32(i)),
                                 i == 0 ? "North" : i == 1 ? "South" : QString());
            if (!CDataBase::GetInstance()->AddStaff(staff))
                return CDataBase::GetInstance()->GetLastError();
        }
        for (const char* pName : {"North", "South"}) {
            const QString strId = QString(QLatin1String(pName)).left(1).toLower();
            if (!CDataBase::GetInstance()->AddArea({strId, strId, strId, QLatin1String(pName), QString()}))
                return CDataBase::GetInstance()->GetLastError();
        }
        // The controllers of the last sequence leave the cache and the manager,
        // their multi-card groups the window's list.
        OrvoClientTestAccess::ComboCards(client()).clear();
        OrvoClientTestAccess::ForgetDevices(client());
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        while (pManager->GetDeviceCount() > 0)
            pManager->RemoveDevice(pManager->GetDevice(0)->GetDeviceIP(), true, false);
        if (CManualAdd* pAdd = OrvoClientTestAccess::ManualAddIfMade(client()))
            pAdd->RefreshAreas();
        client().GetDepartmentManagerDlg()->ReloadDeptList();
        OrvoClientTestAccess::ReloadPersonsAsSync(client());
        if (!QTest::qWaitFor([this] { return !client().IsRightRefreshRunning(); }, 20000))
            return QStringLiteral("the right list was not read again");
        OrvoClientTestAccess::OperIds(client()).clear();
        SetTicks({});
        m_prompts.boxes.clear();
        return QString();
    }


    // --- The right sequences' site ---------------------------------------------------------

    // Roles, time-group names and pending right changes of the last sequence
    // gone; with bSite the emulated controllers, their doors, the time groups
    // and the roles stored and read into the window as at a start.
    QString ResetRightSite(bool bSite)
    {
        for (const int nIndex : QList<int>(m_refusing.begin(), m_refusing.end())) {
            const QString strError = SetRefusing(nIndex, false);
            if (!strError.isEmpty())
                return strError;
        }
        CDataBase* pDb = CDataBase::GetInstance();
        for (const QString& strTable :
             {QStringLiteral("ACM_ACCESS_ROLE"), QStringLiteral("ACM_ACCESS_ROLE_DOOR"),
              QStringLiteral("ACM_ACCESS_RIGHT_REWRITE"), QStringLiteral("ACM_SCHEDULE_DEVICE_SYNC"),
              pDb->GetDeviceRightChangeTable(), pDb->GetRoleRightChangeTable()}) {
            const QString strError = m_db->AdminExec(QStringLiteral("DELETE FROM `%1`").arg(strTable));
            if (!strError.isEmpty())
                return strError;
        }
        QString strError = m_db->AdminExec("UPDATE ACM_TIME_GROUP SET GROUP_NAME = '', Oper_Type = 0");
        if (!strError.isEmpty())
            return strError;
        if (bSite) {
            const auto exec = [this](const QString& strSql, const QVariantList& values) {
                QSqlQuery query = m_db->Admin();
                query.prepare(strSql);
                for (const QVariant& value : values)
                    query.addBindValue(value);
                return query.exec() ? QString() : query.lastError().text();
            };
            for (int i = 0; i < kSiteTimeGroups.size() && strError.isEmpty(); ++i)
                strError = exec("INSERT INTO ACM_TIME_GROUP (GROUP_NUMBNER, GROUP_NAME, Oper_Type) VALUES (?, ?, 0) "
                                "ON DUPLICATE KEY UPDATE GROUP_NAME = VALUES(GROUP_NAME), Oper_Type = 0",
                                {i + 1, kSiteTimeGroups[i]});
            for (int i = 0; i < kSiteRoles.size() && strError.isEmpty(); ++i)
                strError = exec("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (?, ?)",
                                {kSiteRoles[i].first, kSiteRoles[i].second});
            // Role 7 has a door of each controller, role 9 one of controller 2.
            for (const QVariantList& door : {QVariantList{1, 15, 7}, QVariantList{2, 2, 7}, QVariantList{3, 2, 9}})
                if (strError.isEmpty())
                    strError = exec("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) "
                                    "VALUES (?, ?, ?, 0)",
                                    door);
            if (!strError.isEmpty())
                return strError;
            for (int i = 0; i < kSiteDevices.size(); ++i) {
                DEVICE device = SiteDevice(i);
                if (!pDb->AddDevice(device))
                    return pDb->GetLastError();
                // Their cards of the last sequence cleared as they log in.
                if (!client().AddManualDevice(true, device, true, true))
                    return QStringLiteral("controller %1 was not added").arg(device.DEVICE_CODE);
            }
        }
        OrvoClientTestAccess::TimeGroups(client()).clear();
        pDb->GetAllTimeGroup(&OrvoClientTestAccess::TimeGroups(client()));
        OrvoClientTestAccess::Roles(client()).clear();
        pDb->GetAllRole(&OrvoClientTestAccess::Roles(client()));
        client().RefreshRightPage();
        if (!bSite)
            return QString();
        const auto listening = [this] {
            for (const DEVICE& device : OrvoClientTestAccess::Devices(client()))
                for (const DEVICE_DOOR& door : device.doors)
                    if (!(door.DOOR_STATE & 0x10))
                        return false;
            return true;
        };
        if (!QTest::qWaitFor(listening, 20000))
            return QStringLiteral("not every emulated controller listens");
        if (!QTest::qWaitFor([this] { return Idle() && ControllersHoldGrants().isEmpty(); }, 20000))
            return ControllersHoldGrants();
        return QString();
    }

    DEVICE SiteDevice(int nIndex) const
    {
        DEVICE device;
        device.DEVICE_CODE = kSiteDevices[nIndex];
        device.DEVICE_IP = m_pSite->Address(nIndex);
        device.DEVICE_PORT = m_pSite->Port();
        device.DEVICE_LOGIN_PWD = QString::fromLatin1(m_pSite->Password());
        device.DEVICE_Type = 3;
        QStringList names;
        for (const SiteDoor& site : kSiteDoors) {
            if (site.nDevice != device.DEVICE_CODE)
                continue;
            DEVICE_DOOR door;
            door.DEVICE_CODE = device.DEVICE_CODE;
            door.DOOR_CODE = site.nDoor;
            door.DOOR_INDEX = site.nDoor;
            door.DOOR_NAME = site.strName;
            door.IN_READER_NAME = QStringLiteral("In%1").arg(site.nDoor);
            door.OUT_READER_NAME = QStringLiteral("Out%1").arg(site.nDoor);
            door.AREANAME = QStringLiteral("North");
            device.DOOR_AREA_NAMES += door.AREANAME + ";";
            names << door.DOOR_NAME;
            device.doors.push_back(door);
        }
        device.CONTROL_DOORS = names.join(";");
        return device;
    }

    // The committed rights, door by door: "person device/door=time pair" and
    // "person role R at T", sorted.
    QStringList GrantedRights()
    {
        QStringList rights;
        for (const QString& strRow :
             ControllerGrants::Column(*m_db, "SELECT OWNER_CODE, DEVICE_CODE, DOOR_CODE, TIME_TEMPLATE_ID "
                                             "FROM ACM_ACCESS_DEVICE_RIGHT", 4)) {
            const QStringList values = strRow.split('|');
            if (values.size() < 4) {
                rights << strRow;
                continue;
            }
            for (int d = 0; d < 4; ++d)
                if (values[2].toInt() & (8 >> d))
                    rights << QStringLiteral("%1 %2/%3=%4")
                                  .arg(values[0], values[1])
                                  .arg(d)
                                  .arg(values[3].mid(2 * d, 2));
        }
        for (const QString& strRow : ControllerGrants::Column(
                 *m_db, "SELECT OWNER_CODE, ROLE_CODE, TIME_TEMPLATE_ID FROM ACM_ACCESS_ROLE_RIGHT", 3)) {
            const QStringList values = strRow.split('|');
            rights << QStringLiteral("%1 role %2 at %3").arg(values.value(0), values.value(1), values.value(2));
        }
        rights.sort();
        return rights;
    }

    // Every emulated controller holds the cards, doors and schedules the
    // database grants: "" when so. With bWritesOwed, or while a controller
    // refuses card writes, a card it holds otherwise than granted must be
    // one the database still has to write there: the card of a stored
    // person with a change pending for that controller, or marked for
    // rewriting there; never a card of a person the database does not hold.
    // (A download aimed at some controllers, a role's say, takes a person's
    // role as written once one of them confirmed it, and marks the others
    // for the next download.)
    QString ControllersHoldGrants(bool bWritesOwed = false)
    {
        for (int i = 0; i < kSiteDevices.size(); ++i) {
            const QStringList granted = ControllerGrants::GrantedCards(*m_db, kSiteDevices[i]);
            const QStringList held = ControllerGrants::HeldCards(*m_pSite, i);
            // A card goes to the controller in its one form ("0000000010000001"
            // as "10000001"): the two are compared in it.
            const auto keyed = [](const QStringList& cards) {
                QStringList keys;
                for (const QString& strCard : cards)
                    keys << ControllerGrants::CardKey(strCard.section(':', 0, 0)) + ':' + strCard.section(':', 1);
                keys.sort();
                return keys;
            };
            const QStringList grantedKeys = keyed(granted);
            const QStringList heldKeys = keyed(held);
            if (grantedKeys == heldKeys)
                continue;
            const QString strDiff = QStringLiteral("controller %1 holds %2, the database grants %3")
                                        .arg(kSiteDevices[i])
                                        .arg(WindowCaches::Listed(held), WindowCaches::Listed(granted));
            if (!bWritesOwed && !m_bCancelling && m_refusing.isEmpty())
                return strDiff;
            QStringList differing;
            for (const QString& strCard : held)
                if (!grantedKeys.contains(keyed({strCard}).first()))
                    differing << strCard.section(':', 0, 0);
            for (const QString& strCard : granted)
                if (!heldKeys.contains(keyed({strCard}).first()))
                    differing << strCard.section(':', 0, 0);
            for (const QString& strCard : differing)
                if (!StillToBeWritten(strCard, kSiteDevices[i]))
                    return strDiff + QStringLiteral(" (card %1 not to be written there)").arg(strCard);
        }
        return QString();
    }

    // Whether the database holds the card's person and still has to write
    // it on the controller: a change of it pending, or a rewrite mark.
    bool StillToBeWritten(const QString& strCard, int nDevice)
    {
        CDataBase* pDb = CDataBase::GetInstance();
        // The person whose list holds the card, and those who gave it up
        // (their downloads remove it), each in any of the card's forms: a
        // card given to another person has both, and the write of either
        // may be owed.
        const QString strKey = CardNumberKey(strCard);
        QStringList persons;
        for (const QString& strRow : m_db->AdminColumn("SELECT CONCAT(OWNER_CODE, CHAR(9), COALESCE(CARD_NUMBER, ''), "
                                                      "',', COALESCE(OLD_CARD_NUMBER, '')) FROM ACM_owner"))
            if (CardNumberKeys(strRow.section(QLatin1Char('\t'), 1)).contains(strKey))
                persons << strRow.section(QLatin1Char('\t'), 0, 0);
        const QString strDevice = QStringLiteral(" AND DEVICE_CODE = %1").arg(nDevice);
        for (const QString& strPerson : persons) {
            const QString strWhere =
                QStringLiteral(" WHERE OWNER_CODE = '%1'").arg(QString(strPerson).replace("'", "''"));
            const auto count = [&](const QString& strTable, const QString& strAlso) {
                return m_db->AdminValue("SELECT COUNT(*) FROM `" + strTable + "`" + strWhere + strAlso).toInt();
            };
            if (count(pDb->GetDeviceRightChangeTable(), strDevice) + count(pDb->GetRoleRightChangeTable(), QString())
                    + count(QStringLiteral("ACM_ACCESS_RIGHT_REWRITE"), strDevice)
                > 0)
                return true;
        }
        return false;
    }

    // Every controller takes card writes again, and a download of changes
    // writes what they refused, and every mark for rewriting: "" once they
    // hold what the database grants.
    QString TakeCardWritesAgain()
    {
        for (const int nIndex : QList<int>(m_refusing.begin(), m_refusing.end())) {
            const QString strError = SetRefusing(nIndex, false);
            if (!strError.isEmpty())
                return strError;
        }
        client().ClearOperDevices();
        client().StartDownloadRights();
        if (!AwaitIdle())
            return QStringLiteral("the download after the refusals did not end");
        return ControllersHoldGrants();
    }

    bool Idle()
    {
        // The right list's read after a commit belongs to the operation too,
        // as does a person reload's read.
        return OrvoClientTestAccess::DevOperState(client()) == 0 && !client().IsJobRunning()
               && !client().IsRightRefreshRunning() && !client().IsStaffReloadRunning()
               && OrvoClientTestAccess::OperationsInFlight(client()) == 0;
    }

    // Waits until the operation started has ended and no download runs.
    bool AwaitIdle()
    {
        return QTest::qWaitFor([this] { return Idle(); }, 20000);
    }

    // The right file written to strPath by the export press() presses; "" once written.
    QString WriteRightFile(const QString& strPath, const std::function<void()>& press)
    {
        const int nBoxes = int(m_prompts.boxes.size());
        m_prompts.saveFileAnswers = {strPath};
        press();
        const bool bWritten = QTest::qWaitFor([&] { return QFile::exists(strPath) && Idle(); }, 20000);
        m_prompts.saveFileAnswers.clear();
        if (!bWritten)
            return QStringLiteral("the right export wrote no file (%1)")
                .arg(WindowCaches::Listed(m_prompts.texts().mid(nBoxes)));
        return QString();
    }

    // Every stored person's rights revoked and taken from the controllers.
    QString RevokeAll()
    {
        for (const STAFF& staff : Stored()) {
            client().OnDeleteRightStaff(staff.OWNER_CODE, true);
            if (!AwaitIdle())
                return QStringLiteral("the revoke of %1 did not end").arg(staff.OWNER_CODE);
        }
        return QString();
    }

    // The right import of strPath: "" when the database then grants what is
    // expected, else what was lost and gained.
    QString ImportRightsBack(const QString& strPath, const QStringList& expected, int nBoxes)
    {
        m_prompts.openFileAnswers = {strPath};
        client().OnImportRight();
        QTest::qWaitFor([&] { return Idle() && GrantedRights() == expected; }, 20000);
        return RightsCameBack(strPath, expected, nBoxes);
    }
    QString RightsCameBack(const QString& strPath, const QStringList& expected, int nBoxes)
    {
        if (!AwaitIdle())
            return QStringLiteral("the right import did not end");
        const QStringList after = GrantedRights();
        if (after == expected)
            return QString();
        QStringList lost, gained;
        for (const QString& strRight : expected)
            if (!after.contains(strRight))
                lost << strRight;
        for (const QString& strRight : after)
            if (!expected.contains(strRight))
                gained << strRight;
        return QStringLiteral("the rights came back from %1 without %2 and with %3 (told: %4)")
            .arg(QFileInfo(strPath).fileName(), WindowCaches::Listed(lost), WindowCaches::Listed(gained),
                 WindowCaches::Listed(m_prompts.texts().mid(nBoxes)));
    }

    // --- Operations of several steps ------------------------------------------------

    // Whether site controller nIndex refuses card writes (the others take
    // them); "" once set.
    QString SetRefusing(int nIndex, bool bRefuse)
    {
        const QJsonArray ops = bRefuse ? QJsonArray{"recordInsert", "recordUpdate", "recordRemove"} : QJsonArray();
        if (!m_pSite->Command(EmulatorCommand("failOps", nIndex, {{"ops", ops}})).value("ok").toBool(true))
            return QStringLiteral("the emulator did not take the card refusal");
        if (bRefuse)
            m_refusing.insert(nIndex);
        else
            m_refusing.remove(nIndex);
        return QString();
    }

    // The person's delete as the page asks for it: its row's button, or
    // ticked alone and the batch delete.
    void PressDelete(const QString& strId, bool bBatch)
    {
        if (!bBatch) {
            client().OnDeleteStaff(strId, true);
            return;
        }
        client().OnSetOperID(strId);
        client().OnStartOper(1);
    }

    // An operation started by start, with press run once from the event loop
    // as soon as when() holds while it runs (a second operation pressed while
    // the first waits), and, with bCancel, the hint's Cancel pressed at the
    // next turn after that; "" once everything has ended.
    QString PressWhileItRuns(const std::function<void()>& start, const std::function<bool()>& when,
                             const std::function<void()>& press, bool bCancel)
    {
        bool bPressed = false;
        bool bCancelled = !bCancel;
        QTimer meanwhile;
        connect(&meanwhile, &QTimer::timeout, this, [&] {
            if (!bPressed && when()) {
                bPressed = true;
                press();
            } else if (bPressed && !bCancelled) {
                bCancelled = true;
                OrvoClientTestAccess::PressHintCancel(client());
            }
        });
        meanwhile.start(0);
        start();
        const bool bEnded = AwaitIdle();
        meanwhile.stop();
        return bEnded ? QString() : QStringLiteral("the operations did not end");
    }

    // A stored person other than strNot, picked by n; "" when there is none.
    QString OtherPerson(quint32 n, const QString& strNot = QString())
    {
        QStringList ids = StoredIds();
        ids.removeAll(strNot);
        return ids.isEmpty() ? QString() : ids[int(n % quint32(ids.size()))];
    }

    // A person with a committed right (whose delete has a download to wait
    // for), picked by n; another stored person when none has one.
    QString RightHolder(quint32 n)
    {
        const QStringList ids = m_db->AdminColumn("SELECT OWNER_CODE FROM ACM_ACCESS_DEVICE_RIGHT UNION SELECT "
                                                  "OWNER_CODE FROM ACM_ACCESS_ROLE_RIGHT ORDER BY 1");
        return ids.isEmpty() ? OtherPerson(n) : ids[int(n % quint32(ids.size()))];
    }

    // --- Cards as lists and in their other forms ---------------------------------------

    // A card in one of its forms: as written, in lower case, without its
    // leading zeros, with zeros before its 8 digits, as its 8 digits; a
    // customer's longer number stays whole, in either case.
    static QString CardForm(const QString& strCard, quint32 nForm)
    {
        QString strHex;
        const bool bHex = NormaliseCardNumber(strCard, strHex) && !strHex.isEmpty();
        switch (nForm % 5) {
        case 1:
            return strCard.trimmed().toLower();
        case 2: {
            if (!bHex)
                return strCard.trimmed().toUpper();
            QString strShort = strHex;
            while (strShort.size() > 1 && strShort.startsWith(QLatin1Char('0')))
                strShort.remove(0, 1);
            return strShort;
        }
        case 3:
            return bHex ? QStringLiteral("00000000") + strHex : strCard.trimmed();
        case 4:
            return bHex ? strHex : strCard.trimmed();
        default:
            return strCard.trimmed();
        }
    }

    // A person's cards: a list of one to three, each its own (a customer's
    // number among them) or, now and then, one a stored person holds, each
    // in a form of its own; as long as the person's card column takes.
    QString CardList(quint32 a, quint32 b)
    {
        const std::vector<STAFF> persons = Stored();
        const QString strSeparator = (b >> 29) & 1 ? QStringLiteral(", ") : QStringLiteral(",");
        QStringList cards;
        for (int i = 0; i < 1 + int((b >> 3) % 3); ++i) {
            const quint32 nPick = (b >> (5 + 4 * i)) & 15;
            QString strCard;
            if (nPick == 0 && !persons.empty()) {
                const QStringList held =
                    persons[(a + quint32(i)) % persons.size()].CARD_NUMBER.split(',', Qt::SkipEmptyParts);
                if (!held.isEmpty())
                    strCard = held[int(a % quint32(held.size()))].trimmed();
            }
            const quint32 n = a * 2654435761u + quint32(i) * 40503u + b;
            if (strCard.isEmpty() && nPick == 1)
                strCard = QString::number(900000000000ULL + quint64(n) % 99999999999ULL);
            else if (strCard.isEmpty())
                strCard = QString::number(nPick % 2 ? n % 0x01000000u : 0x10000000u + n % 0xE0000000u, 16)
                              .toUpper()
                              .rightJustified(8, QLatin1Char('0'));
            const QString strForm = CardForm(strCard, b >> (17 + 3 * i));
            if ((cards + QStringList{strForm}).join(strSeparator).size() > 50)
                break;
            // A list names each card once.
            if (!CardNumberKeys(cards.join(QLatin1Char(','))).contains(CardNumberKey(strForm)))
                cards << strForm;
        }
        return cards.join(strSeparator);
    }

    // A person added with such cards, or a stored person given them, as the
    // person dialog saves them (the window refusing a card another person
    // holds in any form); a person with rights has its new cards written.
    QString GiveCardForms(const Step& step)
    {
        CDataBase* pDb = CDataBase::GetInstance();
        const QString strCards = CardList(step.a, step.b);
        if (step.b % 2 == 0) {
            STAFF staff = Person(QStringLiteral("F%1").arg(step.a % 30), kNames[step.b % kNames.size()], strCards);
            if (client().StaffRecordRefusal(staff, true, QString()).isEmpty()
                && pDb->AddStaff(staff, QString(), {}, true))
                client().AddStaffRecord(staff, true, true, 0);
            return QString();
        }
        const std::vector<STAFF> persons = Stored();
        if (persons.empty())
            return QString();
        return GiveCards(persons[step.a % persons.size()].OWNER_CODE, strCards);
    }
    QString GiveCards(const QString& strId, const QString& strCards)
    {
        const STAFF* pCached = client().FindStaff(strId, QString(), QString());
        if (!pCached)
            return QStringLiteral("a stored person is not in the cache");
        STAFF changed = *pCached;
        changed.CARD_NUMBER = strCards;
        if (!client().StaffRecordRefusal(changed, false, QString()).isEmpty())
            return QString();
        // As the person dialog saves it: a card changed marks the person's
        // rights for rewriting on every controller the database grants it
        // (whatever the cache lists), and a person the cache lists with rights
        // has them written at once.
        const bool bChanged = changed.CARD_NUMBER != pCached->CARD_NUMBER;
        const bool bRights = !changed.DOOR_RIGHT_DOOR.isEmpty() || changed.ROLE_CODE.toInt() >= 1;
        if (!CDataBase::GetInstance()->ModifyStaff(changed, bChanged, QString(), QString())
            || !client().ModifyStaffRecord(changed, QString()))
            return QString();
        if (bChanged && bRights) {
            client().ClearOperDevices();
            client().StartDownloadStaff(changed.OWNER_CODE);
        }
        return QString();
    }

    // Every card of a stored person's list (one with a list, mostly) swiped
    // at a door, each in a form of its own: the door record and its
    // attendance copy name the person.
    QString SwipeEveryCard(const Step& step)
    {
        EventRecorder* pRecorder = OrvoClientTestAccess::Recorder(client());
        if (!pRecorder)
            return QStringLiteral("the window records no live event");
        std::vector<STAFF> holders, lists;
        for (const STAFF& staff : Stored()) {
            if (CardNumberKeys(staff.CARD_NUMBER).isEmpty())
                continue;
            holders.push_back(staff);
            if (staff.CARD_NUMBER.contains(QLatin1Char(',')))
                lists.push_back(staff);
        }
        const std::vector<STAFF>& from = !lists.empty() && step.b % 4 != 0 ? lists : holders;
        if (from.empty())
            return QString();
        const STAFF person = from[step.a % from.size()];
        const qint64 nBefore = pRecorder->GetCounts().nStored;
        QList<QPair<QString, QDateTime>> swipes;
        for (const QString& strCard : person.CARD_NUMBER.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (CardNumberKey(strCard).isEmpty())
                continue;
            ACCESS_CARDEVENT ev;
            ev.DEVICE_CODE = 99;
            ev.CHANNEL_SEQ = 0;
            ev.CHANNEL_NAME = QStringLiteral("Gate");
            ev.UNIT_SEQ = 1;
            ev.ALARM_TYPE = 0;
            ev.OPEN_TYPE = 2;
            ev.EVENT_STATUS = 1;
            ev.ATTENDANCE_FLAG = 1;
            ev.CARD_NUMBER = CardForm(strCard, step.b >> (3 * swipes.size()));
            // A second of its own: a swipe again in the same second is the same event.
            ev.SWIPE_TIME = QDateTime(QDate(2031, 1, 1), QTime(0, 0)).addSecs(++m_nSwipes);
            swipes.append({ev.CARD_NUMBER, ev.SWIPE_TIME});
            client().ORVOListenMessageSlot(QStringLiteral("127.0.0.1"), ev);
        }
        if (!QTest::qWaitFor([&] { return pRecorder->GetCounts().nStored >= nBefore + swipes.size(); }, 20000))
            return QStringLiteral("the swipes of %1 were not stored").arg(person.OWNER_CODE);
        const bool bAttends =
            m_db->AdminValue(QStringLiteral("SELECT ATTSTATUS FROM ACM_owner WHERE OWNER_CODE = '%1'")
                                 .arg(QString(person.OWNER_CODE).replace("'", "''")))
            == QLatin1String("0");
        const QString strPerson = person.OWNER_CODE + QLatin1Char('|') + person.OWNER_Name;
        for (const auto& [strSwiped, when] : swipes) {
            const QString strWhen = when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            const QString strRecord = m_db->AdminValue(
                QStringLiteral("SELECT CONCAT(SWIPE_CODE, '|', SWIPE_NAME) FROM ACM_RECORD WHERE SWIPE_TIME = '%1'")
                    .arg(strWhen));
            if (strRecord != strPerson)
                return QStringLiteral("card %1 of %2 (%3) swiped: stored as \"%4\"")
                    .arg(strSwiped, person.OWNER_CODE, person.CARD_NUMBER, strRecord);
            const QString strAttendance = m_db->AdminValue(
                QStringLiteral("SELECT SWIPE_CODE FROM ACM_ATTENDANCE_RECORD WHERE SWIPE_TIME = '%1'").arg(strWhen));
            if (bAttends && strAttendance != person.OWNER_CODE)
                return QStringLiteral("card %1 of %2 (%3) swiped: its attendance copy names \"%4\"")
                    .arg(strSwiped, person.OWNER_CODE, person.CARD_NUMBER, strAttendance);
        }
        return QString();
    }

    // A drawing of site controller nIndex; "" once it has ended.
    QString Draw(int nIndex)
    {
        m_prompts.answers = {1};
        OrvoClientTestAccess::OperIds(client()) = {QString::number(kSiteDevices[nIndex])};
        client().OnBtnClickDrawRight();
        if (!AwaitIdle())
            return QStringLiteral("the drawing did not end");
        return QString();
    }
    // The failures a drawing told since the nResults-th hint result.
    QStringList DrawFailuresTold(int nResults) const
    {
        return m_prompts.hintResults.mid(nResults).filter(Tr("Drawing cards is failure:"));
    }

    // The controller refuses its (nAfter + 1)-th card of the read: a drawing
    // of a controller holding more cards than that is told failed, with the
    // controller's address and how many of them were read; one holding no
    // more is whole. A drawing once the controller gives every card makes
    // the database whole again.
    QString DrawWithCardRefused(int nIndex, quint32 nAfter)
    {
        const int nHeld = int(ControllerGrants::HeldCards(*m_pSite, nIndex).size());
        if (!m_pSite->Command(EmulatorCommand("failOps", nIndex, {{"ops", QJsonArray{"recordRead"}}, {"after", int(nAfter)}}))
                 .value("ok")
                 .toBool(true))
            return QStringLiteral("the emulator did not take the read refusal");
        const int nResults = int(m_prompts.hintResults.size());
        const QString strDrawn = Draw(nIndex);
        m_pSite->Command(EmulatorCommand("failOps", nIndex, {{"ops", QJsonArray()}}));
        if (!strDrawn.isEmpty())
            return strDrawn;
        const QStringList failures = DrawFailuresTold(nResults);
        const QString strWanted = QStringLiteral("%1/%2 %3 / %4 %5")
                                      .arg(m_pSite->Address(nIndex), Tr("Drawing cards is failure:"))
                                      .arg(nAfter)
                                      .arg(nHeld)
                                      .arg(Tr("entries read."));
        if (int(nAfter) < nHeld && (failures.size() != 1 || !failures.first().startsWith(strWanted)))
            return QStringLiteral("a drawing whose read the controller refused after %1 of %2 cards was told %3")
                .arg(nAfter)
                .arg(nHeld)
                .arg(WindowCaches::Listed(m_prompts.hintResults.mid(nResults)));
        if (int(nAfter) >= nHeld && !failures.isEmpty())
            return QStringLiteral("a whole drawing of %1 cards was told failed: %2")
                .arg(nHeld)
                .arg(WindowCaches::Listed(failures));
        const int nAgain = int(m_prompts.hintResults.size());
        if (const QString strAgain = Draw(nIndex); !strAgain.isEmpty())
            return strAgain;
        if (!DrawFailuresTold(nAgain).isEmpty())
            return QStringLiteral("a whole drawing was told failed: %1").arg(WindowCaches::Listed(DrawFailuresTold(nAgain)));
        return ControllersHoldGrants();
    }

    // One of the controller's address, port, user or password (by nWhich)
    // changed so that the controller can no longer be reached with it, and
    // the remark: the fields the controller dialog is saved with.
    static QVariantMap ConnectionEdit(const DEVICE& before, quint32 nWhich, const QString& strRemark)
    {
        static const char* const kFields[] = {"DevIPEdit", "DevPortEdit", "DevUserEdit", "DevPWDEdit"};
        return {{QLatin1String(kFields[nWhich % 4]), nWhich % 4 == 0   ? QStringLiteral("127.0.0.250")
                                                     : nWhich % 4 == 1 ? QString::number(before.DEVICE_PORT + 1)
                                                                       : QStringLiteral("edited")},
                {QStringLiteral("RemarksEdit"), strRemark}};
    }

    // The controller dialog opened on the controller as before and saved
    // with its fields as they were but for edits; whether it stored them.
    bool SaveInControllerDialog(const DEVICE& before, const QVariantMap& edits)
    {
        QVariantMap values{{"selected", Tr("four one")},
                           {"ControllerSNEdit", QString::number(before.DEVICE_CODE)},
                           {"DevSNEdit", before.DEVICE_SN},
                           {"DevIPEdit", before.DEVICE_IP},
                           {"DevPortEdit", QString::number(before.DEVICE_PORT)},
                           {"DevUserEdit", before.DEVICE_LOGIN_USER},
                           {"DevPWDEdit", before.DEVICE_LOGIN_PWD},
                           {"RemarksEdit", before.DEVICE_Memo}};
        for (auto it = edits.cbegin(); it != edits.cend(); ++it)
            values[it.key()] = it.value();
        QVariantList doors;
        QVariantList readers;
        for (const DEVICE_DOOR& door : before.doors) {
            doors << 1 << door.DOOR_NAME << 0 << 5 << door.AREANAME;
            readers << door.IN_READER_NAME << 0 << 0;
        }
        CManualAdd* pAdd = OrvoClientTestAccess::ManualAdd(client());
        pAdd->OpenModifyDevice(before);
        pAdd->OnClickNext(values);
        const bool bSaved = pAdd->SaveDevice("3", doors, readers, 1, false);
        pAdd->close();
        return bSaved;
    }

    // The held cards of site controller nIndex no grant there backs (a
    // card no person granted there holds, in its one form).
    QStringList UnbackedCards(int nIndex)
    {
        QSet<QString> granted;
        for (const QString& strCard : ControllerGrants::GrantedCards(*m_db, kSiteDevices[nIndex]))
            granted.insert(ControllerGrants::CardKey(strCard.section(':', 0, 0)));
        QStringList unbacked;
        for (const QString& strCard : ControllerGrants::HeldCards(*m_pSite, nIndex))
            if (!granted.contains(ControllerGrants::CardKey(strCard.section(':', 0, 0))))
                unbacked << strCard.section(':', 0, 0);
        return unbacked;
    }

    // A full download of every controller, and site controller nIndex's
    // connection edited in its dialog (nWhich: which field) once the
    // download's end has read the controller's records back, before it
    // compares them with the grants: the edit logs the controller out,
    // which stops its task between two records. Cards no grant backs were
    // put on the controller first (nStrays: how many). What the end told
    // must be what the controller holds: told whole, no card no grant backs
    // is left, and the count of removed cards told is never more than
    // went; told failed, the error line names the controller. The
    // connection is edited back and one more full download makes the
    // controller whole.
    QString FullDownloadWithConnectionEdit(int nIndex, quint32 nWhich, quint32 nStrays)
    {
        const int nStraysPut = 2 + int(nStrays % 5);
        if (!m_pSite->Command(EmulatorCommand("fill", nIndex, {{"kind", "cards"}, {"count", nStraysPut}}))
                 .value("ok")
                 .toBool(true))
            return QStringLiteral("the emulator was not filled with cards");
        const QString strIp = m_pSite->Address(nIndex);
        const int nUnbackedBefore = int(UnbackedCards(nIndex).size());
        const int nResults = int(m_prompts.hintResults.size());
        const int nBoxes = int(m_prompts.boxes.size());
        const DEVICE before = client().GetDeviceByID(kSiteDevices[nIndex]);
        bool bSaved = false;
        {
            // The end's read of the records back ends with the close of its
            // search: held there, the end has all the records and compares
            // none yet.
            HeldRequests held(*m_pSite, nIndex, {{QStringLiteral("findClose"), QString(), -1}});
            if (!held.Taken())
                return QStringLiteral("the emulator did not take the hold");
            // Every controller: an earlier operation may have aimed the
            // next task at one.
            client().ClearOperDevices();
            client().StartDownloadAllRights();
            if (!QTest::qWaitFor([&] { return held.Count() > 0 || Idle(); }, 20000) || held.Count() == 0)
                return QStringLiteral("the full download's end did not read controller %1 back")
                    .arg(kSiteDevices[nIndex]);
            bSaved = SaveInControllerDialog(before,
                                            ConnectionEdit(before, nWhich, QStringLiteral("edited in a full download")));
        }
        if (!bSaved)
            return QStringLiteral("a connection edit during a full download was refused (told: %1)")
                .arg(WindowCaches::Listed(m_prompts.texts().mid(nBoxes)));
        if (!AwaitIdle())
            return QStringLiteral("the full download did not end");
        // Its reports come under the address it had or the one it has now.
        const QString strIpNow = client().GetDeviceByID(before.DEVICE_CODE).DEVICE_IP;
        const QStringList told = m_prompts.hintResults.mid(nResults);
        const QStringList failures = told.filter(QRegularExpression(
            "^(" + QRegularExpression::escape(strIp) + "|" + QRegularExpression::escape(strIpNow) + ")/"));
        // "<address>: Cards no right backs removed: <n>; cards written again as granted: <m>."
        int nRemovedTold = 0;
        const QString strSummary =
            TranslateToQString("Cards no right backs removed: %1; cards written again as granted: %2.");
        const QRegularExpression summary("^(" + QRegularExpression::escape(strIp) + "|"
                                         + QRegularExpression::escape(strIpNow) + "): "
                                         + QRegularExpression::escape(strSummary.section(QStringLiteral("%1"), 0, 0))
                                         + "(\\d+)");
        for (const QString& strLine : told)
            for (const QString& strPart : strLine.split(QStringLiteral("\r\n")))
                if (const QRegularExpressionMatch match = summary.match(strPart); match.hasMatch())
                    nRemovedTold += match.captured(2).toInt();
        const QStringList left = UnbackedCards(nIndex);
        if (failures.isEmpty() && !left.isEmpty())
            return QStringLiteral("controller %1's full download, stopped by a connection edit at its end, was told "
                                  "whole (%2), and the controller still holds %3 cards no grant backs: %4")
                .arg(kSiteDevices[nIndex])
                .arg(WindowCaches::Listed(told))
                .arg(left.size())
                .arg(WindowCaches::Listed(left));
        if (nRemovedTold > nUnbackedBefore - int(left.size()))
            return QStringLiteral("controller %1's full download, stopped by a connection edit at its end, was told "
                                  "to have removed %2 cards; %3 of %4 went (told: %5)")
                .arg(kSiteDevices[nIndex])
                .arg(nRemovedTold)
                .arg(nUnbackedBefore - int(left.size()))
                .arg(nUnbackedBefore)
                .arg(WindowCaches::Listed(told));
        // The connection as it was; the controller logs in again, and the
        // next full download leaves it whole.
        if (!SaveInControllerDialog(client().GetDeviceByID(before.DEVICE_CODE),
                                    {{"DevIPEdit", before.DEVICE_IP},
                                     {"DevPortEdit", QString::number(before.DEVICE_PORT)},
                                     {"DevUserEdit", before.DEVICE_LOGIN_USER},
                                     {"DevPWDEdit", before.DEVICE_LOGIN_PWD},
                                     {"RemarksEdit", before.DEVICE_Memo}}))
            return QStringLiteral("the connection was not edited back (told: %1)")
                .arg(WindowCaches::Listed(m_prompts.texts().mid(nBoxes)));
        client().ClearOperDevices();
        client().StartDownloadAllRights();
        if (!AwaitIdle())
            return QStringLiteral("the full download after the connection was edited back did not end");
        return ControllersHoldGrants();
    }

    // Site controller nIndex put out of service on the device page, a person
    // granted there (nPick: which; any person when none is) deleted while no
    // download writes it, and the controller put back in service: once the
    // window is idle the controller holds what the database grants, the
    // deleted person's card gone without a download pressed. (The rights
    // changed before are downloaded first, so nothing else is owed.)
    QString ServiceBackAfterDeleteOf(int nIndex, quint32 nPick)
    {
        client().ClearOperDevices();
        client().StartDownloadRights();
        if (!AwaitIdle())
            return QStringLiteral("the download before the controller went out of service did not end");
        const int nCode = kSiteDevices[nIndex];
        QStringList persons = m_db->AdminColumn(
            QStringLiteral("SELECT DISTINCT OWNER_CODE FROM ACM_ACCESS_DEVICE_RIGHT WHERE DEVICE_CODE = %1 "
                           "ORDER BY OWNER_CODE")
                .arg(nCode));
        if (persons.isEmpty())
            persons = StoredIds();
        const QString strCode = QString::number(nCode);
        client().IsWorkDevice(strCode, 0);
        if (!AwaitIdle())
            return QStringLiteral("putting controller %1 out of service did not end").arg(nCode);
        if (!persons.isEmpty()) {
            const QString strId = persons[int(nPick % persons.size())];
            client().OnDeleteStaff(strId, true);
            if (!AwaitIdle())
                return QStringLiteral("the delete of %1 did not end").arg(strId);
        }
        client().IsWorkDevice(strCode, 1);
        if (!AwaitIdle())
            return QStringLiteral("putting controller %1 back in service did not end").arg(nCode);
        return ControllersHoldGrants();
    }

    // Another client's network dialog moves site controller nIndex to
    // strTo: the controller first, then its stored address. "" once done.
    QString MoveSiteController(int nIndex, const QString& strTo)
    {
        const int nCode = kSiteDevices[nIndex];
        const QString strFrom =
            m_db->AdminValue(QStringLiteral("SELECT DEVICE_IP FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = %1").arg(nCode));
        const auto loginAt = [&](const QString& strIP) {
            DeviceOper oper;
            DEVICE device = SiteDevice(nIndex);
            device.DEVICE_IP = strIP;
            oper.SetDeviceInfo(&device);
            return oper.LoginDevice(false) > 0;
        };
        if (strFrom != strTo) {
            DeviceOper oper;
            DEVICE device = SiteDevice(nIndex);
            device.DEVICE_IP = strFrom;
            oper.SetDeviceInfo(&device);
            if (oper.LoginDevice(false) <= 0)
                return QStringLiteral("the other client reached no controller %1 at %2").arg(nCode).arg(strFrom);
            if (!oper.SetNetworkCfg(strTo, QStringLiteral("255.0.0.0"), QStringLiteral("127.0.0.1")).isEmpty())
                return QStringLiteral("controller %1 did not take the address %2").arg(nCode).arg(strTo);
            oper.RebootDevice();
            oper.LogoutDevice();
            if (!QTest::qWaitFor([&] { return loginAt(strTo); }, 20000))
                return QStringLiteral("controller %1 did not come up at %2").arg(nCode).arg(strTo);
        }
        return m_db->AdminExec(QStringLiteral("UPDATE ACM_DEV_CONTROL SET DEVICE_IP = '%1' WHERE DEVICE_CODE = %2")
                                   .arg(strTo)
                                   .arg(nCode));
    }

    // What the window and the manager's copy hold of a controller's address
    // and doors (name, hold time, always-open and holiday schedules) against
    // the database: "" when the same.
    QString ControllerAsStored(int nCode)
    {
        const QString strStored =
            m_db->AdminColumn(QStringLiteral("SELECT CONCAT_WS('|', C.DEVICE_IP, D.DOOR_CODE, D.DOOR_NAME, "
                                             "D.LOCK_HOLD_DURATION, D.OPEN_TIME_TEMP, D.HOLIDAY_TIME_TEMP) FROM "
                                             "ACM_DEV_CONTROL C JOIN ACM_DEV_DOOR D ON D.DEVICE_CODE = C.DEVICE_CODE "
                                             "WHERE C.DEVICE_CODE = %1 AND D.DOOR_INDEX <> '-1' ORDER BY D.DOOR_CODE")
                                  .arg(nCode))
                .join(QLatin1Char(','));
        QStringList cached, copied;
        const DeviceOper* pCopy = DeviceOperManager::Instance()->FindDevice(nCode);
        for (const DEVICE& device : OrvoClientTestAccess::Devices(client())) {
            if (device.DEVICE_CODE != nCode)
                continue;
            for (const DEVICE_DOOR& door : device.doors) {
                cached << QStringList{device.DEVICE_IP, QString::number(door.DOOR_CODE), door.DOOR_NAME,
                                      QString::number(door.LOCK_HOLD_DURATION), door.OPEN_TIME_TEMP,
                                      door.HOLIDAY_TIME_TEMP}
                              .join(QLatin1Char('|'));
                if (!pCopy || door.DOOR_INDEX < 0 || door.DOOR_INDEX >= DeviceMapKeys::kDoorKeyDoors)
                    continue;
                const int i = door.DOOR_INDEX;
                copied << QStringList{pCopy->GetDeviceIP(), QString::number(door.DOOR_CODE),
                                      pCopy->GetDeviceMapValue(DeviceMapKeys::doorNAMEKeys[i]),
                                      pCopy->GetDeviceMapValue(DeviceMapKeys::doorHOLDINTERVALKeys[i]),
                                      pCopy->GetDeviceMapValue(DeviceMapKeys::doorALWAYSOPENTIMEIDXKeys[i]),
                                      pCopy->GetDeviceMapValue(DeviceMapKeys::doorHOLIDAYTIMEIDXKeys[i])}
                              .join(QLatin1Char('|'));
            }
        }
        if (cached.join(QLatin1Char(',')) != strStored)
            return QStringLiteral("controller %1: the window holds %2, the database %3")
                .arg(nCode)
                .arg(cached.join(QLatin1Char(',')), strStored);
        if (pCopy && copied.join(QLatin1Char(',')) != strStored)
            return QStringLiteral("controller %1: the controller manager's copy holds %2, the database %3")
                .arg(nCode)
                .arg(copied.join(QLatin1Char(',')), strStored);
        return QString();
    }

    // Another client moves site controller nIndex to another address (its
    // network dialog), renames one of its doors (its controller dialog) and
    // stores a door's hold time and schedules (its door-parameter dialog);
    // this window, which read the controller before, then puts it out of
    // service and back. The switch stores its flag alone: the other client's
    // edits stand in the database, the window and the manager's copy take
    // them, and the controller back in service is logged in where it is now
    // (its doors settle, every controller holds what the database grants).
    // Then the other client moves it home again, and the switch once more.
    QString ServiceAfterOtherEditOf(int nIndex, quint32 b)
    {
        const int nCode = kSiteDevices[nIndex];
        const int nDoor = int(b % 4);
        const QString strCode = QString::number(nCode);
        for (const bool bAway : {true, false}) {
            const QString strTo = m_pSite->Address(bAway ? kSiteDevices.size() + 3 + nIndex : nIndex);
            QString strDiff = MoveSiteController(nIndex, strTo);
            if (strDiff.isEmpty())
                strDiff = m_db->AdminExec(
                    QStringLiteral("UPDATE ACM_DEV_DOOR SET DOOR_NAME = IF(%1, CONCAT(DOOR_NAME, ' (theirs)'), "
                                   "REPLACE(DOOR_NAME, ' (theirs)', '')), LOCK_HOLD_DURATION = %2, "
                                   "OPEN_TIME_TEMP = '%3' WHERE DEVICE_CODE = %4 AND DOOR_CODE = %5")
                        .arg(bAway ? 1 : 0)
                        .arg(3000 + 250 * int((b >> 2) % 8))
                        .arg((b >> 5) % 2 ? 255 : 1)
                        .arg(nCode)
                        .arg(nDoor));
            if (!strDiff.isEmpty())
                return strDiff;
            const QString strTheirs = m_db->AdminValue(
                QStringLiteral("SELECT CONCAT_WS('|', C.DEVICE_IP, D.DOOR_NAME, D.LOCK_HOLD_DURATION, D.OPEN_TIME_TEMP) "
                               "FROM ACM_DEV_CONTROL C JOIN ACM_DEV_DOOR D ON D.DEVICE_CODE = C.DEVICE_CODE WHERE "
                               "C.DEVICE_CODE = %1 AND D.DOOR_CODE = %2")
                    .arg(nCode)
                    .arg(nDoor));
            client().IsWorkDevice(strCode, 0);
            if (!AwaitIdle())
                return QStringLiteral("putting controller %1 out of service did not end").arg(nCode);
            client().IsWorkDevice(strCode, 1);
            if (!AwaitIdle())
                return QStringLiteral("putting controller %1 back in service did not end").arg(nCode);
            const QString strNow = m_db->AdminValue(
                QStringLiteral("SELECT CONCAT_WS('|', C.DEVICE_IP, D.DOOR_NAME, D.LOCK_HOLD_DURATION, D.OPEN_TIME_TEMP) "
                               "FROM ACM_DEV_CONTROL C JOIN ACM_DEV_DOOR D ON D.DEVICE_CODE = C.DEVICE_CODE WHERE "
                               "C.DEVICE_CODE = %1 AND D.DOOR_CODE = %2")
                    .arg(nCode)
                    .arg(nDoor));
            if (strNow != strTheirs)
                return QStringLiteral("the other client's %1 became %2 after the switch").arg(strTheirs, strNow);
            strDiff = ControllerAsStored(nCode);
            if (strDiff.isEmpty())
                strDiff = SiteDoorsSettle();
            if (strDiff.isEmpty())
                strDiff = ControllersHoldGrants();
            if (!strDiff.isEmpty())
                return QStringLiteral("%1: %2").arg(bAway ? "moved away" : "moved home", strDiff);
        }
        return QString();
    }

    // Another client's door-parameter dialog sets a door's hold time and
    // always-open and holiday schedules, on the controller and then in the
    // database; this window then writes the doors' configuration: the
    // controller keeps what the database holds, and the window and the
    // manager's copy (what the write goes with) take it.
    QString WriteAfterOtherDoorParametersOf(int nIndex, quint32 b)
    {
        const int nCode = kSiteDevices[nIndex];
        const int nDoor = int(b % 4);
        const int nHold = 2500 + 250 * int((b >> 2) % 8);
        const int nOpen = (b >> 5) % 2 ? 255 : 1;
        const int nHoliday = (b >> 6) % 2 ? 255 : 2;
        const auto index = [](int nGroup) { return nGroup == 255 ? 255 : nGroup - 1; };
        if (!SetControllerConfig(*m_pSite, nIndex, "AccessControl", nDoor,
                                 {{"holdTime", nHold}, {"alwaysOpenIndex", index(nOpen)},
                                  {"holidayIndex", index(nHoliday)}}))
            return QStringLiteral("the controller's door was not set");
        QString strDiff = m_db->AdminExec(
            QStringLiteral("UPDATE ACM_DEV_DOOR SET LOCK_HOLD_DURATION = %1, OPEN_TIME_TEMP = '%2', "
                           "HOLIDAY_TIME_TEMP = '%3' WHERE DEVICE_CODE = %4 AND DOOR_CODE = %5")
                .arg(nHold)
                .arg(nOpen)
                .arg(nHoliday)
                .arg(nCode)
                .arg(nDoor));
        if (!strDiff.isEmpty())
            return strDiff;
        client().OperationSelDevID(DoorSelection(nCode, 0xF), (b >> 7) & 1 ? 9 : 7, false);
        strDiff = SiteDoorsSettle();
        if (!strDiff.isEmpty())
            return strDiff;
        const QJsonObject held = DoorConfigInDump(*m_pSite, nIndex, nDoor);
        const QString strHeld = QStringLiteral("%1/%2/%3")
                                    .arg(held.value("holdTime").toInt())
                                    .arg(held.value("alwaysOpenIndex").toInt())
                                    .arg(held.value("holidayIndex").toInt());
        const QString strWanted = QStringLiteral("%1/%2/%3").arg(nHold).arg(index(nOpen)).arg(index(nHoliday));
        if (strHeld != strWanted)
            return QStringLiteral("door %1 of controller %2 holds %3 after the write, the database %4")
                .arg(nDoor)
                .arg(nCode)
                .arg(strHeld, strWanted);
        return ControllerAsStored(nCode);
    }

    // The controller's address, port, user or password edited in the
    // controller dialog while its drawing holds a call on the controller:
    // refused, said once, nothing stored or cached of it, and the drawing
    // takes every card and is told whole.
    QString DrawWithConnectionEdit(int nIndex, quint32 nWhich)
    {
        const int nResults = int(m_prompts.hintResults.size());
        int nBoxes = int(m_prompts.boxes.size());
        const DEVICE before = client().GetDeviceByID(kSiteDevices[nIndex]);
        const QString strStored = QStringLiteral("SELECT CONCAT_WS('|', DEVICE_IP, DEVICE_PORT, DEVICE_LOGIN_USER, "
                                                 "DEVICE_LOGIN_PWD, DEVICE_Memo) FROM ACM_DEV_CONTROL WHERE "
                                                 "DEVICE_CODE = %1")
                                      .arg(before.DEVICE_CODE);
        const QString strStoredBefore = m_db->AdminValue(strStored);
        bool bSaved = false;
        {
            HeldAnswers held(*m_pSite, nIndex);
            m_prompts.answers = {1};
            OrvoClientTestAccess::OperIds(client()) = {QString::number(kSiteDevices[nIndex])};
            client().OnBtnClickDrawRight();
            if (!QTest::qWaitFor([&] { return OrvoClientTestAccess::DevOperState(client()) == 3 && held.Count() > 0; },
                                 20000))
                return QStringLiteral("the drawing reached no controller");
            // What is told from here on is the edit's.
            nBoxes = int(m_prompts.boxes.size());
            bSaved = SaveInControllerDialog(before, ConnectionEdit(before, nWhich, QStringLiteral("edited while drawn")));
        }
        const QString strTold = WindowCaches::Listed(m_prompts.texts().mid(nBoxes));
        if (bSaved)
            return QStringLiteral("the controller's connection was changed while its drawing ran (told: %1)").arg(strTold);
        if (m_prompts.texts().mid(nBoxes)
            != QStringList{Tr("The controller's cards are being drawn: its address, port, user and password can be "
                              "changed when the drawing has ended.")})
            return QStringLiteral("a connection edit during a drawing was told %1").arg(strTold);
        if (!AwaitIdle())
            return QStringLiteral("the drawing did not end");
        if (m_db->AdminValue(strStored) != strStoredBefore)
            return QStringLiteral("a refused connection edit was stored: %1").arg(m_db->AdminValue(strStored));
        const DEVICE after = client().GetDeviceByID(before.DEVICE_CODE);
        if (!SameConnection(after, before) || after.DEVICE_Memo != before.DEVICE_Memo)
            return QStringLiteral("a refused connection edit reached the window's cache");
        if (!DrawFailuresTold(nResults).isEmpty())
            return QStringLiteral("a drawing whose controller's connection edit was refused was told failed: %1")
                .arg(WindowCaches::Listed(DrawFailuresTold(nResults)));
        return ControllersHoldGrants();
    }

    // The cards of a controller drawn back: a card a stored person holds (in
    // any form, in any place of its list) is that person's, never refused as
    // another's.
    QString DrawCardsNoneRefused(const Step& step)
    {
        const int nResults = int(m_prompts.hintResults.size());
        const QString strDiff = Run({DrawCards, step.a, step.b});
        const QStringList results = m_prompts.hintResults.mid(nResults);
        for (const QString& strRefusal : {Tr("person card repeat"), QStringLiteral(" is held by person ")})
            if (!results.filter(strRefusal).isEmpty())
                return QStringLiteral("the drawing refused a card its person holds: %1")
                    .arg(WindowCaches::Listed(results.filter(strRefusal)));
        return strDiff;
    }

    // --- Multi-card groups another client changes --------------------------------

    // The rows of the door's group and its members as stored, for a
    // comparison (with the version, which every change raises).
    QStringList GroupRows(const QString& strId, bool bWithSwitch = true)
    {
        return m_db->AdminColumn(
                   QStringLiteral("SELECT CONCAT_WS('/', GROUP_ID, %1VALIDPERSONCOUNT, VALIDGROUPCOUNT, "
                                  "SMALLGROUP1_VALIDPERSONCOUNT%2) FROM ACM_COMBOCARD_GROUP WHERE GROUP_ID = '%3'")
                       .arg(bWithSwitch ? QStringLiteral("ENABLE, ") : QString(),
                            bWithSwitch ? QStringLiteral(", ROW_VERSION") : QString(), strId))
               + m_db->AdminColumn(QStringLiteral("SELECT CONCAT_WS('/', SMALLGROUPNO, CARDID, OPENTYPE) FROM "
                                                  "ACM_COMBOCARD_PERSON WHERE GROUP_ID = '%1' ORDER BY CARDID")
                                       .arg(strId));
    }

    // Writes a door's group to its controller as the database holds it (a
    // removal when it holds none), as another client's write or a site's
    // earlier one would; "" once written.
    QString WriteDoorGroup(int nIndex, int nDoor)
    {
        const int nDevice = kSiteDevices[nIndex];
        const QString strId = ComboCardGroupId(nDoor, nDevice);
        QSignalSpy messages(DeviceOperManager::Instance(), &DeviceOperManager::OpereMessageSignal);
        client().AddOperDevice(QString::number(nDevice), QString::number(nDoor));
        if (m_db->AdminValue("SELECT COUNT(*) FROM ACM_COMBOCARD_GROUP WHERE GROUP_ID = '" + strId + "'") == "0") {
            COMBOCARD_GROUP removed;
            removed.GROUP_ID = strId;
            removed.DOORNO = nDoor;
            removed.DEVICENO = nDevice;
            removed.OPER_TYPE = 3;
            DeviceOperManager::Instance()->AddTaskDownloadComboCardGroup(removed);
        } else {
            client().StartUploadMuchCardOpenDoor();
        }
        return GroupWritten(messages, nIndex) ? QString()
                                              : QStringLiteral("door %1 of controller %2 was not written").arg(nDoor).arg(nDevice);
    }
    bool GroupWritten(const QSignalSpy& messages, int nIndex)
    {
        const QString strAddress = m_pSite->Address(nIndex);
        return QTest::qWaitFor(
            [&] {
                for (const QVariantList& args : messages)
                    if (args.at(0).toString() == strAddress
                        && args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>() == OPER_MSG_SUCCESS
                        && args.at(3).value<DEVICE_OPER_TASK_TYPE>() == OPER_TASK_DOWNLOAD_COMBO_CARD)
                        return true;
                return false;
            },
            20000);
    }

    // The door against the database now: it opens by group exactly while a
    // group of it is stored and in force, and then its small group 1 holds a
    // record for each member's card holder in service (the first card of
    // that person's list), as many required as its count asks and they give.
    QString DoorHoldsStoredGroup(int nIndex, int nDoor)
    {
        const int nDevice = kSiteDevices[nIndex];
        const QString strId = ComboCardGroupId(nDoor, nDevice);
        const QStringList group = m_db->AdminColumn(
            "SELECT CONCAT_WS('/', ENABLE, SMALLGROUP1_VALIDPERSONCOUNT) FROM ACM_COMBOCARD_GROUP WHERE GROUP_ID = '"
            + strId + "'");
        const bool bInForce = !group.isEmpty() && group.first().section('/', 0, 0) == "1";
        const bool bByGroup = DoorConfigInDump(*m_pSite, nIndex, nDoor).value("openMethod").toInt() == 12;
        const QString strWhere = QStringLiteral("door %1 of controller %2").arg(nDoor).arg(nDevice);
        if (bByGroup != bInForce)
            return QStringLiteral("%1 %2 by group, its group is %3")
                .arg(strWhere, bByGroup ? QStringLiteral("opens") : QStringLiteral("does not open"),
                     group.isEmpty() ? QStringLiteral("not stored") : bInForce ? QStringLiteral("in force")
                                                                               : QStringLiteral("switched off"));
        if (!bInForce)
            return QString();
        // The holder of the first saved card a person in service holds.
        const QStringList outOfService = m_db->AdminColumn("SELECT OWNER_CODE FROM ACM_owner WHERE STATUS = '0'");
        std::vector<STAFF> inService;
        for (const STAFF& staff : Stored())
            if (!outOfService.contains(staff.OWNER_CODE))
                inService.push_back(staff);
        QStringList expected;
        QStringList persons;
        for (const QString& strSaved : m_db->AdminColumn(
                 "SELECT CARDID FROM ACM_COMBOCARD_PERSON WHERE SMALLGROUPNO = 1 AND GROUP_ID = '" + strId + "'")) {
            const STAFF* pHolder = nullptr;
            for (const QString& strKey : CardNumberKeys(strSaved))
                for (const STAFF& staff : inService)
                    if (!pHolder && CardNumberKeys(staff.CARD_NUMBER).contains(strKey))
                        pHolder = &staff;
            if (pHolder && !persons.contains(pHolder->OWNER_CODE)) {
                persons << pHolder->OWNER_CODE;
                expected << CardNumberKeys(pHolder->CARD_NUMBER).first();
            }
        }
        const QJsonObject small = m_pSite->Dump(nIndex)
                                      .value("configs").toObject()
                                      .value("OpenDoorGroup").toObject()
                                      .value(QString::number(nDoor)).toObject()
                                      .value("groups").toArray().at(0).toObject();
        QStringList held;
        for (int i = 0; i < small.value("listed").toInt(); ++i)
            held << small.value("members").toArray().at(i).toObject().value("cardNumber").toString();
        expected.sort();
        held.sort();
        const int nNeeded = std::min(group.first().section('/', 1, 1).toInt(), int(expected.size()));
        if (held != expected || small.value("needed").toInt() != nNeeded)
            return QStringLiteral("%1 holds %2 with %3 required; the database's group has %4 with %5")
                .arg(strWhere, WindowCaches::Listed(held))
                .arg(small.value("needed").toInt())
                .arg(WindowCaches::Listed(expected))
                .arg(nNeeded);
        return QString();
    }

    // One multi-card group step: the group of door 2 of a site controller as
    // the window lists it (stored and written first when it has none), or a
    // door of the controller listed free for the group dialog; another
    // client's change of it in the database, which that client writes to the
    // controller; then this window's switch (page or batch), member editor
    // or group dialog.
    QString GroupAfterOtherChange(const Step& step)
    {
        if (!m_pSite)
            return QString();
        CDataBase* pDb = CDataBase::GetInstance();
        const bool bDialog = step.kind == GroupSavedAfterOtherChange;
        const int nIndex = int(step.b % 2);
        const int nDevice = kSiteDevices[nIndex];
        std::vector<STAFF> holders;
        for (const STAFF& staff : Stored())
            if (!CardNumberKeys(staff.CARD_NUMBER).isEmpty())
                holders.push_back(staff);
        if (holders.size() < 2)
            return QString();
        const auto member = [&](const STAFF& staff) {
            COMBOCARD_PERSON person;
            person.SMALLGROUPNO = 1;
            person.CARDID = staff.CARD_NUMBER;
            person.OWNER_CODE = staff.OWNER_CODE;
            person.OPENTYPE = 1;
            return person;
        };
        // The group dialog gives a free door 0 or 1 a group; the other paths
        // take door 2's group.
        const bool bAdd = bDialog && (step.a >> 6) % 3 == 2;
        int nDoor = 2;
        if (bAdd) {
            nDoor = client().FindMuchCardOpenDoor(ComboCardGroupId(0, nDevice)) ? 1 : 0;
            if (client().FindMuchCardOpenDoor(ComboCardGroupId(nDoor, nDevice))) {
                nDoor = int((step.a >> 8) % 2);
                // Its removal is written before the next write is waited for.
                QSignalSpy removal(DeviceOperManager::Instance(), &DeviceOperManager::OpereMessageSignal);
                client().OnDeleteMuchCardOpenDoor(ComboCardGroupId(nDoor, nDevice), true);
                if (!AwaitIdle() || !GroupWritten(removal, nIndex))
                    return QStringLiteral("the delete of a group did not end");
            }
        } else if (!client().FindMuchCardOpenDoor(ComboCardGroupId(nDoor, nDevice))) {
            COMBOCARD_GROUP group;
            group.DEVICENO = nDevice;
            group.DOORNO = nDoor;
            group.GROUP_ID = ComboCardGroupId(nDoor, nDevice);
            group.ENABLE = (step.a >> 1) & 1;
            group.VALIDPERSONCOUNT = 1;
            group.SMALLGROUP1_VALIDPERSONCOUNT = 1;
            group.SMALLGROUP_PERSONS[0] = {member(holders[step.a % holders.size()])};
            if (!pDb->AddMuchCardOpenDoor(group))
                return QStringLiteral("the group was not stored: ") + pDb->GetLastError();
            client().ReloadMuchCardOpenDoorRecord(group.GROUP_ID);
        }
        const QString strId = ComboCardGroupId(nDoor, nDevice);
        if (const QString strError = WriteDoorGroup(nIndex, nDoor); !strError.isEmpty())
            return strError;

        // This window's read: the group as listed, or as its editor opens it.
        const int nPath = bDialog ? int((step.a >> 6) % 3) : int((step.a >> 6) % 2);
        static const char* const kPaths[] = {"the page's switch", "the batch operation", "the member editor",
                                             "the member editor", "the group dialog"};
        const char* pPath = kPaths[bDialog ? 2 + nPath : nPath];
        CUpdateComboCards* pEditor = nullptr;
        CComboCard* pAdder = nullptr;
        const COMBOCARD_GROUP* pListed = client().FindMuchCardOpenDoor(strId);
        const bool bEnable = pListed ? !pListed->ENABLE : true;
        const QVariantList doors{1, QStringLiteral("%1/%2").arg(nDevice).arg(nDoor)};
        if (bDialog && !bAdd) {
            client().OnModifyMuchCardOpenDoor(strId);
            pEditor = client().findChild<CUpdateComboCards*>();
            if (!pEditor || !pEditor->isVisible())
                return QStringLiteral("the member editor of %1 did not open").arg(strId);
        } else if (bAdd) {
            client().OnAddMuchCardOpenDoor();
            pAdder = client().findChild<CComboCard*>();
            if (!pAdder || !pAdder->isVisible())
                return QStringLiteral("the group dialog did not open");
            pAdder->OnBtnTabChangeClick(doors);
        }

        // Another client's change (now and then none), stored on its own
        // connection and written to the controller by that client.
        static const char* const kChanges[] = {"adds a member", "raises the count", "switches it",
                                               "deletes it", "changes nothing"};
        int nChange = int((step.a >> 3) % 5);
        if (bAdd)
            nChange = nChange % 2 == 0 ? 4 : 0;
        QString strOther = QStringLiteral("another client %1").arg(QLatin1String(kChanges[nChange]));
        QString strError;
        if (bAdd && nChange == 0) {
            strOther = QStringLiteral("another client gives the door a group");
            strError = m_db->AdminExec(QStringLiteral("INSERT INTO ACM_COMBOCARD_GROUP (GROUP_ID, DOORNO, DEVICENO, "
                                                      "VALIDPERSONCOUNT, SMALLGROUP1_VALIDPERSONCOUNT, ENABLE) "
                                                      "VALUES ('%1', %2, %3, 1, 1, 1)")
                                           .arg(strId)
                                           .arg(nDoor)
                                           .arg(nDevice));
            if (strError.isEmpty())
                strError = m_db->AdminExec(QStringLiteral("INSERT INTO ACM_COMBOCARD_PERSON (GROUP_ID, SMALLGROUPNO, "
                                                          "CARDID, OPENTYPE) VALUES ('%1', 1, '%2', 1)")
                                               .arg(strId, holders[step.b % holders.size()].CARD_NUMBER));
        } else if (nChange == 0) {
            QStringList saved = m_db->AdminColumn("SELECT CARDID FROM ACM_COMBOCARD_PERSON WHERE GROUP_ID = '" + strId
                                                  + "'");
            QString strCard;
            for (size_t i = 0; i < holders.size() && strCard.isEmpty(); ++i) {
                const STAFF& staff = holders[(step.b / 3 + i) % holders.size()];
                if (!saved.contains(staff.CARD_NUMBER))
                    strCard = staff.CARD_NUMBER;
            }
            if (strCard.isEmpty())
                nChange = 4;
            else
                strError = m_db->AdminExec(QStringLiteral("INSERT INTO ACM_COMBOCARD_PERSON (GROUP_ID, SMALLGROUPNO, "
                                                          "CARDID, OPENTYPE) VALUES ('%1', 1, '%2', 1)")
                                               .arg(strId, strCard));
        } else if (nChange == 1) {
            strError = m_db->AdminExec("UPDATE ACM_COMBOCARD_GROUP SET SMALLGROUP1_VALIDPERSONCOUNT = "
                                       "SMALLGROUP1_VALIDPERSONCOUNT + 1, VALIDPERSONCOUNT = VALIDPERSONCOUNT + 1 "
                                       "WHERE GROUP_ID = '" + strId + "'");
        } else if (nChange == 2) {
            strError = m_db->AdminExec("UPDATE ACM_COMBOCARD_GROUP SET ENABLE = 1 - ENABLE WHERE GROUP_ID = '" + strId
                                       + "'");
        } else if (nChange == 3) {
            strError = m_db->AdminExec("DELETE FROM ACM_COMBOCARD_GROUP WHERE GROUP_ID = '" + strId + "'");
            if (strError.isEmpty())
                strError = m_db->AdminExec("DELETE FROM ACM_COMBOCARD_PERSON WHERE GROUP_ID = '" + strId + "'");
        }
        if (!strError.isEmpty())
            return strOther + ": " + strError;
        if (nChange != 4)
            if (const QString strWrite = WriteDoorGroup(nIndex, nDoor); !strWrite.isEmpty())
                return strOther + ": " + strWrite;
        const QString strStory = QStringLiteral("%1 of %2, %3 first").arg(QLatin1String(pPath), strId, strOther);
        const QStringList before = GroupRows(strId);
        const QStringList beforeButSwitch = GroupRows(strId, false);

        // This window's store.
        const int nBoxes = int(m_prompts.boxes.size());
        QSignalSpy messages(DeviceOperManager::Instance(), &DeviceOperManager::OpereMessageSignal);
        // One or two persons typed as small group 1 (the dialogs keep those
        // of them who hold a right on the door).
        QStringList typedMembers;
        for (size_t i = 0; i < 1 + (step.b >> 4) % 2; ++i)
            typedMembers << holders[((step.b >> 5) + i) % holders.size()].OWNER_CODE;
        typedMembers.removeDuplicates();
        QVariantList typed{int(typedMembers.size()), 1, 1, 1};
        for (const QString& strMember : typedMembers)
            typed << strMember;
        if (pEditor) {
            pEditor->OnBtnClickOK(typed, 0);
        } else if (pAdder) {
            pAdder->OnBtnClickOK(doors, typed, 0);
        } else if (nPath == 0) {
            client().OnModifyMuchCardOpenDoorStatus(strId, bEnable ? 1 : 0);
        } else {
            OrvoClientTestAccess::OperIds(client()) = {strId};
            client().OnStartOper(bEnable ? 206 : 207);
        }
        QWidget* pDialog = pEditor ? static_cast<QWidget*>(pEditor) : pAdder;
        const auto closeDialog = qScopeGuard([pDialog] {
            if (pDialog && pDialog->isVisible())
                QMetaObject::invokeMethod(pDialog, "OnBtnClickClose");
        });
        const QStringList told = WindowCaches::TextsOf(m_prompts.boxes.mid(nBoxes));
        const bool bOverDialog = (pEditor || pAdder) && nChange != 4;
        const bool bGone = nChange == 3;
        if (nChange != 4)
            ++m_nGroupSteps;
        if (bOverDialog || (!pDialog && bGone)) {
            // Refused once, in the other-operator words, nothing stored.
            ++m_nGroupStepsRefused;
            const QString strText = CDataBase::OtherOperatorText(
                CDataBase::VersionedRow::ComboGroup,
                bGone ? CDataBase::RowAtVersion::Gone : CDataBase::RowAtVersion::Changed, QString());
            if (told.size() != 1 || !told.first().endsWith(strText))
                return QStringLiteral("%1: told %2, not once that another operator changed it")
                    .arg(strStory, WindowCaches::Listed(told));
            if (GroupRows(strId) != before)
                return QStringLiteral("%1: refused, yet the group was stored as %2, not left as %3")
                    .arg(strStory, WindowCaches::Listed(GroupRows(strId)), WindowCaches::Listed(before));
            if (pDialog && !pDialog->isVisible())
                return QStringLiteral("%1: refused, yet the dialog closed").arg(strStory);
        } else {
            if (!told.isEmpty())
                return QStringLiteral("%1: told %2").arg(strStory, WindowCaches::Listed(told));
            if (!pDialog && nChange != 4) {
                // The switch alone went over the other client's change.
                ++m_nGroupStepsStored;
                if (GroupRows(strId, false) != beforeButSwitch)
                    return QStringLiteral("%1: the group was stored as %2, the other client left %3")
                        .arg(strStory, WindowCaches::Listed(GroupRows(strId, false)),
                             WindowCaches::Listed(beforeButSwitch));
            }
            if (pDialog && pDialog->isVisible())
                return QStringLiteral("%1: stored, yet the dialog stayed open").arg(strStory);
            if (!GroupWritten(messages, nIndex))
                return QStringLiteral("%1: the group was not written").arg(strStory);
        }
        if (!AwaitIdle())
            return QStringLiteral("%1: the operation did not end").arg(strStory);
        // The window's list holds the group as stored (or not), with its
        // members as their cards' holders now.
        COMBOCARD_GROUP stored;
        const CDataBase::RowRead read = pDb->ReadStoredComboGroup(strId, &stored);
        const COMBOCARD_GROUP* pCached = client().FindMuchCardOpenDoor(strId);
        if (read == CDataBase::RowRead::Failed)
            return QStringLiteral("%1: the group was not read: %2").arg(strStory, pDb->GetLastError());
        if ((read == CDataBase::RowRead::Read) != (pCached != nullptr)
            || (pCached && WindowCaches::ComboKey(*pCached) != WindowCaches::ComboKey(stored)))
            return QStringLiteral("%1: the window lists %2, the database holds %3")
                .arg(strStory, pCached ? WindowCaches::ComboKey(*pCached) : QStringLiteral("no group"),
                     read == CDataBase::RowRead::Read ? WindowCaches::ComboKey(stored) : QStringLiteral("none"));
        if (const QString strDoor = DoorHoldsStoredGroup(nIndex, nDoor); !strDoor.isEmpty())
            return strStory + ": " + strDoor;
        return QString();
    }

    // A multi-card group of a site door, stored as the group dialog stores
    // it: one member, or now and then two with both persons required, the
    // first one mostly a holder of a list of cards. Then the first member's
    // cards are written again (its card in another form, now and then within
    // a list), or its card is given to another person (now and then the other
    // member) while it gets a card of its own. Read from the database (as a
    // controller's group download and the next start read it), the members
    // are the persons in service who hold the saved cards now. Written to the
    // site's controller from the database (the dialogs' upload) or from the
    // window's record of the group (enabled on the page, or by the batch
    // operation): each member is one record, its person's first card in its
    // one form, a person is one member, and the count required is met only by
    // that many persons. The group goes again at the end.
    QString KeepGroupMember(const Step& step)
    {
        std::vector<STAFF> holders;
        std::vector<STAFF> lists;
        for (const STAFF& staff : Stored()) {
            if (CardNumberKeys(staff.CARD_NUMBER).isEmpty())
                continue;
            holders.push_back(staff);
            if (CardNumberKeys(staff.CARD_NUMBER).size() > 1)
                lists.push_back(staff);
        }
        if (holders.empty())
            return QString();
        // Drawn from a, whose bits the step took no choice from before: the
        // seeds kept in the fixed set replay the steps they failed with.
        const bool bPair = ((step.a >> 11) & 1) && holders.size() >= 2;
        const bool bGiven = (step.a >> 13) & 1;
        const bool bBatch = (step.a >> 17) & 1;
        const STAFF member = bPair && !lists.empty() && (step.a >> 3) % 4 != 0 ? lists[step.a % lists.size()]
                                                                                : holders[step.a % holders.size()];
        std::vector<STAFF> chosen{member};
        if (bPair)
            for (size_t i = 1; chosen.size() < 2; ++i) {
                const STAFF& other = holders[(step.a / 5 + i) % holders.size()];
                if (other.OWNER_CODE != member.OWNER_CODE)
                    chosen.push_back(other);
            }
        COMBOCARD_GROUP group;
        group.DEVICENO = kSiteDevices[int(step.b % 2)];
        group.DOORNO = 3;
        group.GROUP_ID = ComboCardGroupId(group.DOORNO, group.DEVICENO);
        group.ENABLE = true;
        group.VALIDPERSONCOUNT = int(chosen.size());
        group.GROUPCOUNT = 1;
        group.VALIDGROUPCOUNT = 1;
        group.SMALLGROUP1_VALIDPERSONCOUNT = int(chosen.size());
        for (const STAFF& staff : chosen) {
            COMBOCARD_PERSON person;
            person.GROUP_ID = group.GROUP_ID;
            person.SMALLGROUPNO = 1;
            person.CARDID = staff.CARD_NUMBER;
            person.OWNER_CODE = staff.OWNER_CODE;
            person.OWNER_Name = staff.OWNER_Name;
            person.OPENTYPE = 1;
            group.SMALLGROUP_PERSONS[0].push_back(person);
        }
        CDataBase* pDb = CDataBase::GetInstance();
        if (!client().AddMuchCardOpenDoorRecord(group, true))
            return QString();
        const auto removed = qScopeGuard([&] { client().OnDeleteMuchCardOpenDoor(group.GROUP_ID, false); });
        if (!pDb->AddMuchCardOpenDoor(group))
            return QString();
        const QStringList cards = member.CARD_NUMBER.split(QLatin1Char(','), Qt::SkipEmptyParts);
        const QString strCard = cards[int(step.b % quint32(cards.size()))];
        QString strChange;
        if (bGiven) {
            // Given to another person, who takes it in a form of its own,
            // alone or beside its cards; the member gets a card nobody holds.
            QStringList held;
            for (const STAFF& staff : Stored())
                held << CardNumberKeys(staff.CARD_NUMBER);
            QString strFresh;
            for (quint32 n = step.a ^ 0x5bd1e995u; strFresh.isEmpty() || held.contains(CardNumberKey(strFresh)); ++n)
                strFresh = Card(n);
            // The operator starts the next save once the last one's download has ended.
            GiveCards(member.OWNER_CODE, strFresh);
            if (!AwaitIdle())
                return QStringLiteral("%1's download of %2 did not end").arg(member.OWNER_CODE, strFresh);
            const QString strTaker = bPair && ((step.b >> 9) & 1) ? chosen[1].OWNER_CODE
                                                                  : OtherPerson(step.a >> 4, member.OWNER_CODE);
            if (strTaker.isEmpty())
                return QString();
            QString strTakerCards;
            for (const STAFF& staff : Stored())
                if (staff.OWNER_CODE == strTaker)
                    strTakerCards = staff.CARD_NUMBER;
            const QString strGiven = CardForm(strCard, step.b >> 11);
            strTakerCards = (step.b >> 14) % 3 == 0 || strTakerCards.trimmed().isEmpty() ? strGiven
                            : (step.b >> 14) % 3 == 1                                  ? strGiven + ',' + strTakerCards
                                                                                       : strTakerCards + ',' + strGiven;
            if (strTakerCards.size() > 50)
                strTakerCards = strGiven;
            GiveCards(strTaker, strTakerCards);
            if (!AwaitIdle())
                return QStringLiteral("%1's download of \"%2\" did not end").arg(strTaker, strTakerCards);
            strChange = QStringLiteral("card %1 given to %2 (\"%3\"), %4 given %5")
                            .arg(strCard, strTaker, strTakerCards, member.OWNER_CODE, strFresh);
        } else {
            QString strCards = CardForm(strCard, 1 + (step.b >> 3) % 4);
            const QString strOther = CardList(step.b, step.a).section(QLatin1Char(','), 0, 0);
            if (((step.b >> 5) & 1) && !CardNumberKeys(member.CARD_NUMBER).contains(CardNumberKey(strOther)))
                strCards = strOther + QLatin1Char(',') + strCards;
            GiveCards(member.OWNER_CODE, strCards);
            if (!AwaitIdle())
                return QStringLiteral("%1's download of \"%2\" did not end").arg(member.OWNER_CODE, strCards);
            strChange = QStringLiteral("%1 given \"%2\"").arg(member.OWNER_CODE, strCards);
        }

        // The members by the saved cards, as the persons hold cards now.
        const QStringList outOfService = m_db->AdminColumn("SELECT OWNER_CODE FROM ACM_owner WHERE STATUS = '0'");
        std::vector<STAFF> now;
        for (const STAFF& staff : Stored())
            if (!outOfService.contains(staff.OWNER_CODE))
                now.push_back(staff);
        QStringList expectedMembers;
        QStringList expectedRecords;
        QStringList persons;
        bool bListHolder = false;
        for (const STAFF& saved : chosen) {
            // The first card of the saved list a person holds names the member.
            const STAFF* pHolder = nullptr;
            for (const QString& strKey : CardNumberKeys(saved.CARD_NUMBER)) {
                for (const STAFF& staff : now)
                    if (!pHolder && CardNumberKeys(staff.CARD_NUMBER).contains(strKey))
                        pHolder = &staff;
            }
            if (!pHolder)
                continue;
            expectedMembers << pHolder->OWNER_CODE;
            if (persons.contains(pHolder->OWNER_CODE))
                continue;
            persons << pHolder->OWNER_CODE;
            expectedRecords << CardNumberKeys(pHolder->CARD_NUMBER).first();
            bListHolder = bListHolder || CardNumberKeys(pHolder->CARD_NUMBER).size() > 1;
        }
        const QString strStory = QStringLiteral("the group of %1 saved with \"%2\", then %3")
                                     .arg(WindowCaches::Listed(QStringList{member.OWNER_CODE}
                                                               + (bPair ? QStringList{chosen[1].OWNER_CODE}
                                                                        : QStringList())),
                                          member.CARD_NUMBER, strChange);
        COMBOCARD_GROUP read;
        if (!pDb->GetMuchCardOpenDoor(group.GROUP_ID, &read))
            return QStringLiteral("the multi-card group was not read: ") + pDb->GetLastError();
        QStringList members;
        for (const COMBOCARD_PERSON& kept : read.SMALLGROUP_PERSONS[0])
            members << kept.OWNER_CODE;
        if (members != expectedMembers)
            return QStringLiteral("%1: its members read as %2, the holders of the saved cards are %3")
                .arg(strStory, WindowCaches::Listed(members), WindowCaches::Listed(expectedMembers));
        if (!m_pSite)
            return QString();
        // Written to its controller as the window writes it: from the
        // database, or from the window's record of the group (the page's
        // enable, the batch operation), which names the persons the cards
        // were saved for.
        const int nIndex = int(step.b % 2);
        const int nPath = int((step.b >> 6) & 1) + (bBatch ? 2 : 0);
        static const char* const kPaths[] = {"from the page's enable", "from the database",
                                             "from the batch operation", "from the database"};
        QSignalSpy messages(DeviceOperManager::Instance(), &DeviceOperManager::OpereMessageSignal);
        if (nPath % 2 == 1) {
            client().AddOperDevice(QString::number(group.DEVICENO), QString::number(group.DOORNO));
            client().StartUploadMuchCardOpenDoor();
        } else if (nPath == 0) {
            client().OnModifyMuchCardOpenDoorStatus(group.GROUP_ID, 1);
        } else {
            OrvoClientTestAccess::OperIds(client()) = {group.GROUP_ID};
            client().OnStartOper(206);
        }
        const QString strAddress = m_pSite->Address(nIndex);
        const auto written = [&] {
            for (const QVariantList& args : messages)
                if (args.at(0).toString() == strAddress
                    && args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>() == OPER_MSG_SUCCESS
                    && args.at(3).value<DEVICE_OPER_TASK_TYPE>() == OPER_TASK_DOWNLOAD_COMBO_CARD)
                    return true;
            return false;
        };
        if (!QTest::qWaitFor(written, 20000))
            return QStringLiteral("the multi-card group was not written to controller %1").arg(group.DEVICENO);
        const QJsonObject small = m_pSite->Dump(nIndex)
                                      .value("configs").toObject()
                                      .value("OpenDoorGroup").toObject()
                                      .value(QString::number(group.DOORNO)).toObject()
                                      .value("groups").toArray().at(0).toObject();
        QStringList held;
        for (int i = 0; i < small.value("listed").toInt(); ++i)
            held << small.value("members").toArray().at(i).toObject().value("cardNumber").toString();
        ++m_nGroupsWritten;
        if (chosen.size() > 1 && bListHolder)
            ++m_nGroupsOfTwoWithList;
        if (bGiven && nPath % 2 == 0)
            ++m_nGroupsReissuedFromRecord;
        const int nNeeded = std::min(int(chosen.size()), int(expectedRecords.size()));
        if (held != expectedRecords || small.value("needed").toInt() != nNeeded)
            return QStringLiteral("%1: written %2 to controller %3 as %4, %5 needed; its members hold %6 first")
                .arg(strStory, QLatin1String(kPaths[nPath]))
                .arg(group.DEVICENO)
                .arg(WindowCaches::Listed(held))
                .arg(small.value("needed").toInt())
                .arg(WindowCaches::Listed(expectedRecords));
        return QString();
    }

    // A card's long and short forms on one controller: the controller holds
    // a card's short form from elsewhere (a reader's enrolment, with a door of
    // its own), and the person dialog gives a person the card in a long form
    // (zeros before its eight digits): a person the database grants doors
    // there, the card one of its own, its download writing it; or a new
    // person, whose right dialog then grants it a door there, so that its card
    // is written there for the first time. Now and then the controller's cards
    // are drawn back or every right downloaded after. The controller holds the
    // card once, as granted.
    QString PutLongAndShortForms(const Step& step)
    {
        const bool bNewPerson = (step.b >> 12) & 1;
        QStringList rows = m_db->AdminColumn("SELECT DISTINCT CONCAT(OWNER_CODE, '|', DEVICE_CODE) FROM "
                                             "ACM_ACCESS_DEVICE_RIGHT ORDER BY 1");
        if (!bNewPerson && rows.isEmpty()) {
            if (const QString strGrant = Run({GrantRights, step.a, step.b}); !strGrant.isEmpty())
                return strGrant;
            if (!AwaitIdle())
                return QStringLiteral("the grant's download did not end");
            rows = m_db->AdminColumn("SELECT DISTINCT CONCAT(OWNER_CODE, '|', DEVICE_CODE) FROM "
                                     "ACM_ACCESS_DEVICE_RIGHT ORDER BY 1");
        }
        QString strId = QStringLiteral("L%1").arg(step.a % 20);
        int nIndex = int(step.a % quint32(kSiteDevices.size()));
        if (!bNewPerson) {
            if (rows.isEmpty())
                return QString();
            const QString strRow = rows[int(step.a % quint32(rows.size()))];
            strId = strRow.section(QLatin1Char('|'), 0, -2);
            nIndex = kSiteDevices.indexOf(strRow.section(QLatin1Char('|'), -1).toInt());
        }
        const STAFF* pCached = client().FindStaff(strId, QString(), QString());
        if (nIndex < 0 || (!bNewPerson && !pCached))
            return QString();
        const QString strCards = pCached ? pCached->CARD_NUMBER : QString();
        // One of a granted person's cards of eight hexadecimal digits, or one
        // nobody holds.
        QStringList hex;
        for (const QString& strCard : strCards.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (QString strKey; NormaliseCardNumber(strCard, strKey) && !strKey.isEmpty())
                hex << strKey;
        QString strKey = hex.isEmpty() || bNewPerson ? QString() : hex[int(step.b % quint32(hex.size()))];
        if (strKey.isEmpty()) {
            QStringList held;
            for (const STAFF& staff : Stored())
                held << CardNumberKeys(staff.CARD_NUMBER);
            for (quint32 n = step.b ^ 0x27d4eb2du; strKey.isEmpty() || held.contains(strKey); ++n)
                strKey = CardNumberKey(Card(n));
        }
        if (!m_pSite->Command(EmulatorCommand("putCard", nIndex,
                                              {{"card", QJsonObject{{"cardNumber", strKey},
                                                                    {"doors", QJsonArray{int((step.b >> 3) % 4)}},
                                                                    {"schedules", QJsonArray{0}}}}}))
                 .value("ok")
                 .toBool())
            return QStringLiteral("the emulator did not take the card's short form");
        // The long form takes the card's place in the list (or joins it), in
        // a form the person does not hold it in already.
        int nZeros = int(1 + (step.b >> 5) % 8);
        for (const QString& strCard : strCards.split(QLatin1Char(',')))
            if (strCard.trimmed().compare(QString(nZeros, QLatin1Char('0')) + strKey, Qt::CaseInsensitive) == 0)
                ++nZeros;
        const QString strLong = QString(nZeros, QLatin1Char('0')) + strKey;
        QString strGiven = bNewPerson || strCards.trimmed().isEmpty() ? strLong
                           : hex.isEmpty()                             ? strLong + ',' + strCards
                                                                       : ReplaceCardInList(strCards, strKey, strLong);
        if (strGiven.size() > 50)
            strGiven = strLong;
        if (pCached) {
            GiveCards(strId, strGiven);
        } else {
            STAFF staff = Person(strId, kNames[step.b % kNames.size()], strGiven);
            if (client().StaffRecordRefusal(staff, true, QString()).isEmpty()
                && CDataBase::GetInstance()->AddStaff(staff, QString(), {}, true))
                client().AddStaffRecord(staff, true, true, 0);
        }
        if (!AwaitIdle())
            return QStringLiteral("%1's download of \"%2\" did not end").arg(strId, strGiven);
        const QString strStored =
            m_db->AdminValue(QStringLiteral("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = '%1'")
                                 .arg(QString(strId).replace("'", "''")));
        if (strStored != strGiven)
            return QStringLiteral("%1 holding \"%2\" was given \"%3\" by the person dialog, and holds \"%4\"")
                .arg(strId, strCards, strGiven, strStored);
        if (bNewPerson)
            if (const QString strGrant = GrantDoorZeroOnly(strId, nIndex); !strGrant.isEmpty())
                return strGrant;
        ++m_nLongAndShortForms;
        const QString strStory =
            QStringLiteral("controller %1 given %2 from elsewhere, %3 holding \"%4\" given \"%5\"%6")
                .arg(kSiteDevices[nIndex])
                .arg(strKey, strId, strCards, strGiven, bNewPerson ? QStringLiteral(" and door 0 there") : QString());
        QString strDiff;
        switch ((step.b >> 9) % 3) {
        case 1:
            strDiff = Draw(nIndex);
            break;
        case 2:
            client().StartDownloadAllRights();
            if (!AwaitIdle())
                strDiff = QStringLiteral("the download did not end");
            break;
        default:
            break;
        }
        if (strDiff.isEmpty())
            strDiff = ControllersHoldGrants();
        return strDiff.isEmpty() ? QString() : strStory + QStringLiteral(": ") + strDiff;
    }

    // Persons made from a card range (numbered, or named after their cards;
    // now and then the range meets cards or ids stored persons hold) while
    // the customer sync reads the persons again: the reload lands in the
    // middle of the run. Every entry no stored person clashed with is stored
    // and stays stored.
    QString RangeWhileReloading(const Step& step)
    {
        client().OnAddAutoStaff();
        CAutoAddStaff* pDialog = client().findChild<CAutoAddStaff*>();
        if (!pDialog || !pDialog->isVisible())
            return QStringLiteral("the card-range dialog did not open");
        const std::vector<STAFF> before = Stored();
        QSet<QString> heldIds, heldKeys;
        for (const STAFF& staff : before) {
            heldIds.insert(staff.OWNER_CODE);
            for (const QString& strKey : CardNumberKeys(staff.CARD_NUMBER))
                heldKeys.insert(strKey);
        }
        const int nCount = 16 + int(step.b % 16);
        quint32 nStart = 0x00A00000u + (step.a % 4096u) * 32u;
        if (step.b % 5 == 0) {
            for (const QString& strKey : heldKeys) {
                bool bHex = false;
                const quint32 nHeld = strKey.toUInt(&bHex, 16);
                if (bHex && strKey.size() == 8 && nHeld > 3) {
                    nStart = nHeld - 3;
                    break;
                }
            }
        }
        const bool bNumbered = (step.b >> 4) % 3 != 0;
        const int nFirstNumber = int(step.a % 40);
        const auto hex = [](quint32 n) { return QString::number(n, 16).toUpper().rightJustified(8, QLatin1Char('0')); };
        QStringList expected;
        for (int i = 0; i < nCount; ++i) {
            const QString strCard = hex(nStart + quint32(i));
            const QString strId = bNumbered ? QStringLiteral("R%1").arg(nFirstNumber + i) : strCard;
            if (!heldIds.contains(strId) && !heldKeys.contains(strCard))
                expected << strId;
        }
        const int nBoxes = int(m_prompts.boxes.size());
        const int nPersons = int(before.size());
        bool bReloaded = false;
        bool bLanded = false;
        QTimer meanwhile;
        connect(&meanwhile, &QTimer::timeout, this, [&] {
            if (!bReloaded) {
                if (m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner").toInt() >= nPersons + 2) {
                    bReloaded = true;
                    OrvoClientTestAccess::ReloadPersons(client());
                }
            } else if (!bLanded && !client().IsStaffReloadRunning() && pDialog->IsCreating()) {
                bLanded = true;
            }
        });
        meanwhile.start(2);
        pDialog->DeptSelected(QString());
        pDialog->AddPersons(hex(nStart), hex(nStart + quint32(nCount) - 1), bNumbered ? nFirstNumber : -1,
                            QStringLiteral("R"), 0);
        const bool bEnded =
            QTest::qWaitFor([&] { return !pDialog->IsCreating() && !client().IsStaffReloadRunning(); }, 20000);
        meanwhile.stop();
        if (pDialog->isVisible())
            pDialog->OnBtnClickClose();
        if (!bEnded)
            return QStringLiteral("the card range did not end");
        ++m_nRangeRuns;
        if (bLanded)
            ++m_nRangeReloadsInside;
        const QStringList stored = StoredIds();
        for (const QString& strId : expected)
            if (!stored.contains(strId))
                return QStringLiteral("the card range from %1 lost %2 (told: %3)")
                    .arg(hex(nStart), strId, WindowCaches::Listed(m_prompts.texts().mid(nBoxes)));
        return QString();
    }

    // A person import waits after its first row; the persons are read again
    // (taking the first row's person in) and that person is deleted from its
    // row; the import ends: the person stays deleted, in the database and in
    // every cache.
    QString DeleteImportedDuringImport(const Step& step)
    {
        QList<QStringList> rows{{Tr("Staff Number"), Tr("Staff Name"), Tr("Card Number"), "Dept"}};
        for (quint32 i = 0; i < 3; ++i)
            rows << QStringList{QStringLiteral("N%1").arg((step.a + i) % 30), kNames[(step.b + i) % kNames.size()],
                                Card(step.a * 37u + i), QString()};
        const QString strFirst = rows[1][0];
        const bool bKnown = StoredIds().contains(strFirst);
        JobWatch watch(client(), 1);
        ImportFromPage(WriteFile(rows));
        if (!QTest::qWaitFor([&] { return watch.Held(); }, 20000))
            return QStringLiteral("the import did not start");
        OrvoClientTestAccess::ReloadPersonsAsSync(client());
        const bool bImported = !bKnown && StoredIds().contains(strFirst);
        if (bImported) {
            if (!client().FindStaff(strFirst, QString(), QString())) {
                watch.Release();
                return QStringLiteral("the reload did not take the imported %1 in").arg(strFirst);
            }
            // Deleted from the database and then from the cache, while the
            // import still waits.
            client().OnDeleteStaff(strFirst, true);
            QTest::qWaitFor(
                [&] { return !client().FindStaff(strFirst, QString(), QString()) && !StoredIds().contains(strFirst); },
                20000);
        }
        watch.Release();
        if (!QTest::qWaitFor([&] { return !client().IsJobRunning(); }, 20000))
            return QStringLiteral("the import did not end");
        if (bImported && StoredIds().contains(strFirst))
            return QStringLiteral("%1, deleted while its import waited, is stored again").arg(strFirst);
        return QString();
    }

    // The person's right dialog opened from the right list; null when it did not open.
    CAddStaffRight* OpenRightDialog(const QString& strId)
    {
        client().OnClickModifyStaffRight(strId);
        CAddStaffRight* pDialog = nullptr;
        const bool bOpen = QTest::qWaitFor(
            [&] {
                pDialog = client().findChild<CAddStaffRight*>();
                return pDialog && pDialog->isVisible();
            },
            20000);
        return bOpen ? pDialog : nullptr;
    }

    // The person's right dialog leaves the person door 0 of site controller
    // nIndex alone, and no role; "" once saved and its download ended.
    QString GrantDoorZeroOnly(const QString& strId, int nIndex)
    {
        CAddStaffRight* pDialog = OpenRightDialog(strId);
        if (!pDialog)
            return QStringLiteral("the right dialog did not open");
        for (const SiteDoor& door : kSiteDoors) {
            const QString strDoor = QStringLiteral("%1/%2").arg(door.nDevice).arg(door.nDoor);
            if (door.nDevice == kSiteDevices[nIndex] && door.nDoor == 0)
                pDialog->OnAddStaffDoorRight(strDoor, 0);
            else
                pDialog->OnDelStaffDoorRight(strDoor, 0);
        }
        pDialog->OnBtnClickOK(QStringLiteral("0"), 0);
        if (!QTest::qWaitFor([&] { return !pDialog->isVisible(); }, 20000))
            return QStringLiteral("the right dialog did not close");
        return AwaitIdle() ? QString() : QStringLiteral("the download of %1's rights did not end").arg(strId);
    }

    // Whether site controller nIndex holds a card of the stored person, in any form.
    bool HoldsCardOf(int nIndex, const QString& strId)
    {
        QStringList keys;
        for (const STAFF& staff : Stored())
            if (staff.OWNER_CODE == strId)
                keys = CardNumberKeys(staff.CARD_NUMBER);
        for (const QString& strHeld : ControllerGrants::HeldCards(*m_pSite, nIndex))
            if (keys.contains(CardNumberKey(strHeld.section(QLatin1Char(':'), 0, 0))))
                return true;
        return false;
    }

    // A delete while a delete waits, with what it needs to tell the two
    // downloads apart: the first person's card written to the first
    // controller before it starts refusing card writes, the second person's
    // to the second controller alone, its delete pressed alone while the
    // first one waits. Each goes on from its own download: the first person,
    // whose card the controller kept, stays, whatever the second one's
    // download did.
    QString DeleteDuringRefusedDelete(const Step& step)
    {
        QStringList ids;
        for (const STAFF& staff : Stored())
            if (!CardNumberKeys(staff.CARD_NUMBER).isEmpty())
                ids << staff.OWNER_CODE;
        if (ids.size() < 2)
            return QString();
        const QString strFirst = ids.takeAt(int(step.a % quint32(ids.size())));
        const QString strSecond = ids[int((step.a / 7) % quint32(ids.size()))];
        QString strDiff = GrantDoorZeroOnly(strFirst, 0);
        if (strDiff.isEmpty())
            strDiff = GrantDoorZeroOnly(strSecond, 1);
        if (strDiff.isEmpty())
            strDiff = TakeCardWritesAgain();
        if (!strDiff.isEmpty())
            return strDiff;
        // The grants did not reach the controllers (a right the dialog could
        // not give, a withdrawal an earlier step left pending there): there
        // is nothing to tell the downloads apart by.
        if (!HoldsCardOf(0, strFirst) || !HoldsCardOf(1, strSecond) || HoldsCardOf(0, strSecond))
            return QString();
        if (strDiff.isEmpty())
            strDiff = SetRefusing(0, true);
        if (strDiff.isEmpty())
            strDiff = PressWhileItRuns([&] { PressDelete(strFirst, step.b & 1); },
                                       [this] { return OrvoClientTestAccess::DevOperState(client()) != 0; },
                                       [&] { PressDelete(strSecond, false); }, false);
        if (!strDiff.isEmpty())
            return strDiff;
        const QStringList stored = StoredIds();
        if (!stored.contains(strFirst))
            return QStringLiteral("%1 was deleted, though controller %2 kept its card").arg(strFirst).arg(kSiteDevices[0]);
        return ControllersHoldGrants(true);
    }

    // --- Door settings: a door's state and anti-passback ---------------------------------

    // Each door of site controller nIndex as the emulated controller holds
    // it: "state/anti-passback".
    QStringList HeldDoorSettings(int nIndex)
    {
        const QJsonObject configs =
            m_pSite->Dump(nIndex).value("configs").toObject().value("AccessControl").toObject();
        QStringList held;
        for (int d = 0; d < 4; ++d) {
            const QJsonObject door = configs.value(QString::number(d)).toObject();
            held << QStringLiteral("%1/%2").arg(door.value("doorState").toInt()).arg(door.value("repeatEnterAlarm").toInt());
        }
        return held;
    }

    // Every door of the site has the same state and anti-passback on its
    // controller, in the database, in the window's cache and in the
    // controller manager's copy (what a write of the door's configuration
    // sends): "" when so.
    QString SiteDoorsDiffer()
    {
        for (int i = 0; i < kSiteDevices.size(); ++i) {
            const int nCode = kSiteDevices[i];
            const QStringList held = HeldDoorSettings(i);
            const QStringList stored = m_db->AdminColumn(
                QStringLiteral("SELECT CONCAT(OPEN_MODE, '/', REPEAT_ENTER) FROM ACM_DEV_DOOR WHERE DEVICE_CODE = %1 "
                               "AND DOOR_INDEX <> '-1' ORDER BY DOOR_CODE")
                    .arg(nCode));
            QStringList cached, copied;
            for (const DEVICE& device : OrvoClientTestAccess::Devices(client()))
                if (device.DEVICE_CODE == nCode)
                    for (const DEVICE_DOOR& door : device.doors)
                        cached << QStringLiteral("%1/%2").arg(door.OPEN_MODE).arg(door.REPEAT_ENTER);
            if (const DeviceOper* pOper = DeviceOperManager::Instance()->FindDevice(nCode)) {
                const QMap<QString, QString> copy = pOper->GetDeviceMap();
                for (int d = 0; d < 4; ++d)
                    copied << copy.value(DeviceMapKeys::doorOPENDOORTYPETYPEKeys[d]) + '/'
                                  + copy.value(DeviceMapKeys::doorREPEATENTERKeys[d]);
            }
            if (held != stored || held != cached || held != copied)
                return QStringLiteral("the doors of controller %1 (state/anti-passback) are %2 on the controller, %3 "
                                      "in the database, %4 in the window's cache, %5 in the manager's copy")
                    .arg(nCode)
                    .arg(WindowCaches::Listed(held), WindowCaches::Listed(stored), WindowCaches::Listed(cached),
                         WindowCaches::Listed(copied));
        }
        return QString();
    }

    // Once every task of the site's controllers has run and the window took
    // their answers: "" when every door agrees everywhere.
    QString SiteDoorsSettle()
    {
        const auto tasksRun = [] {
            for (const int nCode : kSiteDevices)
                if (const DeviceOper* pOper = DeviceOperManager::Instance()->FindDevice(nCode);
                    pOper && pOper->GetTaskCount() > 0)
                    return false;
            return true;
        };
        QString strDiff = QStringLiteral("the controllers' tasks did not end");
        QTest::qWaitFor([&] { return tasksRun() && Idle() && (strDiff = SiteDoorsDiffer()).isEmpty(); }, 20000);
        return strDiff;
    }

    // The door selection of the page: the doors of the controller whose bit
    // is set in nMask (door 0 when none is).
    static QString DoorSelection(int nCode, quint32 nMask)
    {
        QString strSelection;
        for (int d = 0; d < 4; ++d)
            if ((nMask & 0xF) == 0 ? d == 0 : (nMask & (1u << d)) != 0)
                strSelection += QString::number(nCode) + QString::number(d) + '=';
        return strSelection;
    }

    // The anti-passback editor of the main page: opened, the controller
    // chosen, a choice ("off", "first", "second", "both") ticked and written,
    // or the setting removed.
    QString PressPassbackEditor(int nCode, const QString& strChoice, bool bRemove)
    {
        RunInPage(View(), "IndexPassback.open()");
        const QString strItem = QStringLiteral("#passbackDevices .list-item[data-id=\"%1\"]").arg(nCode);
        if (!QTest::qWaitFor(
                [&] { return RunInPage(View(), QStringLiteral("!!document.querySelector('%1')").arg(strItem)).toBool(); },
                20000))
            return QStringLiteral("the anti-passback editor does not list controller %1").arg(nCode);
        RunInPage(View(), QStringLiteral("document.querySelector('%1').click()").arg(strItem));
        const QString strOption = QStringLiteral("#passbackOptions input[value=\"%1\"]").arg(strChoice);
        if (!QTest::qWaitFor(
                [&] {
                    return RunInPage(View(), QStringLiteral("!document.getElementById('passbackChoice').hidden && "
                                                            "!!document.querySelector('%1')")
                                                 .arg(strOption))
                        .toBool();
                },
                20000))
            return QStringLiteral("the anti-passback editor offers no choice %1").arg(strChoice);
        RunInPage(View(), QStringLiteral("document.querySelector('%1').checked = true; document.getElementById('%2').click()")
                              .arg(strOption, QLatin1String(bRemove ? "passbackRemove" : "passbackSave")));
        return QString();
    }

    // What the editor shows of the controller: its mark ("1" on), and the
    // choice still ticked in the open editor ("" when it was closed).
    QString PassbackMark(int nCode)
    {
        return RunInPage(View(), QStringLiteral("(function () { const b = document.querySelector('#passbackDevices "
                                                ".list-item[data-id=\"%1\"] .badge'); return b ? b.dataset.on : ''; })()")
                                     .arg(nCode))
            .toString();
    }
    QString PassbackChoiceKept()
    {
        return RunInPage(View(), "(function () { const r = document.querySelector('#passbackOptions input:checked');"
                                 " return document.getElementById('passbackPanel').hidden || !r ? '' : r.value; })()")
            .toString();
    }

    // The anti-passback each door of a four-door controller checks once a
    // choice of the editor took (as the controller switches them).
    static QStringList RouteChecks(const QString& strChoice)
    {
        const QString strOn = strChoice == "first" ? "1100" : strChoice == "second" ? "0011"
                              : strChoice == "both"  ? "1111"
                                                     : "0000";
        QStringList checks;
        for (const QChar c : strOn)
            checks << QString(c);
        return checks;
    }

    QString RunDoorStep(const Step& step)
    {
        // Doors need the emulated controllers of the site sequences.
        if (!m_pSite)
            return QString();
        const int nIndex = int(step.a % kSiteDevices.size());
        switch (step.kind) {
        case DoorControl:
            return DoorControlStep(nIndex, step.b, false);
        case WriteDuringDoorControl:
            return DoorControlStep(nIndex, step.b, true);
        case PassbackEditor:
            return PassbackEditorStep(nIndex, step.b);
        case WriteDoorConfig:
            return WriteDoorConfigStep(step.a, step.b);
        case DoorSettingRefused:
            return DoorSettingRefusedStep(nIndex, step);
        case OtherClientDoorStore:
            return DoorChangedElsewhereStep(nIndex, step.b, true);
        case ControllerChangedBehind:
            return DoorChangedElsewhereStep(nIndex, step.b, false);
        case HeldDoorReading:
            return HeldDoorReadingStep(nIndex, step.b);
        default:
            return QString();
        }
    }

    // "Always open", "always closed" or "normal" on some doors of a
    // controller; with bWriteAtOnce "write door configuration" (now and then
    // with the rights) pressed in the same turn, before the controller
    // answered: the write sends what the operator last set, so the doors keep it.
    QString DoorControlStep(int nIndex, quint32 b, bool bWriteAtOnce)
    {
        static const int kButtons[] = {13, 14, 15};
        static const int kStates[] = {2, 1, 0};
        const int nWhich = int((b >> 4) % 3);
        const int nCode = kSiteDevices[nIndex];
        client().OperationSelDevID(DoorSelection(nCode, b), kButtons[nWhich], false);
        if (bWriteAtOnce)
            client().OperationSelDevID(DoorSelection(nCode, 0xF), (b >> 6) & 1 ? 9 : 7, false);
        const QString strDiff = SiteDoorsSettle();
        if (!strDiff.isEmpty())
            return strDiff;
        const QStringList held = HeldDoorSettings(nIndex);
        for (int d = 0; d < 4; ++d)
            if (DoorSelection(nCode, b).contains(QString::number(nCode) + QString::number(d) + '=')
                && held[d].section('/', 0, 0).toInt() != kStates[nWhich])
                return QStringLiteral("door %1 of controller %2 is %3 after the button %4")
                    .arg(d)
                    .arg(nCode)
                    .arg(held[d])
                    .arg(kButtons[nWhich]);
        return QString();
    }

    // The anti-passback editor writes a choice (or removes the setting): one
    // answer, the doors check as the choice says, the editor's mark shows it.
    QString PassbackEditorStep(int nIndex, quint32 b)
    {
        static const char* const kChoices[] = {"off", "first", "second", "both"};
        const int nCode = kSiteDevices[nIndex];
        const bool bRemove = (b >> 2) % 4 == 3;
        const QString strChoice = QLatin1String(kChoices[b % 4]);
        const qsizetype nBoxes = m_prompts.boxes.size();
        QString strDiff = PressPassbackEditor(nCode, strChoice, bRemove);
        if (strDiff.isEmpty() && !QTest::qWaitFor([&] { return m_prompts.boxes.size() > nBoxes; }, 20000))
            strDiff = QStringLiteral("the editor's write was not answered");
        if (strDiff.isEmpty())
            strDiff = SiteDoorsSettle();
        const QStringList checks = RouteChecks(bRemove ? QStringLiteral("off") : strChoice);
        QStringList held;
        for (const QString& strDoor : HeldDoorSettings(nIndex))
            held << strDoor.section('/', 1);
        if (strDiff.isEmpty() && held != checks)
            strDiff = QStringLiteral("controller %1 checks %2 after the editor's %3")
                          .arg(nCode)
                          .arg(held.join(""), bRemove ? QStringLiteral("removal") : strChoice);
        const QString strMark = checks.contains("1") ? "1" : "0";
        if (strDiff.isEmpty() && !QTest::qWaitFor([&] { return PassbackMark(nCode) == strMark; }, 20000))
            strDiff = QStringLiteral("the editor marks controller %1 with %2, it checks %3")
                          .arg(nCode)
                          .arg(PassbackMark(nCode), held.join(""));
        if (strDiff.isEmpty() && m_prompts.boxes.size() != nBoxes + 1)
            strDiff = QStringLiteral("the editor's write told %1").arg(WindowCaches::Listed(m_prompts.texts().mid(nBoxes)));
        RunInPage(View(), "IndexPage.closePanel('passbackPanel')");
        return strDiff;
    }

    // A controller saved by its dialog: its doors built anew from the
    // dialog's page (which shows each door's state as the window holds it),
    // one of them renamed, or only its first nDoors doors (the others leave
    // it). The save writes its doors' configuration too.
    QString SaveControllerAsDialog(int nIndex, int nRenamed, size_t nDoors)
    {
        DEVICE edited = SiteDevice(nIndex);
        const DEVICE cached = client().GetDeviceByID(edited.DEVICE_CODE);
        for (size_t d = 0; d < edited.doors.size() && d < cached.doors.size(); ++d)
            edited.doors[d].OPEN_MODE = cached.doors[d].OPEN_MODE;
        edited.doors[size_t(nRenamed) % edited.doors.size()].DOOR_NAME += QStringLiteral(" (edited)");
        if (nDoors < edited.doors.size()) {
            edited.doors.resize(nDoors);
            edited.DEVICE_Type = int(nDoors);
        }
        // As the dialog does: from the controller as stored, and the window
        // takes it as stored after.
        CDataBase* pDb = CDataBase::GetInstance();
        DEVICE stored;
        if (pDb->ReadStoredDevice(edited.DEVICE_CODE, &stored) != CDataBase::RowRead::Read)
            return QStringLiteral("the controller to edit was not read: ") + pDb->GetLastError();
        edited.nRowVersion = stored.nRowVersion;
        if (!pDb->ModifyDevice(edited))
            return QStringLiteral("the controller's edit was refused: ") + pDb->GetLastError();
        if (pDb->ReadStoredDevice(edited.DEVICE_CODE, &stored) != CDataBase::RowRead::Read)
            return QStringLiteral("the edited controller was not read: ") + pDb->GetLastError();
        client().ModifyDevice(false, stored);
        return QString();
    }

    // "Write door configuration" (now and then with the rights) on some doors
    // of one controller or on every door of both; now and then a controller
    // saved by its dialog first, with a door renamed, or with two doors and
    // then with four again (two doors leave it and come back).
    QString WriteDoorConfigStep(quint32 a, quint32 b)
    {
        if ((a >> 5) % 3 == 0) {
            const int nIndex = int(a % kSiteDevices.size());
            QString strDiff;
            if ((b >> 8) % 2 == 1)
                strDiff = SaveControllerAsDialog(nIndex, int(b % 2), 2);
            if (strDiff.isEmpty())
                strDiff = SaveControllerAsDialog(nIndex, int(b % 4), 4);
            if (!strDiff.isEmpty())
                return strDiff;
        }
        const int nWhich = int((a >> 3) % 3);
        QString strSelection;
        for (int i = 0; i < kSiteDevices.size(); ++i)
            if (nWhich == 2 || nWhich == i)
                strSelection += DoorSelection(kSiteDevices[i], nWhich == 2 ? 0xF : b);
        client().OperationSelDevID(strSelection, (b >> 4) & 1 ? 9 : 7, (b >> 5) & 1);
        return SiteDoorsSettle();
    }

    // A door setting refused: by the database (a trigger refusing every door
    // row, or one of its statements failed through the fault switch) or by
    // the controller. The door control or the editor's write changes nothing
    // anywhere (a failed statement may also have been run again and taken),
    // says so once (the controller's refusal of a door control shows on the
    // page's list only), and the editor stays open with its choice.
    QString DoorSettingRefusedStep(int nIndex, const Step& step)
    {
        const int nCode = kSiteDevices[nIndex];
        const int nHow = int(step.b % 3);
        const bool bEditor = (step.b >> 2) & 1;
        const QStringList before = HeldDoorSettings(nIndex);
        const qsizetype nBoxes = m_prompts.boxes.size();
        CDataBase* pDb = CDataBase::GetInstance();
        if (nHow == 0)
            m_db->AdminExec("CREATE TRIGGER refuse_door_settings BEFORE UPDATE ON ACM_DEV_DOOR FOR EACH ROW "
                            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'doors locked by the checker'");
        else if (nHow == 1)
            pDb->ArmStatementFault(1 + int(step.a % 3), step.Fault());
        else if (!m_pSite->Command(EmulatorCommand("failOps", nIndex, {{"ops", QJsonArray{"setConfig"}}}))
                      .value("ok")
                      .toBool(true))
            return QStringLiteral("the emulator did not take the refusal");
        const auto undo = qScopeGuard([&] {
            m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_door_settings");
            pDb->DisarmStatementFault();
            m_pSite->Command(EmulatorCommand("failOps", nIndex, {{"ops", QJsonArray()}}));
        });
        // A setting other than the one the doors have.
        const bool bAnyChecks = std::any_of(before.begin(), before.end(), [](const QString& strDoor) {
            return strDoor.endsWith("/1");
        });
        const QString strChoice = bAnyChecks ? QStringLiteral("off") : QStringLiteral("both");
        const int nDoor = int((step.b >> 3) % 4);
        const bool bClosed = before[nDoor].startsWith("1/");
        QString strDiff;
        if (bEditor) {
            strDiff = PressPassbackEditor(nCode, strChoice, false);
            if (strDiff.isEmpty() && !QTest::qWaitFor([&] { return m_prompts.boxes.size() > nBoxes; }, 20000))
                strDiff = QStringLiteral("the editor's write was not answered");
        } else {
            client().OperationSelDevID(DoorSelection(nCode, 1u << nDoor | (step.b >> 5)), bClosed ? 15 : 14, false);
        }
        if (strDiff.isEmpty())
            strDiff = SiteDoorsSettle();
        const QStringList after = HeldDoorSettings(nIndex);
        const qsizetype nTold = m_prompts.boxes.size() - nBoxes;
        if (strDiff.isEmpty() && nHow != 1 && after != before)
            strDiff = QStringLiteral("controller %1's doors went from %2 to %3 though refused")
                          .arg(nCode)
                          .arg(WindowCaches::Listed(before), WindowCaches::Listed(after));
        const qsizetype nMustTell = bEditor || nHow == 0 ? 1 : 0;
        if (strDiff.isEmpty() && (nHow == 1 ? nTold > 1 : nTold != nMustTell))
            strDiff = QStringLiteral("the refusal was told %1 times: %2").arg(nTold).arg(
                WindowCaches::Listed(m_prompts.texts().mid(nBoxes)));
        if (strDiff.isEmpty() && bEditor && PassbackChoiceKept() != strChoice)
            strDiff = QStringLiteral("the editor kept %1 of the choice %2").arg(PassbackChoiceKept(), strChoice);
        if (bEditor)
            RunInPage(View(), "IndexPage.closePanel('passbackPanel')");
        return strDiff;
    }

    // A door set on the controller by other means: by another client, which
    // stored it, and then this window's "write door configuration" of the
    // controller; or behind every client's back, and then read at the
    // controller's next login (its connection dropped). Either way the door
    // keeps it and every place holds it.
    QString DoorChangedElsewhereStep(int nIndex, quint32 b, bool bStored)
    {
        const int nCode = kSiteDevices[nIndex];
        const int nDoor = int(b % 4);
        const int nState = int((b >> 2) % 3);
        const int nChecks = int((b >> 4) & 1);
        if (!SetControllerConfig(*m_pSite, nIndex, "AccessControl", nDoor,
                                 {{"doorState", nState}, {"repeatEnterAlarm", nChecks}}))
            return QStringLiteral("the controller's door was not set");
        if (bStored) {
            const QString strError = StoreDoorElsewhere(nCode, nDoor, nState, nChecks);
            if (!strError.isEmpty())
                return strError;
            client().OperationSelDevID(DoorSelection(nCode, 0xF), 7, false);
        } else if (!m_pSite->Command(EmulatorCommand("drop", nIndex)).value("ok").toBool(true)) {
            return QStringLiteral("the emulator did not drop the connection");
        }
        return DoorSettlesAt(nIndex, nDoor, nState, nChecks);
    }

    // Another client's store of a door's state and anti-passback: "" once stored.
    QString StoreDoorElsewhere(int nCode, int nDoor, int nState, int nChecks)
    {
        return m_db->AdminExec(
            QStringLiteral("UPDATE ACM_DEV_DOOR SET OPEN_MODE = %1, REPEAT_ENTER = %2 WHERE DEVICE_CODE = %3 AND "
                           "DOOR_CODE = %4")
                .arg(nState)
                .arg(nChecks)
                .arg(nCode)
                .arg(nDoor));
    }

    // Once the site settled (SiteDoorsSettle): "" when the door has the state
    // and anti-passback it was given.
    QString DoorSettlesAt(int nIndex, int nDoor, int nState, int nChecks)
    {
        const QString strDiff = SiteDoorsSettle();
        if (!strDiff.isEmpty())
            return strDiff;
        const QString strHeld = HeldDoorSettings(nIndex).value(nDoor);
        if (strHeld != QStringLiteral("%1/%2").arg(nState).arg(nChecks))
            return QStringLiteral("door %1 of controller %2 went from %3/%4 to %5")
                .arg(nDoor)
                .arg(kSiteDevices[nIndex])
                .arg(nState)
                .arg(nChecks)
                .arg(strHeld);
        return QString();
    }

    // A login's reading of one door (not the first) is held by the controller
    // (its connection dropped, the login made again); meanwhile another
    // client stores a new setting of the door, which it has not written to
    // the controller yet, and this window's "write door configuration" of the
    // controller takes the store and is queued behind the login. The write's
    // first door is held in turn until the window has taken every result of
    // the login, so the write reads what to send of the door after them. The
    // reading is older than the write: the write sends what is stored, and
    // the door keeps the other client's setting everywhere.
    QString HeldDoorReadingStep(int nIndex, quint32 b)
    {
        const int nCode = kSiteDevices[nIndex];
        const int nDoor = 1 + int(b % 3);
        const int nState = int((b >> 2) % 3);
        // The other of the door's anti-passback, which every login reads.
        const int nChecks = HeldDoorSettings(nIndex).value(nDoor).endsWith("/1") ? 0 : 1;
        {
            HeldRequests held(*m_pSite, nIndex,
                              {{"getConfig", "AccessControl", nDoor}, {"setConfig", "AccessControl", 0}});
            if (!held.Taken())
                return QStringLiteral("the emulator did not take the holds");
            if (!m_pSite->Command(EmulatorCommand("drop", nIndex)).value("ok").toBool(true))
                return QStringLiteral("the emulator did not drop the connection");
            if (!QTest::qWaitFor([&] { return held.Count() > 0; }, 20000))
                return QStringLiteral("no login read door %1 of controller %2").arg(nDoor).arg(nCode);
            ++m_nHeldReadingSteps;
            const QString strError = StoreDoorElsewhere(nCode, nDoor, nState, nChecks);
            if (!strError.isEmpty())
                return strError;
            client().OperationSelDevID(DoorSelection(nCode, 0xF), 7, false);
            held.Release();
            // The write reached its first door: the login ended before it,
            // its results on their way to the window.
            if (!QTest::qWaitFor([&] { return held.Count() > 0; }, 20000))
                return QStringLiteral("the write did not reach door 0 of controller %1").arg(nCode);
            ++m_nHeldReadingsBeforeWrite;
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            if (!QTest::qWaitFor([&] { return OrvoClientTestAccess::LoginResultsHeld(client()) == 0; }, 20000))
                return QStringLiteral("the login's results were not taken");
        }
        return DoorSettlesAt(nIndex, nDoor, nState, nChecks);
    }

    // --- Time-group and holiday slots ---------------------------------------------

    // As the editor stores a new time group or holiday (the database gives
    // it the lowest free slot) and hands it to the window.
    QString AddScheduleAsEditor(bool bHoliday, quint32 n)
    {
        CDataBase* pDb = CDataBase::GetInstance();
        const QString strName = QStringLiteral("%1 %2").arg(bHoliday ? "Holiday" : "Group").arg(n % 97);
        CDataBase::SlotStore stored;
        if (bHoliday) {
            HOLIDAY holiday;
            holiday.HOLIDAY_NAME = strName;
            holiday.START_DATE = QDate(2026, 1 + int(n % 12), 1 + int(n / 12 % 20));
            holiday.END_DATE = holiday.START_DATE.addDays(n / 7 % 4);
            stored = pDb->SaveEditedHoliday(&holiday, true);
            if (stored == CDataBase::SlotStore::Stored)
                client().AddHolidayRecord(holiday, true);
        } else {
            TIME_GROUP group;
            group.GROUP_NAME = strName;
            group.MEMO = QStringLiteral("memo ") + strName;
            stored = pDb->SaveEditedTimeGroup(&group, true);
            if (stored == CDataBase::SlotStore::Stored)
                client().AddTimeGroupRecord(group, true);
        }
        return stored == CDataBase::SlotStore::Stored
                   ? QString()
                   : QStringLiteral("the new %1 was not stored: %2").arg(strName, pDb->GetLastError());
    }

    // The slots the window lists, lowest first.
    QList<int> ListedSlots(bool bHoliday)
    {
        QList<int> numbers;
        if (bHoliday) {
            for (const HOLIDAY& holiday : OrvoClientTestAccess::Holidays(client()))
                numbers << holiday.HOLIDAY_NUMBNER;
        } else {
            for (const TIME_GROUP& group : OrvoClientTestAccess::TimeGroups(client()))
                numbers << group.GROUP_NUMBNER;
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

    // A time group or holiday this window lists is freed by another client
    // (the window is not told), then the editor stores a new one, which the
    // database gives the lowest free slot: the one freed, when no lower one
    // is free. The window then lists the new entry in place of the stale one.
    QString FreeSlotElsewhere(const Step& step)
    {
        CDataBase* pDb = CDataBase::GetInstance();
        const bool bHoliday = step.b % 2;
        if (ListedSlots(bHoliday).isEmpty())
            if (const QString strError = AddScheduleAsEditor(bHoliday, step.a); !strError.isEmpty())
                return strError;
        const int nFreed = ListedSlots(bHoliday).first();
        if (!(bHoliday ? pDb->DeleteHoliday(nFreed) : pDb->DeleteTimeGroup(nFreed)))
            return QStringLiteral("the other client's delete: ") + pDb->GetLastError();
        return AddScheduleAsEditor(bHoliday, step.a + 1);
    }

    // Another client deletes a time group or holiday this window lists and
    // gives its slot to one of its own; the window, not told, deletes its
    // stale entry. The other client's entry must stay, in the database and
    // (read again) in the window, and the operator is told once that another
    // operator changed or deleted it and nothing was deleted.
    QString DeleteStaleSlot(const Step& step)
    {
        CDataBase* pDb = CDataBase::GetInstance();
        const bool bHoliday = step.b % 2;
        if (ListedSlots(bHoliday).isEmpty())
            if (const QString strError = AddScheduleAsEditor(bHoliday, step.a); !strError.isEmpty())
                return strError;
        const QList<int> listed = ListedSlots(bHoliday);
        const int nSlot = listed[int(step.a % quint32(listed.size()))];
        const QString strOthers = QStringLiteral("Night shift %1").arg(step.a % 89);
        bool bGiven = false;
        if (bHoliday) {
            HOLIDAY holiday;
            holiday.HOLIDAY_NUMBNER = nSlot;
            holiday.HOLIDAY_NAME = strOthers;
            holiday.START_DATE = QDate(2026, 12, 24);
            holiday.END_DATE = holiday.START_DATE.addDays(2);
            bGiven = pDb->DeleteHoliday(nSlot) && pDb->ModifyHoliday(holiday);
        } else {
            TIME_GROUP group;
            group.GROUP_NUMBNER = nSlot;
            group.GROUP_NAME = strOthers;
            bGiven = pDb->DeleteTimeGroup(nSlot) && pDb->ModifyTimeGroup(group);
        }
        if (!bGiven)
            return QStringLiteral("the other client's delete and store: ") + pDb->GetLastError();
        const int nBoxes = int(m_prompts.boxes.size());
        const bool bDown = (step.b / 2) % 2;
        if (bHoliday)
            client().OnDeleteHoliday(nSlot, bDown);
        else
            client().OnDeleteTimeGroup(nSlot, bDown);
        if (!AwaitIdle())
            return QStringLiteral("the delete did not end");
        QString strStored;
        if (bHoliday) {
            HOLIDAY holiday;
            pDb->GetHoliday(nSlot, &holiday);
            strStored = holiday.HOLIDAY_NAME;
        } else {
            TIME_GROUP group;
            pDb->GetTimeGroup(nSlot, &group);
            strStored = group.GROUP_NAME;
        }
        if (strStored != strOthers)
            return QStringLiteral("the stale delete of slot %1 freed the other client's \"%2\" (the slot holds \"%3\")")
                .arg(nSlot)
                .arg(strOthers, strStored);
        const QStringList told = m_prompts.texts().mid(nBoxes);
        const char* pChanged = bHoliday ? "Another operator changed or deleted this holiday after the list showed it. "
                                          "Nothing was deleted; the list shows the holiday as it is stored now."
                                        : "Another operator changed or deleted this time group after the list showed "
                                          "it. Nothing was deleted; the list shows the time group as it is stored now.";
        if (told.size() != 1 || !told.first().contains(Tr(pChanged)))
            return QStringLiteral("the refused delete of slot %1 was told as: %2")
                .arg(nSlot)
                .arg(WindowCaches::Listed(told));
        return QString();
    }

    // --- Operations started over a running one ------------------------------------

    // The upgrades the site's controllers took so far, in all.
    int Upgrades()
    {
        int nUpgrades = 0;
        for (int i = 0; i < kSiteDevices.size(); ++i)
            nUpgrades += m_pSite->Dump(i).value("upgrades").toInt();
        return nUpgrades;
    }

    // The firmware upgrade of a site controller as the page asks for it.
    void PressUpgrade(int nIndex)
    {
        const QString strFile = m_dir.filePath(QStringLiteral("firmware.bin"));
        QFile file(strFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray(3000, 'f'));
        file.close();
        m_prompts.openFileAnswers = {strFile};
        OrvoClientTestAccess::OperIds(client()) = {QString::number(kSiteDevices[nIndex])};
        client().OnStartOper(9);
    }

    // The upgrade steers the controllers' batches itself: pressed while a
    // download, a person's delete or a drawing runs (now and then Cancel
    // after it), it is refused once and upgrades nothing, and what ran ends
    // as it would have. Or an upgrade runs and a person's delete is pressed
    // meanwhile: the delete waits for it and goes on after it.
    QString RunUpgradeDuring(const Step& step)
    {
        const int nVariant = int(step.b % 4);
        const int nIndex = int(step.a % kSiteDevices.size());
        const QString strId = RightHolder(step.a);
        const QString strBusy = Tr("Another operation is still running. Try again when it has finished.");
        const int nBoxes = int(m_prompts.boxes.size());
        const int nUpgrades = Upgrades();
        bool bPressed = false;
        const auto start = [&] {
            switch (nVariant) {
            case 0:
                client().StartDownloadAllRights();
                break;
            case 1:
                if (!strId.isEmpty())
                    PressDelete(strId, step.b & 8);
                break;
            case 2:
                OrvoClientTestAccess::OperIds(client()) = {QString::number(kSiteDevices[nIndex])};
                client().OnBtnClickDrawRight();
                break;
            default:
                PressUpgrade(nIndex);
                break;
            }
        };
        const auto when = [this, nVariant] {
            const int nState = OrvoClientTestAccess::DevOperState(client());
            return nVariant == 3 ? nState == 2 : nState != 0;
        };
        const auto press = [&] {
            bPressed = true;
            if (nVariant == 3) {
                if (!strId.isEmpty())
                    PressDelete(strId, step.b & 8);
                return;
            }
            PressUpgrade(int(step.b / 4 % kSiteDevices.size()));
        };
        const QString strDiff = PressWhileItRuns(start, when, press, step.b & 16);
        m_prompts.openFileAnswers.clear();
        ++m_nStartSteps;
        m_nStartsMet += bPressed ? 1 : 0;
        if (!strDiff.isEmpty())
            return strDiff;
        const QStringList told = m_prompts.texts().mid(nBoxes);
        if (nVariant == 3) {
            if (Upgrades() != nUpgrades + 1)
                return QStringLiteral("the upgrade with a delete meanwhile upgraded %1 controllers (told: %2)")
                    .arg(Upgrades() - nUpgrades)
                    .arg(WindowCaches::Listed(told));
        } else if (bPressed) {
            if (told.count(strBusy) != 1 || Upgrades() != nUpgrades)
                return QStringLiteral("the upgrade pressed while an operation ran upgraded %1 controllers and was "
                                      "refused %2 times (told: %3)")
                    .arg(Upgrades() - nUpgrades)
                    .arg(told.count(strBusy))
                    .arg(WindowCaches::Listed(told));
        }
        return ControllersHoldGrants(true);
    }

    // A job starts while an import's notice is open (as a schedule store
    // does at an upload's end): the import of persons, rights or controllers
    // is refused and said once, stores nothing of its file, and the job runs
    // to its end.
    QString RunImportDuringJob(const Step& step)
    {
        enum What { Persons, Rights, Controllers };
        const What what = What(step.a % 3);
        const bool bRights = what == Rights;
        const QStringList rightsBefore = GrantedRights();
        const QStringList personsBefore = StoredIds();
        // The stored controllers and areas.
        const auto site = [this] {
            return m_db->AdminColumn("SELECT CONCAT(DEVICE_CODE, '@', DEVICE_IP) FROM ACM_DEV_CONTROL ORDER BY DEVICE_CODE")
                   + m_db->AdminColumn("SELECT FULL_NAME FROM ACM_AREAR ORDER BY FULL_NAME");
        };
        const QStringList siteBefore = site();
        const QString strBusy = Tr("Another operation is still running. Try again when it has finished.");
        const QString strPerson = OtherPerson(step.b);
        QList<QStringList> rows;
        if (bRights) {
            // The header as the right export writes it, and every door of
            // controller 2 at any time for a stored person.
            rows << QStringList{Tr("Staff Number"), Tr("Staff Name"), Tr("Door"), QString(), Tr("DeviceID")};
            if (!strPerson.isEmpty())
                rows << QStringList{strPerson, QString(), QStringLiteral(":Hall"), QString(), QStringLiteral("2")};
        } else if (what == Controllers) {
            // A controller nobody has, with an area of its own.
            const int nId = 40 + int(step.b % 20);
            rows << QStringList{Tr("DeviceID"), Tr("DeviceIP"), Tr("DeviceType"), "Areas", "Doors"};
            rows << QStringList{QString::number(nId), QStringLiteral("127.252.%1.%2").arg(step.b % 200).arg(nId), "2",
                                QStringLiteral("Imported %1\\Hall;").arg(nId), QStringLiteral("Door %1").arg(nId)};
        } else {
            rows << QStringList{Tr("Staff Number"), Tr("Staff Name"), Tr("Card Number"), "Dept"};
            rows << QStringList{QStringLiteral("J%1").arg(step.b % 20), kNames[step.a % kNames.size()],
                                CardOf(step.b, step.a), QString()};
        }
        const QString strFile = WriteFile(rows);
        const QString strExport = m_dir.filePath(QStringLiteral("meanwhile%1.txt").arg(++m_nFiles));
        const QByteArray notice = bRights                ? "Please notice: this function only import valid right data"
                                  : what == Controllers ? "Please notice: this function only import valid Device data"
                                                        : "Please notice: this function only import valid Staff data";
        const int nBoxes = int(m_prompts.boxes.size());
        bool bJob = false;
        m_prompts.onMessage = [&](const QString& strText) {
            if (bJob || strText != Tr(notice.constData()))
                return;
            bJob = true;
            // The right list exported, on a job of its own.
            m_prompts.saveFileAnswers = {strExport};
            client().OnStartOper(1003);
        };
        m_prompts.openFileAnswers = {strFile};
        if (bRights)
            client().OnImportRight();
        else if (what == Controllers)
            client().OnImportDevice();
        else
            client().OnImportStaff();
        m_prompts.onMessage = nullptr;
        const bool bEnded = AwaitIdle();
        m_prompts.openFileAnswers.clear();
        m_prompts.saveFileAnswers.clear();
        ++m_nStartSteps;
        m_nStartsMet += bJob ? 1 : 0;
        if (!bEnded)
            return QStringLiteral("the job or the import did not end");
        const QStringList told = m_prompts.texts().mid(nBoxes);
        if (!bJob)
            return QStringLiteral("the import asked no notice (told: %1)").arg(WindowCaches::Listed(told));
        if (told.count(strBusy) != 1)
            return QStringLiteral("the import refused while a job ran was told %1 times (told: %2)")
                .arg(told.count(strBusy))
                .arg(WindowCaches::Listed(told));
        if (!QFile::exists(strExport))
            return QStringLiteral("the job started meanwhile wrote no file");
        if (GrantedRights() != rightsBefore || StoredIds() != personsBefore)
            return QStringLiteral("the refused import changed the rights or the persons");
        if (site() != siteBefore)
            return QStringLiteral("the refused import changed the controllers or the areas");
        return ControllersHoldGrants(true);
    }

    // One step through the page and the window's slots; "" when what the
    // step itself promises held (the caches are compared after it).
    QString Run(const Step& step)
    {
        CDataBase* pDb = CDataBase::GetInstance();
        // The right list's refreshes of every other step copy the cached
        // persons a person a slice, the loop turning between slices, so that
        // the step's operations fall inside the copy as well as the read.
        if (step.a & 0x100)
            OrvoClientTestAccess::SetRightCopySlice(client(), 1, 0);
        else
            OrvoClientTestAccess::SetRightCopySlice(client(), 256, 5);
        switch (step.kind) {
        case AddPerson: {
            // As the person dialog saves a new person.
            STAFF staff = Person(QStringLiteral("W%1").arg(step.a % 40), kNames[step.b % kNames.size()],
                                 CardOf(step.a, step.b));
            if (!client().StaffRecordRefusal(staff, true, QString()).isEmpty())
                return QString();
            if (pDb->AddStaff(staff, QString(), {}, true))
                client().AddStaffRecord(staff, true, true, 0);
            return QString();
        }
        case ReplaceCard: {
            // As the card loss dialog gives a person a new card.
            const std::vector<STAFF> persons = Stored();
            if (persons.empty())
                return QString();
            const STAFF* pCached = client().FindStaff(persons[step.a % persons.size()].OWNER_CODE, QString(),
                                                      QString());
            if (!pCached)
                return QStringLiteral("a stored person is not in the cache");
            STAFF changed = *pCached;
            changed.CARD_NUMBER = CardOf(step.b, step.a);
            if (!client().StaffRecordRefusal(changed, false, QString()).isEmpty())
                return QString();
            if (pDb->ModifyStaff(changed, false, QString(), QString()))
                client().ModifyStaffRecord(changed, QString());
            return QString();
        }
        case BatchEditEscape:
        case BatchEditClose:
        case BatchEditOk:
            return BatchEdit(Tick(step.a), step.kind, step.b);
        case DeleteTicked: {
            const QStringList before = StoredIds();
            const QStringList ticked = Tick(step.a);
            if (ticked.isEmpty())
                return QString();
            Click("#staffDeleteSelected");
            QStringList expected = before;
            for (const QString& strId : ticked)
                expected.removeAll(strId);
            QTest::qWaitFor([&] { return OrvoClientTestAccess::OperIds(client()).isEmpty() && StoredIds() == expected; },
                            20000);
            if (StoredIds() != expected)
                return QStringLiteral("the delete of %1 left %2").arg(WindowCaches::Listed(ticked),
                                                                      WindowCaches::Listed(StoredIds()));
            return QString();
        }
        case ImportWithReload: {
            // Three rows; the customer sync reads the persons again while the
            // import's thread waits after its first row, and now and then a
            // person is saved meanwhile with the card of a later row.
            QList<QStringList> rows{{Tr("Staff Number"), Tr("Staff Name"), Tr("Card Number"), "Dept"}};
            QStringList cards;
            for (quint32 i = 0; i < 3; ++i) {
                cards << CardOf(step.a + i, step.b + i);
                rows << QStringList{QStringLiteral("M%1").arg((step.a + i) % 30), kNames[(step.b + i) % kNames.size()],
                                    cards.last(), i == 1 ? QStringLiteral("Site\\Unit %1").arg(step.b % 3) : QString()};
            }
            JobWatch watch(client(), 1);
            ImportFromPage(WriteFile(rows));
            if (!QTest::qWaitFor([&] { return watch.Held(); }, 20000))
                return QStringLiteral("the import did not start");
            if (step.b % 2) {
                STAFF staff = Person(QStringLiteral("V%1").arg(step.a % 20), "Saved meanwhile", cards[2]);
                if (client().StaffRecordRefusal(staff, true, QString()).isEmpty()
                    && pDb->AddStaff(staff, QString(), {}, true))
                    client().AddStaffRecord(staff, true, true, 0);
            }
            OrvoClientTestAccess::ReloadPersonsAsSync(client());
            watch.Release();
            if (!QTest::qWaitFor([&] { return !client().IsJobRunning(); }, 20000))
                return QStringLiteral("the import did not end");
            return QString();
        }
        case SyncReload:
            OrvoClientTestAccess::ReloadPersonsAsSync(client());
            return QString();
        case EditDuringReload: {
            // The reload's thread is held once it has read, so that the
            // operation lands between its read and the window taking it in:
            // the operation is neither lost nor undone by what was read.
            static const QList<Kind> kDuring{AddPerson,   ReplaceCard, DeleteTicked, BatchEditOk,
                                             BatchEditEscape, TreeSave, RightCommits};
            JobWatch watch(client(), 1, &OrvoClient::StaffReloadStartingSignal);
            OrvoClientTestAccess::ReloadPersons(client());
            if (!QTest::qWaitFor([&] { return watch.Held(); }, 20000))
                return QStringLiteral("the person reload did not read");
            const QString strDiff = Run({kDuring[int(step.a % kDuring.size())], step.b, step.a});
            watch.Release();
            if (!AwaitIdle())
                return QStringLiteral("the person reload did not end");
            return strDiff;
        }
        case ExportImport: {
            // The whole list out to a file, some persons deleted, the file in
            // again: the deleted come back as they were, the others are
            // refused as repeats.
            const std::vector<STAFF> before = Stored();
            SetTicks({});
            const QString strPath = m_dir.filePath(QStringLiteral("export%1.txt").arg(++m_nFiles));
            m_prompts.saveFileAnswers = {strPath};
            Click("#staffExport");
            if (!QTest::qWaitFor([&] { return QFile::exists(strPath) && !client().IsJobRunning(); }, 20000))
                return QStringLiteral("the export wrote no file");
            const QString strDiff = Run({DeleteTicked, step.a, 0});
            if (!strDiff.isEmpty())
                return strDiff;
            const QStringList kept = StoredIds();
            ImportFromPage(strPath);
            QTest::qWaitFor([&] { return !client().IsJobRunning() && int(Stored().size()) == int(before.size()); },
                            20000);
            const std::vector<STAFF> after = Stored();
            QStringList was, is;
            // A list file holds a tab or line break of a cell as a space.
            const auto asFileHolds = [](QString strText) {
                for (QChar& c : strText)
                    if (c == '\t' || c == '\n' || c == '\r')
                        c = ' ';
                return strText;
            };
            for (const STAFF& staff : before)
                was << QStringList{staff.OWNER_CODE,
                                   kept.contains(staff.OWNER_CODE) ? staff.OWNER_Name : asFileHolds(staff.OWNER_Name),
                                   staff.CARD_NUMBER,
                                   staff.DEPT_FULL_NAME}
                           .join("/");
            for (const STAFF& staff : after)
                is << QStringList{staff.OWNER_CODE, staff.OWNER_Name, staff.CARD_NUMBER, staff.DEPT_FULL_NAME}.join("/");
            if (was != is)
                return QStringLiteral("the list came back from its file as %1, it was %2")
                    .arg(WindowCaches::Listed(is), WindowCaches::Listed(was));
            return QString();
        }
        case TreeSave: {
            // The department dialog saves the tree with its top nodes renamed:
            // to a new name or, now and then, two swapping their names; now
            // and then with the persons refusing the
            // change (a trigger of the test), which must leave everything as
            // it was.
            std::vector<DEPARTMENT> departments;
            pDb->GetAllDepartment(&departments);
            // Now and then two top nodes swap their names in the one save.
            const QMap<QString, QString> renamed =
                TopRenames(departments, step.a, step.b % 3 == 1, QStringLiteral("Unit %1").arg(step.b % 7));
            if (renamed.isEmpty())
                return QString();
            const bool bRefused = step.b % 5 == 0;
            if (bRefused)
                m_db->AdminExec("CREATE TRIGGER refuse_checker BEFORE UPDATE ON ACM_owner FOR EACH ROW "
                                "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'persons locked by the checker'");
            QVariantList names, ids;
            for (const DEPARTMENT& dept : departments) {
                QString strFull = dept.FULL_NAME;
                const QString strFirst = strFull.section('\\', 0, 0);
                if (renamed.contains(strFirst))
                    strFull = renamed.value(strFirst) + strFull.mid(strFirst.size());
                names << strFull;
                ids << dept.DEPT_NAME;
            }
            const std::vector<STAFF> before = Stored();
            client().GetDepartmentManagerDlg()->OnBtnDeptOk(names, ids, ids, QString::number(names.size()), QString());
            const bool bPersonsIn = std::any_of(before.begin(), before.end(), [&](const STAFF& staff) {
                return renamed.contains(staff.DEPT_FULL_NAME.section('\\', 0, 0));
            });
            std::vector<DEPARTMENT> saved;
            pDb->GetAllDepartment(&saved);
            QStringList expectedNames, savedNames;
            for (const QVariant& name : names)
                expectedNames << name.toString();
            for (const DEPARTMENT& dept : saved)
                savedNames << dept.FULL_NAME;
            expectedNames.sort();
            savedNames.sort();
            if (!bRefused && savedNames == expectedNames && expectedNames.removeDuplicates() == 0) {
                // Stored as asked, every node's name once: each person is
                // where its own department went, whatever the order of the
                // renames.
                QStringList was, is;
                for (const STAFF& staff : before) {
                    const QString strFirst = staff.DEPT_FULL_NAME.section('\\', 0, 0);
                    QString strFull = staff.DEPT_FULL_NAME;
                    if (!strFull.isEmpty() && renamed.contains(strFirst))
                        strFull = renamed.value(strFirst) + strFull.mid(strFirst.size());
                    was << staff.OWNER_CODE + QLatin1Char('/') + strFull;
                }
                for (const STAFF& staff : Stored())
                    is << staff.OWNER_CODE + QLatin1Char('/') + staff.DEPT_FULL_NAME;
                if (was != is)
                    return QStringLiteral("the tree save left the persons in %1, their departments went to %2")
                        .arg(WindowCaches::Listed(is), WindowCaches::Listed(was));
            }
            if (bRefused) {
                m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_checker");
                if (!bPersonsIn)
                    return QString();
                std::vector<DEPARTMENT> after;
                pDb->GetAllDepartment(&after);
                return SameTree("department", departments, after);
            }
            return QString();
        }
        case DeleteThenBatchEdit: {
            // The delete of the ticked rows starts; while it waits for its
            // download the operator ticks other rows and presses the batch
            // edit: the delete takes exactly its rows, the edit exactly the
            // rows ticked when it was pressed.
            const QStringList before = StoredIds();
            const QStringList deleted = Tick(step.a);
            if (deleted.isEmpty())
                return QString();
            QStringList others;
            const QList<WindowCaches::ShownPerson> shown = WindowCaches::ShownPersons(View());
            for (int i = 0; i < shown.size(); ++i)
                if ((step.b & (1u << (i % 32))) && !deleted.contains(shown[i].strId))
                    others << shown[i].strId;
            // Inside the delete's wait: the edit pressed and its dialog open
            // before the delete goes on.
            QStringList pressed;
            bool bPressed = others.isEmpty();
            QTimer operatorMeanwhile;
            connect(&operatorMeanwhile, &QTimer::timeout, this, [&] {
                if (bPressed || OrvoClientTestAccess::DevOperState(client()) == 0)
                    return;
                bPressed = true;
                pressed = PressBatchEdit(others, 0);
                QTest::qWaitFor([&] { return OpenBatchEdit() != nullptr; }, 20000);
            });
            operatorMeanwhile.start(0);
            Click("#staffDeleteSelected");
            QStringList expected = before;
            for (const QString& strId : deleted)
                expected.removeAll(strId);
            QTest::qWaitFor([&] { return StoredIds() == expected; }, 20000);
            operatorMeanwhile.stop();
            if (StoredIds() != expected)
                return QStringLiteral("the delete of %1 left %2").arg(WindowCaches::Listed(deleted),
                                                                      WindowCaches::Listed(StoredIds()));
            if (others.isEmpty())
                return QString();
            // The delete did not wait: the edit is pressed after it.
            if (!bPressed)
                pressed = PressBatchEdit(others, 0);
            return FinishBatchEdit(pressed, step.b % 2 ? BatchEditOk : BatchEditEscape, step.b);
        }
        case DeleteDuringImport:
        case BatchOkDuringImport:
        case ExportDuringImport: {
            // A person import waits after its first row while the operator
            // presses another operation: it runs beside the import or is
            // refused with a word, and the import's persons still arrive.
            QList<QStringList> rows{{Tr("Staff Number"), Tr("Staff Name"), Tr("Card Number"), "Dept"}};
            for (quint32 i = 0; i < 3; ++i)
                rows << QStringList{QStringLiteral("K%1").arg((step.a + i) % 30), kNames[(step.b + i) % kNames.size()],
                                    Card(step.a * 31u + i), QString()};
            const QStringList before = StoredIds();
            JobWatch watch(client(), 1);
            ImportFromPage(WriteFile(rows));
            if (!QTest::qWaitFor([&] { return watch.Held(); }, 20000))
                return QStringLiteral("the import did not start");
            QStringList ticked;
            QString strDiff;
            const int nBoxes = int(m_prompts.boxes.size());
            QString strExport;
            const QString strBusy = Tr("Another operation is still running. Try again when it has finished.");
            const auto told = [&] { return m_prompts.texts().mid(nBoxes).contains(strBusy); };
            if (step.kind == DeleteDuringImport) {
                ticked = Tick(step.b);
                if (!ticked.isEmpty())
                    Click("#staffDeleteSelected");
                // Done, or refused with a word.
                QTest::qWaitFor([&] {
                    const QStringList now = StoredIds();
                    return told() || std::none_of(ticked.begin(), ticked.end(),
                                                  [&](const QString& strId) { return now.contains(strId); });
                }, 20000);
            } else if (step.kind == BatchOkDuringImport) {
                strDiff = BatchEdit(QStringList(), BatchEditOk, step.b);
            } else {
                SetTicks({});
                strExport = m_dir.filePath(QStringLiteral("export%1.txt").arg(++m_nFiles));
                m_prompts.saveFileAnswers = {strExport};
                Click("#staffExport");
                QTest::qWaitFor([&] { return int(m_prompts.boxes.size()) > nBoxes; }, 20000);
                m_prompts.saveFileAnswers.clear();
            }
            watch.Release();
            if (!QTest::qWaitFor([&] { return !client().IsJobRunning(); }, 20000))
                return QStringLiteral("the import did not end");
            if (!strDiff.isEmpty())
                return strDiff;
            // Nothing deleted but what was ticked, and none of it back.
            const QStringList after = StoredIds();
            for (const QString& strId : before)
                if (!after.contains(strId) && !ticked.contains(strId))
                    return QStringLiteral("%1 was deleted, which nobody ticked").arg(strId);
            if (step.kind == DeleteDuringImport && !told())
                for (const QString& strId : ticked)
                    if (after.contains(strId))
                        return QStringLiteral("the delete of %1 left %2 without a word")
                            .arg(WindowCaches::Listed(ticked), strId);
            return QString();
        }
        case ControllerImport: {
            // A controller file with rows the import refuses (a repeated id or
            // address, an address it cannot read, one the database refuses)
            // between good ones, each with areas: a refused row leaves none
            // of its areas, in the database or in a cache.
            const QString strBase = QStringLiteral("127.251.%1.").arg(step.a % 200);
            const int nFirst = 30 + int(step.a % 7);
            const int nRefused = nFirst + int(step.b % 4);
            QList<QStringList> rows{{Tr("DeviceID"), Tr("DeviceIP"), Tr("DeviceType"), "Areas", "Doors"}};
            for (int i = 0; i < 4; ++i) {
                const int nId = nFirst + i;
                rows << QStringList{QString::number(nId), strBase + QString::number(10 + nId), "2",
                                    QStringLiteral("Site %1\\Hall %2;%3;").arg(step.b % 3).arg(nId).arg(
                                        i % 2 ? QStringLiteral("North") : QStringLiteral("Yard %1\\Gate").arg(nId)),
                                    QStringLiteral("Door %1 \"a\";Door %1, b").arg(nId)};
            }
            rows << QStringList{QString::number(nFirst), strBase + "99", "2", "Repeat\\Id;", ""}
                 << QStringList{QString::number(nFirst + 9), strBase + QString::number(10 + nFirst), "2",
                                "Repeat\\Address;", ""}
                 << QStringList{QString::number(nFirst + 8), "999.1.1.1", "2", "Bad\\Address;", ""};
            m_db->AdminExec(QStringLiteral("CREATE TRIGGER refuse_device BEFORE INSERT ON ACM_DEV_CONTROL FOR EACH ROW "
                                           "IF NEW.DEVICE_CODE = %1 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT "
                                           "= 'controller refused by the checker'; END IF")
                                .arg(nRefused));
            std::vector<AREA> areasBefore;
            pDb->GetAllArea(&areasBefore);
            const bool bRefusedThere = client().GetDeviceByID(nRefused).DEVICE_CODE == nRefused;
            m_prompts.openFileAnswers = {WriteFile(rows)};
            client().OnImportDevice();
            const bool bEnded = QTest::qWaitFor([&] { return !client().IsJobRunning(); }, 20000);
            m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_device");
            if (!bEnded)
                return QStringLiteral("the controller import did not end");
            // Every area is one there was, or one a stored door is in (or
            // above it).
            std::vector<DEVICE*> devices;
            pDb->GetAllDevice(&devices);
            QStringList doorAreas;
            bool bRefusedStored = false;
            for (DEVICE* pDevice : devices) {
                bRefusedStored = bRefusedStored || pDevice->DEVICE_CODE == nRefused;
                for (const DEVICE_DOOR& door : pDevice->doors)
                    doorAreas << door.AREANAME;
                delete pDevice;
            }
            if (bRefusedStored && !bRefusedThere)
                return QStringLiteral("controller %1 was stored, which the database refused").arg(nRefused);
            QStringList was;
            for (const AREA& area : areasBefore)
                was << area.FULL_NAME;
            std::vector<AREA> areas;
            pDb->GetAllArea(&areas);
            for (const AREA& area : areas) {
                if (was.contains(area.FULL_NAME))
                    continue;
                if (std::none_of(doorAreas.begin(), doorAreas.end(), [&](const QString& strDoor) {
                        return strDoor == area.FULL_NAME || strDoor.startsWith(area.FULL_NAME + QLatin1Char('\\'));
                    }))
                    return QStringLiteral("area %1 is left, which no stored door is in").arg(area.FULL_NAME);
            }
            return QString();
        }
        case AreaTreeSave: {
            // The area dialog saves the tree with its top nodes renamed: to a
            // new name or two swapping their names; now and then the doors
            // refuse the change, which leaves everything as it was.
            CAreaManager* pAreas = OrvoClientTestAccess::ManualAdd(client())->GetNextPage()->GetAreaManager();
            std::vector<AREA> areas;
            pDb->GetAllArea(&areas);
            const QMap<QString, QString> renamed =
                TopRenames(areas, step.a, step.b % 3 != 0, QStringLiteral("Zone %1").arg(step.b % 5));
            // A rename onto a name the tree has would merge two areas.
            if (renamed.isEmpty()
                || (renamed.size() == 1 && std::any_of(areas.begin(), areas.end(), [&](const AREA& area) {
                        return area.FULL_NAME == renamed.first();
                    })))
                return QString();
            const bool bRefused = step.b % 5 == 1;
            if (bRefused)
                m_db->AdminExec("CREATE TRIGGER refuse_checker BEFORE UPDATE ON ACM_DEV_DOOR FOR EACH ROW "
                                "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'doors locked by the checker'");
            const auto moved = [&](const QString& strFull) {
                const QString strFirst = strFull.section('\\', 0, 0);
                return renamed.contains(strFirst) ? renamed.value(strFirst) + strFull.mid(strFirst.size()) : strFull;
            };
            QVariantList names, ids, tids;
            for (const AREA& area : areas) {
                names << moved(area.FULL_NAME);
                ids << area.AREAR_TID;
                tids << area.AREAR_TID;
            }
            std::vector<DEVICE*> devices;
            pDb->GetAllDevice(&devices);
            QStringList was, doorsWas;
            bool bDoorsIn = false;
            for (DEVICE* pDevice : devices) {
                for (const DEVICE_DOOR& door : pDevice->doors) {
                    was << QStringLiteral("%1/%2=%3").arg(pDevice->DEVICE_CODE).arg(door.DOOR_CODE).arg(
                        moved(door.AREANAME));
                    doorsWas << QStringLiteral("%1/%2=%3").arg(pDevice->DEVICE_CODE).arg(door.DOOR_CODE).arg(
                        door.AREANAME);
                    bDoorsIn = bDoorsIn || moved(door.AREANAME) != door.AREANAME;
                }
                delete pDevice;
            }
            pAreas->OnBtnAreaOk(names, ids, tids, QString::number(names.size()));
            if (bRefused)
                m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_checker");
            devices.clear();
            pDb->GetAllDevice(&devices);
            QStringList is;
            for (DEVICE* pDevice : devices) {
                for (const DEVICE_DOOR& door : pDevice->doors)
                    is << QStringLiteral("%1/%2=%3").arg(pDevice->DEVICE_CODE).arg(door.DOOR_CODE).arg(door.AREANAME);
                delete pDevice;
            }
            if (bRefused && bDoorsIn) {
                if (is != doorsWas)
                    return QStringLiteral("a refused area save moved the doors to %1, they were in %2")
                        .arg(WindowCaches::Listed(is), WindowCaches::Listed(doorsWas));
                std::vector<AREA> after;
                pDb->GetAllArea(&after);
                return SameTree("area", areas, after);
            } else if (!bRefused && is != was) {
                return QStringLiteral("the area save left the doors in %1, their areas went to %2")
                    .arg(WindowCaches::Listed(is), WindowCaches::Listed(was));
            }
            return QString();
        }
        case RightCommits: {
            // As commits leave them, one to three persons' rights change in
            // the database, each followed by the refresh a commit's end asks
            // for: the later ones land while the read of the first runs.
            const std::vector<STAFF> persons = Stored();
            if (persons.empty())
                return QString();
            for (quint32 i = 0; i < 1 + step.b % 3; ++i) {
                const STAFF& staff = persons[(step.a + i * 7) % persons.size()];
                const quint32 nPick = step.b >> (4 * i);
                const QString strError = m_db->AdminExec(
                    QStringLiteral("UPDATE ACM_OWNER_EXIT SET ROLE_CODE = %1, ROLE_TIME_ID = '%2', DOOR_RIGHT_DOOR = "
                                   "'%3' WHERE OWNER_CODE = '%4'")
                        .arg(nPick % 4 == 0 ? 4 : 0)
                        .arg(nPick % 4 == 0 ? QStringLiteral("1") : QString())
                        .arg(nPick % 3 == 0 ? QString() : QStringLiteral("0100FFFF:15:%1").arg(1 + nPick % 15))
                        .arg(staff.OWNER_CODE));
                if (!strError.isEmpty())
                    return strError;
                client().RefreshRightPage();
            }
            return QString();
        }
        case GrantRights: {
            // The person's right dialog: doors added and taken away, a time
            // group, and the role left, taken away or given.
            const std::vector<STAFF> persons = Stored();
            if (persons.empty())
                return QString();
            const QString strId = persons[step.a % persons.size()].OWNER_CODE;
            // A person without a card ("Sync cards" found none for it) is
            // told to get one first.
            if (persons[step.a % persons.size()].CARD_NUMBER.isEmpty())
                return QString();
            CAddStaffRight* pDialog = OpenRightDialog(strId);
            if (!pDialog)
                return QStringLiteral("the right dialog did not open");
            for (int i = 0; i < kSiteDoors.size(); ++i) {
                const QString strDoor = QStringLiteral("%1/%2").arg(kSiteDoors[i].nDevice).arg(kSiteDoors[i].nDoor);
                const quint32 nMove = (step.b >> (2 * i)) & 3;
                if (nMove == 1 || nMove == 3)
                    pDialog->OnAddStaffDoorRight(strDoor, 0);
                else if (nMove == 2)
                    pDialog->OnDelStaffDoorRight(strDoor, 0);
            }
            const int nRoles[] = {-1, 0, 7, 9, -1};
            // The dialog offers the time groups there are: one an earlier step
            // deleted gives way to any time.
            int nGroup = int((step.b >> 16) % 5);
            const std::vector<TIME_GROUP>& groups = OrvoClientTestAccess::TimeGroups(client());
            if (std::none_of(groups.begin(), groups.end(),
                             [nGroup](const TIME_GROUP& group) { return group.GROUP_NUMBNER == nGroup; }))
                nGroup = 0;
            pDialog->OnBtnClickOK(QString::number(nGroup), nRoles[(step.a / 7) % 5]);
            if (!QTest::qWaitFor([&] { return !pDialog->isVisible(); }, 20000))
                return QStringLiteral("the right dialog did not close");
            return QString();
        }
        case RevokeRights: {
            const std::vector<STAFF> persons = Stored();
            if (!persons.empty())
                client().OnDeleteRightStaff(persons[step.a % persons.size()].OWNER_CODE, true);
            return QString();
        }
        case DownloadRights: {
            client().StartDownloadAllRights();
            if (!AwaitIdle())
                return QStringLiteral("the download did not end");
            return ControllersHoldGrants();
        }
        case FullDownloadConnectionEdit:
            return FullDownloadWithConnectionEdit(int(step.a % kSiteDevices.size()), step.a / 2, step.b);
        case ServiceBackAfterDelete:
            return ServiceBackAfterDeleteOf(int(step.a % kSiteDevices.size()), step.b);
        case ServiceAfterOtherEdit:
            return ServiceAfterOtherEditOf(int(step.a % kSiteDevices.size()), step.b);
        case WriteAfterOtherDoorParameters:
            return WriteAfterOtherDoorParametersOf(int(step.a % kSiteDevices.size()), step.b);
        case ExportImportRights: {
            // The whole right list out to a file; some persons lose their
            // rights, some are deleted; the file in again: every person left
            // holds again what was exported, door by door with its time
            // group, and the role; the controllers hold it too.
            if (!AwaitIdle())
                return QStringLiteral("the last download did not end");
            const QStringList formats{".txt", ".xls", ".xlsx"};
            const QString strPath =
                m_dir.filePath(QStringLiteral("rights%1%2").arg(++m_nFiles).arg(formats[step.b % 3]));
            const QStringList before = GrantedRights();
            const int nBoxes = int(m_prompts.boxes.size());
            m_prompts.saveFileAnswers = {strPath};
            client().OnStartOper(1003);
            const bool bWritten = QTest::qWaitFor([&] { return QFile::exists(strPath) && Idle(); }, 20000);
            m_prompts.saveFileAnswers.clear();
            if (!bWritten)
                return QStringLiteral("the right export wrote no file (%1)")
                    .arg(WindowCaches::Listed(m_prompts.texts().mid(nBoxes)));
            const std::vector<STAFF> persons = Stored();
            QStringList deleted;
            for (size_t i = 0; i < persons.size(); ++i) {
                const quint32 nCut = (step.a >> (2 * i)) & 3;
                if (nCut == 1) {
                    client().OnDeleteRightStaff(persons[i].OWNER_CODE, true);
                    if (!AwaitIdle())
                        return QStringLiteral("the revoke of %1 did not end").arg(persons[i].OWNER_CODE);
                } else if (nCut == 2) {
                    deleted << persons[i].OWNER_CODE;
                }
            }
            if (!deleted.isEmpty()) {
                SetTicks(deleted);
                Click("#staffDeleteSelected");
                if (!QTest::qWaitFor(
                        [&] {
                            const QStringList now = StoredIds();
                            return Idle() && std::none_of(deleted.begin(), deleted.end(), [&](const QString& strId) {
                                       return now.contains(strId);
                                   });
                        },
                        20000))
                    return QStringLiteral("the delete of %1 did not end (told: %2; stored: %3; idle: %4; result: %5; refused: %6)")
                        .arg(WindowCaches::Listed(deleted), WindowCaches::Listed(m_prompts.texts().mid(nBoxes)),
                             WindowCaches::Listed(StoredIds()), Idle() ? QStringLiteral("yes") : QStringLiteral("no"),
                             OrvoClientTestAccess::OperResult(client()), OrvoClientTestAccess::CollectedRefusals(client()));
            }
            QStringList expected;
            for (const QString& strRight : before)
                if (!deleted.contains(strRight.section(' ', 0, 0)))
                    expected << strRight;
            const QString strDiff = ImportRightsBack(strPath, expected, nBoxes);
            return strDiff.isEmpty() ? ControllersHoldGrants() : strDiff;
        }
        case DeleteDuringRightRead: {
            // Now and then a person's rights revoked first, as the failure
            // was once seen; then rows ticked and the delete pressed while the
            // right list is read, the read started again and again until the
            // delete has ended, so that the press, its question and its wait
            // for the controllers all fall inside a read. The delete takes
            // exactly the rows ticked when it was pressed, or is refused with
            // a word and takes none.
            const std::vector<STAFF> persons = Stored();
            if (persons.empty())
                return QString();
            if (step.b % 2) {
                client().OnDeleteRightStaff(persons[(step.b / 2) % persons.size()].OWNER_CODE, true);
                QTest::qWaitFor([this] { return client().IsRightRefreshRunning() || Idle(); }, 20000);
            }
            const QStringList before = StoredIds();
            const int nBoxes = int(m_prompts.boxes.size());
            const QStringList ticked = Tick(step.a);
            if (ticked.isEmpty())
                return QString();
            QStringList expected = before;
            for (const QString& strId : ticked)
                expected.removeAll(strId);
            const auto told = [&] {
                QStringList texts = m_prompts.texts().mid(nBoxes);
                texts.removeAll(Tr("Confirm delete?"));
                return texts;
            };
            QTimer reads;
            connect(&reads, &QTimer::timeout, this, [this] { client().RefreshRightPage(); });
            client().RefreshRightPage();
            reads.start(0);
            Click("#staffDeleteSelected");
            const bool bEnded = QTest::qWaitFor(
                [&] {
                    const QStringList now = StoredIds();
                    return OrvoClientTestAccess::DevOperState(client()) == 0 && !client().IsJobRunning()
                           && (now == expected || (now == before && !told().isEmpty()));
                },
                20000);
            reads.stop();
            if (!bEnded)
                return QStringLiteral("the delete of %1 pressed while the right list was read left %2 (told: %3)")
                    .arg(WindowCaches::Listed(ticked), WindowCaches::Listed(StoredIds()),
                         WindowCaches::Listed(told()));
            return QString();
        }
        case ExportTickedRights: {
            // Rows of the right list ticked and exported, every right revoked,
            // the file imported: the persons ticked when the export was
            // pressed hold again what they held, the others nothing.
            if (!AwaitIdle())
                return QStringLiteral("the last operation did not end");
            const QStringList shown =
                RunInPage(View(), "Array.from(document.querySelectorAll('#rightList tbody tr'))"
                                  ".map(function (r) { return r.dataset.id; }).join('|')")
                    .toString()
                    .split('|', Qt::SkipEmptyParts);
            QStringList wanted;
            for (int i = 0; i < shown.size(); ++i)
                if (step.a & (1u << (i % 32)))
                    wanted << shown[i];
            QString strWanted = QStringLiteral("[");
            for (const QString& strId : wanted)
                strWanted += "'" + QString(strId).replace("\\", "\\\\").replace("'", "\\'") + "',";
            strWanted += "]";
            const QStringList formats{".txt", ".xls", ".xlsx"};
            const QString strPath =
                m_dir.filePath(QStringLiteral("rights%1%2").arg(++m_nFiles).arg(formats[step.b % 3]));
            const QStringList before = GrantedRights();
            const int nBoxes = int(m_prompts.boxes.size());
            QStringList pressed;
            // Ticked and pressed in one turn of the page, the rows ticked then read back.
            QString strDiff = WriteRightFile(strPath, [&] {
                const QString strTicked =
                    RunInPage(View(), QStringLiteral(
                                          "(function () { const want = %1;"
                                          " const rows = Array.from(document.querySelectorAll('#rightList tbody tr'));"
                                          " rows.forEach(function (r) { const b = r.querySelector('.col-check input');"
                                          " if (b) b.checked = want.indexOf(r.dataset.id) >= 0; });"
                                          " const ids = rows.filter(function (r) { const b = r.querySelector("
                                          "'.col-check input'); return b && b.checked; })"
                                          ".map(function (r) { return r.dataset.id; });"
                                          " document.getElementById('rightExport').click();"
                                          " return ids.join('|'); })()")
                                          .arg(strWanted))
                        .toString();
                pressed = strTicked.split('|', Qt::SkipEmptyParts);
            });
            if (strDiff.isEmpty())
                strDiff = RevokeAll();
            if (!strDiff.isEmpty())
                return strDiff;
            // Nothing ticked exports the whole list.
            QStringList expected;
            for (const QString& strRight : before)
                if (pressed.isEmpty() || pressed.contains(strRight.section(' ', 0, 0)))
                    expected << strRight;
            strDiff = ImportRightsBack(strPath, expected, nBoxes);
            if (!strDiff.isEmpty())
                return QStringLiteral("ticked %1: %2").arg(WindowCaches::Listed(pressed), strDiff);
            return ControllersHoldGrants();
        }
        case GroupDeletedBeforeImport: {
            // The whole list exported, a time group deleted, every right
            // revoked, the file imported: a person whose row names the
            // deleted group is refused with its row named and gets nothing;
            // every other person holds again what it held.
            if (!AwaitIdle())
                return QStringLiteral("the last operation did not end");
            const std::vector<TIME_GROUP> groups = OrvoClientTestAccess::TimeGroups(client());
            if (groups.empty())
                return QString();
            const TIME_GROUP group = groups[step.a % groups.size()];
            const QString strPath = m_dir.filePath(QStringLiteral("rights%1.txt").arg(++m_nFiles));
            const QStringList before = GrantedRights();
            const int nBoxes = int(m_prompts.boxes.size());
            QString strDiff = WriteRightFile(strPath, [this] { client().OnStartOper(1003); });
            if (!strDiff.isEmpty())
                return strDiff;
            client().OnDeleteTimeGroup(group.GROUP_NUMBNER, true);
            if (!AwaitIdle())
                return QStringLiteral("the time group's delete did not end");
            strDiff = RevokeAll();
            if (!strDiff.isEmpty())
                return strDiff;
            // Refused: the rows with a right at a time group that is not
            // there any more (this one, or one deleted by an earlier step
            // and granted since).
            QSet<int> kept;
            for (const TIME_GROUP& left : OrvoClientTestAccess::TimeGroups(client()))
                kept.insert(left.GROUP_NUMBNER);
            QSet<QString> refused;
            for (const QString& strRight : before) {
                const bool bRole = strRight.contains(QLatin1String(" role "));
                const int nAt = bRole ? strRight.section(' ', -1).toInt() : strRight.section('=', -1).toInt(nullptr, 16);
                if (nAt != 0 && !kept.contains(nAt))
                    refused.insert(strRight.section(' ', 0, 0));
            }
            QStringList expected;
            for (const QString& strRight : before)
                if (!refused.contains(strRight.section(' ', 0, 0)))
                    expected << strRight;
            strDiff = ImportRightsBack(strPath, expected, nBoxes);
            if (!strDiff.isEmpty())
                return QStringLiteral("time group %1 deleted: %2").arg(group.GROUP_NUMBNER).arg(strDiff);
            const QString strTold = m_prompts.texts().mid(nBoxes).join('\n');
            for (const QString& strId : refused)
                if (!strTold.contains(QStringLiteral(" (%1): %2").arg(strId, Tr("No such time group:"))))
                    return QStringLiteral("the row of %1, at deleted time group %2, was not named (told: %3)")
                        .arg(strId)
                        .arg(group.GROUP_NUMBNER)
                        .arg(strTold);
            return ControllersHoldGrants();
        }
        case ImportDuringReload: {
            // The whole list exported, every right revoked, the persons read
            // again and the import pressed at once: it runs beside the read
            // or after it, or is refused with a word and changes nothing.
            if (!AwaitIdle())
                return QStringLiteral("the last operation did not end");
            const QString strPath = m_dir.filePath(QStringLiteral("rights%1.xlsx").arg(++m_nFiles));
            const QStringList before = GrantedRights();
            QString strDiff = WriteRightFile(strPath, [this] { client().OnStartOper(1003); });
            if (strDiff.isEmpty())
                strDiff = RevokeAll();
            if (!strDiff.isEmpty())
                return strDiff;
            const int nBoxes = int(m_prompts.boxes.size());
            const QString strBusy = Tr("Another operation is still running. Try again when it has finished.");
            m_prompts.openFileAnswers = {strPath};
            OrvoClientTestAccess::ReloadPersonsAsSync(client());
            client().OnImportRight();
            QTest::qWaitFor(
                [&] {
                    return Idle()
                           && (GrantedRights() == before || m_prompts.texts().mid(nBoxes).contains(strBusy));
                },
                20000);
            if (m_prompts.texts().mid(nBoxes).contains(strBusy))
                return RightsCameBack(strPath, QStringList(), nBoxes);
            strDiff = RightsCameBack(strPath, before, nBoxes);
            return strDiff.isEmpty() ? ControllersHoldGrants() : strDiff;
        }
        case DrawCards: {
            const int nIndex = int(step.a % kSiteDevices.size());
            if (step.b % 2 == 0
                && !m_pSite->Command(EmulatorCommand("fill", nIndex, {{"kind", "cards"}, {"count", int(1 + step.b % 3)}}))
                        .value("ok")
                        .toBool(true))
                return QStringLiteral("the emulator was not filled with cards");
            // Now and then the controller refuses a card of the read, or the
            // controller's connection is edited while the drawing runs (not
            // while card writes are refused or Cancel is pressed: those steps
            // have their own).
            const quint32 nTrouble = (step.b >> 20) % 4;
            if (nTrouble >= 2 && m_refusing.isEmpty() && !m_bCancelling)
                return nTrouble == 2 ? DrawWithCardRefused(nIndex, step.a % 4) : DrawWithConnectionEdit(nIndex, step.a);
            if (const QString strDiff = Draw(nIndex); !strDiff.isEmpty())
                return strDiff;
            return ControllersHoldGrants();
        }
        case DeleteDuringDelete: {
            // Now and then with what tells the two downloads apart.
            if ((step.b >> 10) & 1)
                return DeleteDuringRefusedDelete(step);
            // A person's delete (its row's button or the batch) waits for its
            // download; a second person's delete is pressed meanwhile; now
            // and then Cancel after it. Each goes on from its own download:
            // a person a controller kept the card of stays.
            const QString strFirst = RightHolder(step.a);
            const QString strSecond = OtherPerson(step.a / 7, strFirst);
            if (strFirst.isEmpty())
                return QString();
            const QString strDiff = PressWhileItRuns(
                [&] { PressDelete(strFirst, step.b & 1); },
                [this] { return OrvoClientTestAccess::DevOperState(client()) != 0; },
                [&] {
                    if (!strSecond.isEmpty())
                        PressDelete(strSecond, step.b & 2);
                },
                step.b & 4);
            return strDiff.isEmpty() ? ControllersHoldGrants(true) : strDiff;
        }
        case DeleteDuringDrawing:
        case DeleteDuringDownload: {
            // A drawing of a controller's cards, or a download of every right,
            // runs; a person's delete is pressed meanwhile and waits for it;
            // now and then Cancel after it.
            const QString strId = RightHolder(step.a);
            const bool bDrawing = step.kind == DeleteDuringDrawing;
            const int nState = bDrawing ? 3 : 1;
            const QString strDiff = PressWhileItRuns(
                [&] {
                    if (!bDrawing) {
                        client().StartDownloadAllRights();
                        return;
                    }
                    m_prompts.answers = {1};
                    OrvoClientTestAccess::OperIds(client()) = {QString::number(kSiteDevices[int(step.b % 2)])};
                    client().OnBtnClickDrawRight();
                },
                [this, nState] { return OrvoClientTestAccess::DevOperState(client()) == nState; },
                [&] {
                    if (!strId.isEmpty())
                        PressDelete(strId, step.b & 2);
                },
                step.b & 4);
            return strDiff.isEmpty() ? ControllersHoldGrants(true) : strDiff;
        }
        case ImportDeletes: {
            // A person file that deletes a stored person and adds one; a
            // second person's delete is pressed while the import's delete
            // waits for its download; now and then Cancel after it.
            const QString strMarked = RightHolder(step.a);
            const QString strOther = OtherPerson(step.a / 7, strMarked);
            QList<QStringList> rows{{Tr("Staff Number"), Tr("Staff Name"), Tr("Card Number"), "Dept",
                                     Tr("Delete") + " (2)"}};
            if (!strMarked.isEmpty())
                rows << QStringList{strMarked, "Marked", QString(), QString(), "2"};
            rows << QStringList{QStringLiteral("I%1").arg(step.b % 20), kNames[step.a % kNames.size()],
                                CardOf(step.b, step.a), QString(), QString()};
            m_prompts.openFileAnswers = {WriteFile(rows)};
            const QString strDiff = PressWhileItRuns(
                [this] { client().OnImportStaff(); },
                [this] { return OrvoClientTestAccess::DevOperState(client()) != 0; },
                [&] {
                    if (!strOther.isEmpty())
                        PressDelete(strOther, step.b & 2);
                },
                step.b & 4);
            m_prompts.openFileAnswers.clear();
            return strDiff.isEmpty() ? ControllersHoldGrants(true) : strDiff;
        }
        case RoleSave: {
            // The role list: a role's doors moved in and out and saved, or
            // the role deleted; while its download waits, OK pressed again
            // or a person's delete; now and then Cancel. A role's doors are
            // its own marks (no change table): a refused role download would
            // leave the controllers apart from them until the next one, so
            // every controller takes card writes for this step.
            const QString strTaken = TakeCardWritesAgain();
            if (!strTaken.isEmpty())
                return strTaken;
            const int nRole = kSiteRoles[int(step.a % kSiteRoles.size())].first;
            client().OnBtnClickRoleManager();
            CRoleManage* pList = client().findChild<CRoleManage*>();
            if (!pList)
                return QStringLiteral("the role list did not open");
            const bool bDelete = step.a % 5 == 0;
            const QString strPerson = OtherPerson(step.b);
            const QString strDiff = PressWhileItRuns(
                [&] {
                    if (bDelete) {
                        m_prompts.answers = {1};
                        pList->OnDeleteRole(QString::number(nRole));
                        return;
                    }
                    pList->OnUpdateRole(QString::number(nRole));
                    CAddRole* pEditor = pList->Editor();
                    for (int i = 0; i < kSiteDoors.size(); ++i) {
                        const QString strDoor =
                            QStringLiteral("%1/%2").arg(kSiteDoors[i].nDevice).arg(kSiteDoors[i].nDoor);
                        const quint32 nMove = (step.b >> (2 * i)) & 3;
                        if (nMove == 1)
                            pEditor->OnAddStaffDoorRight(strDoor);
                        else if (nMove == 2)
                            pEditor->OnDelStaffDoorRight(strDoor);
                    }
                    pEditor->OnBtnClickOK(kSiteRoles[int(step.a % kSiteRoles.size())].second);
                },
                [this] { return OrvoClientTestAccess::DevOperState(client()) != 0; },
                [&] {
                    if ((step.b >> 16) & 1) {
                        if (bDelete)
                            pList->OnDeleteRole(QString::number(nRole));
                        else
                            pList->Editor()->OnBtnClickOK(QStringLiteral("Again"));
                    } else if (!strPerson.isEmpty()) {
                        PressDelete(strPerson, (step.b >> 17) & 1);
                    }
                },
                (step.b >> 18) & 1);
            pList->Editor()->OnBtnClickClose();
            pList->close();
            return strDiff.isEmpty() ? ControllersHoldGrants(true) : strDiff;
        }
        case RefuseCardWrites:
            // From now on until the next of these steps (or the end of the
            // sequence) the controller refuses every card write; or every
            // controller takes them again, and a download writes them.
            if (step.b % 2 == 0)
                return SetRefusing(int(step.a % kSiteDevices.size()), true);
            return TakeCardWritesAgain();
        case CancelDuring: {
            // Another step with the hint's Cancel pressed as soon as its
            // operation runs: each ends at a step boundary, told.
            static const QList<Kind> kCancelled{GrantRights, RevokeRights, DownloadRights, DrawCards,
                                                DeleteDuringDelete, ImportDeletes};
            bool bCancelled = false;
            QTimer operatorCancels;
            connect(&operatorCancels, &QTimer::timeout, this, [&] {
                if (bCancelled || (OrvoClientTestAccess::OperationsInFlight(client()) == 0 && !client().IsJobRunning()))
                    return;
                bCancelled = true;
                OrvoClientTestAccess::PressHintCancel(client());
            });
            operatorCancels.start(0);
            m_bCancelling = true;
            const QString strDiff = Run({kCancelled[int(step.a % kCancelled.size())], step.b, step.a});
            const bool bEnded = AwaitIdle();
            m_bCancelling = false;
            operatorCancels.stop();
            if (!strDiff.isEmpty())
                return strDiff;
            return bEnded ? ControllersHoldGrants(true) : QStringLiteral("the cancelled operation did not end");
        }
        case SyncCards: {
            // Two persons saved without a card; the customer's database names
            // a card for each (now and then one another person holds); "Sync
            // cards" runs, a delete of one of them pressed meanwhile, now and
            // then Cancel, and now and then the other given a card by the
            // person dialog between the run's read of the persons and its
            // store of that person's card: the card saved stays. Without a
            // customer database the step does nothing.
            if (!m_pSync->server.available() || !m_pSync->setupError.isEmpty())
                return QString();
            QStringList rows;
            for (quint32 i = 0; i < 2; ++i) {
                const STAFF staff = Person(QStringLiteral("C%1").arg((step.a + i) % 10), kNames[(step.b + i) % kNames.size()]);
                if (client().StaffRecordRefusal(staff, true, QString()).isEmpty() && pDb->AddStaff(staff, QString(), {}, true))
                    client().AddStaffRecord(staff, true, true, 0);
                rows << QStringLiteral("('%1', '%2', '2024-01-0%3 00:00:00')")
                            .arg(staff.OWNER_CODE, (step.b >> i) % 3 == 0 ? CardOf(step.a, 0) : Card(step.a * 131u + i))
                            .arg(1 + i);
            }
            QString strError = m_pSync->CustomerExec("DELETE FROM qcardchange");
            if (strError.isEmpty())
                strError = m_pSync->CustomerExec("INSERT INTO qcardchange VALUES " + rows.join(','));
            if (!strError.isEmpty())
                return QStringLiteral("the customer's database: ") + strError;
            m_pSync->ConfigureSqlServer(1);
            const QString strDeleted = QStringLiteral("C%1").arg((step.a + step.b % 2) % 10);
            // The run's store of the other person's card waits until the
            // person dialog has saved that person.
            const QString strSaved = QStringLiteral("C%1").arg((step.a + 1 - step.b % 2) % 10);
            const bool bSaveMeanwhile = (step.b >> 6) & 1;
            auto pEntered = std::make_shared<QAtomicInt>(0);
            auto pResume = std::make_shared<QSemaphore>();
            if (bSaveMeanwhile)
                pDb->SetStatementHoldElsewhere("FROM ACM_owner WHERE OWNER_CODE = '" + strSaved + "' FOR UPDATE",
                                               [pEntered, pResume] {
                                                   pEntered->storeRelease(1);
                                                   pResume->tryAcquire(1, 20000);
                                                   return CDataBase::StatementFault::None;
                                               });
            QString strSavedCard;
            const QString strDiff = PressWhileItRuns(
                [this] { client().OnBtnClickSync(); },
                [&] { return bSaveMeanwhile ? pEntered->loadAcquire() != 0 : client().IsJobRunning(); },
                [&] {
                    if (bSaveMeanwhile) {
                        if (const STAFF* pCached = client().FindStaff(strSaved, QString(), QString())) {
                            STAFF changed = *pCached;
                            changed.CARD_NUMBER = Card(step.a * 613u + step.b);
                            if (client().StaffRecordRefusal(changed, false, QString()).isEmpty()
                                && pDb->ModifyStaff(changed, false, QString(), QString())) {
                                client().ModifyStaffRecord(changed, QString());
                                strSavedCard = changed.CARD_NUMBER;
                            }
                        }
                        pResume->release();
                    }
                    if ((step.b >> 3) & 1)
                        PressDelete(strDeleted, (step.b >> 4) & 1);
                },
                (step.b >> 5) & 1);
            pDb->SetStatementHoldElsewhere(QString(), {});
            pResume->release();
            m_pSync->SetSync("SyncType", "0");
            if (!strDiff.isEmpty())
                return strDiff;
            if (!strSavedCard.isEmpty()) {
                const QString strStored =
                    m_db->AdminValue("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = '" + strSaved + "'");
                if (strStored != strSavedCard)
                    return QStringLiteral("%1 was saved with the card %2 while \"Sync cards\" ran, and holds %3")
                        .arg(strSaved, strSavedCard, strStored);
            }
            return ControllersHoldGrants(true);
        }
        case UpgradeDuring:
            return RunUpgradeDuring(step);
        case ImportDuringJob:
            return RunImportDuringJob(step);
        case CardForms:
            return GiveCardForms(step);
        case SwipeCards:
            return SwipeEveryCard(step);
        case GroupMemberCards:
            return KeepGroupMember(step);
        case LongAndShortForms:
            return PutLongAndShortForms(step);
        case DrawListCards:
            return DrawCardsNoneRefused(step);
        case RangeDuringReload:
            return RangeWhileReloading(step);
        case ImportReloadDelete:
            return DeleteImportedDuringImport(step);
        case DoorControl:
        case PassbackEditor:
        case WriteDoorConfig:
        case WriteDuringDoorControl:
        case DoorSettingRefused:
        case OtherClientDoorStore:
        case ControllerChangedBehind:
        case HeldDoorReading:
            return RunDoorStep(step);
        case GroupSwitchedAfterOtherChange:
        case GroupSavedAfterOtherChange:
            return GroupAfterOtherChange(step);
        case SlotFreedElsewhere:
            return FreeSlotElsewhere(step);
        case StaleSlotDeleted:
            return DeleteStaleSlot(step);
        case KindCount:
            break;
        }
        return QString();
    }

    // Runs steps from a fresh start, checking after each; "" when all held,
    // else the step and what failed.
    QString Replay(const QList<Step>& steps)
    {
        QString strReset = Reset();
        if (strReset.isEmpty() && m_pSite)
            strReset = ResetRightSite(true);
        if (!strReset.isEmpty())
            return QStringLiteral("reset: ") + strReset;
        QString strDiff = WindowCaches::Difference(client(), View());
        if (strDiff.isEmpty() && m_pSite)
            strDiff = SiteDoorsSettle();
        if (!strDiff.isEmpty())
            return QStringLiteral("at the start: ") + strDiff;
        // The operator closes each progress hint once its operation is done,
        // and starts the next operation when the last one has ended.
        QTimer hintOk;
        connect(&hintOk, &QTimer::timeout, this, [this] { OrvoClientTestAccess::ProcessOK(client()); });
        hintOk.start(1);
        const auto idle = [this] { return AwaitIdle(); };
        for (int i = 0; i < steps.size(); ++i) {
            if (!idle())
                return QStringLiteral("before step %1 (%2): the last operation did not end").arg(i + 1).arg(
                    steps[i].Text());
            if (steps[i].bFault) {
                // What the step expects of a clean run does not hold under a
                // fault; what must hold is that it ends and that every cache
                // is what the database kept.
                CDataBase* pDb = CDataBase::GetInstance();
                if (steps[i].FaultElsewhere())
                    pDb->ArmStatementFaultElsewhere(steps[i].FaultAt(), steps[i].Fault());
                else
                    pDb->ArmStatementFault(steps[i].FaultAt(), steps[i].Fault());
                Run(steps[i]);
                const bool bIdle = idle();
                ++m_nFaultSteps;
                if ((steps[i].FaultElsewhere() ? pDb->StatementsSinceArmedElsewhere() : pDb->StatementsSinceArmed())
                    >= steps[i].FaultAt())
                    ++m_nFaultsMade;
                pDb->DisarmStatementFault();
                pDb->DisarmStatementFaultElsewhere();
                strDiff = bIdle ? QString() : QStringLiteral("the operation did not end");
            } else {
                strDiff = Run(steps[i]);
                if (strDiff.isEmpty() && !idle())
                    strDiff = QStringLiteral("the operation did not end");
            }
            if (strDiff.isEmpty())
                strDiff = WindowCaches::Difference(client(), View());
            // Each door's state and anti-passback: the same on its
            // controller as in the database, the cache and the manager's copy.
            if (strDiff.isEmpty() && m_pSite)
                strDiff = SiteDoorsSettle();
            // Between operations the window holds no ids of its own.
            if (strDiff.isEmpty() && !OrvoClientTestAccess::OperIds(client()).isEmpty())
                strDiff = QStringLiteral("ticked ids: the window still holds %1 after the operation")
                              .arg(WindowCaches::Listed(OrvoClientTestAccess::OperIds(client())));
            if (!strDiff.isEmpty())
                return QStringLiteral("after step %1 (%2): %3").arg(i + 1).arg(steps[i].Text(), strDiff);
        }
        // What the database still owes a controller is written by one more
        // download of changes, every controller taking card writes again.
        if (m_pSite) {
            strDiff = TakeCardWritesAgain();
            if (strDiff.isEmpty())
                strDiff = WindowCaches::Difference(client(), View());
            if (strDiff.isEmpty())
                strDiff = SiteDoorsSettle();
            if (!strDiff.isEmpty())
                return QStringLiteral("after one more download: ") + strDiff;
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        m_pSync = std::make_unique<SyncFixture>("wincaches");
        m_db = &m_pSync->local;
        if (!m_db->server.available())
            return;
        QVERIFY(PutBuiltPages(m_db->appDir));
        // "Sync cards" reaches the customer's database through the connection
        // the database object registers at its start, for sync type 1; the
        // steps offer the button only while they press it.
        const bool bCustomer = m_pSync->server.available() && m_pSync->setupError.isEmpty();
        if (bCustomer)
            m_pSync->ConfigureSqlServer(1);
        m_db->Start();
        if (bCustomer)
            m_pSync->SetSync("SyncType", "0");
        QVERIFY(StartPageClient(*m_db, m_prompts, m_process, m_client));
        RunInPage(View(), "document.getElementById('tab-persons').click()");
    }

    void cleanupTestCase()
    {
        m_client.reset();
        m_db = nullptr;
        m_pSync.reset();
        DestroyPageSingletons();
    }

    void sequences() { RunSeeds({1, 2, 3, 1004, 1012, 1013, 1021, 1022}, kPersonRightKinds); }

    // Person operations made while the customer sync's person reload has
    // read and waits to be taken in.
    void reloadSequences() { RunSeeds({1, 2, 3}, kReloadKinds); }

    // Operations pressed while another runs: a delete waiting for its
    // download, an import waiting after its first row.
    void overlappingSequences() { RunSeeds({1, 2, 3}, kOverlapKinds); }

    // Controller imports with refused rows and area tree saves with swaps and
    // refusals, among person operations.
    void siteSequences() { RunSeeds({1, 2, 3}, kSiteKinds); }

    // The right list granted and revoked through the person's right dialog,
    // exported (.txt, .xls, .xlsx), cut down and imported again on emulated
    // controllers whose doors, time groups and roles carry names a right file
    // could take for something else.
    void rightSequences() { RunSiteSeeds({1, 2, 3}, kRightKinds); }

    // The same with operations pressed while the right list is read.
    void rightOverlapSequences() { RunSiteSeeds({1, 2, 3}, kRightOverlapKinds); }

    // The same with the ticked rows exported, a time group deleted between
    // export and import, and an import pressed while the persons are read.
    void rightFileSequences() { RunSiteSeeds({1, 2, 3, 1021, 2004, 4038}, kRightFileKinds); }

    // The right list's operations with the controllers' cards drawn back on
    // the drawing's job.
    // Seed 1000 edits a controller's connection while its drawing runs.
    void drawSequences() { RunSiteSeeds({1, 2, 3, 1000}, kDrawKinds); }

    // Operations of several steps (person deletes, drawings, downloads,
    // imports with deletes, role saves and deletes) with a second operation
    // pressed while the first waits, Cancel on their hints, and controllers
    // that refuse card writes: every controller holds what the database
    // grants after every step.
    // Seed 1000: "Sync cards" stored the customer's card over the card the
    // person dialog had saved while the run waited before its store.
    void operationSequences() { RunSiteSeeds({1, 2, 3, 4, 5, 6, 7, 8, 1000}, kOperationKinds); }

    // Cards as lists and in their other forms among the person operations:
    // given, swiped card by card, persons made from card ranges while the
    // persons are read again, an imported person deleted while its import
    // waits.
    void cardSequences() { RunSeeds({1, 2, 3, 1002}, kCardKinds); }

    // The same cards on the emulated controllers: granted, downloaded, drawn
    // back and swiped; a delete while a delete waits on a controller that
    // refuses card writes; multi-card groups of two persons with a card
    // list's holder, written after a member's card went to another person;
    // a card's long and short forms put on one controller.
    // Seed 3: a multi-card group member given a list of cards was written to
    // its controller as the card text the window's record of the group held.
    // Seed 1259: a card given in its long form was written under another
    // record number than its short form, and a controller holding both kept
    // the long one's old doors after a drawing. Seeds 1093 and 1259 replay
    // the kinds they failed with, before the long and short forms' step.
    // Seed 1: a list holder's cards met a count of two persons alone, and the
    // page's enable wrote a member as the person its card was saved for, not
    // the card's holder now. Seed 1007: a new person's card in its long form
    // was written beside its short form a reader had put there.
    void cardSiteSequences()
    {
        RunSiteSeeds({1, 2, 3, 1007, 1093, 1259}, kCardSiteKinds,
                     {{1093, kCardSiteKindsBefore}, {1259, kCardSiteKindsBefore}});
        qInfo("%d multi-card groups written, %d requiring two persons with a card list's holder among them, %d "
              "from the window's record after a member's card went to another person; %d steps put a card's long "
              "and short forms on one controller",
              m_nGroupsWritten, m_nGroupsOfTwoWithList, m_nGroupsReissuedFromRecord, m_nLongAndShortForms);
    }

    // The same with operations started over a running one: the firmware
    // upgrade pressed while a download, a delete or a drawing runs, a delete
    // while an upgrade runs, an import whose notice is open while a job
    // starts. Each is refused once and changes nothing, or waits its turn;
    // what ran ends as it would have.
    void operationStartSequences()
    {
        // Seed 32 imports controllers while a job starts, at its first and
        // third steps.
        RunSiteSeeds({1, 2, 3, 32}, kOperationStartKinds);
        qInfo("%d of %d operations started over another met it running", m_nStartsMet, m_nStartSteps);
    }

    // The doors' state and anti-passback set by the door-control buttons and
    // the anti-passback editor of the page, written by "write door
    // configuration" (also while a door control is on its way), refused by
    // the database or the controller, set by another client or behind the
    // client's back: after every step each door is the same on its
    // controller, in the database, in the window's cache and in the
    // controller manager's copy, which the write sends.
    // Seed 1005: a controller saved by its dialog lost its doors'
    // anti-passback, and the write after it took it from the controller.
    // Seed 3025: anti-passback switched off while the controller refused
    // the door writes was answered as done, the doors still checking.
    // Seed 3051: a login's reading taken before another client's store and
    // handled after "write door configuration" had taken the store stood
    // over it, and the write sent the older setting.
    void doorSequences() { RunSiteSeeds({1, 2, 3, 1005, 3025, 3051}, kDoorKinds); }

    // The same with a login's reading of a door held by the controller while
    // another client stores the door and this window writes it: the reading,
    // older than the write, never stands over the store, whatever the timing.
    void doorReadingSequences()
    {
        RunSiteSeeds({1, 2, 3}, kDoorReadingKinds);
        qInfo("%d of %d steps held a login's door reading until the write behind it was queued",
              m_nHeldReadingsBeforeWrite, m_nHeldReadingSteps);
    }

    // The right list's operations with a controller's connection edited in
    // its dialog while a full download's end compares the controller with
    // the database (the edit logs it out and stops the end): what the end
    // told (whole with the cards it removed, or failed) is what the
    // controller holds. Seed 1: the end, stopped before its first record,
    // was told whole, its cards of nobody left on the controller. Seed 2
    // (step 5, an address edit): the task's end came under the new
    // address, and once the address was edited back the controller's next
    // download never ended.
    void fullDownloadEditSequences() { RunSiteSeeds({1, 2, 3}, kFullDownloadEditKinds); }

    // The right list's operations with a controller put out of service, a
    // person it holds a card of deleted meanwhile, and the controller put
    // back in service: the window downloads the removal waiting there at
    // once, so the controller holds what the database grants.
    void serviceSequences() { RunSiteSeeds({1, 2}, kServiceKinds); }

    // Multi-card groups another client changes or deletes between this
    // window's read and its store: the page's switch and the batch operation
    // store the switch alone on the group as stored now and write the group
    // as the database holds it; the dialogs' saves over a group changed since
    // they opened it (or a door given a group since it was listed free) are
    // refused once, the group read again. The other change stands in the
    // database and on the controller, the window lists the group as stored,
    // and a door opens by group exactly while the database holds its group
    // in force, with the members its cards' holders are now.
    // Seed 1030 gives a door a group after the window deleted the door's
    // last one: the removal is written before the next write is waited for.
    void comboGroupSequences()
    {
        RunSiteSeeds({1, 1030}, kComboGroupKinds);
        qInfo("%d multi-card group steps met another client's change: %d refused, %d stored over it", m_nGroupSteps,
              m_nGroupStepsRefused, m_nGroupStepsStored);
    }
    // The doors' operations with another client's edits of a controller: its
    // address, a door's name, hold time and schedules stored before this
    // window's in-service switch, and a door's parameters before its write of
    // the doors' configuration. The switch stores its flag alone and the
    // window takes the controller as stored; the write goes with the doors as
    // stored. Seed 1019: a controller moved while out of service was logged
    // out at its old address and never logged in again once back in service.
    void controllerEditSequences() { RunSiteSeeds({1, 2, 1019}, kControllerEditKinds); }

    // A time group or holiday the window lists, freed by another client and
    // given by the database to the next one this window's editor adds: the
    // window lists the new entry in the stale one's place.
    void scheduleSlotSequences() { RunSeeds({1, 2, 3}, kScheduleSlotKinds); }

    // The persons' operations with a statement failed in every other step (a
    // deadlock's victim, a lost connection, a refusal or a lock wait, on the
    // window's thread or on a job's): each ends, and every cache holds what
    // the database kept. Not the right commits: their change is made outside
    // the window, and a refresh whose read failed (and said so) cannot know
    // it (seed 73318 of those kinds). Seed 80145: a department save whose
    // rollback was refused left its transaction open, holding its locks.
    void faultSequences() { RunSeeds({1, 2, 3, 80145}, kPersonKinds, true); }

private:
    // kindsOf: the kinds a fixed seed failed with, when they were fewer.
    void RunSiteSeeds(std::initializer_list<quint64> fixed, const QList<Kind>& kinds,
                      const QMap<quint64, QList<Kind>>& kindsOf = {})
    {
        REQUIRE_TEST_DB(m_db->server);
        QList<int> doors;
        for (int i = 0; i < kSiteDevices.size(); ++i)
            doors << 4;
        m_pSite = std::make_unique<EmulatorProcess>(doors);
        QVERIFY2(m_pSite->IsReady(), qPrintable(m_pSite->ErrorText()));
        const auto cleanup = qScopeGuard([this] {
            Reset();
            ResetRightSite(false);
            m_pSite.reset();
        });
        RunSeeds(fixed, kinds, false, kindsOf);
    }

    void RunSeeds(std::initializer_list<quint64> fixed, const QList<Kind>& kinds, bool bFaults = false,
                  const QMap<quint64, QList<Kind>>& kindsOf = {})
    {
        REQUIRE_TEST_DB(m_db->server);
        QVERIFY(m_client);
        const int nSteps = 14;
        int nRan = 0;
        for (const quint64 nSeed : CheckSeeds::Seeds(fixed)) {
            QList<Step> steps = Sequence(nSeed, nSteps, kindsOf.value(nSeed, kinds));
            // Every other step with a failed statement.
            for (qsizetype i = 1; bFaults && i < steps.size(); i += 2)
                steps[i].bFault = true;
            const QString strFailure = Replay(steps);
            ++nRan;
            if (strFailure.isEmpty())
                continue;
            const QList<Step> shortest = CheckSeeds::Shrink<Step>(
                steps, [this](const QList<Step>& tried) { return !Replay(tried).isEmpty(); }, 40);
            // A failure that does not come again is reported as first seen;
            // so is one that comes with no step at all: the window was left
            // stuck (an operation that never ended), and every replay after
            // it fails for that alone.
            const QString strAgain = shortest.isEmpty() ? QString() : Replay(shortest);
            QFAIL(qPrintable(CheckSeeds::Report(
                nSeed, Texts(strAgain.isEmpty() ? steps : shortest),
                strAgain.isEmpty() ? strFailure
                                         + (shortest.isEmpty() ? QStringLiteral(" (the window stayed stuck after it)")
                                                               : QStringLiteral(" (did not fail again on replay)"))
                                   : strAgain)));
        }
        qInfo("%d sequences of %d steps ran clean", nRan, nSteps);
        if (m_nRangeRuns > 0)
            qInfo("%d of %d card ranges had the persons' reload taken in while they ran", m_nRangeReloadsInside,
                  m_nRangeRuns);
        if (bFaults)
            qInfo("%d of %d steps with a fault reached the failed statement", m_nFaultsMade, m_nFaultSteps);
    }
};

QTEST_MAIN(TestWindowCaches)
#include "tst_window_caches.moc"
