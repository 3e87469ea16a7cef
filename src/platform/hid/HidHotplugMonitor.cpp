/*
 * Turns udev netlink events into a Qt signal. The constructor builds context, monitor, filter and
 * notifier in that order and stops at the first step that fails, which leaves m_pNotifier null.
 * From then on the event loop calls OnReadable, which takes one event per call.
 */
#include "HidHotplugMonitor.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <cstring>

HidHotplugMonitor::HidHotplugMonitor(QObject* pParent) : QObject(pParent)
{
    m_pUdev = udev_new();
    if (!m_pUdev)
        return;
    m_pMonitor = udev_monitor_new_from_netlink(m_pUdev, "udev");
    if (!m_pMonitor)
        return;
    if (udev_monitor_filter_add_match_subsystem_devtype(m_pMonitor, "hidraw", nullptr) < 0
        || udev_monitor_enable_receiving(m_pMonitor) < 0)
        return;
    const int nFd = udev_monitor_get_fd(m_pMonitor);
    if (nFd < 0)
        return;
    m_pNotifier = new QSocketNotifier(nFd, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &HidHotplugMonitor::OnReadable);
}

HidHotplugMonitor::~HidHotplugMonitor()
{
    // The notifier goes first because it watches the socket that belongs to the monitor.
    delete m_pNotifier;
    if (m_pMonitor)
        udev_monitor_unref(m_pMonitor);
    if (m_pUdev)
        udev_unref(m_pUdev);
}

void HidHotplugMonitor::OnReadable()
{
    udev_device* pDevice = udev_monitor_receive_device(m_pMonitor);
    if (!pDevice)
        return;
    const char* pAction = udev_device_get_action(pDevice);
    const bool bAddedOrRemoved = pAction && (!std::strcmp(pAction, "add") || !std::strcmp(pAction, "remove"));
    // pAction points into the device, so the comparison has to come before this unref.
    udev_device_unref(pDevice);
    if (bAddedOrRemoved)
        emit changed();
}
