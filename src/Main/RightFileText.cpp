/*
 * Turns names into the escaped text of a right file's cells and reads such cells back. SplitItems
 * cuts a cell into items that are still escaped; ParseDoorItem and ParseRoleItem cut an item at
 * its separators and unescape the parts last. The order matters: a name unescaped too early could
 * show a "," or ":" of its own that would be taken for a separator. The functions share no state.
 */
#include "RightFileText.h"

#include <utility>

namespace {

const QChar kEscape = QLatin1Char('\\');

// Characters that would split a cell, written as "\" and a letter.
const std::pair<char, char> kControls[] = {{'\t', 't'}, {'\n', 'n'}, {'\r', 'r'}};

// Escape and Unescape both ask here, so that what one marks with a "\" the other restores.
bool IsSpecial(QChar c)
{
    return c == kEscape || c == QLatin1Char(',') || c == QLatin1Char(':') || c == QLatin1Char('@');
}

// The positions in strText of the character c where it is not escaped.
QList<qsizetype> Unescaped(const QString& strText, QChar c)
{
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < strText.size(); ++i) {
        // A "\" takes the next character with it, whatever it is: in "a\,b,c" only the comma at 4
        // is found. A "\" at the very end has nothing to take.
        if (strText.at(i) == kEscape && i + 1 < strText.size()) {
            ++i;
            continue;
        }
        if (strText.at(i) == c)
            positions << i;
    }
    return positions;
}

QString Unescape(const QString& strText)
{
    QString strPlain;
    strPlain.reserve(strText.size());
    for (qsizetype i = 0; i < strText.size(); ++i) {
        const QChar c = strText.at(i);
        if (c != kEscape || i + 1 == strText.size()) {
            strPlain += c;
            continue;
        }
        const QChar next = strText.at(i + 1);
        QChar plain = IsSpecial(next) ? next : QChar();
        for (const auto& [control, letter] : kControls)
            if (next == QLatin1Char(letter))
                plain = QLatin1Char(control);
        // Not an escape: only the "\" is copied and the next character gets its own turn, so "\x"
        // stays "\x".
        if (plain.isNull()) {
            strPlain += c;
            continue;
        }
        strPlain += plain;
        ++i;
    }
    return strPlain;
}

}  // namespace

namespace RightFileText {

QString Escape(const QString& strName)
{
    QString strText;
    strText.reserve(strName.size());
    for (const QChar c : strName) {
        QChar escaped = IsSpecial(c) ? c : QChar();
        for (const auto& [control, letter] : kControls)
            if (c == QLatin1Char(control))
                escaped = QLatin1Char(letter);
        if (escaped.isNull())
            strText += c;
        else
            strText += kEscape + QString(escaped);
    }
    return strText;
}

QString NumberedTimeGroup(int nNumber)
{
    return QLatin1Char('@') + QString::number(nNumber);
}

QStringList SplitItems(const QString& strCell)
{
    QStringList items;
    qsizetype nStart = 0;
    QList<qsizetype> commas = Unescaped(strCell, QLatin1Char(','));
    // The cell's end counts as a last comma, so that the loop also takes the item after the final
    // one. "A,,B" gives the ends 1, 2 and 4 and the items "A" and "B".
    commas << strCell.size();
    for (const qsizetype nComma : commas) {
        if (nComma > nStart)
            items << strCell.mid(nStart, nComma - nStart);
        nStart = nComma + 1;
    }
    return items;
}

namespace {

// The time group before the item's last ":" that is not escaped; the rest of
// the item, still escaped.
QString SplitTimeGroup(const QString& strItem, DoorItem& item)
{
    // "8:00:Gate" has colons at 1 and 4 and splits at 4 into "8:00" and "Gate". Without a colon
    // the item's time group fields keep their defaults.
    const QList<qsizetype> colons = Unescaped(strItem, QLatin1Char(':'));
    if (colons.isEmpty())
        return strItem;
    const QString strTimeGroup = strItem.left(colons.last());
    item.strTimeGroup = Unescape(strTimeGroup);
    item.bTimeGroupNamed = !item.strTimeGroup.isEmpty();
    // "@N": an escaped name never starts with a bare "@".
    if (strTimeGroup.startsWith(QLatin1Char('@'))) {
        bool bNumber = false;
        const int nNumber = strTimeGroup.mid(1).toInt(&bNumber);
        // Only the spelling the export writes is a number: "@7" sets 7, while "@07" reads as 7 but
        // differs from "7" and stays a name.
        if (bNumber && nNumber > 0 && strTimeGroup.mid(1) == QString::number(nNumber))
            item.nTimeGroup = nNumber;
    }
    item.bAnyTime = item.strTimeGroup.isEmpty();
    return strItem.mid(colons.last() + 1);
}

}  // namespace

DoorItem ParseRoleItem(const QString& strItem)
{
    DoorItem item;
    item.strDoor = Unescape(SplitTimeGroup(strItem, item));
    return item;
}

DoorItem ParseDoorItem(const QString& strItem)
{
    DoorItem item;
    QString strDoor = SplitTimeGroup(strItem, item);
    const QList<qsizetype> ats = Unescaped(strDoor, QLatin1Char('@'));
    // An "@" at the start has no door before it and stays in the name. "Gate@12" gives door "Gate"
    // and controller 12; "Gate@yard" has no number and stays whole.
    if (!ats.isEmpty() && ats.last() > 0) {
        bool bNumber = false;
        const int nDevice = strDoor.mid(ats.last() + 1).toInt(&bNumber);
        if (bNumber && nDevice > 0) {
            item.nDevice = nDevice;
            strDoor = strDoor.left(ats.last());
        }
    }
    item.strDoor = Unescape(strDoor);
    return item;
}

}  // namespace RightFileText
