#include "DeviceIdleWait.h"

#include "MainWindowServices.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {
constexpr int kPollMs = 11;
}

bool WaitUntilDeviceIdle(MainWindowServices* pMain)
{
    bool bError = false;
    // No sleep: the event loop itself waits up to one poll interval for work,
    // so a result that ends the operation is seen at once.
    while (pMain->IsDeviceOperating(&bError) != 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, kPollMs);
    QCoreApplication::processEvents();
    return bError;
}
