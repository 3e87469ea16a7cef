// The HID device table the card reader chooses from, product strings and report
// lengths from descriptors: no device needed.

#include "HidDeviceTable.h"
#include "HidReportDescriptor.h"

#include <QTest>

// Checks three separate pieces of HID handling on made-up data: filtering and indexing the device
// table, narrowing a wide product string into a char buffer, and computing report lengths from a
// descriptor. The table tests rebuild from hand-made entries and look at which paths land at which
// index. The other two are table-driven, with an ok column that decides whether the output is
// compared at all.
class TestHidAccess : public QObject
{
    Q_OBJECT

private slots:
    void tableKeepsReadersOnly();
    void openDeviceKeepsItsIndex();
    void productStringIsNarrowed_data();
    void productStringIsNarrowed();
    void reportLengths_data();
    void reportLengths();
};

// The default usage page and usage are the pair the table keeps, so a test names them only for a
// device that should be dropped.
static HidDeviceEntry Device(const std::string& path, unsigned short usagePage = 0xFF00, unsigned short usage = 1)
{
    HidDeviceEntry entry;
    entry.path = path;
    entry.usagePage = usagePage;
    entry.usage = usage;
    return entry;
}

void TestHidAccess::tableKeepsReadersOnly()
{
    std::vector<HidDeviceEntry> found;
    found.push_back(Device("/dev/hidraw-mouse", 0x0001, 2));
    // Shares the usage page of a reader but not its usage, so matching on the page alone would let
    // it in.
    found.push_back(Device("/dev/hidraw-vendor-other", 0xFF00, 2));
    // Twelve readers against a limit of ten: the last two are dropped. The two rejected devices
    // come first, so index 0 being hidraw0 shows that indexes count kept entries only.
    for (int i = 0; i < 12; ++i)
        found.push_back(Device("/dev/hidraw" + std::to_string(i)));

    HidDeviceTable table;
    QCOMPARE(table.Rebuild(found), 10);
    QCOMPARE(table.entry(0)->path, std::string("/dev/hidraw0"));
    QCOMPARE(table.entry(9)->path, std::string("/dev/hidraw9"));
    QVERIFY(!table.entry(10));
    QVERIFY(!table.entry(-1));
}

// The open device is followed by its path, not its position: /dev/c moves from index 2 to 1 when
// the list is rebuilt in another order.
void TestHidAccess::openDeviceKeepsItsIndex()
{
    HidDeviceTable table;
    table.Rebuild({Device("/dev/a"), Device("/dev/b"), Device("/dev/c")});
    table.setOpenIndex(2);

    // Another device arrived in front of the open one.
    table.Rebuild({Device("/dev/new"), Device("/dev/c"), Device("/dev/a"), Device("/dev/b")});
    QCOMPARE(table.openIndex(), 1);
    QCOMPARE(table.entry(table.openIndex())->path, std::string("/dev/c"));

    // The open device is gone: no entry stands for it.
    table.Rebuild({Device("/dev/a"), Device("/dev/b")});
    QCOMPARE(table.openIndex(), -1);
}

void TestHidAccess::productStringIsNarrowed_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<int>("bufferLength");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("ok");
    QTest::newRow("fits") << "Tovana-Tech-HID" << 256 << QByteArray("Tovana-Tech-HID") << true;
    // Seven bytes hold six characters and the terminator.
    QTest::newRow("cut at the buffer") << "Tovana-Tech-HID" << 7 << QByteArray("Tovana") << true;
    // Only the low byte survives: U+0141 becomes 0x41 and U+20AC becomes 0xAC. The expected
    // literal is split because the d would otherwise be read as another hex digit of \x41.
    QTest::newRow("low byte of wide characters") << QString::fromUtf8("R\u0141d\u20AC") << 16
                                                 << QByteArray("R\x41" "d\xAC") << true;
    QTest::newRow("no string") << QString() << 256 << QByteArray() << false;
}

void TestHidAccess::productStringIsNarrowed()
{
    QFETCH(QString, product);
    QFETCH(int, bufferLength);
    QFETCH(QByteArray, expected);
    QFETCH(bool, ok);
    // Filled with x so that a missing terminator shows: the comparison reads up to the first zero
    // byte and would pick up the extra letters.
    QByteArray buffer(bufferLength, 'x');
    QCOMPARE(NarrowProductString(product.toStdWString(), buffer.data(), bufferLength), ok);
    if (ok)
        QCOMPARE(QByteArray(buffer.constData()), expected);
}

void TestHidAccess::reportLengths_data()
{
    QTest::addColumn<QByteArray>("descriptor");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("feature");
    QTest::addColumn<bool>("numbered");

    // Vendor page 0xFF00, usage 1: 8 bytes in, 8 bytes out, no report IDs.
    const QByteArray reader = QByteArray::fromHex("0600FF0901A101"
                                                  "150026FF0075089508" "0901" "8102"
                                                  "9508" "0901" "9102" "C0");
    // 8 fields of 8 bits are 8 bytes, and the expected 9 includes one more for the report ID,
    // which is counted even when the descriptor has no IDs.
    QTest::newRow("card reader") << reader << true << 9 << 9 << 0 << false;
    // Two input reports with IDs (4 and 16 bytes) and a feature report of 2 bytes.
    const QByteArray numbered = QByteArray::fromHex("0600FF0901A101" "8501" "75089504" "8102"
                                                    "8502" "95108102" "8503" "9502" "B102" "C0");
    // The longest report of a kind counts: 16 + 1 = 17 for input and 2 + 1 = 3 for feature. Output
    // has no report and stays 0, without the extra byte.
    QTest::newRow("numbered reports") << numbered << true << 17 << 0 << 3 << true;
    // Push and pop restore the report size.
    const QByteArray pushed = QByteArray::fromHex("75089502" "A4" "7501" "9501" "8102" "B4" "8102");
    // One field of 1 bit, then after the pop two of 8 bits: 17 bits round up to 3 bytes, plus 1
    // gives 4. Without the pop the result would be 2.
    QTest::newRow("push and pop") << pushed << true << 4 << 0 << 0 << false;
    // The item announces two data bytes but only one follows.
    QTest::newRow("cut short") << QByteArray::fromHex("0600") << false << 0 << 0 << 0 << false;
    QTest::newRow("no reports") << QByteArray::fromHex("0600FF0901A101C0") << false << 0 << 0 << 0 << false;
}

void TestHidAccess::reportLengths()
{
    QFETCH(QByteArray, descriptor);
    QFETCH(bool, ok);
    HidReportLengths lengths;
    QCOMPARE(ParseReportDescriptor(reinterpret_cast<const unsigned char*>(descriptor.constData()),
                                   size_t(descriptor.size()), &lengths),
             ok);
    // After a refusal the lengths are not looked at, so their content is left open.
    if (!ok)
        return;
    QFETCH(int, input);
    QFETCH(int, output);
    QFETCH(int, feature);
    QFETCH(bool, numbered);
    QCOMPARE(lengths.input, input);
    QCOMPARE(lengths.output, output);
    QCOMPARE(lengths.feature, feature);
    QCOMPARE(lengths.numbered, numbered);
}

QTEST_GUILESS_MAIN(TestHidAccess)
#include "tst_hidaccess.moc"
