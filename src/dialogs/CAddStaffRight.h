#pragma once

#include "DoorMoveTables.h"
#include "PageDialog.h"
#include "PersonRecords.h"
#include "ScheduleRecords.h"

#include <QMap>

#include <map>
#include <optional>
#include <vector>

class MainWindowServices;
class Prompts;

// One person's rights: the doors the person holds (moved in and out as in the
// role editor), the time group that doors newly given get, and the person's
// role. OK turns the changes into rows of this client's right change tables,
// all of them or (on a refusal, which is said and leaves the dialog open) none,
// and has the person written to the controllers concerned, or, when no
// controller is concerned, commits the change tables at once.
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
    // The person's changed right on each controller of the doors moved, and
    // the changed role; each enters the controllers it concerns in the
    // target map (code -> door string). The role change is false when there
    // is none.
    void CollectDoorChanges(const QString& strTimeCode, std::map<int, ACCESSRIGHT>* pRights,
                            QMap<int, QString>* pMap) const;
    bool CollectRoleChange(const QString& strTimeZone, int nRoleSelect, ACCESSRIGHT* pRole,
                           QMap<int, QString>* pMap) const;
    // The person's right on a controller (right type 0) or its role right (1),
    // the pending change first; a pending withdrawal reads as no right. A
    // failed read is kept in m_strReadError.
    ACCESSRIGHT ReadRight(int nDeviceOrRole, int nRightType) const;
    ACCESSRIGHT& WorkingRight(std::map<int, ACCESSRIGHT>* pRights, int nDevice) const;
    // Why the time group chosen cannot be given ("" when it can): a number no
    // stored time group has, or no number at all; 0 is any time.
    static QString TimeGroupRefusal(const QString& strTimeZone);

    MainWindowServices* m_pMain;
    Prompts* m_pPrompts;
    STAFF m_staff;
    bool m_bOpen = false;
    // The first failed read of the rights a save builds on ("" when none).
    mutable QString m_strReadError;
    std::vector<DEVICE_DOOR> m_held;
    DoorMoveTables m_tables;
    // The time groups the page offers, as listed (none before a list was
    // given: nothing to compare a store with).
    std::optional<std::vector<TIME_GROUP>> m_listedGroups;
};
