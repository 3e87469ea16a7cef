#pragma once

// Plays the desk card reader behind a FakeHidAccess: it collects the frames the
// operator writes (8 bytes per output report), answers each request in 8-byte
// input reports and keeps a card that can be laid on it, issued and logged out.
// Like a reader with one answer buffer, it takes a repeat of its last command
// as the same request while its answer has not been read (unless told to answer
// every repeat).

#include "FakeHidAccess.h"
#include "ReaderFrame.h"

#include <QByteArray>
#include <QList>

class FakeCardReader
{
public:
    explicit FakeCardReader(FakeHidAccess* pHid) : m_pHid(pHid)
    {
        pHid->setResponder([this](const QByteArray& report) { OnReport(report); });
    }

    // A card of 4 number bytes and a card-type byte lies on the reader.
    void layCard(const QByteArray& number, uint8_t nType = 4)
    {
        m_card = number;
        m_nCardType = nType;
    }
    void takeCard() { m_card.clear(); }
    // The password a card was issued with (empty: a blank card takes any).
    void setCardKey(const QByteArray& key) { m_cardKey = key; }
    QByteArray cardKey() const { return m_cardKey; }
    // The password the reader holds (8 bytes).
    void setReaderKey(const QByteArray& key) { m_readerKey = key; }
    QByteArray readerKey() const { return m_readerKey; }
    // Commands the reader takes but never answers.
    void setSilent(bool bSilent) { m_bSilent = bSilent; }
    void setAnswerEveryRepeat(bool bEvery) { m_bAnswerEveryRepeat = bEvery; }

    // Every frame received, whole.
    QList<QByteArray> frames() const { return m_frames; }
    // The command bytes received, in order, each repeat once.
    QList<int> commands() const
    {
        QList<int> list;
        for (const QByteArray& frame : m_frames) {
            const int nCommand = uint8_t(frame.at(4));
            if (list.isEmpty() || list.last() != nCommand)
                list.append(nCommand);
        }
        return list;
    }
    // The card-type bytes of the read requests received.
    QList<int> requestedTypes() const
    {
        QList<int> types;
        for (const QByteArray& frame : m_frames) {
            if (uint8_t(frame.at(4)) == kCmdReadCard)
                types.append(uint8_t(frame.at(5)));
        }
        return types;
    }
    int cardAnswers() const { return m_nCardAnswers; }

private:
    void OnReport(const QByteArray& report)
    {
        m_pending += report.mid(1, 8);
        while (m_pending.size() >= 4 && uint8_t(m_pending.at(0)) == kFrameStart) {
            const int nLength = (uint8_t(m_pending.at(2)) << 8) | uint8_t(m_pending.at(3));
            if (m_pending.size() < nLength)
                return;
            const QByteArray frame = m_pending.left(nLength);
            // A frame starts in a report of its own: the rest of its last report is padding.
            m_pending.remove(0, (nLength + 7) / 8 * 8);
            m_frames.append(frame);
            Answer(frame);
        }
    }

    void Answer(const QByteArray& frame)
    {
        const uint8_t nCommand = uint8_t(frame.at(4));
        const QByteArray payload = frame.mid(5, frame.size() - 6);
        if (nCommand == kCmdNotify || m_bSilent)
            return;
        const uint8_t nPrevious = m_nLastCommand;
        m_nLastCommand = nCommand;
        if (nCommand == nPrevious && m_pHid->pendingInput() > 0 && !m_bAnswerEveryRepeat)
            return;
        switch (nCommand) {
        case kCmdReadCard:
            if (m_card.isEmpty()) {
                Send(kAnswerReadCard, QByteArray(1, payload.at(0)) + char(0));
            } else {
                ++m_nCardAnswers;
                Send(kAnswerReadCard, QByteArray(1, char(m_nCardType)) + char(m_card.size()) + m_card);
            }
            break;
        case kCmdSetPassword:
            m_readerKey = payload;
            Send(nCommand, QByteArray(1, 1));
            break;
        case kCmdReadPassword:
            Send(nCommand, m_readerKey);
            break;
        case kCmdIssueCard:
        case kCmdLogoutCard:
            Send(nCommand, QByteArray(1, char(CardStatus())));
            break;
        case kCmdIssueConfirm:
        case kCmdLogoutConfirm: {
            // Right after a new password the confirmation stores it.
            const uint8_t nStatus = nPrevious == kCmdSetPassword ? 0 : CardStatus();
            if (nStatus == 0 && nPrevious != kCmdSetPassword)
                m_cardKey = nCommand == kCmdIssueConfirm ? m_readerKey : QByteArray();
            Send(nCommand, QByteArray(1, char(nStatus)));
            break;
        }
        default:
            break;
        }
    }

    // 5 when no card lies there, 2 when the card holds another password.
    uint8_t CardStatus() const
    {
        if (m_card.isEmpty())
            return 5;
        if (!m_cardKey.isEmpty() && m_cardKey != m_readerKey)
            return 2;
        return 0;
    }

    void Send(uint8_t nCommand, const QByteArray& payload)
    {
        uint8_t frame[128] = {};
        const int n = FrameBuild(nCommand, frame, sizeof(frame),
                                 reinterpret_cast<const uint8_t*>(payload.constData()), int(payload.size()));
        for (int i = 0; i < n; i += 8) {
            QByteArray report(9, '\0');
            for (int j = 0; j < 8 && i + j < n; ++j)
                report[1 + j] = char(frame[i + j]);
            m_pHid->queueInput(report);
        }
    }

    FakeHidAccess* m_pHid;
    QByteArray m_pending;
    QList<QByteArray> m_frames;
    QByteArray m_card;
    uint8_t m_nCardType = 4;
    QByteArray m_cardKey;
    QByteArray m_readerKey = QByteArray(8, '\0');
    bool m_bSilent = false;
    bool m_bAnswerEveryRepeat = false;
    int m_nCardAnswers = 0;
    uint8_t m_nLastCommand = 0;
};
