// DeviceOper: the weekly time schedules ("AccessTimeSchedule", one channel
// per time group) and the holidays (records of type 7) a controller keeps.
// Dispatch reads what changed and this controller has not written yet from the
// database into the task; the polling thread writes it entry by entry and
// reports each entry and the end.

#include "DeviceOper.h"

#include "CDataBase.h"
#include "ControllerLib.h"
#include "DeviceTaskData.h"

#include <cstring>

namespace {

constexpr const char* kScheduleConfig = "AccessTimeSchedule";
constexpr int kScheduleWaitMs = 1000;
constexpr int kHolidayWaitMs = 500;
constexpr int kDaysPerWeek = 7;
constexpr int kSectionsPerDay = 4;
// A holiday ends two seconds before midnight of its last day.
constexpr int kHolidayEndHour = 23;
constexpr int kHolidayEndMinute = 59;
constexpr int kHolidayEndSecond = 58;

// "hh:mm": the first two characters are the hour, the last two the minute; an
// empty text is 0:00.
void ReadClock(const QString& strTime, int32_t* pHour, int32_t* pMinute)
{
    *pHour = strTime.left(2).toInt();
    *pMinute = strTime.right(2).toInt();
}

// Every report of an entry opens with the controller and the slot. The tail is appended after both
// arg calls, so a percent sign in it is never taken for a placeholder.
QString EntryText(int nDeviceId, int nSlot, const QString& strTail)
{
    return QStringLiteral("%1/%2/").arg(nDeviceId).arg(nSlot) + strTail;
}

// "<slot>/ok/<store>/<upload>": the store of the slot written, which the
// report names so that a store made meanwhile is still written, and the
// upload that wrote it, so that another client's upload of the slot at the
// same time is not taken as overwritten.
QString WrittenText(int nSlot, qint64 nSyncVersion, qint64 nUpload)
{
    return QStringLiteral("%1/ok/%2/%3").arg(nSlot).arg(nSyncVersion).arg(nUpload);
}

}  // namespace

// Reads the rows from the database for this controller alone. The flag passed to KeepPrepared
// tells whether there is anything to write.
bool DeviceOper::PrepareTimeGroups()
{
    auto pData = std::make_shared<DeviceTaskData>();
    CDataBase::GetInstance()->GetChangedTimeGroup(&pData->vecTimeGroups, GetDeviceID());
    return KeepPrepared(pData, !pData->vecTimeGroups.empty());
}

bool DeviceOper::PrepareHolidays()
{
    auto pData = std::make_shared<DeviceTaskData>();
    CDataBase::GetInstance()->GetChangedHoliday(&pData->vecHolidays, GetDeviceID());
    return KeepPrepared(pData, !pData->vecHolidays.empty());
}

// Works from rows the caller has already gathered, without a database read here. One pending
// object must serve one kind of entry only: its writtenBy is keyed by the bare slot number, and
// its pEverySlot is filled from a single list.
bool DeviceOper::PrepareTimeGroups(const PendingSchedules& pending)
{
    return PrepareSchedules(pending, pending.vecTimeGroups, &DeviceTaskData::vecTimeGroups,
                            [](const TIME_GROUP& group) { return group.GROUP_NUMBNER; });
}

bool DeviceOper::PrepareHolidays(const PendingSchedules& pending)
{
    return PrepareSchedules(pending, pending.vecHolidays, &DeviceTaskData::vecHolidays,
                            [](const HOLIDAY& holiday) { return holiday.HOLIDAY_NUMBNER; });
}

