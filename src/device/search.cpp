// DeviceOper: the process-wide search for controllers that the LAN search
// dialog starts and stops, and a short one-shot search that fills controller
// records. Our library searches loopback addresses only.

#include "DeviceOper.h"

#include "ControllerLib.h"
#include "RecordFields.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A stopped search is given a moment to go quiet before the next one starts.
constexpr int kRestartPauseMs = 100;
constexpr int kLanSearchBufferSize = 31201;
constexpr int kLanSearchWaitMs = 3000;

// The one multicast search of the process (0: none runs).
struct ProcessSearch
{
    QMutex mutex;
    controllerlib::SearchHandle handle = 0;
};

ProcessSearch& Search()
{
    static ProcessSearch search;
    return search;
}

}  // namespace

void DeviceOper::StartSearchDevice(SearchCallback callback, void* pUser, int)
{
    ProcessSearch& search = Search();
    QMutexLocker lock(&search.mutex);
    if (search.handle != 0) {
        controllerlib::StopSearch(search.handle);
        search.handle = 0;
        QThread::msleep(kRestartPauseMs);
    }
    search.handle = controllerlib::StartSearch(callback, pUser, 0);
}

void DeviceOper::StopSearchDevice()
{
    ProcessSearch& search = Search();
    QMutexLocker lock(&search.mutex);
    if (search.handle == 0)
        return;
    controllerlib::StopSearch(search.handle);
    search.handle = 0;
}

bool DeviceOper::SearchLanDevices(std::vector<DEVICE>* pVecDevice)
{
    std::vector<char> buffer(kLanSearchBufferSize, '\0');
    int nReturned = 0;
    controllerlib::SearchLan(buffer.data(), int(buffer.size()), &nReturned, kLanSearchWaitMs);
    constexpr int kEntrySize = int(sizeof(controllerlib::LanSearchEntry));
    if (nReturned < kEntrySize || !pVecDevice)
        return false;
    const int nEntries = std::min<int>(nReturned, int(buffer.size())) / kEntrySize;
    for (int i = 0; i < nEntries; ++i) {
        controllerlib::LanSearchEntry entry;
        std::memcpy(&entry, buffer.data() + qsizetype(i) * kEntrySize, sizeof(entry));
        DEVICE device;
        device.DEVICE_IP = FieldText(entry.ip);
        device.DEVICE_PORT = entry.port;
        device.SUBNET_MASK = FieldText(entry.subnetMask);
        device.GATEWAY = FieldText(entry.gateway);
        device.SEARCH_INFO = FieldText(entry.mac);
        pVecDevice->push_back(device);
    }
    return true;
}
