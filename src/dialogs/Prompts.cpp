#include "Prompts.h"

#include "CORVOMessageBox.h"

#include <QDialog>

Prompts::~Prompts() = default;

int Prompts::ShowMessage(QWidget* pParent, const QString& strTitle, const QString& strText, int nType)
{
    return CORVOMessageBox::ShowMessage(pParent, strTitle, strText, nType, false, 0, 0);
}

int Prompts::ExecDialog(QDialog* pDialog)
{
    return pDialog->exec();
}

Prompts* Prompts::Standard()
{
    static Prompts standard;
    return &standard;
}
