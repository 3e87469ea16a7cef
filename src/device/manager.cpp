// DeviceOperManager: the process-wide object, the controller library's set-up
// and clean-up, the registry of controller objects on the pool of polling
// threads, the relay of results and the progress batch.
//
// A progress batch is the set of controllers that took a task of a progress
// type (rights, schedules, records, clock, upgrade ...). Each of them ends its
// part with one final report; the main window learns the batch's end exactly
// once, when progress equals the total. A task of any other type never touches
// the batch.

#include "DeviceOperManager.h"

#include "CDataBase.h"
#include "ControllerLib.h"
#include "DeviceOper.h"
#include "IniConfigHelp.h"
#include "Language.h"
#include "LiveEventQueue.h"
#include "RecentLocalTimes.h"
#include "OrvoDeviceThread.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSet>
#include <QThread>

DeviceOperManager* DeviceOperManager::s_pInstance = nullptr;

namespace {

// The pool grows by a thread per controller while it holds this many or
// fewer; later controllers share the threads in turn.
constexpr int kMaxOwnThreads = 80;
// Between asking the threads to stop and asking the controllers to drop their tasks.
constexpr int kStopGraceMs = 100;
// How long the exit waits for the polling threads in all: longer than the
// longest single controller call (a login, a call that waits for its answer),
// after which a thread has seen its stop.
constexpr int kStopWaitMs = 10000;

// The library's network parameters: login wait, connect-attempt wait and
// attempts, a reserved value, the default wait of a call and the receive
// buffer, in the order the library reads them.
constexpr int32_t kNetworkParams[] = {8000, 1200, 3, 0, 6000, 256000};

}  // namespace

DeviceOperManager* DeviceOperManager::Instance()
{
    if (!s_pInstance)
        s_pInstance = new DeviceOperManager;
    return s_pInstance;
}

void DeviceOperManager::ReleaseInstance()
{
    delete s_pInstance;
    s_pInstance = nullptr;
}

DeviceOperManager::DeviceOperManager()
    : QObject(nullptr),
      m_pLiveEvents(std::make_shared<LiveEventQueue>(this, "DeliverLiveEvents")),
      m_pLocalTimes(std::make_unique<RecentLocalTimes>())
{
    RegisterDeviceMetaTypes();
    controllerlib::NetworkParams params{};
    for (size_t i = 0; i < std::size(kNetworkParams); ++i)
        params.values[i] = kNetworkParams[i];
    controllerlib::SetNetworkParams(&params);
    controllerlib::Init(&DeviceOperManager::DisconnectCallback, this);

    IniConfigHelp ini;
    m_nLogDays = ini.GetOnceCollectLogDays();
    m_nLogCount = ini.GetOnceCollectLogNumber();
}

DeviceOperManager::~DeviceOperManager()
{
    StopAll();
    // Every polling thread has ended: no library call is running any more.
    controllerlib::Cleanup();
    // A polling thread left in a controller call may still report: it reaches
    // the queue, not this object.
    m_pLiveEvents->Detach();
}

// --- Registry --------------------------------------------------------------------------

DeviceOper* DeviceOperManager::FindDevice(int nDeviceId) const
{
    for (DeviceOper* pDevice : m_devices) {
        if (pDevice->GetDeviceID() == nDeviceId)
            return pDevice;
    }
    return nullptr;
}

void DeviceOperManager::RebuildAddressIndex()
{
    m_devicesByIp.clear();
    for (DeviceOper* pDevice : qAsConst(m_devices))
        m_devicesByIp[pDevice->GetDeviceIP()].append(pDevice);
}

