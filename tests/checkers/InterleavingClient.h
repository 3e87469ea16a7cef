#pragma once

// One client of the right interleaving checker, as one operator's PC: a
// database object working with the client's change tables, a controller
// manager, a right writer on its own thread, and the right, card, role,
// controller and schedule operations made as the window and the dialogs make
// them. The checker runs client "A" in its own process and client "B" in a
// process of its own (interleaving_client.cpp), both through this class, so
// that the two clients' downloads and commits run at the same time.
//
// A step is one line of words ("grant P1 2 12 0101FFFF", "commit", "quiet").
// It starts at once and returns; its downloads and commits go on while the
// next step is made. What a step leaves for the checker's model (an edit
// reported saved, a role or a controller deleted) is kept as notes, and what
// went wrong as failures, until the checker takes them.
//
// Steps kept in headers of their own join through AddStepHandler: a handler
// gets the client and the step's words before the client's own steps, and
// says whether it took the step (or passed it over).

#include "DeviceOperManager.h"
#include "DeviceTestSupport.h"
#include "RightSyncWriter.h"
#include "RightsFixture.h"
#include "SqlQuote.h"

#include <QDate>
#include <QHostAddress>
#include <QTest>

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

class InterleavingClient
{
public:
    static constexpr int kTimeoutMs = 20000;
    // The site: three controllers (codes and door counts), the emulator's
    // controllers 0, 1 and 2 in this order.
    static inline const QList<int> kControllers = {1, 2, 3};
    static inline const QList<int> kDoors = {4, 2, 2};
    static constexpr int kScheduleSlots = 4;

    using StepHandler = std::function<bool(InterleavingClient& client, const QStringList& words)>;

    // pDb works with this client's change tables already.
    InterleavingClient(CDataBase* pDb, RightsFixture& fx) : m_pDb(pDb), m_fx(fx) {}
    ~InterleavingClient() { Disconnect(); }
    InterleavingClient(const InterleavingClient&) = delete;
    InterleavingClient& operator=(const InterleavingClient&) = delete;

    CDataBase* Db() const { return m_pDb; }
    RightsFixture& Fixture() const { return m_fx; }
    void AddStepHandler(StepHandler handler) { m_handlers.push_back(std::move(handler)); }

    // ---- The controllers ------------------------------------------------------

    // The emulator's controllers (base address and up, port, password)
    // registered with a new controller manager, a new right writer started.
    void Connect(const QString& strBaseAddress, int nPort, const QString& strPassword)
    {
        Disconnect();
        const quint32 nBase = QHostAddress(strBaseAddress).toIPv4Address();
        for (int i = 0; i < kControllers.size(); ++i) {
            m_devices.push_back(MakeDevice(kControllers[i], QHostAddress(nBase + quint32(i)).toString(), kDoors[i],
                                           strPassword, nPort));
            DeviceOperManager::Instance()->AddDevice(&m_devices.back());
        }
        m_pWriter = std::make_unique<RightSyncWriter>(m_pDb);
        m_pWriter->Start();
        ConnectSite();
    }

    // Quiet, then the manager and the writer gone: the controllers let go.
    void Disconnect()
    {
        Quiet();
        for (QMetaObject::Connection* pConnection : {&m_progress, &m_messages, &m_commits, &m_scheduleAnswers})
            QObject::disconnect(*pConnection);
        m_pWriter.reset();
        DeviceOperManager::ReleaseInstance();
        m_devices.clear();
        m_bDownloading = false;
        m_bHolding = false;
        m_held.clear();
        m_nCommitsAsked = m_nCommitsDone = 0;
        m_bLastCommitFailed = false;
    }

    // ---- What the checker takes ---------------------------------------------------

    // Notes: {"saved", key, value}, {"role-deleted", role}, {"controller-deleted", code}.
    QList<QStringList> TakeNotes() { return std::exchange(m_notes, {}); }
    QStringList TakeFailures() { return std::exchange(m_failures, {}); }
    // A commit or a store of confirmations the server refused (a deadlock's
    // victim, say) leaves its rows pending for the next one: no failure, as
    // long as the sequence still ends right.
    bool LastCommitFailed() const { return m_bLastCommitFailed; }

    QString Fail(const QString& strWhat)
    {
        m_failures << strWhat;
        return strWhat;
    }
    void Note(const QStringList& note) { m_notes << note; }

    // ---- The steps ---------------------------------------------------------------

