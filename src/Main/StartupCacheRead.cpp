#include "StartupCacheRead.h"

#include "CDataBase.h"

StartupCacheRead::StartupCacheRead(QObject* parent) : BackgroundJob(parent) {}

StartupCacheRead::~StartupCacheRead()
{
    Stop();
}

void StartupCacheRead::Start()
{
    BackgroundJob::Start([this] { Run(); });
}

void StartupCacheRead::Run()
{
    CDataBase* pDb = CDataBase::GetInstance();
    std::vector<DEVICE*> read;
    pDb->GetAllDevice(&read);
    devices.reserve(read.size());
    for (DEVICE* pDevice : read) {
        devices.push_back(std::move(*pDevice));
        delete pDevice;
    }
    Progress(10, 100);
    pDb->GetAllStaff(&persons);
    Progress(40, 100);
    pDb->GetAllTimeGroup(&timeGroups);
    Progress(42, 100);
    pDb->GetAllHoliday(&holidays);
    Progress(45, 100);
    pDb->GetAllRole(&roles);
    pDb->GetAllMuchCardOpenDoor(&comboCards);
    pDb->GetAttendanceParameter(&attendanceRules);
    Progress(48, 100);
}
