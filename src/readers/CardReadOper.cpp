/*
 * Drives the desk card reader from a poll timer: a tick either acts on an answer or asks the
 * reader again. StartRead searches and opens the reader, starts both timers and sends the first
 * request; OnTimerDo then takes answers through ReadResponse to ActOnAnswer, which reports new
 * cards and moves an issue on to its confirm step. m_bOpen, m_bStopped, m_bActive and m_bBusy gate
 * this cycle, while m_strCurrentCard and m_strLastReported keep a card left on the reader from
 * being reported over and over. For the smart-card type the search decides whether the reader is
 * ready, and opening takes over that result.
 */
#include "CardReadOper.h"

#include "HidAccess.h"
#include "HidapiAccess.h"
#include "IniConfigHelp.h"
#include "Language.h"
#include "PcscSmartCard.h"
#include "ReaderWait.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

constexpr int kPollMsec = 100;
constexpr int kReceiveMsec = 5;
// Product strings are read into this many characters.
constexpr int kProductStringLength = 256;
// Our card reader's product string contains this (compared in lower case).
const char* const kReaderProductMark = "tovana-tech-hid";
// The value of the notice sent on open and after each card.
constexpr int kNoticeValue = 1;

CardReadOper* g_pInstance = nullptr;

}  // namespace

CardReadOper* CardReadOper::Instance()
{
    if (!g_pInstance) {
        IniConfigHelp config;
        // Made without a QObject parent, so nothing but DestroyInstance deletes it here.
        g_pInstance = new CardReadOper(
            std::make_unique<HidapiAccess>(),
            std::make_unique<PcscSmartCard>(config.GetSmartCardReader(), config.GetPsamCardReader()));
    }
    return g_pInstance;
}

void CardReadOper::DestroyInstance()
{
    delete g_pInstance;
    // Cleared so that a later Instance() makes a new reader instead of returning the deleted one.
    g_pInstance = nullptr;
}

CardReadOper::CardReadOper(std::unique_ptr<HidAccess> pHid, std::unique_ptr<SmartCardAccess> pSmartCard,
                           QObject* pParent)
    : QObject(pParent), m_pHid(std::move(pHid)), m_pSmartCard(std::move(pSmartCard))
{
    // Registered by name so that the signal's enum argument can also pass through queued
    // connections.
    qRegisterMetaType<CARDREADER_OPERATOR_MESSAGE_TYPE>("CARDREADER_OPERATOR_MESSAGE_TYPE");
    m_pPollTimer = new QTimer(this);
    m_pReceiveTimer = new QTimer(this);
    m_pPollTimer->setInterval(ReaderWait::TimerInterval(kPollMsec));
    // This interval holds until StartRead starts the timer with kReceiveMsec.
    m_pReceiveTimer->setInterval(ReaderWait::TimerInterval(kPollMsec));
    connect(m_pPollTimer, &QTimer::timeout, this, &CardReadOper::OnTimerDo);
    connect(m_pReceiveTimer, &QTimer::timeout, this, &CardReadOper::OnReceiveTimerDo);
    connect(m_pHid.get(), &HidAccess::devicesChanged, this, &CardReadOper::OnDevicesChanged);
}

CardReadOper::~CardReadOper()
{
    m_pPollTimer->stop();
    m_pReceiveTimer->stop();
    m_pHid->HidClose();
    if (m_bSmartCardOpen)
        m_pSmartCard->CloseDevice(m_nSmartCardHandle);
}

