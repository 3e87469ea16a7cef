#pragma once

#include "SmartCardAccess.h"

#include <QList>
#include <QMap>
#include <QPair>

class VirtualCard;

// The smart-card device played in process for tests: virtual cards in slots,
// failures injected by command, and a log of what was sent where.
class FakeSmartCard : public SmartCardAccess
{
public:
    FakeSmartCard();
    ~FakeSmartCard() override;

    void setReaderCount(int nCount) { m_nReaders = nCount; }
    // Puts a card (not owned) into a slot; null takes it out.
    void insert(int nSlot, VirtualCard* pCard);
    // The next nTimes commands starting with prefix (lower-case text, as sent) fail
    // with nResult; an empty prefix matches every call, opening the card included.
    void failNext(const QByteArray& prefix, int nResult, int nTimes = 1);

    int openCount() const { return m_nOpenCount; }
    int closeCount() const { return m_nCloseCount; }
    int openCardCount() const { return m_nOpenCardCount; }
    bool isOpen() const { return m_bOpen; }
    // (slot, command text) of every command sent.
    QList<QPair<int, QByteArray>> commands() const { return m_commands; }

    int CountReaders() override;
    int OpenDevice(int* pHandle) override;
    void CloseDevice(int nHandle) override;
    int ResetSlot(int nHandle, int nSlot) override;
    int OpenCard(int nHandle, int nSlot, QByteArray* pSerial) override;
    int SendHexCommand(int nHandle, int nSlot, const QByteArray& command, QByteArray* pAnswer) override;

private:
    VirtualCard* CardIn(int nHandle, int nSlot, int* pResult);
    bool Injected(const QByteArray& command, int* pResult);

    struct Failure
    {
        QByteArray prefix;
        int result = 0;
        int times = 0;
    };

    QMap<int, VirtualCard*> m_cards;
    QList<Failure> m_failures;
    QList<QPair<int, QByteArray>> m_commands;
    int m_nReaders = 1;
    int m_nOpenCount = 0;
    int m_nCloseCount = 0;
    int m_nOpenCardCount = 0;
    bool m_bOpen = false;
};