void DeviceOperManager::AddDevice(DEVICE* pDevice)
{
    if (!pDevice)
        return;
    if (DeviceOper* pKnown = FindDevice(pDevice->DEVICE_CODE)) {
        const QString strOldIP = pKnown->GetDeviceIP();
        pKnown->SetDeviceInfo(pDevice);
        // Registering every controller again rebuilt the index a thousand
        // times at a large site: only a changed address moves it.
        if (pKnown->GetDeviceIP() == strOldIP)
            return;
        {
            QMutexLocker lock(&m_registryMutex);
            RebuildAddressIndex();
        }
        MoveAddress(strOldIP, pKnown->GetDeviceIP());
        return;
    }

    OrvoDeviceThread* pThread = GetDeviceThread();
    auto* pOper = new DeviceOper;
    pOper->SetLogDays(m_nLogDays);
    pOper->SetLogCount(m_nLogCount);
    pOper->SetDeviceInfo(pDevice);
    pThread->AddDevice(pOper);
    pOper->MoveToThread(pThread);

    connect(pOper, &DeviceOper::DeviceProcessSignal, this, &DeviceOperManager::DeviceProcessSlot, Qt::QueuedConnection);
    // Into the live-event queue on the controller's own thread, so that its
    // reports (offline, drawn records) keep their place among the library's
    // live messages.
    connect(
        pOper, &DeviceOper::ListenMessageSignal, pOper,
        [pQueue = m_pLiveEvents](QString strIP, ACCESS_CARDEVENT event) { pQueue->Push(strIP, std::move(event), true); },
        Qt::DirectConnection);
    connect(pOper, &DeviceOper::OpereMessageSignal, this, &DeviceOperManager::OpereMessageSlot, Qt::QueuedConnection);
    connect(pOper, &DeviceOper::OpereLogMessageSignal, this, &DeviceOperManager::OpereLogMessageSlot,
            Qt::QueuedConnection);
    connect(pOper, &DeviceOper::OpereDoorRecordMessageSignal, this, &DeviceOperManager::OpereDoorRecordMessageSlot,
            Qt::QueuedConnection);
    connect(pOper, &DeviceOper::OpereDoorCfgMessageSignal, this, &DeviceOperManager::OpereDoorcfgMessageSlot,
            Qt::QueuedConnection);
    connect(pOper, &DeviceOper::GetCardRightSignal, this, &DeviceOperManager::GetCardRightSlot, Qt::QueuedConnection);
    connect(pOper, &DeviceOper::TaskEndSignal, this, &DeviceOperManager::TaskEndSlot, Qt::QueuedConnection);

    QMutexLocker lock(&m_registryMutex);
    m_devices.append(pOper);
    // Last in the registry, so last among the controllers of its address.
    m_devicesByIp[pOper->GetDeviceIP()].append(pOper);
}

void DeviceOperManager::MoveAddress(const QString& strOld, const QString& strNew)
{
    // The connection edited while the controller's task runs or waits (a
    // download, say): its reports and the end of its task come under either
    // address, and a count left under the old one would keep the
    // controller's part of every later batch open for good.
    for (QStringList* pList : {&m_pending, &m_loginPending}) {
        for (QString& strIP : *pList) {
            if (strIP == strOld)
                strIP = strNew;
        }
    }
    if (m_finished.remove(strOld))
        m_finished.insert(strNew);
    if (const int nQueued = m_queuedProgressTasks.take(strOld); nQueued > 0)
        m_queuedProgressTasks[strNew] += nQueued;
    m_movedAddresses.remove(strNew);
    for (QString& strNow : m_movedAddresses) {
        if (strNow == strOld)
            strNow = strNew;
    }
    m_movedAddresses.insert(strOld, strNew);
}

QString DeviceOperManager::CurrentAddress(const QString& strIP) const
{
    // Only an address no controller has now stands for another.
    if (strIP.isEmpty() || m_devicesByIp.contains(strIP))
        return strIP;
    return m_movedAddresses.value(strIP, strIP);
}

void DeviceOperManager::UpdateDeviceInfo(DEVICE* pDevice)
{
    if (!pDevice)
        return;
    if (DeviceOper* pKnown = FindDevice(pDevice->DEVICE_CODE))
        pKnown->UpdateDeviceMap(pDevice);
}

void DeviceOperManager::NoteDoorSettings(int nDeviceId, int nDoor, int nOpenMode, int nRepeatEnter)
{
    if (DeviceOper* pKnown = FindDevice(nDeviceId))
        pKnown->NoteDoorSettings(nDoor, nOpenMode, nRepeatEnter);
}

