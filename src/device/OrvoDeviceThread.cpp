#include "OrvoDeviceThread.h"

#include "ControllerLib.h"
#include "DeviceOper.h"

#include <QMutexLocker>

namespace {

constexpr int kIdlePollMs = 200;
// Between two controllers of one pass, so that a thread serving many does not
// spin and the GUI thread gets the list mutex when it asks.
constexpr int kPauseBetweenDevicesMs = 2;

}  // namespace

OrvoDeviceThread::OrvoDeviceThread(QObject* parent, int nCleanup) : QThread(parent), m_nCleanup(nCleanup)
{
    connect(this, &QThread::finished, this, &OrvoDeviceThread::wfinished);
}

OrvoDeviceThread::~OrvoDeviceThread()
{
    // What was handed over while the thread was ending.
    ReapRetired();
    {
        QMutexLocker lock(&m_listMutex);
        m_devices.clear();
    }
    if (m_nCleanup != 0)
        controllerlib::Cleanup();
}

void OrvoDeviceThread::AddDevice(DeviceOper* pDevice)
{
    if (!pDevice)
        return;
    QMutexLocker lock(&m_listMutex);
    bool bListed = false;
    for (DeviceOper* pListed : qAsConst(m_devices))
        bListed = bListed || pListed->GetDeviceID() == pDevice->GetDeviceID();
    if (!bListed) {
        m_devices.append(pDevice);
        ++m_nListChanges;
    }
}

void OrvoDeviceThread::RemoveDevice(int nDeviceId, bool bClearCards)
{
    DeviceOper* pRemoved = nullptr;
    {
        QMutexLocker lock(&m_listMutex);
        for (int i = 0; i < m_devices.size(); ++i) {
            if (m_devices.at(i)->GetDeviceID() != nDeviceId)
                continue;
            pRemoved = m_devices.takeAt(i);
            ++m_nListChanges;
            break;
        }
        // The caller may delete it on return, and its cards are cleared on
        // this thread: neither while its own thread still runs its tasks.
        while (pRemoved && m_pServing == pRemoved)
            m_servingDone.wait(&m_listMutex);
    }
    if (pRemoved && bClearCards)
        pRemoved->ClearCardRecords();
}

void OrvoDeviceThread::RetireDevice(DeviceOper* pDevice, bool bClearCards)
{
    if (!pDevice)
        return;
    {
        QMutexLocker lock(&m_workMutex);
        m_retired.append({pDevice, bClearCards});
        m_bRetirePending = true;
        m_workWake.wakeAll();
    }
    // Only the GUI thread starts the thread, so one that is not running now
    // does not start behind this call's back.
    if (!isRunning())
        ReapRetired();
}

void OrvoDeviceThread::ReapRetired()
{
    QList<Retired> retired;
    {
        QMutexLocker lock(&m_workMutex);
        retired.swap(m_retired);
        m_bRetirePending = false;
    }
    for (const Retired& entry : qAsConst(retired)) {
        {
            QMutexLocker lock(&m_listMutex);
            if (m_devices.removeAll(entry.pDevice) > 0)
                ++m_nListChanges;
        }
        if (entry.bClearCards)
            entry.pDevice->ClearCardRecords();
        delete entry.pDevice;
    }
}

void OrvoDeviceThread::ReleaseAll()
{
    // Only this thread deletes its controllers: the copy stays valid while
    // each logs out, and the list stays free meanwhile.
    for (DeviceOper* pDevice : GetDevices())
        pDevice->Release();
}

QList<DeviceOper*> OrvoDeviceThread::GetDevices()
{
    QMutexLocker lock(&m_listMutex);
    return m_devices;
}

void OrvoDeviceThread::SetWorkPending()
{
    SetWorkPendingValue(true);
}

void OrvoDeviceThread::SetWorkPendingValue(bool bPending)
{
    QMutexLocker lock(&m_workMutex);
    m_bWorkPending = bPending;
    if (bPending)
        m_workWake.wakeAll();
}

