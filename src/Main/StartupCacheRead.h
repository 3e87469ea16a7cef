#pragma once

#include "BackgroundJob.h"
#include "DeviceRecords.h"
#include "PersonRecords.h"
#include "ScheduleRecords.h"

#include <vector>

// The window's caches read at start-up on a thread of their own: at a site of
// fifty thousand persons and a thousand controllers the reads froze the
// window (and the loading page over it) for seconds. The job reads into its
// own lists; the window takes them over on its thread once the job has
// ended. A reader that fails leaves its list as far as it got, as the reads
// on the window's thread did: the start-up goes on.
class StartupCacheRead : public BackgroundJob
{
public:
    explicit StartupCacheRead(QObject* parent = nullptr);
    ~StartupCacheRead() override;

    void Start();
    // Asks the read to stop and waits for its thread: its lists are not to
    // be taken then.
    void StopAndWait() { Stop(); }

    // ProgressSignal: the loading page's percentage reached (2 to 48).

    // After FinishedSignal, to be moved out:
    std::vector<DEVICE> devices;
    std::vector<STAFF> persons;
    std::vector<TIME_GROUP> timeGroups;
    std::vector<HOLIDAY> holidays;
    std::vector<ACCESS_ROLE> roles;
    std::vector<COMBOCARD_GROUP> comboCards;
    ATTENDANCE_PARAMETER attendanceRules;

private:
    void Run();
};
