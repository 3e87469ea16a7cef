/*
 * Runs the replacement of a lost card from the first reader message to the stored and downloaded
 * record. OpenForPerson sets the mode and starts the reader; its messages go into m_queue, and the
 * timer passes them to OnTimerOpereMessage, which sends cards to CardInCheckOut or CardForPerson.
 * Both steer by m_strHandledCard: while it is empty an old card may still have to be dealt with,
 * afterwards a different card is offered to the page as the new one. A handled message ends in
 * RestartReader, or in closing when bClose is set. The page's OK issues the card where the reader
 * does so, stores it, and finishes.
 */
#include "CStaffCardLoss.h"

#include "CDataBase.h"
#include "Helpers.h"
#include "CORVOMessageBox.h"
#include "CardReadOper.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "PersonToOpen.h"
#include "Prompts.h"

#include <QPointer>
#include <QTimer>

namespace {

// One message at most is handled per tick, so a backlog of five takes at least 50 ms.
constexpr int kQueueMsec = 10;

PageDialog::Frame CardLossFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("StaffCardLoss.html");
    frame.dialogSize = QSize(352, 306);
    frame.viewSize = QSize(352, 306);
    frame.flags = Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                  | Qt::WindowCloseButtonHint;
    return frame;
}

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

// The page's calls are deferred, so the dialog may be gone by the time one runs; the QPointer is
// then null and the call is dropped.
class CardLossBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit CardLossBridge(CStaffCardLoss* pDialog) : PageBridge(pDialog), m_pLoss(pDialog) {}

public slots:
    void OnClickNext(QString) {}
    void OnBtnClickOK(QString strCard)
    {
        DeferPageCall(this, [this, strCard] {
            if (m_pLoss)
                m_pLoss->OnBtnClickOK(strCard);
        });
    }

private:
    QPointer<CStaffCardLoss> m_pLoss;
};

}  // namespace

// A null pPrompts falls back to the standard prompts. The timer is only prepared here; it runs
// from OpenForPerson to Finish.
CStaffCardLoss::CStaffCardLoss(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost,
                               CardReadOper* pReader)
    : PageDialog(pParent, CardLossFrame(), pHost),
      m_pMain(pMain),
      m_pPrompts(pPrompts ? pPrompts : Prompts::Standard()),
      m_pReader(pReader)
{
    setBridge(new CardLossBridge(this));
    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(kQueueMsec);
    connect(m_pTimer, &QTimer::timeout, this, &CStaffCardLoss::OnSolveTimerDo);
}

CStaffCardLoss::~CStaffCardLoss()
{
    // Done before the members are destroyed: a message arriving later would append to a queue that
    // no longer exists.
    DisconnectReader();
}

CardReadOper* CStaffCardLoss::Reader()
{
    // A reader passed to the constructor wins; otherwise the shared one is fetched at the first
    // use.
    if (!m_pReader)
        m_pReader = CardReadOper::Instance();
    return m_pReader;
}

// --- Opening and closing ------------------------------------------------------------

