// The serial port over a pseudo-terminal: the test holds the device's end.

#include "CSerialPort.h"
#include "FingerprintReader.h"
#include "ReaderWait.h"
#include "SerialFingerCommand.h"
#include "SerialPortPath.h"

#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// The port number the tests open; every port leads to the pseudo-terminal.
const int kPort = 3;

// A pseudo-terminal pair: the port opens the terminal end, the test plays the
// device at the other.
class PseudoTerminal
{
public:
    // The terminal end can be opened only after grantpt and unlockpt. If a step fails the name
    // stays empty, which init() checks. O_NOCTTY keeps the pair from becoming the controlling
    // terminal of the test.
    PseudoTerminal()
    {
        m_nDevice = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_nDevice >= 0 && ::grantpt(m_nDevice) == 0 && ::unlockpt(m_nDevice) == 0)
            m_strPort = QString::fromLatin1(::ptsname(m_nDevice));
    }
    ~PseudoTerminal()
    {
        if (m_nDevice >= 0)
            ::close(m_nDevice);
    }
    QString port() const { return m_strPort; }
    // A short write is recorded as a test failure, but QCOMPARE returns from this helper only; the
    // calling test goes on.
    void send(const QByteArray& bytes) const { QCOMPARE(::write(m_nDevice, bytes.constData(), bytes.size()), bytes.size()); }
    // Collects until nSize bytes are there, because one read may return just part of them. Two
    // seconds of silence, an error or a closed end stop it early with what has come. The last read
    // may bring more than nSize, so surplus bytes show up in the caller's comparison.
    QByteArray receive(int nSize) const
    {
        QByteArray bytes;
        while (bytes.size() < nSize) {
            pollfd readable{m_nDevice, POLLIN, 0};
            if (::poll(&readable, 1, 2000) <= 0)
                break;
            char buffer[64];
            const ssize_t n = ::read(m_nDevice, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            bytes.append(buffer, int(n));
        }
        return bytes;
    }

private:
    // -1 means not opened; 0 would be a valid descriptor, so the checks are for >= 0.
    int m_nDevice = -1;
    QString m_strPort;
};

}  // namespace

// init() gives each test a fresh pseudo-terminal, so bytes left over from one test cannot reach
// the next. The path pattern is static and shared by the tests, hence it is set anew every time
// and put back at the end.
class TestSerialPort : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void fingerCommandFrame();
    void writesCommand();
    void readsAnswerInParts();
    void silentPortGivesNothing();
    void opensOnce();
    void fingerprintReaderOpensItsPort();

private:
    std::unique_ptr<PseudoTerminal> m_pty;
};

void TestSerialPort::initTestCase()
{
    ReaderWait::SetTimeScale(5);
}

void TestSerialPort::init()
{
    // The old pair is closed before the new one is opened; assigning alone would hold both for a
    // moment.
    m_pty.reset();
    m_pty = std::make_unique<PseudoTerminal>();
    QVERIFY(!m_pty->port().isEmpty());
    SerialPortPath::SetPattern(m_pty->port());
}

void TestSerialPort::cleanupTestCase()
{
    SerialPortPath::SetPattern(QString());
    // Port numbers count from 1 and device names from 0: port 1 is ttyS0.
    QCOMPARE(SerialPortPath::DevicePath(1), QString("/dev/ttyS0"));
}

void TestSerialPort::fingerCommandFrame()
{
    // After the start byte 02 come the length, the command, two zero bytes, the data, a check byte
    // and the end byte 03. The length covers command, zeros and data: 1 + 2 + 1 = 4. The check
    // byte is the XOR of length, command, zeros and data: 04 ^ 02 = 06.
    QCOMPARE(SerialFingerCommand(0x02, QByteArray(1, '\0')).toHex(), QByteArray("020004020000000603"));
    // Here the length is 1 + 2 + 3 = 6 and the check byte 06 ^ 26 ^ 01 ^ 02 = 23; a plain sum
    // would give 2F.
    QCOMPARE(SerialFingerCommand(0x26, QByteArray::fromHex("000102")).toHex(), QByteArray("0200062600000001022303"));
    // Without data no frame is built.
    QVERIFY(SerialFingerCommand(0x17, QByteArray()).isEmpty());
}

void TestSerialPort::writesCommand()
{
    CSerialPort port;
    // A pseudo-terminal has no RTS line; the port opens all the same.
    QVERIFY(port.Open(kPort, 57600, 0, 8, 0));
    const QByteArray command = SerialFingerCommand(0x02, QByteArray(1, '\0'));
    QCOMPARE(port.Write(command.constData(), int(command.size())), int(command.size()));
    QCOMPARE(m_pty->receive(int(command.size())), command);
}

void TestSerialPort::readsAnswerInParts()
{
    CSerialPort port;
    QVERIFY(port.Open(kPort, 57600, 0, 8, 0));
    m_pty->send(QByteArray::fromHex("0200040200"));
    // The rest follows while the port pauses between its reads.
    QTimer::singleShot(0, [this] { m_pty->send(QByteArray::fromHex("0000000603")); });
    char buffer[10] = {};
    int nPort = 0;
    // The timer fires on this thread, so the second five bytes are sent only if Read lets events
    // run while it waits. A Read that merely blocked, or returned after the first part, would not
    // reach 10.
    QCOMPARE(port.Read(buffer, sizeof(buffer), &nPort, 3000), 10);
    QCOMPARE(QByteArray(buffer, 10).toHex(), QByteArray("02000402000000000603"));
    QCOMPARE(nPort, kPort);
}

void TestSerialPort::silentPortGivesNothing()
{
    CSerialPort port;
    QVERIFY(port.Open(kPort, 57600, 0, 8, 0));
    char buffer[10];
    int nPort = 0;
    QCOMPARE(port.Read(buffer, sizeof(buffer), &nPort, 3000), 0);
    // The port number is filled in even when nothing was read.
    QCOMPARE(nPort, kPort);
}

void TestSerialPort::opensOnce()
{
    CSerialPort port;
    QVERIFY(port.Open(kPort, 9600, 0, 8, 0));
    // A second Open on an open port is refused and leaves the first connection standing, as the
    // next line checks.
    QVERIFY(!port.Open(kPort, 9600, 0, 8, 0));
    QVERIFY(port.IsOpen());
    port.Close();
    QVERIFY(!port.IsOpen());
    QVERIFY(port.Open(kPort, 57600, 0, 8, 0));

    // The changed pattern affects later opens only, and init() replaces it before the next test.
    SerialPortPath::SetPattern("/nonexistent/ttyS%1");
    CSerialPort missing;
    QVERIFY(!missing.Open(1, 57600, 0, 8, 0));
}

void TestSerialPort::fingerprintReaderOpensItsPort()
{
    // The library is looked up beside the test program, so the working directory does not matter.
    FingerprintReader reader(QCoreApplication::applicationDirPath() + "/" + FingerprintReader::kDefaultLibrary);
    QCOMPARE(reader.OpenSerial(), 1);
}

QTEST_MAIN(TestSerialPort)
#include "tst_serialport.moc"
