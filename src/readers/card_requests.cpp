// The blocking requests of CardReadOper: reader password, issuing and logging
// out a card. Each sends its command, keeps events running so that the poll
// parses the answer, and waits until the status text is no longer the waiting
// text. Reading is inactive meanwhile, so the poll reports nothing.

#include "CardReadOper.h"

#include "ReaderFrame.h"
#include "ReaderWait.h"

#include <QCoreApplication>
#include <QMutexLocker>

namespace {

// The status while a request waits, and what it stays when no answer comes.
const char* const kWaitingKey = "HID TimeOut";
const char* const kBadPasswordKey = "The card password must be 16 hexadecimal digits!";
const char* const kBusyKey = "The card reader is busy.";
// How long a request waits for its answer.
constexpr int kAnswerWaitMsec = 2000;
// The reader's time to take a request before the wait begins.
constexpr int kSettleMsec = 200;
// A request is sent again every kRepeatHoldMsec + kRepeatGapMsec until the
// reader answers, at most kMaxRepeats times.
constexpr int kMaxRepeats = 2000;
constexpr int kRepeatHoldMsec = 2;
constexpr int kRepeatGapMsec = 12;
// Pauses after the first send of each step.
constexpr int kPasswordHoldMsec = 1;
constexpr int kIssueHoldMsec = 20;
constexpr int kLogoutHoldMsec = 10;

}  // namespace

