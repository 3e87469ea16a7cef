/*
 * Gathers report bytes until FrameParse finds a frame at the buffer's start; a completed frame
 * stays until Clear().
 */
#include "FrameReceiver.h"

#include <cstring>

void FrameReceiver::AppendReport(const uint8_t* pReport)
{
    // With the strict comparison 63 reports (504 bytes) fit; the 64th empties the buffer and is
    // itself dropped.
    if (m_nCount + kBytesPerReport < kBufferSize) {
        std::memcpy(m_buffer + m_nCount, pReport + 1, kBytesPerReport);
        m_nCount += kBytesPerReport;
    } else {
        m_nCount = 0;
    }
}

FrameStatus FrameReceiver::Parse(ReaderFrame* pFrame)
{
    const FrameStatus status = FrameParse(m_buffer, m_nCount, pFrame);
    if (status == FrameBadStart || status == FrameBadChecksum)
        m_nCount = 0;
    return status;
}
