// The frame codec, the record layouts of the configuration library and the
// keyed proofs: no controller needed.

#include "ControllerLib.h"
#include "FrameCodec.h"
#include "ProtocolCrypto.h"

#include <QJsonArray>
#include <QTest>

#include <cstring>

using namespace controllerlib;

// Sends JSON objects through frame encoding and decoding, configuration records through packing to
// text and parsing back, and a secret through sealing and opening, then compares the result with
// the input. The refusal tests are table-driven: Qt Test calls the _data slot first, then runs the
// slot of the same name once per row. Each test builds its own decoder, records and buffers, so no
// state passes between them except the library's last error, which is read straight after the
// failing call.
class TestFrameCodec : public QObject
{
    Q_OBJECT

private slots:
    void roundTripByteByByte();
    void refusesBadFrames_data();
    void refusesBadFrames();
    void truncatedFrameWaits();
    void errorIsSticky();
    void parseAndPackKeepOffsets();
    void parseRefusals_data();
    void parseRefusals();
    void packRefusals();
    void sealedSecret();
};

// Feeding single bytes makes the decoder stop at every possible split, inside the header as well
// as inside the payload.
void TestFrameCodec::roundTripByteByByte()
{
    // The accented letter takes two bytes in UTF-8, so a frame length counted in characters
    // instead of bytes would cut this frame short.
    const QJsonObject a{{"op", "login"}, {"id", 1}, {"user", QString::fromUtf8("\xc3\xa9")}};
    const QJsonObject b{{"push", "message"}, {"code", 12673}, {"fields", QJsonObject{{"channel", 2}}}};
    const QByteArray stream = EncodeFrame(a) + EncodeFrame(b);
    FrameDecoder decoder;
    QList<QJsonObject> frames;
    for (char c : stream) {
        decoder.Append(&c, 1);
        QJsonObject frame;
        // Next is called until it stops giving frames, so a frame completed by this byte is
        // collected before the next byte goes in.
        while (decoder.Next(&frame, nullptr) == FrameDecoder::Result::Frame)
            frames.append(frame);
    }
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames[0], a);
    QCOMPARE(frames[1], b);
    QVERIFY(!decoder.HasPartialFrame());
}

// Builds the four length bytes that precede a payload, highest byte first: 5 becomes 00 00 00 05.
static QByteArray Header(quint32 n)
{
    // The leading QByteArray makes each + append a byte; chars alone would be added up as
    // integers.
    return QByteArray(1, char(n >> 24)) + char((n >> 16) & 0xff) + char((n >> 8) & 0xff) + char(n & 0xff);
}

void TestFrameCodec::refusesBadFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    // No payload follows in this row or the next, so the refusal has to come from the length
    // alone; a decoder that waited for the bytes would return NeedMore.
    QTest::newRow("oversized") << Header(kMaxFramePayload + 1) << "oversized";
    QTest::newRow("huge length") << QByteArray("\xff\xff\xff\xff", 4) << "oversized";
    QTest::newRow("empty") << Header(0) << "empty";
    QTest::newRow("not json") << Header(5) + "{abc}" << "malformed";
    // An empty array is a valid JSON document and fails only the check for an object, hence a
    // different text from the rows around it.
    QTest::newRow("array") << Header(2) + "[]" << "not a JSON object";
    QTest::newRow("bare number") << Header(1) + "7" << "malformed";
    // The explicit size 4 is needed because the first byte is zero and would otherwise end the
    // literal.
    QTest::newRow("binary") << Header(4) + QByteArray("\x00\x01\xfe\xff", 4) << "malformed";
}

void TestFrameCodec::refusesBadFrames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    FrameDecoder decoder;
    decoder.Append(bytes);
    QString text;
    QCOMPARE(decoder.Next(nullptr, &text), FrameDecoder::Result::Error);
    QVERIFY2(text.contains(error), qPrintable(text));
}

