/*
 * Forwards the page's calls to the dialog, unchanged and within the same call. The dialog is both
 * parent and guarded pointer, so a call that finds it gone does nothing.
 */
#include "PageBridge.h"

#include "PageDialog.h"

PageBridge::PageBridge(PageDialog* pDialog) : QObject(pDialog), m_pDialog(pDialog) {}

void PageBridge::OnTitleLBDown(QString x, QString y)
{
    if (m_pDialog)
        m_pDialog->OnTitleLBDown(x, y);
}

void PageBridge::OnTitleLBMove(QString x, QString y)
{
    if (m_pDialog)
        m_pDialog->OnTitleLBMove(x, y);
}

void PageBridge::OnTitleLBUp(QString x, QString y)
{
    if (m_pDialog)
        m_pDialog->OnTitleLBUp(x, y);
}

void PageBridge::OnBtnClickClose()
{
    if (m_pDialog)
        m_pDialog->OnBtnClickClose();
}
