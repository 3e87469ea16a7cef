// OrvoClient: the buttons of the device and monitoring page on the doors the
// operator selected, and logging controllers in again.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "DeviceOperManager.h"
#include "IniConfigHelp.h"
#include "Language.h"
#include "OperationChain.h"

#include <QDateTime>
#include <QTimer>

namespace {

// The page buttons (btnClick) and what each does on the selected doors.
enum DeviceButton
{
    kButtonOpen = 1,
    kButtonClose = 2,
    kButtonListen = 3,
    kButtonType18 = 4,
    kButtonSyncTime = 5,
    kButtonDrawRecords = 6,
    kButtonWriteDoorCfg = 7,
    kButtonWriteRights = 8,
    kButtonWriteDoorCfgAndRights = 9,
    kButtonOpenMode = 11,
    kButtonDoorParameter = 12,
    kButtonAlwaysOpen = 13,
    kButtonAlwaysClosed = 14,
    kButtonNormal = 15,
};

// Door control modes of the controller task.
enum DoorControlMode
{
    kModeOpen = 0,
    kModeClose = 1,
    kModeAlwaysOpen = 2,
    kModeAlwaysClosed = 3,
    kModeNormal = 4,
};

// Long enough for the script queue to show "drawing started" before the
// draw's progress hint closes the queue.
constexpr int kDrawStartPauseMs = 1000;

QString DoorString(const QList<int>& listDoors)
{
    QString strDoors;
    for (const int nDoor : listDoors)
        strDoors += QString::number(nDoor);
    return strDoors;
}

}  // namespace

void OrvoClient::ParseDoorIdList(const QString& strText, QMap<int, QList<int>>* pMap, bool bHex)
{
    const int nBase = bHex ? 16 : 10;
    QString strItem;
    for (const QChar c : strText) {
        if (c != QLatin1Char('=')) {
            strItem += c;
            continue;
        }
        // "==" selects nothing.
        if (!strItem.isEmpty()) {
            const int nDoor = strItem.right(1).toInt(nullptr, nBase);
            const int nDevice = strItem.left(strItem.size() - 1).toInt(nullptr, nBase);
            (*pMap)[nDevice].append(nDoor);
        }
        strItem.clear();
    }
}

void OrvoClient::RefreshLoginDev(QString strDevIdId)
{
    if (m_nStatusTimerId == 0)
        return;
    if (!strDevIdId.isEmpty()) {
        QMap<int, QList<int>> mapDoors;
        ParseDoorIdList(strDevIdId, &mapDoors, false);
        const QList<int> ids = mapDoors.keys();
        m_pDevOperManager->AddTaskLoginDevices(std::vector<int>(ids.cbegin(), ids.cend()));
    }
    // Each call also starts taking in the customer's change records, unless
    // that is still under way.
    if (!m_bSyncRunning) {
        CDataBase::GetInstance()->LMTQReloadChangeRecord();
        m_bSyncRunning = true;
    }
}

