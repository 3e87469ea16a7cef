/*
 * Plays the smart-card device in memory. OpenCard and SendHexCommand look for an injected failure
 * first; then CardIn checks the open state, the handle and the slot before the VirtualCard gets
 * its APDU. Text and serial are converted by the helpers of SmartCardAccess.
 */
#include "FakeSmartCard.h"

#include "VirtualCard.h"

namespace {

constexpr int kDeviceHandle = 7;

}  // namespace

FakeSmartCard::FakeSmartCard() = default;

FakeSmartCard::~FakeSmartCard() = default;

void FakeSmartCard::insert(int nSlot, VirtualCard* pCard)
{
    if (pCard)
        m_cards.insert(nSlot, pCard);
    else
        m_cards.remove(nSlot);
}

void FakeSmartCard::failNext(const QByteArray& prefix, int nResult, int nTimes)
{
    m_failures.append({prefix, nResult, nTimes});
}

bool FakeSmartCard::Injected(const QByteArray& command, int* pResult)
{
    // The first matching entry with uses left wins, in the order they were added. Used-up entries
    // stay in the list at 0 and are skipped.
    for (Failure& failure : m_failures) {
        if (failure.times > 0 && command.startsWith(failure.prefix)) {
            --failure.times;
            *pResult = failure.result;
            return true;
        }
    }
    return false;
}

VirtualCard* FakeSmartCard::CardIn(int nHandle, int nSlot, int* pResult)
{
    if (!m_bOpen || nHandle != kDeviceHandle) {
        *pResult = kBadHandle;
        return nullptr;
    }
    VirtualCard* pCard = m_cards.value(nSlot);
    if (!pCard)
        *pResult = kNoCard;
    return pCard;
}

int FakeSmartCard::CountReaders()
{
    return m_nReaders;
}

int FakeSmartCard::OpenDevice(int* pHandle)
{
    if (m_nReaders < 1)
        return kReaderGone;
    m_bOpen = true;
    ++m_nOpenCount;
    *pHandle = kDeviceHandle;
    return 0;
}

void FakeSmartCard::CloseDevice(int nHandle)
{
    // Closing twice, or with another handle, is not counted.
    if (m_bOpen && nHandle == kDeviceHandle) {
        m_bOpen = false;
        ++m_nCloseCount;
    }
}

int FakeSmartCard::ResetSlot(int nHandle, int nSlot)
{
    int nResult = 0;
    VirtualCard* pCard = CardIn(nHandle, nSlot, &nResult);
    if (!pCard)
        return nResult;
    pCard->Reset();
    return 0;
}

int FakeSmartCard::OpenCard(int nHandle, int nSlot, QByteArray* pSerial)
{
    ++m_nOpenCardCount;
    int nResult = 0;
    // An empty command starts only with an empty prefix, so a failure set for "00a4" is not used
    // up here.
    if (Injected(QByteArray(), &nResult))
        return nResult;
    VirtualCard* pCard = CardIn(nHandle, nSlot, &nResult);
    if (!pCard)
        return nResult;
    pCard->Reset();
    return SerialOf(pCard->Transmit(SerialRequest()), pSerial) ? 0 : kSerialRefused;
}

int FakeSmartCard::SendHexCommand(int nHandle, int nSlot, const QByteArray& command, QByteArray* pAnswer)
{
    pAnswer->clear();
    // Logged before any check, so commands that fail, by injection or for want of a card, appear
    // in the log too.
    m_commands.append({nSlot, command});
    int nResult = 0;
    if (Injected(command, &nResult))
        return nResult;
    VirtualCard* pCard = CardIn(nHandle, nSlot, &nResult);
    if (!pCard)
        return nResult;
    QByteArray apdu;
    if (!CommandBytes(command, &apdu))
        return kBadCommand;
    *pAnswer = AnswerText(pCard->Transmit(apdu));
    return 0;
}
