/*
 * Lets the operator build multi-card groups from doors and persons, stores them in one transaction
 * and starts the upload to the controllers. Page calls come in through a bridge that hands them to
 * DeferToDialog, and the slots answer by filling the page's lists. The persons and counts of the
 * small groups live in m_smallGroups between those calls, until OnBtnClickOK turns them into
 * records. OpenComboCard has to run first: it fetches the device list in which door keys are
 * looked up, and it sets m_bEdit, which decides whether confirming adds new groups or changes the
 * one in m_opened.
 */
#include "CComboCard.h"

#include "CDataBase.h"
#include "DeferToDialog.h"
#include "DialogMessages.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageHost.h"
#include "Prompts.h"

#include <QMap>
#include <QPointer>
#include <QStringList>

#include <algorithm>

namespace {

// Doors are named to the page as "device/door": door 1 of controller 12 is 12/1.
QString DoorKey(const DEVICE_DOOR& door, const DEVICE& device)
{
    // DoorOfKey takes this text apart again, so both have to agree on the order and the separator.
    return QString::number(device.DEVICE_CODE) + QLatin1Char('/') + QString::number(door.DOOR_CODE);
}

// The area choice that means no filter; OnSelectedAreaInfo turns it into an empty text for
// OfferDoors.
const QString kAll = QStringLiteral("all");
// Set as the target of a controller whichever of its doors was chosen.
const QString kAllDoors = QStringLiteral("0123");

// The door side's calls besides the person side's.
class ComboCardBridge : public ComboGroupBridge
{
    Q_OBJECT

public:
    explicit ComboCardBridge(CComboCard* pDialog) : ComboGroupBridge(pDialog), m_pCombo(pDialog) {}

public slots:
    void OnSelectedAreaInfo(QString strAreaName)
    {
        // The arguments are captured by value, so the call does not depend on this slot's
        // parameters when it runs.
        DeferToDialog(this, m_pCombo, [=](CComboCard* p) { p->OnSelectedAreaInfo(strAreaName); });
    }
    void OnBtnTabChangeClick(QVariantList qListDoors)
    {
        DeferToDialog(this, m_pCombo, [=](CComboCard* p) { p->OnBtnTabChangeClick(qListDoors); });
    }
    void OnBtnClickOK(QVariantList qListDoors, QVariantList qListPersons, int nWeekIndex)
    {
        DeferToDialog(this, m_pCombo,
                      [=](CComboCard* p) { p->OnBtnClickOK(qListDoors, qListPersons, nWeekIndex); });
    }

private:
    // Turns null by itself when the dialog is destroyed.
    QPointer<CComboCard> m_pCombo;
};

}  // namespace

CComboCard::CComboCard(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost)
    : ComboGroupDialog(pParent, {QStringLiteral("ComboCards.html"), QSize(660, 516), QSize(660, 516)}, pMain,
                       pPrompts, pHost)
{
    setBridge(new ComboCardBridge(this));
}

void CComboCard::ShowError(const char* pText)
{
    ShowErrorText(m_pPrompts, this, pText);
}

bool CComboCard::OpenComboCard(const COMBOCARD_GROUP* pGroup)
{
    // An area left from the last opening would make OnSelectedAreaInfo ignore the same choice now,
    // although the page lists all doors again.
    m_strAreaFilter.clear();
    m_smallGroups.ClearFilter();
    if (pGroup) {
        // A group is changed from what is stored now (with its version).
        m_bEdit = false;
        // Until the stored group has been read the dialog counts as one for a new group without an
        // id, and it stays so when the read fails.
        m_strGroupId.clear();
        if (!OpenStoredGroup(pGroup->GROUP_ID))
            return false;
        m_bEdit = true;
        host()->emitRow(QStringLiteral("SetData"), {1, m_opened.ENABLE ? 1 : 0, 1});
    } else {
        m_strGroupId.clear();
        m_bEdit = false;
        host()->emitRow(QStringLiteral("SetData"), {0, 1, 1});
        // A new group starts with a count of 1 in the first small group and 0 in the others.
        for (int i = 0; i < ComboSmallGroups::kEditedGroups; ++i) {
            m_smallGroups.SetCount(i, i == 0 ? 1 : 0);
            m_smallGroups.SetOpenType(i, 1);
        }
    }

    // The dialog can be opened more than once, and the rows below are added to what the page
    // already shows, so its lists are emptied first.
    for (const char* pSignal : {"OnClearUnSelectedStaffInfoToList", "OnClearUnSelectedDoorInfoToList",
                                "OnClearAreaToList", "OnClearDepToList"})
        host()->emitRow(QString::fromLatin1(pSignal), {});
    m_vecArea.clear();
    m_smallGroups.SetCandidates({});

    // Points into the main window's list rather than at a copy. It is set to null first, so that
    // OfferDoors and DoorOfKey do nothing if the call leaves it alone.
    m_pDevices = nullptr;
    m_pMain->GetDeviceList(&m_pDevices);
    OfferDoors(QString());

    CDataBase::GetInstance()->GetAllArea(&m_vecArea);
    for (const AREA& area : m_vecArea)
        host()->emitRow(QStringLiteral("OnAddAreaInfoToList"), {area.FULL_NAME, area.FULL_NAME});

    std::vector<DEPARTMENT> departments;
    m_pMain->DepartmentDlgList(&departments);
    for (const DEPARTMENT& department : departments)
        host()->emitRow(QStringLiteral("OnAddDepInfoToList"), {department.FULL_NAME, department.FULL_NAME});
    return true;
}

