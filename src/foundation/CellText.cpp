/*
 * Turns spreadsheet cell values into display text and tells which number formats mean a date or a
 * time. A format, known by its built-in id or its code, is first sorted into a DateKind, which
 * SerialDateText then needs to write a day count as a date, a time or both. DateTimeCellText does
 * the same for a moment already split into its parts. The functions keep no state, and both date
 * writers return an empty text for input they refuse.
 */
#include "CellText.h"

#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cmath>

namespace {

// A spreadsheet shows at most this many significant digits of a number, so a
// computed 0.1 + 0.2 reads "0.3" as it does on screen.
constexpr int kShownDigits = 15;
constexpr int kSecondsPerDay = 24 * 60 * 60;
// 9999-12-31 counted from 1899-12-30: no calendar date lies beyond.
constexpr double kLastSerialDay = 2958465.0;

}  // namespace

QString NumberCellText(double dValue)
{
    if (!std::isfinite(dValue))
        return QString::number(dValue);
    const double dShown = QString::number(dValue, 'g', kShownDigits).toDouble();
    if (dShown == 0.0)
        return QStringLiteral("0");  // also for -0
    // Fixed notation avoids an exponent, so 1e20 reads "100000000000000000000"; the shortest
    // precision adds no padding zeros.
    return QString::number(dShown, 'f', QLocale::FloatingPointShortest);
}

QString BoolCellText(bool bValue)
{
    return bValue ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

DateKind BuiltInFormatDateKind(int nFormatId)
{
    switch (nFormatId) {
    case 14: case 15: case 16: case 17:
    case 27: case 28: case 29: case 30: case 31: case 36:
    case 50: case 51: case 52: case 53: case 54: case 57: case 58:
        return DateKind::Date;
    case 18: case 19: case 20: case 21:
    case 32: case 33: case 34: case 35:
    case 45: case 46: case 47: case 55: case 56:
        return DateKind::Time;
    case 22:
        return DateKind::DateTime;
    default:
        return DateKind::None;
    }
}

// Scans the code for date and time letters, stepping over literal text: "yyyy-mm-dd hh:mm" gives
// DateTime, "mm:ss" Time, "mmm" Date and "0.00" None. An unclosed quote or bracket ends the scan,
// and the letters found before it still count.
DateKind FormatCodeDateKind(const QString& strCode)
{
    bool bYearOrDay = false;
    bool bMonthOrMinute = false;
    bool bTime = false;
    const QString code = strCode.toLower();
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char(';'))
            break;  // the first section decides
        if (c == QLatin1Char('"')) {
            const int nEnd = code.indexOf(QLatin1Char('"'), i + 1);
            if (nEnd < 0)
                break;
            i = nEnd;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;  // the next character is shown as it is
        } else if (c == QLatin1Char('[')) {
            const int nEnd = code.indexOf(QLatin1Char(']'), i + 1);
            if (nEnd < 0)
                break;
            const QString inner = code.mid(i + 1, nEnd - i - 1);
            // [h], [mm], [ss]: elapsed time; anything else is a colour or a locale
            if (!inner.isEmpty() && inner.count(inner.at(0)) == inner.size()
                && QStringLiteral("hms").contains(inner.at(0)))
                bTime = true;
            i = nEnd;
        } else if (code.mid(i, 5) == QLatin1String("am/pm")) {
            // With the loop's own step this passes all five characters, so the "m" in them is not
            // taken for a month.
            i += 4;
        } else if (code.mid(i, 3) == QLatin1String("a/p")) {
            i += 2;
        } else if (c == QLatin1Char('y') || c == QLatin1Char('d')) {
            bYearOrDay = true;
        } else if (c == QLatin1Char('h') || c == QLatin1Char('s')) {
            bTime = true;
        } else if (c == QLatin1Char('m')) {
            bMonthOrMinute = true;
        }
    }
    // "m" beside an hour or a second is the minute, else the month
    const bool bDate = bYearOrDay || (bMonthOrMinute && !bTime);
    if (bDate && bTime)
        return DateKind::DateTime;
    if (bDate)
        return DateKind::Date;
    return bTime ? DateKind::Time : DateKind::None;
}

QString SerialDateText(double dSerial, const QDate& origin, DateKind kind)
{
    // Written as a negated comparison so that NaN is refused too. The extra day leaves room for a
    // time of day on the last date.
    if (kind == DateKind::None || !(dSerial >= 0.0) || dSerial > kLastSerialDay + 1 || !origin.isValid())
        return QString();
    qint64 nDays = qint64(std::floor(dSerial));
    // With origin 1899-12-30, 45292.75 splits into day 45292 and 64800 seconds, which reads
    // "2024-01-01 18:00:00".
    qint64 nSeconds = std::llround((dSerial - double(nDays)) * kSecondsPerDay);
    // Rounding can fill the day: a fraction of 0.999999 gives 86400 seconds. Without the carry
    // QTime would wrap to 00:00:00 while the date stayed a day behind.
    if (nSeconds >= kSecondsPerDay) {
        ++nDays;
        nSeconds -= kSecondsPerDay;
    }
    const QDate date = origin.addDays(nDays);
    const QString strTime = QTime(0, 0).addSecs(int(nSeconds)).toString(QStringLiteral("hh:mm:ss"));
    const QString strDate = date.toString(QStringLiteral("yyyy-MM-dd"));
    switch (kind) {
    case DateKind::Date:
        return strDate;
    case DateKind::Time:
        return strTime;
    case DateKind::DateTime:
        return strDate + QLatin1Char(' ') + strTime;
    case DateKind::None:
        break;
    }
    return QString();
}

QString DateTimeCellText(int nYear, int nMonth, int nDay, int nHour, int nMinute, double dSecond)
{
    const QDate date(nYear, nMonth, nDay);
    // Built without the seconds, which are rounded and added below, so 23:59 with 59.6 seconds
    // moves on to midnight of the next day.
    const QTime time(nHour, nMinute);
    if (!date.isValid() || !time.isValid() || !(dSecond >= 0.0) || dSecond >= 61.0)
        return QString();
    // UTC has no daylight-saving jumps, so adding seconds cannot shift the hour.
    const QDateTime at = QDateTime(date, time, Qt::UTC).addSecs(std::lround(dSecond));
    // Midnight is written as a date alone, also when rounding led to it.
    if (at.time() == QTime(0, 0))
        return at.toString(QStringLiteral("yyyy-MM-dd"));
    return at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
