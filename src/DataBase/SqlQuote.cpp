#include "SqlQuote.h"

namespace SqlQuote {

QString Escape(const QString& strValue)
{
    QString strOut;
    strOut.reserve(strValue.size() + 8);
    for (const QChar c : strValue) {
        switch (c.unicode()) {
        case 0: strOut += QLatin1String("\\0"); break;
        case '\n': strOut += QLatin1String("\\n"); break;
        case '\r': strOut += QLatin1String("\\r"); break;
        case 0x1a: strOut += QLatin1String("\\Z"); break;
        case '\\': strOut += QLatin1String("\\\\"); break;
        case '\'': strOut += QLatin1String("\\'"); break;
        case '"': strOut += QLatin1String("\\\""); break;
        default: strOut += c; break;
        }
    }
    return strOut;
}

QString Text(const QString& strValue)
{
    return QLatin1Char('\'') + Escape(strValue) + QLatin1Char('\'');
}

QString LikeBody(const QString& strValue)
{
    // First make the pattern match literally (LIKE's own escape character is the
    // backslash), then escape the result as any string value.
    QString strPattern;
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
