#include "CReadCardConfig.h"

#include "CDataBase.h"
#include "CORVOMessageBox.h"
#include "Language.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "Prompts.h"

#include <QPointer>

namespace {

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
    if (nType == 2 && !strNew.isEmpty() && strNew != m_info.CHECKCARD_PASSWORD
        && m_pPrompts->ShowMessage(this, TranslateToQString("confirm"),
                                   TranslateToQString("Confirmed change password, all card will be invalidation!"),
                                   MESSAGEBOX_QUERY)
               != MESSAGEBOX_RESULT_OK) {
        close();
        return;
    }
    if (!strNew.isEmpty())
        m_info.CHECKCARD_PASSWORD = strNew;
    if (nType == 3)
        m_info.PSAMCARD_SLOT = nPsamCardSLot;
    m_info.CHECKCARD_TYPE = nType;

    CDataBase* pDb = CDataBase::GetInstance();
    pDb->SetCheckCardInfo(m_info);
    const QString strError = pDb->GetLastError();
    if (!strError.isEmpty()) {
        ShowError(TranslateToQString("DB OPERATOR error:") + strError);
        return;
    }
    close();
}

void CReadCardConfig::ShowError(const QString& strText)
{
    m_pPrompts->ShowMessage(this, TranslateToQString("error"), strText, MESSAGEBOX_ALARM);
}

#include "CReadCardConfig.moc"
