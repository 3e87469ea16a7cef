/*
 * Runs a blocking command-and-answer exchange over a QSerialPort. Open hands the port to the
 * members once it is fully set up; Write clears both directions and sends the command, and Read
 * then polls for the answer until a quiet step follows the data. Write and Read return 0 while the
 * port is closed, so a caller opens first. Close may be called repeatedly, and the destructor
 * calls it too.
 */
#include "CSerialPort.h"

#include "ReaderWait.h"
#include "SerialPortPath.h"

#include <QSerialPort>

namespace {

constexpr int kBufferBytes = 1024;
// The write time-out: kWriteMsecPerByte for each byte and kWriteMsecFixed more.
constexpr int kWriteMsecPerByte = 50;
constexpr int kWriteMsecFixed = 3000;
// The answer is read in steps this far apart.
constexpr int kReadStepMsec = 200;

QSerialPort::Parity ParityOf(int nParity)
{
    switch (nParity) {
    case 1: return QSerialPort::OddParity;
    case 2: return QSerialPort::EvenParity;
    case 3: return QSerialPort::MarkParity;
    case 4: return QSerialPort::SpaceParity;
    default: return QSerialPort::NoParity;
    }
}

QSerialPort::StopBits StopBitsOf(int nStopBits)
{
    switch (nStopBits) {
    case 1: return QSerialPort::OneAndHalfStop;
    case 2: return QSerialPort::TwoStop;
    default: return QSerialPort::OneStop;
    }
}

QSerialPort::DataBits DataBitsOf(int nByteSize)
{
    switch (nByteSize) {
    case 5: return QSerialPort::Data5;
    case 6: return QSerialPort::Data6;
    case 7: return QSerialPort::Data7;
    default: return QSerialPort::Data8;
    }
}

}  // namespace

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort()
{
    Close();
}

bool CSerialPort::Open(int nPort, int nBaudRate, int nParity, int nByteSize, int nStopBits)
{
    if (m_bOpen)
        return false;
    // Held locally until the settings are accepted, so a failure leaves m_pPort, m_nPort and
    // m_bOpen as they were.
    auto pPort = std::make_unique<QSerialPort>();
    pPort->setPortName(SerialPortPath::DevicePath(nPort));
    if (!pPort->open(QIODevice::ReadWrite))
        return false;
    // Some ports have no RTS line (a pseudo-terminal refuses the request): the
    // device then does without.
    pPort->setRequestToSend(true);
    pPort->clear(QSerialPort::AllDirections);
    pPort->setReadBufferSize(kBufferBytes);
    if (!pPort->setBaudRate(nBaudRate) || !pPort->setDataBits(DataBitsOf(nByteSize))
        || !pPort->setParity(ParityOf(nParity)) || !pPort->setStopBits(StopBitsOf(nStopBits))) {
        pPort->close();
        return false;
    }
    m_pPort = std::move(pPort);
    m_nPort = nPort;
    m_bOpen = true;
    return true;
}

void CSerialPort::Close()
{
    if (!m_bOpen)
        return;
    m_bOpen = false;
    if (m_pPort) {
        m_pPort->close();
        m_pPort.reset();
    }
}

int CSerialPort::Write(const char* pBuffer, int nLength)
{
    if (!m_bOpen || !pBuffer || nLength <= 0)
        return 0;
    m_pPort->clear(QSerialPort::AllDirections);
    const qint64 nWritten = m_pPort->write(pBuffer, nLength);
    if (nWritten < 0)
        return 0;
    // Synchronous, as the device expects its command whole before the answer.
    while (m_pPort->bytesToWrite() > 0) {
        // For 10 bytes one wait may take 3000 + 50 * 10 = 3500 ms; the limit applies anew on each
        // pass.
        if (!m_pPort->waitForBytesWritten(kWriteMsecFixed + kWriteMsecPerByte * nLength))
            break;
    }
    // Bytes still queued after a time-out are not counted: 10 accepted with 4 pending gives 6.
    return int(nWritten - m_pPort->bytesToWrite());
}

int CSerialPort::Read(char* pBuffer, int nSize, int* pPort, int nTimeoutMsec)
{
    if (pPort)
        *pPort = m_nPort;
    if (!m_bOpen || !pBuffer || nSize <= 0)
        return 0;
    int nTotal = 0;
    bool bGotData = false;
    // nElapsed counts steps, not clock time: a time-out of 500 allows passes at 0, 200 and 400, so
    // three at most.
    for (int nElapsed = 0; nElapsed < nTimeoutMsec && nTotal < nSize; nElapsed += kReadStepMsec) {
        // A wait of zero takes in what has arrived without blocking; the pause below sets the
        // pace.
        m_pPort->waitForReadyRead(0);
        const qint64 n = m_pPort->read(pBuffer + nTotal, nSize - nTotal);
        if (n > 0) {
            bGotData = true;
            nTotal += int(n);
        } else if (bGotData) {
            // An empty step after data ends the answer, while before the first byte it just means
            // waiting on.
            break;
        }
        ReaderWait::Pause(kReadStepMsec);
    }
    return nTotal;
}
