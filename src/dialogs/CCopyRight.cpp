/*
 * Copies the rights of one door to other doors, or of one person to other persons, and has the
 * result written to the controllers. The Init methods fill the page's choices, while the door and
 * person tables are fed by the main window, whose rows come back through AddDoorItem and
 * AddStaffItem. OnOKClick looks the source up in the main window's cache and hands the targets to
 * CopyDoorRights or CopyStaffRights. Their CopyResult decides whether the download starts and
 * whether the dialog closes.
 */
#include "CCopyRight.h"

#include "AccountRecords.h"
#include "CDataBase.h"
#include "DeferPageCall.h"
#include "DeviceRecords.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageBridge.h"
#include "PersonRecords.h"
#include "Prompts.h"
#include "RightDialogLists.h"

#include <QPointer>

namespace {

QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

PageDialog::Frame CopyFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("CopyRight.html");
    frame.dialogSize = QSize(592, 552);
    frame.viewSize = QSize(592, 552);
    return frame;
}

// Keys of doors toward the page: controller code, "|", door number.
const QChar kDoorKeySeparator = QLatin1Char('|');

class CopyRightBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit CopyRightBridge(CCopyRight* pDialog) : PageBridge(pDialog), m_pCopy(pDialog) {}

public slots:
    void OnShowDoor(QString strFilter)
    {
        // Listing runs directly within the page's call, unlike OnOKClick below. The pointer is
        // null once the dialog has been destroyed.
        if (m_pCopy)
            m_pCopy->OnShowDoor(strFilter);
    }
    void OnShowStaff(QString strFilter)
    {
        if (m_pCopy)
            m_pCopy->OnShowStaff(strFilter);
    }
    // The copy may show its errors in a box: it runs once the page's call returned.
    void OnOKClick(QVariantList arrSelDatas, int nCopyType, QString strSelectValue)
    {
        // The arguments are copied into the lambda because it outlives this call, and the dialog
        // is tested only when it runs, as it may be gone by then.
        DeferPageCall(this, [this, arrSelDatas, nCopyType, strSelectValue] {
            if (m_pCopy)
                m_pCopy->OnOKClick(arrSelDatas, nCopyType, strSelectValue);
        });
    }

private:
    QPointer<CCopyRight> m_pCopy;
};

}  // namespace

CCopyRight::CCopyRight(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost)
    : PageDialog(pParent, CopyFrame(), pHost), m_pMain(pMain), m_pPrompts(pPrompts ? pPrompts : Prompts::Standard())
{
    setBridge(new CopyRightBridge(this));
}

void CCopyRight::InitDeptList(const std::vector<TREE_NODE_PATH>& vecTree)
{
    // The dialog is filled again at each opening, so the old choices and rows go first.
    // OnShowStaff comes last because it adds rows to the page.
    ExcuteScript(QStringLiteral("deleteAll"), {QStringLiteral("selecteDep")});
    ExcuteScript(QStringLiteral("ClearList"), {QStringLiteral("Table3")});
    ExcuteScript(QStringLiteral("ClearList"), {QStringLiteral("Tablestaff")});
    RightDialogLists::AddTreeChoices(this, QStringLiteral("selecteDep"), vecTree);
    OnShowStaff(Tr("All"));
}

void CCopyRight::InitAreaList(const std::vector<TREE_NODE_PATH>& vecTree)
{
    ExcuteScript(QStringLiteral("ClearList"), {QStringLiteral("Tabledoor")});
    ExcuteScript(QStringLiteral("deleteAll"), {QStringLiteral("selectArea")});
    ExcuteScript(QStringLiteral("ClearList"), {QStringLiteral("Table2")});
    RightDialogLists::AddTreeChoices(this, QStringLiteral("selectArea"), vecTree);
    OnShowDoor(Tr("All"));
}

