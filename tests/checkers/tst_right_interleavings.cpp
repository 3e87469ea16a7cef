// Seeded sequences of right, card, role and controller operations by two
// clients of one database, through the controller manager's prepared
// downloads and the right writer's thread, so that downloads and commits run
// while the next edits are made. After each sequence everything is brought
// back and quiet, each client sends and commits what it still has, and one
// more download of changes by either client follows; then every controller
// holds exactly what the database grants, every edit reported saved that no
// other client competed with is in effect, and nothing is left pending or
// marked. A failing seed is reported with its steps, cut down to the fewest
// that still fail (CheckSeeds.h).

#include "CheckSeeds.h"
#include "ControllerGrants.h"
#include "EmulatorDevices.h"
#include "PersonLifeSteps.h"
#include "RightSyncWriter.h"
#include "RightsFixture.h"
#include "TwoClients.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <deque>

using namespace ControllerGrants;

namespace {

constexpr int kTimeoutMs = 20000;
constexpr int kStepsPerSequence = 14;
const QStringList kPersons = {"P1", "P2", "P3", "P4"};
const QList<int> kControllers = {1, 2, 3};
const QList<int> kDoors = {4, 2, 2};
const QList<int> kRoles = {7, 8};

// What a sequence of saved edits should leave committed: the last edit of
// each right, unless both clients edited it (then whichever commit came first
// wins, which the checker does not predict) or its role or controller went.
struct Expected
{
    QMap<QString, QString> rights;    // "P1,2" -> "12:0101FFFF", "" for none; "P1" -> "7:3" role
    QMap<QString, QString> editedBy;  // key -> client, "*" when both edited it

    void Saved(const QString& strKey, const QString& strValue, const QString& strClient)
    {
        rights[strKey] = strValue;
        const QString strBy = editedBy.value(strKey);
        editedBy[strKey] = strBy.isEmpty() || strBy == strClient ? strClient : "*";
    }
    void Forget(const std::function<bool(const QString& strKey, const QString& strValue)>& gone)
    {
        for (auto it = rights.begin(); it != rights.end(); ++it) {
            if (gone(it.key(), it.value()))
                editedBy[it.key()] = "*";
        }
    }
};

}  // namespace

class TestRightInterleavings : public QObject
{
    Q_OBJECT

    std::unique_ptr<RightsFixture> m_fx;
    CDataBase* m_pDb = nullptr;
    std::unique_ptr<EmulatorProcess> m_pEmulator;
    std::unique_ptr<RightSyncWriter> m_pWriter;
    std::deque<DEVICE> m_devices;
    QMap<QString, QString> m_clients;  // "A", "B" -> the address naming the client's change tables
    QString m_strClient;
    Expected m_expected;
    QSet<int> m_deleted;   // controllers deleted in this sequence
    QSet<int> m_dropped;   // controllers that do not answer
    QSet<int> m_outOfService;
    QSet<int> m_deletedRoles;
    // The running download: its end is the last progress report at its total.
    bool m_bDownloading = false;
    bool m_bConfirm = false;
    int m_nCommitsAsked = 0;
    int m_nCommitsDone = 0;
    // A commit or a store of confirmations the server refused (a deadlock's
    // victim, say) leaves its rows pending for the next one: no failure of the
    // promise, as long as the sequence still ends right.
    bool m_bLastCommitFailed = false;
    QStringList m_failures;  // what the sequence found wrong along the way
    QMetaObject::Connection m_progress, m_messages, m_commits;
    // Sequences with time-group and holiday edits (ScheduleSteps.h).
    bool m_bSchedules = false;
    // Sequences with downloads whose answers are held back until the next
    // step has run: the step falls between the controllers' writes and the
    // confirmations' arrival, as an edit of the window does while the
    // answers queue for the right writer.
    bool m_bHeldAnswers = false;
    bool m_bHolding = false;
    QList<QStringList> m_held;
    QMetaObject::Connection m_scheduleAnswers;
    // Sequences with person lives among them (PersonLifeSteps.h).
    std::unique_ptr<PersonLifeSteps> m_pPersonLife;

    QString Fail(const QString& strWhat)
    {
        m_failures << strWhat;
        return strWhat;
    }

    // ---- The site -------------------------------------------------------------

    QString Reset()
    {
        Quiet();
        DisconnectSite();
        m_pWriter.reset();
        DeviceOperManager::ReleaseInstance();
        m_pEmulator.reset();
        m_devices.clear();
        if (const QString strError = TwoClients::ClearSite(*m_fx, m_pDb, m_clients); !strError.isEmpty())
            return strError;
        Use("A");
        QStringList errors;
        for (int i = 0; i < kControllers.size(); ++i)
            errors << m_fx->AddController(kControllers[i], kDoors[i]);
        errors << m_fx->AddPerson("P1", "A1") << m_fx->AddPerson("P2", "B2") << m_fx->AddPerson("P3", "C3")
               << m_fx->AddPerson("P4", "D4,E5");
        errors << m_fx->AddDeviceRight("P1", 1, 8, "01FFFFFF") << m_fx->AddDeviceRight("P2", 2, 4, "FF03FFFF");
        errors << m_fx->AdminExec("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (7, 'Night'), (8, 'Day')");
        errors << m_fx->AdminExec("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) "
                                  "VALUES (2, 1, 7, 0), (0, 2, 7, 0), (1, 3, 8, 0)");
        errors << m_fx->AddRoleRight("P3", 7, "2") << m_fx->AddRoleRight("P4", 8, "3");
        errors.removeAll(QString());
        if (!errors.isEmpty())
            return errors.join("; ");

        m_expected = Expected();
        m_deleted.clear();
        m_dropped.clear();
        m_outOfService.clear();
        m_deletedRoles.clear();
        m_failures.clear();
        m_bHolding = false;
        m_held.clear();
        if (m_pPersonLife) {
            if (const QString strError = m_pPersonLife->Reset(); !strError.isEmpty())
                return strError;
        }
        m_pEmulator = std::make_unique<EmulatorProcess>(QList<int>(kDoors.begin(), kDoors.end()));
        if (!m_pEmulator->IsReady())
            return "the emulator did not start";
        for (int i = 0; i < kControllers.size(); ++i) {
            m_devices.push_back(EmulatedDevice(*m_pEmulator, i, kControllers[i], kDoors[i]));
            DeviceOperManager::Instance()->AddDevice(&m_devices.back());
        }
        m_pWriter = std::make_unique<RightSyncWriter>(m_pDb);
        m_pWriter->Start();
        ConnectSite();
        // The controllers hold what the database grants.
        Download(0);
        Quiet();
        return m_failures.join("; ");
    }

