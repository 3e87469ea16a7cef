#pragma once

#include "ComboGroupDialog.h"

#include <QString>
#include <QVariantList>

// The members of one multi-card group: its enable flag and, for small groups
// 1 to 4, the members (persons who hold a right on the group's door or one of
// its roles), the valid person count and the open type. The door stays; the
// group is stored, its list row changed and written to its door.
class CUpdateComboCards : public ComboGroupDialog
{
    Q_OBJECT

public:
    CUpdateComboCards(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr);

    // Edits the given group (the main window's cached record) in place; the
    // caller shows the dialog.
    void OpenComboCardGroup(COMBOCARD_GROUP* pGroup);

public slots:
    void OnBtnClickOK(QVariantList qListPersons, int nWeekIndex);
};
