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

    // Edits the group of the given record's id as it is stored now; false,
    // the operator told, when it is gone or was not read. The caller shows
    // the dialog when it opened.
    bool OpenComboCardGroup(const COMBOCARD_GROUP* pGroup);

public slots:
    void OnBtnClickOK(QVariantList qListPersons, int nWeekIndex);
};