    void ConnectSite()
    {
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        m_progress = connect(pManager, &DeviceOperManager::DeviceProcessSignal, this,
                             [this](QString, int nProgress, int nTotal, QString) {
                                 if (m_bDownloading && nTotal > 0 && nProgress == nTotal)
                                     m_bDownloading = false;
                             });
        // As the window hands each controller's answer to the right writer.
        m_messages = connect(pManager, &DeviceOperManager::OpereMessageSignal, this,
                             [this](QString, DEVICE_OPERATOR_MESSAGE_TYPE type, QString strText) {
                                 if (!m_bConfirm || (type != OPER_MSG_CARD_WRITTEN && type != OPER_MSG_CARD_REMOVED))
                                     return;
                                 const QStringList parts = strText.split('/');
                                 if (m_bHolding) {
                                     m_held << parts;
                                     return;
                                 }
                                 QString strError;
                                 if (!m_pWriter->AddConfirmation(parts.value(0).toInt(), parts.value(1),
                                                                 parts.value(2, "-1"), &strError, parts.value(4)))
                                     Fail("confirmation refused: " + strError);
                             });
        m_commits = connect(m_pWriter.get(), &RightSyncWriter::CommitFinishedSignal, this,
                            [this](bool bOk, QString) {
                                ++m_nCommitsDone;
                                m_bLastCommitFailed = !bOk;
                            });
    }

    // The answers held back go to the right writer, in the order they came.
    void ReleaseAnswers()
    {
        m_bHolding = false;
        for (const QStringList& parts : std::exchange(m_held, {})) {
            QString strError;
            if (!m_pWriter->AddConfirmation(parts.value(0).toInt(), parts.value(1), parts.value(2, "-1"), &strError,
                                            parts.value(4)))
                Fail("confirmation refused: " + strError);
        }
    }

    void DisconnectSite()
    {
        for (QMetaObject::Connection* pConnection : {&m_progress, &m_messages, &m_commits})
            disconnect(*pConnection);
    }

    bool Use(const QString& strClient)
    {
        m_strClient = strClient;
        return m_pDb->UseChangeTablesOf(m_clients.value(strClient));
    }

    // Waits until the running download, the confirmations handed over and
    // every commit asked for have ended: the change tables are one client's
    // at a time.
    void Quiet()
    {
        if (!m_pWriter)
            return;
        if (!QTest::qWaitFor([this] { return !m_bDownloading; }, kTimeoutMs))
            Fail("a download did not end");
        ReleaseAnswers();
        if (!QTest::qWaitFor([this] { return m_pWriter->GetCounts().nQueued == 0 && m_nCommitsDone >= m_nCommitsAsked; },
                             kTimeoutMs))
            Fail("the right writer did not become idle");
    }

    // ---- The operations, as the window and the dialogs make them -----------------

    void Download(int nFlag, const QString& strPerson = QString())
    {
        // One download at a time, as the window runs them.
        if (!QTest::qWaitFor([this] { return !m_bDownloading; }, kTimeoutMs))
            Fail("a download did not end");
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        pManager->ClearDeviceFilter();
        m_bDownloading = true;
        m_bConfirm = nFlag != 0;
        if (!strPerson.isEmpty())
            pManager->QueueDownloadPersonRight(strPerson);
        else
            pManager->QueueDownloadRight(nFlag);
    }

    void Commit()
    {
        ++m_nCommitsAsked;
        m_pWriter->RequestCommit();
    }

    // The right an editor starts from: the person's pending one, else the committed one.
    bool ReadRight(const QString& strOwner, int nDevice, int nRightType, ACCESSRIGHT* pRight)
    {
        pRight->OWNER_CODE = strOwner;
        pRight->DEVICE_CODE = nDevice;
        if (m_pDb->GetStaffRight(pRight, nRightType, true) == 1)
            return true;
        Fail("right not read: " + m_pDb->GetLastError());
        return false;
    }

    void Grant(const QString& strOwner, int nDevice, int nMask, const QString& strTemplate)
    {
        ACCESSRIGHT right;
        if (!ReadRight(strOwner, nDevice, 0, &right))
            return;
        right.Oper_Type = nMask == 0 ? 3 : right.TIME_TEMPLATE_ID.isEmpty() ? 1 : 2;
        right.DOOR_CODE = nMask == 0 ? right.DOOR_CODE : nMask;
        right.TIME_TEMPLATE_ID = nMask == 0 ? right.TIME_TEMPLATE_ID : strTemplate;
        if (m_pDb->SaveRightChange(right, 0))
            m_expected.Saved(QString("%1,%2").arg(strOwner).arg(nDevice),
                             nMask == 0 ? QString() : QString("%1:%2").arg(nMask).arg(strTemplate), m_strClient);
    }

    // The batch grant: the same right for several persons, stored together,
    // through the editors' saves or as the batch dialog does it: its store,
    // with the download prepared in the same transaction, then the list read
    // and handed to the window's download of the controller.
    void Batch(const QStringList& owners, int nDevice, int nMask, const QString& strTemplate, bool bDialogStore)
    {
        std::vector<std::pair<ACCESSRIGHT, int>> rights;
        std::vector<CDataBase::BatchRows> rows;
        for (const QString& strOwner : owners) {
            ACCESSRIGHT right;
            if (!ReadRight(strOwner, nDevice, 0, &right))
                return;
            right.Oper_Type = right.TIME_TEMPLATE_ID.isEmpty() ? 1 : 2;
            right.DOOR_CODE = nMask;
            right.TIME_TEMPLATE_ID = strTemplate;
            rights.push_back({right, 0});
            rows.push_back({strOwner, {right}, {}});
        }
        QStringList refused;
        QSet<int> inServiceBefore;
        if (bDialogStore && !m_pDb->ReadControllersInService(&inServiceBefore))
            return;
        if (bDialogStore ? m_pDb->StoreRightBatch(rows, nullptr, &refused, true) != CDataBase::BatchOutcome::Stored
                         : !m_pDb->SaveRightChanges(rights))
            return;
        for (const QString& strOwner : owners)
            m_expected.Saved(QString("%1,%2").arg(strOwner).arg(nDevice), QString("%1:%2").arg(nMask).arg(strTemplate),
                             m_strClient);
        if (bDialogStore)
            HandOver(nDevice, inServiceBefore);
    }

