// OrvoClient: the openers of the controller settings dialogs (network and
// password, door parameters and clock) and of the LAN search, and the search's
// share of a found controller whose network was changed.

#include "OrvoClient.h"

#include "CAutoAddDev.h"
#include "CDevDoorParameter.h"
#include "CDevNetConfig.h"

void OrvoClient::OnAddAuto()
{
    if (!m_pAutoAddDevDlg)
        m_pAutoAddDevDlg = new CAutoAddDev(this, this, MakePageHost());
    m_pAutoAddDevDlg->show();
    m_pAutoAddDevDlg->AutoSearchDev();
    OnSeOperShow();
}

void OrvoClient::ModifySearchedDevice(DEVICE device, QString strDeviceOldIP)
{
    if (m_pAutoAddDevDlg)
        m_pAutoAddDevDlg->ModifyAutoDev(device, strDeviceOldIP);
}

void OrvoClient::OnClickModifyIp(QString strid)
{
    const int nDeviceId = strid.toInt();
    if (RefusedWhileDeleting(nDeviceId))
        return;
    for (const DEVICE& device : m_vecDevice) {
        if (device.DEVICE_CODE == nDeviceId) {
            OpenDevNetConfigDlg(device, true);
            return;
        }
    }
}

void OrvoClient::OpenDevNetConfigDlg(const DEVICE& device, bool bInDataBase)
{
    if (!m_pDevNetConfigDlg)
        m_pDevNetConfigDlg = new CDevNetConfig(this, this, m_pPrompts, MakePageHost());
    if (m_pDevNetConfigDlg->OpenDevNetConfig(device, bInDataBase))
        m_pDevNetConfigDlg->show();
}

void OrvoClient::ShowFoundDevNetConfig(const controllerlib::SearchedDevice& record)
{
    if (!m_pDevNetConfigDlg)
        m_pDevNetConfigDlg = new CDevNetConfig(this, this, m_pPrompts, MakePageHost());
    // The number of controllers, not the largest id, as for a row of the search.
    if (m_pDevNetConfigDlg->OpenSearchedDevNetConfig(record, int(m_vecDevice.size()) + 1))
        m_pDevNetConfigDlg->show();
}

void OrvoClient::OpenDevDoorParameterDlg(const DEVICE& device, QString strDoor)
{
    if (RefusedWhileDeleting(device.DEVICE_CODE))
        return;
    if (!m_pDevDoorParameterDlg)
        m_pDevDoorParameterDlg = new CDevDoorParameter(this, this, m_pPrompts, MakePageHost());
    m_pDevDoorParameterDlg->InitTimeGroupList(m_vecTimeGroup);
    // The dialog changes the door fields of the cached controller itself.
    if (m_pDevDoorParameterDlg->OpenDoorParameter(CachedDevice(device.DEVICE_CODE), strDoor))
        m_pDevDoorParameterDlg->show();
}
