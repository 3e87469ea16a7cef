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
                                // Read only, as the window reads them: the list is
                                // shared with the sender's.
                                for (const ACCESS_CARDEVENT& event : std::as_const(events)) {
                                    if (event.DEVICE_CODE < 0)
                                        continue;
                                    std::vector<ACCESS_CARDEVENT>* pTo = IsDoorRecordKind(event.ALARM_TYPE) ? &doors
                                                                         : IsAlarmKind(event.ALARM_TYPE) ? &alarms
                                                                                                         : nullptr;
                                    if (!pTo)
                                        continue;
                                    pTo->push_back(event);
                                    pTo->back().DEVICE_NAME = strIP;
                                    pTo->back().OPERATE_TIME = pTo->back().SWIPE_TIME;
                                }
                                pRecorder->AddOpenDoorRecords(std::move(doors));
                                pRecorder->AddAlarmRecords(std::move(alarms));
                            });
}
