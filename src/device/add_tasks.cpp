// DeviceOperManager: the add-task members, one per kind of controller request
// of the main window and the dialogs. The right members read what is to be
// written from the database into the right list first; every controller then
// picks its own rows during dispatch.

#include "DeviceOperManager.h"

#include "CDataBase.h"
#include "DeviceOper.h"
#include "DeviceTaskData.h"
#include "OrvoDeviceThread.h"
#include "RightDownloadJob.h"
#include "SqlQuote.h"

namespace {

// The person-code list of the right reads: 'A' ,'B' followed by a blank.
QString QuotedCodeList(const QList<QString>& listCodes)
{
    QString strList;
    for (const QString& strCode : listCodes)
        strList += QLatin1Char(',') + SqlQuote::Text(strCode) + QLatin1Char(' ');
    // Each code went in with a comma before it, so the first comma is cut off: codes A and B build
    // ",'A' ,'B' " and return "'A' ,'B' ". An empty list gives an empty string, which is also what
    // RightsRead passes when it names nobody.
    return strList.mid(1);
}

int RightTaskType(int nFlag)
{
    // Any non-zero flag, a negative one included, means changes only. RightsRead and
    // AddTaskDownloadDeviceRight test the flag the same way; the three must agree, or the task
    // type would not match the rows read for it.
    return nFlag != 0 ? OPER_TASK_DOWNLOAD_CHANGED_RIGHT : OPER_TASK_DOWNLOAD_ALL_RIGHT;
}

}  // namespace

DEVICE_TASK DeviceOperManager::NewTask(int nType, const QString& strParam1, const QString& strParam2,
                                       const QString& strParam3)
{
    // Every call uses up a task number, whether or not the task is dispatched afterwards. strDoors
    // is not set here, only the three text parameters, whose meaning depends on the task type.
    DEVICE_TASK task;
    task.nTaskId = NextTaskId();
    task.nTaskType = nType;
    task.strParam1 = strParam1;
    task.strParam2 = strParam2;
    task.strParam3 = strParam3;
    return task;
}

void DeviceOperManager::PushDirect(DeviceOper* pDevice, const DEVICE_TASK& task, QList<OrvoDeviceThread*>* pThreads)
{
    // Queues the task for this one controller without going through DispatchTask. Nothing is woken
    // here: the thread is collected in pThreads, once even when several controllers share it, and
    // the caller wakes the collected threads after its last push.
    pDevice->PushTask(task);
    if (!pThreads->contains(pDevice->GetThread()))
        pThreads->append(pDevice->GetThread());
    KeepTask(task, -1, {{pDevice->GetDeviceID(), task.strDoors}});
}

// --- Device information, clock, firmware ---------------------------------------------

void DeviceOperManager::AddTaskGetDeviceInfo(int nDeviceId)
{
    DispatchTaskToDevice(NewTask(OPER_TASK_GET_DEVICE_INFO), nDeviceId);
}

void DeviceOperManager::AddTaskGetDeviceInfoAll()
{
    DispatchTask(NewTask(OPER_TASK_GET_DEVICE_INFO));
}

void DeviceOperManager::AddTaskSyncTimeToDevice(int nDeviceId)
{
    DispatchTaskToDevice(NewTask(OPER_TASK_SYNC_TIME), nDeviceId);
}

void DeviceOperManager::AddTaskSyncTime()
{
    DispatchTask(NewTask(OPER_TASK_SYNC_TIME));
}

void DeviceOperManager::AddTaskType3(int)
{
    DispatchTask(NewTask(OPER_TASK_UNHANDLED_3));
}

void DeviceOperManager::AddTaskUpgrade(const QString& strFilePath)
{
    DispatchTask(NewTask(OPER_TASK_UPGRADE, strFilePath));
}

void DeviceOperManager::AddTaskType5()
{
    DispatchTask(NewTask(OPER_TASK_UNHANDLED_5));
}

void DeviceOperManager::AddTaskType6()
{
    DispatchTask(NewTask(OPER_TASK_UNHANDLED_6));
}

