/*
 * Builds the texts and boxes the dialogs show, passing each fixed text through the language lookup
 * before it reaches Prompts or the caller.
 */
#include "DialogMessages.h"

#include "Language.h"
#include "Prompts.h"

namespace {

QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

}  // namespace

void ShowErrorText(Prompts* pPrompts, QWidget* pParent, const char* pKey)
{
    pPrompts->ShowMessage(pParent, Tr("error"), Tr(pKey), 0);
}

void ShowDbError(Prompts* pPrompts, QWidget* pParent, const QString& strLastError)
{
    // Only the lead-in is a language key; the database's own text is appended as it came.
    pPrompts->ShowMessage(pParent, Tr("error"), Tr("DB OPERATOR error:") + strLastError, 0);
}

QString DoorAfterRefusedStore(bool bPutBack)
{
    return bPutBack ? Tr("The door keeps the settings it had.")
                    : Tr("The door runs the new settings, which are not stored: the next write of the door's "
                         "configuration puts the stored ones back.");
}
