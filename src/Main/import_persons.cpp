// OrvoClient: the person import. Every person of the file that is not known yet
// is created, with card, department, sex and card type from the file and fixed
// defaults for the rest; known persons the file marks for deletion are taken
// off every controller first and, once that write succeeded, out of the
// database and the caches.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "CDepartmentManager.h"
#include "ImportFile.h"
#include "Language.h"
#include "PersonDefaults.h"
#include "TreePath.h"

#include <QCoreApplication>

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

constexpr int kCardDigits = 8;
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

// A card number of other than eight characters: left-padded with zeros, or its
// last eight characters.
QString CardNumberOf(const QString& strCard)
{
    if (strCard.isEmpty() || strCard.size() == kCardDigits)
        return strCard;
    return (QString(kCardDigits, QLatin1Char('0')) + strCard).right(kCardDigits);
}

STAFF NewPerson(const QString& strId, const QString& strName, const QString& strCard, const QString& strSex,
                const QString& strCardType)
{
    STAFF staff = NewStaffRecord(strId, strName, CardNumberOf(strCard));
    staff.OWNER_SEX = (strSex == Tr("woman") || strSex == QLatin1String("1")) ? 1 : 0;
    staff.CARD_TYPE = CardTypeOfText(strCardType);
    return staff;
}

}  // namespace

void OrvoClient::OnImportStaff()
{
    ImportFile file(m_pPrompts, this);
    if (!file.Open({"Please notice: this function only import valid Staff data", QStringLiteral("/person"), 4,
                    {"Staff Number", "Staff Name", "Card Number"}}))
        return;

    CDataBase* pDb = CDataBase::GetInstance();
    const QString strDbError = Tr("DB OPERATOR error:");
    const int nRows = file.RowCount();

    int nDeleteColumn = 0;
    for (int nColumn : {5, 6, 7}) {
        if (file.Cell(1, nColumn).contains(Tr("Delete"))) {
            nDeleteColumn = nColumn;
            break;
        }
    }
    m_pListOperID->clear();
    bool bDelete = false;

    // The departments, as the department dialog lists them (read again, the
    // file may follow changes of another client); new ones are added to this
    // list as the rows create them.
    CDepartmentManager* pDeptDlg = GetDepartmentManagerDlg();
    const bool bDepartmentsRead = pDeptDlg->ReloadDeptList();
    std::vector<DEPARTMENT> departments = *pDeptDlg->GetDeptList();
    const TreePath::StoreNode<DEPARTMENT> storeDepartment = [pDb](const DEPARTMENT& dept) {
        return pDb->AddDepartment(dept);
    };

    for (int nRow = 2; nRow <= nRows; ++nRow) {
        const QString strId = file.Cell(nRow, 1);
        if (strId.trimmed().isEmpty())
            continue;
        const QString strName = file.Cell(nRow, 2);
        const QString strMark = nDeleteColumn > 0 ? file.Cell(nRow, nDeleteColumn) : QString();
        QCoreApplication::processEvents();

        // This row's error; the hint keeps those of the rows before.
        QString strError;
        if (STAFF* pStaff = FindStaff(strId, strName, QString())) {
            if (strMark == kDeleteMark) {
                // Only a person whose removal from the controllers is recorded
                // is deleted after the write.
                if (!pDb->DeleteStaffRightOnAllDevice(pStaff->OWNER_CODE)) {
                    strError = strDbError + pDb->GetLastError();
                } else {
                    if (!m_pListOperID->contains(pStaff->OWNER_CODE))
                        m_pListOperID->append(pStaff->OWNER_CODE);
                    bDelete = true;
                }
            } else {
                strError = Tr("Data repeat:") + strId + QLatin1Char('/') + strName;
            }
        } else {
            if (strMark == kDeleteMark)
                continue;
            STAFF staff = NewPerson(strId, strName, file.Cell(nRow, 3),
                                    nDeleteColumn == 5 ? QString() : file.Cell(nRow, 5),
                                    nDeleteColumn == 6 ? QString() : file.Cell(nRow, 6));
            QString strDept = file.Cell(nRow, 4).trimmed();
            if (strDept.endsWith(QLatin1Char('\\')))
                strDept.chop(1);
            if (!strDept.isEmpty() && bDepartmentsRead) {
                bool bStored = true;
                if (const DEPARTMENT* pDept = TreePath::FindPath(strDept, departments, TreePath::DepartmentFields(),
                                                                 storeDepartment, &bStored)) {
                    staff.DEPT_FULL_NAME = pDept->FULL_NAME;
                    staff.DEPT_ID = pDept->FULL_NAME;
                }
                if (!bStored)
                    strError = strDbError + pDb->GetLastError();
            }
            if (!pDb->AddStaff(staff)) {
                strError = strDbError + pDb->GetLastError();
            } else if (!AddStaffRecord(staff, true, true, ReportAtOnce, nullptr)) {
                // Refused (a repeated card, shown already): the stored row goes
                // again, so the database keeps no person the lists do not show.
                if (!pDb->DeleteStaff(staff.OWNER_CODE))
                    strError = strDbError + pDb->GetLastError();
            }
        }
        ShowProcessHint(nRows - 1, nRow - 2, QString(), QString(), strError);
    }

    if (bDepartmentsRead && pDeptDlg->ReloadDeptList())
        FillStaffDlgDeptTree(*pDeptDlg->GetDeptTree());
    ShowProcessHint(nRows, nRows, QString(), QString(), QStringLiteral("ok"));
    file.Close();

    if (bDelete) {
        ClearOperDevices();
        StartDownloadStaffList(*m_pListOperID);
        // After a download error the persons stay, their rights marked for removal.
        if (!WaitUntilDeviceIdle())
            DeleteCachedPersons(*m_pListOperID, m_nPageIdx);
    }
    m_pListOperID->clear();
}
