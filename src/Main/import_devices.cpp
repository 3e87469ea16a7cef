// OrvoClient: the device import. Each row of the file is a controller with its
// door layout, door names and one area path per door: the missing areas are
// created, every new controller is stored with its doors and joins the device
// register, and the imported controllers are logged in at the end. Also the
// area lookup by backslash path that creates the missing levels. The rows are
// stored on a thread of their own; the cache, the register and the logins
// follow here, for the controllers stored.

#include "OrvoClient.h"

#include "BackgroundJob.h"
#include "CDataBase.h"
#include "CManualAdd.h"
#include "DeviceOperManager.h"
#include "Helpers.h"
#include "ImportFile.h"
#include "Language.h"
#include "TreePath.h"

#include <QHash>

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

bool StoreArea(const AREA& area)
{
    return CDataBase::GetInstance()->AddArea(area);
}

// What the rows' thread works with and hands over: copies of the controller
// cache (code -> address) and of the door types, grown by the controllers
// this import stores, so that the thread never reads the window's own lists.
struct DeviceImport
{
    QHash<int, QString> devices;
    QMap<QString, int> doorTypes;
    std::vector<DEVICE> stored;
};

void ImportDeviceRows(BackgroundJob& job, ImportFile& file, DeviceImport& import)
{
    CDataBase* pDb = CDataBase::GetInstance();
    const QString strDbError = Tr("DB OPERATOR error:");
    int nRow = 1;
    const auto report = [&](const QString& strId, const QString& strProblem) { file.Report(nRow, strId, strProblem); };

    // Without the areas of the database no path is resolved: creating them
    // again would make a second tree.
    std::vector<AREA> areas;
    const bool bAreasRead = pDb->GetAllArea(&areas);
    if (!bAreasRead)
        report(QString(), strDbError + pDb->GetLastError());

    file.StoreRows(job, [&](int nRowNow) {
        nRow = nRowNow;
        const QString strId = file.Cell(nRow, 1);
        const QString strIP = file.Cell(nRow, 2);
        const QString strType = file.Cell(nRow, 3);
        // A row left blank is no controller; one with cells but no id or
        // address is reported.
        if (strId.isEmpty()) {
            if (!file.RowIsBlank(nRow))
                report(strId, Tr("Device Code is not null"));
            return false;
        }
        if (strIP.isEmpty()) {
            report(strId, Tr("IP is not null"));
            return false;
        }
        bool bNumber = false;
        const int nDeviceId = strId.trimmed().toInt(&bNumber);
        if (!bNumber || nDeviceId < 1) {
            report(strId, Tr("Device ID error:") + strId);
            return false;
        }
        // The controller session's address rule, as the register dialogs hold it.
        int nAddress = 0;
        if (!IpTextToNumber(nAddress, strIP.trimmed().toStdString())) {
            report(strId, Tr("Device IP error:") + strIP);
            return false;
        }

        const QStringList doorNames = file.Cell(nRow, 5).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (import.devices.contains(nDeviceId)) {
            report(strId, Tr("Data repeat:") + strId + QLatin1Char('/') + strIP);
            return false;
        }
        // Another controller of the address is refused, as the cache would.
        for (auto it = import.devices.cbegin(); it != import.devices.cend(); ++it) {
            if (SameIpAddress(it.value(), strIP.trimmed())) {
                report(strId, Tr("Device IP  cannot repeat!"));
                return false;
            }
        }

        DEVICE device;
        device.DEVICE_CODE = nDeviceId;
        device.DEVICE_IP = strIP.trimmed();
        bool bTypeNumber = false;
        device.DEVICE_Type = strType.trimmed().toInt(&bTypeNumber);
        if (!bTypeNumber)
            device.DEVICE_Type = import.doorTypes.value(strType, 2);
        OrvoClient::BuildDoors(&device, doorNames);

        // The row's new areas and its controller are one change: a refused
        // row leaves no area behind, in the database or in the copy the next
        // rows resolve their paths in.
        const std::vector<AREA> areasBefore = areas;
        QString strProblem;
        const bool bStored = pDb->RunInTransaction([&] {
            // One area path per door, each followed by ";"; the text after
            // the last ";" is not read.
            const QStringList paths = file.Cell(nRow, 4).split(QLatin1Char(';'));
            QStringList doorAreas;
            for (int n = 0; n + 1 < paths.size(); ++n) {
                const AREA* pArea = nullptr;
                if (bAreasRead && !paths[n].trimmed().isEmpty()) {
                    bool bAreaStored = true;
                    pArea = TreePath::FindPath(paths[n], areas, TreePath::AreaFields(), StoreArea, &bAreaStored);
                    if (!bAreaStored) {
                        strProblem = strDbError + pDb->GetLastError();
                        return false;
                    }
                }
                doorAreas << (pArea ? TreePath::Plain(pArea->FULL_NAME) : QString());
            }
            for (size_t n = 0; n < device.doors.size(); ++n)
                device.doors[n].AREANAME = doorAreas.value(int(n));
            device.DOOR_AREA_NAMES.clear();
            for (const QString& strArea : doorAreas)
                device.DOOR_AREA_NAMES += strArea + QLatin1Char(';');
            if (!pDb->AddDevice(device)) {
                strProblem = strDbError + pDb->GetLastError();
                return false;
            }
            return true;
        });
        if (!bStored) {
            areas = areasBefore;
            report(strId, strProblem.isEmpty() ? strDbError + pDb->GetLastError() : strProblem);
            return false;
        }
        import.devices.insert(device.DEVICE_CODE, device.DEVICE_IP);
        import.stored.push_back(device);
        return true;
    });
}

}  // namespace

bool OrvoClient::AddArea(QString strAllAreaName, std::vector<AREA>& vecAreaInfo)
{
    return TreePath::EnsurePath(strAllAreaName, vecAreaInfo, TreePath::AreaFields(), StoreArea);
}

AREA* OrvoClient::GetArea(QString strAreaName, std::vector<AREA>& vecAreaInfo)
{
    return TreePath::FindPath(strAreaName, vecAreaInfo, TreePath::AreaFields(), StoreArea);
}

void OrvoClient::OnImportDevice()
{
    if (RefuseWhileJobRuns())
        return;
    auto pFile = std::make_shared<ImportFile>(m_pPrompts, this);
    if (!pFile->Open({"Please notice: this function only import valid Device data", QStringLiteral("/device"), 5,
                      {"DeviceID", "DeviceIP", "DeviceType"}}))
        return;

    auto pImport = std::make_shared<DeviceImport>();
    for (const DEVICE& device : m_vecDevice)
        pImport->devices.insert(device.DEVICE_CODE, device.DEVICE_IP);
    pImport->doorTypes = *m_pMapDoorGroup;
    m_pDevOperManager->ClearDeviceFilter();

    RunFileImport(
        pFile, [pFile, pImport](BackgroundJob& job) { ImportDeviceRows(job, *pFile, *pImport); },
        [this, pFile, pImport] {
            // Checked, cached and registered with all doors as the target of
            // the login below; nothing is queued for them yet.
            int nImported = 0;
            for (const DEVICE& device : pImport->stored)
                if (AddManualDevice(false, device, true, false))
                    ++nImported;
            // The logins go to the imported controllers only: with none, the
            // empty target would mean every controller.
            if (nImported > 0)
                m_pDevOperManager->AddTaskLoginAll();
            pFile->Finish();
            pFile->Close();
            ListDoorIcon(QString(), QString(), 1);
            // The area choices of the manual adding show the areas the file created.
            if (m_pManualAddDlg)
                m_pManualAddDlg->RefreshAreas();
        });
}
