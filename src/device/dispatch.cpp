// DeviceOperManager: task ids, the choice of controllers and doors that get a
// task (a device-ID filter text and a door map the main window sets first), the
// preparation of each controller's copy, and handing the copies over.

#include "DeviceOperManager.h"

#include "CDataBase.h"

#include "DeviceOper.h"
#include "DeviceTaskData.h"
#include "Language.h"
#include "OrvoDeviceThread.h"
#include "RightDownloadJob.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// The id counter wraps before the largest int.
constexpr unsigned int kLastTaskId = 2147483646u;
// How many tasks the manager remembers before a dispatch to a selection, and
// before a dispatch to one controller.
constexpr int kSelectionTaskBound = 2000;
constexpr int kOneDeviceTaskBound = 1000;
// Door string of a dispatch without door map; "-1" in the map leaves a controller out.
const QString kAllDoors = QStringLiteral("0123");
const QString kNoDoors = QStringLiteral("-1");

unsigned int g_nTaskId = 0;

// Role-door changes ride after the last ":" of a door text; "" when there are none.
QString RoleDoorsOf(const QString& strDoors)
{
    const int nColon = strDoors.lastIndexOf(QLatin1Char(':'));
    return nColon >= 0 ? strDoors.mid(nColon + 1) : QString();
}

bool IsScheduleUpload(int nTaskType)
{
    return nTaskType == OPER_TASK_DOWNLOAD_TIME_GROUP || nTaskType == OPER_TASK_DOWNLOAD_HOLIDAY;
}

// The upload is noted for the other clients before the slots are read, and
// the slots it read before any is written. A read that fails offers nothing
// to any controller and says what could not be read (strError): the slots
// stay pending for the next upload.
std::unique_ptr<PendingSchedules> ReadPendingSchedules(int nTaskType)
{
    auto pPending = std::make_unique<PendingSchedules>();
    CDataBase* pDb = CDataBase::GetInstance();
    const bool bHolidays = nTaskType == OPER_TASK_DOWNLOAD_HOLIDAY;
    pPending->nUploadId = pDb->BeginScheduleUpload(bHolidays);
    bool bRead = pPending->nUploadId > 0
                 && (bHolidays ? pDb->GetChangedHoliday(&pPending->vecHolidays)
                                     && pDb->GetHolidayWrites(&pPending->writtenBy)
                               : pDb->GetChangedTimeGroup(&pPending->vecTimeGroups)
                                     && pDb->GetTimeGroupWrites(&pPending->writtenBy));
    if (bRead) {
        QList<QPair<int, qint64>> slotStores;
        for (const TIME_GROUP& group : pPending->vecTimeGroups)
            slotStores.append({group.GROUP_NUMBNER, group.nSyncVersion});
        for (const HOLIDAY& holiday : pPending->vecHolidays)
            slotStores.append({holiday.HOLIDAY_NUMBNER, holiday.nSyncVersion});
        bRead = pDb->NoteScheduleUploadSlots(pPending->nUploadId, slotStores);
    }
    if (!bRead) {
        pPending->vecTimeGroups.clear();
        pPending->vecHolidays.clear();
        const QString strError = pDb->GetLastError();
        pPending->strError = TranslateToQString(bHolidays ? "The holidays to upload could not be read:"
                                                          : "The time groups to upload could not be read:")
                             + QLatin1Char(' ') + (strError.isEmpty() ? QStringLiteral("read failed") : strError);
    }
    return pPending;
}

bool IsRightDownload(int nTaskType)
{
    return nTaskType == OPER_TASK_DOWNLOAD_PERSON_RIGHT || nTaskType == OPER_TASK_DOWNLOAD_ALL_RIGHT
           || nTaskType == OPER_TASK_DOWNLOAD_CHANGED_RIGHT || nTaskType == OPER_TASK_DOWNLOAD_RIGHT_10;
}

}  // namespace

int DeviceOperManager::NextTaskId()
{
    if (g_nTaskId >= kLastTaskId)
        g_nTaskId = 0;
    else
        ++g_nTaskId;
    return int(g_nTaskId);
}

void DeviceOperManager::SetLastTaskId(unsigned int nLastId)
{
    g_nTaskId = nLastId;
}

void DeviceOperManager::KeepTask(const DEVICE_TASK& task, int nBound, const QMap<int, QString>& doorMap)
{
    while (nBound >= 0 && m_tasks.size() > nBound)
        m_tasks.removeFirst();
    m_tasks.append({task, doorMap});
    // Each controller took its own copy; the password of a password change is
    // not kept here.
    WipeTaskSecrets(m_tasks.last().task);
}

