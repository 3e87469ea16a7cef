// OrvoClient: the window's links to the controller manager, which owns every
// controller object: taking it at construction, registering the cached
// controllers and queuing their logins at start-up, wiring its results, and
// releasing it when the window goes.

#include "OrvoClient.h"

#include "DeviceOperManager.h"

#include <algorithm>

namespace {

// Controllers whose logins are queued by one call of the start-up.
constexpr std::size_t kLoginsPerCall = 4;

}  // namespace

void OrvoClient::AttachDeviceManager()
{
    // The first call opens the controller library for the process.
    m_pDevOperManager = DeviceOperManager::Instance();
}

void OrvoClient::LoginAllControllers()
{
    // A thousand controllers built or looked at, then their logins queued,
    // each a slice at a time: the page answers meanwhile.
    RegisterControllersInSlices();
    QueueLoginsInSlices();
}

void OrvoClient::RegisterControllersInSlices()
{
    if (m_vecDevice.empty())
        return;
    m_strOperResult.clear();
    m_pDevOperManager->ClearDeviceFilter();
    // By place in the cache, which the page may change meanwhile: each is
    // looked at once, as it is when its turn comes.
    std::size_t nNext = 0;
    QMap<int, QString> mapDoors;
    RunInSlices({[this, &nNext, &mapDoors] {
        if (nNext < m_vecDevice.size())
            RegisterDeviceForLogin(&m_vecDevice[nNext++], &mapDoors);
        return nNext >= m_vecDevice.size();
    }});
    m_pDevOperManager->SetDeviceDoorMap(mapDoors);
}

void OrvoClient::QueueLoginsInSlices()
{
    // One login task per controller, in cache order; a few at a time, as the
    // first task of each polling thread starts that thread.
    std::vector<int> vecIds;
    vecIds.reserve(m_vecDevice.size());
    for (const DEVICE& device : m_vecDevice)
        vecIds.push_back(device.DEVICE_CODE);
    std::size_t nNext = 0;
    RunInSlices({[this, &vecIds, &nNext] {
        const std::size_t nEnd = std::min(vecIds.size(), nNext + kLoginsPerCall);
        m_pDevOperManager->AddTaskLoginDevices(std::vector<int>(vecIds.begin() + long(nNext), vecIds.begin() + long(nEnd)));
        nNext = nEnd;
        return nNext >= vecIds.size();
    }});
}

void OrvoClient::ConnectDeviceManager()
{
    // Results arrive on this thread; live events come from the library's
    // callback thread, queued by the manager a batch at a time.
    connect(m_pDevOperManager, &DeviceOperManager::DeviceProcessSignal, this, &OrvoClient::DeviceProcessSlot);
    // A right download's rows being prepared, controller by controller, on the hint.
    connect(m_pDevOperManager, &DeviceOperManager::RightsPreparingSignal, this, &OrvoClient::ShowJobProgress);
    connect(m_pDevOperManager, &DeviceOperManager::OpereMessageSignal, this, &OrvoClient::OpereMessageSlot);
    connect(m_pDevOperManager, &DeviceOperManager::OpereLogMessageSignal, this, &OrvoClient::OpereLogMessageSlot);
    connect(m_pDevOperManager, &DeviceOperManager::OpereDoorRecordMessageSignal, this,
            &OrvoClient::OpereDoorRecordMessageSlot);
    connect(m_pDevOperManager, &DeviceOperManager::ListenMessagesSignal, this, &OrvoClient::ORVOListenMessagesSlot);
    connect(m_pDevOperManager, &DeviceOperManager::OpereDoorCfgMessageSignal, this,
            &OrvoClient::OpereDoorcfgMessageSlot);
    connect(m_pDevOperManager, &DeviceOperManager::GetCardRightSignal, this, &OrvoClient::QueueDrawnCard);
}

void OrvoClient::ReleaseDeviceManager()
{
    if (!m_pDevOperManager)
        return;
    disconnect(m_pDevOperManager, nullptr, this, nullptr);
    DeviceOperManager::ReleaseInstance();
    m_pDevOperManager = nullptr;
}
