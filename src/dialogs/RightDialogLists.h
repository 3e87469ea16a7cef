#pragma once

#include <QString>

#include <vector>

class MainWindowServices;
class PageDialog;
struct TREE_NODE_PATH;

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

}  // namespace RightDialogLists
