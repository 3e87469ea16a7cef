// The card reader operator against a played USB-HID card reader: reading cards,
// the card-type search, issuing and logging out cards, the reader's password,
// unplugging and choosing among readers.

#include "CardReadOper.h"
#include "FakeCardReader.h"
#include "FakeHidAccess.h"
#include "FakeSmartCard.h"
#include "ReaderWait.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace {

const QByteArray kCardA = QByteArray::fromHex("A1B2C3D4");
// Begins with a zero byte and holds another inside, so a lost leading zero or a cut at the first
// zero would show in the expected text 00FF0010.
const QByteArray kCardB = QByteArray::fromHex("00FF0010");
const char* const kReaderProduct = "Tovana-Tech-HID Card Reader";
// Upper limit for the QTRY macros, which go on as soon as their condition holds; the full time is
// spent only when a check fails.
const int kTryMsec = 20000;

// Sets the product string alone and leaves the other fields at their defaults, since the tests
// tell readers apart by product.
FakeHidAccess::Device Hid(const QByteArray& product)
{
    FakeHidAccess::Device device;
    device.product = product;
    return device;
}

// One operator with its played reader, and what the operator reported.
struct Bench
{
    explicit Bench(const QList<FakeHidAccess::Device>& devices = {Hid(kReaderProduct)})
    {
        auto pHid = std::make_unique<FakeHidAccess>();
        // The raw pointer has to be taken before pHid is moved into the operator. The played
        // reader is built on the same object, so what the operator sends through it reaches the
        // reader.
        hid = pHid.get();
        hid->setDevices(devices);
        reader = std::make_unique<FakeCardReader>(hid);
        oper = std::make_unique<CardReadOper>(std::move(pHid), std::make_unique<FakeSmartCard>());
        QObject::connect(oper.get(), &CardReadOper::CardReaderOpereMessageSignals,
                         [this](CARDREADER_OPERATOR_MESSAGE_TYPE emType, const QString& strText) {
                             messages.append(QString::number(int(emType)) + ":" + strText);
                             // Runs with every message, so entry i holds the commands the reader
                             // had received when messages[i] arrived. That lets a test prove
                             // order, not just presence.
                             commandsAtMessage.append(reader->commands());
                         });
    }
    // Picks the messages of type 0 and strips the prefix: "0:A1B2C3D4" becomes "A1B2C3D4". Hex
    // digits contain no colon, so nothing else in the text is replaced.
    QStringList cards() const { return messages.filter(QRegularExpression("^0:")).replaceInStrings("0:", ""); }

    FakeHidAccess* hid = nullptr;
    std::unique_ptr<FakeCardReader> reader;
    std::unique_ptr<CardReadOper> oper;
    QStringList messages;
    QList<QList<int>> commandsAtMessage;
};

}  // namespace

// Lets QVariant carry the device list, which the data table of choosesReader needs for its first
// column.
Q_DECLARE_METATYPE(QList<FakeHidAccess::Device>)

class TestCardReadOper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reportsEachNewCardOnce();
    void searchesCardTypesUntilACardAnswers();
    void issuingReaderIssuesBeforeReporting();
    void blockingRequests_data();
    void blockingRequests();
    void staleAnswerDoesNotEndAStep();
    void readerPassword();
    void secondRequestWhileOneWaits();
    void refusesMalformedReaderPassword();
    void unpluggedReaderStaysClosed();
    void choosesReader_data();
    void choosesReader();
};

void TestCardReadOper::initTestCase()
{
    // Qt Test calls this once ahead of the other tests, so the scale is in place before any
    // operator starts waiting.
    ReaderWait::SetTimeScale(5);
}

