// OrvoClient: the openers of the multi-card group dialogs and of the door
// open-mode dialog. Each dialog is made at its first opening and kept.

#include "OrvoClient.h"

#include "CComboCard.h"
#include "CDevOpenMode.h"
#include "CUpdateComboCards.h"

void OrvoClient::OpenComboCardDlg(COMBOCARD_GROUP* pGroup)
{
    if (!m_pComboCardDlg)
        m_pComboCardDlg = new CComboCard(this, this, m_pPrompts, MakePageHost());
    if (m_pComboCardDlg->OpenComboCard(pGroup))
        m_pComboCardDlg->show();
}

void OrvoClient::OpenUpdateComboCardsDlg(COMBOCARD_GROUP* pGroup)
{
    if (!m_pUpdateComboCardsDlg)
        m_pUpdateComboCardsDlg = new CUpdateComboCards(this, this, m_pPrompts, MakePageHost());
    if (m_pUpdateComboCardsDlg->OpenComboCardGroup(pGroup))
        m_pUpdateComboCardsDlg->show();
}

void OrvoClient::OpenDevOpenModeDlg(const DEVICE& device, QString strDoor)
{
    // The dialog keeps the cached controller: it notes the door's open method there.
    DEVICE* pDevice = CachedDevice(device.DEVICE_CODE);
    if (!pDevice)
        return;
    if (!m_pDevOpenModeDlg)
        m_pDevOpenModeDlg = new CDevOpenMode(this, this, m_pPrompts, MakePageHost(), MakePageHost());
    if (m_pDevOpenModeDlg->OpenDevOpenMode(pDevice, strDoor))
        m_pDevOpenModeDlg->show();
}
