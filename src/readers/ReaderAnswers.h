#pragma once

// What the payloads of the reader's answers mean.

#include "ReaderFrame.h"

#include <string>

// The number of a card-read answer (0x81): payload byte 0 is the card-type byte,
// byte 1 the length n of the number, then the number. Only the first four bytes
// count. Returns false (no card) for n = 0 or when the answer holds fewer bytes
// than it announces; otherwise the card-type byte and the number as lower-case
// hex, in received order.
bool DecodeCardAnswer(const ReaderFrame& frame, uint8_t* pCardType, std::string* pCardHex);

// The result of an issue, issue-confirm, logout or logout-confirm answer
// (0xD2 to 0xD5).
enum class CardAnswerResult
{
    Done,
    CardTakenAway,   // the card was lifted too early
    WrongPassword,   // the card refused (any other code)
};
CardAnswerResult DecodeCardCommandAnswer(const ReaderFrame& frame);

// The payload as upper-case hex (the password answer, 0xD1).
std::string PayloadHex(const ReaderFrame& frame);
