// CDataBase: the department tree (ACM_DEPT) and the area tree (ACM_AREAR).
// Persons refer to their department and controllers to their area by the
// node's full name, so a rename or a delete is carried into ACM_owner or
// ACM_DEV_CONTROL by that name. The trees themselves are built by the dialogs.
//
// Path values (id paths, full names) may arrive with single or doubled
// backslashes; they are stored, and looked up, with single ones. A node's own
// id and its memo are stored exactly as given.

#include "CDataBase.h"

#include "SqlColumnValues.h"
#include "SqlQuote.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QVariant>

struct CDataBase::TreeTable
{
    const char* pTable;
    const char* pId;         // the node's own 17-character id
    const char* pIdPath;     // DEPT_NAME / AREAR_TID, the same text as the father column
    const char* pFatherId;   // the id path
    const char* pFullName;
    const char* pMemo;
    // The rows that refer to a node by its full name.
    const char* pRefTable;
    const char* pRefFullName;
    const char* pRefId;
    // A person's DEPT_ID takes the department's full name, a controller's
    // AREAR_ID the area's own id.
    bool bRefIdIsFullName;
    // Rows that hold the full name alone (the doors' area); null for none.
    const char* pNameTable;
    const char* pNameColumn;
};

const CDataBase::TreeTable CDataBase::s_departmentTree{"ACM_DEPT", "DEPT_ID", "DEPT_NAME", "FATHER_DEPT_ID",
                                                       "FULL_NAME", "DEPT_MEMO", "ACM_owner", "DEPT_FULL_NAME",
                                                       "DEPT_ID", true, nullptr, nullptr};
const CDataBase::TreeTable CDataBase::s_areaTree{"ACM_AREAR", "AREAR_ID", "AREAR_TID", "FATHER_AREAR_ID", "FULL_NAME",
                                                 "AREAR_MEMO", "ACM_DEV_CONTROL", "FULL_AREA_NAME", "AREAR_ID", false,
                                                 "ACM_DEV_DOOR", "AREANAME"};

namespace {

// A path value as it goes into a statement: single backslashes, quoted.
QString PathText(const QString& strPath)
{
    return SqlQuote::Text(SinglePathBackslashes(strPath));
}

// The doors keep their area by its full name alone: they follow a rename and
// lose a deleted area, as the controllers do.
QString NameReferenceUpdate(const char* pTable, const char* pColumn, const QString& strOldFullName,
                            const QString& strNewFullName)
{
    return QString("UPDATE %1 SET %2 = ").arg(QLatin1String(pTable), QLatin1String(pColumn))
           + PathText(strNewFullName) + QString(" WHERE %1 = ").arg(QLatin1String(pColumn))
           + PathText(strOldFullName);
}

}  // namespace

// --- Node ids --------------------------------------------------------------------------

QString CDataBase::NewTreeNodeId()
{
    // The id is the clock in milliseconds; a node made within the same
    // millisecond as the one before (a dialog adds a branch in a loop) takes the
    // next free millisecond instead, so ids keep their 17 characters and never
    // repeat within the process.
    static QMutex mutex;
    static QDateTime lastIssued;
    QMutexLocker lock(&mutex);
    QDateTime now = QDateTime::currentDateTime();
    if (lastIssued.isValid() && now <= lastIssued)
        now = lastIssued.addMSecs(1);
    lastIssued = now;
    return now.toString("yyyyMMddHHmmsszzz");
}

// --- The shared statements -------------------------------------------------------------

bool CDataBase::AddTreeNode(const TreeTable& tree, const QString& strId, const QString& strIdPath,
                            const QString& strFatherId, const QString& strFullName, const QString& strMemo)
{
    SqlColumnValues cols;
    cols.Add(tree.pId, strId);
    cols.Add(tree.pIdPath, SinglePathBackslashes(strIdPath));
    cols.Add(tree.pFatherId, SinglePathBackslashes(strFatherId));
    cols.Add(tree.pFullName, SinglePathBackslashes(strFullName));
    cols.Add(tree.pMemo, strMemo);
    return ExecMainSql(cols.InsertInto(QLatin1String(tree.pTable)));
}

bool CDataBase::ModifyTreeNode(const TreeTable& tree, const QString& strId, const QString& strIdPath,
                               const QString& strFullName, const QString& strFatherId, const QString& strMemo,
                               const QString& strOldFullName)
{
    // The node and the rows that name it change together: a node renamed
    // without its persons would leave them under a name no node has.
    return RunInTransaction([&] {
        return ModifyTreeNodeRows(tree, strId, strIdPath, strFullName, strFatherId, strMemo, strOldFullName);
    });
}