void DeviceOperManager::NoteDoorParameters(int nDeviceId, int nDoor, const DEVICE_DOOR& door)
{
    if (DeviceOper* pKnown = FindDevice(nDeviceId))
        pKnown->NoteDoorParameters(nDoor, door);
}

bool DeviceOperManager::DoorReadingCurrent(int nDeviceId, int nDoor, qint64 nStamp) const
{
    if (nStamp == DeviceOper::kDoorReadingAlways)
        return true;
    const DeviceOper* pKnown = FindDevice(nDeviceId);
    return pKnown && pKnown->DoorReadingCurrent(nDoor, nStamp);
}

void DeviceOperManager::RemoveDevice(QString strIP, bool bDelete, bool bClearCards)
{
    DeviceOper* pOper = nullptr;
    for (DeviceOper* pDevice : qAsConst(m_devices)) {
        if (pDevice->GetDeviceIP() == strIP) {
            pOper = pDevice;
            break;
        }
    }
    if (!pOper)
        return;
    if (!bDelete) {
        // A download under way stops at its next card.
        pOper->RequestLogout(false);
        ACCESS_CARDEVENT offline;
        offline.ALARM_TYPE = 16;
        QueueLiveEvent(strIP, offline, false);
        return;
    }
    {
        QMutexLocker lock(&m_registryMutex);
        m_devices.removeOne(pOper);
        RebuildAddressIndex();
        if (!m_devicesByIp.contains(strIP))
            m_lastEventKeys.remove(strIP);
    }
    // Out of every list: no callback can find it, and nothing it still says
    // reaches the batch. Nobody waits for its running task: it drops its tasks
    // (a download stops at its next card) and its thread lets it go, clearing
    // its cards first when asked, and deletes it (which logs it out).
    disconnect(pOper, nullptr, this, nullptr);
    pOper->RequestStop(false);
    m_loginPending.removeAll(strIP);
    m_queuedProgressTasks.remove(strIP);
    m_movedAddresses.removeIf([&strIP](QHash<QString, QString>::iterator it) { return it.value() == strIP; });
    if (OrvoDeviceThread* pThread = pOper->GetThread()) {
        pThread->RetireDevice(pOper, bClearCards);
    } else {
        if (bClearCards)
            pOper->ClearCardRecords();
        delete pOper;
    }
    // The running batch does not wait for a controller that is gone.
    if (m_pending.contains(strIP))
        DeviceProcessSlot(strIP, 1, 1, QString::fromUtf8(TranslateText("device removed!")));
}

OrvoDeviceThread* DeviceOperManager::GetDeviceThread()
{
    if (m_threads.size() <= kMaxOwnThreads) {
        auto* pThread = new OrvoDeviceThread(nullptr, 0);
        m_threads.append(pThread);
        return pThread;
    }
    if (m_nThreadCursor > kMaxOwnThreads || m_nThreadCursor < 0)
        m_nThreadCursor = 0;
    return m_threads.at(m_nThreadCursor++);
}

void DeviceOperManager::WakeThread(OrvoDeviceThread* pThread)
{
    if (!pThread)
        return;
    pThread->SetWorkPending();
    if (!pThread->isRunning())
        pThread->start(QThread::InheritPriority);
}

