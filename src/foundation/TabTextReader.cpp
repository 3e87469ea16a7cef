/*
 * Turns list cells into tab-separated text and back. TabCellForFile flattens, marks and then
 * quotes a cell, and TabCellFromFile undoes the quoting and the mark in the reverse order.
 * ReadTabText has DecodeTabText turn the bytes into text, splits that at line feeds and tabs, and
 * puts the unpacked cells into the grid, stopping at the first cell the grid refuses.
 */
#include "TabTextReader.h"

#include <QList>
#include <QStringDecoder>
#include <QStringView>

namespace {

const QChar kQuote = QLatin1Char('"');
const QChar kApostrophe = QLatin1Char('\'');

// What a spreadsheet opening the file reads as the start of a formula.
bool StartsLikeFormula(QStringView text)
{
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@');
}

// The 1-based line of the first byte of content that is not UTF-8.
int FirstBadUtf8Line(const QByteArray& content)
{
    int nLine = 1;
    qsizetype nLineStart = 0;
    for (qsizetype i = 0; i <= content.size(); ++i) {
        // The end of the content closes the last line too, so a file without a final line feed is
        // checked to its end. A line feed byte is never part of a longer UTF-8 character, so
        // cutting here splits none.
        if (i == content.size() || content.at(i) == '\n') {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
            const QString strLine = decoder.decode(content.mid(nLineStart, i - nLineStart));
            if (decoder.hasError())
                return nLine;
            ++nLine;
            nLineStart = i + 1;
        }
    }
    return nLine;
}

}  // namespace

QString TabCellForFile(const QString& strText, bool bQuoted)
{
    QString strCell = strText;
    for (QChar& c : strCell)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    // Marked before it is quoted, so the apostrophe ends up inside the quotes: =1+2 is written as
    // "'=1+2". A text 'a becomes ''a, so that reading it back takes off one apostrophe and leaves
    // the user's own.
    if (StartsLikeFormula(strCell) || strCell.startsWith(kApostrophe))
        strCell.prepend(kApostrophe);
    if (!bQuoted)
        return strCell;
    strCell.replace(kQuote, QStringLiteral("\"\""));
    return kQuote + strCell + kQuote;
}

QString TabCellFromFile(const QString& strRaw, bool bUnquote)
{
    QString strCell = strRaw;
    // A lone quote would count as both start and end, hence the size check.
    if (bUnquote && strCell.size() >= 2 && strCell.startsWith(kQuote) && strCell.endsWith(kQuote)) {
        strCell = strCell.mid(1, strCell.size() - 2);
        strCell.replace(QStringLiteral("\"\""), QString(kQuote));
    }
    if (strCell.startsWith(kApostrophe)) {
        const QStringView rest = QStringView(strCell).mid(1);
        // An apostrophe before other text, as in 'abc, cannot come from TabCellForFile and stays.
        if (StartsLikeFormula(rest) || rest.startsWith(kApostrophe))
            strCell.remove(0, 1);
    }
    return strCell;
}

bool DecodeTabText(const QByteArray& content, QString* pText, int* pBadLine)
{
    if (pBadLine)
        *pBadLine = 0;
    // A byte-order mark names the encoding; without one the text is UTF-8.
    const auto encoding = QStringConverter::encodingForData(content);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8), QStringConverter::Flag::Stateless);
    *pText = decoder.decode(content);
    if (!decoder.hasError())
        return true;
    pText->clear();
    if (pBadLine)
        *pBadLine = encoding.value_or(QStringConverter::Utf8) == QStringConverter::Utf8 ? FirstBadUtf8Line(content) : 1;
    return false;
}

SheetFault ReadTabText(const QByteArray& content, SheetGrid& grid, int* pBadLine)
{
    const auto encoding = QStringConverter::encodingForData(content);
    const bool bUtf8 = encoding.value_or(QStringConverter::Utf8) == QStringConverter::Utf8;
    // NUL bytes are no text of ours, except inside UTF-16 announced by its mark.
    if (bUtf8 && content.contains('\0'))
        return SheetFault::NotWorkbook;
    QString text;
    if (!DecodeTabText(content, &text, pBadLine))
        return SheetFault::NotUtf8Text;

    int nRow = 0;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        ++nRow;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        int nColumn = 0;
        for (QStringView cell : line.split(QLatin1Char('\t'))) {
            ++nColumn;
            const QString strCell = TabCellFromFile(cell.toString(), true);
            // Empty cells are not put but still move the column on: "a", nothing, "b" land in
            // columns 1 and 3.
            if (!strCell.isEmpty() && !grid.Put(nRow, nColumn, strCell))
                return grid.Fault();
        }
    }
    return SheetFault::None;
}
