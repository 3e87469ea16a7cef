#pragma once

#include "ReaderFrame.h"

// Collects the frame bytes of the reader's input reports (8 per report) until a
// frame is complete. A frame that announces more than the buffer can hold never
// completes: when the buffer is full it is emptied and collecting goes on.
class FrameReceiver
{
public:
    static constexpr int kBufferSize = 512;
    static constexpr int kBytesPerReport = 8;

    // Appends the frame bytes of one input report (report bytes 1 to 8; byte 0 is
    // the report ID), or empties the buffer when they do not fit.
    void AppendReport(const uint8_t* pReport);

    // Looks for a frame at the start of the buffer. After a complete frame the
    // caller reads *pFrame and then calls Clear(); a bad start or checksum empties
    // the buffer here; an incomplete frame stays for the next report.
    FrameStatus Parse(ReaderFrame* pFrame);

    void Clear() { m_nCount = 0; }
    int count() const { return m_nCount; }

private:
    uint8_t m_buffer[kBufferSize] = {};
    int m_nCount = 0;
};