// --- Rights --------------------------------------------------------------------------

bool DeviceOperManager::ReadRoleDoorLists()
{
    // Both lists are read into a fresh object that becomes the member only when the read
    // succeeded. A failure drops the lists of an earlier download as well, so none is prepared
    // with stale ones, and it is reported here: callers only clean up and return.
    auto pLists = std::make_shared<RoleDoorLists>();
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb->GetRoleDoorLists(&pLists->touching, &pLists->held)) {
        m_pRoleDoorLists.reset();
        ReportRightReadFailure(RightDownloadJob::RoleDoorsReadFailure(pDb->GetLastError()));
        return false;
    }
    m_pRoleDoorLists = pLists;
    return true;
}

DeviceOperManager::RightRead DeviceOperManager::PersonRightRead(const QString& strPersonCode,
                                                                const QString& strDevices)
{
    // Everything is captured by value and the connection comes in as an argument, so the read can
    // run later and on another thread. The three reads stop at the first that fails, and rows may
    // already be in pRows by then: the caller has to discard them, as DispatchReadRights does.
    return [strPersonCode, strDevices](CDataBase* pDb, std::vector<ACCESSRIGHT>* pRows) {
        // The role rights of every controller: each keeps only its own rows.
        return pDb->GetDeviceRightList(pRows, strPersonCode, -1, -1, true, strDevices, QString())
               && pDb->GetRoleRightList(pRows, strPersonCode, -1, QString(), QString(), -1, QString(), true) == 1
               && pDb->ReadCardRemovals(pRows, strDevices);
    };
}

DeviceOperManager::RightRead DeviceOperManager::RightsRead(int nFlag, const QString& strDevices,
                                                           const std::shared_ptr<QHash<int, qint64>>& pCommitBases)
{
    // The map of commit counts is shared with the caller, who finds it filled once the read has
    // run. For a download of changes, or without a map, the counts are not read at all.
    return [bChanged = nFlag != 0, strDevices, pCommitBases](CDataBase* pDb, std::vector<ACCESSRIGHT>* pRows) {
        // Before the rights: a commit between the two reads only makes the
        // download's end mark more than it needs to.
        if (!bChanged && pCommitBases && !pDb->ReadRightCommits(pCommitBases.get()))
            return false;
        return pDb->GetDeviceRightList(pRows, QString(), -1, -1, bChanged, strDevices, QString())
               && pDb->GetRoleRightList(pRows, QString(), -1, QString(), QString(), -1, strDevices, bChanged) == 1
               && pDb->ReadCardRemovals(pRows, strDevices);
    };
}

DeviceOperManager::RightRead DeviceOperManager::PersonsRightRead(const QList<QString>& listPersonCode,
                                                                 const QString& strDevices)
{
    // The codes are quoted once, when the read is made, so later changes to the caller's list do
    // not reach it. Both right reads get the same owner list; the card removals are limited by
    // controller only.
    return [strOwners = QuotedCodeList(listPersonCode), strDevices](CDataBase* pDb, std::vector<ACCESSRIGHT>* pRows) {
        return pDb->GetDeviceRightList(pRows, QString(), -1, -1, true, strDevices, strOwners)
               && pDb->GetRoleRightList(pRows, QString(), -1, strOwners, QString(), -1, strDevices, true) == 1
               && pDb->ReadCardRemovals(pRows, strDevices);
    };
}

std::function<bool(CDataBase*, std::vector<ACCESSRIGHT>*)>
DeviceOperManager::PreparedRightsRead(const QList<int>& controllers)
{
    QStringList devices;
    for (const int nDevice : controllers)
        devices << QString::number(nDevice);
    // Controllers 3 and 7 become "3,7", the form in which the other reads take their controllers
    // too.
    return [strDevices = devices.join(QLatin1Char(','))](CDataBase* pDb, std::vector<ACCESSRIGHT>* pRows) {
        // Prepared with the store: preparing again would stamp what was
        // edited since, which waits for the next download of changes.
        const bool bPrepare = false;
        return pDb->GetDeviceRightList(pRows, QString(), -1, -1, true, strDevices, QString(), bPrepare)
               && pDb->GetRoleRightList(pRows, QString(), -1, QString(), QString(), -1, strDevices, true) == 1
               && pDb->ReadCardRemovals(pRows, strDevices);
    };
}

