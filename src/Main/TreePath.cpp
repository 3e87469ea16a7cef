/*
 * Brings backslash-joined paths to one form and finds whole levels in them; the two tests compare
 * text as given.
 */
#include "TreePath.h"

namespace TreePath {

QString Plain(const QString& strPath)
{
    QString strPlain = strPath;
    // One pass only halves a run: four backslashes become two, then one.
    while (strPlain.contains(QLatin1String("\\\\")))
        strPlain.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    while (strPlain.startsWith(QLatin1Char('\\')))
        strPlain.remove(0, 1);
    return strPlain;
}

bool ContainsLevels(const QString& strText, const QString& strLevels)
{
    if (strLevels.isEmpty())
        return false;
    // A hit inside a name is passed over: in "PreSales\Sales", "Sales" fails at 3 and matches at
    // 9.
    for (qsizetype nAt = strText.indexOf(strLevels); nAt >= 0; nAt = strText.indexOf(strLevels, nAt + 1))
        if (nAt == 0 || strText.at(nAt - 1) == QLatin1Char('\\'))
            return true;
    return false;
}

bool EndsWithLevels(const QString& strText, const QString& strLevels)
{
    if (strLevels.isEmpty() || !strText.endsWith(strLevels))
        return false;
    const qsizetype nAt = strText.size() - strLevels.size();
    return nAt == 0 || strText.at(nAt - 1) == QLatin1Char('\\');
}

}  // namespace TreePath
