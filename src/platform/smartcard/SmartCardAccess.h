#pragma once

#include <QByteArray>

// The contact smart-card reader of CPU-card checking: one device with numbered
// slots, slot kCardSlot holding the person's card and slot kPsamSlotBase + s the
// PSAM of module s. Commands and answers travel as hexadecimal text.
//
// Every call returns 0 (or a count) on success and one of the negative results
// below on failure.
class SmartCardAccess
{
public:
    static constexpr int kCardSlot = 1;
    static constexpr int kPsamSlotBase = 2;
    // A card's serial, as OpenCard gives it.
    static constexpr int kSerialBytes = 4;

    // Results from -10 to -1, kCardRemoved and kCardReset mean the device is lost:
    // the caller closes it and searches again.
    static constexpr int kReaderGone = -1;
    static constexpr int kNoService = -2;
    static constexpr int kBadHandle = -3;
    static constexpr int kNoSuchSlot = -4;
    static constexpr int kReaderNotFound = -5;
    // Other failures leave the device as it is.
    static constexpr int kFailed = -11;
    static constexpr int kBadCommand = -12;
    static constexpr int kNoCard = -16;
    static constexpr int kCardUnresponsive = -17;
    // The card gave no serial for GET DATA (many contact cards refuse it).
    static constexpr int kSerialRefused = -20;
    static constexpr int kCardRemoved = -54;
    static constexpr int kCardReset = -56;

    static bool IsDeviceLost(int nResult);

    virtual ~SmartCardAccess();

    // How many readers the machine has; 0 when none (or no service).
    virtual int CountReaders() = 0;
    // Opens the device; *pHandle names it in the other calls.
    virtual int OpenDevice(int* pHandle) = 0;
    virtual void CloseDevice(int nHandle) = 0;
    // Resets (powers up) the card in a slot.
    virtual int ResetSlot(int nHandle, int nSlot) = 0;
    // Connects to the card in a slot and reads its 4-byte serial.
    virtual int OpenCard(int nHandle, int nSlot, QByteArray* pSerial) = 0;
    // Sends one command, written as hexadecimal text (a trailing apostrophe is
    // ignored). The answer is the data as upper-case hexadecimal text when the card
    // sent data, else its two status bytes.
    virtual int SendHexCommand(int nHandle, int nSlot, const QByteArray& command, QByteArray* pAnswer) = 0;

protected:
    // The command text as bytes; false when it is not an even run of hex digits.
    static bool CommandBytes(const QByteArray& command, QByteArray* pApdu);
    // The answer text of a response (data and two status bytes).
    static QByteArray AnswerText(const QByteArray& response);
    // The serial of a GET DATA response; false when the card refused it.
    static bool SerialOf(const QByteArray& response, QByteArray* pSerial);
    // GET DATA for the card's serial (4 bytes).
    static QByteArray SerialRequest();
};
