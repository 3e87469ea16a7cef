#pragma once

// The desk card reader's frames. Every request and every answer is one frame:
//
//   offset 0      start 'H' (0x48)
//          1      version, 0x01 in frames we build, ignored in answers
//          2, 3   total length, big-endian (payload + 6)
//          4      command (request) or answer code
//          5..    payload
//          last   8-bit sum of all bytes before it
//
// Plain functions over byte buffers, no state.

#include <cstdint>

constexpr uint8_t kFrameStart = 0x48;
constexpr uint8_t kFrameVersion = 0x01;
// Start, version, two length bytes, command and checksum.
constexpr int kFrameOverhead = 6;

// Requests the operator sends, and the answer code of the read request.
constexpr uint8_t kCmdReadCard = 0x01;
constexpr uint8_t kAnswerReadCard = 0x81;
constexpr uint8_t kCmdNotify = 0x89;
constexpr uint8_t kCmdSetPassword = 0xD0;
constexpr uint8_t kCmdReadPassword = 0xD1;
constexpr uint8_t kCmdIssueCard = 0xD2;
constexpr uint8_t kCmdIssueConfirm = 0xD3;
constexpr uint8_t kCmdLogoutCard = 0xD4;
constexpr uint8_t kCmdLogoutConfirm = 0xD5;
// An answer the reader may send on its own; payload byte 0 is 0 for success.
constexpr uint8_t kAnswerGeneral = 0xE0;

// What FrameParse found.
enum FrameStatus
{
    FrameComplete = 0,
    FrameIncomplete = 1,   // wait for more bytes
    FrameBadStart = 2,     // the first byte is not 'H'
    FrameBadChecksum = 3,  // or a length that cannot be
};

// A complete frame inside the caller's buffer.
struct ReaderFrame
{
    int length = 0;
    uint8_t command = 0;
    const uint8_t* payload = nullptr;
    int payloadLength = 0;
};

uint8_t FrameChecksum(const uint8_t* pBytes, int nCount);

// Writes one frame into pOut and returns its length; 0 (nothing written) when it
// does not fit into nOutSize bytes. A null payload or a length of 0 gives a frame
// without payload.
int FrameBuild(uint8_t nCommand, uint8_t* pOut, int nOutSize, const uint8_t* pPayload, int nPayloadLength);

// The read request for the card-type byte, and the notice with its value.
int FrameBuildReadRequest(uint8_t nCardType, uint8_t* pOut, int nOutSize);
int FrameBuildNotify(uint8_t nValue, uint8_t* pOut, int nOutSize);

// Looks for one frame at the start of the nCount bytes received. Returns the
// status; on FrameComplete *pFrame describes the frame (pointing into pBuffer).
FrameStatus FrameParse(const uint8_t* pBuffer, int nCount, ReaderFrame* pFrame);