// Shared by both kinds: pTaken picks the task's list to fill and slot gives an entry's number. A
// controller that has written none of the pending slots takes the list common to all such
// controllers; one that has written some gets a list of its own.
template <typename Entry, typename Slot>
bool DeviceOper::PrepareSchedules(const PendingSchedules& pending, const std::vector<Entry>& vecPending,
                                  std::vector<Entry> DeviceTaskData::*pTaken, Slot slot)
{
    if (vecPending.empty())
        return KeepPrepared(nullptr, false);
    const int nId = GetDeviceID();
    bool bWroteAny = false;
    // A single slot already written by this controller rules out the common list, which would
    // write that slot again.
    for (const Entry& entry : vecPending)
        bWroteAny = bWroteAny || pending.writtenBy.value(slot(entry)).contains(nId);
    if (!bWroteAny) {
        // The first controller that needs the full list builds it and later ones reuse it, so the
        // rows are copied once however many controllers there are. It is built without a lock, so
        // controllers sharing a pending object must be prepared one after the other.
        if (!pending.pEverySlot) {
            auto pEvery = std::make_shared<DeviceTaskData>();
            pEvery->nScheduleUpload = pending.nUploadId;
            pEvery.get()->*pTaken = vecPending;
            pending.pEverySlot = std::move(pEvery);
        }
        // The task data is shared from here on, so changing it for one controller would change it
        // for the others.
        m_pPrepared = pending.pEverySlot;
        return true;
    }
    auto pData = std::make_shared<DeviceTaskData>();
    pData->nScheduleUpload = pending.nUploadId;
    // With slots 1, 2 and 3 pending and this controller listed as a writer of 2, it takes 1 and 3.
    // If it has written them all, the list stays empty and nothing is left to do.
    for (const Entry& entry : vecPending)
        if (!pending.writtenBy.value(slot(entry)).contains(nId))
            (pData.get()->*pTaken).push_back(entry);
    return KeepPrepared(pData, !(pData.get()->*pTaken).empty());
}

// Each holiday is reported by itself and a failed one does not stop the rest. The closing success
// therefore means that the list has been worked through, not that every entry was written.
void DeviceOper::DownloadHolidays()
{
    const int nId = GetDeviceID();
    for (const HOLIDAY& holiday : m_vecHoliday) {
        const int nSlot = holiday.HOLIDAY_NUMBNER;
        // Slots count from 1 and the controller's records from 0, so slot 0 would address record
        // -1.
        if (nSlot <= 0) {
            Emit(OPER_MSG_HOLIDAY_FAILED, EntryText(nId, nSlot, QStringLiteral("-1/Holiday without a slot number")),
                 GetCurrentTaskType());
            continue;
        }
        // A holiday without a name is still sent, but disabled and with no doors, which switches
        // off whatever the slot held before.
        const bool bNamed = !holiday.HOLIDAY_NAME.isEmpty();
        controllerlib::HolidayRecord record{};
        record.size = int32_t(sizeof(record));
        record.recordNumber = nSlot - 1;
        if (bNamed) {
            // Every door of the controller; the list always names the four doors.
            record.doorCount = m_nDoorCount;
            for (int d = 0; d < kMaxDoors; ++d)
                record.doors[d] = d;
            record.enabled = 1;
        }
        // The last day counts in full: a holiday starting and ending on 1 May runs from 0:00:00 to
        // 23:59:58 of that day.
        record.start = {holiday.START_DATE.year(), holiday.START_DATE.month(), holiday.START_DATE.day(), 0, 0, 0};
        record.end = {holiday.END_DATE.year(), holiday.END_DATE.month(), holiday.END_DATE.day(),
                      kHolidayEndHour, kHolidayEndMinute, kHolidayEndSecond};
        // Any result but 0 counts as written. For controller 12, slot 3, store 57 and upload 9 the
        // report reads "12/3/3/ok/57/9", with the slot named twice because both text helpers put
        // it in.
        if (SendRecordControl(controllerlib::CONTROL_RECORD_UPDATE, controllerlib::RECORD_TYPE_HOLIDAY, &record,
                              int(sizeof(record)), 1)
            != 0)
            Emit(OPER_MSG_HOLIDAY_OK, EntryText(nId, nSlot, WrittenText(nSlot, holiday.nSyncVersion, m_nScheduleUpload)),
                 GetCurrentTaskType());
        else
            Emit(OPER_MSG_HOLIDAY_FAILED,
                 EntryText(nId, nSlot, QStringLiteral("-1/Insert holiday failed") + QString::number(controllerlib::GetLastError())),
                 GetCurrentTaskType());
    }
    Emit(OPER_MSG_SUCCESS, QString(), GetCurrentTaskType());
}

