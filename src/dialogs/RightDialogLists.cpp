#include "RightDialogLists.h"

#include "AccountRecords.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageDialog.h"
#include "ScheduleRecords.h"

#include <QStringList>

#include <algorithm>

namespace RightDialogLists {

void AddTreeChoices(PageDialog* pDialog, const QString& strSelect, const std::vector<TREE_NODE_PATH>& vecTree)
{
    const QString strAll = TranslateToQString("All");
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
    if (nMode >= 0)
        pMain->ListDoorsForRightDlg(strFilter, nMode);
    pDialog->ExcuteScript(QStringLiteral("AddDoor"), {QString(), 1, 0, QString(), 2});
}

void AddDoor(PageDialog* pDialog, const QString& strDoorName, int nDeviceCode, int nDoorNo, QString strAreaName)
{
    strAreaName.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    pDialog->ExcuteScript(QStringLiteral("AddDoor"), {strDoorName, nDeviceCode, nDoorNo, strAreaName, 1});
}

std::optional<qint64> ListedVersion(const std::optional<std::vector<TIME_GROUP>>& listed,
                                    const QString& strTimeZone)
{
    const int nSlot = strTimeZone.toInt();
    if (nSlot <= 0 || !listed)
        return std::nullopt;
    for (const TIME_GROUP& group : *listed)
        if (group.GROUP_NUMBNER == nSlot)
            return group.nSyncVersion;
    return -1;
}

std::vector<TIME_GROUP> Relisted(MainWindowServices* pMain, std::vector<TIME_GROUP> listed, int nSlot)
{
    pMain->ReloadTimeGroupRecord(nSlot);
    const auto it = std::find_if(listed.begin(), listed.end(),
                                 [nSlot](const TIME_GROUP& group) { return group.GROUP_NUMBNER == nSlot; });
    const TIME_GROUP* pNow = pMain->FindTimeGroup(nSlot);
    if (it != listed.end()) {
        if (pNow)
            *it = *pNow;
        else
            listed.erase(it);
    } else if (pNow) {
        listed.push_back(*pNow);
    }
    return listed;
}

}  // namespace RightDialogLists