    // One step; a step no one knows is a failure.
    void Step(const QStringList& words)
    {
        const bool bAnswersHeld = m_bHolding;
        // A connection the server dropped is made again by the client's next
        // statement, this step's first.
        if (m_bConnectionDropped) {
            m_bConnectionDropped = false;
            ConnectAgain();
        }
        Dispatch(words);
        // Answers held back by the step before go now, in the order they came.
        if (bAnswersHeld)
            ReleaseAnswers();
        CheckRunningUpload();
    }

    // Waits until this client's download, its held answers, the confirmations
    // handed over and every commit asked for have ended.
    void Quiet()
    {
        if (!m_pWriter)
            return;
        WaitForDownload();
        ReleaseAnswers();
        if (!QTest::qWaitFor(
                [this] { return m_pWriter->GetCounts().nQueued == 0 && m_nCommitsDone >= m_nCommitsAsked; }, kTimeoutMs))
            Fail("the right writer did not become idle");
    }

    // Whether a download of this client runs (its last progress report not come yet).
    bool Downloading() const { return m_bDownloading; }

    void WaitForDownload()
    {
        if (!QTest::qWaitFor([this] { return !m_bDownloading; }, kTimeoutMs))
            Fail("a download did not end");
        m_nRunningUpload = 0;
    }

    // A download of changes (nFlag 1, of one person's when strPerson is given)
    // or a full one (0), of every controller or of nController alone. One at
    // a time, as the window runs them.
    void Download(int nFlag, const QString& strPerson = QString(), int nController = 0)
    {
        WaitForDownload();
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        pManager->ClearDeviceFilter();
        if (nController > 0)
            pManager->AddDeviceFilterId(nController);
        m_bDownloading = true;
        m_bConfirm = nFlag != 0;
        if (!strPerson.isEmpty())
            pManager->QueueDownloadPersonRight(strPerson);
        else
            pManager->QueueDownloadRight(nFlag);
    }

    // The download a person delete ends with when its transaction queued
    // card removals: of the deleted persons, aimed at the controllers the
    // removals wait for (another client's download may have written a card
    // back after the delete's own download took it off); and the one of a
    // controller put back in service (Service).
    void RemovalDownload(const QStringList& persons, const QList<int>& controllers)
    {
        WaitForDownload();
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        pManager->ClearDeviceFilter();
        QMap<int, QString> target;
        for (const int nController : controllers)
            target.insert(nController, QStringLiteral("0123"));
        pManager->SetDeviceDoorMap(target);
        m_bDownloading = true;
        m_bConfirm = true;
        pManager->QueueDownloadPersonsRight(persons);
    }

    // The window's download of changes aimed at the doors of a map, as a
    // role's editor or delete hands it (controller -> door string).
    void DoorDownload(const QMap<int, QString>& doors)
    {
        WaitForDownload();
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        pManager->ClearDeviceFilter();
        pManager->SetDeviceDoorMap(doors);
        m_bDownloading = true;
        m_bConfirm = true;
        pManager->QueueDownloadRight(1);
    }

    // The window's download of several persons' changes (the ticked ones).
    void Download(int nFlag, const QStringList& persons)
    {
        if (persons.size() < 2) {
            Download(nFlag, persons.value(0));
            return;
        }
        WaitForDownload();
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        pManager->ClearDeviceFilter();
        m_bDownloading = true;
        m_bConfirm = true;
        pManager->QueueDownloadPersonsRight(persons);
    }

    void Commit()
    {
        ++m_nCommitsAsked;
        m_pWriter->RequestCommit();
    }

    // An upload of the time groups or the holidays to every controller.
    void Upload(bool bHolidays)
    {
        WaitForDownload();
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        m_bDownloading = true;
        pManager->ClearDeviceFilter();
        const qint64 nBefore = LastUpload();
        if (bHolidays)
            pManager->AddTaskDownloadHoliday();
        else
            pManager->AddTaskDownloadTimeGroup();
        // Begun as the task was handed to the controllers (0: not noted).
        const qint64 nBegun = LastUpload();
        m_nRunningUpload = nBegun > nBefore ? nBegun : 0;
    }

    // The database connection of this client's thread killed by the server,
    // as in an outage or after a time-out; made again by the next statement,
    // at once (bAgain) or at the client's next step.
    void DropConnection(bool bAgain)
    {
        m_strDroppedId = m_pDb->QueryFirstValue("SELECT CONNECTION_ID()", 0);
        if (m_strDroppedId.isEmpty()) {
            Fail("no connection to kill: " + m_pDb->GetLastError());
            return;
        }
        if (const QString strError = m_fx.AdminExec("KILL CONNECTION " + m_strDroppedId); !strError.isEmpty()) {
            Fail("the connection was not killed: " + strError);
            return;
        }
        if (!QTest::qWaitFor(
                [&] {
                    return m_fx.AdminValue("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = "
                                           + m_strDroppedId)
                           == "0";
                },
                kTimeoutMs))
            Fail("the killed connection stayed");
        if (bAgain)
            ConnectAgain();
        else
            m_bConnectionDropped = true;
    }

