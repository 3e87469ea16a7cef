// DeviceOper: multi-card groups ("OpenDoorGroup", one per door channel): a
// door opens only when enough members of its small groups present their
// cards. The door's open method follows the group: 12 while a group is in
// force, 8 once it is switched off.

#include "DeviceOper.h"

#include "CDataBase.h"
#include "ControllerLib.h"
#include "DeviceTaskData.h"
#include "Helpers.h"
#include "Language.h"

#include <QThread>

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kGroupConfig = "OpenDoorGroup";
constexpr int kGroupWaitMs = 1000;
constexpr int kPauseBeforeGroupMs = 5;
// Open methods of a door: by multi-card group, the one a door falls back to
// when its group is switched off, and per time section.
constexpr int kOpenByGroup = 12;
constexpr int kOpenAfterGroup = 8;
constexpr int kOpenPerSection = 6;
// A group being deleted is written as one small group whose only member is no card.
constexpr int kGroupDeleted = 3;
constexpr const char* kNoCard = "FFFFFFFF";
constexpr int kNoCardOpenType = 1;
constexpr int kSmallGroups = 4;

bool AnySectionOpensByGroup(const CFG_ACCESS_EVENT_INFO& info)
{
    for (const auto& day : info.time_sections) {
        for (const controllerlib::DoorTimeSection& section : day) {
            if (section.openMethod == kOpenByGroup)
                return true;
        }
    }
    return false;
}

template <size_t N>
bool CopyCard(const QString& strCard, char (&field)[N])
{
    const QByteArray card = strCard.toLatin1();
    if (card.size() > int(N) - 1 || QString::fromLatin1(card) != strCard)
        return false;
    std::memset(field, 0, N);
    std::memcpy(field, card.constData(), size_t(card.size()));
    return true;
}

// The members as the controller's member records take them, one record per
// person (CDataBase::TakeComboMembersNow): the same whether the group comes
// from the database or from the window's record of it. "" or why they were
// not read.
QString TakeMembersCards(std::vector<COMBOCARD_GROUP>& vecGroups)
{
    CDataBase* pDb = CDataBase::GetInstance();
    return pDb->TakeComboMembersNow(&vecGroups) ? QString() : pDb->GetLastError();
}

}  // namespace

bool DeviceOper::PrepareAllDoorGroups()
{
    auto pData = std::make_shared<DeviceTaskData>();
    CDataBase* pDb = CDataBase::GetInstance();
    // Groups not read are not "no groups": every door of the task keeps
    // what it has and is told failed.
    if (!pDb->GetDeviceMuchCardOpenDoor(&pData->vecGroups, GetDeviceID())) {
        pData->vecGroups.clear();
        pData->strGroupListUnread = pDb->GetLastError();
    } else {
        pData->strGroupsUnread = TakeMembersCards(pData->vecGroups);
    }
    return KeepPrepared(pData, true);
}

bool DeviceOper::PrepareDoorGroups(const std::vector<COMBOCARD_GROUP>& vecGroups)
{
    auto pData = std::make_shared<DeviceTaskData>();
    CDataBase* pDb = CDataBase::GetInstance();
    for (const COMBOCARD_GROUP& listed : vecGroups) {
        if (listed.DEVICENO != GetDeviceID())
            continue;
        // A removal writes no member; any other group goes as the database
        // holds it now, not as the window's copy has it: another operator's
        // members and counts stay, and a group deleted meanwhile is not made
        // again on its controller.
        if (listed.OPER_TYPE == kGroupDeleted) {
            pData->vecGroups.push_back(listed);
            continue;
        }
        COMBOCARD_GROUP stored;
        switch (pDb->ReadStoredComboGroup(listed.GROUP_ID, &stored)) {
        case CDataBase::RowRead::Read:
            stored.OPER_TYPE = listed.OPER_TYPE;
            pData->vecGroups.push_back(stored);
            break;
        case CDataBase::RowRead::Gone:
            break;
        case CDataBase::RowRead::Failed:
            // Its door is told failed; the other listed groups go as read.
            pData->strGroupsUnread = pDb->GetLastError();
            pData->vecGroups.push_back(listed);
            break;
        }
    }
    if (!pData->vecGroups.empty() && pData->strGroupsUnread.isEmpty())
        pData->strGroupsUnread = TakeMembersCards(pData->vecGroups);
    return KeepPrepared(pData, !pData->vecGroups.empty());
}

