#pragma once

// Controller records and manager set-ups shared by the device tests.

#include "DeviceOper.h"
#include "DeviceOperManager.h"
#include "OrvoDeviceThread.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QString>

// A controller record with nDoors doors numbered from 0, each with both readers
// ("In<d>" and "Out<d>") and the door name "D<code>-<d>".
inline DEVICE MakeDevice(int nCode, const QString& strIP, int nDoors, const QString& strPwd = QStringLiteral("pw"),
                         int nPort = 37777)
{
    DEVICE device;
    device.DEVICE_CODE = nCode;
    device.DEVICE_IP = strIP;
    device.DEVICE_PORT = nPort;
    device.DEVICE_LOGIN_USER = QStringLiteral("admin");
    device.DEVICE_LOGIN_PWD = strPwd;
    device.DEVICE_Memo = QStringLiteral("controller %1").arg(nCode);
    for (int d = 0; d < nDoors; ++d) {
        DEVICE_DOOR door;
        door.DEVICE_CODE = nCode;
        door.DOOR_CODE = d;
        door.DOOR_INDEX = d;
        door.DOOR_NAME = QStringLiteral("D%1-%2").arg(nCode).arg(d);
        door.IN_READER_NAME = QStringLiteral("In%1").arg(d);
        door.OUT_READER_NAME = QStringLiteral("Out%1").arg(d);
        device.doors.push_back(door);
    }
    return device;
}

// Addresses on which no controller listens: a connect there is refused at once.
inline QString NowhereAddress(int nIndex)
{
    return QHostAddress(QHostAddress(QStringLiteral("127.250.0.2")).toIPv4Address() + quint32(nIndex)).toString();
}

// Registers nCount controllers (codes 1..nCount) at addresses where nothing
// answers, and keeps their polling threads from running any task, so that what
// dispatch queued stays in the controllers' lists for the test to read.
inline void RegisterHeldControllers(DeviceOperManager* pManager, int nCount, int nDoors = 4)
{
    for (int i = 0; i < nCount; ++i) {
        DEVICE device = MakeDevice(i + 1, NowhereAddress(i), nDoors);
        pManager->AddDevice(&device);
    }
    for (int i = 0; i < pManager->GetThreadCount(); ++i)
        pManager->GetThreadAt(i)->RequestStop();
}

// One direct right per controller code in the manager's right list, so that a
// right download dispatched next reaches those controllers.
inline void AddRightRows(DeviceOperManager* pManager, std::initializer_list<int> codes)
{
    for (const int nCode : codes) {
        ACCESSRIGHT right;
        right.DEVICE_CODE = nCode;
        right.OWNER_CODE = QStringLiteral("P%1").arg(nCode);
        pManager->AddRightToList(right);
    }
}

// How many results of task nTask with message nType a spy on the manager's
// OpereMessageSignal holds (from controller strIP only, when given).
inline int CountMessages(const QSignalSpy& spy, int nType, int nTask, const QString& strIP = QString())
{
    int n = 0;
    for (const QVariantList& args : spy) {
        if (int(args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>()) == nType
            && int(args.at(3).value<DEVICE_OPER_TASK_TYPE>()) == nTask
            && (strIP.isEmpty() || args.at(0).toString().startsWith(strIP)))
            ++n;
    }
    return n;
}

inline DEVICE_TASK MakeTask(int nType, const QString& strParam1 = QString(), const QString& strParam2 = QString())
{
    DEVICE_TASK task;
    task.nTaskType = nType;
    task.nTaskId = DeviceOperManager::NextTaskId();
    task.strParam1 = strParam1;
    task.strParam2 = strParam2;
    return task;
}

// The manager's live events, collected on the test's thread: the library's
// callback thread emits them, and a signal spy must not be filled from there.
class EventLog : public QObject
{
public:
    explicit EventLog(DeviceOperManager* pManager)
    {
        connect(pManager, &DeviceOperManager::ListenMessageSignal, this,
                [this](QString strIP, ACCESS_CARDEVENT event) { m_events.append({strIP, event}); },
                Qt::QueuedConnection);
    }
    // Events of the address (any when empty) and kind (any when below -1).
    int Count(const QString& strIP = QString(), int nKind = -2) const
    {
        int n = 0;
        for (const auto& entry : m_events)
            if ((strIP.isEmpty() || entry.first == strIP) && (nKind < -1 || entry.second.ALARM_TYPE == nKind))
                ++n;
        return n;
    }
    const QList<QPair<QString, ACCESS_CARDEVENT>>& Events() const { return m_events; }

private:
    QList<QPair<QString, ACCESS_CARDEVENT>> m_events;
};
