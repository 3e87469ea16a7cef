#pragma once

// A search of a range of addresses for controllers, with the multicast search
// beside it, and setting the network of a controller found. Nothing in the
// client uses it; the LAN search dialog goes through DeviceOper's search.
// Found controllers are not kept.

#include "ControllerRecords.h"

#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// What is known of a controller found by a search, with the account a new
// record starts with (Config.ini SystemSet/SearchLoginUser and SearchLoginPwd).
struct _DEVICE_INFO
{
    _DEVICE_INFO();

    QString strIP;
    QString strSubnetMask;
    QString strGateway;
    int nPort = -1;
    QString strMac;
    QString strDeviceType;
    QString strLoginUser;
    QString strLoginPwd;
};

class CDevSearch
{
public:
    // Search modes: the multicast search, the address range, or both.
    enum Mode
    {
        kMulticast = 1,
        kRange = 2,
        kBoth = 3,
    };

    CDevSearch();
    ~CDevSearch();

    CDevSearch(const CDevSearch&) = delete;
    CDevSearch& operator=(const CDevSearch&) = delete;

    // nCount + 1 consecutive addresses from strStartIp, for the range modes.
    void Search(int nMode, int nCount, std::string strStartIp);
    void StopSearch();
    // Stops the search, then sets the found controller's network; the library's result.
    bool SetFoundDeviceNetwork(const controllerlib::SearchedDevice* pDevice);

    // The library calls of a range search of nCount + 1 addresses: for each,
    // the index of its first address and how many it carries. Each call after
    // the first begins with the last address of the call before.
    static std::vector<std::pair<int, int>> AddressCalls(int nCount);

private:
    static void OnDeviceFound(const controllerlib::SearchedDevice* pDevice, void* pUser);
    static void OnDeviceFoundByIp(const controllerlib::SearchedDevice* pDevice, void* pUser);

    long m_lSearchHandle = 0;
    std::shared_ptr<_DEVICE_INFO> m_pDeviceInfo;
};
