#pragma once

#include "HidAccess.h"

#include <QByteArray>
#include <QList>

#include <functional>

// A scriptable HID table for tests: devices with product strings and report
// lengths, one of them open, input reports queued by the test (or by a responder
// that answers each written report), failures on demand.
class FakeHidAccess : public HidAccess
{
    Q_OBJECT

public:
    struct Device
    {
        QByteArray product;          // empty: the device gives no product string
        int inputLength = 9;
        int outputLength = 9;
        int featureLength = 0;
    };

    explicit FakeHidAccess(QObject* pParent = nullptr);
    ~FakeHidAccess() override;

    // The devices the next HidEnumerate finds (already the vendor-defined ones).
    void setDevices(const QList<Device>& devices);
    // Called with every report written to the open device.
    void setResponder(const std::function<void(const QByteArray& report)>& responder);
    // One input report (ID byte first) for the open device.
    void queueInput(const QByteArray& report);
    // The open device is unplugged: reads and writes fail until the next open.
    void unplug();
    // Emits devicesChanged, as the kernel's device events do.
    void announceChange();

    int openedIndex() const { return m_nOpenIndex; }
    // Input reports queued and not read yet.
    int pendingInput() const { return int(m_input.size()); }
    int openCount() const { return m_nOpenCount; }
    QList<QByteArray> writtenReports() const { return m_written; }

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
    const Device* entry(int nIndex) const;

    QList<Device> m_devices;
    QList<Device> m_table;
    std::function<void(const QByteArray&)> m_responder;
    QList<QByteArray> m_input;
    QList<QByteArray> m_written;
    int m_nOpenIndex = -1;
    int m_nOpenCount = 0;
    bool m_bUnplugged = false;
};
