// The desk reader's frames, how reports add up to them, what the answers carry,
// and the block ciphers of the CPU card.

#include "DesCipher.h"
#include "FrameReceiver.h"
#include "ReaderAnswers.h"
#include "ReaderFrame.h"

#include <QTest>

// Pins down the reader's byte formats and the ciphers with fixed samples. A frame is 48 01, a
// two-byte length that counts the whole frame, the command, the payload and a checksum, so an
// empty payload gives six bytes. Most tests are data-driven: a _data slot fills the table and the
// slot of the same name runs once per row. The receiver tests feed 9-byte reports and parse after
// them, while the answer tests decode a frame that was parsed or filled in by hand.
class TestReaderFrame : public QObject
{
    Q_OBJECT

private slots:
    void build_data();
    void build();
    void buildRefusesSmallBuffer();
    void parse_data();
    void parse();
    void receiverCollectsReports();
    void receiverEmptiesWhenFull();
    void cardAnswer_data();
    void cardAnswer();
    void cardCommandAnswer_data();
    void cardCommandAnswer();
    void des_data();
    void des();
    void tripleDesIsEde();
};

// Copies the n bytes, so the result stays valid after the buffer is gone.
static QByteArray Bytes(const uint8_t* p, int n)
{
    return QByteArray(reinterpret_cast<const char*>(p), n);
}

// Gives a view into the array, not a copy: it is valid only while the array lives unchanged. For a
// temporary such as U8(Report(...)) that means until the end of the full expression.
static const uint8_t* U8(const QByteArray& bytes)
{
    return reinterpret_cast<const uint8_t*>(bytes.constData());
}

void TestReaderFrame::build_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("frame");
    // The checksum is the low byte of the sum of the bytes before it: 48 + 01 + 00 + 07 + 01 + 04
    // = 55.
    QTest::newRow("read request") << 0x01 << QByteArray::fromHex("04") << QByteArray::fromHex("48010007010455");
    // Without a payload the length is 6, and the sum 48 + 01 + 00 + 06 + D1 = 120 shows that only
    // the low byte, 20, is kept.
    QTest::newRow("read password") << 0xD1 << QByteArray() << QByteArray::fromHex("48010006D120");
    QTest::newRow("notice") << 0x89 << QByteArray::fromHex("01") << QByteArray::fromHex("480100078901DA");
}

void TestReaderFrame::build()
{
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, frame);
    uint8_t out[128] = {};
    // A command without payload is passed as a null pointer with length 0, the way a caller with
    // nothing to send would do it.
    const int n = FrameBuild(uint8_t(command), out, sizeof(out), payload.isEmpty() ? nullptr : U8(payload),
                             int(payload.size()));
    QCOMPARE(Bytes(out, n).toHex(), frame.toHex());
}

void TestReaderFrame::buildRefusesSmallBuffer()
{
    uint8_t out[8];
    memset(out, 0xAA, sizeof(out));
    const uint8_t payload[3] = {1, 2, 3};
    // Three payload bytes need 6 + 3 = 9 bytes of room. With 8 the answer is 0, and with exactly 9
    // the frame fits.
    QCOMPARE(FrameBuild(0x01, out, 8, payload, 3), 0);
    // The fill byte is still there, so the size was checked before the start byte was written.
    QCOMPARE(out[0], uint8_t(0xAA));
    QCOMPARE(FrameBuild(0x01, out, 9, payload, 3), 9);
}

void TestReaderFrame::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    const QByteArray answer = QByteArray::fromHex("48010007D00121");
    QTest::newRow("password answer") << answer << int(FrameComplete) << 0xD0 << QByteArray::fromHex("01");
    // The length field says 7, so the two bytes behind the frame are left alone and do not spoil
    // it.
    QTest::newRow("bytes after the frame") << answer + QByteArray::fromHex("4801") << int(FrameComplete) << 0xD0
                                           << QByteArray::fromHex("01");
    QByteArray changed = answer;
    // Byte 6 is the checksum of the 7-byte frame; 22 replaces the correct 21.
    changed[6] = char(0x22);
    QTest::newRow("changed checksum") << changed << int(FrameBadChecksum) << 0 << QByteArray();
    // Four bytes are too few for a frame, yet a wrong first byte is already reported as a bad
    // start and not as incomplete.
    QTest::newRow("other start byte") << QByteArray::fromHex("49010007") << int(FrameBadStart) << 0 << QByteArray();
    // 000E announces 14 bytes and 8 are here, as after the first report of a longer frame.
    QTest::newRow("first 8 bytes of 14") << QByteArray::fromHex("4801000E81040004") << int(FrameIncomplete) << 0
                                         << QByteArray();
    QTest::newRow("under 6 bytes") << QByteArray::fromHex("48010007") << int(FrameIncomplete) << 0 << QByteArray();
    // The sum 48 + 01 + 00 + 05 + 01 + 00 = 4F is right, so it is the length 5, less than the
    // smallest frame, that gets this one refused. It shares the status of a bad checksum.
    QTest::newRow("length below 6") << QByteArray::fromHex("4801000501004F") << int(FrameBadChecksum) << 0
                                    << QByteArray();
    QTest::newRow("nothing") << QByteArray() << int(FrameIncomplete) << 0 << QByteArray();
}