bool CStaffCardLoss::OpenForPerson(const STAFF* pPerson)
{
    // The person as stored now, not as the window's list last read it: the
    // new card is stored only while the person is still as read here.
    STAFF person;
    // Read before any member changes, so a refusal leaves the dialog's state untouched. Without a
    // person, the default STAFF is what gets stored in m_person below.
    if (pPerson) {
        if (const QString strRefusal = ReadPersonToOpen(m_pMain, *pPerson, &person); !strRefusal.isEmpty()) {
            ShowError(strRefusal);
            return false;
        }
    }
    CDataBase* pDb = CDataBase::GetInstance();
    m_queue.clear();
    m_bHavePerson = pPerson != nullptr;
    m_person = person;
    m_strLastCard.clear();
    m_nLogoutAnswer = -1;
    m_nCheckCardType = pDb->GetCheckCardType();
    m_strCardPassword = pDb->GetCheckCardPassword();
    m_strIssuePassword.clear();
    SendReadCardType();
    m_strHandledCard.clear();
    m_strReturnedCard.clear();

    if (m_bHavePerson) {
        // What m_strHandledCard holds after this block decides the first step of CardForPerson:
        // left empty, the person's old card must be laid on the reader first; set to the person's
        // number, the next different card already counts as the new one.
        m_nCheckOut = 0;
        // Without the old card at hand it cannot be logged out: the person's
        // card counts as dealt with.
        if (m_nCheckCardType != CardReadOper::kIssuingReader
            || m_person.CARD_NUMBER.isEmpty()
            || Confirm(Tr("Confirmed logout the old card?")) != MESSAGEBOX_RESULT_OK)
            m_strHandledCard = m_person.CARD_NUMBER;
    } else {
        m_nCheckOut = 1;
    }
    ShowPerson();

    ConnectReader();
    CardReadOper* pReader = Reader();
    pReader->mode = 1;
    // The reader's own password is compared with the one in the settings and overwritten only
    // after the operator agrees. When it cannot be read, no question is asked.
    if (m_nCheckCardType == CardReadOper::kIssuingReader) {
        QString strReaderPwd;
        if (pReader->ReadReaderPassword(&strReaderPwd) && strReaderPwd != m_strCardPassword
            && Confirm(Tr("setting password is different from device password  ,Confirmed  update  device password?"))
                   == MESSAGEBOX_RESULT_OK)
            pReader->WriteReaderPassword(m_strCardPassword);
    }
    m_pTimer->start();
    // OnSolveTimerDo ignores its ticks while this flag is set, so an opening has to start with it
    // clear.
    m_bHandling = false;

    pReader->nPsamCardSlot = pDb->GetPsamCardSlot();
    const bool bCpuCard = m_nCheckCardType == CardReadOper::kSmartCardReader;
    pReader->StartRead(m_nCheckCardType, bCpuCard ? m_strCardPassword : QString(), true, true);
    return true;
}

void CStaffCardLoss::OnClickNext(QString) {}

void CStaffCardLoss::OnBtnClickClose()
{
    // Disconnected first, so that nothing the reader still sends while it is being stopped gets
    // queued.
    DisconnectReader();
    Finish();
}

// The common end of closing and OK. It resets m_person, so a caller must have used the person's
// data before calling it.
void CStaffCardLoss::Finish()
{
    Reader()->StopRead(true);
    m_pTimer->stop();
    m_queue.clear();
    m_bHavePerson = false;
    m_person = STAFF();
    close();
}

void CStaffCardLoss::ConnectReader()
{
    // A second connection would queue each message twice. The connection is direct: the slot runs
    // inside the reader's emit, which is why it only appends.
    if (!m_readerConnection)
        m_readerConnection = connect(Reader(), &CardReadOper::CardReaderOpereMessageSignals, this,
                                     &CStaffCardLoss::CardReaderOpereMessageSlots, Qt::DirectConnection);
}

void CStaffCardLoss::DisconnectReader()
{
    disconnect(m_readerConnection);
    // An empty handle is what lets ConnectReader connect again.
    m_readerConnection = {};
}

void CStaffCardLoss::RestartReader()
{
    CardReadOper* pReader = Reader();
    pReader->mode = 1;
    pReader->StartRead(m_nCheckCardType, m_strCardPassword, false, false);
}

// --- Page and boxes ----------------------------------------------------------------

int CStaffCardLoss::Confirm(const QString& strText)
{
    return m_pPrompts->ShowMessage(this, Tr("confirm"), strText, MESSAGEBOX_QUERY);
}

void CStaffCardLoss::ShowError(const QString& strText)
{
    m_pPrompts->ShowMessage(this, Tr("error"), strText, MESSAGEBOX_ALARM);
}

void CStaffCardLoss::SendReadCardType()
{
    ExcuteScript(QStringLiteral("SetReadCardType"), {m_nCheckCardType});
}

