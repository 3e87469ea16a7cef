// OrvoClient: the person cache and the person list of the main page (list type
// 6): the person row, adding and replacing persons for the person dialogs, the
// search, the person slots of the page and the department choices of the
// person dialog.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "DeviceOperManager.h"
#include "Helpers.h"
#include "Language.h"
#include "OperationChain.h"
#include "PageHost.h"
#include "PersonsStore.h"
#include "Prompts.h"
#include "StaffFields.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

constexpr int kStaffList = 6;
const QString kAllDoors = QStringLiteral("0123");

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

// The first cached person of that id, or null.
STAFF* FirstStaff(std::vector<STAFF>& vecStaff, const QString& strID)
{
    for (STAFF& staff : vecStaff)
        if (staff.OWNER_CODE == strID)
            return &staff;
    return nullptr;
}

int EnrolledFingerprints(const STAFF& staff)
{
    int n = 0;
    for (const QString* pData : {&staff.FingerPrint1Data, &staff.FingerPrint2Data, &staff.FingerPrint3Data})
        if (!pData->isEmpty())
            ++n;
    return n;
}

}  // namespace

QVariantList OrvoClient::StaffRow(const STAFF& staff, const QVariant& value6) const
{
    return {staff.OWNER_CODE,
            staff.OWNER_Name,
            staff.CARD_NUMBER,
            Tr(CardTypeLanguageKey(staff.CARD_TYPE)),
            staff.DEPT_FULL_NAME,
            staff.ORVOSTATUS,
            value6,
            QString::number(EnrolledFingerprints(staff))};
}

bool OrvoClient::HoldsRights(const STAFF& staff)
{
    return !staff.DOOR_RIGHT_DOOR.isEmpty() || staff.ROLE_CODE.toInt() >= 1;
}

STAFF& OrvoClient::AppendStaff(const STAFF& staff)
{
    // The person list points into the cache: a cache that grows may move its
    // persons, so the list is pointed at them again by position.
    QList<int> positions;
    positions.reserve(m_listStaffShow.size());
    for (const STAFF* pStaff : m_listStaffShow)
        positions << int(pStaff - m_vecStaff.data());
    const bool bIndexCurrent = m_bStaffIndexValid && m_nStaffIndexSize == m_vecStaff.size();
    m_vecStaff.push_back(staff);
    for (int i = 0; i < positions.size(); ++i)
        m_listStaffShow[i] = &m_vecStaff[size_t(positions[i])];
    StaffCacheChanged();
    // A person added at the end moves no other: the card index takes each of
    // its cards, unless an earlier person holds it, instead of being built again
    // from every person (once per card drawn back, that grew with the site).
    if (bIndexCurrent) {
        for (const QString& strKey : CardNumberKeys(staff.CARD_NUMBER))
            if (!m_mapStaffByCard.contains(strKey))
                m_mapStaffByCard.insert(strKey, int(m_vecStaff.size()) - 1);
        m_nStaffIndexSize = m_vecStaff.size();
        m_bStaffIndexValid = true;
        if (m_staffIndexCards.size() + 1 == m_vecStaff.size())
            m_staffIndexCards.push_back(staff.CARD_NUMBER);
    }
    return m_vecStaff.back();
}

void OrvoClient::ShowStaffRefusals(QWidget* pParent, const QString& strText)
{
    m_pPrompts->ShowMessage(pParent, Tr("error"), strText, 0);
}

