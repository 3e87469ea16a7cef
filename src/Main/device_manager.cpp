// OrvoClient: the window's links to the controller manager, which owns every
// controller object: taking it at construction, registering the cached
// controllers and queuing their logins at start-up, wiring its results, and
// releasing it when the window goes.

#include "OrvoClient.h"

#include "DeviceOperManager.h"

void OrvoClient::AttachDeviceManager()
{
    // The first call opens the controller library for the process.
    m_pDevOperManager = DeviceOperManager::Instance();
}

void OrvoClient::LoginAllControllers()
{
    if (m_vecDevice.empty())
        return;
    QList<int> listDeviceId;
    std::vector<int> vecDeviceId;
    for (const DEVICE& device : m_vecDevice) {
        listDeviceId << device.DEVICE_CODE;
        vecDeviceId.push_back(device.DEVICE_CODE);
    }
    RegisterDevicesForLogin(listDeviceId);
    // One login task (the login sequence) per controller, in cache order.
    m_pDevOperManager->AddTaskLoginDevices(vecDeviceId);
}

void OrvoClient::ConnectDeviceManager()
{
    // Results arrive on this thread; live events come from the library's
    // callback thread and are queued by the connection.
    connect(m_pDevOperManager, &DeviceOperManager::DeviceProcessSignal, this, &OrvoClient::DeviceProcessSlot);
    // A right download's rows being prepared, controller by controller, on the hint.
    connect(m_pDevOperManager, &DeviceOperManager::RightsPreparingSignal, this, &OrvoClient::ShowJobProgress);
    connect(m_pDevOperManager, &DeviceOperManager::OpereMessageSignal, this, &OrvoClient::OpereMessageSlot);
    connect(m_pDevOperManager, &DeviceOperManager::OpereLogMessageSignal, this, &OrvoClient::OpereLogMessageSlot);
    connect(m_pDevOperManager, &DeviceOperManager::OpereDoorRecordMessageSignal, this,
            &OrvoClient::OpereDoorRecordMessageSlot);
    connect(m_pDevOperManager, &DeviceOperManager::ListenMessageSignal, this, &OrvoClient::ORVOListenMessageSlot);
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
