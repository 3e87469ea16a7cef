// OrvoClient: the multi-card groups of the main page (list type 9): the cache of
// groups, one per door, their rows, the dialogs' reports, enabling and deleting
// from the page with the write to the group's controller, and the door lookup
// of the copy-rights dialog.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "DeviceOperManager.h"

namespace {

constexpr int kComboCardList = 9;
// A group marked so is removed from its controller by the next write.
constexpr int kGroupRemoved = 3;

}  // namespace

QVariantList OrvoClient::ComboCardRow(const COMBOCARD_GROUP& group) const
{
    return {group.GROUP_ID, group.DEVICENO, group.DEVICE_IP, group.DOOR_NAME, group.VALIDPERSONCOUNT,
            group.ENABLE ? 0 : 1};
}

bool OrvoClient::AddMuchCardOpenDoorRecord(COMBOCARD_GROUP group, bool bAdd)
{
    if (bAdd) {
        if (FindMuchCardOpenDoor(group.GROUP_ID))
            return false;
        m_vecComboCard.push_back(group);
        ExcuteScript(QStringLiteral("SetListTotalNumNoPageIndex"),
                     {kComboCardList, int(m_vecComboCard.size()), m_nComboCardPageIdx});
        // A group beyond the shown page only raises the total.
        if (m_nComboCardPageRows > m_nCountOnePage)
            return true;
        ++m_nComboCardPageRows;
    }
    EmitPageRow(QStringLiteral("AddMuchCardOpenDoorToList"), ComboCardRow(group));
    return true;
}

void OrvoClient::RefreshMuchCardOpenDoorPage()
{
    GetPageRecords(kComboCardList, m_nCountOnePage, 1);
    ExcuteScript(QStringLiteral("SetListTotalNum"), {kComboCardList, int(m_vecComboCard.size())});
}

void OrvoClient::ModifyMuchCardOpenDoorRecord(COMBOCARD_GROUP group)
{
    if (COMBOCARD_GROUP* pCached = FindMuchCardOpenDoor(group.GROUP_ID))
        *pCached = group;
    else
        m_vecComboCard.push_back(group);
    EmitPageRow(QStringLiteral("ChangeMuchCardOpenDoorToList"), ComboCardRow(group));
}

void OrvoClient::SetMuchCardOpenDoorStatus(QString strGroupID, bool bEnable)
{
    COMBOCARD_GROUP* pGroup = FindMuchCardOpenDoor(strGroupID);
    if (!pGroup)
        return;
    pGroup->ENABLE = bEnable;
    EmitPageRow(QStringLiteral("ChangeMuchCardOpenDoorToList"), ComboCardRow(*pGroup));
}

void OrvoClient::ReloadMuchCardOpenDoorRecord(QString strGroupID)
{
    COMBOCARD_GROUP stored;
    switch (CDataBase::GetInstance()->ReadStoredComboGroup(strGroupID, &stored)) {
    case CDataBase::RowRead::Read:
        if (FindMuchCardOpenDoor(strGroupID))
            ModifyMuchCardOpenDoorRecord(stored);
        else
            AddMuchCardOpenDoorRecord(stored, true);
        break;
    case CDataBase::RowRead::Gone:
        if (FindMuchCardOpenDoor(strGroupID)) {
            DropMuchCardOpenDoor(strGroupID);
            ExcuteScript(QStringLiteral("RemoveMuchCardOpenDoorFromList"), {strGroupID});
        }
        break;
    case CDataBase::RowRead::Failed:
        break;
    }
}

void OrvoClient::DropMuchCardOpenDoor(const QString& strGroupID)
{
    const auto cached = std::find_if(m_vecComboCard.begin(), m_vecComboCard.end(),
                                     [&](const COMBOCARD_GROUP& g) { return g.GROUP_ID == strGroupID; });
    if (cached == m_vecComboCard.end())
        return;
    m_vecComboCard.erase(cached);
    ExcuteScript(QStringLiteral("SetListTotalNumNoPageIndex"),
                 {kComboCardList, int(m_vecComboCard.size()), m_nComboCardPageIdx});
}

