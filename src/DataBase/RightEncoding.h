#pragma once

// The two encodings of a right row and the value lists that callers hand in.
//
// Door mask (DOOR_CODE): four bits, door 0 the highest: door 0 = 8, door 1 = 4,
// door 2 = 2, door 3 = 1, all four = 15.
// Time template (TIME_TEMPLATE_ID): eight characters, two hexadecimal digits per
// door, door 0 first; "FF" = no right on that door, "00" = the controller's
// schedule 255, any other n = schedule n - 1.

#include <QList>
#include <QString>
#include <QStringList>

namespace RightEncoding {

// The mask bit of one door index; 0 for an index outside 0 to 3.
int DoorMask(int nDoorIndex);

// The mask as its four base-2 digits, door 0 first ("1010" for 10).
QString MaskText(int nMask);

// The template with the pair of door nDoorIndex replaced by strPair. A template
// shorter than eight characters is first filled up with "F" (no right).
QString SetDoorPair(const QString& strTemplate, int nDoorIndex, const QString& strPair);

// The pair of one door ("" when the template is too short).
QString DoorPair(const QString& strTemplate, int nDoorIndex);

// Copying one person's right onto another's on the same controller: every door
// on which the source has a right ("FF" is none) that differs from the target's
// takes the source's time group and its mask bit. Doors the target holds and the
// source does not stay as they are. Returns true when at least one door changed.
bool MergeTemplates(int nTargetMask, const QString& strTargetTemplate, const QString& strSourceTemplate,
                    int& nMergedMask, QString& strMergedTemplate);

// A time-group number of the older right table as two lower-case hexadecimal
// digits (the last two of its hexadecimal form).
QString LegacyTimePair(qint64 nTimeGroup);

// A comma-separated list of integers ("3, 12,7"). False (and out untouched) when
// an item is empty or not an integer.
bool ParseNumberList(const QString& strList, QList<qint64>& out);

// A comma-separated list of texts as the callers build it: each item quoted
// ("'A' ,'B' ", a quote inside doubled) or bare ("A,B"). The items come back
// unquoted. False when the list cannot be read that way.
bool ParseTextList(const QString& strList, QStringList& out);

} // namespace RightEncoding