bool OrvoClient::AddStaffRecord(STAFF staff, bool bStore, bool bRefresh, int nReportMode, QWidget* pParent)
{
    if (!pParent)
        pParent = this;
    if (nReportMode == ReportFirstOfBatch)
        m_strLastError.clear();

    QString strRefusal;
    if (staff.OWNER_CODE.isEmpty())
        strRefusal = Tr("person id is not null");
    else if (bStore)
        strRefusal = StaffRecordRefusal(staff, true, QString());

    if (!strRefusal.isEmpty()) {
        if (nReportMode != ReportAtOnce) {
            m_strLastError += strRefusal;
        } else {
            ShowStaffRefusals(pParent, strRefusal);
            if (staff.OWNER_CODE.isEmpty())
                m_strLastError.clear();
        }
        if (nReportMode == ReportLastOfBatch) {
            ShowStaffRefusals(pParent, m_strLastError);
            m_strLastError.clear();
        }
        if (bRefresh)
            RebuildStaffShowList();
        return false;
    }

    const int nRows = std::max(1, m_nCountOnePage);
    if (bStore) {
        AppendStaff(staff);
        if (!bRefresh) {
            // A person in the middle of a batch: only counted; the last of the
            // batch redraws the list.
            if (m_nStaffPageRows < nRows)
                ++m_nStaffPageRows;
            else
                m_nStaffPageIdx = int(m_listStaffShow.size()) / nRows + 1;
            return true;
        }
        RebuildStaffShowList();
        if (nReportMode == ReportLastOfBatch && !m_strLastError.isEmpty()) {
            ShowStaffRefusals(pParent, m_strLastError);
            m_strLastError.clear();
        }
        ExcuteScript(QStringLiteral("clearAllStaffListItem"));
        GetPageRecords(kStaffList, nRows, int(m_listStaffShow.size()) / nRows + 1);
        return true;
    }

    // A row of the page being filled.
    EmitPageRow(QStringLiteral("AddStaffToList"), StaffRow(staff, 0));
    if (HoldsRights(staff))
        ChangeStaffRightRow(staff, staff.RIGHT_DOOR_NAMES, QString());
    if (nReportMode == ReportLastOfBatch && !m_strLastError.isEmpty()) {
        ShowStaffRefusals(pParent, m_strLastError);
        m_strLastError.clear();
    }
    return true;
}

QString OrvoClient::StaffRecordRefusal(const STAFF& staff, bool bNew, const QString& strOldID) const
{
    // Every card of the list against every card of every other person, in
    // the cards' one form.
    const QStringList keys = CardNumberKeys(staff.CARD_NUMBER);
    const auto sharesACard = [&keys](const STAFF& cached) {
        if (keys.isEmpty() || cached.CARD_NUMBER.isEmpty())
            return false;
        for (const QString& strKey : CardNumberKeys(cached.CARD_NUMBER))
            if (keys.contains(strKey))
                return true;
        return false;
    };
    if (bNew) {
        if (staff.OWNER_CODE.isEmpty())
            return Tr("person id is not null");
        for (const STAFF& cached : m_vecStaff) {
            if (cached.OWNER_CODE == staff.OWNER_CODE)
                return Tr("person id repeat") + ":" + staff.OWNER_CODE + "; ";
            if (sharesACard(cached))
                return Tr("person card repeat") + ":" + cached.OWNER_Name + "(" + cached.OWNER_CODE + ") ; ";
            if (!staff.SUPERPASSWORD.isEmpty() && cached.SUPERPASSWORD.toUpper() == staff.SUPERPASSWORD.toUpper())
                return cached.OWNER_Name + "(" + cached.OWNER_CODE + "):" + Tr("person SuperPassword repeat") + " ; ";
        }
        return QString();
    }
    const QString strId = strOldID.isEmpty() ? staff.OWNER_CODE : strOldID;
    for (const STAFF& cached : m_vecStaff) {
        if (cached.OWNER_CODE == strId)
            continue;
        if (sharesACard(cached))
            return cached.OWNER_Name + "(" + cached.OWNER_CODE + "):" + Tr("person card repeat");
        if (!staff.SUPERPASSWORD.trimmed().isEmpty()
            && cached.SUPERPASSWORD.toUpper() == staff.SUPERPASSWORD.toUpper())
            return cached.OWNER_Name + "(" + cached.OWNER_CODE + "):" + Tr("person SuperPassword repeat");
    }
    return QString();
}

