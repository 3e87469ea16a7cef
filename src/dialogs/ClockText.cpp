/*
 * Turns a page's hour and minute texts into the stored "hh:mm" form and back, and checks them as
 * times. Join pads or cuts whatever it is given, so bad input shows up only through Minutes and
 * InOrder. Refusal and SectionPlace word the message for a time that fails.
 */
#include "ClockText.h"

#include "Language.h"

#include <QVariant>

namespace ClockText {

QString TwoDigits(const QVariant& value)
{
    return (QStringLiteral("00") + value.toString()).right(2);
}

QString Join(const QVariant& hour, const QVariant& minute)
{
    return TwoDigits(hour) + QLatin1Char(':') + TwoDigits(minute);
}

QString Hour(const QString& strTime)
{
    return strTime.left(2);
}

QString Minute(const QString& strTime)
{
    return strTime.right(2);
}

namespace {

// One or two decimal digits up to nMax; -1 for anything else.
int Part(const QVariant& value, int nMax)
{
    const QString strText = value.toString();
    // The length limit also keeps toInt below from overflowing; "007" is refused although 7 would
    // fit.
    if (strText.isEmpty() || strText.size() > 2)
        return -1;
    // Compared with the ASCII digits, so a sign, a space or another script's digits are refused.
    for (const QChar c : strText)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    const int n = strText.toInt();
    return n <= nMax ? n : -1;
}

}  // namespace

int Minutes(const QVariant& hour, const QVariant& minute)
{
    const int nHour = Part(hour, 23);
    const int nMinute = Part(minute, 59);
    return nHour < 0 || nMinute < 0 ? -1 : nHour * 60 + nMinute;
}

bool InOrder(int nStart, int nEnd)
{
    if (nStart < 0 || nEnd < 0)
        return false;
    // 22:00 to 06:00 is 1320 to 360 and is refused, so a section cannot run past midnight.
    return nStart < nEnd || (nStart == 0 && nEnd == 0);
}

QString Refusal(const QString& strWhere)
{
    return TranslateToQString("A time must be an hour from 0 to 23 and a minute from 0 to 59, and a section must "
                              "start before it ends:")
           + QLatin1Char(' ') + strWhere;
}

QString SectionPlace(int nDay, int nSection)
{
    static const char* const kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    // The range test guards the array index; any other day appears as its number.
    const QString strDay = nDay >= 1 && nDay <= 7 ? TranslateToQString(kDays[nDay - 1]) : QString::number(nDay);
    return strDay + QStringLiteral(", ") + TranslateToQString("Time section") + QLatin1Char(' ')
           + QString::number(nSection);
}

}  // namespace ClockText
