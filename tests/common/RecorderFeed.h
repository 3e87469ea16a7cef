#pragma once

// Hands the manager's live events to the event recorder the way the main
// window does: card, remote and drawn openings as door records, alarms and
// offline reports as alarms; door states and everything else are not stored.

#include "DeviceOperManager.h"
#include "EventRecorder.h"

#include <QObject>

#include <vector>

inline bool IsDoorRecordKind(int nKind)
{
    return nKind == 0 || nKind == 9 || nKind == 17;
}

inline bool IsAlarmKind(int nKind)
{
    return (nKind >= 3 && nKind <= 8) || (nKind >= 11 && nKind <= 14) || nKind == 16 || nKind == 18 || nKind == 19;
}

inline QMetaObject::Connection FeedRecorder(DeviceOperManager* pManager, EventRecorder* pRecorder)
{
    return QObject::connect(pManager, &DeviceOperManager::ListenMessagesSignal, pRecorder,
                            [pRecorder](QString strIP, QList<ACCESS_CARDEVENT> events) {
                                std::vector<ACCESS_CARDEVENT> doors, alarms;
                                doors.reserve(size_t(events.size()));
                                alarms.reserve(size_t(events.size()));
                                for (ACCESS_CARDEVENT& event : events) {
                                    if (event.DEVICE_CODE < 0)
                                        continue;
                                    event.DEVICE_NAME = strIP;
                                    event.OPERATE_TIME = event.SWIPE_TIME;
                                    if (IsDoorRecordKind(event.ALARM_TYPE))
                                        doors.push_back(std::move(event));
                                    else if (IsAlarmKind(event.ALARM_TYPE))
                                        alarms.push_back(std::move(event));
                                }
                                pRecorder->AddOpenDoorRecords(std::move(doors));
                                pRecorder->AddAlarmRecords(std::move(alarms));
                            });
}
