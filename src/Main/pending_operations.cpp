// OrvoClient: the page operations of the screens that are not part of this
// build yet, and the dialogs and controller tasks the built screens call that
// have not arrived either. Each does nothing (or the least it must) until its
// screen, dialog or task lands; that file then takes it out of this one.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "DeviceOperManager.h"
#include "Language.h"

// --- The person, right and schedule dialogs the built screens open and fill --------
void OrvoClient::OpenAddRightDlg() {}
void OrvoClient::OpenCopyRightDlg() {}
void OrvoClient::AddRightDlgDoorItem(int, const DEVICE_DOOR&, int) {}
void OrvoClient::AddRightDlgStaffItem(int, const STAFF&) {}

// --- Dialogs of the device screen ---------------------------------------------------
