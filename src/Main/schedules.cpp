// OrvoClient: the time groups and holidays of the main page: their caches and
// rows, the editors' reports of a saved entry, deleting from the page, and the
// uploads that write them to the controllers.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "DeviceOperManager.h"
#include "Language.h"
#include "ScheduleSyncStore.h"

namespace {

// Keeps the cached time groups and holidays, the rows of the main page and the stored slots in
// step. Both kinds run through the same helpers: an added or edited entry goes into its cache and
// then to the page as a row, while a deletion is stored first and only then leaves cache and page.
// What controllers confirm of their uploads is queued per slot and handed to a background job when
// no other job runs. An entry that changes drops the queued confirmations of its slot, which speak
// of its former content.
QVariantList TimeGroupRow(const TIME_GROUP& group)
{
    return {group.GROUP_NUMBNER, group.GROUP_NAME, group.MEMO, 0, 0};
}

QVariantList HolidayRow(const HOLIDAY& holiday)
{
    return {holiday.HOLIDAY_NUMBNER,
            holiday.HOLIDAY_NAME,
            holiday.HOLIDAY_TYPE,
            holiday.START_DATE.toString("yyyy-MM-dd"),
            holiday.END_DATE.toString("yyyy-MM-dd"),
            holiday.MEMO};
}

// Returns a pointer into the vector itself, so it holds only until an entry is added, moved or
// erased; null when no entry has the number.
template <typename Entry, typename Number>
Entry* FirstOf(std::vector<Entry>& vecEntries, Number number, int nWanted)
{
    for (Entry& entry : vecEntries)
        if (number(entry) == nWanted)
            return &entry;
    return nullptr;
}

int GroupNumber(const TIME_GROUP& group)
{
    return group.GROUP_NUMBNER;
}

int HolidayNumber(const HOLIDAY& holiday)
{
    return holiday.HOLIDAY_NUMBNER;
}

// An edited entry leaves its place and goes to the end of the cache.
template <typename Entry, typename Number>
void MoveToEnd(std::vector<Entry>& vecEntries, const Entry& entry, Number number)
{
    // With numbers 1, 2, 3 cached, an edit of 2 leaves 1, 3, 2. A number not cached yet is simply
    // appended, so callers need not check first.
    const auto it = std::find_if(vecEntries.begin(), vecEntries.end(),
                                 [&](const Entry& cached) { return number(cached) == number(entry); });
    if (it != vecEntries.end())
        vecEntries.erase(it);
    vecEntries.push_back(entry);
}

// A number that is not in the cache leaves it unchanged.
template <typename Entry, typename Number>
void EraseNumber(std::vector<Entry>& vecEntries, Number number, int nNumber)
{
    vecEntries.erase(std::remove_if(vecEntries.begin(), vecEntries.end(),
                                    [&](const Entry& cached) { return number(cached) == nNumber; }),
                     vecEntries.end());
}

}  // namespace

// --- Time groups -----------------------------------------------------------------------

void OrvoClient::AddTimeGroupRecord(TIME_GROUP group, bool bAdd)
{
    if (bAdd && FindTimeGroup(group.GROUP_NUMBNER)) {
        // The slot of a group this window still lists, freed by another
        // client and given to the new group: its row goes.
        ModifyTimeGroupRecord(group);
        return;
    }
    // With bAdd false the entry is cached already and only its row is sent, which is how
    // LoadTimeGroupList fills the page without doubling the cache.
    if (bAdd) {
        ForgetQueuedScheduleWrites(false, group.GROUP_NUMBNER);
        m_vecTimeGroup.push_back(group);
    }
    EmitPageRow(QStringLiteral("AddTimeGroupToList"), TimeGroupRow(group));
}

void OrvoClient::LoadTimeGroupList()
{
    // The loop runs over a copy, so a change of the cache while rows are sent cannot invalidate
    // the iteration.
    const std::vector<TIME_GROUP> vecGroups = m_vecTimeGroup;
    for (const TIME_GROUP& group : vecGroups)
        AddTimeGroupRecord(group, false);
}