void CStaffCardLoss::SetStaffNameAndCard(const QString& strName, const QString& strCard)
{
    ExcuteScript(QStringLiteral("SetStaffNameAndCard"), {strName, strCard});
}

void CStaffCardLoss::InsertReadCard(const QString& strCard)
{
    m_strNewCard = strCard;
    ExcuteScript(QStringLiteral("InsertReadCard"), {strCard});
}

void CStaffCardLoss::ShowPerson()
{
    host()->emitRow(QStringLiteral("ClearInfoToList"), {});
    m_strNewCard.clear();
    if (m_bHavePerson)
        SetStaffNameAndCard(m_person.OWNER_Name, m_person.CARD_NUMBER);
    else
        SetStaffNameAndCard(QString(), QString());
}

// --- The reader's messages ------------------------------------------------------------

void CStaffCardLoss::CardReaderOpereMessageSlots(CARDREADER_OPERATOR_MESSAGE_TYPE emMsgType, QString strMessage)
{
    // The type travels as the text of its enum value: a type with value 2 is queued as "2" and
    // turned back into the enum in OnSolveTimerDo.
    m_queue.append({QString::number(int(emMsgType)), strMessage});
}

void CStaffCardLoss::OnSolveTimerDo()
{
    // A box opened during handling runs its own event loop, in which this timer keeps firing;
    // without the flag the same first message would be handled again inside itself.
    if (m_bHandling || m_queue.isEmpty())
        return;
    m_bHandling = true;
    const STRING_PAIR message = m_queue.first();
    bool bClose = false;
    OnTimerOpereMessage(CARDREADER_OPERATOR_MESSAGE_TYPE(message.first.toUInt()), message.second, bClose);
    if (bClose) {
        m_queue.clear();
        m_bHandling = false;
        OnBtnClickClose();
        return;
    }
    // The message stays at the head while it is handled. The queue may have been cleared
    // meanwhile, by Finish for instance, hence the test before removing.
    if (!m_queue.isEmpty())
        m_queue.removeFirst();
    m_bHandling = false;
}

void CStaffCardLoss::OnTimerOpereMessage(CARDREADER_OPERATOR_MESSAGE_TYPE emMsgType, QString strMessage, bool& bClose)
{
    if (emMsgType != CARDREADER_MSG_CARD) {
        ShowError(strMessage);
        // The reason is recognised by its translated text, so the reader must build it from the
        // same key. If the operator gives no password, the one in use stays.
        if (strMessage == Tr("Please set the right password!")) {
            QString strPassword;
            if (m_pPrompts->AskCardPassword(&strPassword))
                m_strCardPassword = strPassword;
            m_strHandledCard.clear();
        }
        RestartReader();
        return;
    }
    if (m_nCheckOut == 1)
        CardInCheckOut(strMessage, bClose);
    else
        CardForPerson(strMessage, bClose);
}