// Adds rows without clearing the page's door list; both callers empty it beforehand. An empty
// filter lets every cached door through.
void CComboCard::OfferDoors(const QString& strAreaFilter)
{
    if (!m_pDevices)
        return;
    for (const DEVICE& device : *m_pDevices)
        for (const DEVICE_DOOR& door : device.doors)
            if (strAreaFilter.isEmpty() || ComboSmallGroups::PathMatches(door.AREANAME, strAreaFilter))
                ExcuteScript(QStringLiteral("SetUnSelectedDoor2"), {DoorKey(door, device), door.DOOR_NAME});
}

void CComboCard::OnSelectedAreaInfo(QString strAreaName)
{
    // Choosing the current area again changes nothing. "all" does not stop here while no filter is
    // set, because the stored text is then empty; the list is just filled anew.
    if (strAreaName == m_strAreaFilter)
        return;
    const bool bAll = strAreaName == kAll;
    host()->emitRow(QStringLiteral("OnClearUnSelectedDoorInfoToList"), {});
    OfferDoors(bAll ? QString() : strAreaName);
    m_strAreaFilter = bAll ? QString() : strAreaName;
}

// "12/1" finds door 1 of controller 12, while "12", "12/1/2" and "a/1" give null. The door
// returned belongs to the main window's list, so it must not be kept once that list may have
// changed. *ppDevice is written only when a door is found, so callers test the door before using
// the device.
DEVICE_DOOR* CComboCard::DoorOfKey(const QString& strKey, DEVICE** ppDevice) const
{
    if (!m_pDevices)
        return nullptr;
    const QStringList parts = strKey.split(QLatin1Char('/'));
    if (parts.size() != 2)
        return nullptr;
    bool bDevice = false;
    bool bDoor = false;
    const int nDevice = parts[0].toInt(&bDevice);
    const int nDoor = parts[1].toInt(&bDoor);
    if (!bDevice || !bDoor)
        return nullptr;
    for (DEVICE& device : *m_pDevices) {
        if (device.DEVICE_CODE != nDevice)
            continue;
        for (DEVICE_DOOR& door : device.doors)
            if (door.DOOR_CODE == nDoor) {
                if (ppDevice)
                    *ppDevice = &device;
                return &door;
            }
    }
    return nullptr;
}

void CComboCard::OnBtnTabChangeClick(QVariantList qListDoors)
{
    host()->emitRow(QStringLiteral("OnClearUnSelectedStaffInfoToList"), {});
    // The first element is the number of doors and the keys follow from index 1. An empty list
    // reads as 0 and is refused like an empty choice, after the person list was already cleared.
    const int nDoors = qListDoors.value(0).toInt();
    if (nDoors == 0) {
        ShowError("please select door!");
        return;
    }

    QStringList roles;
    QMap<int, QString> doorsByDevice;
    // The second bound keeps a count larger than the list from reading past its end.
    for (int i = 1; i <= nDoors && i < qListDoors.size(); ++i) {
        DEVICE* pDevice = nullptr;
        const DEVICE_DOOR* pDoor = DoorOfKey(qListDoors[i].toString(), &pDevice);
        if (!pDoor)
            continue;
        for (const QString& strRole : pDoor->ROLE_IDS.split(QLatin1Char(','), Qt::SkipEmptyParts))
            roles << strRole;
        // The first door of a controller creates an empty entry here. Doors 1 and 2 of controller
        // 12 end up as "1,2" under key 12.
        QString& strDoors = doorsByDevice[pDevice->DEVICE_CODE];
        if (!strDoors.isEmpty())
            strDoors += QLatin1Char(',');
        strDoors += QString::number(pDoor->DOOR_CODE);
    }

    std::vector<STAFF> candidates;
    CDataBase::GetInstance()->GetDoorRightStaff(&candidates, &doorsByDevice, roles.join(QLatin1Char(',')));
    m_smallGroups.SetCandidates(std::move(candidates));
    // The local vector was moved from above, so the rows are taken from the candidates now held by
    // m_smallGroups.
    for (const STAFF& staff : m_smallGroups.Candidates())
        ExcuteScript(QStringLiteral("SetUnSelectedStaff2"), ComboSmallGroups::PersonCells(staff));
}