    // The batch dialog's controller goes to the window's download, which
    // reads the rows as the store prepared them.
    void HandOver(int nDevice, const QSet<int>& inServiceBefore)
    {
        if (!QTest::qWaitFor([this] { return !m_bDownloading; }, kTimeoutMs))
            Fail("a download did not end");
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        pManager->SetDeviceDoorMap({{nDevice, QStringLiteral("0123")}});
        m_bDownloading = true;
        m_bConfirm = true;
        pManager->QueueDownloadPreparedRights({nDevice}, inServiceBefore);
    }

    // Role 0 takes the person's role away.
    void Role(const QString& strOwner, int nRole, const QString& strTimeGroup)
    {
        ACCESSRIGHT right;
        if (!ReadRight(strOwner, 0, 1, &right))
            return;
        const bool bHeld = !right.TIME_TEMPLATE_ID.isEmpty();
        if (nRole == 0 && !bHeld)
            return;
        if (nRole == 0) {
            right.Oper_Type = 3;
        } else {
            right.Oper_Type = bHeld ? 2 : 1;
            right.OLD_ROLE_CODE = bHeld ? QString::number(right.DEVICE_CODE) : QString();
            right.DEVICE_CODE = nRole;
            right.TIME_TEMPLATE_ID = strTimeGroup;
        }
        if (m_pDb->SaveRightChange(right, 1))
            m_expected.Saved(strOwner, nRole == 0 ? QString() : QString("%1:%2").arg(nRole).arg(strTimeGroup),
                             m_strClient);
    }

    // The role editor's OK: "+2/1" gives the role door 1 of controller 2, "-1/2" takes door 2 of controller 1.
    bool RoleDoors(int nRole, const QStringList& changes)
    {
        ACCESS_ROLE role;
        role.ROLE_CODE = nRole;
        role.ROLE_NAME = QString("Role %1").arg(nRole);
        std::vector<DEVICE_DOOR> added, removed;
        for (const QString& strChange : changes) {
            DEVICE_DOOR door;
            door.DEVICE_CODE = strChange.mid(1).section('/', 0, 0).toInt();
            door.DOOR_CODE = strChange.section('/', 1).toInt();
            (strChange.startsWith('+') ? added : removed).push_back(door);
        }
        return m_pDb->ModifyRoleDoors(role, added, removed) == 1;
    }

    // The role manager's delete: its doors withdrawn and downloaded, then the role deleted.
    void DeleteRole(int nRole)
    {
        ACCESS_ROLE role;
        role.ROLE_CODE = nRole;
        if (m_pDb->GetRoleDoors(&role) != 1)
            return;
        QStringList changes;
        for (const DEVICE_DOOR& door : role.doors)
            changes << QString("-%1/%2").arg(door.DEVICE_CODE).arg(door.DOOR_CODE);
        if (!changes.isEmpty() && !RoleDoors(nRole, changes))
            return;
        Download(1);
        Quiet();
        Commit();
        Quiet();
        if (m_pDb->DeleteRole(QString::number(nRole)) != 1)
            return;
        m_deletedRoles.insert(nRole);
        // Its persons, and those saved as switching to it, end with no role.
        for (auto it = m_expected.rights.begin(); it != m_expected.rights.end(); ++it) {
            if (!it.key().contains(',') && it.value().section(':', 0, 0) == QString::number(nRole))
                it.value().clear();
        }
    }

    // The person editor: the card list replaced, the person's rights sent
    // again. False when the database refused the store (nothing changed).
    bool Cards(const QString& strOwner, const QString& strCards)
    {
        STAFF staff;
        staff.OWNER_CODE = strOwner;
        if (!m_pDb->GetStaff(&staff)) {
            Fail("person not read: " + m_pDb->GetLastError());
            return false;
        }
        staff.CARD_NUMBER = strCards;
        return m_pDb->ModifyStaff(staff, true, strOwner, QString());
    }

    QString CardsOf(const QString& strOwner)
    {
        return m_fx->Rows("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = '" + strOwner + "'").value(0);
    }

    DEVICE* Device(int nCode)
    {
        for (DEVICE& device : m_devices) {
            if (device.DEVICE_CODE == nCode)
                return &device;
        }
        return nullptr;
    }

    // The device page's switch: the database first, then the record the manager works with.
    void Service(int nCode, bool bInService)
    {
        DEVICE changed;
        changed.DEVICE_CODE = nCode;
        if (!m_pDb->GetDevice(&changed))
            return;
        changed.ENABLE = bInService ? 1 : 0;
        for (DEVICE_DOOR& door : changed.doors)
            door.ENABLE = changed.ENABLE;
        if (!m_pDb->ModifyDevice(changed))
            return;
        DEVICE* pDevice = Device(nCode);
        pDevice->ENABLE = changed.ENABLE;
        for (DEVICE_DOOR& door : pDevice->doors)
            door.ENABLE = changed.ENABLE;
        if (bInService)
            m_outOfService.remove(nCode);
        else
            m_outOfService.insert(nCode);
    }

    void Answer(int nCode, bool bAnswers)
    {
        if (!m_pEmulator->Command(EmulatorCommand("refuse", kControllers.indexOf(nCode), {{"on", !bAnswers}}))
                 .value("ok")
                 .toBool())
            Fail("the emulator did not take refuse");
        if (bAnswers)
            m_dropped.remove(nCode);
        else
            m_dropped.insert(nCode);
    }

    void DeleteController(int nCode)
    {
        Quiet();
        if (!m_pDb->DeleteDevice(QString::number(nCode)))
            return;
        DEVICE* pDevice = Device(nCode);
        DeviceOperManager::Instance()->RemoveDevice(pDevice->DEVICE_IP, true, false);
        m_deleted.insert(nCode);
        m_expected.Forget([nCode](const QString& strKey, const QString&) {
            return strKey.section(',', 1) == QString::number(nCode);
        });
    }

