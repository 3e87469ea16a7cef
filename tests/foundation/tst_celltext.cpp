// How workbook values read as text: numbers without ".0" or an exponent, and
// which number formats make a number a date or a time.

#include "CellText.h"

#include <QtTest>

// The data tables keep their values in QVariants, so addColumn and QFETCH need DateKind to be a
// registered metatype.
Q_DECLARE_METATYPE(DateKind)

class TestCellText : public QObject
{
    Q_OBJECT

private slots:
    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("card number") << 12345678.0 << "12345678";
        QTest::newRow("long card number") << 1234567890123.0 << "1234567890123";
        QTest::newRow("fraction") << 2.5 << "2.5";
        QTest::newRow("negative") << -17.25 << "-17.25";
        // In doubles 0.1 + 0.2 is 0.30000000000000004, so the shortest text that gives back the
        // same double would be wrong here; the digits must be rounded.
        QTest::newRow("sum shown as on screen") << 0.1 + 0.2 << "0.3";
        // The literal sets the sign bit, which printf-style formatting would show as "-0".
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("large, no exponent") << 1e20 << "100000000000000000000";
        QTest::newRow("small, no exponent") << 1.5e-7 << "0.00000015";
    }
    void numbers()
    {
        QFETCH(double, value);
        QTEST(NumberCellText(value), "text");
    }

    void formatCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<DateKind>("kind");
        QTest::newRow("General") << "General" << DateKind::None;
        QTest::newRow("decimals") << "#,##0.00" << DateKind::None;
        QTest::newRow("exponent") << "0.00E+00" << DateKind::None;
        QTest::newRow("quoted unit with d") << "0 \"days\"" << DateKind::None;
        // "Red" ends in a d, which must not count as a day. Brackets cannot simply be dropped,
        // though, because "[h]" below makes a time.
        QTest::newRow("colour in brackets") << "[Red]0.00" << DateKind::None;
        QTest::newRow("date") << "yyyy-mm-dd" << DateKind::Date;
        QTest::newRow("month alone") << "mmm" << DateKind::Date;
        QTest::newRow("locale and escapes") << "[$-F800]dddd\\, mmmm dd\\, yyyy" << DateKind::Date;
        // An m is a month or a minute depending on its neighbours: "mmm" alone is a date, while an
        // h before it or an s after it makes it minutes.
        QTest::newRow("minutes beside hours") << "hh:mm" << DateKind::Time;
        QTest::newRow("minutes beside seconds") << "mm:ss" << DateKind::Time;
        QTest::newRow("elapsed hours") << "[h]:mm:ss" << DateKind::Time;
        QTest::newRow("am/pm") << "h:mm AM/PM" << DateKind::Time;
        QTest::newRow("date and time") << "m/d/yy h:mm" << DateKind::DateTime;
        QTest::newRow("first section decides") << "0.00;[Red]yyyy" << DateKind::None;
    }
    void formatCodes()
    {
        QFETCH(QString, code);
        QTEST(FormatCodeDateKind(code), "kind");
    }

    void serialDates_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<DateKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("date") << 45356.0 << DateKind::Date << "2024-03-05";
        QTest::newRow("date keeps only the day") << 45356.75 << DateKind::Date << "2024-03-05";
        // The fraction times 86400 is 52215 seconds, which is 14 h (50400) + 30 min (1800) + 15 s.
        QTest::newRow("date and time") << 45356.604340277778 << DateKind::DateTime << "2024-03-05 14:30:15";
        QTest::newRow("time") << 0.5 << DateKind::Time << "12:00:00";
        // The serial is about 0.009 seconds short of midnight. Rounding to whole seconds has to
        // carry into the date, or the text would show 24:00:00 or the wrong day.
        QTest::newRow("rounds up to the next day") << 45356.9999999 << DateKind::DateTime << "2024-03-06 00:00:00";
        QTest::newRow("negative is no date") << -1.0 << DateKind::Date << "";
        QTest::newRow("beyond any calendar") << 1e12 << DateKind::Date << "";
    }
    void serialDates()
    {
        QFETCH(double, serial);
        QFETCH(DateKind, kind);
        // Day 0 is 1899-12-30, so serial 45356 falls on 2024-03-05.
        QTEST(SerialDateText(serial, QDate(1899, 12, 30), kind), "text");
    }
};

QTEST_GUILESS_MAIN(TestCellText)
#include "tst_celltext.moc"
