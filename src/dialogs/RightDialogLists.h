#pragma once

#include <QString>

#include <optional>
#include <vector>

class MainWindowServices;
class PageDialog;
struct TREE_NODE_PATH;
struct TIME_GROUP;

// What the copy and batch rights dialogs send their pages alike.
namespace RightDialogLists {

// A select of the page filled with "All" and one path per branch of the tree
// (names from the top, one backslash between), each as text and value.
void AddTreeChoices(PageDialog* pDialog, const QString& strSelect, const std::vector<TREE_NODE_PATH>& vecTree);

// The doors of an area, framed by the page's start (0) and end (2) markers; the
// main window's feed sends the rows (1) in between; a negative mode asks it
// for none.
void ListDoors(PageDialog* pDialog, MainWindowServices* pMain, const QString& strFilter, int nMode);

// One door row. Areas arrive with single or doubled separators; the page
// always gets single ones.
void AddDoor(PageDialog* pDialog, const QString& strDoorName, int nDeviceCode, int nDoorNo, QString strAreaName);

// The store of the time group slot strTimeZone (decimal) as listed, for the
// right store to compare with the slot's: none for no time group ("0") or no
// list given; a number the list did not show gets one no slot holds.
std::optional<qint64> ListedVersion(const std::optional<std::vector<TIME_GROUP>>& listed,
                                    const QString& strTimeZone);

// The list once a right store found slot nSlot changed: the window's entry
// read again from the database, and the list with it as it is stored now.
std::vector<TIME_GROUP> Relisted(MainWindowServices* pMain, std::vector<TIME_GROUP> listed, int nSlot);

}  // namespace RightDialogLists
