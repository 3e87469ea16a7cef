#pragma once

#include "CardReaderMessage.h"
#include "DeviceRecords.h"
#include "DeviceTask.h"
#include "PageDialog.h"
#include "PersonRecords.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class CardReadOper;
struct DEPARTMENT;
class DeviceOperManager;
class FingerprintReader;
class MainWindowServices;
class Prompts;
class SoundPlayer;

// The person dialog: the operator creates one person or changes one, with
// personal data, department, validity, card, card passwords, status, photo and
// up to three fingerprints. The main window makes it once and opens it again
// for every person. Its work is split by concern:
//   CManualAddStaff.cpp              opening, the person map, departments, photo, closing
//   CManualAddStaff_save.cpp         turning the form into a person and storing it
//   CManualAddStaff_card.cpp         the desk card reader
//   CManualAddStaff_fingerprint.cpp  fingerprints on the USB device or a controller's reader
class CManualAddStaff : public PageDialog
{
    Q_OBJECT

public:
    CManualAddStaff(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr);
    ~CManualAddStaff() override;

    // The readers the dialog uses in place of the program's own (tests): the
    // desk card reader, the USB fingerprint device and the prompt player. A null
    // keeps the program's.
    void UseDevices(CardReadOper* pCardReader, std::unique_ptr<FingerprintReader> pFingerprint,
                    std::unique_ptr<SoundPlayer> pSound);

    // Resets the dialog for a new person and sends the default values to the page.
    void OpenAddStaff();
    // Loads the person as stored now (the window's cache and list take it)
    // and sends its values to the page; false when it is gone or was not
    // read, the operator told why and the dialog not opened.
    bool OpenModifyStaff(STAFF staff);

    // The fingerprint controller readers offered to the page (run by both openings).
    void RefreshFingerprintReaders();
    // Deletes the samples a USB enrolment left beside the executable.
    void ClearTempFingerImages();
    // Stores the samples of this opening under the person's id and renames the
    // stored images of a person whose id changed.
    void MoveFingerImages(QString strOldID, QString strNewID);

    // A new person's values before the operator changes them.
    static STAFF DefaultStaff();
    // The first n two-digit groups of a hexadecimal text, each followed by a blank.
    static QString FormatHexBytes(const QString& strText, int n);
    // The operator's text of a USB fingerprint device result.
    static QString FingerprintErrorText(int nResult);
    // The stored image of a person's fingerprint sample.
    static QString StoredFingerImage(const QString& strFolder, const QString& strPersonID, int nSlot, int nSample);
    // The folder of the stored fingerprint images.
    static QString FingerImageFolder();

    // What the dialog holds of the open person (for the window and tests).
    bool IsModify() const { return m_bModify != 0; }
    bool HasOpenPerson() const { return m_openPerson.has_value(); }
    bool IsCardFixed() const { return m_bCardFixed; }
    QString PhotoPath() const { return m_strPhotoPath; }
    QString CardPassword() const { return m_strCardPassword; }
    QString FingerprintTemplate(int nSlot) const;
    int FingerprintCount() const { return m_nFingerCount; }
    int NextFingerSlot() const { return m_nNextSlot; }
    QString CollectType() const { return m_strCollectType; }
    QString FingerprintReaderId() const { return m_strFingerReaderId; }

public slots:
    void OnBtnClickClose() override;
    void OnBtnClickContinueOK();
    void OnDepartmentManger();
    void SelectPersonPic();
    void OnClickNext(QString str);

    // Saving (CManualAddStaff_save.cpp).
    void OnAddStaff(QVariantList qListPerson);

    // The desk card reader (CManualAddStaff_card.cpp).
    void StartReadCard();
    void CardReaderOpereMessageSlots(CARDREADER_OPERATOR_MESSAGE_TYPE emMsgType, QString strMessage);
    void InsertReadCard(QString strCard);

