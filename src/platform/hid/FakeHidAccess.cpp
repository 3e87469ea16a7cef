/*
 * Plays a HID device table from memory, without touching hardware. Scripted devices become visible
 * only when HidEnumerate copies them into the table that indices refer to. After HidOpen, writes
 * are recorded and passed to the responder, which can queue the input that later reads take out in
 * order. Unplugging makes reads and writes fail until the next successful open.
 */
#include "FakeHidAccess.h"

#include <cerrno>
#include <cstring>

FakeHidAccess::FakeHidAccess(QObject* pParent) : HidAccess(pParent) {}

FakeHidAccess::~FakeHidAccess() = default;

void FakeHidAccess::setDevices(const QList<Device>& devices)
{
    m_devices = devices;
}

void FakeHidAccess::setResponder(const std::function<void(const QByteArray&)>& responder)
{
    m_responder = responder;
}

void FakeHidAccess::queueInput(const QByteArray& report)
{
    m_input.append(report);
}

void FakeHidAccess::unplug()
{
    // The enumerated table is left alone, so its entries still answer until the next HidEnumerate
    // finds nothing.
    m_bUnplugged = true;
    m_devices.clear();
}

void FakeHidAccess::announceChange()
{
    emit devicesChanged();
}

const FakeHidAccess::Device* FakeHidAccess::entry(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_table.size() ? &m_table[nIndex] : nullptr;
}

int FakeHidAccess::HidEnumerate()
{
    // A snapshot cut to the limit: 12 scripted devices give 10 entries.
    m_table = m_devices.mid(0, kMaxDevices);
    return int(m_table.size());
}

bool FakeHidAccess::HidGetProductString(int nIndex, char* pBuffer, int nLength)
{
    const Device* pDevice = entry(nIndex);
    if (!pDevice || pDevice->product.isEmpty() || nLength < 1)
        return false;
    // One byte is kept for the terminator: a product of 5 bytes with nLength 4 gives 3 bytes and
    // the zero.
    const int nCopy = qMin(int(pDevice->product.size()), nLength - 1);
    std::memcpy(pBuffer, pDevice->product.constData(), size_t(nCopy));
    pBuffer[nCopy] = '\0';
    return true;
}

int FakeHidAccess::HidGetInputReportLength(int nIndex) const
{
    const Device* pDevice = entry(nIndex);
    return pDevice ? pDevice->inputLength : 0;
}

int FakeHidAccess::HidGetOutputReportLength(int nIndex) const
{
    const Device* pDevice = entry(nIndex);
    return pDevice ? pDevice->outputLength : 0;
}

int FakeHidAccess::HidGetFeatureReportLength(int nIndex) const
{
    const Device* pDevice = entry(nIndex);
    return pDevice ? pDevice->featureLength : 0;
}

bool FakeHidAccess::HidOpen(int nIndex)
{
    // Closing comes before the index check, so a failed open leaves no device open.
    HidClose();
    if (!entry(nIndex))
        return false;
    m_nOpenIndex = nIndex;
    ++m_nOpenCount;
    m_bUnplugged = false;
    // Input queued before the open is discarded; a test must queue its reports afterwards.
    m_input.clear();
    return true;
}

bool FakeHidAccess::HidClose()
{
    m_nOpenIndex = -1;
    return true;
}

bool FakeHidAccess::HidRead(unsigned char* pBuffer, int nLength, int* pBytesRead, int* pError)
{
    *pBytesRead = 0;
    *pError = 0;
    if (m_nOpenIndex < 0 || m_bUnplugged) {
        *pError = ENODEV;
        return false;
    }
    if (m_input.isEmpty())
        return true;
    const QByteArray report = m_input.takeFirst();
    // A report longer than the buffer is cut, and its rest is lost with the removed entry.
    const int nCopy = qMin(int(report.size()), nLength);
    std::memcpy(pBuffer, report.constData(), size_t(nCopy));
    *pBytesRead = nCopy;
    return true;
}

bool FakeHidAccess::HidWrite(const unsigned char* pBuffer, int nLength, int* pBytesWritten)
{
    *pBytesWritten = 0;
    if (m_nOpenIndex < 0 || m_bUnplugged)
        return false;
    const QByteArray report(reinterpret_cast<const char*>(pBuffer), nLength);
    m_written.append(report);
    *pBytesWritten = nLength;
    // Called after the report is recorded; an answer queued here is ready for the next HidRead.
    if (m_responder)
        m_responder(report);
    return true;
}
