/*
 * Implements HidAccess on hidapi, with a table of found devices and at most one of them open.
 * HidEnumerate fills the table and adds the report lengths from sysfs; the getters and HidOpen
 * then look entries up by index. HidOpen also keeps whether the device numbers its reports, which
 * HidRead needs to place the ID byte. A hotplug event is only passed on as devicesChanged and does
 * not refresh the table here.
 */
#include "HidapiAccess.h"

#include "HidHotplugMonitor.h"
#include "HidReportDescriptor.h"

#include <QFile>
#include <QFileInfo>

#include <hidapi/hidapi.h>

#include <cerrno>
#include <cstring>

namespace {

// The card reader's reports: the ID byte and 8 frame bytes.
constexpr int kFallbackReportLength = 1 + 8;
// The kernel limits a report descriptor to this size.
constexpr qint64 kMaxDescriptorSize = 4096;

// hidraw names the node /dev/hidrawN; sysfs keeps its descriptor under the same name.
HidReportLengths ReportLengthsOf(const std::string& strPath)
{
    HidReportLengths lengths;
    lengths.input = kFallbackReportLength;
    lengths.output = kFallbackReportLength;
    // "/dev/hidraw3" gives "hidraw3", the directory name under /sys/class/hidraw.
    const QString strNode = QFileInfo(QString::fromStdString(strPath)).fileName();
    QFile file(QStringLiteral("/sys/class/hidraw/%1/device/report_descriptor").arg(strNode));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray descriptor = file.read(kMaxDescriptorSize);
        // The result can be ignored: a rejected descriptor leaves the defaults set above, 9 for
        // input and output and 0 for feature.
        ParseReportDescriptor(reinterpret_cast<const unsigned char*>(descriptor.constData()),
                              size_t(descriptor.size()), &lengths);
    }
    return lengths;
}

int LastError()
{
    // Keeps a failure from being reported as error 0 when hidapi did not set errno.
    return errno != 0 ? errno : EIO;
}

}  // namespace

HidapiAccess::HidapiAccess(QObject* pParent) : HidAccess(pParent)
{
    hid_init();
    m_pMonitor = new HidHotplugMonitor(this);
    connect(m_pMonitor, &HidHotplugMonitor::changed, this, &HidAccess::devicesChanged);
}

HidapiAccess::~HidapiAccess()
{
    // The device has to be closed before hid_exit ends the library.
    HidClose();
    hid_exit();
}

int HidapiAccess::HidEnumerate()
{
    std::vector<HidDeviceEntry> found;
    hid_device_info* pList = hid_enumerate(0, 0);
    for (hid_device_info* p = pList; p; p = p->next) {
        HidDeviceEntry entry;
        // hidapi may give null for either string, so an empty one takes its place.
        entry.path = p->path ? p->path : "";
        entry.product = p->product_string ? p->product_string : L"";
        entry.usagePage = p->usage_page;
        entry.usage = p->usage;
        found.push_back(entry);
    }
    hid_free_enumeration(pList);

    const int nCount = m_table.Rebuild(found);
    // The lengths go into the table's own entries, because the getters and HidOpen read them there
    // and not from found.
    for (int i = 0; i < nCount; ++i) {
        HidDeviceEntry* pEntry = m_table.entry(i);
        const HidReportLengths lengths = ReportLengthsOf(pEntry->path);
        pEntry->inputLength = lengths.input;
        pEntry->outputLength = lengths.output;
        pEntry->featureLength = lengths.feature;
        pEntry->numberedReports = lengths.numbered;
    }
    return nCount;
}

bool HidapiAccess::HidGetProductString(int nIndex, char* pBuffer, int nLength)
{
    const HidDeviceEntry* pEntry = m_table.entry(nIndex);
    return pEntry && NarrowProductString(pEntry->product, pBuffer, nLength);
}

int HidapiAccess::HidGetInputReportLength(int nIndex) const
{
    const HidDeviceEntry* pEntry = m_table.entry(nIndex);
    return pEntry ? pEntry->inputLength : 0;
}

int HidapiAccess::HidGetOutputReportLength(int nIndex) const
{
    const HidDeviceEntry* pEntry = m_table.entry(nIndex);
    return pEntry ? pEntry->outputLength : 0;
}

int HidapiAccess::HidGetFeatureReportLength(int nIndex) const
{
    const HidDeviceEntry* pEntry = m_table.entry(nIndex);
    return pEntry ? pEntry->featureLength : 0;
}

bool HidapiAccess::HidOpen(int nIndex)
{
    // Closing comes before the index check, so a failed open also ends the previous one.
    HidClose();
    const HidDeviceEntry* pEntry = m_table.entry(nIndex);
    if (!pEntry)
        return false;
    m_pDevice = hid_open_path(pEntry->path.c_str());
    if (!m_pDevice)
        return false;
    // From here on hid_read returns 0 at once when no report is waiting, which HidRead treats as a
    // success without data.
    if (hid_set_nonblocking(m_pDevice, 1) != 0) {
        HidClose();
        return false;
    }
    m_bNumbered = pEntry->numberedReports;
    m_table.setOpenIndex(nIndex);
    return true;
}

bool HidapiAccess::HidClose()
{
    // With no device open this only sets the table's open index to -1, so HidOpen and the
    // destructor can call it at any time.
    m_table.setOpenIndex(-1);
    if (m_pDevice) {
        hid_close(m_pDevice);
        m_pDevice = nullptr;
    }
    return true;
}

bool HidapiAccess::HidRead(unsigned char* pBuffer, int nLength, int* pBytesRead, int* pError)
{
    *pBytesRead = 0;
    *pError = 0;
    // Two bytes are the least that hold the ID and one data byte; an unnumbered read asks hidapi
    // for nLength - 1.
    if (!m_pDevice || !pBuffer || nLength < 2) {
        *pError = EBADF;
        return false;
    }
    // An unnumbered report arrives without its ID byte: read behind it.
    const int nOffset = m_bNumbered ? 0 : 1;
    // Cleared so that LastError does not pick up a value left by an earlier call.
    errno = 0;
    const int n = hid_read(m_pDevice, pBuffer + nOffset, size_t(nLength - nOffset));
    if (n < 0) {
        *pError = LastError();
        return false;
    }
    if (n == 0)
        return true;
    // An unnumbered 8-byte report lies in pBuffer[1] to pBuffer[8]; with the 0 in front the caller
    // is told 9 bytes.
    if (!m_bNumbered)
        pBuffer[0] = 0;
    *pBytesRead = n + nOffset;
    return true;
}

bool HidapiAccess::HidWrite(const unsigned char* pBuffer, int nLength, int* pBytesWritten)
{
    *pBytesWritten = 0;
    if (!m_pDevice || !pBuffer || nLength < 1)
        return false;
    // hidraw hands the report to the USB stack at once; a device that does not
    // take it fails the write when the stack gives up, and that is a failure.
    const int n = hid_write(m_pDevice, pBuffer, size_t(nLength));
    if (n < 0)
        return false;
    *pBytesWritten = n;
    // A partial write counts as a failure, though *pBytesWritten still tells how much went out.
    return n == nLength;
}