    void Step(const QString& strStep)
    {
        const QStringList words = strStep.split(' ');
        if (words[0] != m_strClient) {
            Quiet();
            if (!Use(words[0]))
                Fail("change tables of " + words[0]);
        }
        const QString strWhat = words.value(1);
        if (m_pPersonLife && m_pPersonLife->Step(words))
            return;
        if (strWhat == "grant" || strWhat == "change")
            Grant(words[2], words[3].toInt(), words[4].toInt(), words[5]);
        else if (strWhat == "revoke")
            Grant(words[2], words[3].toInt(), 0, QString());
        else if (strWhat == "batch" || strWhat == "dialog-batch")
            Batch(words[2].split(','), words[3].toInt(), words[4].toInt(), words[5], strWhat == "dialog-batch");
        else if (strWhat == "role")
            Role(words[2], words[3].toInt(), words.value(4));
        else if (strWhat == "doors")
            RoleDoors(words[2].toInt(), words.mid(3));
        else if (strWhat == "delete-role")
            DeleteRole(words[2].toInt());
        else if (strWhat == "cards")
            Cards(words[2], words.value(3));
        else if (strWhat == "reissue") {
            // words[2]'s first card goes to words[3]; words[2] gets words[4].
            // The card moves only once its old holder has let it go.
            const QString strCard = CardsOf(words[2]).section(',', 0, 0);
            if (Cards(words[2], words[4]))
                Cards(words[3], strCard);
        } else if (strWhat == "out-of-service")
            Service(words[2].toInt(), false);
        else if (strWhat == "in-service")
            Service(words[2].toInt(), true);
        else if (strWhat == "drop")
            Answer(words[2].toInt(), false);
        else if (strWhat == "back")
            Answer(words[2].toInt(), true);
        else if (strWhat == "delete-controller")
            DeleteController(words[2].toInt());
        else if (strWhat == "download")
            Download(1);
        else if (strWhat == "download-held") {
            // Written to the controllers, its answers kept until the next step has run.
            Download(1);
            m_bHolding = true;
            if (!QTest::qWaitFor([this] { return !m_bDownloading; }, kTimeoutMs))
                Fail("a download did not end");
        }
        else if (strWhat == "download-person")
            Download(1, words[2]);
        else if (strWhat == "full-download")
            Download(0);
        else if (strWhat == "commit")
            Commit();
        else if (!ScheduleStep(words))
            Fail("no such step: " + strStep);
    }

    // ---- Time groups and holidays ----------------------------------------------------
    //
    // Slots 1 to 4 of each table are edited as the schedule dialogs do: the
    // database first, then an upload to every controller (now and then left
    // for a later one), whose answers the window hands to the database as
    // they come. An upload waits for the controller operation before it,
    // while the right writer's commits and the next edits run.

    static constexpr int kScheduleSlots = 4;

    static TIME_GROUP TimeGroup(int nSlot, int nVariant)
    {
        TIME_GROUP group;
        group.GROUP_NUMBNER = nSlot;
        group.GROUP_NAME = QString("Group %1").arg(nSlot);
        group.REPEAT_TYPE = 3;
        for (int nDay = 1; nDay <= 7; ++nDay) {
            TIME_GROUP_DAY day;
            day.TIME_TEMP_ID = nSlot;
            day.WEEEK_INDEX = nDay;
            day.DAY_ENABLE = (nDay + nVariant) % 3 == 0 ? 0 : 1;
            const auto clock = [](int nHour) { return QString("%1:00").arg(nHour, 2, 10, QChar('0')); };
            day.TIME_START1 = clock(nVariant + nSlot);
            day.TIME_END1 = clock(nVariant + nSlot + 1 + nDay % 3);
            day.TIME_START2 = clock(14 + nVariant);
            day.TIME_END2 = clock(16 + nVariant);
            day.TIME_START3 = day.TIME_END3 = day.TIME_START4 = day.TIME_END4 = "00:00";
            group.days.push_back(day);
        }
        return group;
    }

    static HOLIDAY Holiday(int nSlot, int nVariant)
    {
        HOLIDAY holiday;
        holiday.HOLIDAY_NUMBNER = nSlot;
        holiday.HOLIDAY_NAME = QString("Holiday %1").arg(nSlot);
        holiday.START_DATE = QDate(2027, nSlot, 1 + nVariant);
        holiday.END_DATE = holiday.START_DATE.addDays(nVariant % 3);
        return holiday;
    }

    // Every slot free and written, then slots 1 to 3 of the time groups (the
    // rights' schedules) and holiday 1 stored and uploaded.
    QString ResetSchedules()
    {
        for (const char* pTable : {"ACM_TIME_GROUP", "ACM_TIME", "ACM_HOLIDAY", "ACM_SCHEDULE_DEVICE_SYNC"}) {
            const QString strError = m_fx->AdminExec(QString("DELETE FROM %1").arg(pTable));
            if (!strError.isEmpty())
                return strError;
        }
        QStringList groups, holidays;
        for (int nSlot = 1; nSlot <= 128; ++nSlot) {
            groups << QString("(%1, '', 3, '', 0)").arg(nSlot);
            holidays << QString("(%1, '', 0)").arg(nSlot);
        }
        QStringList errors = {
            m_fx->AdminExec("INSERT INTO ACM_TIME_GROUP (GROUP_NUMBNER, GROUP_NAME, REPEAT_TYPE, MEMO, Oper_Type) VALUES "
                            + groups.join(',')),
            m_fx->AdminExec("INSERT INTO ACM_HOLIDAY (HOLIDAY_NUMBNER, HOLIDAY_NAME, Oper_Type) VALUES "
                            + holidays.join(','))};
        errors.removeAll(QString());
        if (!errors.isEmpty())
            return errors.join("; ");
        for (int nSlot = 1; nSlot <= 3; ++nSlot) {
            if (!m_pDb->AddTimeGroup(TimeGroup(nSlot, 0)))
                return "time group " + m_pDb->GetLastError();
        }
        if (!m_pDb->AddHoliday(Holiday(1, 0)))
            return "holiday " + m_pDb->GetLastError();
        disconnect(m_scheduleAnswers);
        // As the window stores each controller's answer.
        m_scheduleAnswers = connect(DeviceOperManager::Instance(), &DeviceOperManager::OpereMessageSignal, this,
                                    [this](QString, DEVICE_OPERATOR_MESSAGE_TYPE type, QString strText) {
                                        const QStringList parts = strText.split('/');
                                        if (type == OPER_MSG_TIME_GROUP_OK && parts.size() > 1)
                                            m_pDb->SetTimeGroupSyncOK(parts[1].toInt(), parts[0].toInt(),
                                                                      parts.value(4).toLongLong());
                                        else if (type == OPER_MSG_HOLIDAY_OK && parts.size() > 1)
                                            m_pDb->SetHolidaySyncOK(parts[1].toInt(), parts[0].toInt(),
                                                                    parts.value(4).toLongLong());
                                    });
        Upload(false);
        Upload(true);
        Quiet();
        return m_failures.join("; ");
    }