void DeviceOper::DownloadDoorGroups(const QString& strDoors)
{
    const QString strId = QString::number(GetDeviceID());
    const QString strDbError = QString::fromUtf8(TranslateText("DB OPERATOR error:"));
    if (!m_strGroupListUnread.isEmpty()) {
        // The doors' groups were not read: each door of the task is named as
        // not written, under the id its group has.
        const int nDoors = m_nDoorCount > 0 ? std::min(m_nDoorCount, kMaxDoors) : kMaxDoors;
        for (int nDoor = 0; nDoor < nDoors; ++nDoor)
            if (strDoors.contains(QString::number(nDoor)))
                Emit(OPER_MSG_COMBO_CARD_FAILED,
                     strId + QLatin1Char('/') + ComboCardGroupId(nDoor, GetDeviceID()) + QStringLiteral("/-1/")
                         + strDbError + m_strGroupListUnread,
                     GetCurrentTaskType());
    }
    for (const COMBOCARD_GROUP& group : m_vecGroup) {
        if (!strDoors.contains(QString::number(group.DOORNO)))
            continue;
        const bool bDeleted = group.OPER_TYPE == kGroupDeleted;
        const bool bEnabled = group.ENABLE && !bDeleted;
        const QString strDoor = QString::number(group.DOORNO);
        auto failed = [&](const QString& strText) {
            Emit(OPER_MSG_COMBO_CARD_FAILED, strId + QLatin1Char('/') + group.GROUP_ID + QStringLiteral("/-1/") + strText,
                 GetCurrentTaskType());
        };
        // Without its members' cards a group is not written at all: the door
        // keeps what it had.
        if (!bDeleted && !m_strGroupsUnread.isEmpty()) {
            failed(strDbError + m_strGroupsUnread);
            continue;
        }

        QThread::msleep(kPauseBeforeGroupMs);
        CFG_ACCESS_EVENT_INFO info{};
        if (GetDoorAccessControlCfg(group.DOORNO, &info)) {
            if (info.open_method == kOpenByGroup) {
                if (!bEnabled) {
                    // Switched off: the door opens as before and the group record stays as it is.
                    info.open_method = kOpenAfterGroup;
                    SetDoorAccessControlCfg(strDoor, info);
                    continue;
                }
            } else if (info.open_method == kOpenPerSection) {
                const bool bGroupSections = AnySectionOpensByGroup(info);
                if (bEnabled && !bGroupSections) {
                    info.open_method = kOpenByGroup;
                    SetDoorAccessControlCfg(strDoor, info);
                } else if (!bEnabled && bGroupSections) {
                    for (auto& day : info.time_sections) {
                        for (controllerlib::DoorTimeSection& section : day) {
                            if (section.openMethod == kOpenByGroup)
                                section.openMethod = kOpenAfterGroup;
                        }
                    }
                    info.open_method = kOpenByGroup;
                    SetDoorAccessControlCfg(strDoor, info);
                }
            } else if (bEnabled) {
                info.open_method = kOpenByGroup;
                SetDoorAccessControlCfg(strDoor, info);
            }
        }

        auto pRecord = std::make_unique<controllerlib::DoorGroupConfig>();
        controllerlib::DoorGroupConfig& record = *pRecord;
        std::memset(m_pConfigBuffer.get(), 0, kConfigBufferSize);
        QString strUnfit;
        QString strLeftOut;
        if (bDeleted) {
            record.groupCount = 1;
            record.groups[0].needed = 1;
            record.groups[0].listed = 1;
            CopyCard(QString::fromLatin1(kNoCard), record.groups[0].members[0].cardNumber);
            record.groups[0].members[0].openType = kNoCardOpenType;
        } else {
            record.groupCount = group.VALIDGROUPCOUNT;
            const int validCounts[kSmallGroups] = {group.SMALLGROUP1_VALIDPERSONCOUNT, group.SMALLGROUP2_VALIDPERSONCOUNT,
                                                   group.SMALLGROUP3_VALIDPERSONCOUNT, group.SMALLGROUP4_VALIDPERSONCOUNT};
            for (int k = 0; k < kSmallGroups; ++k) {
                controllerlib::DoorSmallGroup& small = record.groups[k];
                const int nRoom = int(std::size(small.members));
                QStringList leftOut;
                for (const COMBOCARD_PERSON& person : group.SMALLGROUP_PERSONS[size_t(k)]) {
                    if (small.listed >= nRoom) {
                        leftOut << person.OWNER_CODE + QLatin1Char(' ') + person.CARDID;
                        continue;
                    }
                    // A card the record cannot hold as it is would be another card: the group is not written.
                    if (!CopyCard(person.CARDID, small.members[small.listed].cardNumber)) {
                        strUnfit = person.CARDID;
                        break;
                    }
                    small.members[small.listed++].openType = person.OPENTYPE;
                }
                small.needed = std::min({validCounts[k], nRoom, small.listed});
                // A group stored before the store kept to the record's room:
                // written with the members that fit, and said so.
                if (!leftOut.isEmpty())
                    strLeftOut += QString::fromUtf8(TranslateText("Small group %1 left out (a controller's door group "
                                                                  "holds %2 members):"))
                                      .arg(k + 1)
                                      .arg(nRoom)
                                  + QLatin1Char(' ') + leftOut.join(QStringLiteral(", ")) + QLatin1Char(';');
            }
        }
        if (!strUnfit.isEmpty()) {
            failed(QString::fromUtf8(TranslateText("Card number %1 does not fit a controller's card record."))
                       .arg(strUnfit));
            continue;
        }
        if (!controllerlib::PackConfig(kGroupConfig, &record, int(sizeof(record)), m_pConfigBuffer.get(),
                                       kConfigBufferSize)) {
            failed(QStringLiteral("packet OPEN_DOOR_GROUP error..."));
            continue;
        }
        int nError = 0;
        int nRestart = 0;
        if (!controllerlib::SetConfig(GetLoginHandle(), kGroupConfig, group.DOORNO, m_pConfigBuffer.get(),
                                      kConfigBufferSize, &nError, &nRestart, kGroupWaitMs))
            failed(QStringLiteral("SetupConfig Alarm failed:") + QString::number(controllerlib::GetLastError()));
        else if (!strLeftOut.isEmpty())
            failed(strLeftOut);
        else
            Emit(OPER_MSG_COMBO_CARD_OK,
                 strId + QLatin1Char('/') + group.GROUP_ID + QLatin1Char('/') + group.GROUP_ID + QStringLiteral("/ok"),
                 GetCurrentTaskType());
    }
    std::vector<COMBOCARD_GROUP>().swap(m_vecGroup);
    m_strGroupListUnread.clear();
    Emit(OPER_MSG_SUCCESS, QString(), GetCurrentTaskType());
}
