#include "TreePath.h"

namespace TreePath {

QString Plain(const QString& strPath)
{
    QString strPlain = strPath;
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

std::vector<std::string> SplitLevels(const QString& strPath)
{
    const QStringList pieces = strPath.split(QLatin1Char('\\'));
    std::vector<std::string> levels;
    for (int n = 0; n < pieces.size(); ++n)
        if (!pieces[n].isEmpty() || n + 1 == pieces.size())
            levels.push_back(pieces[n].toStdString());
    return levels;
}

TREE_NODE_PATH MakeBranch(const QString& strNames, const QString& strIds, const QString& strTids)
{
    TREE_NODE_PATH branch;
    branch.names = SplitLevels(strNames);
    branch.ids = SplitLevels(strIds);
    branch.tids = SplitLevels(strTids);
    branch.strNamePath = strNames;
    return branch;
}

BranchLists ListsOf(const TREE_NODE_PATH& branch)
{
    BranchLists lists;
    for (size_t n = 0; n < branch.ids.size() && n < branch.names.size(); ++n) {
        if (branch.ids[n].empty())
            continue;
        const QString strName = QString::fromStdString(branch.names[n]);
        lists.names << strName;
        lists.ids << QString::fromStdString(branch.ids[n]);
        lists.strPath += QLatin1Char('\\') + strName;
    }
    return lists;
}

QString EntryKey(const QString& strIds, const QString& strTids)
{
    const QString strLastTid = strTids.section(QLatin1Char('\\'), -1);
    return strLastTid == QLatin1String("add") ? strIds.section(QLatin1Char('\\'), -1) : strLastTid;
}

}  // namespace TreePath