void DeviceOperManager::DispatchReadRights(const DEVICE_TASK& task, const RightRead& read,
                                           const std::shared_ptr<const QHash<int, qint64>>& pCommitBases)
{
    // The download job's read, preparation and commit counts, on this thread.
    // Every selected controller is a target, in service or not: those who
    // call this (the tests, the bench) make a controller out of service
    // unreachable as well.
    ClearRightList();
    // Taken once, before the read, and used both for the targets that are prepared and for handing
    // out. Asking for it again later could give the prepared rows and the tasks different
    // controllers.
    const Selection selection = CurrentSelection();
    // A failed read may leave part of the rows behind, so the list is emptied before the failure
    // is reported and no task goes out.
    if (!read(CDataBase::GetInstance(), &m_vecRight)) {
        ClearRightList();
        ReportRightReadFailure(CDataBase::GetInstance()->GetLastError());
        return;
    }
    if (!ReadRoleDoorLists()) {
        ClearRightList();
        return;
    }
    emit DeviceProcessSignal(QString(), 0, 1, QString());
    // Prepare gets a copy of the rows, so m_vecRight still holds them afterwards. The role door
    // lists are needed for this call only and are let go before its result is looked at, which
    // covers the failing way out too.
    PreparedRights prepared = RightDownloadJob::Prepare(std::vector<ACCESSRIGHT>(m_vecRight), RightTargets(selection),
                                                        m_pRoleDoorLists.get(), {});
    m_pRoleDoorLists.reset();
    if (!prepared.strError.isEmpty()) {
        ClearRightList();
        ReportRightReadFailure(prepared.strError);
        return;
    }
    // The counts were filled by the read above. The pointer is null for the person reads and for a
    // download of changes, which carry none.
    CarryCommitBases(pCommitBases, &prepared);
    HandOut(task, selection, &prepared, true);
}

void DeviceOperManager::AddTaskDownloadPersonRight(const QString& strPersonCode)
{
    DEVICE_TASK task = NewTask(OPER_TASK_DOWNLOAD_PERSON_RIGHT, strPersonCode);
    // No more than the read is special to one person: preparing, error handling and handing out
    // are those of every download through DispatchReadRights.
    DispatchReadRights(task, PersonRightRead(strPersonCode, GetDeviceIdList()));
}

void DeviceOperManager::AddTaskDownloadRight(const int& nFlag)
{
    // A full download carries the controllers' commit counts, as the queued one does.
    DEVICE_TASK task = NewTask(RightTaskType(nFlag));
    // One map, two holders: the read fills it and DispatchReadRights passes it on afterwards. A
    // full download reads the selected controllers only, a download of changes those of
    // GetDeviceIdList.
    const auto pCommitBases = nFlag != 0 ? nullptr : std::make_shared<QHash<int, qint64>>();
    DispatchReadRights(task, RightsRead(nFlag, nFlag != 0 ? GetDeviceIdList() : SelectedDeviceIdList(), pCommitBases), pCommitBases);
}

void DeviceOperManager::AddTaskDownloadDeviceRight(const int& nFlag, int nDeviceId)
{
    DEVICE_TASK task = NewTask(RightTaskType(nFlag));
    // Rows left from an earlier download must not go out with this one. This member reads straight
    // into m_vecRight and dispatches to its one controller, without the Prepare and HandOut steps
    // of DispatchReadRights and without commit counts.
    ClearRightList();
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb->GetDeviceRightList(&m_vecRight, QString(), -1, nDeviceId, nFlag != 0, QString(), QString())
        || pDb->GetRoleRightList(&m_vecRight, QString(), -1, QString(), QString(), nDeviceId, QString(), nFlag != 0)
               != 1
        || !pDb->ReadCardRemovals(&m_vecRight, QString::number(nDeviceId))) {
        ClearRightList();
        ReportRightReadFailure(pDb->GetLastError());
        return;
    }
    if (!ReadRoleDoorLists()) {
        ClearRightList();
        return;
    }
    DispatchTaskToDevice(task, nDeviceId);
    // The lists stay in place until the dispatch has returned, because the controller's rows are
    // picked during it.
    m_pRoleDoorLists.reset();
}