bool CDataBase::ModifyTreeNodeRows(const TreeTable& tree, const QString& strId, const QString& strIdPath,
                                   const QString& strFullName, const QString& strFatherId, const QString& strMemo,
                                   const QString& strOldFullName)
{
    SqlColumnValues cols;
    cols.Add(tree.pIdPath, SinglePathBackslashes(strIdPath));
    cols.Add(tree.pFullName, SinglePathBackslashes(strFullName));
    cols.Add(tree.pFatherId, SinglePathBackslashes(strFatherId));
    cols.Add(tree.pMemo, strMemo);
    const QString strQuotedId = SqlQuote::Text(strId);
    if (!ExecMainSql(QString("UPDATE %1 SET ").arg(QLatin1String(tree.pTable)) + cols.Assignments()
                     + QString(" WHERE %1 = ").arg(QLatin1String(tree.pId)) + strQuotedId))
        return false;

    const QString strNewFull = PathText(strFullName);
    if (tree.pNameTable && !ExecMainSql(NameReferenceUpdate(tree.pNameTable, tree.pNameColumn, strOldFullName, strFullName)))
        return false;
    return ExecMainSql(QString("UPDATE %1 SET %2 = ").arg(QLatin1String(tree.pRefTable), QLatin1String(tree.pRefFullName))
                       + strNewFull + QString(", %1 = ").arg(QLatin1String(tree.pRefId))
                       + (tree.bRefIdIsFullName ? strNewFull : strQuotedId)
                       + QString(" WHERE %1 = ").arg(QLatin1String(tree.pRefFullName)) + PathText(strOldFullName));
}

bool CDataBase::ClearTreeReferences(const TreeTable& tree, const QString& strFullName)
{
    if (tree.pNameTable && !ExecMainSql(NameReferenceUpdate(tree.pNameTable, tree.pNameColumn, strFullName, QString())))
        return false;
    return ExecMainSql(QString("UPDATE %1 SET %2 = '', %3 = '' WHERE %2 = ")
                           .arg(QLatin1String(tree.pRefTable), QLatin1String(tree.pRefFullName),
                                QLatin1String(tree.pRefId))
                       + PathText(strFullName));
}

bool CDataBase::DeleteTreeNode(const TreeTable& tree, const QString& strId)
{
    return RunInTransaction([&] { return DeleteTreeNodeRows(tree, strId); });
}

bool CDataBase::DeleteTreeNodeRows(const TreeTable& tree, const QString& strId)
{
    // One node only: its children stay, and so do the rows that refer to them.
    const QString strQuotedId = SqlQuote::Text(strId);
    const QString strFullName = QueryFirstValue(
        QString("SELECT %1 FROM %2 WHERE %3 = ").arg(QLatin1String(tree.pFullName), QLatin1String(tree.pTable), QLatin1String(tree.pId))
            + strQuotedId,
        0);
    if (!ExecMainSql(QString("DELETE FROM %1 WHERE %2 = ").arg(QLatin1String(tree.pTable), QLatin1String(tree.pId))
                     + strQuotedId))
        return false;
    return ClearTreeReferences(tree, strFullName);
}

bool CDataBase::DeleteTreeNodeByFullName(const TreeTable& tree, const QString& strFullName)
{
    return RunInTransaction([&] {
        return ExecMainSql(QString("DELETE FROM %1 WHERE %2 = ")
                               .arg(QLatin1String(tree.pTable), QLatin1String(tree.pFullName))
                           + PathText(strFullName))
               && ClearTreeReferences(tree, strFullName);
    });
}

bool CDataBase::HoldsTreeNode(const TreeTable& tree, SmallForm form, const QString& strId, const QStringList& read,
                              bool* pbOvertaken)
{
    // A tree is read once and edited at leisure: a node another operator
    // renamed, moved, noted or deleted since is not stored over from the
    // copy this tree holds. Compared as bytes, so that a change of case is
    // a change too.
    *pbOvertaken = false;
    if (!ExecMainSql(QString("SELECT %1, %2, %3, %4 FROM %5 WHERE %6 = ")
                         .arg(QLatin1String(tree.pIdPath), QLatin1String(tree.pFatherId), QLatin1String(tree.pFullName),
                              QLatin1String(tree.pMemo), QLatin1String(tree.pTable), QLatin1String(tree.pId))
                     + SqlQuote::Text(strId) + " FOR UPDATE"))
        return false;
    RowAtVersion state = RowAtVersion::Gone;
    if (MainQuery()->next()) {
        state = RowAtVersion::Held;
        for (int i = 0; i < read.size() && state == RowAtVersion::Held; ++i)
            if (MainQuery()->value(i).toString() != read[i])
                state = RowAtVersion::Changed;
    }
    if (state == RowAtVersion::Held)
        return true;
    LastError() = ChangedMeanwhileText(form, state, read.value(2));
    *pbOvertaken = true;
    return false;
}

// --- Departments -----------------------------------------------------------------------

