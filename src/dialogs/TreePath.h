#pragma once

// Nodes of the area tree and the department tree found and made by their full
// name, a path of level names joined by "\" ("HQ\Sales\East"). Both trees keep a
// node's own id, two id paths (the ids from the top level down to the node,
// joined by "\") and the full name; the imports name areas and departments by
// path and create the levels that are missing.
//
// A name matches a path only level by level: "Sales" finds "HQ\Sales" but not
// "HQ\PreSales".
//
// The area and department dialogs edit their trees through the same code:
// branches made from the stored nodes, the lists a tree page is sent, and the
// save of what the page shows (SaveTree).

#include "AccountRecords.h"
#include "CDataBase.h"
#include "PersonRecords.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <functional>
#include <vector>

namespace TreePath {

// Where a tree keeps its fields.
template <class Node>
struct Fields
{
    QString Node::*pId;
    QString Node::*pIdPath;
    QString Node::*pFatherPath;
    QString Node::*pFullName;
    QString Node::*pMemo;
};

inline const Fields<AREA>& AreaFields()
{
    static const Fields<AREA> fields{&AREA::AREAR_ID, &AREA::AREAR_TID, &AREA::FATHER_AREAR_ID, &AREA::FULL_NAME,
                                     &AREA::AREAR_MEMO};
    return fields;
}

inline const Fields<DEPARTMENT>& DepartmentFields()
{
    static const Fields<DEPARTMENT> fields{&DEPARTMENT::DEPT_ID, &DEPARTMENT::DEPT_NAME, &DEPARTMENT::FATHER_DEPT_ID,
                                           &DEPARTMENT::FULL_NAME, &DEPARTMENT::DEPT_MEMO};
    return fields;
}

// A path with single backslashes, without backslashes at its start.
QString Plain(const QString& strPath);

// Whether strText holds strLevels beginning at a level (its start or after a
// backslash).
bool ContainsLevels(const QString& strText, const QString& strLevels);
bool EndsWithLevels(const QString& strText, const QString& strLevels);

// Stores a new node; false (the error in the database's last error) when the
// database refused it. Taken as it comes: the node type follows from the list.
template <class Node>
struct Store
{
    using type = std::function<bool(const Node&)>;
};
template <class Node>
using StoreNode = typename Store<Node>::type;

// Creates the missing levels of strPath below the deepest node of the list
// that the path begins with; nothing when a node already holds the path (its
// full name, or a deeper one, contains it level by level). New nodes are stored
// first and appended to the list only once stored; the first refusal stops the
// walk and gives false.
template <class Node>
bool EnsurePath(const QString& strPath, std::vector<Node>& nodes, const Fields<Node>& f, const StoreNode<Node>& store)
{
    const QChar kSep = QLatin1Char('\\');
    QString strWanted = Plain(strPath);
    if (!strWanted.endsWith(kSep))
        strWanted += kSep;
    if (strWanted == kSep)
        return true;

    QString strIdPath, strFatherPath;
    int nPos = 0;
    for (const Node& node : nodes) {
        const QString strFull = Plain(node.*f.pFullName) + kSep;
        if (ContainsLevels(strFull, strWanted))
            return true;
        if (strWanted.startsWith(strFull)) {
            strIdPath = node.*f.pIdPath;
            strFatherPath = node.*f.pFatherPath;
            nPos = int(strFull.size());
        }
    }

    for (int nNext = int(strWanted.indexOf(kSep, nPos)); nNext > 0; nNext = int(strWanted.indexOf(kSep, nNext + 1))) {
        const QString strFull = strWanted.left(nNext);
        if (strFull.endsWith(kSep))
            continue;  // an empty level
        const QString strId = CDataBase::NewTreeNodeId();
        Node node;
        node.*f.pId = strId;
        node.*f.pIdPath = strIdPath.isEmpty() ? strId : strIdPath + kSep + strId;
        node.*f.pFatherPath = strFatherPath.isEmpty() ? strId : strFatherPath + kSep + strId;
        node.*f.pFullName = strFull;
        if (!store(node))
            return false;
        nodes.push_back(node);
        strIdPath = node.*f.pIdPath;
        strFatherPath = node.*f.pFatherPath;
    }
    return true;
}

// The node a name stands for, its missing levels created first: the node whose
// full name is the name, else the first whose full name ends with it; null when
// none (also after a refusal, *pbStored then false).
template <class Node>
Node* FindPath(const QString& strName, std::vector<Node>& nodes, const Fields<Node>& f, const StoreNode<Node>& store,
               bool* pbStored = nullptr)
{
    QString strPath = Plain(strName);
    if (strPath.endsWith(QLatin1Char('\\')))
        strPath.chop(1);
    const bool bStored = EnsurePath(strPath, nodes, f, store);
    if (pbStored)
        *pbStored = bStored;
    if (strPath.isEmpty())
        return nullptr;
    for (Node& node : nodes)
        if (Plain(node.*f.pFullName) == strPath)
            return &node;
    for (Node& node : nodes)
        if (EndsWithLevels(Plain(node.*f.pFullName), strPath))
            return &node;
    return nullptr;
}

// The levels of a path as the tree pages send and keep them: split at single
// backslashes, empty pieces dropped except the last (a path ending in a
// backslash keeps an empty last level).
std::vector<std::string> SplitLevels(const QString& strPath);

// One branch from its three paths (names, ids, tids); its text is the names path.
TREE_NODE_PATH MakeBranch(const QString& strNames, const QString& strIds, const QString& strTids);

// One branch per node, from the top level down to it, as the tree pages show it.
template <class Node>
std::vector<TREE_NODE_PATH> Branches(const std::vector<Node>& nodes, const Fields<Node>& f)
{
    std::vector<TREE_NODE_PATH> branches;
    for (const Node& node : nodes)
        branches.push_back(MakeBranch(node.*f.pFullName, node.*f.pFatherPath, node.*f.pIdPath));
    return branches;
}

// What a tree page is sent of one branch: its names and ids level by level (a
// level without an id left out) and its path, a backslash before every name.
struct BranchLists
{
    QVariantList names;
    QVariantList ids;
    QString strPath;
};
BranchLists ListsOf(const TREE_NODE_PATH& branch);

// The node a page entry stands for: the own id the page made for a new node
// (its tid path ends in "add"), else the last level of its tid path.
QString EntryKey(const QString& strIds, const QString& strTids);

// Why the entries a tree page sent cannot be saved, empty when they can: the
// count must be a decimal number equal to the length of each of the three
// lists, and every entry needs a names path, an id path and a tid path of as
// many levels, none of them blank, and an id of its own.
QString RefusedEntries(const QVariantList& names, const QVariantList& ids, const QVariantList& tids,
                       const QString& strCount);

// The stores and the window behind one tree, for SaveTree. A rename or a
// deletion reaches the window only after the database took the whole tree.
template <class Node>
struct TreeStore
{
    // Inside the stores, before a node the tree read is renamed or deleted:
    // false when it is no longer stored as read (the store then fails).
    std::function<bool(const Node& read)> hold;
    std::function<bool(const Node&)> add;
    // (id, id path, new full name, old full name)
    std::function<bool(const QString&, const QString&, const QString&, const QString&)> modify;
    std::function<void(const QString& strId, const QString& strNewFull, const QString& strOldFull)> renamed;
    std::function<bool(const QString& strId)> remove;
    std::function<void(const QString& strId, const QString& strFull)> removed;
    // Each entry of the page, in order, once the tree is stored.
    std::function<void(const QString& strNamePath)> listed;
    // Runs the stores as one: all of them take effect or none does.
    std::function<bool(const std::function<bool()>& stores)> together;
};

struct SaveResult
{
    bool bStored = false;
    bool bAdded = false;
    bool bRenamed = false;
    bool bDeleted = false;
};

// A path as the database keeps it: with single backslashes.
inline QString SinglePath(QString strPath)
{
    return strPath.replace(QLatin1String("\\\\"), QLatin1String("\\"));
}

// A node renamed: its id, its new id path, its new and its old full name.
struct Rename
{
    QString strId, strIds, strFull, strOldFull;
};

// Nodes and the rows under them are found by full name, so renames that
// take each other's names (a swap, a chain) would merge their rows, in the
// database and in the window alike. When one does, every rename first moves
// its node to a name no node has (parked), then to its new name: the result
// no longer depends on the order of the renames.
bool RenamesChain(const std::vector<Rename>& renames);
QString Parked(const Rename& rename);

// The window told of the nodes removed and renamed, in the order the
// database took them (parked first when the renames chain).
template <class Node>
void TellWindow(const std::vector<Node>& removed, const std::vector<Rename>& renames, const Fields<Node>& f,
                const TreeStore<Node>& store)
{
    const bool bChained = RenamesChain(renames);
    for (const Node& node : removed)
        store.removed(node.*f.pId, node.*f.pFullName);
    if (bChained)
        for (const Rename& rename : renames)
            store.renamed(rename.strId, Parked(rename), rename.strOldFull);
    for (const Rename& rename : renames)
        store.renamed(rename.strId, rename.strFull, bChained ? Parked(rename) : rename.strOldFull);
}

// The tree read again after a save or a refusal: what other clients
// removed or renamed since the nodes were as in `known` reaches the window
// as its own change would (the rows under a node follow it there too).
template <class Node>
void FollowStored(const std::vector<Node>& known, const std::vector<Node>& stored, const Fields<Node>& f,
                  const TreeStore<Node>& store)
{
    std::vector<Node> removed;
    std::vector<Rename> renames;
    for (const Node& node : known) {
        const auto it = std::find_if(stored.begin(), stored.end(),
                                     [&](const Node& now) { return now.*f.pId == node.*f.pId; });
        if (it == stored.end())
            removed.push_back(node);
        else if (SinglePath((*it).*f.pFullName) != SinglePath(node.*f.pFullName))
            renames.push_back({node.*f.pId, (*it).*f.pIdPath, SinglePath((*it).*f.pFullName),
                               SinglePath(node.*f.pFullName)});
    }
    TellWindow(removed, renames, f, store);
}

// Stores the tree a page shows: the page sends one entry per node, its names
// path, id path and tid path (the entries RefusedEntries let pass). Stored
// nodes the page no longer sends are deleted first, so that a node renamed to
// a deleted one's name keeps what refers to it; then every entry renames its
// node when its full name changed, or is stored as a new node (id the last
// level of its id path, both id paths the id path, full name as sent). A node
// renamed or deleted is stored over only as the tree read it (store.hold).
// All of it is one change: a store that fails undoes the others and the
// window hears of none (bStored false, the reason in the database's last
// error). The caller reads the nodes again afterwards; pStored, when given,
// gets the nodes as this store left them (the kept ones, the renamed ones
// under their new names, the new ones), for a caller whose read fails and
// to tell what other clients changed (FollowStored).
template <class Node>
SaveResult SaveTree(const QVariantList& names, const QVariantList& ids, const QVariantList& tids,
                    const std::vector<Node>& nodes, const Fields<Node>& f, const TreeStore<Node>& store,
                    std::vector<Node>* pStored = nullptr)
{
    const int nEntries = std::min({int(names.size()), int(ids.size()), int(tids.size())});
    QStringList keys;
    for (int i = 0; i < nEntries; ++i)
        keys << EntryKey(ids[i].toString(), tids[i].toString());

    std::vector<Node> removed;
    for (const Node& node : nodes)
        if (!keys.contains(node.*f.pId))
            removed.push_back(node);
    std::vector<Rename> renames;
    std::vector<const Node*> renamedNodes;
    std::vector<Node> added;
    for (int i = 0; i < nEntries; ++i) {
        const QString strNames = names[i].toString();
        const QString strIds = ids[i].toString();
        const auto it = std::find_if(nodes.begin(), nodes.end(),
                                     [&](const Node& node) { return node.*f.pId == keys[i]; });
        if (it != nodes.end()) {
            const QString strFull = SinglePath(strNames);
            const QString strOldFull = (*it).*f.pFullName;
            if (strFull != strOldFull) {
                renames.push_back({keys[i], strIds, strFull, strOldFull});
                renamedNodes.push_back(&*it);
            }
            continue;
        }
        Node node;
        node.*f.pId = strIds.section(QLatin1Char('\\'), -1);
        node.*f.pIdPath = strIds;
        node.*f.pFatherPath = strIds;
        node.*f.pFullName = strNames;
        added.push_back(node);
    }

    const bool bChained = RenamesChain(renames);
    const auto stores = [&]() {
        if (store.hold) {
            for (const Node& node : removed)
                if (!store.hold(node))
                    return false;
            for (const Node* pNode : renamedNodes)
                if (!store.hold(*pNode))
                    return false;
        }
        for (const Node& node : removed)
            if (!store.remove(node.*f.pId))
                return false;
        if (bChained)
            for (const Rename& rename : renames)
                if (!store.modify(rename.strId, rename.strIds, Parked(rename), rename.strOldFull))
                    return false;
        for (const Rename& rename : renames)
            if (!store.modify(rename.strId, rename.strIds, rename.strFull,
                              bChained ? Parked(rename) : rename.strOldFull))
                return false;
        for (const Node& node : added)
            if (!store.add(node))
                return false;
        return true;
    };
    SaveResult result;
    result.bStored = store.together ? store.together(stores) : stores();
    if (!result.bStored)
        return result;
    TellWindow(removed, renames, f, store);
    if (store.listed)
        for (int i = 0; i < nEntries; ++i)
            store.listed(names[i].toString());
    result.bDeleted = !removed.empty();
    result.bRenamed = !renames.empty();
    result.bAdded = !added.empty();
    if (pStored) {
        pStored->clear();
        for (const Node& node : nodes) {
            if (std::any_of(removed.begin(), removed.end(),
                            [&](const Node& gone) { return gone.*f.pId == node.*f.pId; }))
                continue;
            Node kept = node;
            for (const Rename& rename : renames) {
                if (rename.strId == node.*f.pId) {
                    kept.*f.pIdPath = kept.*f.pFatherPath = SinglePath(rename.strIds);
                    kept.*f.pFullName = rename.strFull;
                    // A rename stores the memo empty.
                    kept.*f.pMemo = QString();
                }
            }
            pStored->push_back(kept);
        }
        for (Node node : added) {
            node.*f.pIdPath = node.*f.pFatherPath = SinglePath(node.*f.pIdPath);
            node.*f.pFullName = SinglePath(node.*f.pFullName);
            pStored->push_back(node);
        }
    }
    return result;
}

}  // namespace TreePath