bool OrvoClient::ModifyStaffRecord(STAFF staff, QString strOldID)
{
    if (strOldID.isEmpty())
        strOldID = staff.OWNER_CODE;
    const QString strRefusal = StaffRecordRefusal(staff, false, strOldID);
    if (!strRefusal.isEmpty()) {
        OnAlert(strRefusal);
        return false;
    }

    // The new record takes the old one's place in the cache; its card may
    // have changed, so the card indexes are made again.
    if (STAFF* pCached = FirstStaff(m_vecStaff, strOldID))
        *pCached = staff;
    else
        AppendStaff(staff);
    StaffCacheChanged();

    EmitPageRow(QStringLiteral("ChangeStaffToList"), StaffRow(staff, strOldID));
    if (!staff.DOOR_RIGHT_DOOR.isEmpty() || !staff.ROLE_CODE.isEmpty())
        ChangeStaffRightRow(staff, staff.RIGHT_DOOR_NAMES, strOldID);
    return true;
}

MainWindowServices::StaffRead OrvoClient::ReloadStaffRecord(const QString& strPersonID, STAFF* pStaff,
                                                            QString* pWhy)
{
    CDataBase* pDb = CDataBase::GetInstance();
    STAFF stored;
    switch (pDb->ReadStoredStaff(strPersonID, &stored)) {
    case CDataBase::RowRead::Read: {
        const STAFF taken = TakeStoredStaff(stored);
        if (pStaff)
            *pStaff = taken;
        return StaffRead::Read;
    }
    case CDataBase::RowRead::Gone:
        DropStaffs({strPersonID});
        return StaffRead::Gone;
    case CDataBase::RowRead::Failed:
        break;
    }
    if (pWhy)
        *pWhy = pDb->GetLastError();
    return StaffRead::NotRead;
}

STAFF OrvoClient::TakeStoredStaff(const STAFF& stored)
{
    STAFF* pCached = FirstStaff(m_vecStaff, stored.OWNER_CODE);
    if (!pCached)
        return stored;
    // Every store of the person's own columns raises its version, and the
    // right summary is read beside it: the same of both is the same person.
    const bool bSameRights = pCached->DOOR_RIGHT_DOOR == stored.DOOR_RIGHT_DOOR
                             && pCached->ROLE_CODE == stored.ROLE_CODE
                             && pCached->ROLE_TIME_ID == stored.ROLE_TIME_ID;
    if (bSameRights && pCached->nRowVersion == stored.nRowVersion)
        return *pCached;
    STAFF taken = stored;
    if (bSameRights) {
        taken.RIGHT_DOOR_NAMES = pCached->RIGHT_DOOR_NAMES;
        taken.ROLE_RIGHT_TEXT = pCached->ROLE_RIGHT_TEXT;
    }
    *pCached = taken;
    // Its cards may be others now.
    StaffCacheChanged();
    EmitPageRow(QStringLiteral("ChangeStaffToList"), StaffRow(taken, taken.OWNER_CODE));
    if (bSameRights)
        ChangeStaffRightRow(taken, taken.RIGHT_DOOR_NAMES, taken.OWNER_CODE);
    else
        // Rights another client gave or took: the right list is read again.
        RefreshRightPage();
    return taken;
}

void OrvoClient::TakeStoredStaffs(const QStringList& ids, const StaffFields& fields)
{
    if (ids.isEmpty())
        return;
    std::vector<STAFF> stored;
    if (!CDataBase::GetInstance()->ReadStoredStaffs(ids, &stored)) {
        // What this window stored is known; the rest of the persons waits for
        // the next read of them.
        for (const QString& strId : ids) {
            if (STAFF* pCached = FirstStaff(m_vecStaff, strId)) {
                fields.ApplyTo(pCached);
                EmitPageRow(QStringLiteral("ChangeStaffToList"), StaffRow(*pCached, strId));
            }
        }
        StaffCacheChanged();
        return;
    }
    QSet<QString> gone(ids.begin(), ids.end());
    for (const STAFF& staff : stored) {
        gone.remove(staff.OWNER_CODE);
        TakeStoredStaff(staff);
    }
    DropStaffs(gone);
}

