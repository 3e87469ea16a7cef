#pragma once

#include "PageBridge.h"
#include "PageDialog.h"
#include "RightBatch.h"
#include "ScheduleRecords.h"

#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

class MainWindowServices;
class PageHost;
class Prompts;
struct TIME_GROUP;
struct TREE_NODE_PATH;

// The batch rights dialog: the operator picks persons (by department), doors
// (by area), a time group and optionally a role; OK grants them to every picked
// person, revoke takes the doors and the role away again (RightBatch). The main
// window fills it at every opening; its page starts empty again after each close.
class CAddRightNew : public PageDialog
{
    Q_OBJECT

public:
    CAddRightNew(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr);

    // Filled by the main window at each opening, in this order.
    void InitDeptList(const std::vector<TREE_NODE_PATH>& vecTree);
    void InitAreaList(const std::vector<TREE_NODE_PATH>& vecTree);
    void InitTimeGroupList(const std::vector<TIME_GROUP>& vecGroups);

    // One row of the main window's list feeds.
    void AddDoorItem(QString strDoorName, int nDeviceCode, int nDoorNo, QString strAreaName);
    void AddStaffItem(QString strText, QString strPersonID, QString strDepartment);

    // The progress hint of a batch: done 0 starts one. Always true.
    bool ShowProgress(int nTotal, int nDone);
    // Whether a grant or revocation is still running on its thread.
    bool IsBatchRunning() const;

public slots:
    void OnBtnClickClose() override;
    void OnShowStaff(QString strFilter);
    void OnShowDoor(QString strFilter);
    void OnOKClick(QVariantList arrSelStaffs, QVariantList arrSelDoors, QString strTimeZone, int nRoleSelect);
    void OnUnOKClick(QVariantList arrSelStaffs, QVariantList arrSelDoors, int nRoleSelect);
    // Set by the hint's cancel: the running batch stops at its next part and
    // stores nothing.
    void ProcessCancel();

protected:
    // A list mode that asks the main window's feeds for nothing.
    static constexpr int kNoListing = -1;

    // What differs in the earlier paged dialog (CAddRight).
    struct Variant
    {
        Frame frame;
        bool bReloadOnClose = true;      // the page starts again empty after every close
        bool bWriteOldRole = true;       // role rows name the role a person leaves
        int nStaffListMode = 2;          // list modes of the main window's feeds
        int nDoorListMode = 2;
    };
    CAddRightNew(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost,
                 const Variant& variant);

    MainWindowServices* m_pMain = nullptr;
    Prompts* m_pPrompts = nullptr;

private:
    static Variant NewVariant();
    void StartBatch(const RightBatch::Selection& selection, bool bGrant, const QString& strTimeZone);
    // The end of every batch: refusals or the cancel told, hand-over or commit,
    // closing (a refused or failed batch keeps the dialog as the operator left it).
    void FinishBatch();
    void CloseAndReset();

    Variant m_variant;
    bool m_bCancel = false;
    std::unique_ptr<RightBatch> m_pBatch;
    // The time groups the page offers, as listed (none before a list was
    // given: nothing to compare a store with).
    std::optional<std::vector<TIME_GROUP>> m_listedGroups;
    QString m_strTimeZone;  // the time group of the running grant
    QString m_strErrorTitle;
    QMetaObject::Connection m_hintCancel;
};

// What the batch rights pages may call.
class AddRightBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit AddRightBridge(CAddRightNew* pDialog);

public slots:
    void OnShowStaff(QString strFilter);
    void OnShowDoor(QString strFilter);
    void OnOKClick(QVariantList arrSelStaffs, QVariantList arrSelDoors, QString strTimeZone, int nRoleSelect);
    void OnUnOKClick(QVariantList arrSelStaffs, QVariantList arrSelDoors, int nRoleSelect);
    void ProcessCancel();

protected:
    CAddRightNew* rights() const;
};
