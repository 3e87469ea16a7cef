// OrvoClient: the right list read again after every change of rights (a
// commit, a download's end, a role deleted). At a site the read is every
// person's rights, so it runs on a thread of its own with its own connection;
// what it found is taken into the cached persons here, on the window's thread,
// in one pass by key, and only the page shown is sent again. A change asked
// for while a read runs, or a person cache changed meanwhile, reads once more
// after it, so that the list ends as the database stands after the last
// change.

#include "OrvoClient.h"

#include "BackgroundJob.h"
#include "CDataBase.h"

#include <QHash>

namespace {

constexpr int kRightList = 7;

}  // namespace

struct OrvoClient::StaffRights
{
    QString strRole;
    QString strRoleTime;
    QString strDoorRight;
};

namespace {

// What the read found: the persons in service that hold rights, or why it failed.
struct RightListRead
{
    bool bRead = false;
    QString strError;
    QHash<QString, OrvoClient::StaffRights> rights;
};

}  // namespace

void OrvoClient::RefreshRightPage()
{
    if (m_pRightRefresh) {
        m_bRightRefreshAgain = true;
        return;
    }
    m_bRightRefreshAgain = false;
    auto pRead = std::make_shared<RightListRead>();
    const quint64 nGeneration = m_nStaffCacheGeneration;
    m_pRightRefresh = std::make_unique<BackgroundJob>();
    BackgroundJob* pJob = m_pRightRefresh.get();
    connect(
        pJob, &BackgroundJob::FinishedSignal, this,
        [this, pJob, pRead, nGeneration] {
            if (m_pRightRefresh.get() != pJob)
                return;
            // The job's thread has emitted its last signal: it ends at once.
            const std::unique_ptr<BackgroundJob> pDone = std::move(m_pRightRefresh);
            if (!pRead->bRead)
                // The list stays as it was rather than showing every person without rights.
                ShowDbError(pRead->strError);
            else if (nGeneration != m_nStaffCacheGeneration)
                // Persons deleted or stored meanwhile may hold other rights
                // than the read found: it is taken again.
                m_bRightRefreshAgain = true;
            else
                ShowRightList(pRead->rights);
            if (m_bRightRefreshAgain)
                RefreshRightPage();
        },
        Qt::QueuedConnection);
    pJob->Start([pRead] {
        CDataBase* pDb = CDataBase::GetInstance();
        QMap<QString, QString> mapRights;
        if (pDb->GetStaffRightInfoMap(&mapRights) < 0) {
            pRead->strError = pDb->GetLastError();
            return;
        }
        pRead->rights.reserve(mapRights.size());
        for (auto it = mapRights.cbegin(); it != mapRights.cend(); ++it) {
            const QString& strValue = it.value();
            pRead->rights.insert(it.key(), {strValue.section(QLatin1Char('@'), 0, 0),
                                            strValue.section(QLatin1Char('@'), 1, 1),
                                            strValue.section(QLatin1Char('@'), 2)});
        }
        pRead->bRead = true;
    });
}

void OrvoClient::ShowRightList(const QHash<QString, StaffRights>& rights)
{
    EmitPageRow(QStringLiteral("ReInitStaffRightList"), {});
    m_nRightCount = 0;
    m_listRightStaffID.clear();
    for (STAFF& staff : m_vecStaff) {
        const auto found = rights.constFind(staff.OWNER_CODE);
        if (found == rights.cend()) {
            staff.DOOR_RIGHT_DOOR.clear();
            staff.RIGHT_DOOR_NAMES.clear();
            staff.ROLE_RIGHT_TEXT.clear();
            staff.ROLE_CODE = QStringLiteral("0");
            staff.ROLE_TIME_ID.clear();
            continue;
        }
        const StaffRights& right = found.value();
        if (right.strRole != staff.ROLE_CODE || right.strRoleTime != staff.ROLE_TIME_ID) {
            staff.ROLE_CODE = right.strRole;
            staff.ROLE_TIME_ID = right.strRoleTime;
            staff.ROLE_RIGHT_TEXT.clear();
            staff.RIGHT_DOOR_NAMES.clear();
        }
        if (right.strDoorRight != staff.DOOR_RIGHT_DOOR) {
            staff.DOOR_RIGHT_DOOR = right.strDoorRight;
            staff.RIGHT_DOOR_NAMES.clear();
            staff.ROLE_RIGHT_TEXT.clear();
        }
        m_listRightStaffID << staff.OWNER_CODE;
    }
    GetPageRecords(kRightList, m_nCountOnePage, m_nRightPageIdx);
    m_nRightCount = int(m_listRightStaffID.size());
    if (m_nRightPageIdx < 2)
        ExcuteScript(QStringLiteral("SetListTotalNum"), {kRightList, m_nRightCount});
    else
        ExcuteScript(QStringLiteral("SetListTotalNumNoPageIndex"), {kRightList, m_nRightCount, m_nRightPageIdx});
}