void CCopyRight::InitDoorSelectList(const std::vector<DEVICE>& vecDevices)
{
    ExcuteScript(QStringLiteral("deleteAll"), {QStringLiteral("SelectBe")});
    // Every door of the controller's type, in service or not: a door taken out
    // of service keeps the rights that may be copied elsewhere.
    for (const DEVICE& device : vecDevices) {
        // The smaller number wins. A type with 2 doors and 4 door records offers the first 2; a
        // type with 4 doors and 3 records stops at 3, which keeps the index within the vector.
        const size_t nDoors = std::min(DoorCountOfType(device.DEVICE_Type), device.doors.size());
        for (size_t i = 0; i < nDoors; ++i) {
            const DEVICE_DOOR& door = device.doors[i];
            // Door 1 of controller 12, named Front, is shown as "12-Front" and carries the value
            // "12|1", which OnOKClick splits again.
            ExcuteScript(QStringLiteral("addItem"),
                         {QStringLiteral("SelectBe"), QStringLiteral("%1-%2").arg(device.DEVICE_CODE).arg(door.DOOR_NAME),
                          QString::number(device.DEVICE_CODE) + kDoorKeySeparator + QString::number(door.DOOR_CODE)});
        }
    }
    ExcuteScript(QStringLiteral("addDoorsItemFinshed"));
}

void CCopyRight::InitStaffSelectList(const std::vector<STAFF>& vecStaff)
{
    ExcuteScript(QStringLiteral("deleteAll"), {QStringLiteral("StaffSelect")});
    for (const STAFF& staff : vecStaff) {
        if (staff.ORVOSTATUS == 1)
            continue;
        // Leaves out persons with nothing to copy: no door rights of their own and no role. An
        // empty or non-numeric role code converts to 0 and so counts as none.
        if (staff.DOOR_RIGHT_DOOR.isEmpty() && staff.ROLE_CODE.toInt() <= 0)
            continue;
        ExcuteScript(QStringLiteral("addItem"), {QStringLiteral("StaffSelect"), staff.OWNER_Name, staff.OWNER_CODE});
    }
    ExcuteScript(QStringLiteral("addStaffsItemFinshed"));
}

void CCopyRight::OnShowDoor(QString strFilter)
{
    RightDialogLists::ListDoors(this, m_pMain, strFilter, 1);
}

void CCopyRight::AddDoorItem(QString strDoorName, int nDeviceCode, int nDoorNo, QString strAreaName)
{
    RightDialogLists::AddDoor(this, strDoorName, nDeviceCode, nDoorNo, strAreaName);
}

void CCopyRight::OnShowStaff(QString strFilter)
{
    // The last value tells the page what a call means: 0 before the list, 1 for a person's row
    // from AddStaffItem, 2 after the list. The three calls have to stay in this order.
    ExcuteScript(QStringLiteral("AddStaff"), {QStringLiteral("0"), QString(), QString(), 0});
    m_pMain->ListStaffForRightDlg(strFilter, 0);
    ExcuteScript(QStringLiteral("AddStaff"), {QString(), QStringLiteral("0"), QString(), 2});
}

void CCopyRight::AddStaffItem(QString strText, QString strPersonID, QString strDepartment)
{
    ExcuteScript(QStringLiteral("AddStaff"), {strText, strPersonID, strDepartment, 1});
}

void CCopyRight::OnBtnClickClose()
{
    m_pMain->OnSeOperShow();
    close();
}

void CCopyRight::OnOKClick(QVariantList arrSelDatas, int nCopyType, QString strSelectValue)
{
    // The first element is the number of targets and the keys follow from index 1. An empty list
    // or a first element that is no number gives 0, and the dialog stays open without a message.
    const int nTargets = arrSelDatas.isEmpty() ? 0 : int(arrSelDatas.at(0).toUInt());
    if (nTargets < 1 || strSelectValue.isEmpty())
        return;
    QStringList targets;
    for (int i = 1; i <= nTargets && i < arrSelDatas.size(); ++i)
        targets << arrSelDatas.at(i).toString();

    // The page offers cached sources only; one that left the cache meanwhile
    // has nothing to copy from, and the dialog stays as it is.
    const DEVICE_DOOR* pSourceDoor = nullptr;
    const STAFF* pSourceStaff = nullptr;
    // "12|1" is split into controller "12" and door "1". Any copy type other than DoorToDoors is
    // treated as a copy between persons, with the whole value as the person's code.
    if (nCopyType == DoorToDoors)
        pSourceDoor = m_pMain->FindDoorByDevAndNo(strSelectValue.section(kDoorKeySeparator, 0, 0),
                                                  strSelectValue.section(kDoorKeySeparator, 1, 1));
    else
        pSourceStaff = m_pMain->FindStaff(strSelectValue, QString(), QString());
    if (!pSourceDoor && !pSourceStaff)
        return;

    m_pMain->OnSeOperShow();
    // Each target is copied to on its own, all of it or nothing: the copies
    // the database took stay and are written to the controllers; those it
    // refused are named, and the dialog stays with the selection for another
    // try.
    CopyResult result;
    // Just one of the two sources was looked up, and the check above made sure it was found, so
    // the other branch may dereference its pointer.
    if (pSourceDoor)
        result = CopyDoorRights(targets, strSelectValue, *pSourceDoor);
    else
        result = CopyStaffRights(targets, strSelectValue, *pSourceStaff);
    if (result.nCopied > 0)
        m_pMain->StartDownloadRights();
    // Targets that were skipped are not refusals. If the source itself was the only target,
    // nothing is copied, no download starts and the dialog closes.
    if (result.refused.isEmpty()) {
        close();
        return;
    }
    m_pPrompts->ShowMessage(this, tr("error"),
                            Tr("DB OPERATOR error:") + result.refused.join(QStringLiteral("\r\n"))
                                + QStringLiteral("\r\n"),
                            0);
}

