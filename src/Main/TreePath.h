#pragma once

// Nodes of the area tree and the department tree found and made by their full
// name, a path of level names joined by "\" ("HQ\Sales\East"). Both trees keep a
// node's own id, two id paths (the ids from the top level down to the node,
// joined by "\") and the full name; the imports name areas and departments by
// path and create the levels that are missing.
//
// A name matches a path only level by level: "Sales" finds "HQ\Sales" but not
// "HQ\PreSales".

#include "AccountRecords.h"
#include "CDataBase.h"
#include "PersonRecords.h"

#include <QString>
#include <QStringList>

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
};

inline const Fields<AREA>& AreaFields()
{
    static const Fields<AREA> fields{&AREA::AREAR_ID, &AREA::AREAR_TID, &AREA::FATHER_AREAR_ID, &AREA::FULL_NAME};
    return fields;
}

inline const Fields<DEPARTMENT>& DepartmentFields()
{
    static const Fields<DEPARTMENT> fields{&DEPARTMENT::DEPT_ID, &DEPARTMENT::DEPT_NAME, &DEPARTMENT::FATHER_DEPT_ID,
                                           &DEPARTMENT::FULL_NAME};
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

// One branch per node, from the top level down to it, as the tree pages show it.
template <class Node>
std::vector<TREE_NODE_PATH> Branches(const std::vector<Node>& nodes, const Fields<Node>& f)
{
    const auto split = [](const QString& strPath) {
        std::vector<std::string> parts;
        for (const QString& strPart : Plain(strPath).split(QLatin1Char('\\'), Qt::SkipEmptyParts))
            parts.push_back(strPart.toStdString());
        return parts;
    };
    std::vector<TREE_NODE_PATH> branches;
    for (const Node& node : nodes) {
        TREE_NODE_PATH branch;
        branch.names = split(node.*f.pFullName);
        branch.ids = split(node.*f.pFatherPath);
        branch.tids = split(node.*f.pIdPath);
        branch.strNamePath = Plain(node.*f.pFullName);
        branches.push_back(branch);
    }
    return branches;
}

}  // namespace TreePath