void DeviceOperManager::AddTaskDownloadPersonsRight(const QList<QString>& listPersonCode)
{
    // The task has the type of any download of changes; only the rows read limit it to these
    // persons.
    DEVICE_TASK task = NewTask(OPER_TASK_DOWNLOAD_CHANGED_RIGHT);
    DispatchReadRights(task, PersonsRightRead(listPersonCode, GetDeviceIdList()));
}

// Rows read beforehand, off the window's thread: taken over, not copied.
void DeviceOperManager::AddTaskDownloadRightVector(std::vector<ACCESSRIGHT>&& vecRight)
{
    // With nothing to write, no task number is used and the right list stays as it was.
    if (vecRight.empty())
        return;
    DEVICE_TASK task = NewTask(OPER_TASK_DOWNLOAD_CHANGED_RIGHT);
    m_vecRight = std::move(vecRight);
    if (!ReadRoleDoorLists()) {
        ClearRightList();
        return;
    }
    DispatchTask(task);
    m_pRoleDoorLists.reset();
}

void DeviceOperManager::AddTaskDownloadRightList()
{
    DEVICE_TASK task = NewTask(OPER_TASK_DOWNLOAD_CHANGED_RIGHT);
    // Sends m_vecRight as it stands, without reading or clearing it: whoever calls this has filled
    // it before. Unlike in the other right members, a failed read of the role doors leaves the
    // rows in the list.
    if (!ReadRoleDoorLists())
        return;
    DispatchTask(task);
    m_pRoleDoorLists.reset();
}

void DeviceOperManager::AddTaskDownloadRightVector(const std::vector<ACCESSRIGHT>& vecRight)
{
    // The copy is what the other overload takes over, so the caller's rows stay untouched.
    AddTaskDownloadRightVector(std::vector<ACCESSRIGHT>(vecRight));
}

// --- Account, listening, doors --------------------------------------------------------

void DeviceOperManager::AddTaskType11(const QString& strText1, const QString& strText2, const QString& strText3)
{
    DispatchTask(NewTask(OPER_TASK_UNHANDLED_11, strText1, strText2, strText3));
}

void DeviceOperManager::AddTaskType12()
{
    DispatchTask(NewTask(OPER_TASK_UNHANDLED_12));
}

void DeviceOperManager::AddTaskModifyPassword(const QString& strText)
{
    DEVICE_TASK task = NewTask(OPER_TASK_MODIFY_PASSWORD, strText);
    DispatchTask(task);
    // The task is a named local so that its text can be wiped here. This has to follow the
    // dispatch, which still needs the password.
    WipeTaskSecrets(task);
}

void DeviceOperManager::AddTaskStartListen(const QString& strText, int nDeviceId)
{
    DispatchTaskToDevice(NewTask(OPER_TASK_START_LISTEN, strText), nDeviceId);
}

void DeviceOperManager::AddTaskStopListen(const QString& strText, int nDeviceId)
{
    DispatchTaskToDevice(NewTask(OPER_TASK_STOP_LISTEN, strText), nDeviceId);
}

void DeviceOperManager::AddTaskControlDoor(const QString& strDoors, int nMode, int nDeviceId)
{
    DispatchTaskToDevice(NewTask(OPER_TASK_CONTROL_DOOR, strDoors, QString::number(nMode)), nDeviceId);
}

