// OrvoClient: the person import. Every person of the file that is not known yet
// is created, with card, department, sex and card type from the file and fixed
// defaults for the rest; known persons the file marks for deletion are taken
// off every controller first and, once that write succeeded, out of the
// database and the caches. Each row is stored all or nothing (the person with
// the departments its path needs), and every row that is refused is named in
// the import's one report.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "CDepartmentManager.h"
#include "Helpers.h"
#include "ImportFile.h"
#include "Language.h"
#include "PersonDefaults.h"
#include "TreePath.h"

#include <QCoreApplication>
#include <QSet>

#include <functional>

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

const QString kDeleteMark = QStringLiteral("2");

int CardTypeOfText(const QString& strText)
{
    if (strText.isEmpty())
        return CARD_TYPE_GENERAL;
    for (int nType : {CARD_TYPE_GENERAL, CARD_TYPE_VIP, CARD_TYPE_VISITOR, CARD_TYPE_PATROL, CARD_TYPE_BLACKLIST,
                      CARD_TYPE_DURESS, CARD_TYPE_MASTER})
        if (strText == Tr(CardTypeLanguageKey(nType)))
            return nType;
    return CARD_TYPE_GENERAL;
}

// The cells of one row of the file.
struct PersonRow
{
    QString strId;
    QString strName;
    QString strCard;
    QString strDepartment;
    QString strSex;
    QString strCardType;
    QString strMark;
};

// What a row works with. The callbacks stand for the window's person cache,
// so that the row's work needs nothing of the window itself.
struct PersonImportContext
{
    CDataBase* pDb = nullptr;
    // The departments as stored; a row's new ones are added once it is stored.
    std::vector<DEPARTMENT>* pDepartments = nullptr;
    bool bDepartmentsRead = false;
    std::function<bool(const QString& strId, const QString& strName)> isKnown;
    // What the person cache would refuse of a new person ("" for nothing).
    std::function<QString(const STAFF&)> cacheRefusal;
};

struct PersonRowOutcome
{
    enum Kind { Nothing, Stored, MarkedForDeletion, Refused } kind = Nothing;
    STAFF staff;  // Stored: the person the database now holds
    QString strProblem;
};

// The database part of one row: a new person stored with the departments its
// path needs, or a known person's rights marked for removal. Nothing of a
// refused row stays behind.
PersonRowOutcome ImportPersonRow(const PersonRow& row, PersonImportContext& ctx)
{
    PersonRowOutcome outcome;
    const QString strDbError = Tr("DB OPERATOR error:");
    if (ctx.isKnown(row.strId, row.strName)) {
        if (row.strMark != kDeleteMark) {
            outcome.kind = PersonRowOutcome::Refused;
            outcome.strProblem = Tr("Data repeat:") + row.strId + QLatin1Char('/') + row.strName;
        } else if (!ctx.pDb->DeleteStaffRightOnAllDevice(row.strId)) {
            outcome.kind = PersonRowOutcome::Refused;
            outcome.strProblem = strDbError + ctx.pDb->GetLastError();
        } else {
            outcome.kind = PersonRowOutcome::MarkedForDeletion;
        }
        return outcome;
    }
    if (row.strMark == kDeleteMark)
        return outcome;

    QString strCard;
    if (!NormaliseCardNumber(row.strCard, strCard)) {
        outcome.kind = PersonRowOutcome::Refused;
        outcome.strProblem = CardNumberRefusal(row.strCard);
        return outcome;
    }
    STAFF staff = NewStaffRecord(row.strId, row.strName, strCard);
    staff.OWNER_SEX = (row.strSex == Tr("woman") || row.strSex == QLatin1String("1")) ? 1 : 0;
    staff.CARD_TYPE = CardTypeOfText(row.strCardType);

    // The departments the path needs are made with the person, in one
    // transaction; until then they are only in a copy of the list.
    std::vector<DEPARTMENT> departments = *ctx.pDepartments;
    std::vector<DEPARTMENT> newDepartments;
    QString strDept = row.strDepartment.trimmed();
    if (strDept.endsWith(QLatin1Char('\\')))
        strDept.chop(1);
    if (!strDept.isEmpty() && ctx.bDepartmentsRead) {
        const TreePath::StoreNode<DEPARTMENT> collect = [&newDepartments](const DEPARTMENT& dept) {
            newDepartments.push_back(dept);
            return true;
        };
        if (const DEPARTMENT* pDept =
                TreePath::FindPath(strDept, departments, TreePath::DepartmentFields(), collect)) {
            staff.DEPT_FULL_NAME = pDept->FULL_NAME;
            staff.DEPT_ID = pDept->FULL_NAME;
        }
    }

    outcome.strProblem = ctx.cacheRefusal(staff);
    if (outcome.strProblem.isEmpty() && !ctx.pDb->AddStaff(staff, QString(), newDepartments))
        outcome.strProblem = strDbError + ctx.pDb->GetLastError();
    if (!outcome.strProblem.isEmpty()) {
        outcome.kind = PersonRowOutcome::Refused;
        return outcome;
    }
    *ctx.pDepartments = std::move(departments);
    outcome.kind = PersonRowOutcome::Stored;
    outcome.staff = staff;
    return outcome;
}

}  // namespace

