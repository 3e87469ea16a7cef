// The person dialog and the desk card reader: started as the card check asks,
// each card read goes into the page's card field and the reader goes on.

#include "CManualAddStaff.h"

#include "CDataBase.h"
#include "CardReadOper.h"
#include "Language.h"
#include "Prompts.h"

namespace {

QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

}  // namespace

CardReadOper* CManualAddStaff::CardReader()
{
    if (!m_pCardReader)
        m_pCardReader = CardReadOper::Instance();
    return m_pCardReader;
}

void CManualAddStaff::ConnectCardReader()
{
    if (m_bCardReaderConnected)
        return;
    connect(CardReader(), &CardReadOper::CardReaderOpereMessageSignals, this,
            &CManualAddStaff::CardReaderOpereMessageSlots, Qt::UniqueConnection);
    m_bCardReaderConnected = true;
}

void CManualAddStaff::StopCardReader()
{
    // The reader is shared: it is touched only when this dialog used it.
    if (!m_pCardReader && !m_bCardReaderConnected)
        return;
    CardReader()->StopRead(true);
    disconnect(CardReader(), &CardReadOper::CardReaderOpereMessageSignals, this,
               &CManualAddStaff::CardReaderOpereMessageSlots);
    m_bCardReaderConnected = false;
}

bool CManualAddStaff::AskConfirm(const QString& strText)
{
    return m_pPrompts->ShowMessage(this, Tr("confirm"), strText, 1) == 1;
}

void CManualAddStaff::StartReadCard()
{
    CardReadOper* pReader = CardReader();
    if (m_bCardFixed || pReader->IsOpen())
        return;
    CDataBase* pDb = CDataBase::GetInstance();
    const int nCheckType = pDb->GetCheckCardType();
    if (nCheckType == CardReadOper::kIssuingReader) {
        QString strStored;
        if (pReader->ReadReaderPassword(&strStored) && strStored != m_strCardPassword
            && AskConfirm(Tr("setting password is different from device password  ,Confirmed  update  device "
                             "password?")))
            pReader->WriteReaderPassword(m_strCardPassword);
    }
    pReader->mode = 1;
    pReader->nPsamCardSlot = pDb->GetPsamCardSlot();
    const QString strPassword = nCheckType == CardReadOper::kSmartCardReader ? m_strCardPassword : QString();
    pReader->StartRead(nCheckType, strPassword, true, true);
}

void CManualAddStaff::CardReaderOpereMessageSlots(CARDREADER_OPERATOR_MESSAGE_TYPE emMsgType, QString strMessage)
{
    switch (emMsgType) {
    case CARDREADER_MSG_CARD: {
        CardReadOper* pReader = CardReader();
        pReader->StopRead(false);
        InsertReadCard(strMessage);
        // Further cards are only reported: a card is issued once, at its first read.
        if (CDataBase::GetInstance()->GetCheckCardType() == CardReadOper::kSmartCardReader)
            pReader->StartRead(CardReadOper::kSmartCardReader, m_strCardPassword, false, false);
        else
            pReader->StartRead(1, QString(), false, false);
        break;
    }
    case CARDREADER_MSG_NOTICE:
    case CARDREADER_MSG_ERROR:
        ShowError(strMessage);
        break;
    }
}

void CManualAddStaff::InsertReadCard(QString strCard)
{
    ExcuteScript(QStringLiteral("InsertCard"), {strCard});
}
