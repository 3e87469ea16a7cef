#pragma once

#include "SmartCardAccess.h"

#include <QString>

#include <PCSC/winscard.h>

// The smart-card device over PC/SC: the card slot is one PC/SC reader, every PSAM
// slot another (readers named by the settings; unnamed, the first and the second
// reader found). A slot's card is connected when it is first used; a reset is a
// reconnect that resets the card.
class PcscSmartCard : public SmartCardAccess
{
public:
    PcscSmartCard(const QString& strCardReader, const QString& strPsamReader);
    ~PcscSmartCard() override;

    PcscSmartCard(const PcscSmartCard&) = delete;
    PcscSmartCard& operator=(const PcscSmartCard&) = delete;

    int CountReaders() override;
    int OpenDevice(int* pHandle) override;
    void CloseDevice(int nHandle) override;
    int ResetSlot(int nHandle, int nSlot) override;
    int OpenCard(int nHandle, int nSlot, QByteArray* pSerial) override;
    int SendHexCommand(int nHandle, int nSlot, const QByteArray& command, QByteArray* pAnswer) override;

private:
    struct Link
    {
        QByteArray reader;
        SCARDHANDLE card = 0;
        DWORD protocol = 0;
        bool connected = false;
    };

    // The link of a slot, or null with *pResult set.
    Link* LinkOf(int nHandle, int nSlot, int* pResult);
    int Connect(Link* pLink);
    void Disconnect(Link* pLink);
    int Transmit(Link* pLink, const QByteArray& apdu, QByteArray* pResponse);

    QString m_strNames[2];
    Link m_links[2];
    SCARDCONTEXT m_context = 0;
    bool m_bOpen = false;
};