void TestCardReadOper::reportsEachNewCardOnce()
{
    Bench bench;
    QVERIFY(bench.oper->StartRead(1, QString(), true, true));
    QVERIFY(bench.oper->IsOpen());

    bench.reader->layCard(kCardA);
    QTRY_COMPARE_WITH_TIMEOUT(bench.cards(), QStringList{"A1B2C3D4"}, kTryMsec);

    // Taken away and laid again: the same card is not reported twice.
    bench.reader->takeCard();
    // Baseline for the wait below: at least four more frames must arrive, so the operator has
    // polled without a card before the same one is laid again.
    int nFrames = int(bench.reader->frames().size());
    QTRY_VERIFY_WITH_TIMEOUT(bench.reader->frames().size() > nFrames + 3, kTryMsec);
    bench.reader->layCard(kCardA);
    // Without waiting for four fresh card answers the comparison below could pass merely because
    // no poll had seen the card yet.
    const int nAnswers = bench.reader->cardAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(bench.reader->cardAnswers() > nAnswers + 3, kTryMsec);
    QCOMPARE(bench.cards(), QStringList{"A1B2C3D4"});

    bench.reader->layCard(kCardB);
    QTRY_COMPARE_WITH_TIMEOUT(bench.cards(), (QStringList{"A1B2C3D4", "00FF0010"}), kTryMsec);
    // Card A was reported before, but B came in between. Only a repeat of the last reported card
    // is held back, so A has to appear again.
    bench.reader->layCard(kCardA);
    QTRY_COMPARE_WITH_TIMEOUT(bench.cards(), (QStringList{"A1B2C3D4", "00FF0010", "A1B2C3D4"}), kTryMsec);

    // A restart reports the card lying there again.
    bench.oper->StopRead(false);
    // Card A has been lying there since before the stop, so a fourth entry can only come from the
    // restart forgetting the last reported card.
    QVERIFY(bench.oper->StartRead(1, QString(), false, true));
    QTRY_COMPARE_WITH_TIMEOUT(bench.cards().size(), 4, kTryMsec);
    // Type 2 carries the operator's error texts; none may have been sent during the whole run, the
    // restart included.
    QVERIFY(!bench.messages.filter(QRegularExpression("^2:")).size());
}

void TestCardReadOper::searchesCardTypesUntilACardAnswers()
{
    Bench bench;
    QVERIFY(bench.oper->StartRead(1, QString(), true, true));
    QTRY_VERIFY_WITH_TIMEOUT(bench.reader->requestedTypes().size() >= 4, kTryMsec);
    // Four requests are needed to see the order 4, 0, 3 and also the wrap back to 4.
    QCOMPARE(bench.reader->requestedTypes().mid(0, 4), (QList<int>{4, 0, 3, 4}));

    // Once a card of type 0 has answered, the search stays with its type.
    bench.reader->layCard(kCardB, 0);
    QTRY_COMPARE_WITH_TIMEOUT(bench.cards(), QStringList{"00FF0010"}, kTryMsec);
    bench.reader->takeCard();
    // Marks where the requests after the card's removal begin. The wait below guarantees at least
    // four of them, so the loop does not pass on an empty slice.
    const int nSeen = int(bench.reader->requestedTypes().size());
    QTRY_VERIFY_WITH_TIMEOUT(bench.reader->requestedTypes().size() > nSeen + 3, kTryMsec);
    for (int nType : bench.reader->requestedTypes().mid(nSeen))
        QCOMPARE(nType, 0);
}

void TestCardReadOper::issuingReaderIssuesBeforeReporting()
{
    Bench bench;
    // The same eight bytes are given to StartRead as text, so reader and operator agree on the
    // password from the start.
    bench.reader->setReaderKey(QByteArray::fromHex("0102030405060708"));
    QVERIFY(bench.oper->StartRead(2, "0102030405060708", true, true));
    bench.reader->layCard(kCardA);
    QTRY_COMPARE_WITH_TIMEOUT(bench.cards(), QStringList{"A1B2C3D4"}, kTryMsec);
    // The snapshot taken when the first message arrived. Looking at the commands now would not
    // tell whether the card was issued before or after it was reported.
    const QList<int> commands = bench.commandsAtMessage.first();
    const int nIssue = int(commands.indexOf(kCmdIssueCard));
    QVERIFY(nIssue >= 0);
    // The search starts at the issue command, so an earlier confirmation does not count, and a
    // missing one gives -1 and fails as well.
    QVERIFY(commands.indexOf(kCmdIssueConfirm, nIssue) > nIssue);
    QCOMPARE(bench.reader->cardKey(), QByteArray::fromHex("0102030405060708"));
}

