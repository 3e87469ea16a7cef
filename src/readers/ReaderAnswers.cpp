/*
 * Turns the payload of an already parsed frame into a card number, a command result or hex text.
 * The functions keep no state and copy what they return, so the results outlive the receive
 * buffer.
 */
#include "ReaderAnswers.h"

#include <algorithm>

namespace {

// The reader never gives more than this much of a card number.
constexpr int kMaxCardBytes = 4;
constexpr uint8_t kCardTakenAway = 5;

std::string Hex(const uint8_t* pBytes, int nCount, const char* pDigits)
{
    std::string text;
    for (int i = 0; i < nCount; ++i) {
        text += pDigits[pBytes[i] >> 4];
        text += pDigits[pBytes[i] & 0xF];
    }
    return text;
}

// The codes each command answers success with, besides 0.
bool IsSuccess(uint8_t nCommand, uint8_t nCode)
{
    switch (nCommand) {
    case kCmdIssueCard:
    case kCmdIssueConfirm: return nCode == 0 || nCode == 3 || nCode == 4;
    case kCmdLogoutCard: return nCode == 0 || nCode == 7;
    case kCmdLogoutConfirm: return nCode == 0 || nCode == 6;
    default: return false;
    }
}

}  // namespace

bool DecodeCardAnswer(const ReaderFrame& frame, uint8_t* pCardType, std::string* pCardHex)
{
    if (frame.payloadLength < 2)
        return false;
    // Capping first means an announced length of 7 needs just 4 number bytes after the two header
    // bytes, so a payload of 6 bytes passes.
    const int nWanted = std::min<int>(frame.payload[1], kMaxCardBytes);
    if (nWanted == 0 || frame.payloadLength - 2 < nWanted)
        return false;
    *pCardType = frame.payload[0];
    *pCardHex = Hex(frame.payload + 2, nWanted, "0123456789abcdef");
    return true;
}

CardAnswerResult DecodeCardCommandAnswer(const ReaderFrame& frame)
{
    if (frame.payloadLength < 1)
        return CardAnswerResult::WrongPassword;
    const uint8_t nCode = frame.payload[0];
    // Success is tested first because codes depend on the command: 7 is Done for kCmdLogoutCard
    // but WrongPassword for kCmdIssueCard.
    if (IsSuccess(frame.command, nCode))
        return CardAnswerResult::Done;
    return nCode == kCardTakenAway ? CardAnswerResult::CardTakenAway : CardAnswerResult::WrongPassword;
}

std::string PayloadHex(const ReaderFrame& frame)
{
    return Hex(frame.payload, frame.payloadLength, "0123456789ABCDEF");
}