void DeviceOperManager::StopAll()
{
    // A right download still being prepared goes nowhere; its job is stopped
    // within its statement and joined.
    CancelPreparations();
    StopOfflineRetries();
    for (OrvoDeviceThread* pThread : qAsConst(m_threads))
        pThread->RequestShutdown();
    QThread::msleep(kStopGraceMs);
    for (DeviceOper* pDevice : qAsConst(m_devices))
        pDevice->RequestStop(true);
    // Each thread ends its task at the next card and logs its controllers out
    // on its way out; the exit waits for all of them together, but not beyond
    // kStopWaitMs.
    const QDeadlineTimer deadline(kStopWaitMs);
    QList<OrvoDeviceThread*> ended;
    QSet<OrvoDeviceThread*> busy;
    for (OrvoDeviceThread* pThread : qAsConst(m_threads)) {
        if (pThread->wait(deadline))
            ended.append(pThread);
        else
            busy.insert(pThread);
    }
    m_threads.clear();
    QList<DeviceOper*> devices;
    {
        QMutexLocker lock(&m_registryMutex);
        devices.swap(m_devices);
        m_devicesByIp.clear();
        m_lastEventKeys.clear();
    }
    // A thread still in a controller call keeps its controllers: it ends on its
    // own once the call returns (the library's clean-up closes the connections).
    for (DeviceOper* pDevice : qAsConst(devices)) {
        if (!busy.contains(pDevice->GetThread()))
            delete pDevice;
    }
    qDeleteAll(ended);
    // An upload a thread may still write for stays open: the other clients
    // take it as running until this client's lock is gone.
    if (busy.isEmpty())
        EndScheduleUploads();
    else
        qWarning("%d polling threads were still in a controller call at exit; left to end on their own",
                 int(busy.size()));
    for (KeptTask& kept : m_tasks)
        WipeTaskSecrets(kept.task);
    m_tasks.clear();
    m_vecRight.clear();
    m_vecGroup.clear();
    m_mapDoors.clear();
}

void DeviceOperManager::EndScheduleUploads()
{
    if (m_openScheduleUploads.isEmpty() || !CDataBase::HasInstance())
        return;
    // Not noted as ended, an upload is taken as running by the other clients
    // until this client's lock is gone: their reports of its slots wait for a
    // later upload.
    if (!CDataBase::GetInstance()->EndScheduleUploads(m_openScheduleUploads))
        qWarning("The end of an upload of time groups or holidays was not noted: %s",
                 qPrintable(CDataBase::GetInstance()->GetLastError()));
    m_openScheduleUploads.clear();
}

// The library's own thread: the work goes to the GUI thread, where the batch
// state lives.
void DeviceOperManager::DisconnectCallback(long lLoginHandle, const char* pIp, int, void* pUser)
{
    if (!pUser || !pIp)
        return;
    QMetaObject::invokeMethod(static_cast<DeviceOperManager*>(pUser), "ConnectionDroppedSlot", Qt::QueuedConnection,
                              Q_ARG(QString, QString::fromUtf8(pIp)), Q_ARG(qlonglong, qlonglong(lLoginHandle)));
}

// --- Relays --------------------------------------------------------------------------

void DeviceOperManager::OpereLogMessageSlot(QString strIP, DeviceLogBatch strMessage)
{
    emit OpereLogMessageSignal(strIP, strMessage);
}

void DeviceOperManager::OpereDoorRecordMessageSlot(QString strIP, DoorRecordBatch strMessage)
{
    emit OpereDoorRecordMessageSignal(strIP, strMessage);
}

void DeviceOperManager::OpereDoorcfgMessageSlot(QString strIP, CFG_ACCESS_EVENT_INFO strMessage, qint64 nStamp)
{
    emit OpereDoorCfgMessageSignal(strIP, strMessage, nStamp);
}

void DeviceOperManager::GetCardRightSlot(QString strIP, ACCESSRIGHT orvoCardRight)
{
    emit GetCardRightSignal(strIP, orvoCardRight);
}

void DeviceOperManager::OpereMessageSlot(QString strIP, DEVICE_OPERATOR_MESSAGE_TYPE emMsgType, QString strMessage,
                                         DEVICE_OPER_TASK_TYPE task)
{
    strIP = CurrentAddress(strIP);
    if (emMsgType == OPER_MSG_FAILED && task == OPER_TASK_LOGIN)
        NoteLoginFailed(strIP);
    if (emMsgType == OPER_MSG_NOT_LOGIN && IsProgressTaskType(task)) {
        // A controller that could not log in is done with the batch; any other
        // "not logged in" is one step of it.
        if (strMessage == QString::fromUtf8(TranslateText("LoginDevice error!")))
            DeviceProcessSlot(strIP, 1, 1, strMessage);
        else
            DeviceProcessSlot(strIP, 1, 2, strMessage);
    }
    emit OpereMessageSignal(strIP, emMsgType, strMessage, task);
}