    // Fingerprints (CManualAddStaff_fingerprint.cpp).
    void OnSetFingerPrintCollectType(QString CollectType, QString readID);
    void OnFingerPrintLoad();
    void StopReadFinger();
    void OnDeleteFingerPint(int nFingerIndex);
    void ORVOListenMessageSlot(QString strIP, ACCESS_CARDEVENT orvoMessage);
    void OpereMessageSlot(QString strIP, DEVICE_OPERATOR_MESSAGE_TYPE emMsgType, QString strMessage,
                          DEVICE_OPER_TASK_TYPE task);

protected:
    void OnPageLoadedSteps() override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;

private:
    // Opening (CManualAddStaff.cpp).
    void ResetForOpening();
    void RefreshDepartments(const QString& strChoice);
    void AddDepartmentRow(const DEPARTMENT& department);
    QVariantMap PersonMap(const STAFF& staff, bool bNew) const;
    void EmitToPage(const QString& strSignal, const QVariantList& args);
    void ShowError(const QString& strText);
    void ReleaseDevices();
    // Sets both stop flags and lets a running enrolment see them.
    void StopEnrolment();

    // Saving (CManualAddStaff_save.cpp).
    STAFF PersonFromList(const QVariantList& list) const;
    bool CheckPerson(STAFF& staff);
    bool IssueCardOnReader();
    bool StoreChangedPerson(STAFF& staff, const QVariantList& list, bool* pDownload);
    bool StoreNewPerson(STAFF& staff, const QVariantList& list);
    void CompleteSave(const STAFF& staff, bool bDownload);

    // The desk card reader (CManualAddStaff_card.cpp).
    CardReadOper* CardReader();
    void ConnectCardReader();
    void StopCardReader();
    bool AskConfirm(const QString& strText);

    // Fingerprints (CManualAddStaff_fingerprint.cpp).
    FingerprintReader* FingerDevice();
    void PrepareController();
    void StartControllerCapture();
    // Whether a message of the controller at strIP (nDeviceCode, -1 when the
    // message has none) comes from the controller of the chosen reader.
    bool FromCaptureController(const QString& strIP, int nDeviceCode);
    void ConnectDeviceManager();
    void DisconnectDeviceManager();
    void CaptureOnController();
    void EnrollOnUsbDevice();
    void StoreTemplate(const QString& strTemplate);
    void AdvanceNextSlot();
    void AddFingerPrintInfo(const QString& strPath, int nFinished, int nSlot);
    void PlaySound(const char* pKey);
    // Handles events for nMsec; false when the stop flag ended the wait.
    bool Pump(int nMsec);

    MainWindowServices* m_pMain = nullptr;
    Prompts* m_pPrompts = nullptr;

    int m_bModify = 0;
    std::optional<STAFF> m_openPerson;
    bool m_bCardFixed = false;
    // The photo the page shows, and the file the operator chose in this
    // opening (empty: the person keeps the photo it has).
    QString m_strPhotoPath;
    QString m_strChosenPhoto;
    bool m_bSaving = false;
    QString m_strDepartment;
    QString m_strOldPersonID;
    QString m_strCardPassword;
    QPointer<DeviceOperManager> m_pDeviceManager;
    QStringList m_readerIdParts;
    QString m_strFinger[3];
    int m_nNextSlot = 1;
    int m_nFingerCount = 0;
    int m_nCaptureCounter = 0;
    QDateTime m_lastControllerCapture;
    int m_nCaptureDoor = 0;
    int m_nCaptureReader = 0;
    QString m_strCollectType = QStringLiteral("1");
    QString m_strFingerReaderId = QStringLiteral("none");
    bool m_bStop = false;
    // A capture task went to the chosen controller and its fingerprint has not come.
    bool m_bCaptureRequested = false;
    QString m_strCarriedText;
    int m_nCarriedRightState = 2;

    QPointer<CardReadOper> m_pCardReader;
    bool m_bCardReaderConnected = false;
    std::unique_ptr<FingerprintReader> m_pFingerDevice;
    std::unique_ptr<SoundPlayer> m_pSound;
};
