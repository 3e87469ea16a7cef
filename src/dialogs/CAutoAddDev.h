#pragma once

#include "ControllerRecords.h"
#include "DeviceRecords.h"
#include "PageDialog.h"

#include <QList>
#include <QString>
#include <QVariantList>

class MainWindowServices;

using SEARCHED_DEVICE = controllerlib::SearchedDevice;

// Searches the LAN for access controllers, lists every one that answers and is
// not registered yet, lets the operator change a found controller's network
// (through the main window's network dialog) and registers a chosen one.
//
// Answers arrive on the controller library's search thread; each is copied and
// handed to the GUI thread, where the found list lives, so the list and the
// main window's controller cache are only ever touched there.
class CAutoAddDev : public PageDialog
{
    Q_OBJECT

public:
    // The port a controller that does not tell its port listens on.
    static constexpr int kDefaultPort = 37777;

    CAutoAddDev(QWidget* pParent, MainWindowServices* pMain, PageHost* pHost = nullptr);
    ~CAutoAddDev() override;

    // The search's callback (library thread); pUser is the dialog.
    static void OnSearchDevice(const SEARCHED_DEVICE* pDevice, void* pUser);
    // An answer that passed the callback's filter (GUI thread).
    void OnSearchResult(const SEARCHED_DEVICE& device);

    // A found controller whose network the network dialog changed; matched by
    // its MAC, which the main window put into the record's search field.
    void ModifyAutoDev(DEVICE de, QString strDeviceOldIP);

    // The door type a found controller's model text tells.
    static int DoorTypeOfModel(const QString& strModel);

    bool IsSearching() const { return m_bSearching; }
    int FoundCount() const { return m_listFound.size(); }
    // How long AutoSearchDev keeps the dialog busy before it returns.
    void SetSearchBusyMs(int nMs) { m_nBusyMs = nMs; }

public slots:
    void AutoSearchDev();
    void StopSearchDev();
    void GetAutoSearchDlg();
    void AddDevice(QString strIP);
    void OnSearchDlgClickModifyIp(QString strIP, QString strSubnet, QString strGateway);
    void OnClickNext(QString str);
    // Leaves the search for the manual adding of a controller.
    void OnClickManualAdd();
    void OnBtnClickClose() override;

protected:
    void OnPageLoadedSteps() override;

private:
    QVariantList PageRow(int nNumber, const SEARCHED_DEVICE& device, const QString& strIP, const QString& strMask,
                         const QString& strGateway) const;

    MainWindowServices* m_pMain = nullptr;
    bool m_bSearching = false;
    bool m_bBusy = false;
    int m_nBusyMs = 2000;
    QList<SEARCHED_DEVICE> m_listFound;
    SEARCHED_DEVICE m_lastFound{};
};