void DeviceOperManager::BeginBatch()
{
    ++m_nBatchSerial;
    m_pending.clear();
    m_finished.clear();
    m_nProgress = 0;
}

// Download preparations (rights, schedules, holidays, door groups) fill the
// controller's copy with what it is to write and return false when there is
// nothing for it; the other task types need nothing prepared.
bool DeviceOperManager::PrepareTask(DEVICE_TASK* pTask, DeviceOper* pDevice, QString strDoors,
                                    const PendingSchedules* pSchedules)
{
    if (!pTask || !pDevice)
        return false;
    strDoors = RoleDoorsOf(strDoors);
    bool bTake = true;
    switch (pTask->nTaskType) {
    case OPER_TASK_DOWNLOAD_PERSON_RIGHT:
    case OPER_TASK_DOWNLOAD_ALL_RIGHT:
    case OPER_TASK_DOWNLOAD_CHANGED_RIGHT:
    case OPER_TASK_DOWNLOAD_RIGHT_10:
        // A dispatch to a selection prepares every controller's rows at once
        // (RightDownloadJob::Prepare); a controller on its own gets a copy of
        // the right list.
        bTake = pDevice->PrepareRights(std::make_shared<const std::vector<ACCESSRIGHT>>(m_vecRight), strDoors, {},
                                       m_pRoleDoorLists.get());
        break;
    case OPER_TASK_DOWNLOAD_TIME_GROUP:
        bTake = pSchedules ? pDevice->PrepareTimeGroups(*pSchedules) : pDevice->PrepareTimeGroups();
        break;
    case OPER_TASK_DOWNLOAD_HOLIDAY:
        bTake = pSchedules ? pDevice->PrepareHolidays(*pSchedules) : pDevice->PrepareHolidays();
        break;
    case OPER_TASK_DOWNLOAD_COMBO_CARD:
        if (pTask->strParam1 == QLatin1String(kDoorGroupsFromDatabase))
            pDevice->PrepareAllDoorGroups();
        else if (pTask->strParam1 == QLatin1String(kDoorGroupsFromList))
            pDevice->PrepareDoorGroups(m_vecGroup);
        break;
    default:
        return true;
    }
    pTask->pData = pDevice->TakePreparedData();
    return bTake;
}

DeviceOperManager::Selection DeviceOperManager::CurrentSelection() const
{
    Selection selection;
    for (const QString& strId : m_strFilterIds.split(QLatin1Char(','), Qt::SkipEmptyParts))
        selection.filter.insert(strId);
    selection.mapDoors = m_mapDoors;
    return selection;
}

QString DeviceOperManager::SelectedDoors(const Selection& selection, int nDeviceId)
{
    if (!selection.filter.isEmpty() && !selection.filter.contains(QString::number(nDeviceId)))
        return kNoDoors;
    return selection.mapDoors.isEmpty() ? kAllDoors : selection.mapDoors.value(nDeviceId, kNoDoors);
}

QList<RightTarget> DeviceOperManager::RightTargets(const Selection& selection) const
{
    QList<RightTarget> targets;
    for (DeviceOper* pDevice : qAsConst(m_devices)) {
        const QString strDoors = SelectedDoors(selection, pDevice->GetDeviceID());
        if (strDoors == kNoDoors)
            continue;
        RightTarget target;
        target.nDeviceId = pDevice->GetDeviceID();
        target.strRoleDoors = RoleDoorsOf(strDoors);
        pDevice->ReadDoorRoleLists(&target.deviceMapRoles);
        target.pUnnotedEnd = pDevice->UnnotedEnd();
        targets.append(target);
    }
    return targets;
}

void DeviceOperManager::DispatchTask(const DEVICE_TASK& task)
{
    const Selection selection = CurrentSelection();
    if (!IsRightDownload(task.nTaskType)) {
        HandOut(task, selection, nullptr, false);
        return;
    }
    // The selected controllers share one copy of the right list.
    emit DeviceProcessSignal(QString(), 0, 1, QString());
    const PreparedRights prepared = RightDownloadJob::Prepare(std::vector<ACCESSRIGHT>(m_vecRight),
                                                              RightTargets(selection), m_pRoleDoorLists.get(), {});
    if (!prepared.strError.isEmpty()) {
        ReportRightReadFailure(prepared.strError);
        return;
    }
    HandOut(task, selection, &prepared, true);
}

