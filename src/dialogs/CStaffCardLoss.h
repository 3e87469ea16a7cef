#pragma once

#include "AccountRecords.h"
#include "CardReaderMessage.h"
#include "PageDialog.h"
#include "PersonRecords.h"

#include <QList>
#include <QMetaObject>

class CardReadOper;
class MainWindowServices;
class PageHost;
class Prompts;
class QTimer;

// A new card for a person who lost one, on the desk card reader. With a person
// (person mode) the old card is logged out first when cards are issued with a
// password (card-check type 2) and the operator has it at hand; without one
// (check-out mode) the card laid on the reader is looked up, logged out after a
// question, and its owner then gets a new card as in person mode. OK stores the
// new card and sends it to the controllers.
//
// The reader's messages are only queued where they arrive; a 10 ms timer
// handles them one at a time, since handling runs blocking reader requests and
// modal boxes.
class CStaffCardLoss : public PageDialog
{
    Q_OBJECT

public:
    // pReader replaces the program's card reader (tests).
    CStaffCardLoss(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr,
                   CardReadOper* pReader = nullptr);
    ~CStaffCardLoss() override;

    // Starts a new card for the person, or the check-out of a card (null).
    // The person is read as stored now (the window's cache and list take
    // it): false when it is gone or was not read, the operator told why and
    // the dialog not opened.
    bool OpenForPerson(const STAFF* pPerson);

    QString NewCard() const { return m_strNewCard; }
    QString HandledCard() const { return m_strHandledCard; }
    QString CardPassword() const { return m_strCardPassword; }

public slots:
    void OnClickNext(QString str);
    void OnBtnClickClose() override;
    void OnBtnClickOK(QString strCard);
    void CardReaderOpereMessageSlots(CARDREADER_OPERATOR_MESSAGE_TYPE emMsgType, QString strMessage);
    void OnTimerOpereMessage(CARDREADER_OPERATOR_MESSAGE_TYPE emMsgType, QString strMessage, bool& bClose);

private slots:
    void OnSolveTimerDo();

private:
    CardReadOper* Reader();
    int Confirm(const QString& strText);
    void ShowError(const QString& strText);
    void SendReadCardType();
    void SetStaffNameAndCard(const QString& strName, const QString& strCard);
    void InsertReadCard(const QString& strCard);
    void ShowPerson();
    void ConnectReader();
    void DisconnectReader();
    void RestartReader();
    // Logs the card on the reader out with strPassword; when the reader names
    // the card password as wrong the operator is asked for it, as long as it
    // takes. False (bClose set) when the card stays logged in.
    bool LogoutCard(const QString& strPassword, bool& bClose);
    void CardInCheckOut(const QString& strCard, bool& bClose);
    void CardForPerson(const QString& strCard, bool& bClose);
    // Stops the reader and the queue and closes the dialog.
    void Finish();

    MainWindowServices* m_pMain = nullptr;
    Prompts* m_pPrompts = nullptr;
    CardReadOper* m_pReader = nullptr;
    QMetaObject::Connection m_readerConnection;

    // The person (a copy of the cached record) and whether there is one.
    STAFF m_person;
    bool m_bHavePerson = false;
    int m_nCheckOut = 0;
    QList<STRING_PAIR> m_queue;
    QString m_strNewCard;
    QString m_strHandledCard;
    // The card of the person's list read on the reader as the card handed in
    // (the old card, or the card checked out); the new card takes its place
    // alone. Empty when none was read: the new card replaces the card number.
    QString m_strReturnedCard;
    QString m_strLastCard;
    int m_nLogoutAnswer = -1;
    int m_nCheckCardType = 0;
    QString m_strCardPassword;
    // The password the new card is issued with: empty (the reader's own)
    // until the operator typed one after the card refused it.
    QString m_strIssuePassword;
    QTimer* m_pTimer = nullptr;
    bool m_bHandling = false;
};
