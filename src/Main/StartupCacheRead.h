#pragma once

#include "BackgroundJob.h"
#include "DeviceRecords.h"
#include "PersonRecords.h"
#include "ScheduleRecords.h"

#include <QMap>
#include <QString>

#include <vector>

// The window's caches read at start-up on a thread of their own: at a site of
// fifty thousand persons and a thousand controllers the reads froze the
// window (and the loading page over it) for seconds. The job reads into its
// own lists; the window takes them over on its thread once the job has
// ended. A reader that fails leaves its list as far as it got and is named
// in unread with the database's reason: the start-up goes on, and the window
// reads that list again before anything rests on it.
class StartupCacheRead : public BackgroundJob
{
public:
    // The window's lists the start-up reads, each on its own.
    enum class List
    {
        Controllers,
        Persons,
        TimeGroups,
        Holidays,
        Roles,
        ComboGroups,
        AttendanceRules,
    };

    explicit StartupCacheRead(QObject* parent = nullptr);
    ~StartupCacheRead() override;

    void Start();
    // Asks the read to stop and waits for its thread: its lists are not to
    // be taken then.
    void StopAndWait() { Stop(); }

    // What the operator is told a list could not be read with (the list
    // named, then the database's reason).
    static QString UnreadText(List list, const QString& strError);

    // ProgressSignal: the loading page's percentage reached (2 to 48).

    // After FinishedSignal, to be moved out:
    std::vector<DEVICE> devices;
    std::vector<STAFF> persons;
    std::vector<TIME_GROUP> timeGroups;
    std::vector<HOLIDAY> holidays;
    std::vector<ACCESS_ROLE> roles;
    std::vector<COMBOCARD_GROUP> comboCards;
    ATTENDANCE_PARAMETER attendanceRules;
    // The lists whose read failed, with the database's reason.
    QMap<List, QString> unread;

private:
    void Run();
};
