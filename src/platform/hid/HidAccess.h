#pragma once

#include <QObject>

// The vendor-defined HID devices of this machine, as the desk card reader needs
// them: a table of at most kMaxDevices entries (usage page 0xFF00, usage 1), one
// of them open at a time, raw reports in and out.
//
// Reports keep one layout whatever the device does on the wire: byte 0 is the
// report ID (0 for a device without numbered reports), the payload follows.
// Reads never block. Everything runs on the thread that owns the object.
class HidAccess : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxDevices = 10;

    explicit HidAccess(QObject* pParent = nullptr);
    ~HidAccess() override;

    // Rebuilds the table; an open device keeps its index by its path. Returns the count.
    virtual int HidEnumerate() = 0;
    // The entry's product string, each character narrowed to its low byte, cut to
    // nLength - 1 characters and terminated. False for an empty entry or no string.
    virtual bool HidGetProductString(int nIndex, char* pBuffer, int nLength) = 0;
    // Report lengths of an entry, report ID byte included; 0 when the entry has
    // no report of that kind or does not exist.
    virtual int HidGetInputReportLength(int nIndex) const = 0;
    virtual int HidGetOutputReportLength(int nIndex) const = 0;
    virtual int HidGetFeatureReportLength(int nIndex) const = 0;

    // Opens the entry for reading and writing; the device open before is closed.
    virtual bool HidOpen(int nIndex) = 0;
    virtual bool HidClose() = 0;

    // One step of a read: true with *pBytesRead 0 while nothing has arrived, true
    // with the report when one has; false with *pError set when the device failed
    // (it is gone, for instance).
    virtual bool HidRead(unsigned char* pBuffer, int nLength, int* pBytesRead, int* pError) = 0;
    // Writes one report; false when it was not sent.
    virtual bool HidWrite(const unsigned char* pBuffer, int nLength, int* pBytesWritten) = 0;

signals:
    // A HID device came or went.
    void devicesChanged();
};
