/*
 * Turns values, lists and names into SQL text. Text, AppendText and Escape share one escaping
 * routine, LikeBody puts a pattern escape before it, and TextList quotes each element through
 * Text. Identifiers take another way: they are checked and refused, not escaped.
 */
#include "SqlQuote.h"

namespace SqlQuote {

namespace {

// Runs of plain characters go over in one piece: most values hold nothing to
// escape, and the batch stores write thousands of them.
void AppendEscaped(QString* pOut, const QString& strValue)
{
    // pRun marks the start of the text not yet copied. For it's, the quote makes the loop append
    // "it" and then \', and pRun moves to the s, which the append after the loop copies.
    const QChar* pRun = strValue.constData();
    const QChar* const pEnd = pRun + strValue.size();
    for (const QChar* p = pRun; p < pEnd; ++p) {
        QLatin1String escaped;
        switch (p->unicode()) {
        case 0: escaped = QLatin1String("\\0"); break;
        case '\n': escaped = QLatin1String("\\n"); break;
        case '\r': escaped = QLatin1String("\\r"); break;
        case 0x1a: escaped = QLatin1String("\\Z"); break;
        case '\\': escaped = QLatin1String("\\\\"); break;
        case '\'': escaped = QLatin1String("\\'"); break;
        case '"': escaped = QLatin1String("\\\""); break;
        // This continues the for loop, not just the switch, so a plain character extends the run
        // without being copied.
        default: continue;
        }
        pOut->append(pRun, p - pRun);
        pOut->append(escaped);
        pRun = p + 1;
    }
    pOut->append(pRun, pEnd - pRun);
}

}  // namespace

QString Escape(const QString& strValue)
{
    QString strOut;
    strOut.reserve(strValue.size() + 8);
    AppendEscaped(&strOut, strValue);
    return strOut;
}

QString Text(const QString& strValue)
{
    QString strOut;
    strOut.reserve(strValue.size() + 10);
    AppendText(&strOut, strValue);
    return strOut;
}

void AppendText(QString* pOut, const QString& strValue)
{
    pOut->append(QLatin1Char('\''));
    AppendEscaped(pOut, strValue);
    pOut->append(QLatin1Char('\''));
}

QString LikeBody(const QString& strValue)
{
    // First make the pattern match literally (LIKE's own escape character is the
    // backslash), then escape the result as any string value.
    QString strPattern;
    // Example: 50% becomes 50\% here and 50\\% after Escape; the server's string parser takes one
    // backslash off, and LIKE sees an escaped percent sign. A single backslash ends up as four.
    strPattern.reserve(strValue.size() + 4);
    for (const QChar c : strValue) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            strPattern += QLatin1Char('\\');
        strPattern += c;
    }
    return Escape(strPattern);
}

QString IntList(const QList<int>& values)
{
    if (values.isEmpty())
        return QStringLiteral("NULL");
    QStringList parts;
    parts.reserve(values.size());
    for (int n : values)
        parts << QString::number(n);
    return parts.join(QLatin1Char(','));
}

QString TextList(const QStringList& values)
{
    if (values.isEmpty())
        return QStringLiteral("NULL");
    QStringList parts;
    parts.reserve(values.size());
    for (const QString& str : values)
        parts << Text(str);
    return parts.join(QLatin1Char(','));
}

bool IsValidIdentifier(const QString& strName)
{
    if (strName.isEmpty() || strName.size() > 64)
        return false;
    for (const QChar c : strName) {
        const char16_t u = c.unicode();
        // Explicit ASCII ranges, because QChar's letter test would also accept letters of other
        // scripts. The back quote is outside them, so Identifier can wrap the name without
        // escaping.
        const bool bOk = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
                         || u == '_' || u == '$';
        if (!bOk)
            return false;
    }
    return true;
}

QString Identifier(const QString& strName)
{
    if (!IsValidIdentifier(strName))
        return QString();
    return QLatin1Char('`') + strName + QLatin1Char('`');
}

}  // namespace SqlQuote