// The group is taken by value: MoveToEnd erases before it appends, and a reference to the cached
// element would no longer name the same entry by then.
void OrvoClient::ModifyTimeGroupRecord(TIME_GROUP group)
{
    ForgetQueuedScheduleWrites(false, group.GROUP_NUMBNER);
    MoveToEnd(m_vecTimeGroup, group, GroupNumber);
    EmitPageRow(QStringLiteral("ChangeTimeGroupToList"), TimeGroupRow(group));
}

// Brings one slot to what the database holds now. A failed read changes nothing; an empty name
// means the slot is free, and its row is removed only if this window still lists it.
void OrvoClient::ReloadTimeGroupRecord(int nGroupNo)
{
    TIME_GROUP group;
    if (!CDataBase::GetInstance()->GetTimeGroup(nGroupNo, &group))
        return;
    if (!group.GROUP_NAME.isEmpty()) {
        MoveToEnd(m_vecTimeGroup, group, GroupNumber);
        EmitPageRow(QStringLiteral("ChangeTimeGroupToList"), TimeGroupRow(group));
    } else if (FindTimeGroup(nGroupNo)) {
        EraseNumber(m_vecTimeGroup, GroupNumber, nGroupNo);
        ExcuteScript(QStringLiteral("RemoveTimeGroupFromList"), {nGroupNo});
    }
}

TIME_GROUP* OrvoClient::FindTimeGroup(int nGroupNo)
{
    if (nGroupNo < 1)
        return nullptr;
    return FirstOf(m_vecTimeGroup, GroupNumber, nGroupNo);
}

// Returns 0 for an empty or unknown name, a number FindTimeGroup never accepts. Among groups of
// the same name the first in cache order wins, and an edit changes that order.
int OrvoClient::GetTimeGroupNoByName(QString strName)
{
    if (strName.isEmpty())
        return 0;
    for (const TIME_GROUP& group : m_vecTimeGroup)
        if (group.GROUP_NAME == strName)
            return group.GROUP_NUMBNER;
    return 0;
}

void OrvoClient::LoadTimeGroupChoices()
{
    ClearTimeGroupChoices();
    for (const TIME_GROUP& group : m_vecTimeGroup)
        AddTimeGroupChoice({group.GROUP_NUMBNER, group.GROUP_NAME});
}

void OrvoClient::OnAddTimeGroup()
{
    if (OpenTimeGroupDlg(nullptr))
        LoadTimeGroupChoices();
    OnSeOperShow();
}

void OrvoClient::OnModifyTimeGroup(int nTimeGroupNo)
{
    TIME_GROUP* pGroup = FindTimeGroup(nTimeGroupNo);
    if (!pGroup)
        return;
    // pGroup points into the cache, which a saved edit reorders, so it is not used once the dialog
    // has returned.
    OpenTimeGroupDlg(pGroup);
    LoadTimeGroupChoices();
}

void OrvoClient::OnDeleteTimeGroup(int nTimeGroupNo, bool bDown)
{
    QString strWhy;
    // An empty reason means the slot was not listed here, and the request ends without a message.
    if (!FreeListedSchedule(false, nTimeGroupNo, &strWhy)) {
        if (!strWhy.isEmpty())
            OnAlert(strWhy);
        return;
    }
    if (bDown) {
        ClearOperDevices();
        StartUploadTimeGroups();
    }
}

