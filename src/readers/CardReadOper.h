#pragma once

#include "CardReaderMessage.h"
#include "FrameReceiver.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class HidAccess;
class QTimer;
class SmartCardAccess;

// The desk card reader, shared by every dialog that reads or issues cards. Two
// kinds of reader stand behind it: the USB-HID card reader and issuer (every
// card-check type but 3) and, for type 3, a contact smart-card reader with a
// PSAM that derives the CPU card's number.
//
// While reading, a 100 ms poll on the GUI thread takes the reader's answers and
// reports each new card number and each error through
// CardReaderOpereMessageSignals. Dialogs connect to the signal while they use the
// reader and disconnect when done. The blocking requests (reader password, issue
// and log out a card) keep events running while they wait, so the poll parses
// their answers; during a request nothing is reported.
class CardReadOper : public QObject
{
    Q_OBJECT

public:
    // The card-check type that means the smart-card reader, and the one that
    // issues every new card before reporting it.
    static constexpr int kSmartCardReader = 3;
    static constexpr int kIssuingReader = 2;

    // The one reader of the program, made on first use over the machine's HID
    // devices and PC/SC. It lives until the process ends.
    static CardReadOper* Instance();
    static void DestroyInstance();

    CardReadOper(std::unique_ptr<HidAccess> pHid, std::unique_ptr<SmartCardAccess> pSmartCard,
                 QObject* pParent = nullptr);
    ~CardReadOper() override;

    // Starts (or restarts) reading cards. The password is the card password of
    // this start (for type 3 the CPU-card key). With bReopen, or when the reader is
    // not open, it is searched and opened first; a failure is reported through the
    // signal when bReportErrors is set.
    bool StartRead(int nReaderType, const QString& strPassword, bool bReopen, bool bReportErrors);
    // Stops reading; with bClose also closes the reader.
    void StopRead(bool bClose);
    bool IsOpen() const;

    // The password the HID reader holds.
    bool ReadReaderPassword(QString* pOut);
    // Stores a password (16 hexadecimal digits) in the HID reader.
    bool WriteReaderPassword(const QString& strPassword);
    // Issues the card lying on the HID reader with the password; an empty password
    // uses the one the reader holds. On failure *pError says why.
    bool IssueCard(QString* pError, const QString& strPassword);
    // Logs the card lying on the HID reader out, as IssueCard.
    bool LogoutCard(QString* pError, const QString& strPassword);
    // One of the four requests above is waiting for its answer. A request
    // asked for meanwhile (from the events the wait runs) is refused at once:
    // false, and IssueCard and LogoutCard say the reader is busy.
    bool IsRequestRunning() const;

    // Card operation mode; 1 is the only one in use.
    int mode = 1;
    // The PSAM module (0 to 3) of the smart-card reader, set before StartRead.
    int nPsamCardSlot = 0;

signals:
    void CardReaderOpereMessageSignals(CARDREADER_OPERATOR_MESSAGE_TYPE emMsgType, QString strMessage);

private slots:
    void OnTimerDo();
    void OnReceiveTimerDo();
    // A HID device came or went.
    void OnDevicesChanged();

private:
    static QString Text(const char* pKey);
    void Report(CARDREADER_OPERATOR_MESSAGE_TYPE emType, const QString& strText);

    // Searching, opening and closing (CardReadOper.cpp).
    void FindDevices();
    void FindHidReader();
    void OpenReader();
    void CloseReader();
    void CloseHid();
    bool OpenIfNeeded();
    bool ReadResponse();
    void ActOnAnswer();

    // The HID reader's frames (card_frames.cpp).
    // The card-type bytes of the read request; every open starts with A.
    static constexpr uint8_t kCardTypeA = 4;
    static constexpr uint8_t kCardTypeB = 0;
    static constexpr uint8_t kCardTypeC = 3;
    bool ParseResponse();
    void SendReadRequest();
    void SendNotify(int nValue, bool bWait);
    bool SendFrame(const uint8_t* pFrame, int nLength);
    void SendCommand(uint8_t nCommand, const uint8_t* pPayload, int nPayloadLength);
    void SendSetPassword();
    void SendReadPassword();
    void SendIssueCard();
    void SendIssueConfirm();
    void SendLogoutCard();
    void SendLogoutConfirm();
    void NextCardType();

    // The blocking requests (card_requests.cpp).
    // The HID reader's password: 16 hexadecimal digits (8 bytes).
    static constexpr int kReaderPasswordDigits = 16;
    static bool IsReaderPassword(const QString& strPassword);
    void Await(uint8_t nAnswer);
    bool IsAwaiting() const;
    void AnswerWait();
    bool RunCardCommand(QString* pError, const QString& strPassword, bool bLogout);
    void RepeatUntilAnswered(uint8_t nCommand);
    void SendCommandOf(uint8_t nCommand);
    void SendLocked(uint8_t nCommand);
    // Marks a blocking request running for its lifetime; one made while
    // another runs is not Entered and changes nothing.
    class RequestScope
    {
    public:
        explicit RequestScope(CardReadOper* pReader);
        ~RequestScope();
        RequestScope(const RequestScope&) = delete;
        RequestScope& operator=(const RequestScope&) = delete;
        bool Entered() const { return m_bEntered; }

    private:
        CardReadOper* m_pReader;
        bool m_bEntered = false;
    };

    // The CPU card and its PSAM (cpu_card.cpp).
    void FindSmartCard();
    void ReadSmartCard();
    void DropSmartCard();
    int ResetPsam();
    bool SendApdu(const QByteArray& command, QByteArray* pAnswer, int nSlot);
    static QString ApduErrorText(int nCode);
    bool SelectCardFiles();
    bool AuthenticateCard(int nKeyFlag);
    void WriteCardId(const QString& strSerial);
    static QString PaddedCardPassword(const QString& strPassword);

    std::unique_ptr<HidAccess> m_pHid;
    std::unique_ptr<SmartCardAccess> m_pSmartCard;

    int m_nReaderType = 0;
    QString m_strPassword;
    // Empty after a successful step, the waiting text while a request waits,
    // otherwise the last error.
    QString m_strStatus;
    // The command of the last request sent, replaced by the code of the last answer.
    uint8_t m_nAnswerCode = 0;
    // The answer a blocking request waits for; answers to other commands (repeats
    // of an earlier step) do not end its wait.
    uint8_t m_nAwaitedAnswer = 0;
    int m_nCardFamily = 0;
    uint8_t m_nCardType = 0;
    QString m_strCurrentCard;
    QString m_strLastReported;
    QString m_strReaderPassword;

    QByteArray m_inputReport;
    QByteArray m_outputReport;
    int m_nInputLength = 0;
    int m_nOutputLength = 0;
    int m_nFeatureLength = 0;
    bool m_bOpen = false;
    QMutex m_sendLock;
    bool m_bRequestRunning = false;
    bool m_bActive = false;
    bool m_bBusy = false;
    FrameReceiver m_receiver;
    int m_nHidIndex = -2;
    QTimer* m_pPollTimer = nullptr;
    QTimer* m_pReceiveTimer = nullptr;
    bool m_bStopped = false;
    QStringList m_readerNames;

    int m_nSmartCardHandle = 0;
    bool m_bSmartCardOpen = false;
    bool m_bSmartCardReady = false;
};