bool OrvoDeviceThread::HasWorkPending()
{
    QMutexLocker lock(&m_workMutex);
    return m_bWorkPending;
}

void OrvoDeviceThread::RequestStop()
{
    m_bStop = true;
    QMutexLocker lock(&m_workMutex);
    m_workWake.wakeAll();
}

void OrvoDeviceThread::RequestShutdown()
{
    m_bReleaseOnStop = true;
    RequestStop();
}

void OrvoDeviceThread::StopAndClear()
{
    if (m_bStop.exchange(true))
        return;
    QMutexLocker lock(&m_listMutex);
    m_devices.clear();
    ++m_nListChanges;
}

void OrvoDeviceThread::Terminate()
{
    StopAndClear();
    terminate();
}

QDateTime OrvoDeviceThread::MakeDateTime(unsigned int nYear, unsigned int nMonth, unsigned int nDay,
                                         unsigned int nHour, unsigned int nMinute, unsigned int nSecond)
{
    return QDateTime::fromString(
        QStringLiteral("%1-%2-%3 %4:%5:%6").arg(nYear).arg(nMonth).arg(nDay).arg(nHour).arg(nMinute).arg(nSecond),
        QStringLiteral("yyyy-M-d h:m:s"));
}

void OrvoDeviceThread::wfinished()
{
    emit wtfinshed(m_nThreadNumber);
}

void OrvoDeviceThread::OnDisconnect(const QString& strIP)
{
    emit DisconnectSignal(strIP);
}

void OrvoDeviceThread::run()
{
    while (!m_bStop) {
        ReapRetired();
        bool bTake = false;
        {
            QMutexLocker lock(&m_workMutex);
            if (!m_bWorkPending && !m_bRetirePending)
                m_workWake.wait(&m_workMutex, kIdlePollMs);
            bTake = m_bWorkPending;
            // Cleared before the pass: work queued while it runs wakes the next one.
            m_bWorkPending = false;
        }
        if (m_bStop)
            break;
        if (!bTake)
            continue;
        if (!RunPass()) {
            if (m_bStop)
                break;
            // Stopped for a list change or a hand-over: the controllers not reached still wait.
            SetWorkPendingValue(true);
            if (!m_bRetirePending)
                msleep(kPauseBetweenDevicesMs);
        }
    }
    ReapRetired();
    if (m_bReleaseOnStop)
        ReleaseAll();
}

// Controllers still logged in after their tasks move ahead of those that lost
// their login during them, in the order they were served. The list mutex is
// held to pick a controller and to note it done, not while it runs its tasks;
// a list changed meanwhile ends the pass, and the next one starts over.
bool OrvoDeviceThread::RunPass()
{
    int nFirstLoggedOut = -1;
    for (int i = 0;; ++i) {
        if (m_bStop || m_bRetirePending)
            return false;
        DeviceOper* pDevice = nullptr;
        quint64 nChanges = 0;
        {
            QMutexLocker lock(&m_listMutex);
            if (i >= m_devices.size())
                return true;
            pDevice = m_devices.at(i);
            m_pServing = pDevice;
            nChanges = m_nListChanges;
        }
        const bool bRan = pDevice->ExecuteTasks();
        const bool bLoggedIn = pDevice->GetLoginHandle() != 0;
        {
            QMutexLocker lock(&m_listMutex);
            m_pServing = nullptr;
            m_servingDone.wakeAll();
            if (m_nListChanges != nChanges)
                return false;
            if (bRan) {
                if (bLoggedIn) {
                    if (i > 0 && nFirstLoggedOut >= 0) {
                        m_devices.swapItemsAt(i, nFirstLoggedOut);
                        ++nFirstLoggedOut;
                    }
                } else if (nFirstLoggedOut < 0) {
                    nFirstLoggedOut = i;
                }
            }
        }
        if (m_bStop || m_bRetirePending)
            return false;
        msleep(kPauseBetweenDevicesMs);
    }
}
