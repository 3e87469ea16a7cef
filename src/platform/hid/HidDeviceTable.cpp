/*
 * Filters the found devices into a bounded table and carries the open device's index across a
 * rebuild by its path. A separate helper narrows wide product strings to bytes.
 */
#include "HidDeviceTable.h"

#include <algorithm>

int HidDeviceTable::Rebuild(const std::vector<HidDeviceEntry>& found)
{
    // Copied, because clearing the entries below destroys the original string.
    std::string openPath;
    if (const HidDeviceEntry* pOpen = entry(m_nOpenIndex))
        openPath = pOpen->path;
    const bool bWasOpen = m_nOpenIndex != -1;

    // An open device that is no longer present has no index.
    m_nOpenIndex = -1;
    m_entries.clear();
    for (const HidDeviceEntry& device : found) {
        if (int(m_entries.size()) >= kMaxEntries)
            break;
        if (device.usagePage != kVendorUsagePage || device.usage != kReaderUsage)
            continue;
        // If the open device was at index 2 and the first one is gone, its index becomes 1.
        if (bWasOpen && device.path == openPath)
            m_nOpenIndex = int(m_entries.size());
        m_entries.push_back(device);
    }
    return count();
}

const HidDeviceEntry* HidDeviceTable::entry(int nIndex) const
{
    if (nIndex < 0 || nIndex >= count())
        return nullptr;
    return &m_entries[size_t(nIndex)];
}

HidDeviceEntry* HidDeviceTable::entry(int nIndex)
{
    if (nIndex < 0 || nIndex >= count())
        return nullptr;
    return &m_entries[size_t(nIndex)];
}

bool NarrowProductString(const std::wstring& text, char* pBuffer, int nLength)
{
    if (!pBuffer || nLength < 1 || text.empty())
        return false;
    const size_t nCopy = std::min(text.size(), size_t(nLength - 1));
    // Only the low byte survives: 0x0141 becomes 0x41.
    for (size_t i = 0; i < nCopy; ++i)
        pBuffer[i] = char(static_cast<unsigned long>(text[i]) & 0xFF);
    pBuffer[nCopy] = '\0';
    return true;
}
