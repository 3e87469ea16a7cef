#pragma once

#include "AccountRecords.h"
#include "DeviceRecords.h"
#include "PageDialog.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <vector>

class CManualAddNext;
class MainWindowServices;
class PageHost;
class Prompts;

// The manual adding of a controller, first page: number, serial text, address,
// port, login, remarks and the door layout ("one two", "two two", "four one").
// The second page (CManualAddNext) takes the doors, readers and areas; when it
// confirms, this page stores the controller: in the database, then in the main
// window's register (which logs it in). The same two pages change a
// registered controller. A refused store leaves the door page open with what
// was typed on both pages.
class CManualAdd : public PageDialog
{
    Q_OBJECT

public:
    // makeHost makes the page hosts of the second page and the area tree editor
    // (null: web pages).
    CManualAdd(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr,
               const std::function<PageHost*()>& makeHost = {});

    // Prepares an addition with the controller number and an address to start
    // from (a default one when empty).
    void OpenAddDevice(int nDeviceCode, QString strIP);
    // Prepares a change of a registered controller, from the controller as
    // stored now (the window takes it too); false, said once, when it could
    // not be read or another client deleted it.
    bool OpenModifyDevice(const DEVICE& device);
    std::vector<TREE_NODE_PATH> GetAreaTree() const;
    bool RefreshAreas();

    // Called by the second page: stores the controller with the doors and
    // readers and closes; false when it was refused (said once), the pages
    // then keep what the operator typed.
    bool SaveDevice(QString strType, QVariantList qListDoor, QVariantList qListCon, int nModify,
                    bool bClearRightDataInDevice);
    void AddNextDevice();

    CManualAddNext* GetNextPage() const { return m_pNext; }
    // The controller as the two pages filled it so far.
    const DEVICE& GetWorkingDevice() const { return m_device; }

    // The address offered when the window knows no controller yet.
    static const QString kDefaultIP;

public slots:
    void OnClickNext(QVariantMap qMapDev);
    void OnClickLocalManger();

private:
    void BuildDoorList(const QVariantList& doors, const QVariantList& readers, int nDoorCount, int nReaderCount);
    // After a refusal for another client's store: the window reads the
    // controller again, and the next press goes from it, with what was typed.
    void TakeStoredAfterRefusal();
    bool StoreDevice(const QString& strType, const QVariantList& qListDoor, const QVariantList& qListCon,
                     bool bClearRightDataInDevice);
    void ShowError(const QString& strText);

    MainWindowServices* m_pMain = nullptr;
    Prompts* m_pPrompts = nullptr;
    CManualAddNext* m_pNext = nullptr;
    DEVICE m_device;
    // The controller as stored when the change was opened (or read again
    // after a refusal); m_device carries its version.
    DEVICE m_opened;
    int m_nNextDeviceId = 0;
    int m_nModify = 0;
};
