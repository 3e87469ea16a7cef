#pragma once

#include "PageDialog.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

class MainWindowServices;
class PageHost;
class Prompts;
struct DEVICE;
struct DEVICE_DOOR;
struct STAFF;
struct TREE_NODE_PATH;

// Copies door rights: every right persons hold on one door onto other doors, or
// one person's door rights and role onto other persons. The copies are pending
// changes like every other edit; the dialog then has them written to the
// controllers.
class CCopyRight : public PageDialog
{
    Q_OBJECT

public:
    // How the operator copies (the page's choice).
    enum CopyType { DoorToDoors = 0, PersonToPersons = 1 };

    CCopyRight(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr);

    // Filled by the main window at each opening, in this order.
    void InitDeptList(const std::vector<TREE_NODE_PATH>& vecTree);
    void InitAreaList(const std::vector<TREE_NODE_PATH>& vecTree);
    void InitDoorSelectList(const std::vector<DEVICE>& vecDevices);
    void InitStaffSelectList(const std::vector<STAFF>& vecStaff);

    // One row of the main window's list feeds.
    void AddDoorItem(QString strDoorName, int nDeviceCode, int nDoorNo, QString strAreaName);
    void AddStaffItem(QString strText, QString strPersonID, QString strDepartment);

public slots:
    void OnBtnClickClose() override;
    void OnShowDoor(QString strFilter);
    void OnShowStaff(QString strFilter);
    void OnOKClick(QVariantList arrSelDatas, int nCopyType, QString strSelectValue);

private:
    // What a copy did: how many targets took it, and each refused target
    // named with the database's reason.
    struct CopyResult
    {
        int nCopied = 0;
        QStringList refused;
    };
    CopyResult CopyDoorRights(const QStringList& targets, const QString& strSource, const DEVICE_DOOR& source);
    CopyResult CopyStaffRights(const QStringList& targets, const QString& strSource, const STAFF& source);

    MainWindowServices* m_pMain = nullptr;
    Prompts* m_pPrompts = nullptr;
};
