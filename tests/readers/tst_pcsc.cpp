// The CPU-card road through the real PC/SC stack: a private pcscd with one
// virtual reader of two slots (card and PSAM), and our virtual card and PSAM
// laid into them over the loopback address.

#include "CardReadOper.h"
#include "CpuCardModels.h"
#include "FakeHidAccess.h"
#include "PcscSmartCard.h"
#include "ReaderWait.h"
#include "VpcdCard.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Starts a private pcscd from a configuration written into a temporary directory, then lets a
// CardReadOper find virtual cards through it. The daemon has to be up, with both slots listed,
// before the reading test runs. That test lays the PSAM in slot P + 1, starts reading, lays two
// cards one after the other in slot P, and compares the numbers that arrive by signal. The two
// keys here go into the PSAM model and the card models alike.
const QByteArray kKey1 = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
const QByteArray kKey2 = QByteArray::fromHex("0F1E2D3C4B5A69788796A5B4C3D2E1F0");
const char* const kDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
const char* const kPcscd = "/usr/sbin/pcscd";
// pcscd 1.9 keeps its socket and pid file here, whoever starts it.
const char* const kPcscdPidFile = "/run/pcscd/pcscd.pid";
const char* const kReaderName = "Orvo Test Reader";
const int kTryMsec = 15000;

// The number expected for a card: the serial and four zero bytes make one 8-byte block, which is
// encrypted under the hex key and cut to its first four bytes. Serial 1A2B3C4D is encrypted as
// 1A2B3C4D00000000 and gives eight upper-case hex digits.
QString DerivedNumber(const QByteArray& serial, const QString& strKey)
{
    return QString::fromLatin1(
        cardmodels::Encrypt(QByteArray::fromHex(strKey.toLatin1()), serial + QByteArray(4, '\0')).left(4).toHex().toUpper());
}

// Two free neighbouring ports on the loopback address: the virtual reader's
// slots listen on P and P + 1.
unsigned short FreePortPair()
{
    // Both servers listen at the same time, so P and P + 1 are known to be free together. Leaving
    // the loop body closes them and gives the ports back for the reader. P = 65535 is passed over
    // because it has no upper neighbour.
    for (int nTry = 0; nTry < 50; ++nTry) {
        QTcpServer first;
        QTcpServer second;
        if (first.listen(QHostAddress::LocalHost) && first.serverPort() < 65535
            && second.listen(QHostAddress::LocalHost, first.serverPort() + 1))
            return first.serverPort();
    }
    return 0;
}

bool ForeignPcscdRuns()
{
    QFile pidFile(kPcscdPidFile);
    if (!pidFile.open(QIODevice::ReadOnly))
        return false;
    const int nPid = pidFile.readAll().trimmed().toInt();
    // Signal 0 delivers nothing and just asks whether the process can be signalled, so a pid file
    // left by a dead daemon does not count. Text that is no number reads as 0, which must be ruled
    // out first: kill with pid 0 addresses the caller's own process group.
    return nPid > 0 && ::kill(nPid, 0) == 0;
}

}  // namespace

class TestPcsc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void readsCardsThroughPcsc();

private:
    QTemporaryDir m_config;
    QProcess m_pcscd;
    unsigned short m_nPort = 0;
};

void TestPcsc::initTestCase()
{
    ReaderWait::SetTimeScale(5);
    QVERIFY2(QFile::exists(kPcscd) && QFile::exists(kDriver), "pcscd and vsmartcard-vpcd are needed");
    if (ForeignPcscdRuns())
        QSKIP("another pcscd is running on this machine and holds the PC/SC socket");
    m_nPort = FreePortPair();
    QVERIFY(m_nPort != 0);

    QFile conf(m_config.filePath("vpcd"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("FRIENDLYNAME \"%1\"\nDEVICENAME /dev/null:%2\nLIBPATH %3\nCHANNELID %2\n")
                   .arg(kReaderName)
                   .arg(m_nPort)
                   .arg(kDriver)
                   .toLatin1());
    // Closing writes the buffered text out; the daemon started below has to find the whole file.
    conf.close();

    m_pcscd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_pcscd.setStandardOutputFile(QProcess::nullDevice());
    // With -f pcscd stays in the foreground and remains our direct child, so cleanupTestCase can
    // end it through m_pcscd.
    m_pcscd.start(kPcscd, {"-f", "-c", m_config.path()});
    QVERIFY(m_pcscd.waitForStarted());
    PcscSmartCard probe{QString(), QString()};
    // A started process has not yet loaded its driver, so the reader count is polled until both
    // slots show up.
    QTRY_VERIFY_WITH_TIMEOUT(probe.CountReaders() >= 2, kTryMsec);
}

void TestPcsc::cleanupTestCase()
{
    // The daemon was never started if the setup was skipped or failed early.
    if (m_pcscd.state() != QProcess::NotRunning) {
        m_pcscd.terminate();
        if (!m_pcscd.waitForFinished(5000))
            m_pcscd.kill();
    }
}

void TestPcsc::readsCardsThroughPcsc()
{
    const QString strReader = QString::fromLatin1(kReaderName);
    // PC/SC adds a reader index and a slot number to the friendly name: slot 00 takes the card,
    // slot 01 the PSAM.
    CardReadOper oper(std::make_unique<FakeHidAccess>(),
                      std::make_unique<PcscSmartCard>(strReader + " 00 00", strReader + " 00 01"));
    QStringList cards;
    QStringList errors;
    connect(&oper, &CardReadOper::CardReaderOpereMessageSignals,
            [&](CARDREADER_OPERATOR_MESSAGE_TYPE emType, const QString& strText) {
                (emType == CARDREADER_MSG_CARD ? cards : errors).append(strText);
            });

    PsamModel psam(kKey1, kKey2);
    VpcdCard psamInSlot(&psam, m_nPort + 1);
    // StartRead is tried again until it succeeds, since the PSAM laid just above may not have been
    // noticed yet.
    QTRY_VERIFY_WITH_TIMEOUT(oper.StartRead(CardReadOper::kSmartCardReader, "0123456789ABCDEF", true, true),
                             kTryMsec);

    const QByteArray serialA = QByteArray::fromHex("1A2B3C4D");
    const QByteArray serialB = QByteArray::fromHex("00000001");
    // The 16 digits given to StartRead with 16 F digits before them, 32 hex digits or 16 key bytes
    // in all.
    const QString strKey = QString(16, 'F') + "0123456789ABCDEF";
    {
        // The model is declared before the VpcdCard that points to it, so at the end of the block
        // the card leaves the slot first and the model goes after it.
        CpuCardModel cardA(serialA, kKey1, kKey2);
        VpcdCard laid(&cardA, m_nPort);
        QTRY_COMPARE_WITH_TIMEOUT(cards, QStringList{DerivedNumber(serialA, strKey)}, kTryMsec);
    }
    // Taken away and another card laid.
    CpuCardModel cardB(serialB, kKey1, kKey2);
    VpcdCard laid(&cardB, m_nPort);
    // The whole list is compared, so a second report of card A would fail here. The extra
    // parentheses keep the macro from splitting its argument at the comma inside the braces.
    QTRY_COMPARE_WITH_TIMEOUT(cards, (QStringList{DerivedNumber(serialA, strKey), DerivedNumber(serialB, strKey)}),
                              kTryMsec);
    oper.StopRead(true);
}

QTEST_MAIN(TestPcsc)
#include "tst_pcsc.moc"
