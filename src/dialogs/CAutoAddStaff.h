#pragma once

#include "CardReaderMessage.h"
#include "DeviceRecords.h"
#include "PageDialog.h"

#include <QMetaObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CardReadOper;
class DeviceOperManager;
class MainWindowServices;
class PageHost;
class Prompts;
class QTimer;

// Many persons at once, one per card, all in one department: from a range of
// card numbers (with an optional scheme of person ids), from cards laid on the
// desk reader, or from cards swiped at a chosen door. Each person starts with
// the same defaults; the main window checks, caches and lists it, the database
// stores it. No rights are granted here.
class CAutoAddStaff : public PageDialog
{
    Q_OBJECT

public:
    // The most cards one range may hold.
    static constexpr int kMaxRange = 600;

    // pReader and pManager replace the program's card reader and controller
    // manager (tests).
    CAutoAddStaff(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr,
                  CardReadOper* pReader = nullptr, DeviceOperManager* pManager = nullptr);
    ~CAutoAddStaff() override;

    // Prepares the dialog before each showing.
    void OpenAutoAddStaff();

    QStringList CardList() const { return m_cards; }
    // Whether persons are being created (a person a turn of the event loop).
    bool IsCreating() const { return m_pRun != nullptr; }

public slots:
    void OnClickNext(QString str);
    void OnBtnClickClose() override;
    void OnBtnClickOK(int nType, bool bShow);
    void OnBtnDeptManagerClick(int nType, bool bShow);
    // bShow true: the tab is left (its reading stops); false: the tab is shown.
    void OnBtnTabChangeClick(int nType, bool bShow, QString strDoorID = QString());
    // nAddType 1: from the desk reader, 2: swiped at the door.
    void InsertReadCard(QString strCard, int nAddType);
    void DeleteCard(QString strCard);
    void AddPersons(QString strStartCardID, QString strEnCardid, int nStartPersonNo,
                    QString strPersonAffix = QString(), int nPersonIDLength = 0);
    // "door|controller".
    void DoorSelected(QString strValue);
    void DeptSelected(QString strValue);
    void ProcessCancel();

private slots:
    void CardReaderOpereMessageSlots(CARDREADER_OPERATOR_MESSAGE_TYPE emMsgType, QString strMessage);
    void ORVOListenMessageSlot(QString strIP, ACCESS_CARDEVENT orvoMessage);

private:
    CardReadOper* Reader();
    DeviceOperManager* Manager();
    void FillDepartments();
    void FillDoors();
    void ShowError(const QString& strText);
    // Builds the entries of a range; false (the operator told why) when refused.
    bool BuildRange(const QString& strStart, const QString& strEnd, int nStartPersonNo, QString strAffix,
                    int nPersonIDLength);
    // Creates a person per entry of m_cards, one a turn of the event loop;
    // then the cache takes those stored (or, when it changed meanwhile, is
    // read again from the database), and after runs when none was refused (a
    // refusal leaves the dialog open, the refused named). What was stored is
    // never deleted again. False (said) while a run is under way.
    struct PersonRun;
    bool CreatePersons(std::function<void()> after);
    void CreateNextPerson();
    void FinishPersons();
    void ShowProgress(int nTotal, int nDone);
    void Disconnect();

    MainWindowServices* m_pMain = nullptr;
    Prompts* m_pPrompts = nullptr;
    CardReadOper* m_pReader = nullptr;
    DeviceOperManager* m_pManager = nullptr;
    QMetaObject::Connection m_readerConnection;
    QMetaObject::Connection m_listenConnection;
    QMetaObject::Connection m_hintConnection;

    // One entry per person: a card, or a card, "|" and a person id.
    QStringList m_cards;
    int m_nLastTabType = 0;
    bool m_bLastTabShow = false;
    QString m_strCardPassword;
    // The chosen door (controller code, door number); -1 when none.
    int m_nDeviceCode = -1;
    int m_nDoorCode = -1;
    QString m_strDepartment;
    // The department the department dialog picked last, chosen on the page.
    QString m_strPickedDepartment;
    std::vector<DEVICE>* m_pDevices = nullptr;
    bool m_bListening = false;
    int m_nCheckType = 0;
    bool m_bCancel = false;
    std::unique_ptr<PersonRun> m_pRun;
    QTimer* m_pRunTimer = nullptr;
};