// Returns true only when the database freed the slot and cache and page dropped it. On false, pWhy
// holds the text to show, or stays empty when the entry was not listed.
bool OrvoClient::FreeListedSchedule(bool bHoliday, int nSlot, QString* pWhy)
{
    pWhy->clear();
    const TIME_GROUP* pGroup = bHoliday ? nullptr : FindTimeGroup(nSlot);
    const HOLIDAY* pHoliday = bHoliday ? FirstOf(m_vecHoliday, HolidayNumber, nSlot) : nullptr;
    if (!pGroup && !pHoliday)
        return false;
    // Only the entry this list shows is freed: another client may have freed
    // its slot and given it to an entry of its own since the list was read.
    CDataBase* pDb = CDataBase::GetInstance();
    // The check above leaves exactly the pointer of the requested kind set, so each branch may
    // dereference its own.
    switch (bHoliday ? pDb->FreeListedHoliday(nSlot, pHoliday->nSyncVersion)
                     : pDb->FreeListedTimeGroup(nSlot, pGroup->nSyncVersion)) {
    case CDataBase::SlotStore::Stored:
        break;
    case CDataBase::SlotStore::Overtaken:
        // Named as the list showed it: the ticked rows' refusals are told
        // together. The list then shows the slot as it is stored now.
        *pWhy = QStringLiteral("%1: %2").arg(pGroup ? pGroup->GROUP_NAME : pHoliday->HOLIDAY_NAME,
                                             pDb->GetLastError());
        // The message is built before this point because the reload may move or erase the entry
        // that pGroup or pHoliday points to.
        if (bHoliday) {
            ReloadHolidayRecord(nSlot);
        } else {
            ReloadTimeGroupRecord(nSlot);
            LoadTimeGroupChoices();
        }
        return false;
    // The entry was not freed, so cache, row and queued confirmations stay as they are.
    default:
        *pWhy = TranslateToQString("DB OPERATOR error:") + pDb->GetLastError();
        return false;
    }
    ForgetQueuedScheduleWrites(bHoliday, nSlot);
    if (bHoliday) {
        EraseNumber(m_vecHoliday, HolidayNumber, nSlot);
        ExcuteScript(QStringLiteral("RemoveHolidayFromList"), {nSlot});
    } else {
        EraseNumber(m_vecTimeGroup, GroupNumber, nSlot);
        // The list is not paged: the page drops the row once the database let the entry go.
        ExcuteScript(QStringLiteral("RemoveTimeGroupFromList"), {nSlot});
    }
    return true;
}

// --- Holidays ------------------------------------------------------------------------------

void OrvoClient::AddHolidayRecord(HOLIDAY holiday, bool bAdd)
{
    if (bAdd && FirstOf(m_vecHoliday, HolidayNumber, holiday.HOLIDAY_NUMBNER)) {
        ModifyHolidayRecord(holiday);
        return;
    }
    if (bAdd) {
        ForgetQueuedScheduleWrites(true, holiday.HOLIDAY_NUMBNER);
        m_vecHoliday.push_back(holiday);
    }
    EmitPageRow(QStringLiteral("AddHolidayToList"), HolidayRow(holiday));
}

void OrvoClient::LoadHolidayList()
{
    const std::vector<HOLIDAY> vecHolidays = m_vecHoliday;
    for (const HOLIDAY& holiday : vecHolidays)
        AddHolidayRecord(holiday, false);
}

void OrvoClient::ModifyHolidayRecord(HOLIDAY holiday)
{
    ForgetQueuedScheduleWrites(true, holiday.HOLIDAY_NUMBNER);
    MoveToEnd(m_vecHoliday, holiday, HolidayNumber);
    EmitPageRow(QStringLiteral("ChangeHolidayToList"), HolidayRow(holiday));
}

// Follows the same rules as ReloadTimeGroupRecord: a failed read keeps the listed holiday, an
// empty name removes it.
void OrvoClient::ReloadHolidayRecord(int nHolidayNo)
{
    HOLIDAY holiday;
    if (!CDataBase::GetInstance()->GetHoliday(nHolidayNo, &holiday))
        return;
    if (!holiday.HOLIDAY_NAME.isEmpty()) {
        MoveToEnd(m_vecHoliday, holiday, HolidayNumber);
        EmitPageRow(QStringLiteral("ChangeHolidayToList"), HolidayRow(holiday));
    } else if (FirstOf(m_vecHoliday, HolidayNumber, nHolidayNo)) {
        EraseNumber(m_vecHoliday, HolidayNumber, nHolidayNo);
        ExcuteScript(QStringLiteral("RemoveHolidayFromList"), {nHolidayNo});
    }
}