// A frame one byte short is not an error: the decoder keeps what it has, reports a partial frame
// and completes it once the last byte arrives.
void TestFrameCodec::truncatedFrameWaits()
{
    const QByteArray frame = EncodeFrame(QJsonObject{{"op", "getTime"}});
    FrameDecoder decoder;
    decoder.Append(frame.left(frame.size() - 1));
    QCOMPARE(decoder.Next(nullptr, nullptr), FrameDecoder::Result::NeedMore);
    QVERIFY(decoder.HasPartialFrame());
    decoder.Append(frame.right(1));
    QJsonObject out;
    QCOMPARE(decoder.Next(&out, nullptr), FrameDecoder::Result::Frame);
    QCOMPARE(out.value("op").toString(), QStringLiteral("getTime"));
    QVERIFY(!decoder.HasPartialFrame());
}

// After a bad frame the decoder stays in its error state. Even a complete, valid frame appended
// later gives Error again, still with a text.
void TestFrameCodec::errorIsSticky()
{
    FrameDecoder decoder;
    decoder.Append(Header(3) + "{x}");
    QCOMPARE(decoder.Next(nullptr, nullptr), FrameDecoder::Result::Error);
    decoder.Append(EncodeFrame(QJsonObject{{"op", "ok"}}));
    QString text;
    QCOMPARE(decoder.Next(nullptr, &text), FrameDecoder::Result::Error);
    QVERIFY(!text.isEmpty());
}

// Round trips compare whole records with memcmp, so a field packed under one offset and parsed to
// another shows up. Both sides start zeroed, because parsing leaves fields the text does not name
// untouched.
void TestFrameCodec::parseAndPackKeepOffsets()
{
    DoorAccessConfig door{};
    std::strcpy(door.door_name, "Front");
    door.door_state = 2;
    door.route_flag = 1;
    door.open_method = 12;
    door.repeat_enter_alarm = 1;
    // An element deep inside a nested array comes back in place only if the strides of both
    // dimensions are right.
    door.time_sections[6][3].openMethod = 6;
    door.remote_check = 1;
    door.auto_remote_index = 255;
    char text[40960];
    QVERIFY(PackConfig("AccessControl", &door, sizeof(door), text, sizeof(text)));
    DoorAccessConfig back{};
    int returned = 0;
    QVERIFY(ParseConfig("AccessControl", text, &back, sizeof(back), &returned));
    QCOMPARE(returned, int(sizeof(DoorAccessConfig)));
    QCOMPARE(std::memcmp(&door, &back, sizeof(door)), 0);

    DoorGroupConfig group{};
    group.groupCount = 1;
    group.groups[3].needed = 2;
    group.groups[3].listed = 1;
    std::strcpy(group.groups[3].members[63].cardNumber, "FFFFFFFF");
    group.groups[3].members[63].openType = 1;
    QVERIFY(PackConfig("OpenDoorGroup", &group, sizeof(group), text, sizeof(text)));
    DoorGroupConfig groupBack{};
    QVERIFY(ParseConfig("OpenDoorGroup", text, &groupBack, sizeof(groupBack), &returned));
    QCOMPARE(std::memcmp(&group, &groupBack, sizeof(group)), 0);

    // A text that names only some fields leaves the others of the record alone.
    NtpConfig ntp{};
    // Size and port are set beforehand to values the text does not mention, so a parse that
    // cleared the record first would fail the checks below.
    ntp.size = 400;
    ntp.port = 123;
    QVERIFY(ParseConfig("NTP", "{\"timeZone\":9}", &ntp, sizeof(ntp), &returned));
    QCOMPARE(ntp.time_zone, 9);
    QCOMPARE(ntp.port, 123);
    QCOMPARE(ntp.size, 400);
}

