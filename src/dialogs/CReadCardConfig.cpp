/*
 * Loads the card-check settings, shows them on the page and stores what the operator changes.
 * OpenReadCardConfig has to run first: it fills m_info, the settings as last read or stored, and
 * OnBtnClickOK compares the page's input with them. The checks run before a new record is built,
 * and m_info takes that record once the database has accepted it.
 */
#include "CReadCardConfig.h"

#include "CDataBase.h"
#include "CORVOMessageBox.h"
#include "Language.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "Prompts.h"

#include <QPointer>

namespace {

constexpr int kIssuerKeyDigits = 16;
constexpr int kLastPsamSlot = 3;

// The length is compared first, so an empty or a 15-digit text fails before a character is looked
// at. The letters A to F pass in either case.
bool IsHexDigits(const QString& strText, int nDigits)
{
    if (strText.size() != nDigits)
        return false;
    for (QChar c : strText)
        if (!c.isDigit() && !(c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F')))
            return false;
    return true;
}


PageDialog::Frame ReadCardConfigFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("ReadCardConfig.html");
    frame.dialogSize = QSize(418, 350);
    frame.viewSize = QSize(420, 350);
    return frame;
}

class ReadCardConfigBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit ReadCardConfigBridge(CReadCardConfig* pDialog) : PageBridge(pDialog), m_pConfig(pDialog) {}

public slots:
    void OnClickNext(QString) {}
    void OnBtnClickOK(QString strCurPwd, QString strNewPwd, QString strConfirmNewPwd, int nType, int nPsamCardSLot)
    {
        // The arguments are captured by value because the call runs after the slot has returned.
        // The QPointer turns null when the dialog is destroyed, and a late call is then dropped.
        DeferPageCall(this, [=] {
            if (m_pConfig)
                m_pConfig->OnBtnClickOK(strCurPwd, strNewPwd, strConfirmNewPwd, nType, nPsamCardSLot);
        });
    }

private:
    QPointer<CReadCardConfig> m_pConfig;
};

}  // namespace

CReadCardConfig::CReadCardConfig(QWidget* pParent, Prompts* pPrompts, PageHost* pHost)
    : PageDialog(pParent, ReadCardConfigFrame(), pHost), m_pPrompts(pPrompts ? pPrompts : Prompts::Standard())
{
    setBridge(new ReadCardConfigBridge(this));
}

void CReadCardConfig::OpenReadCardConfig()
{
    host()->emitRow(QStringLiteral("ClearInfoToList"), {});
    CDataBase::GetInstance()->GetCheckCardInfo(&m_info);
    SendCardConfig();
}

void CReadCardConfig::SendCardConfig()
{
    // The page learns whether a password is set, never the password itself.
    ExcuteScript(QStringLiteral("SetCardConfig"),
                 {m_info.CHECKCARD_TYPE, !m_info.CHECKCARD_PASSWORD.isEmpty(), m_info.PSAMCARD_SLOT});
}

void CReadCardConfig::OnClickNext(QString) {}

void CReadCardConfig::OnBtnClickOK(QString strCurPwd, QString strNewPwd, QString strConfirmNewPwd, int nType,
                                   int nPsamCardSLot)
{
    const QString strNew = strNewPwd.trimmed();
    const QString strConfirm = strConfirmNewPwd.trimmed();
    // Nothing was changed, so the dialog closes without a store. An empty new password means that
    // the present one is kept.
    if (nType == m_info.CHECKCARD_TYPE && strNew.isEmpty() && strConfirm.isEmpty()
        && nPsamCardSLot == m_info.PSAMCARD_SLOT) {
        close();
        return;
    }
    if (!strNew.isEmpty() && strNew != strConfirm) {
        ShowError(TranslateToQString("The Password was not correctly confirmed. Please ensure that the password and "
                                     "confirmation match exactly."));
        return;
    }
    // A new card password needs the one it replaces.
    if (!strNew.isEmpty() && strCurPwd != m_info.CHECKCARD_PASSWORD) {
        ShowError(TranslateToQString("Old password is error."));
        return;
    }
    // The card issuer takes a key of exactly 8 bytes, and the smart-card reader
    // has four PSAM slots: settings outside them would fail at every card.
    if (nType == 2 && !IsHexDigits(strNew.isEmpty() ? m_info.CHECKCARD_PASSWORD : strNew, kIssuerKeyDigits)) {
        ShowError(TranslateToQString("The card password must be 16 hexadecimal digits!"));
        return;
    }
    if (nType == 3 && (nPsamCardSLot < 0 || nPsamCardSLot > kLastPsamSlot)) {
        ShowError(TranslateToQString("PsamCardSlot error!"));
        return;
    }
    // Asked last, once the input has passed the checks, and just for a password that really
    // differs. Declining closes the dialog with nothing stored, while the refusals above leave it
    // open.
    if (nType == 2 && !strNew.isEmpty() && strNew != m_info.CHECKCARD_PASSWORD
        && m_pPrompts->ShowMessage(this, TranslateToQString("confirm"),
                                   TranslateToQString("Confirmed change password, all card will be invalidation!"),
                                   MESSAGEBOX_QUERY)
               != MESSAGEBOX_RESULT_OK) {
        close();
        return;
    }
    // Starts from the present settings, so that what the operator left alone is stored unchanged.
    CHECKCARD_INFO info = m_info;
    if (!strNew.isEmpty())
        info.CHECKCARD_PASSWORD = strNew;
    if (nType == 3)
        info.PSAMCARD_SLOT = nPsamCardSLot;
    info.CHECKCARD_TYPE = nType;

    CDataBase* pDb = CDataBase::GetInstance();
    // The store gets the new settings together with the former ones, so m_info may be replaced
    // only after it succeeds.
    if (!pDb->SetCheckCardInfo(info, &m_info)) {
        ShowError(TranslateToQString("DB OPERATOR error:") + pDb->GetLastError());
        return;
    }
    m_info = info;
    close();
}

void CReadCardConfig::ShowError(const QString& strText)
{
    m_pPrompts->ShowMessage(this, TranslateToQString("error"), strText, MESSAGEBOX_ALARM);
}

#include "CReadCardConfig.moc"
