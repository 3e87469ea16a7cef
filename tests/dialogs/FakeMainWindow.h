#pragma once

// The main window as the dialogs see it, recording what they ask of it, so a
// dialog's logic is tested without the whole window. Each family of dialogs
// keeps its calls in its own block, as in MainWindowServices.

#include "MainWindowServices.h"

#include "AccountRecords.h"
#include "CDataBase.h"
#include "DeviceOper.h"
#include "DeviceRecords.h"
#include "Helpers.h"
#include "PersonRecords.h"
#include "ScheduleRecords.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class FakeMainWindow : public MainWindowServices
{
public:
    // Every call in order, as "Name(arguments)", for tests that check the order.
    QStringList calls;

    // --- Controller registration: LAN search, manual adding, areas -------------

    // The controllers the window holds; the checks and the adding use them.
    // Addresses listed in takenIPs count as taken by another controller, and
    // so do those of the cached controllers unless bIPsOfDevicesTaken is false.
    std::vector<DEVICE> devices;
    QStringList takenIPs;
    bool bIPsOfDevicesTaken = true;
    // Answers of the checks and of the adding when set; else the register's rule
    // on devices.
    bool bRefuseDevice = false;
    // The trees the person dialog's page was given, names joined by "\".
    QStringList staffDlgDepartments;

    bool CheckDevIsOK(DEVICE Device, bool bModify) override
    {
        calls << QString("CheckDevIsOK(%1,%2,%3)").arg(Device.DEVICE_CODE).arg(Device.DEVICE_IP).arg(bModify);
        return !bRefuseDevice && !Clashes(Device, bModify);
    }
    bool CheckDevIPRepeat(int nDeviceId, QString strIP, QString& strMessage, bool bShow) override
    {
        calls << QString("CheckDevIPRepeat(%1,%2,%3)").arg(nDeviceId).arg(strIP).arg(bShow);
        if (takenIPs.contains(strIP)) {
            strMessage = "Device IP  cannot repeat!";
            return false;
        }
        for (const DEVICE& device : devices) {
            if (bIPsOfDevicesTaken && device.DEVICE_CODE != nDeviceId && device.DEVICE_IP == strIP) {
                strMessage = "Device IP  cannot repeat!";
                return false;
            }
        }
        return true;
    }
    bool AddManualDevice(bool bClearCards, DEVICE device, bool bAdd, bool bLogin) override
    {
        calls << QString("AddManualDevice(%1,%2,%3,%4)").arg(bClearCards).arg(device.DEVICE_CODE).arg(bAdd).arg(bLogin);
        if (bRefuseDevice || (bAdd && Clashes(device, false)))
            return false;
        devices.push_back(device);
        if (device.ENABLE != 0)
            RegisterWithManager(device);
        return true;
    }
    void ModifyDevice(bool bClearCards, DEVICE device) override
    {
        calls << QString("ModifyDevice(%1,%2)").arg(bClearCards).arg(device.DEVICE_CODE);
        modifiedDevices.push_back(device);
        for (DEVICE& cached : devices)
            if (cached.DEVICE_CODE == device.DEVICE_CODE)
                cached = device;
        RegisterWithManager(device);
    }
    // A test sets it to have every connection edit refused with this text.
    QString strConnectionRefusal;
    QString ConnectionEditRefusal(const DEVICE& device) const override
    {
        for (const DEVICE& cached : devices)
            if (cached.DEVICE_CODE == device.DEVICE_CODE && !SameConnection(cached, device))
                return strConnectionRefusal;
        return QString();
    }
    int GetNextDeviceID() const override
    {
        int nLargest = 0;
        for (const DEVICE& device : devices)
            nLargest = std::max(nLargest, device.DEVICE_CODE);
        return nLargest + 1;
    }
    void ListDoorIcon(QString strAreaID, QString strAreaname, int nOperationtype) override
    {
        calls << QString("ListDoorIcon(%1,%2,%3)").arg(strAreaID, strAreaname).arg(nOperationtype);
    }
    void OnAddManual(QString strNum) override { calls << QString("OnAddManual(%1)").arg(strNum); }
    void RemoveDeviceArea(QString strAreaID, QString strFullName) override
    {
        calls << QString("RemoveDeviceArea(%1,%2)").arg(strAreaID, strFullName);
    }
    void RenameDeviceArea(QString strAreaID, QString strNewFullName, QString strAreaID2,
                          QString strOldFullName) override
    {
        calls << QString("RenameDeviceArea(%1,%2,%3,%4)").arg(strAreaID, strNewFullName, strAreaID2, strOldFullName);
    }
    void ReloadListPage(int nType) override { calls << QString("ReloadListPage(%1)").arg(nType); }
    void GetAllArea() override { calls << "GetAllArea()"; }
    void RemoveStaffDepartment(QString strDeptID, QString strFullName) override
    {
        calls << QString("RemoveStaffDepartment(%1,%2)").arg(strDeptID, strFullName);
    }
    void RenameStaffDepartment(QString strDeptID, QString strNewFullName, QString strDeptID2,
                               QString strOldFullName) override
    {
        calls << QString("RenameStaffDepartment(%1,%2,%3,%4)").arg(strDeptID, strNewFullName, strDeptID2, strOldFullName);
    }
    void ClearStaffDlgDepartments() override
    {
        calls << "ClearStaffDlgDepartments()";
        staffDlgDepartments.clear();
    }
    void AddStaffDlgDepartment(QString strName) override
    {
        calls << QString("AddStaffDlgDepartment(%1)").arg(strName);
        staffDlgDepartments << strName;
    }
    void FillStaffDlgDeptTree(const std::vector<TREE_NODE_PATH>& vecTree) override
    {
        calls << QString("FillStaffDlgDeptTree(%1)").arg(vecTree.size());
        staffDlgDepartments.clear();
        for (const TREE_NODE_PATH& branch : vecTree) {
            QStringList names;
            for (const std::string& strName : branch.names)
                names << QString::fromStdString(strName);
            staffDlgDepartments << names.join('\\');
        }
    }

    bool Clashes(const DEVICE& device, bool bModify) const
    {
        for (const DEVICE& cached : devices) {
            if (bModify && cached.DEVICE_CODE == device.DEVICE_CODE)
                continue;
            if (cached.DEVICE_IP == device.DEVICE_IP || (!bModify && cached.DEVICE_CODE == device.DEVICE_CODE))
                return true;
        }
        return false;
    }

    // --- Controller settings: network, door parameters, open modes -------------

    // The controller manager's copy of each controller the window registered,
    // a controller object per device code, filled as the window fills the
    // manager's: registered or refreshed by AddManualDevice, ModifyDevice and
    // CachedDeviceChanged; RegisterWithManager as the window's start-up does.
    std::map<int, std::shared_ptr<DeviceOper>> managerCopies;

    void RegisterWithManager(DEVICE device)
    {
        std::shared_ptr<DeviceOper>& pCopy = managerCopies[device.DEVICE_CODE];
        if (!pCopy)
            pCopy = std::make_shared<DeviceOper>();
        pCopy->SetDeviceInfo(&device);
    }
    // The controller read again from the database, as the window reads it:
    // the cache and the manager's copy take it, or let it go when it is gone.
    // The controllers read again, in order (kept apart from calls: a dialog
    // reads its controller at every opening).
    QList<int> reloadedDevices;
    bool ReloadDeviceRecord(int nDeviceId) override
    {
        reloadedDevices << nDeviceId;
        DEVICE stored;
        switch (CDataBase::GetInstance()->ReadStoredDevice(nDeviceId, &stored)) {
        case CDataBase::RowRead::Read:
            for (DEVICE& cached : devices) {
                if (cached.DEVICE_CODE != nDeviceId)
                    continue;
                for (DEVICE_DOOR& door : stored.doors)
                    for (const DEVICE_DOOR& before : cached.doors)
                        if (before.DOOR_CODE == door.DOOR_CODE) {
                            door.DOOR_STATE = before.DOOR_STATE;
                            door.OPEN_DOOR_MODE = before.OPEN_DOOR_MODE;
                        }
                cached = stored;
                if (managerCopies.count(nDeviceId) != 0)
                    RegisterWithManager(stored);
            }
            return true;
        case CDataBase::RowRead::Gone:
            devices.erase(std::remove_if(devices.begin(), devices.end(),
                                         [nDeviceId](const DEVICE& cached) { return cached.DEVICE_CODE == nDeviceId; }),
                          devices.end());
            managerCopies.erase(nDeviceId);
            return true;
        case CDataBase::RowRead::Failed:
            break;
        }
        return false;
    }
    void CachedDeviceChanged(int nDeviceId) override
    {
        calls << QString("CachedDeviceChanged(%1)").arg(nDeviceId);
        DEVICE* pCached = FindDeviceByID(QString::number(nDeviceId));
        const auto it = managerCopies.find(nDeviceId);
        if (pCached && it != managerCopies.end())
            it->second->UpdateDeviceMap(pCached);
    }

    // AddSearchedDevices answers addSearchedAnswer. What the dialogs handed over:
    bool addSearchedAnswer = true;
    std::vector<DEVICE> modifiedDevices;
    std::vector<DEVICE> searchedDevices;
    std::vector<DEVICE> addedSearchedDevices;

    DEVICE GetDeviceByID(int nDeviceId) const override
    {
        for (const DEVICE& device : devices)
            if (device.DEVICE_CODE == nDeviceId)
                return device;
        return DEVICE();
    }
    DEVICE* FindDeviceByID(QString strDeviceId) override
    {
        for (DEVICE& device : devices)
            if (!strDeviceId.trimmed().isEmpty() && device.DEVICE_CODE == strDeviceId.trimmed().toInt())
                return &device;
        return nullptr;
    }
    void ModifySearchedDevice(DEVICE device, QString strDeviceOldIP) override
    {
        calls << QString("ModifySearchedDevice(%1, %2)").arg(device.DEVICE_IP, strDeviceOldIP);
        searchedDevices.push_back(device);
    }
    bool AddSearchedDevices(DEVICE device) override
    {
        calls << QString("AddSearchedDevices(%1)").arg(device.DEVICE_IP);
        addedSearchedDevices.push_back(device);
        return addSearchedAnswer;
    }
    void ShowSearchedDevNetConfig(QString strIP, QString strMask, QString strGateway, QString strPwd,
                                  QString strSearchKey) override
    {
        calls << QString("ShowSearchedDevNetConfig(%1, %2, %3, %4, %5)")
                     .arg(strIP, strMask, strGateway, strPwd, strSearchKey);
    }
    void ShowDoorControlResult(int nDeviceId, int nDoor, QString strIP, QString strDoorName, int nResult) override
    {
        calls << QString("ShowDoorControlResult(%1, %2, %3, %4, %5)")
                     .arg(nDeviceId)
                     .arg(nDoor)
                     .arg(strIP, strDoorName)
                     .arg(nResult);
    }

    // --- Person dialog and saving a person ---------------------------------------

    // The person cache. A person whose id or card another one holds is
    // refused and counted in nStaffRefusals, as the window refuses it; so are
    // persons whose id is in refusedIds, and every person with bRefuseAll.
    std::vector<STAFF> persons;
    int nStaffRefusals = 0;
    QStringList refusedIds;
    bool bRefuseAll = false;
    // Runs in every AddStaffRecord, before the answer (a test's operator acting meanwhile).
    std::function<void()> onAddStaff;
    // Runs in every StaffRecordRefusal (a check before a person is stored).
    std::function<void()> onStaffCheck;
    std::vector<DEPARTMENT> departments;
    QStringList alerts;
    // The operator in the department dialog: onDepartmentDlg when set, else the
    // full name in strDepartmentChoice (unchanged when empty).
    std::function<void(QString&)> onDepartmentDlg;
    QString strDepartmentChoice;

    STAFF* FindStaff(QString strID, QString strName, QString strCardNo) override
    {
        for (STAFF& cached : persons) {
            if ((!strID.isEmpty() && cached.OWNER_CODE == strID)
                || (strID.isEmpty() && !strName.isEmpty() && cached.OWNER_Name == strName)
                || (strID.isEmpty() && strName.isEmpty() && CardsHoldKey(cached.CARD_NUMBER, CardNumberKey(strCardNo))))
                return &cached;
        }
        return nullptr;
    }
    bool AddStaffRecord(STAFF person, bool bStore, bool bRefresh, int nReportMode, QWidget*) override
    {
        calls << QString("AddStaffRecord(%1,%2,%3,%4,%5)")
                     .arg(person.OWNER_CODE, person.CARD_NUMBER)
                     .arg(int(bStore))
                     .arg(int(bRefresh))
                     .arg(nReportMode);
        if (onAddStaff)
            onAddStaff();
        if (bRefuseAll || refusedIds.contains(person.OWNER_CODE)) {
            ++nStaffRefusals;
            return false;
        }
        for (const STAFF& cached : persons) {
            if (cached.OWNER_CODE == person.OWNER_CODE
                || (!person.CARD_NUMBER.isEmpty() && cached.CARD_NUMBER == person.CARD_NUMBER)) {
                ++nStaffRefusals;
                return false;
            }
        }
        persons.push_back(person);
        ++nStaffGeneration;
        return true;
    }
    QString StaffRecordRefusal(const STAFF& person, bool bNew, const QString& strOldID) const override
    {
        if (onStaffCheck)
            onStaffCheck();
        const QString strId = bNew ? QString() : (strOldID.isEmpty() ? person.OWNER_CODE : strOldID);
        if (bRefuseAll || refusedIds.contains(person.OWNER_CODE))
            return QString("refused:%1").arg(person.OWNER_CODE);
        for (const STAFF& cached : persons) {
            if (bNew && cached.OWNER_CODE == person.OWNER_CODE)
                return QString("id repeat:%1").arg(person.OWNER_CODE);
            if (cached.OWNER_CODE != strId && !person.CARD_NUMBER.isEmpty() && cached.CARD_NUMBER == person.CARD_NUMBER)
                return QString("card repeat:%1").arg(person.CARD_NUMBER);
        }
        return QString();
    }
    bool ModifyStaffRecord(STAFF person, QString strOldID) override
    {
        calls << QString("ModifyStaffRecord(%1,%2,%3)").arg(person.OWNER_CODE, person.CARD_NUMBER, strOldID);
        const QString strId = strOldID.isEmpty() ? person.OWNER_CODE : strOldID;
        if (refusedIds.contains(person.OWNER_CODE)) {
            ++nStaffRefusals;
            return false;
        }
        for (const STAFF& cached : persons) {
            if (cached.OWNER_CODE != strId && !person.CARD_NUMBER.isEmpty()
                && cached.CARD_NUMBER == person.CARD_NUMBER) {
                ++nStaffRefusals;
                return false;
            }
        }
        ++nStaffGeneration;
        for (STAFF& cached : persons) {
            if (cached.OWNER_CODE == strId) {
                cached = person;
                return true;
            }
        }
        persons.push_back(person);
        return true;
    }
    void OnAlert(QString strMsg) override
    {
        calls << QString("OnAlert(%1)").arg(strMsg);
        alerts << strMsg;
    }
    void StartDownloadStaff(QString strPersonID) override
    {
        calls << QString("StartDownloadStaff(%1)").arg(strPersonID);
    }
    void ShowDepartmentManagerDlg(QString& strDepartment) override
    {
        calls << QString("ShowDepartmentManagerDlg(%1)").arg(strDepartment);
        if (onDepartmentDlg)
            onDepartmentDlg(strDepartment);
        else if (!strDepartmentChoice.isEmpty())
            strDepartment = strDepartmentChoice;
    }
    bool DepartmentDlgList(std::vector<DEPARTMENT>* pList) const override
    {
        *pList = departments;
        return true;
    }
    // As the window: always 1.
    int GetDeviceList(std::vector<DEVICE>** ppDevices) override
    {
        *ppDevices = &devices;
        return 1;
    }
    void OnAddManualStaff() override { calls << QString("OnAddManualStaff()"); }

    // --- Cards: card check, card password, card loss, batch persons, card ranges -

    // What BatchModifyStaff answers: the persons the database refused.
    QStringList batchModifyRefusals;
    QStringList BatchModifyStaff(QDateTime start, QDateTime end, bool bAccess, bool bAttendance,
                                 QString strDepartment) override
    {
        calls << QString("BatchModifyStaff(%1,%2,%3,%4,%5)")
                     .arg(start.toString("yyyy-MM-dd hh:mm"), end.toString("yyyy-MM-dd hh:mm"))
                     .arg(int(bAccess))
                     .arg(int(bAttendance))
                     .arg(strDepartment);
        return batchModifyRefusals;
    }
    void ClearOperIDs() override { calls << "ClearOperIDs()"; }
    // Counts the person cache's changes through the calls above; a test that
    // changes persons itself as the window would changes it too.
    quint64 nStaffGeneration = 0;
    quint64 StaffCacheGeneration() const override { return nStaffGeneration; }
    // The persons read again from the database, at once.
    void ReloadStaffCache() override
    {
        calls << "ReloadStaffCache()";
        persons.clear();
        CDataBase::GetInstance()->GetAllStaff(&persons);
        ++nStaffGeneration;
    }

    // --- Time groups, holidays and the attendance rules -------------------------

    // The caches as the window keeps them: an added entry at the end, a changed
    // one moved to the end.
    std::vector<TIME_GROUP> timeGroups;
    std::vector<HOLIDAY> holidays;
    ATTENDANCE_PARAMETER attendanceRules;

    void AddTimeGroupRecord(TIME_GROUP group, bool bAdd) override
    {
        calls << QString("AddTimeGroupRecord(%1, %2)").arg(group.GROUP_NUMBNER).arg(bAdd);
        if (bAdd)
            MoveToEnd(timeGroups, group, [](const TIME_GROUP& g) { return g.GROUP_NUMBNER; });
    }
    void ModifyTimeGroupRecord(TIME_GROUP group) override
    {
        calls << QString("ModifyTimeGroupRecord(%1)").arg(group.GROUP_NUMBNER);
        MoveToEnd(timeGroups, group, [](const TIME_GROUP& g) { return g.GROUP_NUMBNER; });
    }
    TIME_GROUP* FindTimeGroup(int nGroupNo) override
    {
        for (TIME_GROUP& group : timeGroups)
            if (nGroupNo > 0 && group.GROUP_NUMBNER == nGroupNo)
                return &group;
        return nullptr;
    }
    void AddHolidayRecord(HOLIDAY holiday, bool bAdd) override
    {
        calls << QString("AddHolidayRecord(%1, %2)").arg(holiday.HOLIDAY_NUMBNER).arg(bAdd);
        if (bAdd)
            MoveToEnd(holidays, holiday, [](const HOLIDAY& h) { return h.HOLIDAY_NUMBNER; });
    }
    void ModifyHolidayRecord(HOLIDAY holiday) override
    {
        calls << QString("ModifyHolidayRecord(%1)").arg(holiday.HOLIDAY_NUMBNER);
        MoveToEnd(holidays, holiday, [](const HOLIDAY& h) { return h.HOLIDAY_NUMBNER; });
    }
    // As the window: the slot read again, its entry replaced or dropped.
    void ReloadTimeGroupRecord(int nGroupNo) override
    {
        calls << QString("ReloadTimeGroupRecord(%1)").arg(nGroupNo);
        TIME_GROUP group;
        if (!CDataBase::GetInstance()->GetTimeGroup(nGroupNo, &group))
            return;
        const auto number = [](const TIME_GROUP& g) { return g.GROUP_NUMBNER; };
        if (!group.GROUP_NAME.isEmpty())
            MoveToEnd(timeGroups, group, number);
        else
            EraseNumber(timeGroups, number, nGroupNo);
    }
    void ReloadHolidayRecord(int nHolidayNo) override
    {
        calls << QString("ReloadHolidayRecord(%1)").arg(nHolidayNo);
        HOLIDAY holiday;
        if (!CDataBase::GetInstance()->GetHoliday(nHolidayNo, &holiday))
            return;
        const auto number = [](const HOLIDAY& h) { return h.HOLIDAY_NUMBNER; };
        if (!holiday.HOLIDAY_NAME.isEmpty())
            MoveToEnd(holidays, holiday, number);
        else
            EraseNumber(holidays, number, nHolidayNo);
    }
    void ClearOperDevices() override
    {
        calls << "ClearOperDevices()";
        operDevices.clear();
    }
    void StartUploadTimeGroups() override { calls << "StartUploadTimeGroups()"; }
    void StartUploadHolidays() override { calls << "StartUploadHolidays()"; }
    void SetAttendanceParameter(ATTENDANCE_PARAMETER parameter) override
    {
        calls << "SetAttendanceParameter()";
        attendanceRules = parameter;
    }

    template <typename Entry, typename Number>
    static void MoveToEnd(std::vector<Entry>& entries, const Entry& entry, Number number)
    {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (number(*it) == number(entry)) {
                entries.erase(it);
                break;
            }
        }
        entries.push_back(entry);
    }
    template <typename Entry, typename Number>
    static void EraseNumber(std::vector<Entry>& entries, Number number, int nNumber)
    {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const Entry& cached) { return number(cached) == nNumber; }),
                      entries.end());
    }

    // --- Multi-card groups -------------------------------------------------------

    // The cached controllers are devices, the departments departments (above).
    // The window's group cache: an add of a GROUP_ID it holds is refused.
    std::vector<COMBOCARD_GROUP> groups;
    QMap<int, QString> operDevices;
    int nUploads = 0;

    bool AddMuchCardOpenDoorRecord(COMBOCARD_GROUP group, bool bAdd) override
    {
        calls << QString("AddMuchCardOpenDoorRecord(%1)").arg(group.GROUP_ID);
        if (bAdd) {
            for (const COMBOCARD_GROUP& cached : groups)
                if (cached.GROUP_ID == group.GROUP_ID)
                    return false;
            groups.push_back(group);
        }
        return true;
    }
    COMBOCARD_GROUP* FindMuchCardOpenDoor(QString strGroupID) override
    {
        for (COMBOCARD_GROUP& cached : groups)
            if (cached.GROUP_ID == strGroupID)
                return &cached;
        return nullptr;
    }
    void ModifyMuchCardOpenDoorRecord(COMBOCARD_GROUP group) override
    {
        calls << QString("ModifyMuchCardOpenDoorRecord(%1)").arg(group.GROUP_ID);
        for (COMBOCARD_GROUP& cached : groups)
            if (cached.GROUP_ID == group.GROUP_ID) {
                cached = group;
                return;
            }
        groups.push_back(group);
    }
    void SetMuchCardOpenDoorStatus(QString strGroupID, bool bEnable) override
    {
        calls << QString("SetMuchCardOpenDoorStatus(%1, %2)").arg(strGroupID, bEnable ? "true" : "false");
    }
    // As the window: the group read again, replaced or dropped.
    void ReloadMuchCardOpenDoorRecord(QString strGroupID) override
    {
        calls << QString("ReloadMuchCardOpenDoorRecord(%1)").arg(strGroupID);
        COMBOCARD_GROUP stored;
        switch (CDataBase::GetInstance()->ReadStoredComboGroup(strGroupID, &stored)) {
        case CDataBase::RowRead::Read:
            for (COMBOCARD_GROUP& cached : groups)
                if (cached.GROUP_ID == strGroupID) {
                    cached = stored;
                    return;
                }
            groups.push_back(stored);
            break;
        case CDataBase::RowRead::Gone:
            groups.erase(std::remove_if(groups.begin(), groups.end(),
                                        [&](const COMBOCARD_GROUP& cached) { return cached.GROUP_ID == strGroupID; }),
                         groups.end());
            break;
        case CDataBase::RowRead::Failed:
            break;
        }
    }
    void StartUploadMuchCardOpenDoor() override
    {
        calls << "StartUploadMuchCardOpenDoor()";
        ++nUploads;
    }
    void SetOperDevices(const QMap<int, QString>& mapDoors) override
    {
        QStringList targets;
        for (auto it = mapDoors.cbegin(); it != mapDoors.cend(); ++it)
            targets << QString("%1=%2").arg(it.key()).arg(it.value());
        calls << QString("SetOperDevices(%1)").arg(targets.join(", "));
        operDevices = mapDoors;
    }
    void AddOperDevice(QString strDeviceId, QString strDoors) override
    {
        calls << QString("AddOperDevice(%1, %2)").arg(strDeviceId, strDoors);
        operDevices = {{strDeviceId.toInt(), strDoors}};
    }

    // --- Rights: copying, batch grant and revoke ---------------------------------

    // The caches the right dialogs read, and what the list feeds hand to the
    // dialog (the test plays the main window's feed there).
    std::vector<DEVICE_DOOR> doors;
    // The persons are persons (above). The cached roles the rights and role
    // dialogs work on:
    std::vector<ACCESS_ROLE> roles;
    std::function<void(const QString&, int)> onListDoors;
    std::function<void(const QString&, int)> onListStaff;

    void OnSeOperShow() override { calls << "OnSeOperShow()"; }
    void StartDownloadRights() override { calls << "StartDownloadRights()"; }
    // A download a dialog goes on from: recorded as the one above; its
    // continuation waits, as the window's would, until the test ends the
    // downloads (EndDownloads) with downloadOutcome.
    DownloadOutcome downloadOutcome = DownloadOutcome::Written;
    std::vector<std::function<void(DownloadOutcome)>> waitingDownloads;
    void StartDownloadRights(std::function<void(DownloadOutcome)> done) override
    {
        calls << "StartDownloadRights()";
        waitingDownloads.push_back(std::move(done));
    }
    // Ends every download waited for, each with downloadOutcome; how many there were.
    int EndDownloads()
    {
        std::vector<std::function<void(DownloadOutcome)>> ending;
        ending.swap(waitingDownloads);
        for (const auto& done : ending)
            done(downloadOutcome);
        return int(ending.size());
    }
    // The controllers a batch's prepared download reads, and those it may
    // write (in service when the batch prepared it).
    QList<int> downloadControllers;
    QSet<int> downloadInService;
    void StartDownloadPreparedRights(QList<int> controllers, QSet<int> controllersInService) override
    {
        calls << "StartDownloadPreparedRights()";
        downloadControllers = controllers;
        downloadInService = controllersInService;
    }
    // Plays the window's part at once: the pending rows committed, so that a
    // test sees what the dialog's edit amounts to.
    void CommitPendingRights() override
    {
        calls << "CommitPendingRights()";
        CDataBase::GetInstance()->CommitRightChanges();
    }
    void ListDoorsForRightDlg(QString strAreaName, int nMode) override
    {
        calls << QString("ListDoorsForRightDlg(%1, %2)").arg(strAreaName).arg(nMode);
        if (onListDoors)
            onListDoors(strAreaName, nMode);
    }
    void ListStaffForRightDlg(QString strDepartments, int nMode) override
    {
        calls << QString("ListStaffForRightDlg(%1, %2)").arg(strDepartments).arg(nMode);
        if (onListStaff)
            onListStaff(strDepartments, nMode);
    }
    DEVICE_DOOR* FindDoorByDevAndNo(QString strDeviceID, QString strDoorNo) override
    {
        for (DEVICE_DOOR& door : doors)
            if (!strDeviceID.isEmpty() && !strDoorNo.isEmpty() && door.DEVICE_CODE == strDeviceID.toInt()
                && door.DOOR_CODE == strDoorNo.toInt())
                return &door;
        return nullptr;
    }
    int GetRoleList(std::vector<ACCESS_ROLE>** ppRoles) override
    {
        *ppRoles = &roles;
        return 1;
    }
    void RefreshRightPage() override { calls << "RefreshRightPage()"; }

    // --- Roles and one person's rights -------------------------------------------

    // The doors SplitRightDoors hands out as held and as not held.
    std::vector<DEVICE_DOOR> heldDoors;
    std::vector<DEVICE_DOOR> freeDoors;

    int RefreshDoorRoleIDs() override
    {
        calls << "RefreshDoorRoleIDs()";
        return 1;
    }
    int SplitRightDoors(const std::vector<ACCESSRIGHT>& vecRights, std::vector<DEVICE_DOOR>* pSelected,
                        std::vector<DEVICE_DOOR>* pUnselected) override
    {
        calls << QString("SplitRightDoors(%1 rights)").arg(vecRights.size());
        *pSelected = heldDoors;
        *pUnselected = freeDoors;
        return 1;
    }
};
