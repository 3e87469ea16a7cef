#pragma once

#include "DoorMoveTables.h"
#include "MainWindowServices.h"
#include "PageDialog.h"
#include "ScheduleRecords.h"

#include <QMap>

class CRoleManage;
class Prompts;

// The role editor: the operator names a role and moves doors into and out of
// it. OK stores the role; for a role that persons already hold, the doors
// changed are written to the controllers (with every person of the role) before
// the role list takes the new state: the download is an operation of the main
// window's, and the editor goes on from its own outcome when it has ended,
// answering meanwhile (a second OK of the same opening is refused with a word).
//
// The editor works on its own copy of the role and finds the role list's record
// by the role's number: the role list sorts, erases and appends its records
// while the editor is open, so a pointer into it would not stay put.
class CAddRole : public PageDialog
{
    Q_OBJECT

public:
    CAddRole(CRoleManage* pRoleList, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr);

    // Opens the editor on an existing role of the role list; on a new role.
    void EditRole(ACCESS_ROLE* pRole);
    void NewRole(int nRoleCode);

    // The role being edited as it stands (number, name, doors).
    const ACCESS_ROLE& Role() const { return m_role; }
    bool IsNewRole() const { return m_bNew; }

    // Marks a door changed for a role in a controller target map: a controller
    // first entered gets "0000:0000"; door n puts its digit at position n and
    // cFlag ('1' added, '3' removed) at position n + 5.
    static void MarkDoorChange(QMap<int, QString>* pMap, const DEVICE_DOOR& door, QChar cFlag);

public slots:
    void OnBtnClickClose() override;
    void OnClickNext(QString str);
    void OnAddStaffDoorRight(QString nDoorID);
    void OnDelStaffDoorRight(QString nDoorID);
    void OnAddStaffDoorRightAll();
    void OnDelStaffDoorRightAll();
    void OnSelectedAreaInfo(QString strAreaName);
    void OnBtnClickOK(QString strName);

private:
    // A save whose doors go to the controllers first: what it stored, for
    // the lists once the download has ended.
    struct Save
    {
        ACCESS_ROLE role;
        bool bNew = false;
        bool bDoorsChanged = false;
        int nOpening = 0;
    };
    void FinishSave(Save save, MainWindowServices::DownloadOutcome outcome);
    void OpenRole();
    // Stores the role, all of it or nothing; the database's error, "" when it
    // went (*pbOvertaken: another operator renamed or deleted the role since
    // it was read).
    QString StoreRole(QMap<int, QString>* pMap, bool* pbOvertaken);
    // The role's door list takes the door unless it holds it already.
    void AppendDoor(const DEVICE_DOOR& door);

    CRoleManage* m_pRoleList;
    MainWindowServices* m_pMain;
    Prompts* m_pPrompts;
    ACCESS_ROLE m_role;
    // The name as stored when the editor read it: OK renames only over it.
    QString m_strReadName;
    bool m_bNew = false;
    bool m_bOpen = false;
    // Counts the openings; the opening whose save waits for its download (0: none).
    int m_nOpening = 0;
    int m_nSavingOpening = 0;
    DoorMoveTables m_tables;
};