    void Upload(bool bHolidays)
    {
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        if (!QTest::qWaitFor([this] { return !m_bDownloading; }, kTimeoutMs))
            Fail("a download did not end");
        m_bDownloading = true;
        pManager->ClearDeviceFilter();
        if (bHolidays)
            pManager->AddTaskDownloadHoliday();
        else
            pManager->AddTaskDownloadTimeGroup();
    }

    // "timegroup 2 1 up": slot 2 stored in its variant 1 and uploaded;
    // "timegroup-free 4 -", "holiday 3 2 up", "holiday-free 1 up".
    bool ScheduleStep(const QStringList& words)
    {
        const QString strWhat = words.value(1);
        const int nSlot = words.value(2).toInt();
        bool bStored = false;
        if (strWhat == "upload-schedules") {
            Upload(false);
            Upload(true);
            Quiet();
            return true;
        }
        if (strWhat == "timegroup")
            bStored = m_pDb->ModifyTimeGroup(TimeGroup(nSlot, words.value(3).toInt()));
        else if (strWhat == "timegroup-free")
            bStored = m_pDb->DeleteTimeGroup(nSlot);
        else if (strWhat == "holiday")
            bStored = m_pDb->ModifyHoliday(Holiday(nSlot, words.value(3).toInt()));
        else if (strWhat == "holiday-free")
            bStored = m_pDb->DeleteHoliday(nSlot);
        else
            return false;
        if (bStored && words.last() == "up")
            Upload(strWhat.startsWith("holiday"));
        return true;
    }

    // The steps of the seed, with time-group and holiday edits put in at random places.
    static QStringList GenerateWithSchedules(quint64 nSeed)
    {
        QStringList steps = Generate(nSeed);
        QRandomGenerator random(quint32(nSeed) * 2654435761u ^ 0x5c4ed11eu);
        const int nEdits = random.bounded(3, 7);
        bool bHoliday = false;
        int nSlot = 0;
        int nAt = 0;
        for (int i = 0; i < nEdits; ++i) {
            const QString strClient = random.bounded(3) == 0 ? "B" : "A";
            // Now and then the same slot again at once, while its upload still runs.
            const bool bAgain = i > 0 && random.bounded(3) == 0;
            if (!bAgain) {
                bHoliday = random.bounded(2) == 1;
                nSlot = random.bounded(1, kScheduleSlots + 1);
                nAt = random.bounded(int(steps.size()) + 1);
            } else {
                ++nAt;
            }
            const QString strUpload = random.bounded(4) == 0 ? "-" : "up";
            QString strStep;
            if (random.bounded(4) == 0)
                strStep = QString("%1-free %2 %3").arg(bHoliday ? "holiday" : "timegroup").arg(nSlot).arg(strUpload);
            else
                strStep = QString("%1 %2 %3 %4")
                              .arg(bHoliday ? "holiday" : "timegroup")
                              .arg(nSlot)
                              .arg(random.bounded(1, 6))
                              .arg(strUpload);
            steps.insert(nAt, strClient + " " + strStep);
        }
        return steps;
    }

    // The steps of the seed with one to three downloads whose answers wait
    // for the step after them, mostly a card change of the same client, and
    // now and then a commit right after it.
    static QStringList GenerateWithHeldAnswers(quint64 nSeed)
    {
        QStringList steps = Generate(nSeed);
        QRandomGenerator random(quint32(nSeed) * 2246822519u ^ 0x4e1d0a45u);
        const int nHeld = random.bounded(1, 4);
        int nNewCard = 100;
        for (int i = 0; i < nHeld; ++i) {
            const QString strClient = random.bounded(3) == 0 ? "B" : "A";
            const QString strPerson = kPersons.value(random.bounded(int(kPersons.size())));
            QString strNext;
            switch (random.bounded(6)) {
            case 0:
                strNext = QString("reissue %1 %2 N%3")
                              .arg(strPerson, kPersons.value((kPersons.indexOf(strPerson) + 1) % kPersons.size()))
                              .arg(++nNewCard);
                break;
            case 1:
                strNext = QString("revoke %1 %2").arg(strPerson).arg(kControllers.value(random.bounded(3)));
                break;
            case 2:
                strNext = QString("role %1 %2 %3").arg(strPerson).arg(kRoles.value(random.bounded(2))).arg(random.bounded(1, 4));
                break;
            default:
                strNext = QString("cards %1 N%2").arg(strPerson).arg(++nNewCard);
                break;
            }
            // Now and then the commit at once, before a download could send
            // the rows again.
            const int nAt = random.bounded(int(steps.size()) + 1);
            if (random.bounded(2) == 0)
                steps.insert(nAt, strClient + " commit");
            steps.insert(nAt, strClient + " " + strNext);
            steps.insert(nAt, strClient + " download-held");
        }
        return steps;
    }

    // Every controller holds exactly the stored time groups and holidays, and none is pending.
    QString CompareSchedules()
    {
        QStringList wrong;
        const QStringList storedGroups = GrantedSchedules(*m_fx);
        QStringList storedHolidays = m_fx->Rows("SELECT CONCAT(HOLIDAY_NUMBNER, '|', START_DATE, '|', END_DATE) FROM "
                                                "ACM_HOLIDAY WHERE CHAR_LENGTH(HOLIDAY_NAME) > 0");
        storedHolidays.sort();
        for (int i = 0; i < kControllers.size(); ++i) {
            if (m_deleted.contains(kControllers[i]))
                continue;
            const QStringList heldGroups = HeldSchedules(*m_pEmulator, i);
            if (heldGroups != storedGroups)
                wrong << QString("controller %1 holds the time groups %2, the database %3")
                             .arg(kControllers[i])
                             .arg(heldGroups.join(' '), storedGroups.join(' '));
            QStringList heldHolidays;
            for (const QJsonValue& value : m_pEmulator->Dump(i).value("holidays").toArray()) {
                const QJsonObject holiday = value.toObject();
                if (holiday.value("enabled").toInt() == 0)
                    continue;
                const auto date = [&holiday](const char* pField) {
                    const QJsonArray time = holiday.value(pField).toArray();
                    return QDate(time.at(0).toInt(), time.at(1).toInt(), time.at(2).toInt()).toString("yyyy-MM-dd");
                };
                heldHolidays << QString("%1|%2|%3")
                                    .arg(holiday.value("recordNumber").toInt() + 1)
                                    .arg(date("start"), date("end"));
            }
            heldHolidays.sort();
            if (heldHolidays != storedHolidays)
                wrong << QString("controller %1 holds the holidays %2, the database %3")
                             .arg(kControllers[i])
                             .arg(heldHolidays.join(' '), storedHolidays.join(' '));
        }
        const QStringList pending =
            m_fx->Rows("SELECT CONCAT('time group ', GROUP_NUMBNER, ':', Oper_Type) FROM ACM_TIME_GROUP WHERE "
                       "Oper_Type <> 0")
            + m_fx->Rows("SELECT CONCAT('holiday ', HOLIDAY_NUMBNER, ':', Oper_Type) FROM ACM_HOLIDAY WHERE "
                         "Oper_Type <> 0");
        if (!pending.isEmpty())
            wrong << "schedules left pending: " + pending.join(' ');
        return wrong.join("\n");
    }

