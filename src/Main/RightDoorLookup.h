#pragma once

// What the door items of many persons' rights look up, made once for a whole
// list or file from the cached controllers: each controller by its code, and
// how many doors carry each name. Per person, a scan of every controller and
// of every door per door item grew with the site squared.

#include "DeviceRecords.h"

#include <QHash>
#include <QString>

#include <vector>

class RightDoorLookup
{
public:
    explicit RightDoorLookup(const std::vector<DEVICE>& devices)
    {
        for (const DEVICE& device : devices) {
            // The first controller of a code, as a scan in cache order finds it.
            if (!m_devices.contains(device.DEVICE_CODE))
                m_devices.insert(device.DEVICE_CODE, &device);
            for (const DEVICE_DOOR& door : device.doors)
                ++m_doorNames[door.DOOR_NAME];
        }
    }

    // Null when no cached controller has the code.
    const DEVICE* Device(int nDeviceCode) const { return m_devices.value(nDeviceCode, nullptr); }
    // How many doors of all controllers are named strName, as written.
    int DoorsNamed(const QString& strName) const { return m_doorNames.value(strName, 0); }

private:
    QHash<int, const DEVICE*> m_devices;
    QHash<QString, int> m_doorNames;
};