void OrvoClient::OperationSelDevID(QString strDevIdId, int btnClick, bool bMonitor)
{
    if (m_nStatusTimerId == 0)
        return;
    QMap<int, QList<int>> mapDoors;
    ParseDoorIdList(strDevIdId, &mapDoors, false);
    m_pDevOperManager->ClearDeviceFilter();

    const auto controlDoors = [this, &mapDoors](int nMode) {
        for (auto it = mapDoors.cbegin(); it != mapDoors.cend(); ++it)
            m_pDevOperManager->AddTaskControlDoor(DoorString(it.value()), nMode, it.key());
    };
    // The first selected controller and its first selected door, as the door
    // dialogs open on them.
    const auto firstDoor = [this, &mapDoors](QString* pDoor) -> DEVICE* {
        if (mapDoors.isEmpty() || mapDoors.first().isEmpty())
            return nullptr;
        *pDoor = QString::number(mapDoors.first().first());
        return CachedDevice(mapDoors.firstKey());
    };

    switch (btnClick) {
    case kButtonOpen:
        controlDoors(kModeOpen);
        break;
    case kButtonClose:
        controlDoors(kModeClose);
        break;
    case kButtonListen:
        m_nWaitListenResultCount = mapDoors.size();
        for (auto it = mapDoors.cbegin(); it != mapDoors.cend(); ++it) {
            if (bMonitor)
                m_pDevOperManager->AddTaskStartListen(QString(), it.key());
            else
                m_pDevOperManager->AddTaskStopListen(QString(), it.key());
        }
        break;
    case kButtonType18:
        m_pDevOperManager->SetDeviceDoorIndexes(mapDoors);
        m_pDevOperManager->AddTaskType18(QString());
        break;
    case kButtonSyncTime:
        m_pDevOperManager->SetDeviceDoorIndexes(mapDoors);
        m_pDevOperManager->AddTaskSyncTime();
        break;
    case kButtonDrawRecords: {
        const QString strTime = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
        const QString strText = QString::fromUtf8(TranslateText("Start to drawing alarm records and door records."));
        for (auto it = mapDoors.cbegin(); it != mapDoors.cend(); ++it) {
            if (const DEVICE* pDevice = CachedDevice(it.key()))
                AppendExcuteScriptToBuffFirst(QStringLiteral("OnAddCheckDoorInfoToList"),
                                              {pDevice->DEVICE_IP, strTime, strText, 0, 0, QString(), QString()});
        }
        // The lines reach the page before the drawing starts: the tasks go
        // out after a pause, from the event loop (no loop of its own waits
        // here), unless the client is ending by then.
        QTimer::singleShot(kDrawStartPauseMs, this, [this, mapDoors] {
            if (m_pOperations->IsStopped())
                return;
            m_pDevOperManager->SetDeviceDoorIndexes(mapDoors);
            m_pDevOperManager->AddTaskGetDeviceLog();
            m_pDevOperManager->AddTaskGetDoorRecord();
        });
        break;
    }
    case kButtonWriteDoorCfg:
        // Each door's state and anti-passback as stored: another client may
        // have set them since this window read them.
        if (!TakeStoredDoorSettings(mapDoors.keys()))
            break;
        m_pDevOperManager->SetDeviceDoorIndexes(mapDoors);
        m_pDevOperManager->AddTaskSetDoorCfgAll();
        break;
    case kButtonWriteRights:
        m_pDevOperManager->SetDeviceDoorIndexes(mapDoors);
        m_pDevOperManager->QueueDownloadRight(bMonitor ? 0 : 1);
        break;
    case kButtonWriteDoorCfgAndRights:
        if (!TakeStoredDoorSettings(mapDoors.keys()))
            break;
        m_pDevOperManager->SetDeviceDoorIndexes(mapDoors);
        m_pDevOperManager->AddTaskSetDoorCfgAll();
        m_pDevOperManager->QueueDownloadRight(bMonitor ? 0 : 1);
        break;
    case kButtonOpenMode: {
        QString strDoor;
        if (const DEVICE* pDevice = firstDoor(&strDoor))
            OpenDevOpenModeDlg(*pDevice, strDoor);
        break;
    }
    case kButtonDoorParameter: {
        QString strDoor;
        if (const DEVICE* pDevice = firstDoor(&strDoor))
            OpenDevDoorParameterDlg(*pDevice, strDoor);
        break;
    }
    case kButtonAlwaysOpen:
        m_bDoorStoreRefusalSaid = false;
        controlDoors(kModeAlwaysOpen);
        IniConfigHelp().SetAllDoorStatus(QStringLiteral("1"));
        break;
    case kButtonAlwaysClosed:
        m_bDoorStoreRefusalSaid = false;
        controlDoors(kModeAlwaysClosed);
        IniConfigHelp().SetAllDoorStatus(QStringLiteral("2"));
        break;
    case kButtonNormal:
        m_bDoorStoreRefusalSaid = false;
        controlDoors(kModeNormal);
        IniConfigHelp().SetAllDoorStatus(QStringLiteral("0"));
        break;
    default:
        break;
    }
}