COMBOCARD_GROUP* OrvoClient::FindMuchCardOpenDoor(QString strGroupID)
{
    for (COMBOCARD_GROUP& group : m_vecComboCard)
        if (group.GROUP_ID == strGroupID)
            return &group;
    return nullptr;
}

DEVICE_DOOR* OrvoClient::FindDoorByDevAndNo(QString strDeviceID, QString strDoorNo)
{
    if (strDeviceID.trimmed().isEmpty() || strDoorNo.trimmed().isEmpty())
        return nullptr;
    const int nDevice = strDeviceID.toInt();
    const int nDoor = strDoorNo.toInt();
    for (DEVICE& device : m_vecDevice)
        for (DEVICE_DOOR& door : device.doors)
            if (door.DEVICE_CODE == nDevice && door.DOOR_CODE == nDoor)
                return &door;
    return nullptr;
}

void OrvoClient::SetOperDoorList(const QList<QPair<int, int>>& listDoors)
{
    m_pDevOperManager->SetDeviceDoorsFromList(listDoors);
}

void OrvoClient::OnAddMuchCardOpenDoor()
{
    OpenComboCardDlg(nullptr);
}

void OrvoClient::OnModifyMuchCardOpenDoor(QString strMuchCardOpenDoorNo)
{
    if (COMBOCARD_GROUP* pGroup = FindMuchCardOpenDoor(strMuchCardOpenDoorNo))
        OpenUpdateComboCardsDlg(pGroup);
}

void OrvoClient::UploadComboCardGroup(const COMBOCARD_GROUP& group)
{
    // The id is "door|controller": the group goes to that controller only.
    const QStringList parts = group.GROUP_ID.split(QLatin1Char('|'));
    if (parts.size() < 2 || parts[1].trimmed().isEmpty())
        return;
    const int nDevice = parts[1].toInt();
    const auto device = std::find_if(m_vecDevice.begin(), m_vecDevice.end(),
                                     [nDevice](const DEVICE& d) { return d.DEVICE_CODE == nDevice; });
    if (device == m_vecDevice.end())
        return;
    m_pDevOperManager->AddDevice(&*device);
    AddOperDevice(QString::number(nDevice), QString::number(group.DOORNO));
    QueueComboCardGroup(group);
}

void OrvoClient::OnModifyMuchCardOpenDoorStatus(QString strGroupID, int nStatus)
{
    COMBOCARD_GROUP* pGroup = FindMuchCardOpenDoor(strGroupID);
    if (!pGroup)
        return;
    const bool bEnable = nStatus != 0;
    CDataBase* pDb = CDataBase::GetInstance();
    // The switch stores its own column on the group as stored now; the list
    // then shows the group as stored, and its controller gets what the
    // database holds at the write (TakeComboMembersNow), not this copy.
    bool bOvertaken = false;
    if (!pDb->EnableStoredComboGroup(strGroupID, bEnable, CDataBase::ComboGroupName(*pGroup), &bOvertaken)) {
        if (bOvertaken)
            OnAlert(pDb->GetLastError());
        else
            ShowDbError(pDb->GetLastError());
        ReloadMuchCardOpenDoorRecord(strGroupID);
        return;
    }
    SetMuchCardOpenDoorStatus(strGroupID, bEnable);
    ReloadMuchCardOpenDoorRecord(strGroupID);
    if (const COMBOCARD_GROUP* pStored = FindMuchCardOpenDoor(strGroupID))
        UploadComboCardGroup(*pStored);
}

void OrvoClient::OnDeleteMuchCardOpenDoor(QString strMuchCardOpenDoorNo, bool bDown)
{
    COMBOCARD_GROUP* pGroup = FindMuchCardOpenDoor(strMuchCardOpenDoorNo);
    if (!pGroup)
        return;
    const COMBOCARD_GROUP group = *pGroup;
    CDataBase* pDb = CDataBase::GetInstance();
    // The group is written away from its controller only once it is deleted here.
    if (!pDb->DeleteMuchCardOpenDoor(strMuchCardOpenDoorNo)) {
        ShowDbError(pDb->GetLastError());
        return;
    }
    if (bDown) {
        COMBOCARD_GROUP removed = group;
        removed.OPER_TYPE = kGroupRemoved;
        UploadComboCardGroup(removed);
    }
    DropMuchCardOpenDoor(group.GROUP_ID);
}
