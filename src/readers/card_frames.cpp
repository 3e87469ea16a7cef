// The HID reader's side of CardReadOper: frames out in 8-byte reports, answers
// in, and what each answer means for the operator's state.

#include "CardReadOper.h"

#include "Helpers.h"
#include "HidAccess.h"
#include "ReaderAnswers.h"
#include "ReaderWait.h"

#include <array>
#include <cstring>

namespace {

// Frames are built in buffers of this size.
constexpr int kFrameBufferSize = 128;
using FrameBuffer = std::array<uint8_t, kFrameBufferSize>;
// The notice after a card lets the reader beep and settle before the next request.
constexpr int kNoticeWaitMsec = 1200;
// The success value of the password answer.
constexpr uint8_t kPasswordAccepted = 1;

const uint8_t kIssuePayload[] = {0x00, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
const uint8_t kIssueConfirmPayload[] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

}  // namespace

void CardReadOper::NextCardType()
{
    // While no card has answered since the open, each request asks for the next
    // type of the cycle A, B, C.
    if (m_nCardFamily != 0)
        return;
    m_nCardType = m_nCardType == kCardTypeA ? kCardTypeB : m_nCardType == kCardTypeB ? kCardTypeC : kCardTypeA;
}

bool CardReadOper::ParseResponse()
{
    m_receiver.AppendReport(reinterpret_cast<const uint8_t*>(m_inputReport.constData()));
    ReaderFrame frame;
    if (m_receiver.Parse(&frame) != FrameComplete) {
        // No whole frame yet: while a read request is outstanding the next one
        // asks for the next card type.
        if (m_nAnswerCode == kAnswerReadCard) {
            NextCardType();
            return true;
        }
        return m_nAnswerCode != 0;
    }

    const bool bCardCommand = frame.command >= kCmdSetPassword && frame.command <= kCmdLogoutConfirm;
    if (bCardCommand && IsAwaiting() && frame.command != m_nAwaitedAnswer) {
        m_receiver.Clear();
        return false;
    }

    m_nAnswerCode = frame.command;
    bool bResult = false;
    switch (frame.command) {
    case kAnswerReadCard: {
        uint8_t nCardType = 0;
        std::string strCard;
        if (DecodeCardAnswer(frame, &nCardType, &strCard)) {
            m_strCurrentCard = QString::fromStdString(strCard);
            m_nCardType = nCardType;
            if (nCardType == kCardTypeA)
                m_nCardFamily = 1;
            else if (nCardType == kCardTypeB)
                m_nCardFamily = 2;
            else if (nCardType == kCardTypeC)
                m_nCardFamily = 4;
            bResult = true;
        } else {
            NextCardType();
        }
        break;
    }
    case kCmdSetPassword:
        if (frame.payloadLength > 0 && frame.payload[0] == kPasswordAccepted) {
            m_strStatus.clear();
            bResult = true;
        }
        break;
    case kCmdReadPassword:
        m_strReaderPassword = QString::fromStdString(PayloadHex(frame));
        m_strStatus.clear();
        bResult = true;
        break;
    case kCmdIssueCard:
    case kCmdIssueConfirm:
    case kCmdLogoutCard:
    case kCmdLogoutConfirm:
        switch (DecodeCardCommandAnswer(frame)) {
        case CardAnswerResult::Done: m_strStatus.clear(); break;
        case CardAnswerResult::CardTakenAway: m_strStatus = Text("Don't take away the card!"); break;
        case CardAnswerResult::WrongPassword: m_strStatus = Text("Please set the right password!"); break;
        }
        bResult = true;
        break;
    case kAnswerGeneral:
        bResult = frame.payloadLength > 0 && frame.payload[0] == 0;
        break;
    default:
        break;
    }
    m_receiver.Clear();
    return bResult;
}

void CardReadOper::SendReadRequest()
{
    if (m_nReaderType == kSmartCardReader) {
        ReadSmartCard();
        return;
    }
    m_nAnswerCode = kAnswerReadCard;
    FrameBuffer frame{};
    SendFrame(frame.data(), FrameBuildReadRequest(m_nCardType, frame.data(), kFrameBufferSize));
    if (!m_bActive)
        m_strCurrentCard.clear();
}

void CardReadOper::SendNotify(int nValue, bool bWait)
{
    if (bWait)
        ReaderWait::Pause(kNoticeWaitMsec);
    m_nAnswerCode = kCmdNotify;
    FrameBuffer frame{};
    SendFrame(frame.data(), FrameBuildNotify(uint8_t(nValue), frame.data(), kFrameBufferSize));
}

bool CardReadOper::SendFrame(const uint8_t* pFrame, int nLength)
{
    if (!m_bOpen || nLength <= 0)
        return false;
    // Each output report carries the report ID 0 and 8 frame bytes; the last
    // piece is padded with zeros.
    const int nReportLength = qMax(m_nOutputLength, 1 + FrameReceiver::kBytesPerReport);
    for (int nOffset = 0; nOffset < nLength; nOffset += FrameReceiver::kBytesPerReport) {
        m_outputReport.fill('\0', nReportLength);
        const int nChunk = qMin(FrameReceiver::kBytesPerReport, nLength - nOffset);
        std::memcpy(m_outputReport.data() + 1, pFrame + nOffset, size_t(nChunk));
        int nWritten = 0;
        if (!m_pHid->HidWrite(reinterpret_cast<const unsigned char*>(m_outputReport.constData()), nReportLength,
                              &nWritten)) {
            CloseHid();
            return false;
        }
    }
    return true;
}

void CardReadOper::SendCommand(uint8_t nCommand, const uint8_t* pPayload, int nPayloadLength)
{
    m_nAnswerCode = nCommand;
    FrameBuffer frame{};
    SendFrame(frame.data(), FrameBuild(nCommand, frame.data(), kFrameBufferSize, pPayload, nPayloadLength));
}

void CardReadOper::SendSetPassword()
{
    // The callers have checked the password.
    if (!IsReaderPassword(m_strPassword))
        return;
    uint8_t key[kReaderPasswordDigits / 2] = {};
    if (HexStringToBytes(m_strPassword, key, int(sizeof(key))) == int(sizeof(key)))
        SendCommand(kCmdSetPassword, key, int(sizeof(key)));
    std::memset(key, 0, sizeof(key));
}

void CardReadOper::SendReadPassword()
{
    SendCommand(kCmdReadPassword, nullptr, 0);
}

void CardReadOper::SendIssueCard()
{
    SendCommand(kCmdIssueCard, kIssuePayload, int(sizeof(kIssuePayload)));
}

void CardReadOper::SendIssueConfirm()
{
    SendCommand(kCmdIssueConfirm, kIssueConfirmPayload, int(sizeof(kIssueConfirmPayload)));
}

void CardReadOper::SendLogoutCard()
{
    SendCommand(kCmdLogoutCard, nullptr, 0);
}

void CardReadOper::SendLogoutConfirm()
{
    SendCommand(kCmdLogoutConfirm, nullptr, 0);
}