void OrvoClient::OnAddHoliday()
{
    OpenHolidayDlg(nullptr);
    OnSeOperShow();
}

void OrvoClient::OnModifyHoliday(int nHolidayNo)
{
    if (HOLIDAY* pHoliday = FirstOf(m_vecHoliday, HolidayNumber, nHolidayNo))
        OpenHolidayDlg(pHoliday);
}

void OrvoClient::OnDeleteHoliday(int nHolidayNo, bool bDown)
{
    QString strWhy;
    if (!FreeListedSchedule(true, nHolidayNo, &strWhy)) {
        if (!strWhy.isEmpty())
            OnAlert(strWhy);
        return;
    }
    if (bDown) {
        ClearOperDevices();
        StartUploadHolidays();
    }
}

// --- Reports of written slots ------------------------------------------------------

void OrvoClient::QueueScheduleWrite(bool bHoliday, const QStringList& parts)
{
    // "12/3/3/ok/40/7" queues slot 3 of controller 12 with 40 and 7; missing trailing parts become
    // 0. The caller must make sure that at least two parts exist.
    m_scheduleWrites.push_back(
        {bHoliday, parts[1].toInt(), parts[0].toInt(), parts.value(4).toLongLong(), parts.value(5).toLongLong()});
}

// Kind and slot must both match, since time group 3 and holiday 3 are different entries.
void OrvoClient::ForgetQueuedScheduleWrites(bool bHoliday, int nSlot)
{
    m_scheduleWrites.erase(std::remove_if(m_scheduleWrites.begin(), m_scheduleWrites.end(),
                                          [bHoliday, nSlot](const SCHEDULE_WRITE& write) {
                                              return write.bHoliday == bHoliday && write.nSlot == nSlot;
                                          }),
                           m_scheduleWrites.end());
}

bool OrvoClient::StartScheduleStore()
{
    // While another job runs the queue is kept, so a later call can still store it.
    if (m_scheduleWrites.empty() || IsJobRunning())
        return false;
    auto pStore = std::make_unique<ScheduleSyncStore>(std::move(m_scheduleWrites));
    // A moved-from vector has no promised content; clearing it makes sure that new confirmations
    // start from an empty queue.
    m_scheduleWrites.clear();
    // Ownership passes to RunJob, so the start callback needs this plain pointer taken beforehand.
    ScheduleSyncStore* pStarting = pStore.get();
    return RunJob(
        std::move(pStore), [this](BackgroundJob* pJob) { FinishScheduleStore(pJob); },
        [pStarting] { pStarting->Start(); });
}

void OrvoClient::FinishScheduleStore(BackgroundJob* pJob)
{
    auto* pStore = static_cast<ScheduleSyncStore*>(pJob);
    QString strError;
    // With 3 of 5 entries stored the text ends in "2 / 5", the unstored ones first, followed by
    // the cancellation or the error.
    if (pStore->GetOutcome() != ScheduleSyncStore::Outcome::Stored) {
        strError = TranslateToQString("Written time groups and holidays not stored; the controllers get them again "
                                      "at the next upload:")
                   + QStringLiteral(" %1 / %2").arg(pStore->Total() - pStore->Stored()).arg(pStore->Total());
        strError += pStore->GetOutcome() == ScheduleSyncStore::Outcome::Cancelled
                        ? QStringLiteral(", ") + TranslateToQString("Cancelled.")
                        : QStringLiteral(", ") + pStore->ErrorText();
    }
    // A batch whose end waited for this store is closed now, with the store's error in the same
    // hint. The end is copied and reset first, so it cannot be taken twice. Without a waiting
    // batch only a failure is shown.
    if (m_pendingScheduleEnd) {
        const DownloadEnd end = *m_pendingScheduleEnd;
        m_pendingScheduleEnd.reset();
        EndBatchHint(end.nTotalSize, end.nProgress, end.bError, end.strErrorLine, strError);
    } else if (!strError.isEmpty()) {
        ShowDbError(strError);
    }
}