// Door control is no progress task: the controllers named get their tasks and
// a running batch goes on as it was.
void DeviceOperManager::AddTaskControlDoorMap(const QMap<int, int>& mapDoors, int nMode)
{
    QList<OrvoDeviceThread*> threads;
    for (DeviceOper* pDevice : qAsConst(m_devices)) {
        // The map goes from controller number to door number. With {3: 2} and mode 1, controller 3
        // gets a task with the parameters "2" and "1", under a task number of its own. An entry
        // whose controller is not in m_devices is passed over without a report.
        const auto it = mapDoors.constFind(pDevice->GetDeviceID());
        if (it == mapDoors.cend())
            continue;
        PushDirect(pDevice, NewTask(OPER_TASK_CONTROL_DOOR, QString::number(it.value()), QString::number(nMode)),
                   &threads);
    }
    for (OrvoDeviceThread* pThread : threads)
        WakeThread(pThread);
}

void DeviceOperManager::AddTaskType18(const QString& strText)
{
    DispatchTask(NewTask(OPER_TASK_UNHANDLED_18, strText));
}

void DeviceOperManager::AddTaskType18ToDevice(const QString& strText, int nDeviceId)
{
    DispatchTaskToDevice(NewTask(OPER_TASK_UNHANDLED_18, strText), nDeviceId);
}

// --- Stored records, fingerprints, door settings ---------------------------------------

void DeviceOperManager::AddTaskGetDeviceLog()
{
    DispatchTask(NewTask(OPER_TASK_GET_DEVICE_LOG));
}

void DeviceOperManager::AddTaskGetDeviceLogFromDevice(int nDeviceId)
{
    DispatchTaskToDevice(NewTask(OPER_TASK_GET_DEVICE_LOG), nDeviceId);
}

void DeviceOperManager::AddTaskGetDoorRecord()
{
    DispatchTask(NewTask(OPER_TASK_GET_DOOR_RECORD));
}

void DeviceOperManager::AddTaskGetDoorRecordFromDevice(int nDeviceId)
{
    DispatchTaskToDevice(NewTask(OPER_TASK_GET_DOOR_RECORD), nDeviceId);
}

void DeviceOperManager::AddTaskCollectFingerprint(int nDeviceId, int nReader, int nUser)
{
    DispatchTaskToDevice(NewTask(OPER_TASK_COLLECT_FINGERPRINT, QString::number(nReader), QString::number(nUser)),
                         nDeviceId);
}

void DeviceOperManager::AddTaskSetDoorCfg(const QString& strDoors, int nDeviceId)
{
    DispatchTaskToDevice(NewTask(OPER_TASK_SET_DOOR_CFG, strDoors), nDeviceId);
}

void DeviceOperManager::AddTaskSetDoorCfgDoors(const QString& strDoors)
{
    DispatchTask(NewTask(OPER_TASK_SET_DOOR_CFG, strDoors));
}

void DeviceOperManager::AddTaskSetDoorCfgAll()
{
    // The same task type as for named doors, told apart by its empty first parameter.
    DispatchTask(NewTask(OPER_TASK_SET_DOOR_CFG));
}

void DeviceOperManager::AddTaskLogin(int nDeviceId)
{
    DispatchTaskToDevice(NewTask(OPER_TASK_LOGIN), nDeviceId);
}

void DeviceOperManager::AddTaskLoginAll()
{
    DispatchTask(NewTask(OPER_TASK_LOGIN));
}

void DeviceOperManager::AddTaskSetRepeatEnter(const QString& strFirst, const QString& strSecond, int nDeviceId)
{
    DispatchTaskToDevice(NewTask(OPER_TASK_SET_REPEAT_ENTER, strFirst, strSecond), nDeviceId);
}

void DeviceOperManager::AddTaskSetDoorLock(const QString& strDoors, const QString& strSecond, int nUse, int nDeviceId)
{
    DispatchTaskToDevice(NewTask(OPER_TASK_SET_DOOR_LOCK, strDoors, strSecond, QString::number(nUse)), nDeviceId);
}

// --- Schedules, holidays, door groups ---------------------------------------------------

