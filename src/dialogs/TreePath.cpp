/*
 * Works on tree paths whose levels are separated by backslashes: tidies and compares them, splits
 * them into branches and checks the entries a page wants saved. Names, ids and tids run in
 * parallel, level by level, and a position means the same node in all three. RefusedEntries tells
 * entries apart by EntryKey, so both must keep the same idea of what identifies an entry.
 */
#include "TreePath.h"

#include "Language.h"

#include <QSet>

namespace TreePath {

QString Plain(const QString& strPath)
{
    QString strPlain = strPath;
    // One pass only halves a run of backslashes, so it repeats: four become two, then one.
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
    // A hit inside a name is passed over and the search goes on: for "B" in "AB\B" the hit at 1
    // follows an "A", the one at 3 follows a backslash and counts.
    for (qsizetype nAt = strText.indexOf(strLevels); nAt >= 0; nAt = strText.indexOf(strLevels, nAt + 1))
        if (nAt == 0 || strText.at(nAt - 1) == QLatin1Char('\\'))
            return true;
    return false;
}

bool EndsWithLevels(const QString& strText, const QString& strLevels)
{
    if (strLevels.isEmpty() || !strText.endsWith(strLevels))
        return false;
    // The tail must begin a level: "X\AB" ends with the text "B" but not with the level "B".
    const qsizetype nAt = strText.size() - strLevels.size();
    return nAt == 0 || strText.at(nAt - 1) == QLatin1Char('\\');
}

std::vector<std::string> SplitLevels(const QString& strPath)
{
    const QStringList pieces = strPath.split(QLatin1Char('\\'));
    std::vector<std::string> levels;
    // Empty pieces are dropped except the last, so "\A\\B" gives A and B, while "A\" gives A and
    // an empty level.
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
        // A level without an id is left out together with its name, which keeps names and ids in
        // step.
        if (branch.ids[n].empty())
            continue;
        const QString strName = QString::fromStdString(branch.names[n]);
        lists.names << strName;
        lists.ids << QString::fromStdString(branch.ids[n]);
        lists.strPath += QLatin1Char('\\') + strName;
    }
    return lists;
}

bool RenamesChain(const std::vector<Rename>& renames)
{
    // True for A to B beside B to C, where one rename's new path is still another's old one and
    // their order matters. A rename that keeps its own path does not count.
    for (const Rename& rename : renames)
        for (const Rename& other : renames)
            if (&rename != &other && rename.strFull == other.strOldFull)
                return true;
    return false;
}

QString Parked(const Rename& rename)
{
    // The id keeps parked names apart, and the leading control character sets them off from
    // ordinary names.
    return QString(QChar(0x0001)) + rename.strId;
}

QString EntryKey(const QString& strIds, const QString& strTids)
{
    const QString strLastTid = strTids.section(QLatin1Char('\\'), -1);
    // A last tid of "add" gives the entry its last id as key: ids "3\9" with tids "5\add" give
    // "9", with tids "5\7" they give "7".
    return strLastTid == QLatin1String("add") ? strIds.section(QLatin1Char('\\'), -1) : strLastTid;
}

namespace {

// The levels of a path; a doubled backslash separates as a single one does.
QStringList LevelsOf(const QString& strPath)
{
    QString strSingle = strPath;
    while (strSingle.contains(QLatin1String("\\\\")))
        strSingle.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    // Unlike SplitLevels this keeps empty levels, so a leading or trailing backslash is caught by
    // AllFilled.
    return strSingle.split(QLatin1Char('\\'));
}

bool AllFilled(const QStringList& levels)
{
    return std::all_of(levels.begin(), levels.end(), [](const QString& strLevel) {
        return !strLevel.trimmed().isEmpty();
    });
}

}  // namespace

QString RefusedEntries(const QVariantList& names, const QVariantList& ids, const QVariantList& tids,
                       const QString& strCount)
{
    bool bNumber = false;
    const int nCount = strCount.trimmed().toInt(&bNumber);
    // All three lists must match the count before the loop indexes them by it.
    if (!bNumber || nCount < 0 || nCount != names.size() || nCount != ids.size() || nCount != tids.size())
        return TranslateToQString("The tree was not saved: the page sent a count that does not match its entries.");

    QSet<QString> keys;
    for (int i = 0; i < nCount; ++i) {
        const QStringList nameLevels = LevelsOf(names[i].toString());
        const QStringList idLevels = LevelsOf(ids[i].toString());
        const QStringList tidLevels = LevelsOf(tids[i].toString());
        const bool bReadable = AllFilled(nameLevels) && AllFilled(idLevels) && AllFilled(tidLevels)
                               && idLevels.size() == nameLevels.size() && tidLevels.size() == nameLevels.size();
        if (!bReadable)
            return TranslateToQString("The tree was not saved: an entry has an empty name or an unreadable id:")
                   + QLatin1Char(' ') + names[i].toString();
        const QString strKey = EntryKey(ids[i].toString(), tids[i].toString());
        if (keys.contains(strKey))
            return TranslateToQString("The tree was not saved: two entries have the same id:") + QLatin1Char(' ')
                   + strKey;
        keys.insert(strKey);
    }
    // An empty text means every entry passed.
    return QString();
}

}  // namespace TreePath
