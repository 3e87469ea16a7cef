// The door mask, the time template and the value lists, without a server.

#include "RightEncoding.h"

#include <QtTest>

using namespace RightEncoding;

// Checks the RightEncoding functions against literal inputs and results. The slots ending in _data
// fill tables, and Qt Test runs the slot of the same name once per row, fetching the columns by
// name. No slot depends on another.
class TestRightEncoding : public QObject
{
    Q_OBJECT

private slots:
    void doorMasks()
    {
        // Door 0 is the highest of four bits. A door outside 0 to 3 gives 0, so or-ing it into a
        // mask adds nothing.
        QCOMPARE(DoorMask(0), 8);
        QCOMPARE(DoorMask(1), 4);
        QCOMPARE(DoorMask(2), 2);
        QCOMPARE(DoorMask(3), 1);
        QCOMPARE(DoorMask(0) | DoorMask(1) | DoorMask(2) | DoorMask(3), 15);
        QCOMPARE(DoorMask(4), 0);
        QCOMPARE(DoorMask(-1), 0);
        // 10 is 8 + 2, doors 0 and 2; the text reads from door 0 on the left.
        QCOMPARE(MaskText(10), QString("1010"));
        QCOMPARE(MaskText(1), QString("0001"));
    }

    void templates()
    {
        // Each door owns two characters, so door 2 replaces characters 4 and 5 and the letter case
        // given is kept.
        QCOMPARE(SetDoorPair("FFFFFFFF", 2, "0a"), QString("FFFF0aFF"));
        // An empty template counts as FF for all four doors.
        QCOMPARE(SetDoorPair("", 0, "01"), QString("01FFFFFF"));
        QCOMPARE(DoorPair("01FF0AFF", 2), QString("0A"));
        QCOMPARE(LegacyTimePair(10), QString("0a"));
        QCOMPARE(LegacyTimePair(1), QString("01"));
        QCOMPARE(LegacyTimePair(256), QString("00"));
    }

    void personCopyMerge_data()
    {
        QTest::addColumn<int>("targetMask");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("mask");
        QTest::addColumn<QString>("merged");

        // Mask 2 is door 2 with group 07; the source brings 05 for door 0, so the mask becomes 2 +
        // 8 = 10.
        QTest::newRow("source adds a door") << 2 << "FFFF07FF" << "05FFFFFF" << true << 10 << "05FF07FF";
        QTest::newRow("source overwrites a time group") << 8 << "03FFFFFF" << "01FFFFFF" << true << 8 << "01FFFFFF";
        QTest::newRow("source FF never removes") << 3 << "FFFF0904" << "FFFF09FF" << false << 3 << "FFFF0904";
        // Groups compare without regard to case, and an unchanged target keeps its own spelling.
        QTest::newRow("same groups in other case") << 8 << "0AFFFFFF" << "0aFFFFFF" << false << 8 << "0AFFFFFF";
    }
    void personCopyMerge()
    {
        QFETCH(int, targetMask);
        QFETCH(QString, target);
        QFETCH(QString, source);
        QFETCH(bool, changed);
        QFETCH(int, mask);
        QFETCH(QString, merged);
        // Starting at -1 shows that the mask is filled in even when nothing changed.
        int nMask = -1;
        QString strMerged;
        QCOMPARE(MergeTemplates(targetMask, target, source, nMask, strMerged), changed);
        QCOMPARE(nMask, mask);
        QCOMPARE(strMerged, merged);
    }

    void valueLists_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("items");

        QTest::newRow("as the manager quotes") << "'A' ,'B' " << true << QStringList({"A", "B"});
        QTest::newRow("doubled quote") << "'O''K'" << true << QStringList({"O'K"});
        // After C++ unescaping the second item is x\\y, which parses to x\y.
        QTest::newRow("backslash escape") << "'O\\'K','x\\\\y'" << true << QStringList({"O'K", "x\\y"});
        QTest::newRow("comma inside quotes") << "'a,b', 'c'" << true << QStringList({"a,b", "c"});
        QTest::newRow("bare") << "A, B" << true << QStringList({"A", "B"});
        QTest::newRow("closing early") << "'A') OR ('1'='1" << false << QStringList();
        QTest::newRow("unclosed") << "'A" << false << QStringList();
        QTest::newRow("empty item") << "'A',," << false << QStringList();
        QTest::newRow("bare with a quote") << "A'B" << false << QStringList();
    }
    void valueLists()
    {
        QFETCH(QString, list);
        QFETCH(bool, ok);
        QFETCH(QStringList, items);
        QStringList out;
        QCOMPARE(ParseTextList(list, out), ok);
        QCOMPARE(out, items);
    }

    void numberLists()
    {
        QList<qint64> numbers;
        QVERIFY(ParseNumberList(" 3, 12 ,7", numbers));
        QCOMPARE(numbers, QList<qint64>({3, 12, 7}));
        QVERIFY(!ParseNumberList("3) OR (1=1", numbers));
        QVERIFY(!ParseNumberList("3,", numbers));
        // Both refused lists leave the earlier numbers in place, even "3,", whose first item is
        // valid.
        QCOMPARE(numbers, QList<qint64>({3, 12, 7}));
    }
};

QTEST_GUILESS_MAIN(TestRightEncoding)
#include "tst_right_encoding.moc"