    // ---- The generator -------------------------------------------------------------

    static QString Template(QRandomGenerator& random, int nMask)
    {
        QString strTemplate;
        for (int nDoor = 0; nDoor < 4; ++nDoor)
            strTemplate += (nMask & (8 >> nDoor)) ? QString("%1").arg(random.bounded(4), 2, 10, QChar('0')) : "FF";
        return strTemplate;
    }

    static QStringList Generate(quint64 nSeed)
    {
        QRandomGenerator random(quint32(nSeed) ^ quint32(nSeed >> 32));
        QStringList steps;
        QSet<int> dropped, outOfService, deleted;
        QSet<int> deletedRoles;
        int nNewCard = 0;
        const auto controller = [&]() {
            QList<int> alive;
            for (int nCode : kControllers) {
                if (!deleted.contains(nCode))
                    alive << nCode;
            }
            return alive.value(random.bounded(int(alive.size())));
        };
        // A controller's state switched: "back 2" when it is off, "drop 2" when on.
        const auto toggle = [&](QSet<int>& off, const char* pOn, const char* pOff) {
            const int nController = controller();
            const bool bOff = off.contains(nController);
            if (bOff)
                off.remove(nController);
            else
                off.insert(nController);
            return QString("%1 %2").arg(bOff ? pOn : pOff).arg(nController);
        };
        const auto person = [&]() { return kPersons.value(random.bounded(int(kPersons.size()))); };
        const auto mask = [&](int nController) {
            const int nDoors = kDoors.value(kControllers.indexOf(nController));
            return (random.bounded(1 << nDoors) << (4 - nDoors)) & 0xF;
        };
        while (steps.size() < kStepsPerSequence) {
            const QString strClient = random.bounded(3) == 0 ? "B" : "A";
            const int nKind = random.bounded(100);
            QString strStep;
            if (nKind < 18) {
                const int nController = controller();
                int nMask = mask(nController);
                if (nMask == 0)
                    nMask = 8;
                strStep = QString("grant %1 %2 %3 %4").arg(person()).arg(nController).arg(nMask).arg(Template(random, nMask));
            } else if (nKind < 23) {
                strStep = QString("revoke %1 %2").arg(person()).arg(controller());
            } else if (nKind < 27) {
                const int nController = controller();
                const int nMask = mask(nController) | (nController == 1 ? 1 : 4);
                strStep = QString("%1 P1,P2,P4 %2 %3 %4")
                              .arg(nKind < 25 ? "batch" : "dialog-batch")
                              .arg(nController)
                              .arg(nMask)
                              .arg(Template(random, nMask));
            } else if (nKind < 35) {
                QList<int> roles;
                for (int nRole : kRoles) {
                    if (!deletedRoles.contains(nRole))
                        roles << nRole;
                }
                const int nRole = roles.isEmpty() || random.bounded(5) == 0 ? 0 : roles.value(random.bounded(int(roles.size())));
                strStep = QString("role %1 %2 %3").arg(person()).arg(nRole).arg(random.bounded(1, 4));
            } else if (nKind < 43) {
                const int nRole = kRoles.value(random.bounded(int(kRoles.size())));
                if (deletedRoles.contains(nRole))
                    continue;
                const int nController = controller();
                const int nDoors = kDoors.value(kControllers.indexOf(nController));
                strStep = QString("doors %1 %2%3/%4")
                              .arg(nRole)
                              .arg(random.bounded(2) == 0 ? "+" : "-")
                              .arg(nController)
                              .arg(random.bounded(nDoors));
            } else if (nKind < 45) {
                const int nRole = kRoles.value(random.bounded(int(kRoles.size())));
                if (deletedRoles.contains(nRole))
                    continue;
                deletedRoles.insert(nRole);
                strStep = QString("delete-role %1").arg(nRole);
            } else if (nKind < 49) {
                strStep = QString("cards %1 N%2").arg(person()).arg(++nNewCard);
            } else if (nKind < 51) {
                strStep = "cards P4 D4";
            } else if (nKind < 54) {
                const QString strFrom = person();
                QString strTo = person();
                if (strTo == strFrom)
                    continue;
                strStep = QString("reissue %1 %2 N%3").arg(strFrom, strTo).arg(++nNewCard);
            } else if (nKind < 58) {
                strStep = toggle(outOfService, "in-service", "out-of-service");
            } else if (nKind < 64) {
                strStep = toggle(dropped, "back", "drop");
            } else if (nKind < 65) {
                if (deleted.size() + 1 >= kControllers.size())
                    continue;
                const int nController = controller();
                deleted.insert(nController);
                strStep = QString("delete-controller %1").arg(nController);
            } else if (nKind < 80) {
                strStep = "download";
            } else if (nKind < 84) {
                strStep = QString("download-person %1").arg(person());
            } else if (nKind < 88) {
                strStep = "full-download";
            } else {
                strStep = "commit";
            }
            steps << strClient + " " + strStep;
        }
        return steps;
    }

    // ---- The promise -------------------------------------------------------------

    // Runs the steps from a fresh site; what is wrong at the end, "" when nothing.
    QString Run(const QStringList& steps, const QString& strLast)
    {
        const QString strSite = Reset();
        if (!strSite.isEmpty())
            return "site: " + strSite;
        if (m_bSchedules) {
            if (const QString strSchedules = ResetSchedules(); !strSchedules.isEmpty())
                return "site: " + strSchedules;
        }
        for (const QString& strStep : steps) {
            const bool bAnswersHeld = m_bHolding;
            Step(strStep);
            if (bAnswersHeld)
                ReleaseAnswers();
        }
        // Everything back and quiet; each client sends and commits what it has.
        Quiet();
        for (int nCode : QList<int>(m_dropped.begin(), m_dropped.end()))
            Answer(nCode, true);
        for (int nCode : QList<int>(m_outOfService.begin(), m_outOfService.end()))
            Service(nCode, true);
        for (const QString& strClient : {QString("A"), QString("B"), strLast}) {
            Step(strClient + " download");
            Quiet();
            // As the next download's commit would, until one is made.
            for (int nTry = 0; nTry < 5 && (nTry == 0 || m_bLastCommitFailed); ++nTry) {
                Step(strClient + " commit");
                Quiet();
            }
        }
        if (m_bSchedules)
            Step(strLast + " upload-schedules");
        Quiet();
        if (!m_failures.isEmpty())
            return m_failures.join("; ");
        QStringList wrong = {Compare()};
        if (m_bSchedules)
            wrong << CompareSchedules();
        wrong.removeAll(QString());
        return wrong.join("\n");
    }