void OrvoClient::DropStaffs(const QSet<QString>& ids)
{
    const auto gone = std::remove_if(m_vecStaff.begin(), m_vecStaff.end(),
                                     [&ids](const STAFF& staff) { return ids.contains(staff.OWNER_CODE); });
    if (gone == m_vecStaff.end())
        return;
    m_vecStaff.erase(gone, m_vecStaff.end());
    StaffCacheChanged();
    const auto dropped = [&ids](const QString& strId) { return ids.contains(strId); };
    m_pListOperID->removeIf(dropped);
    const bool bListedRights = m_listRightStaffID.removeIf(dropped) > 0;
    // The person list points into the cache: it shows every person again.
    m_listStaffShow.clear();
    for (STAFF& staff : m_vecStaff)
        m_listStaffShow << &staff;
    ExcuteScript(QStringLiteral("clearAllStaffListItem"));
    GetPageRecords(kStaffList, m_nCountOnePage, m_nStaffPageIdx);
    ExcuteScript(QStringLiteral("SetListTotalNum"), {kStaffList, int(m_vecStaff.size())});
    if (bListedRights)
        RefreshRightPage();
}

STAFF* OrvoClient::FindStaff(QString strID, QString strName, QString strCardNo)
{
    if (strID.trimmed().isEmpty() && strName.trimmed().isEmpty() && strCardNo.trimmed().isEmpty())
        return nullptr;
    const QString strCardKey = CardNumberKey(strCardNo);
    for (STAFF& staff : m_vecStaff) {
        if (!strID.trimmed().isEmpty()) {
            if (staff.OWNER_CODE == strID)
                return &staff;
        } else if (!strName.trimmed().isEmpty()) {
            if (staff.OWNER_Name == strName)
                return &staff;
        } else if (HoldsCardKey(staff, strCardKey)) {
            return &staff;
        }
    }
    return nullptr;
}

void OrvoClient::RebuildStaffShowList()
{
    m_listStaffShow.clear();
    for (STAFF& staff : m_vecStaff)
        m_listStaffShow << &staff;
    ExcuteScript(QStringLiteral("SetListTotalNumNoPageIndex"),
                 {kStaffList, int(m_listStaffShow.size()), m_nStaffPageIdx});
}

void OrvoClient::RefreshStaffPage()
{
    ExcuteScript(QStringLiteral("clearAllStaffListItem"));
    m_listStaffShow.clear();
    for (STAFF& staff : m_vecStaff)
        m_listStaffShow << &staff;
    GetPageRecords(kStaffList, m_nCountOnePage, 1);
    ExcuteScript(QStringLiteral("SetListTotalNum"), {kStaffList, int(m_vecStaff.size())});
}

void OrvoClient::OnSearchStaffByIdOrName(QString strSearch, QString strID, QString strName,
                                         QString strDepartmentID, QString strSearchEndDate)
{
    ExcuteScript(QStringLiteral("clearAllStaffListItem"));
    QDate endLimit = QDate::currentDate().addYears(100);
    if (!strSearchEndDate.isEmpty()) {
        const QDate date = QDate::fromString(strSearchEndDate, "yyyy-MM-dd");
        if (date.isValid())
            endLimit = date;
    }
    m_listStaffShow.clear();

    if (!strSearch.isEmpty()) {
        for (STAFF& staff : m_vecStaff)
            if (staff.OWNER_CODE.contains(strSearch) || staff.OWNER_Name.contains(strSearch))
                m_listStaffShow << &staff;
    } else if (strID.isEmpty() && strName.isEmpty() && strDepartmentID.isEmpty() && strSearchEndDate.isEmpty()) {
        for (STAFF& staff : m_vecStaff)
            m_listStaffShow << &staff;
    } else {
        // A person found is listed as the first cached person of its id.
        QHash<QString, STAFF*> firstOfId;
        for (STAFF& staff : m_vecStaff)
            if (!firstOfId.contains(staff.OWNER_CODE))
                firstOfId.insert(staff.OWNER_CODE, &staff);
        for (const STAFF& staff : m_vecStaff) {
            // An id part leaves the end date out.
            if (!strID.isEmpty()) {
                if (!staff.OWNER_CODE.contains(strID))
                    continue;
            } else if (!strSearchEndDate.isEmpty() && staff.END_DATE > endLimit) {
                continue;
            }
            if (!strName.isEmpty() && !staff.OWNER_Name.contains(strName))
                continue;
            if (!strDepartmentID.isEmpty() && !staff.DEPT_FULL_NAME.contains(strDepartmentID))
                continue;
            m_listStaffShow << firstOfId.value(staff.OWNER_CODE);
        }
    }
    GetPageRecords(kStaffList, m_nCountOnePage, 1);
    ExcuteScript(QStringLiteral("SetListTotalNum"), {kStaffList, int(m_listStaffShow.size())});
}

