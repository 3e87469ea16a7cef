/*
 * Builds request frames and checks received ones against the same layout. The request helpers go
 * through FrameBuild, and both directions use FrameChecksum over everything before the last byte.
 * A parsed frame borrows the caller's buffer, so its payload holds just as long as those bytes
 * stay unchanged.
 */
#include "ReaderFrame.h"

#include <cstring>

uint8_t FrameChecksum(const uint8_t* pBytes, int nCount)
{
    uint8_t nSum = 0;
    for (int i = 0; i < nCount; ++i)
        nSum = uint8_t(nSum + pBytes[i]);
    return nSum;
}

int FrameBuild(uint8_t nCommand, uint8_t* pOut, int nOutSize, const uint8_t* pPayload, int nPayloadLength)
{
    if (!pPayload || nPayloadLength < 0)
        nPayloadLength = 0;
    // A one-byte payload gives nTotal 7: length bytes 00 07, payload at offset 5, checksum at
    // offset 6.
    const int nTotal = nPayloadLength + kFrameOverhead;
    if (!pOut || nOutSize < nTotal || nTotal > 0xFFFF)
        return 0;
    pOut[0] = kFrameStart;
    pOut[1] = kFrameVersion;
    pOut[2] = uint8_t(nTotal >> 8);
    pOut[3] = uint8_t(nTotal & 0xFF);
    pOut[4] = nCommand;
    if (nPayloadLength > 0)
        std::memcpy(pOut + 5, pPayload, size_t(nPayloadLength));
    pOut[5 + nPayloadLength] = FrameChecksum(pOut, nPayloadLength + 5);
    return nTotal;
}

int FrameBuildReadRequest(uint8_t nCardType, uint8_t* pOut, int nOutSize)
{
    return FrameBuild(kCmdReadCard, pOut, nOutSize, &nCardType, 1);
}

int FrameBuildNotify(uint8_t nValue, uint8_t* pOut, int nOutSize)
{
    return FrameBuild(kCmdNotify, pOut, nOutSize, &nValue, 1);
}

FrameStatus FrameParse(const uint8_t* pBuffer, int nCount, ReaderFrame* pFrame)
{
    if (!pBuffer || nCount < 1)
        return FrameIncomplete;
    if (pBuffer[0] != kFrameStart)
        return FrameBadStart;
    if (nCount < kFrameOverhead)
        return FrameIncomplete;
    const int nLength = (pBuffer[2] << 8) | pBuffer[3];
    // Bytes after nLength are ignored, so padding in the last report does no harm.
    if (nLength > nCount)
        return FrameIncomplete;
    // Rejected before the checksum test, where a length of 0 would index pBuffer[-1].
    if (nLength < kFrameOverhead)
        return FrameBadChecksum;
    if (pBuffer[nLength - 1] != FrameChecksum(pBuffer, nLength - 1))
        return FrameBadChecksum;
    if (pFrame) {
        pFrame->length = nLength;
        pFrame->command = pBuffer[4];
        pFrame->payload = pBuffer + 5;
        pFrame->payloadLength = nLength - kFrameOverhead;
    }
    return FrameComplete;
}
