// OrvoClient: the openers of the card dialogs: the card-check settings, a new
// card for a person or the check-out of a card, the batch change of the ticked
// persons and the persons made from cards. Each dialog is made at its first
// opening and kept.

#include "OrvoClient.h"

#include "CAutoAddStaff.h"
#include "CBatchModifyStaff.h"
#include "CReadCardConfig.h"
#include "CStaffCardLoss.h"

void OrvoClient::OnBtnClickReadCardConfig()
{
    if (!m_pReadCardConfigDlg)
        m_pReadCardConfigDlg = new CReadCardConfig(this, m_pPrompts, MakePageHost());
    m_pReadCardConfigDlg->OpenReadCardConfig();
    m_pReadCardConfigDlg->show();
}

void OrvoClient::OpenStaffCardLossDlg(STAFF* pStaff)
{
    if (!m_pStaffCardLossDlg)
        m_pStaffCardLossDlg = new CStaffCardLoss(this, this, m_pPrompts, MakePageHost());
    if (m_pStaffCardLossDlg->OpenForPerson(pStaff))
        m_pStaffCardLossDlg->show();
}

void OrvoClient::OnBtnClickCheckOutCard()
{
    OpenStaffCardLossDlg(nullptr);
}

void OrvoClient::OpenBatchModifyStaffDlg()
{
    if (!m_pBatchModifyStaffDlg)
        m_pBatchModifyStaffDlg = new CBatchModifyStaff(this, this, m_pPrompts, MakePageHost());
    m_pBatchModifyStaffDlg->OpenBatchModify();
    m_pBatchModifyStaffDlg->show();
}

void OrvoClient::OnAddAutoStaff()
{
    if (!m_pAutoAddStaffDlg)
        m_pAutoAddStaffDlg =
            new CAutoAddStaff(this, this, m_pPrompts, MakePageHost(), nullptr, m_pDevOperManager);
    m_pAutoAddStaffDlg->OpenAutoAddStaff();
    m_pAutoAddStaffDlg->show();
    OnSeOperShow();
}