void TestCardReadOper::blockingRequests_data()
{
    QTest::addColumn<bool>("logout");
    QTest::addColumn<bool>("cardPresent");
    QTest::addColumn<QByteArray>("cardKey");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("cardKeyAfter");
    QTest::addColumn<bool>("sendsPassword");

    // Matches the key blockingRequests puts into the played reader. Rows that expect a card to end
    // with readerKey therefore use the reader's own password.
    const QByteArray readerKey = QByteArray::fromHex("1122334455667788");
    const QByteArray otherKey = QByteArray::fromHex("AABBCCDDEEFF0011");
    // An empty cardKey stands for a blank card. With no password given, nothing is set on the
    // reader and the card takes the key already held there.
    QTest::newRow("issue a blank card") << false << true << QByteArray() << QString() << false << true << QString()
                                        << readerKey << false;
    // The lower-case password differs from the reader's 1122334455667788, so it is sent to the
    // reader first, and the card ends with that new key.
    QTest::newRow("issue with a new password") << false << true << QByteArray() << "aabbccddeeff0011" << false << true
                                               << QString() << otherKey << true;
    // The card already carries a different key, so issuing must fail and leave that key as it was.
    QTest::newRow("card of another password") << false << true << otherKey << QString() << false << false
                                              << "Please set the right password!" << otherKey << false;
    QTest::newRow("no card on the reader") << false << false << QByteArray() << QString() << false << false
                                           << "Don't take away the card!" << QByteArray() << false;
    // A card is present here, so the timeout comes from the reader's silence and not from an empty
    // reader.
    QTest::newRow("reader does not answer") << false << true << QByteArray() << QString() << true << false
                                            << "HID TimeOut" << QByteArray() << false;
    // Wrong in two ways: six characters instead of sixteen, and G is no hexadecimal digit.
    QTest::newRow("password not 16 hex digits") << false << true << QByteArray() << "12345G" << false << false
                                                << "The card password must be 16 hexadecimal digits!" << QByteArray() << false;
    // Logging out is the reverse of issuing: the card goes from the reader's key back to the empty
    // key of a blank card.
    QTest::newRow("log a card out") << true << true << readerKey << QString() << false << true << QString()
                                    << QByteArray() << false;
    QTest::newRow("log out a card of another password") << true << true << otherKey << QString() << false << false
                                                        << "Please set the right password!" << otherKey << false;
}

void TestCardReadOper::blockingRequests()
{
    QFETCH(bool, logout);
    QFETCH(bool, cardPresent);
    QFETCH(QByteArray, cardKey);
    QFETCH(QString, password);
    QFETCH(bool, silent);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QByteArray, cardKeyAfter);
    QFETCH(bool, sendsPassword);

    Bench bench;
    bench.reader->setReaderKey(QByteArray::fromHex("1122334455667788"));
    if (cardPresent)
        bench.reader->layCard(kCardA);
    bench.reader->setCardKey(cardKey);
    bench.reader->setSilent(silent);

    // Starts with text on purpose: the successful rows expect an empty string, so the request has
    // to clear what the caller passed in.
    QString strError = "stale";
    // StartRead is not called first; the request opens the reader by itself.
    const bool bResult = logout ? bench.oper->LogoutCard(&strError, password)
                                : bench.oper->IssueCard(&strError, password);
    // Compared ahead of the result, so a failing row shows the operator's own message rather than
    // just true against false.
    QCOMPARE(strError, error);
    QCOMPARE(bResult, ok);
    QCOMPARE(strError, error);
    QCOMPARE(bench.reader->cardKey(), cardKeyAfter);
    // The poll parsed the answers but reported nothing while the request ran.
    QCOMPARE(bench.messages, QStringList());

    const QList<int> commands = bench.reader->commands();
    // Setting a password on the reader is expected only where the row gives a valid one that
    // differs from the reader's.
    QCOMPARE(commands.contains(kCmdSetPassword), sendsPassword);
    const int nFirst = logout ? kCmdLogoutCard : kCmdIssueCard;
    const int nConfirm = logout ? kCmdLogoutConfirm : kCmdIssueConfirm;
    // Issuing and logging out both take two steps. The confirmation must follow the first command
    // on success, and must not be sent at all after a refusal.
    if (ok)
        QVERIFY(commands.indexOf(nConfirm) > commands.indexOf(nFirst));
    else
        QVERIFY(!commands.contains(nConfirm));
    // A malformed password is refused before anything but the open's notice goes out.
    if (error.startsWith("The card password"))
        QCOMPARE(commands, QList<int>{kCmdNotify});
}

