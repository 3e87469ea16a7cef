#pragma once

#include "PageDialog.h"
#include "ScheduleRecords.h"

#include <QString>
#include <QVariantList>

#include <optional>

class MainWindowServices;
class PageHost;
class Prompts;

// The editor of one weekly time group: its name, repeat type, memo and, per day,
// the day flag and four time sections; the schedule of another group can be
// copied into the form. OK stores the group in its slot, hands it to the main
// window's cache and list and has the time groups written to every controller.
// The slot is the database's to decide at the store: a new group takes the
// slot free then; a changed group is refused when another client freed, gave
// again or changed its slot since it was read (the window then shows the slot
// as stored, and the form stays as typed).
//
// The page's form is a list of 123 items: 0 whether an existing group is shown
// (also after a copy), 1 the name, 2 the repeat type, 3 the memo, then 17 items
// per day in the order of the group's days: "1" or "0" for the day flag and, for
// each of the four sections, start hour, start minute, end hour, end minute.
class COrvoTimeGroup : public PageDialog
{
    Q_OBJECT

public:
    static constexpr int kFormItems = 123;
    static constexpr int kHeaderItems = 4;
    static constexpr int kItemsPerDay = 17;

    COrvoTimeGroup(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr);

    // Opens a copy of the group (null: a new group in the lowest free slot) and
    // sends it to the page. False, after telling the operator, when no slot is free
    // or the database failed; the caller shows the dialog only after true.
    bool OpenTimeGroup(TIME_GROUP* pGroup);
    // The copy-from list of the page: every group but the open one.
    void AddCopyTimeGroupInfo(const QVariantList& row);
    void ClearCopyTimeGroupInfo();

    // The group the form edits, if one is open.
    const std::optional<TIME_GROUP>& WorkingGroup() const { return m_group; }

public slots:
    void OnBtnClickClose() override;
    void OnClickNext(QString str);
    void OnBtnClickOK(QVariantList qListTimeGroup);
    void OnCopyTimeZone(QString strTimeGroupNo);

signals:
    void SetData(QVariantList qList);
    void OnClearTaskToList();
    void OnAddInfoToList(QVariantList qList);

protected:
    void hideEvent(QHideEvent* pEvent) override;

private:
    void ShowError(const QString& strText);

    MainWindowServices* m_pMain = nullptr;
    Prompts* m_pPrompts = nullptr;
    // A copy: the main window's cache changes only once the database took the group.
    std::optional<TIME_GROUP> m_group;
    bool m_bEdit = false;
};
