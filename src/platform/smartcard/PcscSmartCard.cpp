/*
 * Presents two PC/SC readers as one device. OpenDevice establishes the context and gives each of
 * the two links a reader name, without connecting to a card. Slot calls get their link from
 * LinkOf, which checks handle and slot, then connect if needed and exchange APDUs through
 * Transmit. ResultOf maps PC/SC codes to the results of SmartCardAccess. m_context is valid only
 * while m_bOpen is true.
 */
#include "PcscSmartCard.h"

#include <PCSC/pcsclite.h>

#include <QList>

namespace {

// The one device this layer offers.
constexpr int kDeviceHandle = 1;
// A short APDU's answer: up to 256 data bytes and the two status bytes.
constexpr DWORD kMaxResponse = 258;
// Both are offered; PC/SC reports the one in use, and Link::protocol keeps it for Transmit.
constexpr DWORD kProtocols = SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1;

// bConnecting decides what a removed card means. While connecting, the slot is simply empty
// (kNoCard) and the device stays usable; later it is kCardRemoved, which IsDeviceLost counts as a
// lost device.
int ResultOf(LONG rv, bool bConnecting)
{
    switch (rv) {
    case SCARD_S_SUCCESS: return 0;
    case SCARD_E_NO_SERVICE:
    case SCARD_E_SERVICE_STOPPED: return SmartCardAccess::kNoService;
    case SCARD_E_READER_UNAVAILABLE:
    case SCARD_E_UNKNOWN_READER:
    case SCARD_E_NO_READERS_AVAILABLE: return SmartCardAccess::kReaderGone;
    case SCARD_E_INVALID_HANDLE: return SmartCardAccess::kBadHandle;
    case SCARD_E_NO_SMARTCARD: return SmartCardAccess::kNoCard;
    case SCARD_W_REMOVED_CARD: return bConnecting ? SmartCardAccess::kNoCard : SmartCardAccess::kCardRemoved;
    case SCARD_W_RESET_CARD: return SmartCardAccess::kCardReset;
    case SCARD_W_UNRESPONSIVE_CARD:
    case SCARD_W_UNPOWERED_CARD:
    case SCARD_W_UNSUPPORTED_CARD: return SmartCardAccess::kCardUnresponsive;
    default: return SmartCardAccess::kFailed;
    }
}

// The reader names of a context, in the order PC/SC lists them.
LONG ListReaders(SCARDCONTEXT context, QList<QByteArray>* pNames)
{
    DWORD nLength = 0;
    // The first call only asks for the length, the second fills the buffer. Names are separated by
    // zero bytes with an extra one at the end: "A\0B\0\0" splits into "A", "B" and two empty
    // pieces, which are dropped.
    LONG rv = SCardListReaders(context, nullptr, nullptr, &nLength);
    if (rv != SCARD_S_SUCCESS)
        return rv;
    QByteArray buffer(int(nLength), '\0');
    rv = SCardListReaders(context, nullptr, buffer.data(), &nLength);
    if (rv != SCARD_S_SUCCESS)
        return rv;
    for (const QByteArray& name : buffer.left(int(nLength)).split('\0')) {
        if (!name.isEmpty())
            pNames->append(name);
    }
    return SCARD_S_SUCCESS;
}

}  // namespace

PcscSmartCard::PcscSmartCard(const QString& strCardReader, const QString& strPsamReader)
    : m_strNames{strCardReader, strPsamReader}
{
}

PcscSmartCard::~PcscSmartCard()
{
    CloseDevice(kDeviceHandle);
}

int PcscSmartCard::CountReaders()
{
    // Counting uses a context of its own, so it works without an open device and leaves m_context
    // alone. If listing fails, names stays empty and the count is 0.
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return 0;
    QList<QByteArray> names;
    ListReaders(context, &names);
    SCardReleaseContext(context);
    return int(names.size());
}

int PcscSmartCard::OpenDevice(int* pHandle)
{
    // Ends an earlier session first; otherwise its context would be overwritten below and never
    // released.
    CloseDevice(kDeviceHandle);
    LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &m_context);
    if (rv != SCARD_S_SUCCESS)
        return ResultOf(rv, true);
    QList<QByteArray> names;
    rv = ListReaders(m_context, &names);
    if (rv != SCARD_S_SUCCESS) {
        // m_bOpen is still false, so CloseDevice would do nothing: each failure from here on has
        // to release the context itself.
        SCardReleaseContext(m_context);
        return ResultOf(rv, true);
    }
    // A named reader must be present; an unnamed one is the first found that the
    // other slot does not use.
    const QByteArray wanted[2] = {m_strNames[0].toUtf8(), m_strNames[1].toUtf8()};
    for (int i = 0; i < 2; ++i) {
        if (!wanted[i].isEmpty() && !names.contains(wanted[i])) {
            SCardReleaseContext(m_context);
            return kReaderNotFound;
        }
    }
    for (int i = 0; i < 2; ++i) {
        m_links[i] = Link();
        m_links[i].reader = wanted[i];
        // With readers A and B and no names set, the first link takes A and the second, avoiding
        // A, takes B. If only the PSAM reader is named, as A, the first link avoids it and takes
        // B. With a single reader and no names the second link stays empty; opening still
        // succeeds, and LinkOf answers kNoSuchSlot for the PSAM slots.
        const QByteArray& other = i == 0 ? wanted[1] : m_links[0].reader;
        for (int n = 0; m_links[i].reader.isEmpty() && n < names.size(); ++n) {
            if (names[n] != other)
                m_links[i].reader = names[n];
        }
    }
    m_bOpen = true;
    *pHandle = kDeviceHandle;
    return 0;
}

