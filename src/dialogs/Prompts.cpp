/*
 * Forwards each prompt either to the client's own message box, hint and password prompt or to Qt's
 * dialogs. The methods hold no data between calls, so one shared object serves every window, and a
 * subclass can replace any single prompt.
 */
#include "Prompts.h"

#include "CORVOMessageBox.h"
#include "CReadCardPassWord.h"
#include "CSystemHint.h"

#include <QDialog>
#include <QFileDialog>

Prompts::~Prompts() = default;

int Prompts::ShowMessage(QWidget* pParent, const QString& strTitle, const QString& strText, int nType)
{
    return CORVOMessageBox::ShowMessage(pParent, strTitle, strText, nType, false, 0, 0);
}

void Prompts::AskWithId(QWidget* pParent, const QString& strTitle, const QString& strText, int nType,
                        int nTimeoutSeconds, int nTimeoutAnswer, int nMessageId, std::function<void(int)> onAnswer)
{
    CORVOMessageBox::AskWithId(pParent, strTitle, strText, nType, nTimeoutSeconds, nTimeoutAnswer, nMessageId,
                               std::move(onAnswer));
}

int Prompts::ExecDialog(QDialog* pDialog)
{
    // Blocks in a nested event loop until the dialog closes; the dialog is not deleted here and
    // stays the caller's.
    return pDialog->exec();
}

QString Prompts::GetSaveFileName(QWidget* pParent, const QString& strCaption, const QString& strDir,
                                 const QString& strFilter)
{
    return QFileDialog::getSaveFileName(pParent, strCaption, strDir, strFilter);
}

void Prompts::SetHintText(const QString& strText)
{
    CSystemHint::GetInstance()->SetHintText(strText);
}

void Prompts::AddHintResult(const QString& strResult, bool bLast, QWidget* pParent)
{
    CSystemHint::GetInstance()->AddResult(strResult, bLast, pParent);
}

QMetaObject::Connection Prompts::ConnectHintCancel(QObject* pContext, std::function<void()> onCancel)
{
    // pContext bounds the connection's life: Qt drops it when that object is destroyed, so
    // onCancel cannot run after it.
    return QObject::connect(CSystemHint::GetInstance(), &CSystemHint::Cancel, pContext, std::move(onCancel));
}

QString Prompts::GetOpenFileName(QWidget* pParent, const QString& strCaption, const QString& strDir,
                                 const QString& strFilter)
{
    return QFileDialog::getOpenFileName(pParent, strCaption, strDir, strFilter);
}

Prompts* Prompts::Standard()
{
    // Made at the first call and kept until the program ends; callers must not delete the pointer.
    static Prompts standard;
    return &standard;
}

bool Prompts::AskCardPassword(QString* pPassword)
{
    return CReadCardPassWord::GetInstance()->AskPassword(pPassword);
}