// Runs like the holiday download, but each group is first packed into the shared config buffer and
// then sent as one channel. The end is reported as success even after failed groups or with an
// empty list.
void DeviceOper::DownloadTimeGroups()
{
    const int nId = GetDeviceID();
    for (const TIME_GROUP& group : m_vecTimeGroup) {
        const int nSlot = group.GROUP_NUMBNER;
        if (nSlot <= 0) {
            Emit(OPER_MSG_TIME_GROUP_FAILED,
                 EntryText(nId, nSlot, QStringLiteral("-1/Time group without a slot number")), GetCurrentTaskType());
            continue;
        }
        // Starts zeroed, so a day that is skipped below keeps all its sections disabled.
        controllerlib::TimeScheduleConfig schedule{};
        // The buffer is reused for every group and handed over at its full size, so what an
        // earlier use left in it must be cleared first.
        std::memset(m_pConfigBuffer.get(), 0, kConfigBufferSize);
        // A group without a name goes out disabled, although its days are filled in all the same.
        schedule.enabled = group.GROUP_NAME.isEmpty() ? 0 : 1;
        for (const TIME_GROUP_DAY& day : group.days) {
            if (day.DAY_ENABLE == 0)
                continue;
            // Sunday comes as 7 and is the controller's day 0.
            const int nDay = day.WEEEK_INDEX >= 0 && day.WEEEK_INDEX < kDaysPerWeek ? day.WEEEK_INDEX : 0;
            // The times are separate fields; these pointers let one loop pair start and end by
            // section.
            const QString* starts[kSectionsPerDay] = {&day.TIME_START1, &day.TIME_START2, &day.TIME_START3,
                                                      &day.TIME_START4};
            const QString* ends[kSectionsPerDay] = {&day.TIME_END1, &day.TIME_END2, &day.TIME_END3, &day.TIME_END4};
            for (int s = 0; s < kSectionsPerDay; ++s) {
                controllerlib::TimeScheduleSection& section = schedule.days[nDay][s];
                // All four sections of an enabled day are switched on, also unused ones: with
                // empty texts such a section runs from 0:00 to 0:00.
                section.enabled = 1;
                // "08:30" gives hour 8 and minute 30.
                ReadClock(*starts[s], &section.beginHour, &section.beginMinute);
                ReadClock(*ends[s], &section.endHour, &section.endMinute);
                section.beginSecond = 0;
                section.endSecond = 0;
            }
        }
        // A group that cannot be packed is reported and skipped before anything is sent, so its
        // slot on the controller stays as it was.
        if (!controllerlib::PackConfig(kScheduleConfig, &schedule, int(sizeof(schedule)), m_pConfigBuffer.get(),
                                       kConfigBufferSize)) {
            Emit(OPER_MSG_TIME_GROUP_FAILED, EntryText(nId, nSlot, QStringLiteral("-1/packet TimeSchedule error...")),
                 GetCurrentTaskType());
            continue;
        }
        int nError = 0;
        int nRestart = 0;
        // Slot 1 is channel 0. The upload id in the success text is the one the prepare step put
        // into the task.
        if (controllerlib::SetConfig(GetLoginHandle(), kScheduleConfig, nSlot - 1, m_pConfigBuffer.get(),
                                     kConfigBufferSize, &nError, &nRestart, kScheduleWaitMs))
            Emit(OPER_MSG_TIME_GROUP_OK, EntryText(nId, nSlot, WrittenText(nSlot, group.nSyncVersion, m_nScheduleUpload)),
                 GetCurrentTaskType());
        else
            Emit(OPER_MSG_TIME_GROUP_FAILED,
                 EntryText(nId, nSlot,
                           QStringLiteral("-1/SetupConfig Alarm failed:") + QString::number(controllerlib::GetLastError())),
                 GetCurrentTaskType());
    }
    Emit(OPER_MSG_SUCCESS, QString(), GetCurrentTaskType());
}
