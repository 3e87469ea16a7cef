#include "ClockText.h"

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

}  // namespace ClockText
