#pragma once

#include "DoorMoveTables.h"
#include "PageDialog.h"
#include "PersonRecords.h"
#include "ScheduleRecords.h"

#include <QMap>

#include <vector>

class MainWindowServices;
class Prompts;

// One person's rights: the doors the person holds (moved in and out as in the
// role editor), the time group that doors newly given get, and the person's
// role. OK turns the changes into rows of this client's right change tables and
// has the person written to the controllers concerned, or, when no controller
// is concerned, commits the change tables at once.
//
// The dialog keeps a copy of the person it opened with (the window's person
// cache may be rebuilt while it is open).
class CAddStaffRight : public PageDialog
{
    Q_OBJECT

public:
    CAddStaffRight(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr);

    void OpenForPerson(STAFF* pStaff);
    void InitTimeGroupList(const std::vector<TIME_GROUP>& vecTimeGroups);

    // The two hexadecimal digits a door gets for the time-group number given as
    // decimal text ("10" -> "0a", "" -> "00").
    static QString TimeCode(const QString& strTimeZone);

public slots:
    void OnBtnClickClose() override;
    void OnClickNext(QString str);
    void OnAddStaffDoorRight(QString nDoorID, int nRightType);
    void OnDelStaffDoorRight(QString nDoorID, int nRightType);
    void OnAddStaffDoorRightAll(int nRightType);
    void OnDelStaffDoorRightAll(int nRightType);
    void OnSelectedAreaInfo(QString strAreaName);
    void OnBtnClickOK(QString strTimeZone, int nRoleSelect);

private:
    void LoadPerson();
    // The rows of the door changes and of the role, each collecting its
    // database error and the controllers it concerns (code -> door string).
    void SaveAddedDoors(const QString& strTimeCode, QMap<int, QString>* pMap, QString* pErrors);
    void SaveRemovedDoors(QMap<int, QString>* pMap, QString* pErrors);
    void SaveRole(const QString& strTimeZone, int nRoleSelect, QMap<int, QString>* pMap, QString* pErrors);
    // The person's right on a controller (right type 0) or its role right (1),
    // the pending change first.
    ACCESSRIGHT ReadRight(int nDeviceOrRole, int nRightType) const;

    MainWindowServices* m_pMain;
    Prompts* m_pPrompts;
    STAFF m_staff;
    bool m_bOpen = false;
    std::vector<DEVICE_DOOR> m_held;
    DoorMoveTables m_tables;
};
