// The CPU-card road of the card reader operator against a card and a PSAM
// played in process: the card number derived from the serial, written,
// authenticated and read back; refusals, lost devices and bad PSAM slots.

#include "CardReadOper.h"
#include "CpuCardModels.h"
#include "FakeHidAccess.h"
#include "FakeSmartCard.h"
#include "ReaderWait.h"

#include <QTest>

namespace {

const QByteArray kSerial = QByteArray::fromHex("1A2B3C4D");
// The card and the PSAM must hold the same two keys in the same order for the authentication to
// succeed; cardIsNotRead swaps them to make it fail.
const QByteArray kKey1 = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
const QByteArray kKey2 = QByteArray::fromHex("0F1E2D3C4B5A69788796A5B4C3D2E1F0");
const int kTryMsec = 20000;
// The PSAM of module s answers in slot s + 2.
const int kPsamSlotBase = SmartCardAccess::kPsamSlotBase;

// The number a card with kSerial gets under a card password of 32 hex digits.
QString DerivedNumber(const QString& strKey)
{
    // Four serial bytes and four zero bytes make the 8-byte block 1A2B3C4D00000000.
    const QByteArray block = kSerial + QByteArray(4, '\0');
    // The first four bytes of the encrypted block become the number, written as eight upper-case
    // digits. The test works it out apart from the operator, so both must agree on the derivation.
    return QString::fromLatin1(cardmodels::Encrypt(QByteArray::fromHex(strKey.toLatin1()), block).left(4).toHex().toUpper());
}

struct Bench
{
    explicit Bench(int nPsamSlot = 0) : card(kSerial, kKey1, kKey2), psam(kKey1, kKey2)
    {
        auto pSmartCard = std::make_unique<FakeSmartCard>();
        // Kept before the move, because the tests still need to insert cards and script failures
        // once the operator holds the device.
        device = pSmartCard.get();
        device->insert(SmartCardAccess::kCardSlot, &card);
        device->insert(kPsamSlotBase + nPsamSlot, &psam);
        oper = std::make_unique<CardReadOper>(std::make_unique<FakeHidAccess>(), std::move(pSmartCard));
        // Has to be set before StartRead, which checks the slot and looks for the PSAM there.
        oper->nPsamCardSlot = nPsamSlot;
        // Every message that is not a card number goes to errors, so a test that expects an empty
        // errors list also rules out other kinds of message.
        QObject::connect(oper.get(), &CardReadOper::CardReaderOpereMessageSignals,
                         [this](CARDREADER_OPERATOR_MESSAGE_TYPE emType, const QString& strText) {
                             (emType == CARDREADER_MSG_CARD ? cards : errors).append(strText);
                         });
    }

    // The device keeps pointers to both models. Declared ahead of oper, they are destroyed after
    // it and outlive the device it holds.
    CpuCardModel card;
    PsamModel psam;
    FakeSmartCard* device = nullptr;
    std::unique_ptr<CardReadOper> oper;
    QStringList cards;
    QStringList errors;
};

}  // namespace

class TestCpuCard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsDerivedNumber_data();
    void readsDerivedNumber();
    void cardIsNotRead_data();
    void cardIsNotRead();
    void readerCannotStart_data();
    void readerCannotStart();
    void lostDeviceIsSearchedAgain();
};

void TestCpuCard::initTestCase()
{
    ReaderWait::SetTimeScale(5);
}

void TestCpuCard::readsDerivedNumber_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("psamSlot");
    const QString full = "0123456789ABCDEF0123456789ABCDEF";
    QTest::newRow("32 digits") << full << full << 0;
    // Short passwords are filled up on the left: 20 digits get 12 times F in front to reach 32.
    QTest::newRow("20 digits padded with F") << "0123456789ABCDEF0123" << "FFFFFFFFFFFF0123456789ABCDEF0123" << 1;
    // Long passwords lose their front: of 40 digits the first eight, all A, are dropped. The empty
    // password of the next row is the extreme case of padding, 32 times F.
    QTest::newRow("40 digits keep the last 32") << "AAAAAAAA" + full << full << 2;
    QTest::newRow("empty") << QString() << QString(32, 'F') << 3;
}

void TestCpuCard::readsDerivedNumber()
{
    QFETCH(QString, password);
    QFETCH(QString, key);
    QFETCH(int, psamSlot);
    Bench bench(psamSlot);
    QVERIFY(bench.oper->StartRead(CardReadOper::kSmartCardReader, password, true, true));
    const QString strNumber = DerivedNumber(key);
    QTRY_COMPARE_WITH_TIMEOUT(bench.cards, QStringList{strNumber}, kTryMsec);
    // The number must also stand in the first four bytes of the card's file, not just in the
    // message.
    QCOMPARE(bench.card.file().left(4).toHex().toUpper(), strNumber.toLatin1());

    // Every poll writes the number again; it is reported once.
    QTRY_VERIFY_WITH_TIMEOUT(bench.card.writes() >= 3, kTryMsec);
    QCOMPARE(bench.cards, QStringList{strNumber});
    QCOMPARE(bench.errors, QStringList());

    // Checks the routing of every command. Those starting with 801a, 80fa or 00c0 belong to the
    // PSAM, all others to the card. With module 3 the PSAM ones must go to slot 5.
    for (const auto& command : bench.device->commands()) {
        const bool bToPsam = command.second.startsWith("801a") || command.second.startsWith("80fa")
                             || command.second.startsWith("00c0");
        QCOMPARE(command.first, bToPsam ? kPsamSlotBase + psamSlot : int(SmartCardAccess::kCardSlot));
    }
}