    void ConnectAgain()
    {
        const QString strNewId = m_pDb->QueryFirstValue("SELECT CONNECTION_ID()", 0);
        if (strNewId.isEmpty() || strNewId == m_strDroppedId)
            Fail("the connection was not made again: " + m_pDb->GetLastError());
    }

    QString CardsOf(const QString& strOwner)
    {
        return m_fx.Rows("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = '" + strOwner + "'").value(0);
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

    // The controller record this client's manager works with.
    DEVICE* Device(int nCode)
    {
        for (DEVICE& device : m_devices) {
            if (device.DEVICE_CODE == nCode)
                return &device;
        }
        return nullptr;
    }

    // This client's record of a controller put in or out of service (the
    // database holds it already), as its window takes the change in.
    void ServiceRecord(int nCode, bool bInService)
    {
        DEVICE* pDevice = Device(nCode);
        if (!pDevice)
            return;
        pDevice->ENABLE = bInService ? 1 : 0;
        for (DEVICE_DOOR& door : pDevice->doors)
            door.ENABLE = pDevice->ENABLE;
    }

    // A controller another client deleted leaves this client's manager.
    void RemoveRecord(int nCode)
    {
        if (DEVICE* pDevice = Device(nCode); pDevice && !m_removed.contains(nCode)) {
            m_removed.insert(nCode);
            DeviceOperManager::Instance()->RemoveDevice(pDevice->DEVICE_IP, true, false);
        }
    }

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

private:
    void Dispatch(const QStringList& words)
    {
        // The handlers first: one may pass over a step of these (a person's
        // step for a person who is gone).
        if (std::any_of(m_handlers.begin(), m_handlers.end(),
                        [&](const StepHandler& handler) { return handler(*this, words); }))
            return;
        const QString strWhat = words.value(0);
        if (strWhat == "grant" || strWhat == "change")
            Grant(words[1], words[2].toInt(), words[3].toInt(), words[4]);
        else if (strWhat == "revoke")
            Grant(words[1], words[2].toInt(), 0, QString());
        else if (strWhat == "batch" || strWhat == "dialog-batch")
            Batch(words[1].split(','), words[2].toInt(), words[3].toInt(), words[4], strWhat == "dialog-batch");
        else if (strWhat == "role")
            Role(words[1], words[2].toInt(), words.value(3));
        else if (strWhat == "doors")
            RoleDoors(words[1].toInt(), words.mid(2));
        else if (strWhat == "cards")
            Cards(words[1], words.value(2));
        else if (strWhat == "reissue") {
            // words[1]'s first card goes to words[2]; words[1] gets words[3].
            // The card moves only once its old holder has let it go.
            const QString strCard = CardsOf(words[1]).section(',', 0, 0);
            if (Cards(words[1], words[3]))
                Cards(words[2], strCard);
        } else if (strWhat == "out-of-service")
            Service(words[1].toInt(), false);
        else if (strWhat == "in-service")
            Service(words[1].toInt(), true);
        else if (strWhat == "delete-controller")
            DeleteController(words[1].toInt());
        else if (strWhat == "download")
            Download(1);
        else if (strWhat == "download-held") {
            // Written to the controllers, its answers kept until the next step has run.
            Download(1);
            m_bHolding = true;
            WaitForDownload();
        } else if (strWhat == "download-person")
            Download(1, words[1]);
        else if (strWhat == "full-download")
            Download(0, QString(), words.value(1).toInt());
        else if (strWhat == "commit")
            Commit();
        else if (strWhat == "quiet")
            Quiet();
        else if (strWhat == "db-again")
            ;  // the connection a step dropped is made again before the step (Step)
        else if (!ScheduleStep(words))
            Fail("no such step: " + words.join(' '));
    }

    void Saved(const QString& strKey, const QString& strValue) { Note({"saved", strKey, strValue}); }

    void ConnectSite()
    {
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        m_removed.clear();
        m_progress = QObject::connect(pManager, &DeviceOperManager::DeviceProcessSignal, &m_context,
                                      [this](QString, int nProgress, int nTotal, QString) {
                                          if (m_bDownloading && nTotal > 0 && nProgress == nTotal)
                                              m_bDownloading = false;
                                      });
        // As the window hands each controller's answer to the right writer:
        // a full download's entries confirm no row, but the removal queue's
        // entry (of no person) answers in every download.
        m_messages = QObject::connect(pManager, &DeviceOperManager::OpereMessageSignal, &m_context,
                                      [this](QString, DEVICE_OPERATOR_MESSAGE_TYPE type, QString strText) {
                                          if (type != OPER_MSG_CARD_WRITTEN && type != OPER_MSG_CARD_REMOVED)
                                              return;
                                          const QStringList parts = strText.split('/');
                                          if (!m_bConfirm && !parts.value(1).isEmpty())
                                              return;
                                          if (m_bHolding) {
                                              m_held << parts;
                                              return;
                                          }
                                          Confirm(parts);
                                      });
        m_commits = QObject::connect(m_pWriter.get(), &RightSyncWriter::CommitFinishedSignal, &m_context,
                                     [this](bool bOk, QString) {
                                         ++m_nCommitsDone;
                                         m_bLastCommitFailed = !bOk;
                                     });
        // As the window stores each controller's answer to an upload.
        m_scheduleAnswers =
            QObject::connect(pManager, &DeviceOperManager::OpereMessageSignal, &m_context,
                             [this](QString, DEVICE_OPERATOR_MESSAGE_TYPE type, QString strText) {
                                 const QStringList parts = strText.split('/');
                                 if (type == OPER_MSG_TIME_GROUP_OK && parts.size() > 1)
                                     m_pDb->SetTimeGroupSyncOK(parts[1].toInt(), parts[0].toInt(),
                                                               parts.value(4).toLongLong(), parts.value(5).toLongLong());
                                 else if (type == OPER_MSG_HOLIDAY_OK && parts.size() > 1)
                                     m_pDb->SetHolidaySyncOK(parts[1].toInt(), parts[0].toInt(),
                                                             parts.value(4).toLongLong(), parts.value(5).toLongLong());
                             });
    }

    void Confirm(const QStringList& parts)
    {
        QString strError;
        if (!m_pWriter->AddConfirmation(parts.value(0).toInt(), parts.value(1), parts.value(2, "-1"), &strError,
                                        parts.value(4)))
            Fail("confirmation refused: " + strError);
    }

    // The answers held back go to the right writer, in the order they came.
    void ReleaseAnswers()
    {
        m_bHolding = false;
        for (const QStringList& parts : std::exchange(m_held, {}))
            Confirm(parts);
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
            Saved(QString("%1,%2").arg(strOwner).arg(nDevice),
                  nMask == 0 ? QString() : QString("%1:%2").arg(nMask).arg(strTemplate));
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
            Saved(QString("%1,%2").arg(strOwner).arg(nDevice), QString("%1:%2").arg(nMask).arg(strTemplate));
        if (bDialogStore)
            HandOver(nDevice, inServiceBefore);
    }

    // The batch dialog's controller goes to the window's download, which
    // reads the rows as the store prepared them.
    void HandOver(int nDevice, const QSet<int>& inServiceBefore)
    {
        WaitForDownload();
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
            Saved(strOwner, nRole == 0 ? QString() : QString("%1:%2").arg(nRole).arg(strTimeGroup));
    }

    // The role editor's OK: "+2/1" gives the role door 1 of controller 2, "-1/2" takes door 2 of controller 1.
    bool RoleDoors(int nRole, const QStringList& changes)
    {
        ACCESS_ROLE role;
        role.ROLE_CODE = nRole;
        role.ROLE_NAME = QString("Role %1").arg(nRole);
        std::vector<DEVICE_DOOR> added, removed;
        RoleDoorChanges(changes, &added, &removed);
        return m_pDb->ModifyRoleDoors(role, added, removed) == 1;
    }

    // The device page's switch: the database first, then the record the
    // manager works with. Put back in service, the controller gets the
    // removals queued for it while no download wrote it (a person deleted
    // meanwhile), as the window's switch downloads them: read from the
    // database, the download of that controller's queue, of the persons
    // whose cards wait.
    void Service(int nCode, bool bInService)
    {
        DEVICE changed;
        changed.DEVICE_CODE = nCode;
        if (!m_pDb->GetDevice(&changed))
            return;
        const bool bBack = bInService && changed.ENABLE != 1;
        if (!m_pDb->SetDeviceInService(nCode, bInService ? 1 : 0, CDataBase::DeviceRowName(changed)))
            return;
        ServiceRecord(nCode, bInService);
        Note({bInService ? "in-service" : "out-of-service", QString::number(nCode)});
        QStringList owners;
        if (bBack && m_pDb->CardRemovalOwners(nCode, &owners) && !owners.isEmpty())
            RemovalDownload(owners, {nCode});
    }

    void DeleteController(int nCode)
    {
        Quiet();
        if (!m_pDb->DeleteDevice(QString::number(nCode)))
            return;
        RemoveRecord(nCode);
        Note({"controller-deleted", QString::number(nCode)});
    }

    // "timegroup 2 1 up": slot 2 stored in its variant 1 and uploaded;
    // "timegroup-free 4 -", "holiday 3 2 up", "holiday-free 1 up", "upload-schedules";
    // "timegroup 2 1 up reconnect": the connection made again during the
    // upload; "timegroup 2 1 up drop-connection": made again at the client's
    // next step ("db-again" makes none but that).
    bool ScheduleStep(const QStringList& words)
    {
        const QString strWhat = words.value(0);
        const int nSlot = words.value(1).toInt();
        bool bStored = false;
        if (strWhat == "upload-schedules") {
            Upload(false);
            Upload(true);
            Quiet();
            return true;
        }
        if (strWhat == "timegroup")
            bStored = m_pDb->ModifyTimeGroup(TimeGroup(nSlot, words.value(2).toInt()));
        else if (strWhat == "timegroup-free")
            bStored = m_pDb->DeleteTimeGroup(nSlot);
        else if (strWhat == "holiday")
            bStored = m_pDb->ModifyHoliday(Holiday(nSlot, words.value(2).toInt()));
        else if (strWhat == "holiday-free")
            bStored = m_pDb->DeleteHoliday(nSlot);
        else
            return false;
        // "up reconnect": the connection made again while the upload runs.
        if (bStored && words.contains("up"))
            Upload(strWhat.startsWith("holiday"));
        if (bStored && (words.last() == "reconnect" || words.last() == "drop-connection"))
            DropConnection(words.last() == "reconnect");
        return true;
    }

    // The newest upload of this client, 0 for none.
    qint64 LastUpload()
    {
        return m_fx
            .AdminValue("SELECT IFNULL(MAX(UPLOAD_ID), 0) FROM ACM_SCHEDULE_UPLOAD WHERE CLIENT_LOCK LIKE "
                        "CONCAT('orvo-upload-', " + SqlQuote::Text(m_pDb->GetScheduleClient()) + ", '%')")
            .toLongLong();
    }

    // An upload this client has not ended runs, for every other client: open,
    // and its client's lock held. Ended by another client, or ownerless, its
    // reports would no longer meet another client's overlapping upload, and a
    // controller could keep an older store of a slot the other settled.
    void CheckRunningUpload()
    {
        if (!m_bDownloading)
            m_nRunningUpload = 0;
        // Until its connection is made again the client is away for the others.
        if (m_nRunningUpload == 0 || m_bConnectionDropped)
            return;
        const QString strState = m_fx.AdminValue(
            QString("SELECT CONCAT(ENDED IS NULL, IS_USED_LOCK(CLIENT_LOCK) IS NOT NULL) FROM ACM_SCHEDULE_UPLOAD "
                    "WHERE UPLOAD_ID = %1")
                .arg(m_nRunningUpload));
        if (strState != "11")
            Fail(QString("upload %1, still running, is %2 to the other clients")
                     .arg(m_nRunningUpload)
                     .arg(strState.startsWith('0') ? "ended" : "without its client"));
    }

    CDataBase* m_pDb;
    RightsFixture& m_fx;
    QObject m_context;  // the receiver of the connections below
    std::unique_ptr<RightSyncWriter> m_pWriter;
    std::deque<DEVICE> m_devices;
    QSet<int> m_removed;  // controllers taken out of the manager
    std::vector<StepHandler> m_handlers;
    // The running download: its end is the last progress report at its total.
    bool m_bDownloading = false;
    bool m_bConfirm = false;
    int m_nCommitsAsked = 0;
    int m_nCommitsDone = 0;
    bool m_bLastCommitFailed = false;
    // Answers of a download held back until the next step has run: the step
    // falls between the controllers' writes and the confirmations' arrival,
    // as an edit of the window does while the answers queue for the writer.
    bool m_bHolding = false;
    QList<QStringList> m_held;
    // The upload of the running download, when it is one (0: none).
    qint64 m_nRunningUpload = 0;
    // The connection the server killed, not made again yet (DropConnection).
    bool m_bConnectionDropped = false;
    QString m_strDroppedId;
    QList<QStringList> m_notes;
    QStringList m_failures;
    QMetaObject::Connection m_progress, m_messages, m_commits, m_scheduleAnswers;
};