void OrvoClient::OnModifyStaff(QString strPersonID)
{
    if (const STAFF* pStaff = FirstStaff(m_vecStaff, strPersonID))
        OpenModifyStaffDlg(*pStaff);
}

void OrvoClient::OnRightStaff(QString strPersonID)
{
    STAFF* pStaff = FirstStaff(m_vecStaff, strPersonID);
    if (!pStaff)
        return;
    if (pStaff->CARD_NUMBER.isEmpty()) {
        m_pPrompts->ShowMessage(this, Tr("error"), Tr("Please add card first"), 0);
        return;
    }
    OpenStaffRightDlg(pStaff);
}

void OrvoClient::OnLossCardStaff(QString strPersonID)
{
    if (STAFF* pStaff = FirstStaff(m_vecStaff, strPersonID))
        OpenStaffCardLossDlg(pStaff);
}

void OrvoClient::OnModifyStaffStatus(QString strPersonID, int nStatus)
{
    if (!FirstStaff(m_vecStaff, strPersonID))
        return;
    // The status alone, on the person as stored now: another client's edit
    // of its card, name or validity since this window read the person stays.
    // Whether the controllers hold a card record of the person to rewrite is
    // the database's to say, not the cache's.
    StaffFields fields;
    fields.ORVOSTATUS = nStatus;
    bool bRewrite = false;
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb->StoreStaffFields(strPersonID, fields, &bRewrite)) {
        const QString strWhy = pDb->GetLastError();
        // The list shows the person as stored now (a person deleted meanwhile
        // leaves it).
        ReloadStaffRecord(strPersonID, nullptr, nullptr);
        ShowDbError(strWhy);
        return;
    }
    // The page shows the new state once it is stored.
    TakeStoredStaffs({strPersonID}, fields);
    if (bRewrite) {
        ClearOperDevices();
        StartDownloadStaff(strPersonID);
    }
}

// A delete of persons, as an operation of the window's (OperationChain): the
// ids it acts on and what each of its steps found are its own, so that a
// second delete, or any operation pressed meanwhile, neither takes nor changes
// them.
struct OrvoClient::PersonsDelete
{
    // The persons asked for, each once, in the order asked.
    QStringList ids;
    // Those whose rights are marked for removal: their download decides.
    QStringList revoked;
    // The page of the whole list to show at the end; -1: the page shown (the
    // single delete's).
    int nPageIdx = -1;
    // The hold of the controllers while the delete decides and revokes
    // (HoldControllers).
    quint64 nHold = 0;
    // The delete opened the progress hint itself (the batch), and whether a
    // download ran, whose end closes it.
    bool bOwnHint = false;
    bool bDownloaded = false;
    bool bDownloadError = false;
    // Whether the delete of the database ran, and whom it deleted.
    bool bDeleteRan = false;
    QSet<QString> deleted;
    // The controllers whose removal queue the delete filled with the
    // deleted persons' cards: a download of theirs takes them up.
    QList<int> removalControllers;
    // The database's refusals, told once at the end.
    QString strErrors;
};

