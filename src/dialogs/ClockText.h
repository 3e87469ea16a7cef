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

// The minutes after midnight of an hour and a minute as a page sends them:
// one or two decimal digits each, the hour 0 to 23, the minute 0 to 59. -1 for
// anything else: 25, 7a, 123 and an empty text are no time of day (TwoDigits
// would make 123 into 23 and so a time nobody asked for).
int Minutes(const QVariant& hour, const QVariant& minute);
// Whether a section from nStart to nEnd (minutes, as Minutes gives them) may
// be stored: it starts before it ends, or it is 00:00 to 00:00, a section not
// in use.
bool InOrder(int nStart, int nEnd);
// The operator's message for a time refused by the two checks above, naming
// where it stands ("Tuesday, Time section 2").
QString Refusal(const QString& strWhere);
// Where a section of a week stands: nDay 1 Monday to 7 Sunday, nSection from 1.
QString SectionPlace(int nDay, int nSection);

}  // namespace ClockText
