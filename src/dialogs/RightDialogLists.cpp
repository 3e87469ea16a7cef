/*
 * Fills the lists of a rights page by calling the page's own script functions, addItem for a
 * select and AddDoor for the door table. The last argument of AddDoor tells the page whether a
 * call starts the list, adds a row or ends it.
 */
#include "RightDialogLists.h"

#include "AccountRecords.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageDialog.h"

#include <QStringList>


namespace RightDialogLists {

void AddTreeChoices(PageDialog* pDialog, const QString& strSelect, const std::vector<TREE_NODE_PATH>& vecTree)
{
    const QString strAll = TranslateToQString("All");
    // The translated word is also the value, so what the page sends back for this choice depends
    // on the language.
    pDialog->ExcuteScript(QStringLiteral("addItem"), {strSelect, strAll, strAll});
    for (const TREE_NODE_PATH& branch : vecTree) {
        QStringList names;
        for (const std::string& name : branch.names)
            names << QString::fromStdString(name);
        const QString strPath = names.join(QLatin1Char('\\'));
        pDialog->ExcuteScript(QStringLiteral("addItem"), {strSelect, strPath, strPath});
    }
}

void ListDoors(PageDialog* pDialog, MainWindowServices* pMain, const QString& strFilter, int nMode)
{
    pDialog->ExcuteScript(QStringLiteral("AddDoor"), {QString(), 1, 0, QString(), 0});
    // Both markers go out even when the feed is skipped, so the page still gets a complete, empty
    // list.
    if (nMode >= 0)
        pMain->ListDoorsForRightDlg(strFilter, nMode);
    pDialog->ExcuteScript(QStringLiteral("AddDoor"), {QString(), 1, 0, QString(), 2});
}

void AddDoor(PageDialog* pDialog, const QString& strDoorName, int nDeviceCode, int nDoorNo, QString strAreaName)
{
    strAreaName.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    pDialog->ExcuteScript(QStringLiteral("AddDoor"), {strDoorName, nDeviceCode, nDoorNo, strAreaName, 1});
}

}  // namespace RightDialogLists
