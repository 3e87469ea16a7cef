#pragma once

#include <QObject>

struct udev;
struct udev_monitor;
class QSocketNotifier;

// Watches the kernel's device events of the "hidraw" subsystem and says when a
// HID device node came or went. Without a udev netlink socket (a container, say)
// it stays silent.
class HidHotplugMonitor : public QObject
{
    Q_OBJECT

public:
    explicit HidHotplugMonitor(QObject* pParent = nullptr);
    ~HidHotplugMonitor() override;

    bool isWatching() const { return m_pNotifier != nullptr; }

signals:
    void changed();

private:
    void OnReadable();

    udev* m_pUdev = nullptr;
    udev_monitor* m_pMonitor = nullptr;
    QSocketNotifier* m_pNotifier = nullptr;
};
