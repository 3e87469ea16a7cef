/*
 * Searches for controllers by multicast, by address range or by both, through the controller
 * library. Search ends the earlier multicast search, starts a new one if asked and then passes the
 * range on in blocks of addresses. The multicast search lives on behind m_lSearchHandle, where 0
 * means none, until StopSearch ends it.
 */
#include "CDevSearch.h"

#include "ControllerLib.h"
#include "Helpers.h"
#include "IniConfigHelp.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace {

// Addresses per library call of the range search.
constexpr int kAddressesPerCall = 256;
constexpr int kRangeWaitMs = 10000;
constexpr int kSetNetworkWaitMs = 10000;

}  // namespace

_DEVICE_INFO::_DEVICE_INFO()
    : strLoginUser(IniConfigHelp::GetSearchLoginUser()), strLoginPwd(IniConfigHelp::GetSearchLoginPwd())
{
}

CDevSearch::CDevSearch() : m_pDeviceInfo(std::make_shared<_DEVICE_INFO>()) {}

CDevSearch::~CDevSearch()
{
    // The callbacks carry this object: no search may outlive it.
    StopSearch();
}

std::vector<std::pair<int, int>> CDevSearch::AddressCalls(int nCount)
{
    std::vector<std::pair<int, int>> calls;
    // A negative count is treated as 0, which leaves the start address alone.
    const int nAddresses = std::max(nCount, 0) + 1;
    // Steps by 255 so that neighbouring blocks share an address. For nCount 300 there are 301
    // addresses: the first block is (0, 256), the second (255, 46), and 255 + 46 reaches 301.
    for (int nFirst = 0;; nFirst += kAddressesPerCall - 1) {
        const int nSize = std::min(kAddressesPerCall, nAddresses - nFirst);
        calls.emplace_back(nFirst, nSize);
        if (nFirst + nSize >= nAddresses)
            return calls;
    }
}

void CDevSearch::Search(int nMode, int nCount, std::string strStartIp)
{
    qDebug("%s", strStartIp.c_str());
    // There is room for one handle, so the running search has to end before its handle is
    // replaced.
    StopSearch();
    if (nMode == kMulticast || nMode == kBoth)
        m_lSearchHandle = controllerlib::StartSearch(&CDevSearch::OnDeviceFound, this, 0);
    if (nMode != kRange && nMode != kBoth)
        return;
    int nStart = 0;
    // In the mode kBoth the multicast search is already running and goes on when the start address
    // is refused.
    if (!IpTextToNumber(nStart, strStartIp))
        return;
    for (const auto& [nFirst, nSize] : AddressCalls(nCount)) {
        std::string strFirst;
        // The sum is formed unsigned, as addresses in the upper half of the range do not fit a
        // positive int.
        if (!IpNumberToText(strFirst, unsigned(nStart) + unsigned(nFirst)))
            return;
        controllerlib::SearchAddressList list{};
        list.size = int32_t(sizeof(list));
        MakeIpRange(strFirst.c_str(), nSize, &list.addresses[0][0], sizeof(list.addresses));
        list.count = nSize;
        controllerlib::SearchByAddressList(&list, &CDevSearch::OnDeviceFoundByIp, this, kRangeWaitMs);
    }
}

void CDevSearch::StopSearch()
{
    // The handle is cleared only when the library confirms the stop, so a later call can try
    // again.
    if (m_lSearchHandle != 0 && controllerlib::StopSearch(m_lSearchHandle))
        m_lSearchHandle = 0;
}

bool CDevSearch::SetFoundDeviceNetwork(const controllerlib::SearchedDevice* pDevice)
{
    StopSearch();
    return controllerlib::SetFoundDeviceNetwork(pDevice, kSetNetworkWaitMs);
}

void CDevSearch::OnDeviceFound(const controllerlib::SearchedDevice*, void*)
{
    _DEVICE_INFO found;
}

void CDevSearch::OnDeviceFoundByIp(const controllerlib::SearchedDevice*, void*)
{
    _DEVICE_INFO found;
}