void OrvoClient::OnDeleteStaff(QString strPersonID, bool bStartDown)
{
    if (!FirstStaff(m_vecStaff, strPersonID)) {
        // After a deletion the list shows every person.
        RebuildStaffShowList();
        return;
    }
    auto pDelete = std::make_shared<PersonsDelete>();
    pDelete->ids = {strPersonID};
    std::vector<OperationChain::Step> steps;
    // What to revoke is decided with the controllers kept: a drawing or a
    // commit that changes the person's rights meanwhile would leave a right
    // the revoke did not see.
    steps.push_back([this, pDelete](OperationChain::Operation& operation) {
        pDelete->nHold = HoldControllers(operation);
    });
    // What must be taken from the controllers is read from the database,
    // the pending rows of every client included: the cache's right fields
    // know committed rights only, and a failed refresh leaves them stale.
    steps.push_back([this, pDelete, bStartDown](OperationChain::Operation& operation) {
        const QString strId = pDelete->ids.first();
        CDataBase* pDb = CDataBase::GetInstance();
        QSet<QString> holders;
        bool bRead = pDb->PersonsHoldingRights(pDelete->ids, &holders);
        if (!bRead)
            pDelete->strErrors = pDb->GetLastError();
        // Without a download the person stays; only its rights are marked
        // for removal.
        const bool bRevoke = bRead && holders.contains(strId);
        if (bRevoke && RevokeStaffRights(strId)) {
            --m_nRightCount;
            if (bStartDown) {
                pDelete->revoked = pDelete->ids;
                RunDeleteDownload(pDelete, operation,
                                  [this, strId] { m_pDevOperManager->QueueDownloadPersonRight(strId); });
                return;
            }
        }
        ReleaseControllers(pDelete->nHold);
        if (bRead && !bRevoke)
            operation.Next();
        else
            operation.Finish();
    });
    // A person whose cards could not be taken from a controller stays.
    steps.push_back([pDelete](OperationChain::Operation& operation) {
        if (pDelete->bDownloadError) {
            operation.Finish();
            return;
        }
        const QString strId = pDelete->ids.first();
        CDataBase* pDb = CDataBase::GetInstance();
        pDelete->bDeleteRan = true;
        if (pDb->DeleteStaff(strId)) {
            pDelete->deleted.insert(strId);
            if (!pDb->CardRemovalControllers({strId}, &pDelete->removalControllers))
                pDelete->strErrors = pDb->GetLastError();
        } else {
            pDelete->strErrors = pDb->GetLastError();
        }
        operation.Next();
    });
    steps.push_back([this, pDelete](OperationChain::Operation& operation) { RunRemovalDownload(pDelete, operation); });
    m_pOperations->Start(std::move(steps),
                         [this, pDelete](OperationChain::End end) { FinishPersonsDelete(*pDelete, end); });
}

