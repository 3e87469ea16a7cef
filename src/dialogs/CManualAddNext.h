#pragma once

#include "AccountRecords.h"
#include "DeviceRecords.h"
#include "PageDialog.h"

#include <QString>
#include <QVariantList>

#include <array>
#include <functional>
#include <vector>

class CAreaManager;
class CManualAdd;
class MainWindowServices;
class PageHost;
class Prompts;

// The second page of the manual adding of a controller: its doors with names,
// enable flags, open mode, close time-out and area, and each door's readers
// with name, type and attendance flag. From here the operator edits the area
// tree (CAreaManager) and confirms, which hands everything back to the first
// page (CManualAdd) for storing.
//
// Door rows: five values per door (enable 1/0, name, open mode, close
// time-out, area path). Reader rows: six values per door for door types 1 and
// 2 (in-reader name, type, attendance flag, then the out-reader's), three for
// type 3 (name, type, attendance flag).
class CManualAddNext : public PageDialog
{
    Q_OBJECT

public:
    // makeHost makes the page host of the area tree editor (null: web pages).
    CManualAddNext(CManualAdd* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr,
                   const std::function<PageHost*()>& makeHost = {});

    // "InitList(type, controller number)": the page shows the doors of the type.
    void SendInitList(int nDoorType, int nDeviceCode);
    // 0 adding, 1 changing; the page's title follows.
    void SetEditMode(int nMode);
    // Fills the page with the doors of a registered controller.
    void OpenDevice(const DEVICE& device);
    std::vector<TREE_NODE_PATH> GetAreaTree() const;
    // Refills the page's area choices from the tree; true.
    bool FillAreaList(const std::vector<TREE_NODE_PATH>& vecTree);
    CAreaManager* GetAreaManager() const { return m_pAreaManager; }

    // The door and reader rows of a registered controller (door types 1 to 3;
    // two empty lists for another type), as OpenDevice sends them.
    static void DoorRows(const DEVICE& device, QVariantList* pDoors, QVariantList* pReaders);

public slots:
    void OnAddDev(QString strType, QVariantList qListDoor, QVariantList qListCon, bool bClearRightDataInDevice);
    void OnAddDevContinue();
    // Runs the area tree editor; after a save the page's area choices show the
    // doors' areas again.
    void OnClickLocalManger();
    bool RefreshAreas();
    void OnClickForCode(int nDoorId, int nOldRoomCode, int nNewRoomCode);
    // Closes this page and shows the first one again.
    void OnBtnClickClose() override;

private:
    CManualAdd* m_pFirst = nullptr;
    Prompts* m_pPrompts = nullptr;
    int m_nMode = 0;
    // The areas of doors 1 to 4 of the controller last opened for a change.
    std::array<QString, 4> m_areas;
    CAreaManager* m_pAreaManager = nullptr;
};