void CComboCard::OnBtnClickOK(QVariantList qListDoors, QVariantList qListPersons, int nWeekIndex)
{
    // What the page shows is taken over before the total is read; otherwise the last changes would
    // be missing from the total and from the groups.
    m_smallGroups.Store(nWeekIndex, qListPersons, 2, 3, 4);
    const bool bEnable = qListPersons.value(1).toInt() != 0;
    const int nTotal = m_smallGroups.TotalCount();
    if (nTotal == 0) {
        ShowError("please select person!");
        return;
    }
    const int nDoors = qListDoors.value(0).toInt();
    // A group being changed keeps the door it was read with, so doors are required for new groups
    // only.
    if (!m_bEdit && nDoors == 0) {
        ShowError("please select door!");
        return;
    }

    // Counts above what the members can give are lowered, the total as well.
    auto finish = [nTotal](COMBOCARD_GROUP* pGroup) {
        // Must run after FillGroup, since it counts the members in the record. With a total of 5
        // and 3 members over all small groups, 3 is stored.
        ClampComboCardCounts(*pGroup);
        int nMembers = 0;
        for (const std::vector<COMBOCARD_PERSON>& members : pGroup->SMALLGROUP_PERSONS)
            nMembers += int(members.size());
        pGroup->VALIDPERSONCOUNT = qMin(nTotal, nMembers);
    };

    CDataBase* pDb = CDataBase::GetInstance();
    QMap<int, QString> targets;
    std::vector<COMBOCARD_GROUP> groups;
    if (!m_bEdit) {
        for (int i = 1; i <= nDoors && i < qListDoors.size(); ++i) {
            DEVICE* pDevice = nullptr;
            const DEVICE_DOOR* pDoor = DoorOfKey(qListDoors[i].toString(), &pDevice);
            if (!pDoor)
                continue;
            COMBOCARD_GROUP group;
            group.ENABLE = bEnable;
            group.DEVICENO = pDevice->DEVICE_CODE;
            group.DOORNO = pDoor->DOOR_CODE;
            group.GROUPCOUNT = 4;
            group.VALIDGROUPCOUNT = 4;
            group.VALIDPERSONCOUNT = nTotal;
            group.DEVICE_IP = pDevice->DEVICE_IP;
            group.DOOR_NAME = pDoor->DOOR_NAME;
            // Built from door and controller number, so a door chosen twice gives the same id
            // twice, which the check below relies on.
            group.GROUP_ID = ComboCardGroupId(group.DOORNO, group.DEVICENO);
            targets.insert(group.DEVICENO, kAllDoors);
            // A door that has a group already keeps it; its controller is
            // written all the same.
            const bool bChosenTwice = std::any_of(groups.begin(), groups.end(), [&](const COMBOCARD_GROUP& made) {
                return made.GROUP_ID == group.GROUP_ID;
            });
            if (bChosenTwice || m_pMain->FindMuchCardOpenDoor(group.GROUP_ID))
                continue;
            m_smallGroups.FillGroup(&group);
            finish(&group);
            groups.push_back(group);
        }
    } else {
        // The group as this dialog read it: the store compares with it, and
        // the window's group changes only once the database took it.
        COMBOCARD_GROUP group = m_opened;
        group.ENABLE = bEnable;
        group.GROUPCOUNT = 4;
        group.VALIDGROUPCOUNT = 4;
        group.VALIDPERSONCOUNT = nTotal;
        targets.insert(group.DEVICENO, kAllDoors);
        m_smallGroups.FillGroup(&group);
        finish(&group);
        groups.push_back(group);
    }

    // Every door's group has the same members.
    if (!groups.empty() && !MembersFit(groups.front()))
        return;
    // The groups of all chosen doors are stored as one, before the window's
    // list takes any: a refusal leaves every door free for another try. A
    // door another operator gave a group since it was listed free, or a
    // group changed or deleted since it was read, refuses them all.
    bool bOvertaken = false;
    // When every chosen door has a group already, there is nothing to store and the function
    // returns true; the upload below then still starts for the controllers in targets.
    const bool bStored = pDb->RunInTransaction([&] {
        for (const COMBOCARD_GROUP& group : groups)
            if (!(m_bEdit ? pDb->StoreComboGroupAsRead(group, &bOvertaken)
                          : pDb->AddMuchCardOpenDoor(group, &bOvertaken)))
                return false;
        return true;
    });
    if (!bStored) {
        QStringList ids;
        for (const COMBOCARD_GROUP& group : groups)
            ids << group.GROUP_ID;
        StoreRefused(pDb->GetLastError(), bOvertaken, ids);
        return;
    }
    // From here on the database has the groups, so the window's list may follow.
    TakeStored(groups, !m_bEdit);
    m_smallGroups.ClearMembers();
    // The controllers to write are set before the upload is started, so that it does not start
    // with those of an earlier operation.
    m_pMain->SetOperDevices(targets);
    m_pMain->StartUploadMuchCardOpenDoor();
    close();
}

#include "CComboCard.moc"