void OrvoClient::DeletePersons(const QStringList& ids, int nPageIdx, bool bRightsMarked, bool bOwnHint)
{
    auto pDelete = std::make_shared<PersonsDelete>();
    for (const QString& strId : ids)
        if (!pDelete->ids.contains(strId))
            pDelete->ids << strId;
    pDelete->nPageIdx = nPageIdx;
    pDelete->bOwnHint = bOwnHint;
    if (bRightsMarked)
        pDelete->revoked = pDelete->ids;
    std::vector<OperationChain::Step> steps;
    if (!bRightsMarked) {
        // Every right of the persons marked for removal, from what the
        // database holds, on a thread, the controllers kept meanwhile. A
        // person whose rights the database did not mark keeps its cards on
        // the controllers: it is not deleted either.
        steps.push_back([this, pDelete](OperationChain::Operation& operation) {
            pDelete->nHold = HoldControllers(operation);
        });
        steps.push_back([pDelete](OperationChain::Operation& operation) {
            operation.RunOnThread([pDelete](BackgroundJob&) {
                const QSet<QString> refused = StorePersons(
                    pDelete->ids, [](CDataBase* pDb, const QStringList& all) { return pDb->DeleteStaffsRights(all); },
                    [](CDataBase* pDb, const QString& strId) { return pDb->DeleteStaffRight(strId); },
                    &pDelete->strErrors);
                for (const QString& strId : pDelete->ids)
                    if (!refused.contains(strId))
                        pDelete->revoked << strId;
            });
        });
    }
    // The removals go to the controllers first; only the persons whose cards
    // every controller let go are deleted.
    steps.push_back([this, pDelete](OperationChain::Operation& operation) {
        if (pDelete->revoked.isEmpty()) {
            ReleaseControllers(pDelete->nHold);
            operation.Finish();
            return;
        }
        // The cached persons keep their right texts until the list is
        // refreshed at the end of the download.
        const QSet<QString> revoked(pDelete->revoked.begin(), pDelete->revoked.end());
        m_listRightStaffID.removeIf([&revoked](const QString& strId) { return revoked.contains(strId); });
        RunDeleteDownload(pDelete, operation,
                          [this, ids = pDelete->ids] { m_pDevOperManager->QueueDownloadPersonsRight(ids); });
    });
    // After a download error the persons stay, their rights marked for removal.
    steps.push_back([pDelete](OperationChain::Operation& operation) {
        if (pDelete->bDownloadError) {
            operation.Finish();
            return;
        }
        pDelete->bDeleteRan = true;
        // One transaction for all of them; a refusal of the whole is tried
        // again person by person, so that only the persons the database
        // keeps stay.
        operation.RunOnThread([pDelete](BackgroundJob&) {
            QSet<QString> deleted(pDelete->revoked.begin(), pDelete->revoked.end());
            deleted.subtract(StorePersons(
                pDelete->revoked, [](CDataBase* pDb, const QStringList& all) { return pDb->DeleteStaffs(all); },
                [](CDataBase* pDb, const QString& strId) { return pDb->DeleteStaff(strId); }, &pDelete->strErrors));
            pDelete->deleted = std::move(deleted);
            CDataBase* pDb = CDataBase::GetInstance();
            if (!pDelete->deleted.isEmpty()
                && !pDb->CardRemovalControllers(pDelete->deleted.values(), &pDelete->removalControllers))
                pDelete->strErrors += (pDelete->strErrors.isEmpty() ? QString() : QStringLiteral("\n"))
                                      + pDb->GetLastError();
        });
    });
    steps.push_back([this, pDelete](OperationChain::Operation& operation) { RunRemovalDownload(pDelete, operation); });
    m_pOperations->Start(std::move(steps),
                         [this, pDelete](OperationChain::End end) { FinishPersonsDelete(*pDelete, end); });
}

void OrvoClient::RunDeleteDownload(const std::shared_ptr<PersonsDelete>& pDelete, OperationChain::Operation& operation,
                                   std::function<void()> queueTask)
{
    ClearOperDevices();
    pDelete->bDownloaded = true;
    const std::function<void()> next = operation.Later();
    RunRightOperation(
        std::move(queueTask),
        [pDelete, next](bool bError) {
            pDelete->bDownloadError = bError;
            next();
        },
        pDelete->nHold);
}

void OrvoClient::RunRemovalDownload(const std::shared_ptr<PersonsDelete>& pDelete,
                                    OperationChain::Operation& operation)
{
    pDelete->bDownloaded = pDelete->bDownloaded || !pDelete->removalControllers.isEmpty();
    RunRemovalDownload(pDelete->deleted.values(), pDelete->removalControllers, operation);
}