void PcscSmartCard::CloseDevice(int nHandle)
{
    if (!m_bOpen || nHandle != kDeviceHandle)
        return;
    // The card handles belong to the context, so they are given up before it is released.
    for (Link& link : m_links)
        Disconnect(&link);
    SCardReleaseContext(m_context);
    m_bOpen = false;
}

PcscSmartCard::Link* PcscSmartCard::LinkOf(int nHandle, int nSlot, int* pResult)
{
    if (!m_bOpen || nHandle != kDeviceHandle) {
        *pResult = kBadHandle;
        return nullptr;
    }
    // Slot 1 is the card link; slots 2, 3 and up all share the PSAM link; 0 and below have none.
    Link* pLink = nSlot == kCardSlot ? &m_links[0] : nSlot >= kPsamSlotBase ? &m_links[1] : nullptr;
    if (!pLink || pLink->reader.isEmpty()) {
        *pResult = kNoSuchSlot;
        return nullptr;
    }
    return pLink;
}

int PcscSmartCard::Connect(Link* pLink)
{
    // The old handle has to be given up before SCardConnect overwrites it.
    Disconnect(pLink);
    const LONG rv = SCardConnect(m_context, pLink->reader.constData(), SCARD_SHARE_SHARED, kProtocols,
                                 &pLink->card, &pLink->protocol);
    pLink->connected = rv == SCARD_S_SUCCESS;
    return ResultOf(rv, true);
}

void PcscSmartCard::Disconnect(Link* pLink)
{
    // SCARD_LEAVE_CARD ends the connection without resetting the card.
    if (pLink->connected)
        SCardDisconnect(pLink->card, SCARD_LEAVE_CARD);
    pLink->connected = false;
}

int PcscSmartCard::Transmit(Link* pLink, const QByteArray& apdu, QByteArray* pResponse)
{
    // The protocol header must match the protocol the connection settled on.
    const SCARD_IO_REQUEST* pPci = pLink->protocol == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1 : SCARD_PCI_T0;
    unsigned char response[kMaxResponse];
    DWORD nLength = sizeof(response);
    const LONG rv = SCardTransmit(pLink->card, pPci, reinterpret_cast<const unsigned char*>(apdu.constData()),
                                  DWORD(apdu.size()), nullptr, response, &nLength);
    if (rv != SCARD_S_SUCCESS)
        return ResultOf(rv, false);
    // A response ends with two status bytes, so a shorter one is no valid answer.
    if (nLength < 2)
        return kFailed;
    *pResponse = QByteArray(reinterpret_cast<const char*>(response), int(nLength));
    return 0;
}

int PcscSmartCard::ResetSlot(int nHandle, int nSlot)
{
    int nResult = 0;
    Link* pLink = LinkOf(nHandle, nSlot, &nResult);
    if (!pLink)
        return nResult;
    if (!pLink->connected)
        return Connect(pLink);
    // The handle stays the same, but the protocol may be settled anew, so it is stored again for
    // Transmit. The card was already connected, hence false: a missing card is reported as
    // kCardRemoved.
    return ResultOf(SCardReconnect(pLink->card, SCARD_SHARE_SHARED, kProtocols, SCARD_RESET_CARD,
                                   &pLink->protocol),
                    false);
}

int PcscSmartCard::OpenCard(int nHandle, int nSlot, QByteArray* pSerial)
{
    int nResult = 0;
    Link* pLink = LinkOf(nHandle, nSlot, &nResult);
    if (!pLink)
        return nResult;
    // A fresh connection each time: the card may have been swapped since the last one.
    nResult = Connect(pLink);
    if (nResult < 0)
        return nResult;
    QByteArray response;
    nResult = Transmit(pLink, SerialRequest(), &response);
    if (nResult < 0)
        return nResult;
    return SerialOf(response, pSerial) ? 0 : kSerialRefused;
}

int PcscSmartCard::SendHexCommand(int nHandle, int nSlot, const QByteArray& command, QByteArray* pAnswer)
{
    // Cleared first, so that a failed command does not leave an earlier answer behind.
    pAnswer->clear();
    int nResult = 0;
    Link* pLink = LinkOf(nHandle, nSlot, &nResult);
    if (!pLink)
        return nResult;
    QByteArray apdu;
    // The text is checked before connecting, so a malformed command never reaches the card.
    if (!CommandBytes(command, &apdu))
        return kBadCommand;
    // An existing connection is reused, so commands in a row talk to the same card session;
    // OpenCard, by contrast, connects anew.
    if (!pLink->connected && (nResult = Connect(pLink)) < 0)
        return nResult;
    QByteArray response;
    nResult = Transmit(pLink, apdu, &response);
    if (nResult < 0)
        return nResult;
    *pAnswer = AnswerText(response);
    return 0;
}