void TestReaderFrame::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    ReaderFrame frame;
    QCOMPARE(int(FrameParse(U8(bytes), int(bytes.size()), &frame)), status);
    // The frame's fields are looked at only after a complete parse; the other rows carry
    // placeholder values for them.
    if (status != FrameComplete)
        return;
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QCOMPARE(int(frame.command), command);
    // The payload length leaves out the six bytes around it: a 7-byte frame has one payload byte.
    QCOMPARE(Bytes(frame.payload, frame.payloadLength), payload);
}

// Input reports: the ID byte and 8 frame bytes.
static QByteArray Report(const QByteArray& eight)
{
    // Pads short pieces with zeros to a 9-byte report. leftJustified does not cut, so a piece must
    // have at most eight bytes.
    return QByteArray(1, '\0') + eight.leftJustified(8, '\0');
}

void TestReaderFrame::receiverCollectsReports()
{
    // A card answer of 12 bytes arrives in two reports.
    const QByteArray answer = QByteArray::fromHex("4801000C81040412345678");
    // The announced length 0C = 12 includes the checksum: 11 bytes above and the one added here.
    QByteArray frameBytes = answer + char(FrameChecksum(U8(answer), int(answer.size())));
    FrameReceiver receiver;
    ReaderFrame frame;
    receiver.AppendReport(U8(Report(frameBytes.left(8))));
    QCOMPARE(receiver.Parse(&frame), FrameIncomplete);
    // The last four frame bytes come with four zeros of padding, which must not disturb the parse.
    receiver.AppendReport(U8(Report(frameBytes.mid(8))));
    QCOMPARE(receiver.Parse(&frame), FrameComplete);
    QCOMPARE(int(frame.command), 0x81);
    // 12 bytes less the 6 around the payload: 04 04 12 34 56 78.
    QCOMPARE(frame.payloadLength, 6);

    // A bad start empties the buffer at once.
    receiver.Clear();
    // The 48 01 in second place does not help: the buffer has to begin with the start byte and is
    // not searched for one.
    receiver.AppendReport(U8(Report(QByteArray::fromHex("00480100"))));
    QCOMPARE(receiver.Parse(&frame), FrameBadStart);
    QCOMPARE(receiver.count(), 0);
}

void TestReaderFrame::receiverEmptiesWhenFull()
{
    // A frame announcing more than the buffer holds never completes; once the
    // buffer is full it is emptied and a later frame is read normally.
    FrameReceiver receiver;
    ReaderFrame frame;
    // The length FFFF = 65535 stays out of reach, so Parse can only go on answering incomplete.
    receiver.AppendReport(U8(Report(QByteArray::fromHex("4801FFFF81000000"))));
    int nReports = 1;
    while (receiver.count() > 0) {
        QCOMPARE(receiver.Parse(&frame), FrameIncomplete);
        receiver.AppendReport(U8(Report(QByteArray(8, '\0'))));
        ++nReports;
        // Bounds the loop: a receiver that never empties itself fails here instead of running
        // forever. The buffer takes kBufferSize / 8 full reports, and one more may be needed to
        // trigger the emptying.
        QVERIFY(nReports <= FrameReceiver::kBufferSize / 8 + 1);
    }
    receiver.AppendReport(U8(Report(QByteArray::fromHex("48010007D00121"))));
    QCOMPARE(receiver.Parse(&frame), FrameComplete);
}

