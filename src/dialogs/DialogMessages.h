#pragma once

#include <QString>

class Prompts;
class QWidget;

// The boxes the dialogs show the operator: an alarm box titled "error" with the
// language text of a key, and a database failure ("DB OPERATOR error:" and the
// database's last error text).
void ShowErrorText(Prompts* pPrompts, QWidget* pParent, const char* pKey);
void ShowDbError(Prompts* pPrompts, QWidget* pParent, const QString& strLastError);
// What a door runs after the controller took new settings and the database
// refused them: bPutBack when the controller took the stored ones back.
QString DoorAfterRefusedStore(bool bPutBack);
