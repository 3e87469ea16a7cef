#pragma once

#include "ControllerRecords.h"
#include "DeviceRecords.h"
#include "PageDialog.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class DeviceOper;
class MainWindowServices;
class Prompts;

// A controller's address, subnet mask and gateway, the login password the
// client keeps for it and the password of its login account. Serves a
// registered controller (from the device list) and one the LAN search found.
// Holds no login between calls: each controller access logs in on an object of
// its own, does its work and logs out.
class CDevNetConfig : public PageDialog
{
    Q_OBJECT

public:
    CDevNetConfig(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr);
    ~CDevNetConfig() override;

    // Fills the dialog for the controller; reads mask and gateway from the
    // controller when the record has no mask. True: the dialog is to be shown.
    bool OpenDevNetConfig(DEVICE device, bool bInDataBase);
    // Fills the dialog from the search record of a found controller, offering
    // nDeviceCode as its number; its login password is the record's, or the
    // default one where the record has none. True: the dialog is to be shown.
    bool OpenSearchedDevNetConfig(const controllerlib::SearchedDevice& record, int nDeviceCode);

    // How long a restarted controller is given before anyone logs in again.
    void SetRestartPauseMs(int nMs) { m_nRestartPauseMs = nMs; }

public slots:
    // Positions: new IP, subnet mask, gateway, the login password as the
    // operator knows it, a new account password (empty: no change).
    void OnDevConfig(QVariantList qListDev);
    void OnBtnClickOK();
    void OnClickNext(QString str);

private:
    // A logged-in controller object for the record (the login may have failed).
    std::unique_ptr<DeviceOper> LoginTo(DEVICE device);
    void ShowError(const char* pKey);
    void ShowOK(const char* pKey);
    void SendData();

    MainWindowServices* m_pMain = nullptr;
    Prompts* m_pPrompts = nullptr;
    int m_nRestartPauseMs = 1500;

    QString m_strCurIP;
    QString m_strSearchInfo;
    QString m_strSubnet;
    QString m_strGateway;
    QString m_strDeviceId;
    QString m_strCurPwd;
    bool m_bInDataBase = false;
    int m_nDeviceCode = 0;
};
