#pragma once

#include "HidAccess.h"
#include "HidDeviceTable.h"

struct hid_device_;
class HidHotplugMonitor;

// The HID devices through hidapi's hidraw backend. hidapi gives no report
// lengths, so they come from the device's report descriptor in sysfs; a
// descriptor that cannot be read gives the card reader's 8-byte reports.
// hidraw leaves out the report ID of an unnumbered input report; reads put the 0
// back so that every report starts with its ID.
//
// An operator needs read and write access to the reader's /dev/hidrawN node
// (see README).
class HidapiAccess : public HidAccess
{
    Q_OBJECT

public:
    explicit HidapiAccess(QObject* pParent = nullptr);
    ~HidapiAccess() override;

    int HidEnumerate() override;
    bool HidGetProductString(int nIndex, char* pBuffer, int nLength) override;
    int HidGetInputReportLength(int nIndex) const override;
    int HidGetOutputReportLength(int nIndex) const override;
    int HidGetFeatureReportLength(int nIndex) const override;
    bool HidOpen(int nIndex) override;
    bool HidClose() override;
    bool HidRead(unsigned char* pBuffer, int nLength, int* pBytesRead, int* pError) override;
    bool HidWrite(const unsigned char* pBuffer, int nLength, int* pBytesWritten) override;

private:
    HidDeviceTable m_table;
    hid_device_* m_pDevice = nullptr;
    bool m_bNumbered = false;
    HidHotplugMonitor* m_pMonitor = nullptr;
};