void DeviceOperManager::HandOut(const DEVICE_TASK& task, const Selection& selection, const PreparedRights* pPrepared,
                                bool bOpened)
{
    const bool bProgress = IsProgressTaskType(task.nTaskType);
    if (bProgress && !bOpened)
        emit DeviceProcessSignal(QString(), 0, 1, QString());

    // A progress task while controllers of a batch are still pending joins that
    // batch; otherwise (also from within the report that ends a batch) it starts
    // one. Other tasks leave the batch alone.
    const bool bNewBatch = bProgress && m_pending.isEmpty();
    if (bNewBatch)
        BeginBatch();

    // Time groups and holidays are read once for the whole selection: a read
    // per controller froze the window for a second at a thousand controllers.
    std::unique_ptr<PendingSchedules> pSchedules;
    if (!pPrepared && IsScheduleUpload(task.nTaskType)) {
        pSchedules = ReadPendingSchedules(task.nTaskType);
        if (!pSchedules->strError.isEmpty()) {
            // Nothing is written from a read that failed: the upload ends
            // here, as failed, and its slots wait for the next one.
            if (pSchedules->nUploadId > 0)
                CDataBase::GetInstance()->EndScheduleUploads({pSchedules->nUploadId});
            KeepTask(task, kSelectionTaskBound, selection.mapDoors);
            ReportReadFailure(pSchedules->strError);
            return;
        }
    }

    QList<OrvoDeviceThread*> threads;
    QSet<OrvoDeviceThread*> threadSet;
    QSet<QString> pendingSet(m_pending.cbegin(), m_pending.cend());
    int nReceived = 0;
    for (DeviceOper* pDevice : qAsConst(m_devices)) {
        const int nId = pDevice->GetDeviceID();
        const QString strDoors = SelectedDoors(selection, nId);
        if (strDoors == kNoDoors)
            continue;
        DEVICE_TASK copy = task;
        copy.strDoors = strDoors;
        if (pPrepared) {
            // Prepared beforehand: a controller without rows (or one registered
            // since) gets nothing.
            const auto it = pPrepared->byDevice.constFind(nId);
            if (it == pPrepared->byDevice.cend())
                continue;
            copy.pData = it.value();
        } else if (!PrepareTask(&copy, pDevice, strDoors, pSchedules.get())) {
            continue;
        }
        if (pDevice->PushTask(copy) && bProgress)
            ++m_queuedProgressTasks[pDevice->GetDeviceIP()];
        WipeTaskSecrets(copy);
        if (!threadSet.contains(pDevice->GetThread())) {
            threadSet.insert(pDevice->GetThread());
            threads.append(pDevice->GetThread());
        }
        ++nReceived;
        if (bProgress) {
            const QString strIP = pDevice->GetDeviceIP();
            if (!pendingSet.contains(strIP)) {
                pendingSet.insert(strIP);
                m_pending.append(strIP);
            }
            m_finished.remove(strIP);
        }
    }
    KeepTask(task, kSelectionTaskBound, selection.mapDoors);
    // An upload ends with the batch it joined, when its controllers have
    // written; one that reached none ends now.
    if (pSchedules && pSchedules->nUploadId > 0) {
        if (nReceived > 0)
            m_openScheduleUploads.append(pSchedules->nUploadId);
        else
            CDataBase::GetInstance()->EndScheduleUploads({pSchedules->nUploadId});
    }

    if (bProgress) {
        if (nReceived > 0)
            m_bIdle = false;
        else if (bNewBatch)
            emit DeviceProcessSignal(QString(), 1, 1, QStringLiteral("norun"));
    }
    for (OrvoDeviceThread* pThread : threads)
        WakeThread(pThread);
}

void DeviceOperManager::DispatchTaskToDevice(const DEVICE_TASK& task, int nDeviceId)
{
    DeviceOper* pDevice = FindDevice(nDeviceId);
    DEVICE_TASK copy = task;
    const bool bReceived = pDevice && PrepareTask(&copy, pDevice, QString());
    if (bReceived && pDevice->PushTask(copy) && IsProgressTaskType(copy.nTaskType))
        ++m_queuedProgressTasks[pDevice->GetDeviceIP()];
    WipeTaskSecrets(copy);
    KeepTask(task, kOneDeviceTaskBound, {{nDeviceId, kAllDoors}});
    if (bReceived)
        WakeThread(pDevice->GetThread());
}

