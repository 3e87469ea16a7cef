#pragma once

#include "AccountRecords.h"
#include "PageDialog.h"

class PageHost;
class Prompts;

// The card-check settings: how the desk reader reads and issues cards (the
// card-check type), the card password cards are issued with, and the PSAM slot
// of the smart-card reader. Every change keeps the former settings as history.
//
// The stored card password never goes to the page; a new one is taken only
// with the current one typed beside it.
class CReadCardConfig : public PageDialog
{
    Q_OBJECT

public:
    CReadCardConfig(QWidget* pParent, Prompts* pPrompts, PageHost* pHost = nullptr);

    // Reloads the settings from the database and shows them on the page.
    void OpenReadCardConfig();
    const CHECKCARD_INFO& CardConfig() const { return m_info; }

public slots:
    void OnClickNext(QString str);
    void OnBtnClickOK(QString strCurPwd, QString strNewPwd, QString strConfirmNewPwd, int nType,
                      int nPsamCardSLot);

private:
    void SendCardConfig();
    void ShowError(const QString& strText);

    Prompts* m_pPrompts = nullptr;
    CHECKCARD_INFO m_info;
};
