// OrvoClient: the lists the start-up could not read. The window goes on
// without them, and the operator is told which; what rests on such a list
// (a download resting on the controllers, a role's delete on the roles with
// their doors, a multi-card group's switch on the groups with their members)
// first reads it again and takes it into its cache, and refuses, saying
// why, while it still cannot be read. Nothing acts on an empty or partial
// list as if it were the database.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "DeviceOperManager.h"
#include "Language.h"

using List = StartupCacheRead::List;

void OrvoClient::TellUnreadLists()
{
    if (m_unreadLists.isEmpty())
        return;
    QStringList lines;
    for (auto it = m_unreadLists.cbegin(); it != m_unreadLists.cend(); ++it)
        lines << StartupCacheRead::UnreadText(it.key(), it.value());
    lines << TranslateToQString("Each is read again before anything rests on it.");
    OnAlert(lines.join(QStringLiteral("\r\n")));
}

QString OrvoClient::ReadListAgain(List list)
{
    if (!m_unreadLists.contains(list))
        return QString();
    CDataBase* pDb = CDataBase::GetInstance();
    bool bRead = false;
    switch (list) {
    case List::Controllers: {
        std::vector<DEVICE*> read;
        bRead = pDb->GetAllDevice(&read);
        if (bRead) {
            m_vecDevice.clear();
            m_vecDevice.reserve(read.size());
            for (DEVICE* pDevice : read)
                m_vecDevice.push_back(std::move(*pDevice));
            DeviceCacheChanged();
        }
        for (DEVICE* pDevice : read)
            delete pDevice;
        if (bRead) {
            RefreshDevicePage();
            ListDoorIcon(QString(), QString(), 1);
            // Registered and logged in as the start-up does, with the target
            // the caller set kept: the caller's task goes behind the logins.
            std::vector<int> ids;
            for (DEVICE& device : m_vecDevice) {
                m_pDevOperManager->AddDevice(&device);
                ids.push_back(device.DEVICE_CODE);
            }
            m_pDevOperManager->AddTaskLoginDevices(ids);
        }
        break;
    }
    case List::Roles: {
        std::vector<ACCESS_ROLE> roles;
        bRead = pDb->GetAllRole(&roles) == 1;
        if (bRead) {
            // Replaced in place: the role dialogs hold the list itself.
            m_vecRole.swap(roles);
            RefreshRightPage();
        }
        break;
    }
    case List::ComboGroups: {
        std::vector<COMBOCARD_GROUP> groups;
        bRead = pDb->GetAllMuchCardOpenDoor(&groups);
        if (bRead) {
            m_vecComboCard.swap(groups);
            RefreshMuchCardOpenDoorPage();
        }
        break;
    }
    default:
        // Nothing rests on the other lists so that it reads them again.
        return QString();
    }
    if (bRead) {
        m_unreadLists.remove(list);
        return QString();
    }
    m_unreadLists.insert(list, pDb->GetLastError());
    return StartupCacheRead::UnreadText(list, pDb->GetLastError());
}

bool OrvoClient::RefuseOnUnreadLists(std::initializer_list<List> lists)
{
    for (const List list : lists) {
        const QString strText = ReadListAgain(list);
        if (!strText.isEmpty()) {
            OnAlert(strText);
            return true;
        }
    }
    return false;
}

bool OrvoClient::RefuseDownloadOnUnreadControllers()
{
    const QString strText = ReadListAgain(List::Controllers);
    if (strText.isEmpty())
        return false;
    // Told as a download that failed: to no controller at all it would
    // count as one that reached nobody, and its end as a success.
    m_pDevOperManager->RefuseDownload(strText);
    return true;
}

QString OrvoClient::ReadRolesAgainIfUnread()
{
    return ReadListAgain(List::Roles);
}