void DeviceOperManager::AddTaskLoginDevices(const std::vector<int>& vecDeviceId)
{
    // The first registered controller of each id, found without a scan per id.
    QHash<int, DeviceOper*> registered;
    for (auto it = m_devices.crbegin(); it != m_devices.crend(); ++it)
        registered.insert((*it)->GetDeviceID(), *it);
    // A controller has at most one login task: one still awaited is not asked
    // again (its one end would leave the second awaited for ever, and the
    // offline retries never try an awaited controller), and the task list
    // keeps only the latest login per controller, however often all are
    // registered again.
    const QSet<QString> awaited(m_loginPending.cbegin(), m_loginPending.cend());
    QList<OrvoDeviceThread*> threads;
    QSet<OrvoDeviceThread*> threadSet;
    QHash<int, DEVICE_TASK> asked;
    std::vector<int> vecAskedOrder;
    for (const int nId : vecDeviceId) {
        if (asked.contains(nId))
            continue;
        DeviceOper* pDevice = registered.value(nId);
        const QString strIP = pDevice ? pDevice->GetDeviceIP() : QString();
        if (pDevice && awaited.contains(strIP))
            continue;
        DEVICE_TASK task;
        task.nTaskType = OPER_TASK_LOGIN;
        task.nTaskId = NextTaskId();
        if (pDevice && pDevice->GetLoginHandle() == 0) {
            pDevice->PushTask(task);
            if (!threadSet.contains(pDevice->GetThread())) {
                threadSet.insert(pDevice->GetThread());
                threads.append(pDevice->GetThread());
            }
            m_loginPending.append(strIP);
        }
        asked.insert(nId, task);
        vecAskedOrder.push_back(nId);
    }
    m_tasks.erase(std::remove_if(m_tasks.begin(), m_tasks.end(),
                                 [&asked](const KeptTask& kept) {
                                     return kept.task.nTaskType == OPER_TASK_LOGIN && kept.doorMap.size() == 1
                                            && asked.contains(kept.doorMap.firstKey());
                                 }),
                  m_tasks.end());
    for (const int nId : vecAskedOrder)
        KeepTask(asked.value(nId), -1, {{nId, kAllDoors}});
    for (OrvoDeviceThread* pThread : threads)
        WakeThread(pThread);
}

// --- Selection -------------------------------------------------------------------------

void DeviceOperManager::SetDeviceDoorMap(const QMap<int, QString>& mapDoors)
{
    m_mapDoors = mapDoors;
}

void DeviceOperManager::SetDeviceDoorIndexes(const QMap<int, QList<int>>& mapIndexes)
{
    m_mapDoors.clear();
    for (auto it = mapIndexes.cbegin(); it != mapIndexes.cend(); ++it) {
        QString strDoors;
        for (const int nIndex : it.value())
            strDoors += QString::number(nIndex);
        m_mapDoors.insert(it.key(), strDoors);
    }
}

void DeviceOperManager::SetDeviceDoorsFromList(const QList<QPair<int, int>>& listDoors)
{
    m_mapDoors.clear();
    for (const QPair<int, int>& entry : listDoors) {
        const QString strIndex = QString::number(entry.second);
        auto it = m_mapDoors.find(entry.first);
        if (it == m_mapDoors.end())
            m_mapDoors.insert(entry.first, strIndex);
        else if (!it.value().contains(strIndex))
            it.value() += strIndex;
    }
}

void DeviceOperManager::AddDeviceDoors(int nDeviceId, const QString& strDoors)
{
    m_mapDoors.insert(nDeviceId, strDoors);
}

void DeviceOperManager::SetOneDeviceDoors(const QString& strDeviceId, const QString& strDoors)
{
    m_mapDoors.clear();
    m_mapDoors.insert(strDeviceId.toInt(), strDoors);
}

void DeviceOperManager::ClearDeviceFilter()
{
    m_mapDoors.clear();
    m_strFilterIds.clear();
}

void DeviceOperManager::AddDeviceFilterId(int nDeviceId)
{
    m_strFilterIds += QString::number(nDeviceId) + QLatin1Char(',');
}

QString DeviceOperManager::GetDeviceIdList() const
{
    QStringList ids;
    for (auto it = m_mapDoors.cbegin(); it != m_mapDoors.cend(); ++it)
        ids << QString::number(it.key());
    return ids.join(QLatin1Char(','));
}

QString DeviceOperManager::SelectedDeviceIdList() const
{
    const Selection selection = CurrentSelection();
    QStringList ids;
    for (DeviceOper* pDevice : qAsConst(m_devices)) {
        if (SelectedDoors(selection, pDevice->GetDeviceID()) != kNoDoors)
            ids << QString::number(pDevice->GetDeviceID());
    }
    // An empty list would read every controller's rows: the whole list then,
    // as before (a download that reaches no controller writes nothing).
    return ids.isEmpty() ? GetDeviceIdList() : ids.join(QLatin1Char(','));
}

void DeviceOperManager::ClearRightList()
{
    std::vector<ACCESSRIGHT>().swap(m_vecRight);
}

void DeviceOperManager::AddRightToList(ACCESSRIGHT right)
{
    m_vecRight.push_back(std::move(right));
}