void DeviceOperManager::AddTaskDownloadTimeGroup()
{
    DispatchTask(NewTask(OPER_TASK_DOWNLOAD_TIME_GROUP));
}

void DeviceOperManager::AddTaskDownloadHoliday()
{
    DispatchTask(NewTask(OPER_TASK_DOWNLOAD_HOLIDAY));
}

void DeviceOperManager::AddTaskDownloadComboCard()
{
    DispatchTask(NewTask(OPER_TASK_DOWNLOAD_COMBO_CARD, QLatin1String(kDoorGroupsFromDatabase)));
}

void DeviceOperManager::AddTaskDownloadComboCardList(const std::vector<COMBOCARD_GROUP>& vecGroup)
{
    DEVICE_TASK task = NewTask(OPER_TASK_DOWNLOAD_COMBO_CARD, QLatin1String(kDoorGroupsFromList));
    // The groups have to be in m_vecGroup before the dispatch, as the task itself only says that
    // they come from the list. Swapping with a copy replaces the earlier groups and frees their
    // memory.
    std::vector<COMBOCARD_GROUP>(vecGroup).swap(m_vecGroup);
    DispatchTask(task);
}

void DeviceOperManager::AddTaskDownloadComboCardGroup(const COMBOCARD_GROUP& group)
{
    DEVICE_TASK task = NewTask(OPER_TASK_DOWNLOAD_COMBO_CARD, QLatin1String(kDoorGroupsFromList));
    std::vector<COMBOCARD_GROUP>{group}.swap(m_vecGroup);
    DispatchTask(task);
}

void DeviceOperManager::AddTaskSetDoorAccessMode()
{
    DispatchTask(NewTask(OPER_TASK_SET_DOOR_ACCESS_MODE));
}

void DeviceOperManager::AddTaskSetDoorAccessControl(int nFlag, const QString& strDoorSpec)
{
    const QString strFlag = QString::number(nFlag);
    // Without a comma or a bar the text names doors alone and goes out unchanged through
    // DispatchTask; an empty text takes this way too. Otherwise it is a list of "doors|controller"
    // items, and each controller gets its own part.
    if (!strDoorSpec.contains(QLatin1Char(',')) && !strDoorSpec.contains(QLatin1Char('|'))) {
        DispatchTask(NewTask(OPER_TASK_SET_DOOR_ACCESS_CONTROL, strDoorSpec, strFlag));
        return;
    }
    const QStringList items = strDoorSpec.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QList<OrvoDeviceThread*> threads;
    for (DeviceOper* pDevice : qAsConst(m_devices)) {
        const QString strId = QString::number(pDevice->GetDeviceID());
        QString strDoors;
        for (const QString& strItem : items) {
            const int nBar = strItem.indexOf(QLatin1Char('|'));
            // "1|3,2|3,1|7" gives controller 3 the doors "12" and controller 7 the door "1": parts
            // are joined without a separator. The number is compared as text, so "1|03" does not
            // reach controller 3, and an item without a bar reaches none.
            if (nBar >= 0 && strItem.mid(nBar + 1) == strId)
                strDoors += strItem.left(nBar);
        }
        if (!strDoors.isEmpty())
            PushDirect(pDevice, NewTask(OPER_TASK_SET_DOOR_ACCESS_CONTROL, strDoors, strFlag), &threads);
    }
    // Woken only after the last push, so a thread serving several of these controllers is woken
    // once, with all their tasks queued.
    for (OrvoDeviceThread* pThread : threads)
        WakeThread(pThread);
}

void DeviceOperManager::AddTaskType34()
{
    DispatchTask(NewTask(OPER_TASK_UNHANDLED_34));
}

void DeviceOperManager::AddTaskGetCardRight()
{
    DispatchTask(NewTask(OPER_TASK_GET_CARD_RIGHT));
}

void DeviceOperManager::AddTaskClearCard(int nDeviceId)
{
    DispatchTaskToDevice(NewTask(OPER_TASK_CLEAR_CARD), nDeviceId);
}
