// DeviceOper: firmware upgrade.

#include "DeviceOper.h"

#include "ControllerLib.h"

void DeviceOper::StopUpgrade()
{
    if (m_lUpgradeHandle == 0)
        return;
    controllerlib::StopUpgrade(m_lUpgradeHandle);
    m_lUpgradeHandle = 0;
}