void TestCardReadOper::staleAnswerDoesNotEndAStep()
{
    // The password step sends its command again and again until the reader
    // answers; a reader that answers every repeat leaves answers of that step
    // queued. They must not count as the card's answer to the issue step.
    Bench bench;
    // Each repeat of the password command now gets its own answer, so several are still waiting
    // when the issue command goes out.
    bench.reader->setAnswerEveryRepeat(true);
    bench.reader->layCard(kCardA);
    bench.reader->setCardKey(QByteArray::fromHex("AABBCCDDEEFF0011"));
    QString strError;
    // The reader takes the new password, but the card keeps AABBCCDDEEFF0011. The correct outcome
    // is a refusal; a leftover success from the password step would turn it into an issued card.
    QVERIFY(!bench.oper->IssueCard(&strError, "1122334455667788"));
    QCOMPARE(strError, QString("Please set the right password!"));
    QCOMPARE(bench.reader->cardKey(), QByteArray::fromHex("AABBCCDDEEFF0011"));
}

void TestCardReadOper::readerPassword()
{
    Bench bench;
    // Written and read back with two separate requests, so the value returned below comes from the
    // reader's answer and matches what the played reader stored.
    QVERIFY(bench.oper->WriteReaderPassword("0011223344556677"));
    QCOMPARE(bench.reader->readerKey(), QByteArray::fromHex("0011223344556677"));
    QString strPassword;
    QVERIFY(bench.oper->ReadReaderPassword(&strPassword));
    QCOMPARE(strPassword, QString("0011223344556677"));

    // The reader holds the password already: issuing skips the password step.
    bench.reader->layCard(kCardA);
    // Frames up to here include the earlier write of the password, so only those sent after this
    // point may be examined.
    const int nFrames = int(bench.reader->frames().size());
    QString strError;
    QVERIFY(bench.oper->IssueCard(&strError, "0011223344556677"));
    // Byte 4 of a frame holds the command. The cast to uint8_t keeps values above 127 from turning
    // negative where char is signed.
    for (const QByteArray& frame : bench.reader->frames().mid(nFrames))
        QVERIFY(uint8_t(frame.at(4)) != kCmdSetPassword);
    QCOMPARE(bench.messages, QStringList());

    // The reader keeps quiet: the request ends after its wait.
    bench.reader->setSilent(true);
    QVERIFY(!bench.oper->ReadReaderPassword(&strPassword));
}

void TestCardReadOper::secondRequestWhileOneWaits()
{
    // A request waits with events running; a second one asked for from those
    // events (a second Save while a card is issued) is refused at once and the
    // first one completes.
    Bench bench;
    bench.reader->layCard(kCardA);
    bench.reader->setReaderKey(QByteArray::fromHex("1122334455667788"));
    QStringList nested;
    bool bNestedRan = false;
    QTimer timer;
    timer.setSingleShot(true);
    // Runs inside the event loop of the first IssueCard. A failing QVERIFY in here leaves only the
    // lambda, but the test is still marked as failed.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        bNestedRan = true;
        QVERIFY(bench.oper->IsRequestRunning());
        QString strError;
        nested << QString::number(bench.oper->IssueCard(&strError, "1122334455667788")) + ":" + strError;
        nested << QString::number(bench.oper->LogoutCard(&strError, QString())) + ":" + strError;
        QString strPassword;
        nested << QString::number(bench.oper->ReadReaderPassword(&strPassword));
        nested << QString::number(bench.oper->WriteReaderPassword("1122334455667788"));
    });
    // A zero timer fires at the first turn of an event loop. Nothing in this function runs one
    // before IssueCard starts waiting, so the nested requests fall into that wait.
    timer.start(0);
    QString strError;
    QVERIFY(bench.oper->IssueCard(&strError, "1122334455667788"));
    QVERIFY(strError.isEmpty());
    QVERIFY(bNestedRan);
    // The leading 0 is the false result written as a number. The two password requests have no
    // error text to hand back, so their entries are the bare "0".
    QCOMPARE(nested, QStringList({"0:The card reader is busy.", "0:The card reader is busy.", "0", "0"}));
    // The busy state has to end with the request, or the logout below would be refused too.
    QVERIFY(!bench.oper->IsRequestRunning());
    // The reader is free again afterwards.
    QVERIFY(bench.oper->LogoutCard(&strError, QString()));
}