    QString Compare()
    {
        QStringList wrong;
        for (int i = 0; i < kControllers.size(); ++i) {
            if (m_deleted.contains(kControllers[i]))
                continue;
            if (const QStringList nobody = CardsOfNobody(*m_fx, *m_pEmulator, i); !nobody.isEmpty())
                wrong << QString("controller %1 holds cards of nobody: %2").arg(kControllers[i]).arg(nobody.join(' '));
            const QStringList granted = GrantedCards(*m_fx, kControllers[i]);
            const QStringList held = HeldCards(*m_pEmulator, i);
            if (granted != held)
                wrong << QString("controller %1 holds %2, the database grants %3")
                             .arg(kControllers[i])
                             .arg(held.join(' '), granted.join(' '));
        }
        if (const QStringList twice = CardsHeldTwice(*m_fx); !twice.isEmpty())
            wrong << "cards held by two persons: " + twice.join("; ");
        const QStringList direct =
            m_fx->Rows("SELECT CONCAT(OWNER_CODE, ',', DEVICE_CODE), CONCAT(DOOR_CODE, ':', TIME_TEMPLATE_ID) "
                       "FROM ACM_ACCESS_DEVICE_RIGHT");
        const QStringList roles =
            m_fx->Rows("SELECT OWNER_CODE, CONCAT(ROLE_CODE, ':', TIME_TEMPLATE_ID) FROM ACM_ACCESS_ROLE_RIGHT");
        QMap<QString, QString> committed;
        for (const QString& strRow : direct + roles)
            committed.insert(strRow.section('|', 0, 0), strRow.section('|', 1));
        for (auto it = m_expected.rights.cbegin(); it != m_expected.rights.cend(); ++it) {
            if (m_expected.editedBy.value(it.key()) != "*" && committed.value(it.key()) != it.value())
                wrong << QString("%1 saved as \"%2\", committed \"%3\"").arg(it.key(), it.value(), committed.value(it.key()));
        }
        for (const QString& strClient : m_clients.keys()) {
            Use(strClient);
            const QStringList pending = m_fx->DeviceChanges(m_pDb) + m_fx->RoleChanges(m_pDb);
            if (!pending.isEmpty())
                wrong << strClient + " left pending: " + pending.join(' ');
        }
        const QStringList marks = m_fx->RewriteMarks()
                                  + m_fx->Rows("SELECT ROLE_CODE, DEVICE_CODE, DOOR_CODE, Oper_Type FROM "
                                               "ACM_ACCESS_ROLE_DOOR WHERE Oper_Type <> 0");
        if (!marks.isEmpty())
            wrong << "left marked: " + marks.join(' ');
        // A role number given again later must not grant anybody its doors.
        const QStringList orphans = m_fx->Rows("SELECT OWNER_CODE, ROLE_CODE FROM ACM_ACCESS_ROLE_RIGHT G WHERE NOT "
                                               "EXISTS (SELECT 1 FROM ACM_ACCESS_ROLE R WHERE R.ROLE_CODE = G.ROLE_CODE)");
        if (!orphans.isEmpty())
            wrong << "committed roles that are gone: " + orphans.join(' ');
        return wrong.join("\n");
    }

    // Person-life steps on this site, for the client in use.
    void StartPersonLives()
    {
        PersonLifeSteps::Site site;
        site.pDb = m_pDb;
        site.pFx = m_fx.get();
        site.download = [this](int nFlag, const QStringList& persons) {
            if (persons.size() < 2) {
                Download(nFlag, persons.value(0));
                return;
            }
            // The window's download of the ticked persons.
            if (!QTest::qWaitFor([this] { return !m_bDownloading; }, kTimeoutMs))
                Fail("a download did not end");
            DeviceOperManager::Instance()->ClearDeviceFilter();
            m_bDownloading = true;
            m_bConfirm = true;
            DeviceOperManager::Instance()->QueueDownloadPersonsRight(persons);
        };
        site.commit = [this] { Commit(); };
        site.settle = [this] {
            Quiet();
            return !m_bLastCommitFailed;
        };
        site.client = [this] { return m_strClient; };
        site.fail = [this](const QString& strWhat) { Fail(strWhat); };
        site.rightsGone = [this](const QString& strPerson, bool bOthersToo) {
            for (int nCode : kControllers)
                m_expected.rights.insert(QString("%1,%2").arg(strPerson).arg(nCode), QString());
            m_expected.rights.insert(strPerson, QString());
            for (auto it = m_expected.rights.begin(); it != m_expected.rights.end(); ++it) {
                if (it.key() == strPerson || it.key().startsWith(strPerson + ",")) {
                    it.value().clear();
                    m_expected.editedBy[it.key()] = bOthersToo ? QString("*") : m_strClient;
                }
            }
        };
        m_pPersonLife = std::make_unique<PersonLifeSteps>(site);
    }

private slots:
    void initTestCase()
    {
        RegisterDeviceMetaTypes();
        QString strError;
        m_pDb = TwoClients::Start("interleave", &m_fx, &m_clients, strError);
        QVERIFY2(m_pDb || strError.isEmpty(), qPrintable(strError));
        if (m_pDb)
            QVERIFY(Use("A"));
    }

    void cleanupTestCase()
    {
        if (m_pWriter)
            Quiet();
        DisconnectSite();
        m_pWriter.reset();
        DeviceOperManager::ReleaseInstance();
        m_pEmulator.reset();
        m_fx.reset();
    }

