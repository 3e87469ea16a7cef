/*
 * Converts and merges the door masks and time templates of rights, and parses value lists.
 * MergeTemplates works door by door on the text forms that MaskText, DoorPair and SetDoorPair
 * give, then turns the mask back into a number. The two parsers collect into a local list and fill
 * the caller's only when the whole text was readable.
 */
#include "RightEncoding.h"

namespace RightEncoding {

namespace {
const int kDoors = 4;
const QString kNoRight = QStringLiteral("FF");

bool SamePair(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
} // namespace

int DoorMask(int nDoorIndex)
{
    if (nDoorIndex < 0 || nDoorIndex >= kDoors)
        return 0;
    return 8 >> nDoorIndex;
}

QString MaskText(int nMask)
{
    // Mask 2 gives "000010", cut to "0010"; bits above the fourth are lost.
    return ("0000" + QString::number(nMask, 2)).right(kDoors);
}

QString SetDoorPair(const QString& strTemplate, int nDoorIndex, const QString& strPair)
{
    QString strOut = strTemplate;
    if (strOut.size() < 2 * kDoors)
        strOut += QString(2 * kDoors - strOut.size(), QLatin1Char('F'));
    // Another index changes no pair, but a short template still comes back filled up.
    if (nDoorIndex >= 0 && nDoorIndex < kDoors)
        strOut.replace(2 * nDoorIndex, 2, strPair.left(2));
    return strOut;
}

QString DoorPair(const QString& strTemplate, int nDoorIndex)
{
    return strTemplate.mid(2 * nDoorIndex, 2);
}

// Target mask 8 with "01FFFFFF" and source "0203FFFF" give "0203FFFF" and "1100", which is 12.
bool MergeTemplates(int nTargetMask, const QString& strTargetTemplate, const QString& strSourceTemplate,
                    int& nMergedMask, QString& strMergedTemplate)
{
    QString strMask = MaskText(nTargetMask);
    QString strMerged = strTargetTemplate;
    bool bChanged = false;
    for (int i = 0; i < kDoors; ++i) {
        const QString strSource = DoorPair(strSourceTemplate, i);
        // An equal pair is skipped as well, and the mask bit then stays as the target had it.
        if (strSource.size() < 2 || SamePair(strSource, kNoRight) || SamePair(strSource, DoorPair(strTargetTemplate, i)))
            continue;
        strMerged = SetDoorPair(strMerged, i, strSource);
        strMask[i] = QLatin1Char('1');
        bChanged = true;
    }
    nMergedMask = strMask.toInt(nullptr, 2);
    strMergedTemplate = strMerged;
    return bChanged;
}

QString LegacyTimePair(qint64 nTimeGroup)
{
    // 10 gives "0a"; 256 gives "00", as only the last two digits stay.
    return ("00" + QString::number(nTimeGroup, 16)).right(2);
}

bool ParseNumberList(const QString& strList, QList<qint64>& out)
{
    QList<qint64> numbers;
    // An empty text splits into one empty item and so returns false.
    for (const QString& strItem : strList.split(QLatin1Char(','))) {
        bool bOk = false;
        const qint64 n = strItem.trimmed().toLongLong(&bOk);
        if (!bOk)
            return false;
        numbers.append(n);
    }
    out = numbers;
    return true;
}

bool ParseTextList(const QString& strList, QStringList& out)
{
    QStringList items;
    const int nSize = strList.size();
    int i = 0;
    auto skipBlanks = [&]() {
        while (i < nSize && strList[i].isSpace())
            ++i;
    };
    // One item per round. After a comma another item must follow, so a trailing comma fails as an
    // empty bare item.
    for (;;) {
        skipBlanks();
        QString strItem;
        if (i < nSize && strList[i] == QLatin1Char('\'')) {
            ++i;
            bool bClosed = false;
            while (i < nSize) {
                const QChar c = strList[i++];
                // A backslash takes the next character with it, so an escaped quote does not end
                // the item.
                if (c == QLatin1Char('\\') && i < nSize) {
                    const QChar e = strList[i++];
                    strItem += e == QLatin1Char('n')   ? QChar('\n')
                               : e == QLatin1Char('r') ? QChar('\r')
                               : e == QLatin1Char('t') ? QChar('\t')
                               : e == QLatin1Char('0') ? QChar(0)
                                                       : e;
                } else if (c == QLatin1Char('\'')) {
                    // A doubled quote is one quote of the text: 'A''B' gives A'B.
                    if (i < nSize && strList[i] == QLatin1Char('\'')) {
                        strItem += c;
                        ++i;
                    } else {
                        bClosed = true;
                        break;
                    }
                } else {
                    strItem += c;
                }
            }
            if (!bClosed)
                return false;
            skipBlanks();
        } else {
            const int nStart = i;
            while (i < nSize && strList[i] != QLatin1Char(','))
                ++i;
            strItem = strList.mid(nStart, i - nStart).trimmed();
            // A bare item may not hold a quote; a quoted one may be empty.
            if (strItem.isEmpty() || strItem.contains(QLatin1Char('\'')))
                return false;
        }
        items.append(strItem);
        if (i >= nSize)
            break;
        if (strList[i] != QLatin1Char(','))
            return false;
        ++i;
    }
    out = items;
    return true;
}

} // namespace RightEncoding