static QByteArray CardFrame(const QByteArray& payload)
{
    // 128 bytes are ample for the payloads used here. A refused build would return 0 and so give
    // an empty array, which the parse in cardAnswer would catch.
    QByteArray frame(128, '\0');
    const int n = FrameBuild(0x81, reinterpret_cast<uint8_t*>(frame.data()), 128, U8(payload), int(payload.size()));
    return frame.left(n);
}

void TestReaderFrame::cardAnswer_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("card");
    QTest::addColumn<int>("cardType");
    QTest::addColumn<QString>("number");
    // The payload is the card type, the length of the number and the number itself: type 04,
    // length 04, then A1 B2 C3 D4.
    QTest::newRow("4 bytes") << QByteArray::fromHex("0404A1B2C3D4") << true << 4 << "a1b2c3d4";
    // Just the first four bytes of a longer number are used, so the 7-byte number A1B2C3D4E5F607
    // comes out as a1b2c3d4.
    QTest::newRow("first 4 of 7") << QByteArray::fromHex("0007A1B2C3D4E5F607") << true << 0 << "a1b2c3d4";
    QTest::newRow("no card") << QByteArray::fromHex("0300") << false << 0 << QString();
    // Two number bytes where four are needed: no card is reported rather than bytes beyond the
    // payload being read.
    QTest::newRow("announces more than it carries") << QByteArray::fromHex("0404A1B2") << false << 0 << QString();
    // C8 = 200 is more than the payload holds, but the four bytes that are used are there, so the
    // card counts.
    QTest::newRow("announces 200, carries 4") << QByteArray::fromHex("04C8A1B2C3D4") << true << 4 << "a1b2c3d4";
    QTest::newRow("no length byte") << QByteArray::fromHex("04") << false << 0 << QString();
}

void TestReaderFrame::cardAnswer()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, card);
    QFETCH(int, cardType);
    QFETCH(QString, number);
    // Kept in a variable of its own because the frame's payload is a pointer; the bytes have to
    // outlive the decoding below.
    const QByteArray bytes = CardFrame(payload);
    ReaderFrame frame;
    QCOMPARE(FrameParse(U8(bytes), int(bytes.size()), &frame), FrameComplete);
    // No row expects type FF, so a decoder that reports a card without setting the type is caught.
    uint8_t nType = 0xFF;
    std::string decoded;
    QCOMPARE(DecodeCardAnswer(frame, &nType, &decoded), card);
    if (!card)
        return;
    QCOMPARE(int(nType), cardType);
    QCOMPARE(QString::fromStdString(decoded), number);
}

// The meaning of the status byte depends on the command: 03 is done for D2 but wrong for D4, and
// 07 is the other way round. 05 means the card was taken away for D2 as well as for D5.
void TestReaderFrame::cardCommandAnswer_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("result");
    const int done = int(CardAnswerResult::Done);
    const int away = int(CardAnswerResult::CardTakenAway);
    const int wrong = int(CardAnswerResult::WrongPassword);
    QTest::newRow("issue 0") << 0xD2 << QByteArray::fromHex("00") << done;
    QTest::newRow("issue 3") << 0xD2 << QByteArray::fromHex("03") << done;
    QTest::newRow("confirm 4") << 0xD3 << QByteArray::fromHex("04") << done;
    QTest::newRow("issue 5") << 0xD2 << QByteArray::fromHex("05") << away;
    QTest::newRow("issue 2") << 0xD2 << QByteArray::fromHex("02") << wrong;
    QTest::newRow("issue 7") << 0xD2 << QByteArray::fromHex("07") << wrong;
    QTest::newRow("logout 7") << 0xD4 << QByteArray::fromHex("07") << done;
    QTest::newRow("logout 3") << 0xD4 << QByteArray::fromHex("03") << wrong;
    QTest::newRow("logout confirm 6") << 0xD5 << QByteArray::fromHex("06") << done;
    QTest::newRow("logout confirm 5") << 0xD5 << QByteArray::fromHex("05") << away;
    // An empty payload has no status to read and counts as a wrong password, so it can never pass
    // for success.
    QTest::newRow("no status byte") << 0xD3 << QByteArray() << wrong;
}

void TestReaderFrame::cardCommandAnswer()
{
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(int, result);
    ReaderFrame frame;
    // The frame is filled in by hand, since the decoder needs just the command and the payload.
    // The payload pointer leads into the local array fetched above.
    frame.command = uint8_t(command);
    frame.payload = U8(payload);
    frame.payloadLength = int(payload.size());
    QCOMPARE(int(DecodeCardCommandAnswer(frame)), result);
}