bool CDataBase::AddDepartment(DEPARTMENT dept)
{
    return AddTreeNode(s_departmentTree, dept.DEPT_ID, dept.DEPT_NAME, dept.FATHER_DEPT_ID, dept.FULL_NAME,
                       dept.DEPT_MEMO);
}

bool CDataBase::GetAllDepartment(std::vector<DEPARTMENT>* pVecDept)
{
    if (!pVecDept || !ExecMainSql("SELECT DEPT_ID, DEPT_NAME, FATHER_DEPT_ID, FULL_NAME, DEPT_MEMO FROM ACM_DEPT "
                                  "ORDER BY FULL_NAME"))
        return false;
    while (MainQuery()->next()) {
        DEPARTMENT dept;
        dept.DEPT_ID = MainQuery()->value(0).toString();
        dept.DEPT_NAME = MainQuery()->value(1).toString();
        dept.FATHER_DEPT_ID = MainQuery()->value(2).toString();
        dept.FULL_NAME = MainQuery()->value(3).toString();
        dept.DEPT_MEMO = MainQuery()->value(4).toString();
        pVecDept->push_back(dept);
    }
    return true;
}

bool CDataBase::ModifyDepartment(const QString& strDeptId, const QString& strDeptName, const QString& strFullName,
                                 const QString& strFatherDeptId, const QString& strMemo, const QString& strOldFullName)
{
    return ModifyTreeNode(s_departmentTree, strDeptId, strDeptName, strFullName, strFatherDeptId, strMemo,
                          strOldFullName);
}

bool CDataBase::DeleteDepartment(const QString& strDeptId)
{
    return DeleteTreeNode(s_departmentTree, strDeptId);
}

bool CDataBase::HoldsDepartment(const DEPARTMENT& read, bool* pbOvertaken)
{
    return HoldsTreeNode(s_departmentTree, SmallForm::Department, read.DEPT_ID,
                         {read.DEPT_NAME, read.FATHER_DEPT_ID, read.FULL_NAME, read.DEPT_MEMO}, pbOvertaken);
}

bool CDataBase::DeleteMarkedDepartments()
{
    return ExecMainSql("DELETE FROM ACM_DEPT WHERE DEPT_MEMO = '0'");
}

bool CDataBase::DeleteDepartmentByFullName(const QString& strFullName)
{
    return DeleteTreeNodeByFullName(s_departmentTree, strFullName);
}

// --- Areas -------------------------------------------------------------------------------

bool CDataBase::AddArea(AREA area)
{
    return AddTreeNode(s_areaTree, area.AREAR_ID, area.AREAR_TID, area.FATHER_AREAR_ID, area.FULL_NAME,
                       area.AREAR_MEMO);
}

bool CDataBase::GetAllArea(std::vector<AREA>* pVecArea)
{
    if (!pVecArea || !ExecMainSql("SELECT AREAR_ID, AREAR_TID, FATHER_AREAR_ID, FULL_NAME, AREAR_MEMO FROM ACM_AREAR"))
        return false;
    while (MainQuery()->next()) {
        AREA area;
        area.AREAR_ID = MainQuery()->value(0).toString();
        area.AREAR_TID = MainQuery()->value(1).toString();
        area.FATHER_AREAR_ID = MainQuery()->value(2).toString();
        area.FULL_NAME = MainQuery()->value(3).toString();
        area.AREAR_MEMO = MainQuery()->value(4).toString();
        pVecArea->push_back(area);
    }
    return true;
}

bool CDataBase::ModifyArea(const QString& strAreaId, const QString& strAreaTid, const QString& strFullName,
                           const QString& strFatherAreaId, const QString& strMemo, const QString& strOldFullName)
{
    return ModifyTreeNode(s_areaTree, strAreaId, strAreaTid, strFullName, strFatherAreaId, strMemo, strOldFullName);
}

bool CDataBase::DeleteArea(const QString& strAreaId)
{
    return DeleteTreeNode(s_areaTree, strAreaId);
}

bool CDataBase::HoldsArea(const AREA& read, bool* pbOvertaken)
{
    return HoldsTreeNode(s_areaTree, SmallForm::Area, read.AREAR_ID,
                         {read.AREAR_TID, read.FATHER_AREAR_ID, read.FULL_NAME, read.AREAR_MEMO}, pbOvertaken);
}

bool CDataBase::AreaTidExists(const QString& strAreaTid)
{
    return RowExists("SELECT AREAR_ID, AREAR_TID, FATHER_AREAR_ID, FULL_NAME, AREAR_MEMO FROM ACM_AREAR WHERE AREAR_TID = "
                     + SqlQuote::Text(strAreaTid));
}

bool CDataBase::DeleteAreaByFullName(const QString& strFullName)
{
    return DeleteTreeNodeByFullName(s_areaTree, strFullName);
}