// Each row is meant to break one thing only, so that the expected error code points at a single
// check.
void TestFrameCodec::parseRefusals_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("error");
    QTest::newRow("unknown name") << QByteArray("Nothing") << QByteArray("{}") << 4096 << int(ERR_UNSUPPORTED);
    // One byte less than the 1052 used for the same record in the last row, where the size passes
    // and the value is what fails.
    QTest::newRow("short record") << QByteArray("AccessControl") << QByteArray("{}") << 1051 << int(ERR_BAD_ARGUMENT);
    QTest::newRow("not json") << QByteArray("NTP") << QByteArray("{\"timeZone\":") << 400 << int(ERR_CONFIG);
    QTest::newRow("wrong type") << QByteArray("NTP") << QByteArray("{\"timeZone\":\"nine\"}") << 400 << int(ERR_CONFIG);
    // Sixteen repeats plus the closing element make 17 rows.
    QTest::newRow("too many rows") << QByteArray("OpenDoorRoute")
                                   << QByteArray("{\"routes\":[" + QByteArray("{},").repeated(16) + "{}]}") << 2116
                                   << int(ERR_CONFIG);
    // 300 does not fit in a byte; a plain cast would silently store 300 - 256 = 44.
    QTest::newRow("byte out of range") << QByteArray("AccessControl") << QByteArray("{\"routeFlag\":300}") << 1052
                                       << int(ERR_CONFIG);
}

void TestFrameCodec::parseRefusals()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, text);
    QFETCH(int, size);
    QFETCH(int, error);
    QByteArray record(size, '\0');
    // The -1 is a marker: it must still be there afterwards, since a failed parse may not report a
    // length.
    int returned = -1;
    QVERIFY(!ParseConfig(name.constData(), text.constData(), record.data(), size, &returned));
    QCOMPARE(int(GetLastError()), error);
    QCOMPARE(returned, -1);
}

void TestFrameCodec::packRefusals()
{
    DoorAccessConfig door{};
    char small[64];
    QVERIFY(!PackConfig("AccessControl", &door, sizeof(door), small, sizeof(small)));
    QCOMPARE(int(GetLastError()), int(ERR_BUFFER_TOO_SMALL));
    // Both the record size and the output buffer are wrong here; expecting ERR_BAD_ARGUMENT fixes
    // that the record size takes precedence.
    QVERIFY(!PackConfig("AccessControl", &door, 100, small, sizeof(small)));
    QCOMPARE(int(GetLastError()), int(ERR_BAD_ARGUMENT));
    // Texts longer than their field are cut, never written past it.
    NetworkConfig network{};
    // Filling the whole field leaves no terminator in it, so code that searched for one would read
    // on into whatever follows gateway.
    std::memset(network.gateway, 'g', sizeof(network.gateway));
    QByteArray text(40960, '\0');
    QVERIFY(PackConfig("Network", &network, sizeof(network), text.data(), text.size()));
}

// The challenge is random, so there is no fixed sealed value to compare with; the test opens what
// it sealed, then changes the password, one bit or the length and expects each attempt to fail.
void TestFrameCodec::sealedSecret()
{
    const QByteArray challenge = RandomBytes(16);
    const QByteArray sealed = SealSecret("old", challenge, "new-secret");
    QVERIFY(!sealed.contains("new-secret"));
    QByteArray opened;
    QVERIFY(OpenSecret("old", challenge, sealed, &opened));
    QCOMPARE(opened, QByteArray("new-secret"));
    QVERIFY(!OpenSecret("other", challenge, sealed, &opened));
    QByteArray tampered = sealed;
    // Flips the lowest bit of one byte in a copy, leaving sealed intact for the truncation check
    // below.
    tampered[14] = char(tampered[14] ^ 1);
    QVERIFY(!OpenSecret("old", challenge, tampered, &opened));
    QVERIFY(!OpenSecret("old", challenge, sealed.left(10), &opened));
    // Equal inputs must give equal proofs, otherwise two sides computing the proof separately
    // could never agree.
    QVERIFY(SameBytes(LoginProof("pw", challenge, "admin"), LoginProof("pw", challenge, "admin")));
    QVERIFY(!SameBytes(LoginProof("pw", challenge, "admin"), LoginProof("pw2", challenge, "admin")));
}

QTEST_GUILESS_MAIN(TestFrameCodec)
#include "tst_framecodec.moc"