void DeviceOperManager::TaskEndSlot(QString strIP, int nTaskType)
{
    strIP = CurrentAddress(strIP);
    // A login task sends no final report of its own: its controller is no
    // longer awaited once the task has run or was dropped.
    if (nTaskType == OPER_TASK_LOGIN)
        m_loginPending.removeOne(strIP);
    if (IsProgressTaskType(nTaskType)) {
        const auto it = m_queuedProgressTasks.find(strIP);
        if (it != m_queuedProgressTasks.end() && --it.value() <= 0)
            m_queuedProgressTasks.erase(it);
    }
}

// --- Progress batch --------------------------------------------------------------------

void DeviceOperManager::DeviceProcessSlot(QString strIP, int nProgress, int nTotalSize, QString strErrorMsg)
{
    strIP = CurrentAddress(strIP);
    const bool bFinal = nProgress == -1 || nProgress == -2 || nProgress == nTotalSize;
    if (bFinal) {
        // A controller's part of a batch ends once, even when a download's own
        // end and the executor's completion both report it.
        if (m_finished.contains(strIP))
            return;
        // A controller with a later task of the batch still queued (a time
        // group upload that joined a right download) is not done: this end
        // is a step of the batch. Its tasks report their ends in order.
        const bool bLaterTask = m_queuedProgressTasks.value(strIP) > 1;
        if (m_pending.contains(strIP) && !bLaterTask) {
            m_pending.removeAll(strIP);
            m_finished.insert(strIP);
        } else if (!m_pending.isEmpty() && !m_pending.contains(strIP)) {
            return;
        }
    }
    if (m_nProgress > 0 && nProgress == 0)
        return;

    ++m_nProgress;
    int nShown = m_nProgress;
    int nTotal = nTotalSize;
    if (m_nProgress >= nTotal)
        nTotal = m_nProgress + 2;
    const bool bEnd = m_pending.isEmpty();
    if (bEnd)
        nShown = nTotal;
    else
        m_bIdle = false;

    // The receiver may start the next batch from within this report (the next
    // controller of an upgrade or a rights drawing); the end below then belongs
    // to the batch that just finished only.
    const int nSerial = m_nBatchSerial;
    if (bEnd)
        EndScheduleUploads();
    emit DeviceProcessSignal(strIP, nShown, nTotal, strErrorMsg);
    if (!bEnd || nSerial != m_nBatchSerial)
        return;
    m_bIdle = true;
    while (!m_deferredOffline.isEmpty() && m_bIdle)
        HandleDisconnect(m_deferredOffline.takeFirst(), m_deferredLogins.takeFirst());
}

void DeviceOperManager::DisconnectSlot(QString strIP)
{
    HandleDisconnect(strIP, 0);
}

void DeviceOperManager::ConnectionDroppedSlot(QString strIP, qlonglong lHandle)
{
    HandleDisconnect(strIP, lHandle);
}

void DeviceOperManager::HandleDisconnect(const QString& strIP, qlonglong lHandle)
{
    if (!m_bIdle) {
        m_deferredOffline.append(strIP);
        m_deferredLogins.append(lHandle);
        return;
    }
    for (DeviceOper* pDevice : qAsConst(m_devices)) {
        if (pDevice->GetDeviceIP() != strIP)
            continue;
        // A controller whose next call found the connection gone logs in
        // again by itself: a report about a login it no longer holds (or is
        // replacing right now) is old news, and a logout would end the new one.
        if (lHandle > 0 && pDevice->GetLoginHandle() != lHandle)
            return;
        pDevice->RequestLogout(true, long(lHandle));
        WakeThread(pDevice->GetThread());
        if (!m_pending.isEmpty())
            DeviceProcessSlot(strIP, 1, 1, QString::fromUtf8(TranslateText("device offline!")));
        return;
    }
}
