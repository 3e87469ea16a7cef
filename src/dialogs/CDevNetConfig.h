#pragma once

#include "ControllerRecords.h"
#include "DeviceRecords.h"
#include "PageDialog.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class ControllerCalls;
class DeviceOper;
class MainWindowServices;
class Prompts;

// A controller's address, subnet mask and gateway, the login password the
// client keeps for it and the password of its login account. Serves a
// registered controller (from the device list) and one the LAN search found.
// Holds no login between calls: each controller access logs in on an object of
// its own, does its work and logs out.
//
// The controller is called off the window's thread (ControllerCalls): an
// opening that must read the mask returns at once and fills the page when the
// controller answered; a change's controller work, the pause for its restart
// and the store of a registered controller run together on the call's thread,
// so a controller that changed is stored even when the dialog goes meanwhile.
// The window is handed the change, and the outcome said in one box, on its own
// thread. A registered controller is changed only while it is as the dialog
// read it (another client may store it too): checked before the controller
// is written, and again in the store, which takes what the change set alone
// (the address, mask and gateway; the password). A store the database
// refuses puts the controller back where it was (where it still can be
// reached), reaches no window, and leaves the dialog open with what the
// operator typed.
class CDevNetConfig : public PageDialog
{
    Q_OBJECT

public:
    CDevNetConfig(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr);
    ~CDevNetConfig() override;

    // Fills the dialog for the controller; reads mask and gateway from the
    // controller when the record has no mask (a read of a registered
    // controller that fails says so and closes the dialog). True: the dialog
    // is to be shown; false, said once, while a call of the dialog runs.
    bool OpenDevNetConfig(DEVICE device, bool bInDataBase);
    // Fills the dialog from the search record of a found controller, offering
    // nDeviceCode as its number; its login password is the record's, or the
    // default one where the record has none. True: the dialog is to be shown.
    bool OpenSearchedDevNetConfig(const controllerlib::SearchedDevice& record, int nDeviceCode);

    // How long a restarted controller is given before anyone logs in again.
    void SetRestartPauseMs(int nMs) { m_nRestartPauseMs = nMs; }
    // A call to the controller runs (an opening's read or a change).
    bool IsWorking() const;

public slots:
    // Positions: new IP, subnet mask, gateway, the login password as the
    // operator knows it, a new account password (empty: no change).
    void OnDevConfig(QVariantList qListDev);
    void OnBtnClickOK();
    void OnClickNext(QString str);

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    struct Change;

    // A logged-in controller object for the record (the login may have failed).
    static std::unique_ptr<DeviceOper> LoginTo(DEVICE device);
    // The call's thread: the controller's share of a change, then its store.
    static void RunChange(Change* pChange);
    // The call's thread: a controller that took a change the database then
    // refused is set back to the address and password it had; true when it
    // took all of that.
    static bool PutBack(const Change& change);
    void ChangeEnded(const Change& change);
    // The window reads the registered controller again (after another
    // client's store refused this one); the dialog goes on from it, the page
    // keeping what the operator typed.
    void TakeStoredAfterRefusal();
    // The opening's read goes on alone; nothing follows it.
    void AbandonReading();
    void Fill(const DEVICE& device, const QString& strMask, const QString& strGateway, bool bInDataBase);
    void ShowError(const char* pKey);
    void ShowOK(const char* pKey);
    void SendData();

    MainWindowServices* m_pMain = nullptr;
    Prompts* m_pPrompts = nullptr;
    ControllerCalls* m_pCalls = nullptr;
    int m_nRestartPauseMs = 1500;

    QString m_strCurIP;
    QString m_strSearchInfo;
    QString m_strSubnet;
    QString m_strGateway;
    QString m_strDeviceId;
    QString m_strCurPwd;
    bool m_bInDataBase = false;
    int m_nDeviceCode = 0;
    // The version of the registered controller the dialog read: a change is
    // written to the controller and stored only while it holds.
    qint64 m_nReadVersion = 0;
    // The running call is an opening's read.
    bool m_bReading = false;
};