void TestCpuCard::cardIsNotRead_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    // An empty error means the card is passed over silently: neither a number nor a message.
    QTest::newRow("card refuses the authentication") << "other card keys" << QString();
    QTest::newRow("read-back differs") << "writes ignored" << QString();
    QTest::newRow("card gives no serial") << "serial refused" << "(-20)";
    QTest::newRow("PSAM slot changed to 4") << "psam slot 4" << "PsamCardSlot RRROR!";
    QTest::newRow("command fails") << "select fails" << "(-11)";
}

void TestCpuCard::cardIsNotRead()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    Bench bench;
    // Same serial but swapped keys, so the number derived from the serial is the same and only the
    // authentication against the PSAM can go wrong.
    CpuCardModel otherCard(kSerial, kKey2, kKey1);
    CpuCardModel* pCard = fault == "other card keys" ? &otherCard : &bench.card;
    pCard->ignoreWrites(fault == "writes ignored");
    pCard->refuseSerial(fault == "serial refused");
    // The count of 1000 makes the failure last through all the polls waited for below, instead of
    // hitting a single read.
    if (fault == "select fails")
        bench.device->failNext("00a4", SmartCardAccess::kFailed, 1000);

    // The reader starts without a card; the fault is in place when one is laid.
    bench.device->insert(SmartCardAccess::kCardSlot, nullptr);
    QVERIFY(bench.oper->StartRead(CardReadOper::kSmartCardReader, QString(), true, true));
    // Changed only after the start, because StartRead itself refuses slot 4, as readerCannotStart
    // shows.
    if (fault == "psam slot 4")
        bench.oper->nPsamCardSlot = 4;
    bench.device->insert(SmartCardAccess::kCardSlot, pCard);

    // Several polls go by: the card is tried again in each.
    const int nOpened = bench.device->openCardCount();
    // At least four further openings of the card show that the operator keeps trying after a
    // failure instead of giving up.
    QTRY_VERIFY_WITH_TIMEOUT(bench.device->openCardCount() > nOpened + 3, kTryMsec);
    QCOMPARE(bench.cards, QStringList());
    // Each poll may report the error again, so the number of messages is left open, but every one
    // of them must be the expected text.
    if (error.isEmpty())
        QCOMPARE(bench.errors, QStringList());
    else
        QTRY_VERIFY_WITH_TIMEOUT(!bench.errors.isEmpty() && bench.errors.count(error) == bench.errors.size(), kTryMsec);
}

void TestCpuCard::readerCannotStart_data()
{
    QTest::addColumn<int>("readers");
    QTest::addColumn<int>("psamSlot");
    QTest::addColumn<bool>("psamPresent");
    QTest::addColumn<QString>("error");
    QTest::newRow("no reader") << 0 << 0 << true << "NO find CPU device";
    // A PSAM does sit in the matching slot here, so it is the slot number itself that is refused.
    // The next row has a valid number but an empty slot.
    QTest::newRow("PSAM slot 4") << 1 << 4 << true << "PsamCardSlot error!";
    QTest::newRow("no PSAM in the slot") << 1 << 1 << false << "PsamCardSlot error!";
}

void TestCpuCard::readerCannotStart()
{
    QFETCH(int, readers);
    QFETCH(int, psamSlot);
    QFETCH(bool, psamPresent);
    QFETCH(QString, error);
    Bench bench;
    bench.device->setReaderCount(readers);
    // Bench has put the PSAM into the first slot. It is taken out so that it can only be found
    // where the row places it.
    bench.device->insert(kPsamSlotBase, nullptr);
    if (psamPresent)
        bench.device->insert(kPsamSlotBase + psamSlot, &bench.psam);
    bench.oper->nPsamCardSlot = psamSlot;
    QVERIFY(!bench.oper->StartRead(CardReadOper::kSmartCardReader, QString(), true, true));
    QVERIFY(!bench.oper->IsOpen());
    QCOMPARE(bench.errors, QStringList{error});
}

void TestCpuCard::lostDeviceIsSearchedAgain()
{
    Bench bench;
    bench.device->insert(SmartCardAccess::kCardSlot, nullptr);
    QVERIFY(bench.oper->StartRead(CardReadOper::kSmartCardReader, QString(), true, true));
    // The card is taken away in the middle of the first read.
    bench.device->failNext("00a4", SmartCardAccess::kCardRemoved);
    bench.device->insert(SmartCardAccess::kCardSlot, &bench.card);
    const QString strNumber = DerivedNumber(QString(32, 'F'));
    QTRY_COMPARE_WITH_TIMEOUT(bench.cards, QStringList{strNumber}, kTryMsec);
    // One close and two opens: the loss closes the device, and the operator opens it again without
    // another StartRead. The number then arrives after a single error.
    QCOMPARE(bench.device->closeCount(), 1);
    QCOMPARE(bench.device->openCount(), 2);
    QCOMPARE(bench.errors, QStringList{"(-54)"});

    bench.oper->StopRead(true);
    QVERIFY(!bench.device->isOpen());
}

QTEST_MAIN(TestCpuCard)
#include "tst_cpucard.moc"