void OrvoClient::OnImportStaff()
{
    ImportFile file(m_pPrompts, this);
    if (!file.Open({"Please notice: this function only import valid Staff data", QStringLiteral("/person"), 4,
                    {"Staff Number", "Staff Name", "Card Number"}}))
        return;

    CDataBase* pDb = CDataBase::GetInstance();
    const int nRows = file.RowCount();
    int nDeleteColumn = 0;
    for (int nColumn : {5, 6, 7}) {
        if (file.Cell(1, nColumn).contains(Tr("Delete"))) {
            nDeleteColumn = nColumn;
            break;
        }
    }

    // The departments, as the department dialog lists them (read again, the
    // file may follow changes of another client).
    CDepartmentManager* pDeptDlg = GetDepartmentManagerDlg();
    std::vector<DEPARTMENT> departments;
    PersonImportContext ctx;
    ctx.pDb = pDb;
    ctx.bDepartmentsRead = pDeptDlg->ReloadDeptList();
    departments = *pDeptDlg->GetDeptList();
    ctx.pDepartments = &departments;
    // The persons this import added count as cached: a second row of the same
    // id or card is a repeat.
    ctx.isKnown = [this](const QString& strId, const QString& strName) {
        return FindStaff(strId, strName, QString()) != nullptr;
    };
    ctx.cacheRefusal = [this](const STAFF& staff) { return StaffRecordRefusal(staff, true, QString()); };

    // The persons this import takes off the controllers: its own list, never
    // the page's selection, which a batch button may fill meanwhile.
    QList<QString> idsToDelete;
    bool bAdded = false;
    for (int nRow = 2; nRow <= nRows; ++nRow) {
        PersonRow row;
        row.strId = file.Cell(nRow, 1);
        row.strName = file.Cell(nRow, 2);
        if (row.strId.trimmed().isEmpty()) {
            if (!file.RowIsBlank(nRow))
                file.Report(nRow, row.strId, Tr("person id is not null"));
            continue;
        }
        row.strCard = file.Cell(nRow, 3);
        row.strDepartment = file.Cell(nRow, 4);
        row.strSex = nDeleteColumn == 5 ? QString() : file.Cell(nRow, 5);
        row.strCardType = nDeleteColumn == 6 ? QString() : file.Cell(nRow, 6);
        row.strMark = nDeleteColumn > 0 ? file.Cell(nRow, nDeleteColumn) : QString();
        QCoreApplication::processEvents();

        const PersonRowOutcome outcome = ImportPersonRow(row, ctx);
        switch (outcome.kind) {
        case PersonRowOutcome::Refused:
            file.Report(nRow, row.strId, outcome.strProblem);
            break;
        case PersonRowOutcome::MarkedForDeletion:
            if (!idsToDelete.contains(row.strId))
                idsToDelete.append(row.strId);
            break;
        case PersonRowOutcome::Stored:
            // Checked against the cache before it was stored; the list is drawn
            // once, after the rows.
            if (AddStaffRecord(outcome.staff, true, false, ReportInBatch, nullptr)) {
                bAdded = true;
            } else {
                pDb->DeleteStaff(outcome.staff.OWNER_CODE);
                file.Report(nRow, row.strId, m_strLastError);
                m_strLastError.clear();
            }
            break;
        case PersonRowOutcome::Nothing:
            break;
        }
        file.Progress(nRow);
    }

    if (ctx.bDepartmentsRead && pDeptDlg->ReloadDeptList())
        FillStaffDlgDeptTree(*pDeptDlg->GetDeptTree());
    if (bAdded)
        RefreshStaffPage();
    file.Finish();
    file.Close();

    if (!idsToDelete.isEmpty()) {
        ClearOperDevices();
        StartDownloadStaffList(idsToDelete);
        // After a download error the persons stay, their rights marked for removal.
        if (!WaitUntilDeviceIdle())
            DeleteCachedPersons(idsToDelete, m_nPageIdx);
    }
}