void CStaffCardLoss::CardInCheckOut(const QString& strCard, bool& bClose)
{
    // The checked-out card is dealt with: another card is shown as the new one, and the old card
    // still lying on the reader is ignored.
    if (!m_strHandledCard.isEmpty()) {
        if (strCard != m_strHandledCard)
            InsertReadCard(strCard);
        RestartReader();
        return;
    }
    const STAFF* pOwner = m_pMain->FindStaff(QString(), QString(), strCard);
    // The owner as stored now, read once per owner found (the reader repeats
    // a card while it lies there): one gone since, or holding the card no
    // longer, owns nothing. A read that fails leaves the window's copy, which
    // the store checks all the same.
    if (!pOwner) {
        m_bHavePerson = false;
        m_person = STAFF();
    } else if (!m_bHavePerson || m_person.OWNER_CODE != pOwner->OWNER_CODE) {
        m_person = *pOwner;
        STAFF stored;
        switch (m_pMain->ReloadStaffRecord(m_person.OWNER_CODE, &stored, nullptr)) {
        case MainWindowServices::StaffRead::Read:
            m_person = stored;
            break;
        case MainWindowServices::StaffRead::Gone:
            m_person = STAFF();
            break;
        case MainWindowServices::StaffRead::NotRead:
            break;
        }
        m_bHavePerson = CardsHoldKey(m_person.CARD_NUMBER, CardNumberKey(strCard));
        if (!m_bHavePerson)
            m_person = STAFF();
    }
    SetStaffNameAndCard(m_person.OWNER_Name, strCard);
    // The question is put once per card laid down, and the answer is kept for its repeats. If card
    // A is refused, further readings of A find m_strLastCard equal and the kept answer; laying
    // down B asks again.
    if (strCard != m_strLastCard) {
        if (m_nCheckCardType == CardReadOper::kIssuingReader) {
            m_nLogoutAnswer =
                Confirm(Tr("Confirmed logout the card") + m_person.OWNER_Name + "(" + strCard + ") ?");
        } else {
            // Other readers log nothing out, so a card with an owner counts as handled at once.
            // One without an owner leaves m_strHandledCard empty, and the next card is looked up
            // in turn.
            if (m_bHavePerson) {
                m_strHandledCard = strCard;
                m_strReturnedCard = strCard;
            }
            m_nLogoutAnswer = 0;
        }
    }
    m_strLastCard = strCard;
    if (m_nLogoutAnswer == MESSAGEBOX_RESULT_OK) {
        if (m_nCheckCardType == CardReadOper::kIssuingReader) {
            m_strCardPassword = CDataBase::GetInstance()->GetCheckCardPassword();
            // Only a failure that set bClose stops here; one without a reason goes on as if the
            // card were logged out.
            if (!LogoutCard(m_strCardPassword, bClose) && bClose)
                return;
        }
        m_strHandledCard = strCard;
        if (m_bHavePerson)
            m_strReturnedCard = strCard;
    }
    RestartReader();
}

void CStaffCardLoss::CardForPerson(const QString& strCard, bool& bClose)
{
    // First stage: the person has a card and it has not been handed in yet.
    if (m_strHandledCard.isEmpty() && !m_person.CARD_NUMBER.isEmpty()) {
        // The reader and the database may spell one card differently; any
        // card of the person's list is the old card.
        if (!CardsHoldKey(m_person.CARD_NUMBER, CardNumberKey(strCard))) {
            // The reader repeats a card while it lies there; the operator is told about a wrong
            // one only once.
            if (strCard != m_strLastCard)
                ShowError(Tr("old card is not right!"));
            m_strLastCard = strCard;
        } else {
            m_strCardPassword = CDataBase::GetInstance()->GetCheckCardPassword();
            // First with the password the reader holds.
            if (!LogoutCard(QString(), bClose) && bClose)
                return;
            m_strHandledCard = strCard;
            m_strReturnedCard = strCard;
        }
        RestartReader();
        return;
    }
    // Remembering the new card as handled keeps its repeats from being sent to the page again.
    if (strCard != m_strHandledCard) {
        InsertReadCard(strCard);
        m_strHandledCard = strCard;
    }
    RestartReader();
}

bool CStaffCardLoss::LogoutCard(const QString& strPassword, bool& bClose)
{
    QString strError;
    if (Reader()->LogoutCard(&strError, strPassword))
        return true;
    // A failure without a reason leaves the card as it is and goes on.
    if (strError.isEmpty())
        return false;
    // Ends when the card is logged out, when the error is not about the password, or when the
    // operator gives none; the last two set bClose.
    for (;;) {
        ShowError(strError);
        QString strAnswer;
        if (strError != Tr("Please set the right password!") || !m_pPrompts->AskCardPassword(&strAnswer)) {
            bClose = true;
            return false;
        }
        m_strCardPassword = strAnswer;
        strError.clear();
        if (Reader()->LogoutCard(&strError, m_strCardPassword))
            return true;
    }
}