void TestCardReadOper::refusesMalformedReaderPassword()
{
    Bench bench;
    // Fourteen valid digits, so the length alone is wrong; the next call has sixteen characters
    // and fails only on its last one, the G.
    QVERIFY(!bench.oper->WriteReaderPassword("00112233445566"));
    QVERIFY(!bench.oper->WriteReaderPassword("001122334455667G"));
    QCOMPARE(bench.messages.size(), 2);
    // These requests have no error string parameter for the caller, so the text arrives as a
    // message of type 2, once per refused call.
    QCOMPARE(bench.messages.first(), QString("2:The card password must be 16 hexadecimal digits!"));
    // Stricter than for IssueCard, where the notice of the open still goes out: here the refusal
    // comes before any frame is sent.
    QVERIFY(bench.reader->frames().isEmpty());
}

void TestCardReadOper::unpluggedReaderStaysClosed()
{
    Bench bench;
    QVERIFY(bench.oper->StartRead(1, QString(), true, true));
    // No change is announced, so the operator has to notice the loss through its own polling; that
    // is why the next check waits.
    bench.hid->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!bench.oper->IsOpen(), kTryMsec);

    // Plugged in again: closed until a dialog starts the reader with reopen.
    bench.hid->setDevices({Hid(kReaderProduct)});
    // The announcement alone must not reopen a reader that has been closed; StartRead with its
    // last argument true does that.
    bench.hid->announceChange();
    QVERIFY(!bench.oper->IsOpen());
    QVERIFY(bench.oper->StartRead(1, QString(), true, true));
    QVERIFY(bench.oper->IsOpen());
    bench.reader->layCard(kCardA);
    QTRY_COMPARE_WITH_TIMEOUT(bench.cards(), QStringList{"A1B2C3D4"}, kTryMsec);

    // A device change while open searches again; the reader has gone.
    bench.hid->setDevices({});
    bench.hid->announceChange();
    // Checked without waiting: the search and the closing have to be finished when announceChange
    // returns.
    QVERIFY(!bench.oper->IsOpen());
    QCOMPARE(bench.cards(), QStringList{"A1B2C3D4"});
}

void TestCardReadOper::choosesReader_data()
{
    QTest::addColumn<QList<FakeHidAccess::Device>>("devices");
    QTest::addColumn<int>("openedIndex");
    QTest::addColumn<QString>("error");
    // Entries 0 and 2 both match, whatever the case of their letters, and the keyboard between
    // them does not. The later match wins, hence index 2.
    QTest::newRow("the higher of two readers")
        << QList<FakeHidAccess::Device>{Hid("tovana-tech-hid one"), Hid("Keyboard"), Hid("TOVANA-TECH-HID two")} << 2
        << QString();
    // An empty product string must not count as a match. Index -1 stands for no device opened.
    QTest::newRow("unreadable product string")
        << QList<FakeHidAccess::Device>{Hid("Keyboard"), Hid(QByteArray())} << -1 << "NO find cardReader";
    QTest::newRow("no device") << QList<FakeHidAccess::Device>{} << -1 << "NO find cardReader";
}

void TestCardReadOper::choosesReader()
{
    QFETCH(QList<FakeHidAccess::Device>, devices);
    QFETCH(int, openedIndex);
    QFETCH(QString, error);
    Bench bench(devices);
    // StartRead must report success exactly in the rows that expect an opened device.
    QCOMPARE(bench.oper->StartRead(1, QString(), true, true), openedIndex >= 0);
    QCOMPARE(bench.hid->openedIndex(), openedIndex);
    // A successful start sends no message; a failed one sends a single error, "2:NO find
    // cardReader".
    QCOMPARE(bench.messages, error.isEmpty() ? QStringList() : QStringList{"2:" + error});
}

// The test class is defined in this source file, so the moc output has to be included after it for
// its slots to be found.
QTEST_MAIN(TestCardReadOper)
#include "tst_cardreadoper.moc"