// Published DES test vectors (the worked example of the standard, the
// FIPS 81 example and known answers of NIST SP 800-17).
void TestReaderFrame::des_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    QTest::newRow("worked example") << QByteArray::fromHex("133457799BBCDFF1") << QByteArray::fromHex("0123456789ABCDEF")
                                    << QByteArray::fromHex("85E813540F0AB405");
    QTest::newRow("FIPS 81") << QByteArray::fromHex("0123456789ABCDEF") << QByteArray::fromHex("4E6F772069732074")
                             << QByteArray::fromHex("3FA40E8A984D4815");
    QTest::newRow("zero result") << QByteArray::fromHex("0E329232EA6D0D73") << QByteArray::fromHex("8787878787878787")
                                 << QByteArray::fromHex("0000000000000000");
    // A plaintext with a single bit set, the first one, shows mistakes in bit order at once.
    QTest::newRow("variable plaintext") << QByteArray::fromHex("0101010101010101")
                                        << QByteArray::fromHex("8000000000000000")
                                        << QByteArray::fromHex("95F8A5E5DD31D900");
}

void TestReaderFrame::des()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    const auto* pKey = reinterpret_cast<const unsigned char*>(key.constData());
    unsigned char out[8] = {};
    QVERIFY(DesBlock(reinterpret_cast<const unsigned char*>(plain.constData()), pKey, out, kDesModeEncrypt));
    QCOMPARE(QByteArray(reinterpret_cast<char*>(out), 8).toHex(), cipher.toHex());
    unsigned char back[8] = {};
    // Decrypting starts from the computed block, which the line above has already matched with the
    // published one.
    QVERIFY(DesBlock(out, pKey, back, kDesModeDecrypt));
    QCOMPARE(QByteArray(reinterpret_cast<char*>(back), 8), plain);

    // Triple DES with both keys the same is single DES, both ways.
    const QByteArray twoKeys = key + key;
    const auto* pTwoKeys = reinterpret_cast<const unsigned char*>(twoKeys.constData());
    unsigned char triple[8] = {};
    QVERIFY(TripleDesBlock(reinterpret_cast<const unsigned char*>(plain.constData()), pTwoKeys, triple,
                           kDesModeEncrypt));
    QCOMPARE(QByteArray(reinterpret_cast<char*>(triple), 8), QByteArray(reinterpret_cast<char*>(out), 8));
    // The single DES result goes in here, not the triple one, so the two ciphers are checked
    // against each other in this direction too. The output buffer is used again.
    QVERIFY(TripleDesBlock(out, pTwoKeys, triple, kDesModeDecrypt));
    QCOMPARE(QByteArray(reinterpret_cast<char*>(triple), 8), plain);
}

void TestReaderFrame::tripleDesIsEde()
{
    // K1 is the first half of the key, K2 the second: E(K1, D(K2, E(K1, x))).
    const QByteArray key = QByteArray::fromHex("0123456789ABCDEFFEDCBA9876543210");
    const auto* pK1 = reinterpret_cast<const unsigned char*>(key.constData());
    // K2 lies directly behind K1, so pK1 also serves as the pointer to the whole 16-byte key in
    // the TripleDesBlock calls.
    const unsigned char* pK2 = pK1 + 8;
    const unsigned char plain[8] = {0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x00, 0x00};
    unsigned char a[8], b[8], expected[8], triple[8], back[8];
    // The three steps are done one by one with single DES, each taking the output of the one
    // before, to get the expected block independently of TripleDesBlock.
    QVERIFY(DesBlock(plain, pK1, a, kDesModeEncrypt));
    QVERIFY(DesBlock(a, pK2, b, kDesModeDecrypt));
    QVERIFY(DesBlock(b, pK1, expected, kDesModeEncrypt));
    QVERIFY(TripleDesBlock(plain, pK1, triple, kDesModeEncrypt));
    QCOMPARE(QByteArray(reinterpret_cast<char*>(triple), 8), QByteArray(reinterpret_cast<char*>(expected), 8));
    QVERIFY(TripleDesBlock(triple, pK1, back, kDesModeDecrypt));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(plain), 8), QByteArray(reinterpret_cast<char*>(back), 8));
}

// Nothing here needs a window system, so the test runs with a plain QCoreApplication.
QTEST_GUILESS_MAIN(TestReaderFrame)
#include "tst_readerframe.moc"
