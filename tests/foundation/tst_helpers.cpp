// Card numbers, hexadecimal bytes and addresses: tables of the cases that matter.

#include "Helpers.h"

#include <QtTest>

#include <cstring>
#include <vector>

// Checks the free functions of Helpers.h that turn card numbers, hexadecimal text, C strings and
// IP addresses from one form into another, and two that act on the system: PingHost and
// MakeDirPath. Most tests come in pairs: Qt Test runs the slot ending in _data first to fill a
// table, then the slot of the same name once for each row. The card tests share state, since the
// display type set through SetShowCardType stays in force after the call. Tests of raw buffers
// fill them with a marker byte beforehand, so that a write past the permitted end shows up.
class TestHelpers : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each row, also after a failed one. FormatCardNumber and
    // ParseCardNumber take no type argument, so without this the type of the last row would leak
    // into the tests that follow.
    void cleanup() { SetShowCardType(1, 80000); }

    void formatCardNumber_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::addColumn<bool>("valid");
        QTest::newRow("type 1 unchanged") << 1 << "12A" << "12A" << true;
        QTest::newRow("type 4 unchanged") << 4 << "1000" << "1000" << true;
        // 1000 is 0x3E8, padded with zeros to the eight digits of a 32-bit number.
        QTest::newRow("type 3 of 1000") << 3 << "1000" << "000003E8" << true;
        // Type 2 writes the same four bytes lowest first: 00 00 03 E8 becomes E8 03 00 00.
        QTest::newRow("type 2 of 1000") << 2 << "1000" << "E8030000" << true;
        QTest::newRow("type 2 of 15") << 2 << "15" << "0F000000" << true;
        QTest::newRow("type 3 of 15") << 3 << "15" << "0000000F" << true;
        // 4294967296 is 2 to the power 32, so its low 32 bits are all zero. The call still
        // succeeds, which means that a result of 00000000 does not by itself tell a failure.
        QTest::newRow("type 3 past 32 bits") << 3 << "4294967296" << "00000000" << true;
        // The A makes this no decimal number. The call returns false but still fills the output
        // with eight zeros, so callers have to look at the return value.
        QTest::newRow("type 3 not decimal") << 3 << "12A" << "00000000" << false;
        QTest::newRow("type 2 not decimal") << 2 << "12A" << "00000000" << false;
        QTest::newRow("type 2 empty") << 2 << "" << "00000000" << false;
    }
    void formatCardNumber()
    {
        QFETCH(int, type);
        QFETCH(QString, in);
        SetShowCardType(type, 10000);
        QString out;
        QFETCH(bool, valid);
        // This call fills out, so it has to come before the check of the text. The text is checked
        // for the failing rows too.
        QCOMPARE(FormatCardNumber(in, out), valid);
        QTEST(out, "out");
    }

    void parseCardNumberIsTheReverse_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The way back pads to ten decimal digits, the width of the largest 32-bit number,
        // 4294967295. A card entered as 1000 therefore returns as 0000001000, equal in value but
        // not in text.
        QTest::newRow("type 3") << 3 << "000003E8" << "0000001000";
        QTest::newRow("type 2") << 2 << "E8030000" << "0000001000";
        QTest::newRow("type 1") << 1 << "ABC" << "ABC";
    }
    void parseCardNumberIsTheReverse()
    {
        QFETCH(int, type);
        QFETCH(QString, in);
        SetShowCardType(type, 10000);
        QString out;
        ParseCardNumber(in, out);
        QTEST(out, "out");
    }

    // One form of a card number: what is stored, and what two numbers are
    // compared in, whoever wrote them.
    void cardNumberForms_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("normalised");
        QTest::addColumn<QString>("key");
        QTest::newRow("lower case") << " a1b2c3d4 " << true << "A1B2C3D4" << "A1B2C3D4";
        // The stored form has eight digits in upper case, so four digits get four zeros in front.
        QTest::newRow("short, padded") << "12ab" << true << "000012AB" << "000012AB";
        // Ten characters are too many, but the leading zeros carry no value: C0FFEE is left and is
        // padded back to eight digits.
        QTest::newRow("zeros in front cut") << "0000c0ffee" << true << "00C0FFEE" << "00C0FFEE";
        // Ten digits with no leading zero to cut cannot be brought to eight. Normalising fails and
        // leaves the output empty, while the key is still the full text, so such numbers can be
        // compared.
        QTest::newRow("customer's long number") << "1234567890" << false << "" << "1234567890";
        QTest::newRow("card list") << "1111aaaa,2222bbbb" << false << "" << "1111AAAA,2222BBBB";
        QTest::newRow("empty") << "" << true << "" << "";
    }
    void cardNumberForms()
    {
        QFETCH(QString, in);
        QString out;
        QTEST(NormaliseCardNumber(in, out), "valid");
        QTEST(out, "normalised");
        QTEST(CardNumberKey(in), "key");
    }

    // A card handed in replaced in its list: the other cards stay as they
    // are, in their places; a list without it becomes the new card alone.
    void cardReplacedInItsList_data()
    {
        QTest::addColumn<QString>("cards");
        QTest::addColumn<QString>("handedIn");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("result");
        QTest::newRow("one card") << "A1B2C3D4" << "a1b2c3d4" << true << "00FF0010";
        // The middle entry differs from the card handed in by case and by the blanks around it,
        // and is found because both are compared by key. The blanks go with the replaced entry.
        QTest::newRow("amid a list, in another form") << "11111111, a1b2c3d4 ,22222222" << "A1B2C3D4" << true
                                                      << "11111111,00FF0010,22222222";
        QTest::newRow("not in the list") << "11111111,22222222" << "33333333" << false << "00FF0010";
        QTest::newRow("nothing handed in") << "11111111,22222222" << "" << false << "00FF0010";
    }
    void cardReplacedInItsList()
    {
        QFETCH(QString, cards);
        QFETCH(QString, handedIn);
        // Both list functions expect a key, not the text as typed, so the card handed in goes
        // through CardNumberKey first.
        QTEST(CardsHoldKey(cards, CardNumberKey(handedIn)), "held");
        QTEST(ReplaceCardInList(cards, CardNumberKey(handedIn), "00FF0010"), "result");
    }

    void hexBytes()
    {
        // Where char is signed, 0xFF is a negative value. The expected FF shows that it must be
        // treated as one unsigned byte before it is printed.
        const char bytes[] = {0x0A, char(0xFF)};
        QCOMPARE(BytesToHexString(bytes, 2), QString("0AFF"));
        QCOMPARE(BytesToHexString(bytes, 0), QString());

        unsigned char out[3] = {0x55, 0x55, 0x55};
        // An odd number of digits is read as if a zero stood in front: ABC becomes 0ABC, giving
        // the bytes 0A and BC.
        QCOMPARE(HexStringToBytes("ABC", out, 3), 2);
        QCOMPARE(int(out[0]), 0x0A);
        QCOMPARE(int(out[1]), 0xBC);
        QCOMPARE(int(out[2]), 0x55);  // nothing past the parsed bytes
        // A pair that is not hexadecimal counts as a zero byte and is no error, so the returned
        // length cannot be used to check the text.
        QCOMPARE(HexStringToBytes("zz01", out, 3), 2);
        QCOMPARE(int(out[0]), 0);
        QCOMPARE(int(out[1]), 1);
        QCOMPARE(HexStringToBytes("", out, 0), 0);
    }

    // A reader's answer longer than the caller's buffer must not run past it.
    void hexBytesRefusesWhatDoesNotFit()
    {
        unsigned char out[4] = {0x55, 0x55, 0x55, 0x55};
        // Text that needs three bytes is refused as a whole for a buffer of two. The loop below
        // checks that not even the bytes that would have fitted were written.
        QCOMPARE(HexStringToBytes("010203", out, 2), -1);
        QCOMPARE(HexStringToBytes("12345", out, 2), -1);  // 012345: three bytes
        QCOMPARE(HexStringToBytes("01", nullptr, 0), -1);
        for (unsigned char c : out)
            QCOMPARE(int(c), 0x55);
        QCOMPARE(HexStringToBytes("0102", out, 2), 2);
        QCOMPARE(int(out[1]), 2);
        QCOMPARE(int(out[2]), 0x55);
    }

    void cStrings()
    {
        std::string s = "  ab c  ";
        QCOMPARE(QString::fromStdString(TrimSpaces(s)), QString("ab c"));
        s = "   ";
        QVERIFY(TrimSpaces(s).empty());
        // Only blanks are trimmed: the tab in front stays, the blank at the end goes.
        s = "\tx ";
        QCOMPARE(QString::fromStdString(TrimSpaces(s)), QString("\tx"));

        char dst[6];
        QCOMPARE(SafeStrCopy(dst, sizeof dst, "abc"), 0);
        QCOMPARE(QString(dst), QString("abc"));
        // Six bytes hold five characters and the terminator. The text is cut and -1 tells so, but
        // the copy is still a terminated string.
        QCOMPARE(SafeStrCopy(dst, sizeof dst, "abcdefgh"), -1);
        QCOMPARE(QString(dst), QString("abcde"));

        QCOMPARE(QString(FindSubString("orvo-2026.dmp", ".dmp")), QString(".dmp"));
        QVERIFY(!FindSubString("orvo", ".dmp"));
        QCOMPARE(XorWithKey("ab", ""), QString("ab"));
        QCOMPARE(XorWithKey(XorWithKey("secret", "k1"), "k1"), QString("secret"));
    }

    void ipRange()
    {
        // Each address takes a slot of 64 bytes. The ten bytes after the four slots lie outside
        // the size passed in and must keep their marker.
        std::vector<char> out(4 * 64 + 10, 'x');
        MakeIpRange("10.0.0.254", 4, out.data(), 4 * 64);
        QCOMPARE(QString(out.data()), QString("10.0.0.254"));
        QCOMPARE(QString(out.data() + 64), QString("10.0.0.255"));
        QCOMPARE(QString(out.data() + 128), QString("10.0.1.0"));
        QCOMPARE(QString(out.data() + 192), QString("10.0.1.1"));
        QCOMPARE(out[256], 'x');

        // A buffer too small for the count: only whole slots that fit are written.
        std::vector<char> small(2 * 64 + 8, 'y');
        MakeIpRange("10.0.0.1", 10, small.data(), 2 * 64);
        QCOMPARE(QString(small.data() + 64), QString("10.0.0.2"));
        QCOMPARE(small[128], 'y');

        std::vector<char> top(3 * 64, 'z');
        MakeIpRange("255.255.255.255", 3, top.data(), top.size());
        QCOMPARE(QString(top.data()), QString("255.255.255.255"));
        QCOMPARE(top[64], 'z');
    }

    void ipTextToNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<uint>("number");
        // The first part becomes the highest byte: 192, 168, 1, 2 are C0, A8, 01, 02.
        QTest::newRow("address") << "192.168.1.2" << true << 0xC0A80102u;
        QTest::newRow("limits") << "255.0.255.0" << true << 0xFF00FF00u;
        // The controller session cannot open such a text: it is no address here.
        QTest::newRow("leading zeros") << "010.001.000.009" << false << 0u;
        QTest::newRow("one leading zero") << "10.0.0.01" << false << 0u;
        // Zero is also the number left by a failed parse, so only the return value tells this
        // address from a bad text.
        QTest::newRow("zero parts") << "0.0.0.0" << true << 0u;
        QTest::newRow("empty") << "" << false << 0u;
        QTest::newRow("part above 255") << "300.1.1.1" << false << 0u;
        QTest::newRow("trailing text") << "300.1.1.1junk" << false << 0u;
        QTest::newRow("trailing text after a good address") << "10.0.0.1junk" << false << 0u;
        QTest::newRow("trailing dot") << "10.0.0.1." << false << 0u;
        QTest::newRow("three parts") << "10.0.1" << false << 0u;
        QTest::newRow("five parts") << "10.0.0.1.5" << false << 0u;
        QTest::newRow("sign") << "10.0.-1.1" << false << 0u;
        QTest::newRow("blank") << " 10.0.0.1" << false << 0u;
        QTest::newRow("four digits") << "10.0.0.0001" << false << 0u;
    }
    void ipTextToNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(uint, number);
        // Starting from -1 shows that a refused text sets the number to 0 and does not just leave
        // it alone.
        int n = -1;
        QCOMPARE(IpTextToNumber(n, text.toStdString()), ok);
        QCOMPARE(unsigned(n), number);
    }

    void sameIpAddress_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("one text") << "10.0.0.1" << "10.0.0.1" << true;
        // This comparison accepts leading zeros and outer blanks, both of which IpTextToNumber
        // refuses.
        QTest::newRow("leading zeros") << "10.0.0.1" << "010.000.0.001" << true;
        QTest::newRow("blanks") << " 10.0.0.1" << "10.0.0.1 " << true;
        QTest::newRow("other address") << "10.0.0.1" << "10.0.0.10" << false;
        // Two equal texts count as the same even when neither is an address.
        QTest::newRow("no address") << "host" << "host" << true;
        QTest::newRow("address and no address") << "10.0.0.1" << "10.0.0.1x" << false;
    }
    void sameIpAddress()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(SameIpAddress(a, b), same);
        QCOMPARE(SameIpAddress(b, a), same);
    }

    void ipNumbers()
    {
        std::string text;
        QVERIFY(IpNumberToText(text, 0xC0A80102u));
        QCOMPARE(QString::fromStdString(text), QString("192.168.1.2"));
        QVERIFY(!IpNumberToText(text, 0));
        QVERIFY(text.empty());
    }

    // A ping command would read a host that begins with a dash as an option, so such a name must
    // give false.
    void pingRefusesOptionLikeHosts() { QVERIFY(!PingHost("-f", 1, 1, 1)); }

    void makeDirPath()
    {
        QTemporaryDir dir;
        // The last part of the path is taken as a file name: a, b and c are created, file is not.
        const QString base = dir.path() + "/a/b/c/file";
        QCOMPARE(MakeDirPath(base.toStdWString()), 0);
        QVERIFY(QDir(dir.path() + "/a/b/c").exists());
        QVERIFY(!QFileInfo::exists(base));
        // Here a is the last part and its parent already exists. Having nothing to create still
        // counts as success.
        QCOMPARE(MakeDirPath((dir.path() + "/a").toStdWString()), 0);
    }
};

QTEST_GUILESS_MAIN(TestHelpers)
#include "tst_helpers.moc"
