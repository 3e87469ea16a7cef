/*
 * Carries the doors, readers and areas of one controller between the page script and CManualAdd. A
 * stored controller is flattened into two lists that OpenDevice emits to the page; on confirmation
 * the page's lists come back through the bridge to OnAddDev, which passes them on with the edit
 * mode and closes once the first page has stored them. SetEditMode therefore has to run before the
 * operator confirms. Edits of the area tree are left to the CAreaManager built in the constructor.
 */
#include "CManualAddNext.h"

#include "CAreaManager.h"
#include "CManualAdd.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "Prompts.h"
#include "TreePath.h"

#include <QPointer>

namespace {

PageDialog::Frame NextFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("ManualAddDevNext.html");
    frame.dialogSize = QSize(620, 464);
    frame.viewSize = QSize(617, 464);
    return frame;
}

class ManualAddNextBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit ManualAddNextBridge(CManualAddNext* pDialog) : PageBridge(pDialog), m_pNext(pDialog) {}

public slots:
    void OnAddDev(QString strType, QVariantList qListDoor, QVariantList qListCon, bool bClearRightDataInDevice)
    {
        // The arguments are captured by value because the work runs after the slot has returned.
        DeferPageCall(this, [this, strType, qListDoor, qListCon, bClearRightDataInDevice] {
            if (m_pNext)
                m_pNext->OnAddDev(strType, qListDoor, qListCon, bClearRightDataInDevice);
        });
    }
    void OnAddDevContinue()
    {
        DeferPageCall(this, [this] {
            if (m_pNext)
                m_pNext->OnAddDevContinue();
        });
    }
    void OnClickLocalManger()
    {
        DeferPageCall(this, [this] {
            if (m_pNext)
                m_pNext->OnClickLocalManger();
        });
    }
    // Answered at once instead of deferred, because the page takes the result as the return value;
    // without a dialog it is false.
    bool RefreshAreas() { return m_pNext && m_pNext->RefreshAreas(); }
    void OnClickForCode(int, int, int) {}

private:
    // Becomes null when the dialog is destroyed, so a deferred call that comes later does nothing.
    QPointer<CManualAddNext> m_pNext;
};

void AppendZeroVariants(QVariantList* pList, int nCount)
{
    for (int n = 0; n < nCount; ++n)
        pList->append(0);
}

// The attendance flag of a reader: character n of READERS_ATTENDANCE, 0 when missing.
int AttendanceFlag(const DEVICE_DOOR& door, int n)
{
    // Text "10" gives 1 for the in-reader and 0 for the out-reader; a character that is not a
    // digit also gives 0.
    return n < door.READERS_ATTENDANCE.size() ? QString(door.READERS_ATTENDANCE.at(n)).toInt() : 0;
}

}  // namespace

CManualAddNext::CManualAddNext(CManualAdd* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost,
                               const std::function<PageHost*()>& makeHost)
    : PageDialog(pParent, NextFrame(), pHost), m_pFirst(pParent), m_pPrompts(pPrompts)
{
    setBridge(new ManualAddNextBridge(this));
    m_pAreaManager = new CAreaManager(this, pMain, pPrompts, makeHost ? makeHost() : nullptr);
}

void CManualAddNext::SendInitList(int nDoorType, int nDeviceCode)
{
    ExcuteScript(QStringLiteral("InitList"), {nDoorType, nDeviceCode});
}

void CManualAddNext::SetEditMode(int nMode)
{
    m_nMode = nMode;
    // The page gets only 0 or 1, while m_nMode keeps the value as given for SaveDevice.
    ExcuteScript(QStringLiteral("SetTitle"), {nMode != 0 ? 1 : 0});
}

