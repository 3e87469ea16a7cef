// OrvoClient: the exchange with the customer's database. The sync button gives
// persons without a card the newest card the customer's database lists for
// them; the change-record jobs of the worker loop report here, and each result
// starts the next step: read the changed persons, write the rights they
// produced to the controllers and show the persons again, archive the records.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "DeviceOperManager.h"
#include "IniConfigHelp.h"
#include "Language.h"

#include <QDebug>

namespace {

enum SyncJob {
    kJobReload = 1,
    kJobReadPersons = 2,
    kJobArchive = 3,
    kJobCardEvent = 4,
    kJobConnection = 99,
};

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

}  // namespace

void OrvoClient::OnBtnClickSync()
{
    // Only the card-change table of sync type 1 has card numbers to take; the
    // page shows the button nowhere else.
    if (!SyncCardsAvailable()) {
        OnAlert(Tr("No connection to the customer's database is configured."));
        return;
    }
    const QString strInProgress = Tr("Operation in progress.");
    const QString strWait = Tr("wait...");
    ShowProcessHint(1, 0, strInProgress, strWait, QString());
    CDataBase* pDb = CDataBase::GetInstance();
    for (STAFF& staff : m_vecStaff) {
        if (!staff.CARD_NUMBER.isEmpty())
            continue;
        // A failure is collected by the hint; the others are still asked.
        if (!pDb->SyncStaffCardNumber(&staff)) {
            ShowProcessHint(2, 1, strInProgress, strWait, pDb->GetLastError());
            continue;
        }
        if (staff.CARD_NUMBER.isEmpty())
            continue;
        for (const STAFF& other : m_vecStaff) {
            if (other.OWNER_CODE == staff.OWNER_CODE
                || other.CARD_NUMBER.compare(staff.CARD_NUMBER, Qt::CaseInsensitive) != 0)
                continue;
            OnAlert(other.OWNER_Name + "/" + staff.CARD_NUMBER + "/ " + staff.OWNER_Name + ":"
                    + Tr("person card repeat"));
            staff.CARD_NUMBER.clear();
            break;
        }
        if (!staff.CARD_NUMBER.isEmpty())
            EmitPageRow(QStringLiteral("ChangeStaffToList"), StaffRow(staff, 0));
    }
    StaffCacheChanged();
    ShowProcessHint(1, 1, Tr("Finish"), Tr("Finish"), QStringLiteral("ok"));
}

bool OrvoClient::SyncCardsAvailable()
{
    return IniConfigHelp().GetSyncType().trimmed() == QLatin1String("1");
}

void OrvoClient::SqlHelperSendFinshedResult(int nFinType, int nFinResult, QString sFinError)
{
    const bool bOK = nFinResult == 1;
    CDataBase* pDb = CDataBase::GetInstance();
    QString strMessage;
    switch (nFinType) {
    case kJobReload:
        strMessage = Tr("Reader t_changerecord error:");
        if (bOK)
            pDb->LMTQReadChangePerson();
        else
            m_bSyncRunning = false;
        break;
    case kJobReadPersons:
        strMessage = Tr("update right data error:");
        if (!bOK) {
            m_bSyncRunning = false;
            break;
        }
        // The rights of the changed persons go to every controller; the end of
        // that download archives the change records (download_progress.cpp).
        // A download already running ends first, so that its end does not
        // archive records whose rights were never written: this one is marked
        // as the sync's only when it starts.
        ClearOperDevices();
        RunRightOperation([this] {
            m_bSyncDownload = true;
            m_pDevOperManager->QueueDownloadRight(1);
        });
        ReloadStaffCache();
        break;
    case kJobArchive:
        strMessage = Tr("update History data error:");
        m_bSyncRunning = false;
        if (bOK && sFinError.isEmpty())
            m_bSyncFailureTold = false;
        break;
    case kJobCardEvent:
        strMessage = Tr("sync cardevent data error:");
        break;
    case kJobConnection:
        // Told once per outage by the database object already.
        if (!sFinError.isEmpty())
            OnAlert(sFinError);
        return;
    default:
        return;
    }
    if (!sFinError.isEmpty())
        TellSyncFailure(strMessage + sFinError);
}

void OrvoClient::TellSyncFailure(const QString& strText)
{
    // A box holds the page's script queue while it is open: the same failure
    // every few minutes would keep the window from showing anything else.
    if (m_bSyncFailureTold) {
        qWarning().noquote() << "customer database exchange:" << strText;
        return;
    }
    m_bSyncFailureTold = true;
    OnAlert(strText);
}

void OrvoClient::EndSyncAfterFailedDownload()
{
    // The change records stay unarchived and are read again; a chain left
    // marked as running would never start again while the program runs.
    m_bSyncRunning = false;
    TellSyncFailure(Tr("update right data error:")
                    + Tr("A controller did not take the rights of the changed persons; their change records are taken "
                         "again by the next sync."));
}

void OrvoClient::ReloadStaffCache()
{
    // A failed read keeps the persons the window had.
    std::vector<STAFF> vecStaff;
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb->GetAllStaff(&vecStaff)) {
        ShowDbError(pDb->GetLastError());
        return;
    }
    m_listStaffShow.clear();
    m_vecStaff.swap(vecStaff);
    StaffCacheChanged();
    RefreshStaffPage();
    // The right list names persons of the cache: those gone go from it too.
    RefreshRightPage();
}
