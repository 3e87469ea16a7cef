#pragma once

#include <QString>

class QVariant;

// Times of day as the schedule and attendance pages send them: an hour and a
// minute as separate texts, each stored as exactly two digits.
namespace ClockText {

// The last two characters of "00" followed by the text: 8 gives "08", an empty
// text "00", 123 gives "23".
QString TwoDigits(const QVariant& value);
// "hh:mm" from the two texts, each as TwoDigits makes it.
QString Join(const QVariant& hour, const QVariant& minute);
// The hour and minute of a stored "hh:mm": its first and its last two characters.
QString Hour(const QString& strTime);
QString Minute(const QString& strTime);

}  // namespace ClockText