    void everySequenceEndsAsTheDatabaseGrants_data()
    {
        // 10073, 10550: a card changed while a controller held the person's
        // old card through an answer not yet committed (a role door since
        // gone, a reissue among edits of two clients).
        // 10531: the answer to a row's first sending, still with the right
        // writer when the row went out again, marked the second sending as
        // written on a controller that did not answer it.
        // 12009: a role switch sent, then the person's old role deleted by
        // the other client: the commit took the delete for a competing edit
        // and dropped the switch. 14179: a grant confirmed, then the other
        // client's download wrote the person's committed right over it there
        // before the grant's commit took it as written. 14135: a reissue
        // between two clients' role edits left the old card on a controller
        // (gone with the sending of stamped rows only). 30105: a card kept on
        // a controller for its new holder's pending role stayed there when
        // the role was deleted. 30333: the download after a controller came
        // back ran into the connection it had dropped while idle. 40001: a
        // commit ran while the same client's download was sent; the role row
        // it sent lost its companions and was later found stale, and the
        // controllers that had taken it kept the role's doors.
        CheckSeeds::AddSeedRows({1, 2, 3, 5, 7, 8, 1211, 5009, 5024, 5048, 10073, 10531, 10550, 12009, 14135, 14179,
                                 30105, 30333, 40001});
    }

    void everySequenceEndsAsTheDatabaseGrants()
    {
        REQUIRE_TEST_DB(m_fx->server);
        QFETCH(quint64, seed);
        if (seed == 0)
            QSKIP("no seed in this shard");
        const QStringList steps = m_bSchedules      ? GenerateWithSchedules(seed)
                                  : m_bHeldAnswers ? GenerateWithHeldAnswers(seed)
                                  : m_pPersonLife  ? PersonLifeSteps::Generate(seed, Generate(seed))
                                                   : Generate(seed);
        const QString strLast = seed % 2 == 0 ? "A" : "B";
        const QString strWrong = Run(steps, strLast);
        if (strWrong.isEmpty())
            return;
        // A run of many seeds reports each failure whole: cutting one down
        // replays it a few dozen times. Replayed alone, it is cut down.
        if (qEnvironmentVariableIsSet("ORVO_CHECK_SEEDS"))
            QFAIL(qPrintable(CheckSeeds::Report(seed, steps, strWrong + "\n(last download by " + strLast + ")")));
        const QStringList shortest = CheckSeeds::Shrink<QString>(
            steps, [&](const QStringList& fewer) { return !Run(fewer, strLast).isEmpty(); }, 24);
        QFAIL(qPrintable(CheckSeeds::Report(seed, shortest, Run(shortest, strLast) + "\n(last download by " + strLast
                                                                + "; the whole sequence: " + strWrong + ")")));
    }
    // The same sequences with time-group and holiday edits and uploads among
    // them: the controllers end with exactly the stored slots, none pending.
    void everySequenceEndsWithTheStoredSchedules_data()
    {
        // 2010: a controller deleted before it wrote a pending slot left the
        // slot pending for good; 2013: a slot stored again while its upload ran
        // was settled by the report of the store before.
        CheckSeeds::AddSeedRows({1, 2010, 2013});
    }

    void everySequenceEndsWithTheStoredSchedules()
    {
        m_bSchedules = true;
        const auto restore = qScopeGuard([this] { m_bSchedules = false; });
        everySequenceEndsAsTheDatabaseGrants();
    }

    // The same sequences with a step made after a download's writes and
    // before its answers reach the database (a card change, mostly).
    void everySequenceEndsAsTheDatabaseGrantsWithAnswersLate_data()
    {
        // 20015, 20023, 20036: answers to the old card, stored after the
        // card change, had the commit take the rows as written. 21082, 21084:
        // a revoke saved for a deleted controller stayed pending for good.
        // 31004, 31014, 31071, 31094: a switch to a role saved after the role
        // was deleted was committed, a role that is gone.
        CheckSeeds::AddSeedRows({1, 2, 3, 20015, 20023, 20036, 21082, 21084, 31004, 31014, 31071, 31094});
    }

    void everySequenceEndsAsTheDatabaseGrantsWithAnswersLate()
    {
        m_bHeldAnswers = true;
        const auto restore = qScopeGuard([this] { m_bHeldAnswers = false; });
        everySequenceEndsAsTheDatabaseGrants();
    }

    // The same sequences with person lives among them: persons added (new
    // codes and codes given again), deleted alone or ticked together as the
    // window deletes them, cards replaced and reissued in their other forms,
    // "Sync cards", an editor that saves long after it read, and failed reads
    // and writes. Besides the promises above, no controller holds a card of
    // nobody and no two persons hold one card.
    void everySequenceOfPersonLives_data()
    {
        CheckSeeds::AddSeedRows({1, 2, 3, 4});
    }

    void everySequenceOfPersonLives()
    {
        StartPersonLives();
        const auto restore = qScopeGuard([this] { m_pPersonLife.reset(); });
        everySequenceEndsAsTheDatabaseGrants();
    }

    // Person lives that once went wrong, each a sequence of its own.
    void personLivesEndAsTheDatabaseGrants_data()
    {
        QTest::addColumn<QStringList>("steps");
        // A ticked person deleted while its grant waited for a controller
        // that was off: the delete's download wrote the grant, and the card
        // stayed on the controller of a person gone.
        QTest::newRow("batch delete of a pending grant")
            << QStringList{"A person-add P5 11111111", "A drop 2",      "A grant P5 2 8 01FFFFFF",
                           "A download",               "A back 2",      "A persons-delete P5,P1"};
        // A person with nothing but a pending row deleted; a new person
        // under the code inherited the row, written and committed for it.
        QTest::newRow("new person under a deleted code")
            << QStringList{"A person-add P5 11111111", "A drop 1",          "A grant P5 1 8 01FFFFFF",
                           "A download",               "A person-delete P5", "A back 1",
                           "A person-add P5 22222222", "A download",         "A commit"};
        // One card in two persons' lists, compared as text.
        QTest::newRow("card in another's list")
            << QStringList{"A person-add P5 11111111,22222222", "A person-add P6 22222222"};
        QTest::newRow("card with leading zeros")
            << QStringList{"A person-add P5 00210000,00A10000", "A person-add P6 A10000", "B person-add P7 00A10000"};
        QTest::newRow("customer card short")
            << QStringList{"A person-add P5 000000C1", "A person-add P6 -", "A sync-card P6 c1"};
    }

    void personLivesEndAsTheDatabaseGrants()
    {
        REQUIRE_TEST_DB(m_fx->server);
        QFETCH(QStringList, steps);
        StartPersonLives();
        const auto restore = qScopeGuard([this] { m_pPersonLife.reset(); });
        const QString strWrong = Run(steps, "A");
        QVERIFY2(strWrong.isEmpty(), qPrintable(CheckSeeds::Report(0, steps, strWrong)));
    }
};

QTEST_GUILESS_MAIN(TestRightInterleavings)
#include "tst_right_interleavings.moc"
