#pragma once

#include <cstddef>

// Report lengths read from a HID report descriptor, each counting the report ID
// byte as the first byte of every report (so an unnumbered 8-byte report is 9
// long). A kind of report the device does not have is 0.
struct HidReportLengths
{
    int input = 0;
    int output = 0;
    int feature = 0;
    // The descriptor declares report IDs.
    bool numbered = false;
};

// The lengths of the longest report of each kind. False for a descriptor that is
// cut short or declares no report at all; pLengths is then left as it was.
bool ParseReportDescriptor(const unsigned char* pData, size_t nSize, HidReportLengths* pLengths);
