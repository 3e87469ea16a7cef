// DeviceOper: the controller's task list and the executor that runs it on the
// polling thread, with the logout, relogin and drop requests of the GUI thread
// served between tasks.
//
// Each controller object holds its own copies of its tasks: the manager may
// forget a task (its list is bounded) while a controller still runs it, and
// what a preparation picked for one controller travels with that controller's
// copy only.

#include "DeviceOper.h"

#include "ControllerLib.h"
#include "Language.h"
#include "OrvoDeviceThread.h"

#include <QReadLocker>
#include <QWriteLocker>

namespace {

// Tasks whose preparation picks data for the receiving controller; two of them
// are never taken for one.
bool HasPreparedData(int nTaskType)
{
    switch (nTaskType) {
    case OPER_TASK_DOWNLOAD_PERSON_RIGHT:
    case OPER_TASK_DOWNLOAD_ALL_RIGHT:
    case OPER_TASK_DOWNLOAD_CHANGED_RIGHT:
    case OPER_TASK_DOWNLOAD_RIGHT_10:
    case OPER_TASK_DOWNLOAD_TIME_GROUP:
    case OPER_TASK_DOWNLOAD_HOLIDAY:
    case OPER_TASK_DOWNLOAD_COMBO_CARD:
        return true;
    default:
        return false;
    }
}

bool SameTask(const DEVICE_TASK& a, const DEVICE_TASK& b)
{
    return a.nTaskType == b.nTaskType && a.strParam1 == b.strParam1 && a.strParam2 == b.strParam2
           && a.strParam3 == b.strParam3 && a.strDoors == b.strDoors;
}

}  // namespace

bool DeviceOper::PushTask(const DEVICE_TASK& task)
{
    QWriteLocker lock(&m_lock);
    // Numbered even when it joins the one queued: the window may have taken
    // new settings for it to send since that one was queued.
    if (const int nDoors = DoorsWrittenBy(task)) {
        ++m_nDoorWrites;
        for (int nDoor = 0; nDoor < kMaxDoors; ++nDoor)
            if (nDoors & (1 << nDoor))
                m_lastDoorWrite[nDoor] = m_nDoorWrites;
    }
    // A second identical request while the first is still queued (or running)
    // would only repeat it: two clicks on one door button, two logins.
    if (!m_tasks.isEmpty() && !HasPreparedData(task.nTaskType) && SameTask(m_tasks.last(), task))
        return false;
    m_tasks.append(task);
    return true;
}

bool DeviceOper::RequestLogout(bool bRelogin, long lDroppedHandle)
{
    QWriteLocker lock(&m_lock);
    // A request for any login outweighs one for a particular login.
    if (!m_bLogoutRequested || m_lLogoutHandle.load() != 0)
        m_lLogoutHandle = lDroppedHandle;
    m_bLogoutRequested = true;
    if (bRelogin)
        m_bReloginRequested = true;
    return true;
}

bool DeviceOper::LogoutStands() const
{
    if (!m_bLogoutRequested)
        return false;
    const long lAbout = m_lLogoutHandle.load();
    const long lHeld = GetLoginHandle();
    return lAbout == 0 || lHeld == 0 || lHeld == lAbout;
}

bool DeviceOper::RequestStop(bool bLogout)
{
    QWriteLocker lock(&m_lock);
    if (bLogout && GetLoginHandle() != 0) {
        // For whichever login is held, like any logout asked for directly.
        m_lLogoutHandle = 0;
        m_bLogoutRequested = true;
    }
    m_bDropTasksRequested = true;
    return true;
}

bool DeviceOper::IsTaskStopRequested() const
{
    return LogoutStands() || IsDropRequested();
}

bool DeviceOper::IsDropRequested() const
{
    return m_bDropTasksRequested || m_bDestroying || (m_pThread && m_pThread->IsStopRequested());
}

void DeviceOper::TaskLeft(DEVICE_TASK& task)
{
    WipeTaskSecrets(task);
    emit TaskEndSignal(GetDeviceIP(), task.nTaskType);
}