QString CardReadOper::Text(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

void CardReadOper::Report(CARDREADER_OPERATOR_MESSAGE_TYPE emType, const QString& strText)
{
    emit CardReaderOpereMessageSignals(emType, strText);
}

bool CardReadOper::StartRead(int nReaderType, const QString& strPassword, bool bReopen, bool bReportErrors)
{
    m_nReaderType = nReaderType;
    m_strPassword = nReaderType == kSmartCardReader ? PaddedCardPassword(strPassword) : strPassword;
    m_bActive = true;
    m_bStopped = false;
    // Forgetting the last card lets one still lying on the reader be reported again after a
    // restart.
    m_strLastReported.clear();
    m_strStatus.clear();
    m_strCurrentCard.clear();

    if (bReopen || !m_bOpen) {
        FindDevices();
        OpenReader();
        if (!m_bOpen) {
            // With reporting off, or no status text, the caller learns of the failure from the
            // return value alone.
            if (!m_strStatus.isEmpty() && bReportErrors)
                Report(CARDREADER_MSG_ERROR, m_strStatus);
            return false;
        }
        m_strStatus.clear();
        SendReadRequest();
        m_pPollTimer->start(ReaderWait::TimerInterval(kPollMsec));
        m_pReceiveTimer->start(ReaderWait::TimerInterval(kReceiveMsec));
        return true;
    }
    m_pPollTimer->start(ReaderWait::TimerInterval(kPollMsec));
    m_pReceiveTimer->start(ReaderWait::TimerInterval(kReceiveMsec));
    SendReadRequest();
    return true;
}

void CardReadOper::StopRead(bool bClose)
{
    m_bStopped = true;
    if (bClose)
        CloseReader();
    // The poll timer keeps running; its polls return at once while stopped.
    m_pReceiveTimer->stop();
    // A receiver may stop reading from within Report; ActOnAnswer tests this flag again afterwards
    // and then sends no further read request.
    m_bActive = false;
}

bool CardReadOper::IsOpen() const
{
    return m_bOpen;
}

void CardReadOper::FindDevices()
{
    m_strStatus.clear();
    // Withdrawn before the search, so the result of an earlier one cannot make OpenReader succeed.
    m_bSmartCardReady = false;
    if (m_nReaderType == kSmartCardReader)
        FindSmartCard();
    else
        FindHidReader();
}

void CardReadOper::FindHidReader()
{
    // A negative index means no reader was found; OpenReader tests for it.
    m_nHidIndex = -2;
    const int nCount = m_pHid->HidEnumerate();
    m_readerNames.clear();
    for (int i = 0; i < nCount; ++i) {
        char product[kProductStringLength] = {};
        // A device whose product string cannot be read gets a name such as "Device 2", which does
        // not contain the mark and so is not chosen.
        QString strName = m_pHid->HidGetProductString(i, product, kProductStringLength)
                              ? QString::fromLatin1(product)
                              : QStringLiteral("Device %1").arg(i);
        strName = strName.toLower();
        // Of several readers the last one wins.
        if (strName.contains(QLatin1String(kReaderProductMark))) {
            m_readerNames.append(strName);
            m_nHidIndex = i;
        }
    }
}

void CardReadOper::OpenReader()
{
    // Failure is assumed first: the early returns below leave the reader closed, except when the
    // smart card was found ready.
    m_bOpen = false;
    if (m_nReaderType == kSmartCardReader) {
        if (m_bSmartCardReady) {
            m_bOpen = true;
            m_bBusy = false;
        }
        return;
    }
    // A device still open (a search again while open) is closed before anything
    // else, also when the reader is no longer found.
    m_pHid->HidClose();
    if (m_readerNames.isEmpty() || m_nHidIndex < 0) {
        m_strStatus = Text("NO find cardReader");
        return;
    }
    if (!m_pHid->HidOpen(m_nHidIndex)) {
        m_strStatus = Text("Open cardReader error");
        return;
    }
    m_nInputLength = m_pHid->HidGetInputReportLength(m_nHidIndex);
    m_nOutputLength = m_pHid->HidGetOutputReportLength(m_nHidIndex);
    m_nFeatureLength = m_pHid->HidGetFeatureReportLength(m_nHidIndex);
    // Never smaller than one report of the frame protocol.
    m_inputReport = QByteArray(qMax(m_nInputLength, 1 + FrameReceiver::kBytesPerReport), '\0');
    m_outputReport = QByteArray(qMax(m_nOutputLength, 1 + FrameReceiver::kBytesPerReport), '\0');
    m_receiver.Clear();

    m_bOpen = true;
    m_bBusy = false;
    m_nCardFamily = 0;
    m_nCardType = kCardTypeA;
    // After a reopen no card is remembered, so the one lying on the reader counts as new.
    m_strLastReported.clear();
    m_strStatus.clear();
    m_nAnswerCode = 0;
    // Started here too, since OnDevicesChanged and OpenIfNeeded open the reader without StartRead;
    // m_bActive then decides whether cards are requested.
    m_pPollTimer->start(ReaderWait::TimerInterval(kPollMsec));
    SendNotify(kNoticeValue, false);
}

void CardReadOper::CloseReader()
{
    m_bOpen = false;
    if (m_nReaderType == kSmartCardReader) {
        if (m_bSmartCardReady)
            m_strCurrentCard.clear();
        if (m_bSmartCardOpen)
            m_pSmartCard->CloseDevice(m_nSmartCardHandle);
        // Cleared after closing, so that the destructor does not close the same handle again.
        m_bSmartCardOpen = false;
        m_bSmartCardReady = false;
        return;
    }
    m_pHid->HidClose();
}

// Goes further than CloseReader: it also stops the poll timer and drops the report buffers.
// OpenReader makes the buffers again and restarts the poll.
void CardReadOper::CloseHid()
{
    m_bOpen = false;
    m_pPollTimer->stop();
    m_pHid->HidClose();
    m_inputReport.clear();
    m_outputReport.clear();
}

// Uses the reader type last given to StartRead; before any start that is 0, which leads to the HID
// reader.
bool CardReadOper::OpenIfNeeded()
{
    if (!m_bOpen) {
        FindDevices();
        OpenReader();
    }
    return m_bOpen;
}

// Runs pending events while reading is idle. During the handling of an answer m_bBusy is set and
// the tick does nothing.
void CardReadOper::OnReceiveTimerDo()
{
    if (!m_bBusy && !m_bStopped && m_bOpen)
        QCoreApplication::processEvents();
}

void CardReadOper::OnDevicesChanged()
{
    // A closed reader stays closed until a dialog starts it again.
    if (!m_bOpen)
        return;
    // A device that came or went may shift the enumeration, so the index is looked up anew before
    // reopening. If the reader is gone, m_bOpen ends up false.
    FindDevices();
    OpenReader();
}

// For the smart-card type the ready flag itself stands for an answer, with nothing to parse. For
// the HID reader true means that bytes came and ParseResponse accepted them; a read without bytes
// gives false and leaves the device open.
bool CardReadOper::ReadResponse()
{
    if (m_nReaderType == kSmartCardReader)
        return m_bSmartCardReady;
    if (!m_bOpen)
        return false;
    int nRead = 0;
    int nError = 0;
    if (!m_pHid->HidRead(reinterpret_cast<unsigned char*>(m_inputReport.data()), int(m_inputReport.size()), &nRead,
                         &nError)) {
        // Unplugged, most likely: closed silently, opened again by the next start.
        CloseHid();
        return false;
    }
    return nRead > 0 && ParseResponse();
}

void CardReadOper::OnTimerDo()
{
    // m_bBusy also keeps the poll from nesting: a receiver of the signal may run events of its
    // own, such as a modal box, and the timer would fire again inside this handling.
    if (m_bBusy || m_bStopped || !m_bOpen)
        return;
    m_bBusy = true;
    if (ReadResponse()) {
        ActOnAnswer();
        if (!m_strStatus.isEmpty() && m_bActive)
            Report(CARDREADER_MSG_ERROR, m_strStatus);
    } else if (m_bOpen && m_bActive) {
        // No usable answer yet, so ask again; m_bOpen was tested anew because ReadResponse may
        // just have closed the device.
        SendReadRequest();
    }
    m_bBusy = false;
}

// Picks the next step by the code of the last answer. An ordinary HID reader reports a new card at
// once; the issuing reader goes through read, issue and confirm, and reports at the confirm.
void CardReadOper::ActOnAnswer()
{
    // The card is marked reported before the next request goes out: reading the
    // CPU card again may already find the next card, which must not be taken as
    // reported.
    const QString strCard = m_strCurrentCard;
    // With "a1" last reported, "a1" again is not new and merely leads to the next request, while
    // "b2" is new.
    const bool bNewCard = !strCard.isEmpty() && strCard != m_strLastReported;
    switch (m_nAnswerCode) {
    case 0:  // the smart-card reader
        if (bNewCard) {
            m_strLastReported = strCard;
            if (m_bActive)
                Report(CARDREADER_MSG_CARD, strCard.toUpper());
        }
        if (m_bOpen && m_bActive)
            SendReadRequest();
        break;
    case kAnswerReadCard:
        if (bNewCard && m_nReaderType == kIssuingReader && m_bActive) {
            // Reported once the issue is confirmed.
            m_strLastReported = strCard;
            SendIssueCard();
        } else if (bNewCard) {
            m_strLastReported = strCard;
            SendNotify(kNoticeValue, true);
            if (m_bActive)
                Report(CARDREADER_MSG_CARD, strCard.toUpper());
            if (m_bOpen && m_bActive)
                SendReadRequest();
        } else if (m_bOpen && m_bActive) {
            SendReadRequest();
        }
        break;
    case kCmdSetPassword:
    case kCmdReadPassword:
        // No read request follows here; the poll sends one when it next finds no answer.
        SendNotify(kNoticeValue, true);
        break;
    case kCmdIssueCard:
        // A status text left by the issue step ends the sequence here, and OnTimerDo reports it
        // while reading is active.
        if (m_nReaderType == kIssuingReader && m_strStatus.isEmpty() && m_bActive)
            SendIssueConfirm();
        break;
    case kCmdIssueConfirm:
        if (m_nReaderType == kIssuingReader && m_strStatus.isEmpty()) {
            SendNotify(kNoticeValue, true);
            if (!m_strCurrentCard.isEmpty() && m_bActive)
                Report(CARDREADER_MSG_CARD, m_strCurrentCard.toUpper());
            // The issued card matches m_strLastReported by now, so reading it again does not issue
            // it a second time.
            if (m_bOpen && m_bActive)
                SendReadRequest();
        }
        break;
    default:
        break;
    }
}
