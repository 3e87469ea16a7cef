// The slot an operator's editor stores a time group or holiday in. Several
// clients share the 128 slots of each table, so the slot is decided by the
// database inside the store's transaction, never by what the editor read when
// it opened: a new entry takes the slot that is free at the store, and a
// changed entry goes only into a slot that still holds what the editor read.
// Otherwise a group another operator made in the meantime, in a slot freed
// and given again, would be overwritten with nobody told, and rights with it
// would open doors at hours nobody set.

#include "CDataBase.h"
#include "Language.h"

#include <QSqlQuery>
#include <QVariant>

CDataBase::SlotStore CDataBase::TakeScheduleSlot(const ScheduleTable& table, bool bNew, qint64 nReadVersion,
                                                 int* pSlot, qint64* pVersion)
{
    const QString strNumber = QLatin1String(table.pNumberColumn);
    const QString strName = QLatin1String(table.pNameColumn);
    // The row is locked until the store commits: a second store of the same
    // slot waits, and reads it as the first one left it. The lowest free slot
    // is found by a locking read too, so two new entries stored at once take
    // two slots.
    const QString strWhere = bNew ? QString("CHAR_LENGTH(%1) = 0 ORDER BY %2 LIMIT 1").arg(strName, strNumber)
                                  : ScheduleSlot(table, *pSlot);
    if (!ExecMainSql(QString("SELECT %1, CHAR_LENGTH(%2), SYNC_VERSION FROM %3 WHERE %4 FOR UPDATE")
                         .arg(strNumber, strName, QLatin1String(table.pTable), strWhere)))
        return SlotStore::Failed;
    if (!MainQuery()->next()) {
        LastError() = TranslateToQString(bNew ? table.pNoFreeSlot : table.pSlotFreed);
        return bNew ? SlotStore::Full : SlotStore::Overtaken;
    }
    const int nSlot = MainQuery()->value(0).toInt();
    const bool bNamed = MainQuery()->value(1).toInt() > 0;
    const qint64 nVersion = MainQuery()->value(2).toLongLong();
    if (!bNew && !bNamed) {
        LastError() = TranslateToQString(table.pSlotFreed);
        return SlotStore::Overtaken;
    }
    // Every store and every freeing counts up the slot's store: a slot freed
    // and given again, or stored by another client, is at another store than
    // the one read, whatever its name now is.
    if (!bNew && nVersion != nReadVersion) {
        LastError() = TranslateToQString(table.pSlotChanged);
        return SlotStore::Overtaken;
    }
    *pSlot = nSlot;
    *pVersion = nVersion;
    return SlotStore::Stored;
}

CDataBase::SlotStore CDataBase::SaveEditedSlot(const ScheduleTable& table, bool bNew, int nSlotRead,
                                               const QString& strName, qint64 nReadVersion,
                                               const std::function<bool(int nSlot, qint64 nStore)>& store)
{
    LastError().clear();
    if (RefuseBlankSlotName(strName))
        return SlotStore::Failed;
    SlotStore outcome = SlotStore::Failed;
    const bool bStored = RunInTransaction([&] {
        int nSlot = nSlotRead;
        qint64 nVersion = 0;
        outcome = TakeScheduleSlot(table, bNew, nReadVersion, &nSlot, &nVersion);
        if (outcome != SlotStore::Stored)
            return false;
        // Every store counts up the slot's store by one; the row is locked.
        if (store(nSlot, nVersion + 1))
            return true;
        outcome = SlotStore::Failed;
        return false;
    });
    // A commit that failed after the work stored nothing either.
    return bStored ? SlotStore::Stored : outcome == SlotStore::Stored ? SlotStore::Failed : outcome;
}

CDataBase::SlotStore CDataBase::FreeListedSlot(const ScheduleTable& table, int nSlot, qint64 nReadVersion)
{
    // The list may be stale: the slot freed by another client and given to
    // another entry since. Freeing it by number alone would free that entry,
    // on every controller too, with nobody told.
    LastError().clear();
    SlotStore outcome = SlotStore::Failed;
    const bool bFreed = RunInTransaction([&] {
        int nTaken = nSlot;
        qint64 nVersion = 0;
        outcome = TakeScheduleSlot(table, false, nReadVersion, &nTaken, &nVersion);
        if (outcome == SlotStore::Overtaken)
            LastError() = TranslateToQString(table.pDeleteOvertaken);
        if (outcome != SlotStore::Stored)
            return false;
        outcome = SlotStore::Failed;
        if (!FreeScheduleSlots(table, ScheduleSlot(table, nTaken)))
            return false;
        outcome = SlotStore::Stored;
        return true;
    });
    return bFreed ? SlotStore::Stored : outcome == SlotStore::Stored ? SlotStore::Failed : outcome;
}

CDataBase::SlotStore CDataBase::FreeListedTimeGroup(int nGroupNo, qint64 nReadVersion)
{
    // The day rows stay: the next group stored in the slot overwrites them.
    return FreeListedSlot(s_timeGroups, nGroupNo, nReadVersion);
}

CDataBase::SlotStore CDataBase::FreeListedHoliday(int nHolidayNo, qint64 nReadVersion)
{
    return FreeListedSlot(s_holidays, nHolidayNo, nReadVersion);
}

bool CDataBase::HoldsListedTimeGroup(int nGroupNo, qint64 nListedVersion, bool* pbChanged)
{
    if (pbChanged)
        *pbChanged = false;
    // A shared lock: rights stored at once by several dialogs do not wait on
    // each other, a delete or store of the slot waits for them (and they for it).
    if (!ExecMainSql(QString("SELECT 1 FROM ACM_TIME_GROUP WHERE GROUP_NUMBNER = %1 AND CHAR_LENGTH(GROUP_NAME) > 0 "
                             "AND SYNC_VERSION = %2 LOCK IN SHARE MODE")
                         .arg(nGroupNo)
                         .arg(nListedVersion)))
        return false;
    if (MainQuery()->next())
        return true;
    if (pbChanged)
        *pbChanged = true;
    // The words of every dialog that writes a chosen time group (a right, a
    // door's schedule): none of them changed anything.
    LastError() = TranslateToQString("Another operator changed or deleted the chosen time group while this dialog was "
                                     "open. Nothing was changed; the list shows the time groups as they are stored "
                                     "now.");
    return false;
}
