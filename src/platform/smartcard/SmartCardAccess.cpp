/*
 * Holds the result check and the conversions shared by the smart-card devices, so that the PC/SC
 * one and the fake read commands and build answers by the same rules.
 */
#include "SmartCardAccess.h"

#include <cctype>

namespace {

constexpr int kStatusBytes = 2;
constexpr char kSuccessSw1 = char(0x90);
constexpr char kSuccessSw2 = char(0x00);

}  // namespace

SmartCardAccess::~SmartCardAccess() = default;

bool SmartCardAccess::IsDeviceLost(int nResult)
{
    return (nResult >= -10 && nResult <= -1) || nResult == kCardRemoved || nResult == kCardReset;
}

bool SmartCardAccess::CommandBytes(const QByteArray& command, QByteArray* pApdu)
{
    QByteArray text = command;
    if (text.endsWith('\''))
        text.chop(1);
    if (text.isEmpty() || text.size() % 2 != 0)
        return false;
    // QByteArray::fromHex skips characters that are not hex digits, so without this check a
    // mistyped command would be sent altered.
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    *pApdu = QByteArray::fromHex(text);
    return true;
}

QByteArray SmartCardAccess::AnswerText(const QByteArray& response)
{
    // 01 02 90 00 gives "0102" and the status is dropped; 6A 82 alone gives "6A82".
    if (response.size() > kStatusBytes)
        return response.left(response.size() - kStatusBytes).toHex().toUpper();
    return response.toHex().toUpper();
}

bool SmartCardAccess::SerialOf(const QByteArray& response, QByteArray* pSerial)
{
    // Needs at least 4 + 2 = 6 bytes ending in 90 00; of a longer response the first four are the
    // serial.
    if (response.size() < kSerialBytes + kStatusBytes || response.at(response.size() - 2) != kSuccessSw1
        || response.at(response.size() - 1) != kSuccessSw2)
        return false;
    *pSerial = response.left(kSerialBytes);
    return true;
}

QByteArray SmartCardAccess::SerialRequest()
{
    return QByteArray::fromHex("FFCA000004");
}