CCopyRight::CopyResult CCopyRight::CopyDoorRights(const QStringList& targets, const QString& strSource,
                                                  const DEVICE_DOOR& source)
{
    CopyResult result;
    QMap<int, QString> mapTargets;
    CDataBase* pDb = CDataBase::GetInstance();
    for (const QString& strTarget : targets) {
        // The source may be among the ticked targets; it is passed over and counts neither as
        // copied nor as refused.
        if (strTarget == strSource)
            continue;
        const DEVICE_DOOR* pTarget = m_pMain->FindDoorByDevAndNo(strTarget.section(kDoorKeySeparator, 0, 0),
                                                                strTarget.section(kDoorKeySeparator, 1, 1));
        // A door no longer in the cache is passed over in the same way, so the operator is not
        // told of it.
        if (!pTarget)
            continue;
        if (!pDb->CopyDoorRight(source.DEVICE_CODE, source.DOOR_CODE, pTarget->DEVICE_CODE, pTarget->DOOR_CODE)) {
            // Reads the error before the next copy can replace it. Both texts go in with one arg
            // call, so a "%3" within a door name is not taken for a place to fill. The line reads
            // like "12-Front: reason".
            result.refused << QStringLiteral("%1-%2: %3").arg(pTarget->DEVICE_CODE).arg(pTarget->DOOR_NAME,
                                                                                        pDb->GetLastError());
            continue;
        }
        ++result.nCopied;
        // Keyed by controller, so two doors of controller 12 leave one entry. The value is the
        // same whichever door was the target.
        mapTargets.insert(pTarget->DEVICE_CODE, QStringLiteral("0123"));
    }
    // Set before OnOKClick starts the download, and left alone when no copy succeeded, as no
    // download follows then.
    if (result.nCopied > 0)
        m_pMain->SetOperDevices(mapTargets);
    return result;
}

CCopyRight::CopyResult CCopyRight::CopyStaffRights(const QStringList& targets, const QString& strSource,
                                                   const STAFF& source)
{
    CopyResult result;
    CDataBase* pDb = CDataBase::GetInstance();
    for (const QString& strTarget : targets) {
        // The same rules as in CopyDoorRights: the source itself and persons no longer in the
        // cache are passed over without a word.
        if (strTarget == strSource)
            continue;
        const STAFF* pTarget = m_pMain->FindStaff(strTarget, QString(), QString());
        if (!pTarget)
            continue;
        // The roles of both persons go along as numbers taken from the cache; a code that is empty
        // or no number is passed as 0.
        if (!pDb->CopyStaffRight(source.OWNER_CODE, pTarget->OWNER_CODE, source.ROLE_CODE.toInt(),
                                 pTarget->ROLE_CODE.toInt())) {
            result.refused << QStringLiteral("%1(%2): %3").arg(pTarget->OWNER_Name, pTarget->OWNER_CODE,
                                                               pDb->GetLastError());
            continue;
        }
        ++result.nCopied;
    }
    // No controllers are gathered here as they are for doors, since the targets are persons. The
    // list is cleared instead, so that controllers set by an earlier operation do not remain in it
    // when the download starts.
    if (result.nCopied > 0)
        m_pMain->ClearOperDevices();
    return result;
}

#include "CCopyRight.moc"
