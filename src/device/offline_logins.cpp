// DeviceOperManager: logging offline controllers in again. A controller whose
// login failed (it went away, or could not be reached) is tried again on its
// own: first kFirstRetryMs after the failure, then each time after twice the
// wait before, up to kLongestRetryMs, until it is logged in or removed. Only
// such controllers are tried; one that is logged in, or whose login is still
// awaited, is left alone. The tries are ordinary login tasks, so a controller
// that answers again reports its fresh login like any other and the window
// shows it online within seconds, not at the next status refresh.

#include "DeviceOperManager.h"

#include "DeviceOper.h"

#include <QTimer>

#include <algorithm>

namespace {

constexpr int kFirstRetryMs = 5000;
constexpr int kLongestRetryMs = 60000;
// How often the waits are looked at while a controller is offline.
constexpr int kRetryTickMs = 1000;

}  // namespace

void DeviceOperManager::NoteLoginFailed(const QString& strIP)
{
    // A controller already waiting keeps its wait: each try doubles it.
    if (m_offline.contains(strIP))
        return;
    m_offline.insert(strIP, OfflineRetry{QDeadlineTimer(kFirstRetryMs), kFirstRetryMs});
    if (!m_pRetryTimer) {
        m_pRetryTimer = new QTimer(this);
        m_pRetryTimer->setInterval(kRetryTickMs);
        connect(m_pRetryTimer, &QTimer::timeout, this, &DeviceOperManager::RetryOfflineLogins);
    }
    if (!m_pRetryTimer->isActive())
        m_pRetryTimer->start();
}

void DeviceOperManager::RetryOfflineLogins()
{
    std::vector<int> vecDue;
    for (auto it = m_offline.begin(); it != m_offline.end();) {
        const QList<DeviceOper*> devices = m_devicesByIp.value(it.key());
        DeviceOper* pDevice = devices.value(0);
        if (!pDevice || pDevice->IsLogin()) {
            it = m_offline.erase(it);
            continue;
        }
        if (it->due.hasExpired() && !m_loginPending.contains(it.key())) {
            vecDue.push_back(pDevice->GetDeviceID());
            it->nWaitMs = std::min(it->nWaitMs * 2, kLongestRetryMs);
            it->due.setRemainingTime(it->nWaitMs);
        }
        ++it;
    }
    if (!vecDue.empty())
        AddTaskLoginDevices(vecDue);
    if (m_offline.isEmpty())
        m_pRetryTimer->stop();
}

void DeviceOperManager::StopOfflineRetries()
{
    if (m_pRetryTimer)
        m_pRetryTimer->stop();
    m_offline.clear();
}
