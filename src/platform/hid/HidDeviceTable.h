#pragma once

#include <string>
#include <vector>

// One HID device as the table keeps it.
struct HidDeviceEntry
{
    std::string path;
    std::wstring product;
    unsigned short usagePage = 0;
    unsigned short usage = 0;
    int inputLength = 0;
    int outputLength = 0;
    int featureLength = 0;
    // The device numbers its reports: its reads carry the report ID themselves.
    bool numberedReports = false;
};

// The table of vendor-defined devices the card reader chooses from. Rebuilding it
// keeps the open device's index valid by its path, wherever it lands.
class HidDeviceTable
{
public:
    static constexpr unsigned short kVendorUsagePage = 0xFF00;
    static constexpr unsigned short kReaderUsage = 1;
    static constexpr int kMaxEntries = 10;

    // Keeps the devices of the vendor usage page and usage, the first kMaxEntries
    // of them, in order. Returns the count.
    int Rebuild(const std::vector<HidDeviceEntry>& found);

    int count() const { return int(m_entries.size()); }
    // Null for an index outside the table.
    const HidDeviceEntry* entry(int nIndex) const;
    HidDeviceEntry* entry(int nIndex);

    int openIndex() const { return m_nOpenIndex; }
    void setOpenIndex(int nIndex) { m_nOpenIndex = nIndex; }

private:
    std::vector<HidDeviceEntry> m_entries;
    int m_nOpenIndex = -1;
};

// Narrows text to its low bytes into pBuffer, at most nLength - 1 characters and a
// terminator. False when there is nothing to copy or no room.
bool NarrowProductString(const std::wstring& text, char* pBuffer, int nLength);
