#include "TabTextReader.h"

#include <QList>
#include <QStringDecoder>
#include <QStringView>

namespace {

QString WithoutQuotes(const QString& strCell)
{
    const QChar quote = QLatin1Char('"');
    if (strCell.size() >= 2 && strCell.startsWith(quote) && strCell.endsWith(quote))
        return strCell.mid(1, strCell.size() - 2);
    return strCell;
}

}  // namespace

SheetFault ReadTabText(const QByteArray& content, SheetGrid& grid)
{
    if (content.contains('\0'))
        return SheetFault::NotWorkbook;
    // The decoder drops a leading byte-order mark.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(content);
    if (decoder.hasError())
        return SheetFault::NotWorkbook;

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
            const QString strCell = WithoutQuotes(cell.toString());
            if (!strCell.isEmpty() && !grid.Put(nRow, nColumn, strCell))
                return grid.Fault();
        }
    }
    return SheetFault::None;
}
