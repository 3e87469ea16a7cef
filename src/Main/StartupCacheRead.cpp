/*
 * Reads one table after another through the database object into the job's own lists, reporting a
 * percentage between reads. A failed read only adds an entry to unread, and the next read still
 * runs.
 */
#include "StartupCacheRead.h"

#include "CDataBase.h"
#include "Language.h"

StartupCacheRead::StartupCacheRead(QObject* parent) : BackgroundJob(parent) {}

StartupCacheRead::~StartupCacheRead()
{
    // Run writes into this object's lists, so its thread must have ended before they are
    // destroyed.
    Stop();
}

void StartupCacheRead::Start()
{
    BackgroundJob::Start([this] { Run(); });
}

QString StartupCacheRead::UnreadText(List list, const QString& strError)
{
    // In the order of List.
    static const char* const kWhat[] = {
        "The controllers could not be read:", "The persons could not be read:",
        "The time groups could not be read:", "The holidays could not be read:",
        "The roles could not be read:",       "The multi-card groups could not be read:",
        "The attendance rules could not be read:",
    };
    // The list's number is the index into kWhat, so a new List value needs its text at the same
    // place.
    return TranslateToQString(kWhat[int(list)]) + QLatin1Char(' ')
           + (strError.isEmpty() ? QStringLiteral("read failed") : strError);
}

void StartupCacheRead::Run()
{
    CDataBase* pDb = CDataBase::GetInstance();
    const auto read = [this, pDb](List list, bool bRead) {
        // The reason is fetched right after the failed read, before the next one can replace it.
        if (!bRead)
            unread.insert(list, pDb->GetLastError());
    };
    std::vector<DEVICE*> readDevices;
    read(List::Controllers, pDb->GetAllDevice(&readDevices));
    devices.reserve(readDevices.size());
    // Runs after a failed read too: the records that did arrive are kept and their heap copies
    // freed.
    for (DEVICE* pDevice : readDevices) {
        devices.push_back(std::move(*pDevice));
        delete pDevice;
    }
    Progress(10, 100);
    read(List::Persons, pDb->GetAllStaff(&persons));
    Progress(40, 100);
    read(List::TimeGroups, pDb->GetAllTimeGroup(&timeGroups));
    Progress(42, 100);
    read(List::Holidays, pDb->GetAllHoliday(&holidays));
    Progress(45, 100);
    // Only a result of 1 counts as read.
    read(List::Roles, pDb->GetAllRole(&roles) == 1);
    read(List::ComboGroups, pDb->GetAllMuchCardOpenDoor(&comboCards));
    // No rules stored is no failure: the defaults stay.
    read(List::AttendanceRules, pDb->GetAttendanceParameter(&attendanceRules) || pDb->GetLastError().isEmpty());
    Progress(48, 100);
}