bool CardReadOper::IsReaderPassword(const QString& strPassword)
{
    if (strPassword.size() != kReaderPasswordDigits)
        return false;
    for (QChar c : strPassword) {
        if (!c.isDigit() && !(c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F')))
            return false;
    }
    return true;
}

void CardReadOper::Await(uint8_t nAnswer)
{
    m_strStatus = Text(kWaitingKey);
    m_nAwaitedAnswer = nAnswer;
}

bool CardReadOper::IsAwaiting() const
{
    return m_nAwaitedAnswer != 0;
}

void CardReadOper::AnswerWait()
{
    const QString strWaiting = Text(kWaitingKey);
    ReaderWait::Until(kAnswerWaitMsec, [&] { return m_strStatus != strWaiting; });
}

bool CardReadOper::IsRequestRunning() const
{
    return m_bRequestRunning;
}

CardReadOper::RequestScope::RequestScope(CardReadOper* pReader) : m_pReader(pReader)
{
    m_bEntered = !pReader->m_bRequestRunning;
    pReader->m_bRequestRunning = true;
}

CardReadOper::RequestScope::~RequestScope()
{
    if (m_bEntered)
        m_pReader->m_bRequestRunning = false;
}

bool CardReadOper::ReadReaderPassword(QString* pOut)
{
    // A request waits with events running: a second one started from those
    // events (a second Save) would send into the first one's exchange.
    const RequestScope scope(this);
    if (!scope.Entered())
        return false;
    m_strStatus.clear();
    if (!OpenIfNeeded())
        return false;
    m_bActive = false;
    m_bStopped = false;
    m_strReaderPassword.clear();
    Await(kCmdReadPassword);
    SendReadPassword();
    ReaderWait::Pause(kSettleMsec);
    AnswerWait();
    m_bStopped = true;
    m_nAwaitedAnswer = 0;
    if (!m_strStatus.isEmpty())
        return false;
    *pOut = m_strReaderPassword;
    return true;
}

bool CardReadOper::WriteReaderPassword(const QString& strPassword)
{
    const RequestScope scope(this);
    if (!scope.Entered())
        return false;
    m_strPassword = strPassword;
    if (!IsReaderPassword(strPassword)) {
        // Refused before anything is sent; the dialog that asked hears why.
        m_strStatus = Text(kBadPasswordKey);
        Report(CARDREADER_MSG_ERROR, m_strStatus);
        return false;
    }
    if (!OpenIfNeeded())
        return false;
    m_bActive = false;
    m_bStopped = false;
    Await(kCmdSetPassword);
    SendSetPassword();
    ReaderWait::Pause(kSettleMsec);
    AnswerWait();
    if (m_strStatus.isEmpty()) {
        Await(kCmdIssueConfirm);
        SendIssueConfirm();
        ReaderWait::Pause(kSettleMsec);
        AnswerWait();
    }
    m_bStopped = true;
    m_nAwaitedAnswer = 0;
    return m_strStatus.isEmpty();
}

bool CardReadOper::IssueCard(QString* pError, const QString& strPassword)
{
    return RunCardCommand(pError, strPassword, false);
}

bool CardReadOper::LogoutCard(QString* pError, const QString& strPassword)
{
    return RunCardCommand(pError, strPassword, true);
}

void CardReadOper::RepeatUntilAnswered(uint8_t nCommand)
{
    const QString strWaiting = Text(kWaitingKey);
    for (int i = 0; i < kMaxRepeats && m_strStatus == strWaiting; ++i) {
        SendLocked(nCommand);
        ReaderWait::Pause(kRepeatHoldMsec);
        ReaderWait::Pause(kRepeatGapMsec);
    }
}

void CardReadOper::SendLocked(uint8_t nCommand)
{
    // Held for the send alone: the pauses run events, and a lock held across
    // them is one the same thread could ask for again.
    QMutexLocker lock(&m_sendLock);
    SendCommandOf(nCommand);
}

void CardReadOper::SendCommandOf(uint8_t nCommand)
{
    switch (nCommand) {
    case kCmdSetPassword: SendSetPassword(); break;
    case kCmdIssueCard: SendIssueCard(); break;
    case kCmdIssueConfirm: SendIssueConfirm(); break;
    case kCmdLogoutCard: SendLogoutCard(); break;
    case kCmdLogoutConfirm: SendLogoutConfirm(); break;
    default: break;
    }
}

bool CardReadOper::RunCardCommand(QString* pError, const QString& strPassword, bool bLogout)
{
    const RequestScope scope(this);
    if (!scope.Entered()) {
        *pError = Text(kBusyKey);
        return false;
    }
    if (bLogout)
        m_bBusy = false;
    m_bActive = false;
    m_nReaderType = kIssuingReader;
    m_strPassword = strPassword.toUpper();
    pError->clear();
    if (!OpenIfNeeded()) {
        *pError = Text("HID ERROR");
        return false;
    }
    m_bStopped = false;
    const QString strWaiting = Text(kWaitingKey);

    // The reader takes the password first when it holds another one.
    if (m_strReaderPassword != m_strPassword && !m_strPassword.isEmpty()) {
        if (!IsReaderPassword(m_strPassword)) {
            *pError = Text(kBadPasswordKey);
            m_bStopped = true;
            return false;
        }
        Await(kCmdSetPassword);
        if (bLogout)
            SendLocked(kCmdSetPassword);
        else
            SendSetPassword();
        ReaderWait::Pause(kPasswordHoldMsec);
        RepeatUntilAnswered(kCmdSetPassword);
        AnswerWait();
        if (!m_strStatus.isEmpty()) {
            *pError = m_strStatus;
            m_bStopped = true;
            m_nAwaitedAnswer = 0;
            return false;
        }
    }

    const uint8_t nCommand = bLogout ? kCmdLogoutCard : kCmdIssueCard;
    const uint8_t nConfirm = bLogout ? kCmdLogoutConfirm : kCmdIssueConfirm;
    Await(nCommand);
    SendLocked(nCommand);
    ReaderWait::Pause(bLogout ? kLogoutHoldMsec : kIssueHoldMsec);
    RepeatUntilAnswered(nCommand);
    AnswerWait();

    if (m_strStatus.isEmpty()) {
        Await(nConfirm);
        SendCommandOf(nConfirm);
        ReaderWait::Pause(kSettleMsec);
        if (m_strStatus == strWaiting)
            SendCommandOf(nConfirm);
        AnswerWait();
    }
    m_bStopped = true;
    m_nAwaitedAnswer = 0;
    if (m_strStatus.isEmpty())
        return true;
    *pError = m_strStatus;
    return false;
}
