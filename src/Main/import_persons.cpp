// OrvoClient: the person import. Every person of the file that is not known yet
// is created, with card, department, sex and card type from the file and fixed
// defaults for the rest; known persons the file marks for deletion are taken
// off every controller first and, once that write succeeded, out of the
// database and the caches. Each row is stored all or nothing (the person with
// the departments its path needs), and every row that is refused is named in
// the import's one report. The rows are stored on a thread of their own; the
// caches, the page and the removal from the controllers follow here, for the
// rows stored.

#include "OrvoClient.h"

#include "BackgroundJob.h"
#include "CDataBase.h"
#include "CDepartmentManager.h"
#include "Helpers.h"
#include "ImportFile.h"
#include "Language.h"
#include "PersonDefaults.h"
#include "TreePath.h"

#include <QHash>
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
    if (outcome.strProblem.isEmpty() && !ctx.pDb->AddStaff(staff, QString(), newDepartments, true))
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

// What the rows' thread works with and hands over: copies of what the person
// cache would refuse, grown by the persons this import stores, so that the
// thread never reads the window's own lists.
struct PersonImport
{
    PersonImportContext ctx;
    std::vector<DEPARTMENT> departments;
    QSet<QString> ids;
    QHash<QString, QString> cards;  // card key -> "name(id)" of its first person
    int nDeleteColumn = 0;
    // Handed over at the end:
    std::vector<STAFF> stored;
    QList<QString> idsToDelete;  // its own list, never the page's selection
};

void ImportPersonRows(BackgroundJob& job, ImportFile& file, PersonImport& import)
{
    import.ctx.pDepartments = &import.departments;
    import.ctx.isKnown = [&import](const QString& strId, const QString&) { return import.ids.contains(strId); };
    import.ctx.cacheRefusal = [&import](const STAFF& staff) {
        for (const QString& strKey : CardNumberKeys(staff.CARD_NUMBER)) {
            const auto it = import.cards.constFind(strKey);
            if (it != import.cards.constEnd())
                return Tr("person card repeat") + ":" + it.value() + " ; ";
        }
        return QString();
    };
    const int nDeleteColumn = import.nDeleteColumn;
    file.StoreRows(job, [&](int nRow) {
        PersonRow row;
        row.strId = file.Cell(nRow, 1);
        row.strName = file.Cell(nRow, 2);
        if (row.strId.trimmed().isEmpty()) {
            if (!file.RowIsBlank(nRow))
                file.Report(nRow, row.strId, Tr("person id is not null"));
            return false;
        }
        row.strCard = file.Cell(nRow, 3);
        row.strDepartment = file.Cell(nRow, 4);
        row.strSex = nDeleteColumn == 5 ? QString() : file.Cell(nRow, 5);
        row.strCardType = nDeleteColumn == 6 ? QString() : file.Cell(nRow, 6);
        row.strMark = nDeleteColumn > 0 ? file.Cell(nRow, nDeleteColumn) : QString();

        const PersonRowOutcome outcome = ImportPersonRow(row, import.ctx);
        switch (outcome.kind) {
        case PersonRowOutcome::Refused:
            file.Report(nRow, row.strId, outcome.strProblem);
            return false;
        case PersonRowOutcome::MarkedForDeletion:
            if (!import.idsToDelete.contains(row.strId))
                import.idsToDelete.append(row.strId);
            return true;
        case PersonRowOutcome::Stored:
            // A second row of the same id or card is a repeat.
            import.ids.insert(outcome.staff.OWNER_CODE);
            for (const QString& strKey : CardNumberKeys(outcome.staff.CARD_NUMBER))
                if (!import.cards.contains(strKey))
                    import.cards.insert(strKey, outcome.staff.OWNER_Name + "(" + outcome.staff.OWNER_CODE + ")");
            import.stored.push_back(outcome.staff);
            return true;
        case PersonRowOutcome::Nothing:
            break;
        }
        return false;
    });
}

}  // namespace

void OrvoClient::OnImportStaff()
{
    if (RefuseWhileJobRuns())
        return;
    auto pFile = std::make_shared<ImportFile>(m_pPrompts, this);
    if (!pFile->Open({"Please notice: this function only import valid Staff data", QStringLiteral("/person"), 4,
                      {"Staff Number", "Staff Name", "Card Number"}}))
        return;

    auto pImport = std::make_shared<PersonImport>();
    // The departments, as the department dialog lists them (read again, the
    // file may follow changes of another client).
    CDepartmentManager* pDeptDlg = GetDepartmentManagerDlg();
    pImport->ctx.pDb = CDataBase::GetInstance();
    pImport->ctx.bDepartmentsRead = pDeptDlg->ReloadDeptList();
    pImport->departments = *pDeptDlg->GetDeptList();
    // What the person cache would refuse: a known id, a card a person holds.
    for (const STAFF& staff : m_vecStaff) {
        pImport->ids.insert(staff.OWNER_CODE);
        for (const QString& strKey : CardNumberKeys(staff.CARD_NUMBER))
            if (!pImport->cards.contains(strKey))
                pImport->cards.insert(strKey, staff.OWNER_Name + "(" + staff.OWNER_CODE + ")");
    }

    // Whether the window changes its persons while the rows are stored.
    const quint64 nGeneration = m_nStaffCacheGeneration;
    RunFileImport(
        pFile,
        [pFile, pImport](BackgroundJob& job) {
            // The header is known once the job has read the file.
            for (int nColumn : {5, 6, 7}) {
                if (pFile->Cell(1, nColumn).contains(Tr("Delete"))) {
                    pImport->nDeleteColumn = nColumn;
                    break;
                }
            }
            ImportPersonRows(job, *pFile, *pImport);
        },
        [this, pFile, pImport, pDeptDlg, nGeneration] {
            bool bAppended = false;
            if (!pImport->stored.empty() && nGeneration != m_nStaffCacheGeneration) {
                // The window changed its persons while the rows ran (a
                // reload of the customer sync, a delete): the persons stored
                // may have been taken in, or deleted, meanwhile. The cache is
                // read again and takes what the database still holds.
                ReloadStaffCache();
            } else if (!pImport->stored.empty()) {
                // The cache is as the import found it, when none of these
                // persons was in it: they go in together, and the list is
                // drawn anew below.
                m_listStaffShow.clear();
                m_vecStaff.insert(m_vecStaff.end(), pImport->stored.begin(), pImport->stored.end());
                StaffCacheChanged();
                bAppended = true;
            }
            if (pImport->ctx.bDepartmentsRead && pDeptDlg->ReloadDeptList())
                FillStaffDlgDeptTree(*pDeptDlg->GetDeptTree());
            if (bAppended)
                RefreshStaffPage();
            pFile->Finish();
            pFile->Close();

            // The persons the file deletes: their rights are marked for
            // removal on every controller already; their download decides.
            if (!pImport->idsToDelete.isEmpty())
                DeletePersons(pImport->idsToDelete, m_nPageIdx, true, false);
        });
}