// Both lists must come in empty: the zeros are appended, but the values are then written by index
// from 0.
void CManualAddNext::DoorRows(const DEVICE& device, QVariantList* pDoors, QVariantList* pReaders)
{
    int nDoors = 0;
    int nReaderValues = 0;
    switch (device.DEVICE_Type) {
    case 1: nDoors = 1; nReaderValues = 6; break;
    case 2: nDoors = 2; nReaderValues = 6; break;
    case 3: nDoors = 4; nReaderValues = 3; break;
    default: return;
    }
    AppendZeroVariants(pDoors, 5 * nDoors);
    // Type 1 gets 6 reader values, type 2 gets 6 * 2 = 12, and type 3 also 12, from four doors
    // with three values.
    AppendZeroVariants(pReaders, nReaderValues == 6 ? 6 * nDoors : 12);
    // A controller with fewer stored doors than its type has leaves zeros in the remaining rows,
    // so the lists keep their full length.
    for (int j = 0; j < nDoors && j < int(device.doors.size()); ++j) {
        const DEVICE_DOOR& door = device.doors[size_t(j)];
        (*pDoors)[5 * j] = door.ENABLE != 0 ? 1 : 0;
        (*pDoors)[5 * j + 1] = door.DOOR_NAME;
        (*pDoors)[5 * j + 2] = door.OPEN_MODE;
        (*pDoors)[5 * j + 3] = uint(door.CLOSE_TIMEOUT);
        (*pDoors)[5 * j + 4] = door.AREANAME;
        // The second door (j = 1) of type 2 starts at 6 and fills up to 11; the fourth door (j =
        // 3) of type 3 starts at 9 and fills up to 11.
        const int nBase = nReaderValues * j;
        (*pReaders)[nBase] = door.IN_READER_NAME;
        (*pReaders)[nBase + 1] = int(door.IN_READER_TYPE);
        (*pReaders)[nBase + 2] = AttendanceFlag(door, 0);
        if (nReaderValues == 6) {
            (*pReaders)[nBase + 3] = door.OUT_READER_NAME;
            (*pReaders)[nBase + 4] = int(door.OUT_READER_TYEP);
            (*pReaders)[nBase + 5] = AttendanceFlag(door, 1);
        }
    }
}

void CManualAddNext::OpenDevice(const DEVICE& device)
{
    // Cleared first, so that no area of a controller opened earlier stays behind for a door this
    // type lacks.
    m_areas.fill(QString());
    const int nAreas = device.DEVICE_Type == 1 ? 1 : device.DEVICE_Type == 2 ? 2 : device.DEVICE_Type == 3 ? 4 : 0;
    for (int n = 0; n < nAreas && n < int(device.doors.size()); ++n)
        m_areas[size_t(n)] = device.doors[size_t(n)].AREANAME;
    QVariantList doors;
    QVariantList readers;
    DoorRows(device, &doors, &readers);
    host()->emitRow(QStringLiteral("InitDoorList"), {QVariant(doors), QVariant(readers)});
}

std::vector<TREE_NODE_PATH> CManualAddNext::GetAreaTree() const
{
    return m_pAreaManager ? m_pAreaManager->GetAreaTree() : std::vector<TREE_NODE_PATH>();
}

bool CManualAddNext::FillAreaList(const std::vector<TREE_NODE_PATH>& vecTree)
{
    // Emptied first, or a second filling would double the choices.
    ExcuteScript(QStringLiteral("deleteAllArea"));
    for (const TREE_NODE_PATH& branch : vecTree) {
        QStringList names;
        for (const std::string& strName : branch.names)
            names << QString::fromStdString(strName);
        // The names "Site" and "Hall" become Site\Hall, sent both times as the same text.
        const QString strPath = names.join(QLatin1Char('\\'));
        ExcuteScript(QStringLiteral("addAreaItem"), {strPath, strPath});
    }
    return true;
}

void CManualAddNext::OnAddDev(QString strType, QVariantList qListDoor, QVariantList qListCon,
                              bool bClearRightDataInDevice)
{
    // The page closes once the controller is stored: a refusal (another
    // client took the number, the address is in use) leaves it open with
    // what the operator typed, the first page behind it as it was.
    if (!m_pFirst || m_pFirst->SaveDevice(strType, qListDoor, qListCon, m_nMode, bClearRightDataInDevice))
        close();
}

void CManualAddNext::OnAddDevContinue()
{
    if (m_pFirst)
        m_pFirst->AddNextDevice();
}

void CManualAddNext::OnClickLocalManger()
{
    if (!m_pAreaManager)
        return;
    m_pAreaManager->LoadTree();
    if (m_pPrompts->ExecDialog(m_pAreaManager) == QDialog::Accepted) {
        // k counts doors from 0; a door without an area sends an empty text.
        for (int k = 0; k < int(m_areas.size()); ++k)
            ExcuteScript(QStringLiteral("SetAreaItemValue"), {m_areas[size_t(k)], k});
    }
    // Runs after a cancelled edit as well as after a saved one.
    if (m_pFirst && m_pFirst->parentWidget())
        m_pFirst->parentWidget()->activateWindow();
}

bool CManualAddNext::RefreshAreas()
{
    return m_pAreaManager && m_pAreaManager->RefreshAreas();
}

void CManualAddNext::OnClickForCode(int, int, int) {}

void CManualAddNext::OnBtnClickClose()
{
    // Going back stores nothing. OnAddDev closes without showing the first page, since that one
    // closes itself after a store.
    close();
    if (m_pFirst)
        m_pFirst->show();
}

#include "CManualAddNext.moc"