// --- Storing the new card ----------------------------------------------------------

void CStaffCardLoss::OnBtnClickOK(QString strCard)
{
    // No new reader message may come in while the card is issued and stored. A path below that
    // keeps the dialog open must therefore connect and restart the reader itself.
    DisconnectReader();
    if (!m_bHavePerson) {
        Finish();
        return;
    }
    m_strNewCard = strCard;
    // A card the person holds already, alone or in its list, changes nothing.
    const QString strNewKey = CardNumberKey(m_strNewCard);
    // Two empty numbers are equal too: OK without a card, for a person who has none, just closes.
    if (strNewKey == CardNumberKey(m_person.CARD_NUMBER) || CardsHoldKey(m_person.CARD_NUMBER, strNewKey)) {
        Finish();
        return;
    }
    CardReadOper* pReader = Reader();
    if (m_nCheckCardType == CardReadOper::kIssuingReader && !m_strNewCard.isEmpty()) {
        QString strError;
        // The reader's own password, until the operator typed the card's.
        if (!pReader->IssueCard(&strError, m_strIssuePassword) && !strError.isEmpty()) {
            ShowError(strError);
            if (strError == Tr("Please set the right password!")) {
                QString strAnswer;
                m_pPrompts->AskCardPassword(&strAnswer);
                m_strCardPassword = strAnswer;
                m_strIssuePassword = strAnswer;
                m_strHandledCard.clear();
            }
            ConnectReader();
            RestartReader();
            return;
        }
    }
    pReader->StopRead(true);

    STAFF changed = m_person;
    // The card list as it was before the change goes along in strSpare to ModifyStaffRecord; it is
    // not among the fields stored in the database below.
    changed.strSpare = changed.CARD_NUMBER;
    QString strNewCard;
    QString strRefusal;
    if (!NormaliseCardNumber(m_strNewCard, strNewCard))
        strRefusal = CardNumberRefusal(m_strNewCard);
    else
        changed.CARD_NUMBER = ReplaceCardInList(changed.CARD_NUMBER, CardNumberKey(m_strReturnedCard), strNewCard);
    // The checks run in order and the first refusal skips the rest, including the store.
    if (strRefusal.isEmpty())
        strRefusal = m_pMain->StaffRecordRefusal(changed, false, QString());
    // The database first, then the cache: a card the database refuses leaves
    // the person as it was everywhere. The card list alone is stored, and
    // only while the person is as this dialog read it: another client may
    // have given it a card meanwhile, which the list made from the person as
    // read here would drop. Then the window shows the person as stored now.
    CDataBase* pDb = CDataBase::GetInstance();
    StaffFields fields;
    fields.CARD_NUMBER = changed.CARD_NUMBER;
    bool bOvertaken = false;
    if (strRefusal.isEmpty()
        && !pDb->StoreReadStaffFields(m_person.OWNER_CODE, m_person.nRowVersion,
                                      m_person.OWNER_Name + "(" + m_person.OWNER_CODE + ")", fields, &bOvertaken)) {
        // The error text is taken before the reload, which may itself use the database. An
        // overtaken store shows its text without the database error prefix.
        strRefusal = bOvertaken ? pDb->GetLastError() : Tr("DB OPERATOR error:") + pDb->GetLastError();
        if (bOvertaken)
            m_pMain->ReloadStaffRecord(m_person.OWNER_CODE, nullptr, nullptr);
    }
    // m_person has not been changed yet, so the operator can lay down another card and press OK
    // again.
    if (!strRefusal.isEmpty()) {
        ShowError(strRefusal);
        ConnectReader();
        RestartReader();
        return;
    }
    m_pMain->ModifyStaffRecord(changed, QString());
    m_person = changed;
    // Stopped before the download starts, so that no message still queued is handled once the card
    // is stored.
    m_pTimer->stop();
    m_pMain->StartDownloadStaff(changed.OWNER_CODE);
    Finish();
}

#include "CStaffCardLoss.moc"