void OrvoClient::RunRemovalDownload(const QStringList& owners, const QList<int>& controllers,
                                    OperationChain::Operation& operation)
{
    // A download that read the persons' rights before the delete (another
    // client's full download, say) may have written their cards after the
    // delete's own download took them off, and no download writes a
    // controller out of service; the cards wait in the controller's removal
    // queue, and no other download may come to it soon.
    if (controllers.isEmpty()) {
        operation.Next();
        return;
    }
    ClearOperDevices();
    QMap<int, QString> target;
    for (const int nDevice : controllers)
        target.insert(nDevice, kAllDoors);
    SetOperDevices(target);
    const std::function<void()> next = operation.Later();
    RunRightOperation([this, owners] { m_pDevOperManager->QueueDownloadPersonsRight(owners); },
                      [next](bool) { next(); });
}

void OrvoClient::FinishPersonsDelete(PersonsDelete& del, OperationChain::End end)
{
    // A delete cancelled while it kept the controllers lets them go.
    ReleaseControllers(del.nHold);
    // The cache takes what the database did, looked up by key: other
    // operations ran meanwhile.
    if (!del.deleted.isEmpty()) {
        const QSet<QString>& deleted = del.deleted;
        const auto kept = std::remove_if(m_vecStaff.begin(), m_vecStaff.end(),
                                         [&deleted](const STAFF& staff) { return deleted.contains(staff.OWNER_CODE); });
        m_vecStaff.erase(kept, m_vecStaff.end());
        StaffCacheChanged();
        // A right list read while the persons' rights were taken from the
        // controllers may have listed them again.
        m_listRightStaffID.removeIf([&deleted](const QString& strId) { return deleted.contains(strId); });
    }
    if (del.bDeleteRan) {
        // The list shows every person again; the page's rows are drawn anew
        // here, as the delete may have ended long after the page asked for
        // them.
        if (del.nPageIdx < 0)
            RebuildStaffShowList();
        m_listStaffShow.clear();
        for (STAFF& staff : m_vecStaff)
            m_listStaffShow << &staff;
        ExcuteScript(QStringLiteral("clearAllStaffListItem"));
        GetPageRecords(kStaffList, m_nCountOnePage, del.nPageIdx < 0 ? m_nStaffPageIdx : del.nPageIdx);
    } else if (end == OperationChain::End::Cancelled && !del.revoked.isEmpty()) {
        // The rights marked for removal stay marked; the right list shows
        // what the database grants until their download.
        RefreshRightPage();
    }
    // A hint no download closed is closed here.
    if (del.bOwnHint && !del.bDownloaded)
        ShowProcessHint(1, 1, Tr("Finish"), Tr("Finish"), QStringLiteral("ok"));
    if (!del.strErrors.isEmpty())
        ShowDbError(del.strErrors);
    if (end == OperationChain::End::Cancelled)
        m_pPrompts->SetHintText(Tr("Cancelled.") + QLatin1Char(' ') + Tr("Persons deleted:")
                                + QStringLiteral(" %1 / %2").arg(del.deleted.size()).arg(del.ids.size()));
}

// --- The department dialog and the department choices of the person dialog ---------

void OrvoClient::ShowDepartmentManagerDlg(QString& strDepartment)
{
    QString strChosen = strDepartment;
    if (RunDepartmentDlg(strChosen))
        strDepartment = strChosen;
}

void OrvoClient::ClearStaffDlgDepartments()
{
    if (PageHost* pPage = StaffDlgPage())
        pPage->callPage(QStringLiteral("deleteAllDept"));
}

void OrvoClient::AddStaffDlgDepartment(QString strName)
{
    if (PageHost* pPage = StaffDlgPage())
        pPage->callPage(QStringLiteral("addDeptItem"), {strName});
}

void OrvoClient::FillStaffDlgDeptTree(const std::vector<TREE_NODE_PATH>& vecTree)
{
    PageHost* pPage = StaffDlgPage();
    if (!pPage)
        return;
    pPage->callPage(QStringLiteral("deleteAllArea"));
    for (const TREE_NODE_PATH& branch : vecTree) {
        QStringList names;
        for (const std::string& strName : branch.names)
            names << QString::fromStdString(strName);
        pPage->callPage(QStringLiteral("addAreaItem"), {names.join(QLatin1Char('\\'))});
    }
}