bool DeviceOper::HandleRequests()
{
    if (m_bLogoutRequested && !LogoutStands()) {
        // The dropped login the request was about has been replaced already
        // (the task at hand found the connection gone and logged in again):
        // the new login stays.
        QWriteLocker lock(&m_lock);
        if (!LogoutStands()) {
            m_bLogoutRequested = false;
            m_bReloginRequested = false;
            m_lLogoutHandle = 0;
        }
    }
    if (m_bLogoutRequested) {
        m_lLogoutHandle = 0;
        if (GetLoginHandle() != 0) {
            StopListen(QString(), false);
            LogoutDevice();
        }
        m_bLogoutRequested = false;
        // A controller asked to drop its tasks is on its way out: no new login.
        // The login again after a dropped connection reports its stages as a
        // first login does: a controller that restarted has other door states.
        if (m_bReloginRequested && !m_bDropTasksRequested) {
            LoginDevice(true);
            StartListen(QString());
        }
        if (GetLoginHandle() == 0) {
            ACCESS_CARDEVENT offline;
            offline.DEVICE_CODE = GetDeviceID();
            offline.CHANNEL_SEQ = -1;
            offline.ALARM_TYPE = 16;
            emit ListenMessageSignal(GetDeviceIP(), offline);
        }
        m_bReloginRequested = false;
    }
    if (m_bDropTasksRequested) {
        QList<DEVICE_TASK> dropped;
        {
            QWriteLocker lock(&m_lock);
            dropped.swap(m_tasks);
            m_bDropTasksRequested = false;
        }
        for (DEVICE_TASK& task : dropped)
            TaskLeft(task);
    }
    return true;
}

// The controller cannot be reached: every queued task goes, newest first, and
// those whose callers wait for an answer get one.
void DeviceOper::FailQueuedTasks()
{
    QList<DEVICE_TASK> failed;
    {
        QWriteLocker lock(&m_lock);
        failed.swap(m_tasks);
    }
    const QString strIP = GetDeviceIP();
    const QString strError = QString::fromUtf8(TranslateText("LoginDevice error!"));
    for (auto it = failed.rbegin(); it != failed.rend(); ++it) {
        const int nType = it->nTaskType;
        if (IsDownloadTaskType(nType) || nType == OPER_TASK_UPGRADE)
            emit DeviceProcessSignal(strIP, 1, 1, strError);
        else if (nType == OPER_TASK_SET_REPEAT_ENTER || nType == OPER_TASK_SET_DOOR_LOCK)
            EmitAt(strIP, OPER_MSG_NOT_LOGIN, strError, nType);
        TaskLeft(*it);
    }
}

bool DeviceOper::ExecuteTasks()
{
    if (m_bDestroying)
        return false;
    HandleRequests();
    if (GetTaskCount() == 0)
        return false;
    // A connection made before this run may have been dropped while the
    // controller was idle; one made now is known to work.
    bool bCheck = GetLoginHandle() > 0;
    if (!bCheck)
        LoginDevice(true);
    if (GetLoginHandle() <= 0) {
        FailQueuedTasks();
        return false;
    }

    auto takeFirst = [this](DEVICE_TASK* pTask) {
        QReadLocker lock(&m_lock);
        if (m_tasks.isEmpty())
            return false;
        *pTask = m_tasks.first();
        return true;
    };
    DEVICE_TASK task;
    bool bTaken = takeFirst(&task);
    while (bTaken) {
        // Every task gets a working connection the same way, before its first
        // call: a task that failed on a dropped connection would have
        // reported its failure already. The login task checks its login itself.
        if (bCheck && task.nTaskType != OPER_TASK_LOGIN)
            CheckConnection();
        if (const TaskHandler handler = HandlerOf(task.nTaskType))
            (this->*handler)(task);
        // A task that ended on a dropped connection leaves the next one to
        // log in again first.
        const unsigned int nLastError = controllerlib::GetLastError();
        bCheck = nLastError == controllerlib::ERR_DISCONNECTED || nLastError == controllerlib::ERR_NOT_LOGGED_IN;
        if (IsDownloadTaskType(task.nTaskType))
            emit DeviceProcessSignal(GetDeviceIP(), 1, 1, QString());
        bool bRemoved = false;
        DEVICE_TASK done;
        {
            QWriteLocker lock(&m_lock);
            if (!m_tasks.isEmpty()) {
                done = m_tasks.takeFirst();
                bRemoved = true;
            }
        }
        WipeTaskSecrets(task);
        if (bRemoved)
            TaskLeft(done);
        HandleRequests();
        // A stopping thread leaves the rest of the queue where it is.
        bTaken = !(m_pThread && m_pThread->IsStopRequested()) && takeFirst(&task);
    }
    return true;
}
