#pragma once

#include "PageDialog.h"
#include "ScheduleRecords.h"

#include <QString>
#include <QVariantList>

#include <optional>

class MainWindowServices;
class PageHost;
class Prompts;

// The editor of one holiday: name, memo, first and last day and whether the
// attendance counts its days as days off. OK stores it in its slot, hands it to
// the main window's cache and list and has the holidays written to every
// controller. The slot is decided by the database at the store, as for a time
// group (COrvoTimeGroup).
//
// The form sent to the page: 0 whether an existing holiday is shown, 1 name,
// 2 memo, 3 first and 4 last day ("yyyy-MM-dd"), 5 always 0, 6 the type. The page
// sends back name, memo, first day, last day and the type as decimal text.
class CHoliday : public PageDialog
{
    Q_OBJECT

public:
    static constexpr int kFormItems = 7;

    CHoliday(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr);

    // Opens a copy of the holiday (null: a new one in the lowest free slot) and
    // sends it to the page. False, after telling the operator, when no slot is free
    // or the database failed; the caller shows the dialog only after true.
    bool OpenHoliday(HOLIDAY* pHoliday);
    // The holiday takes no time group: the main window's time-group rows are
    // offered here too and go nowhere.
    void AddTimeGroupInfo(const QVariantList&) {}
    void ClearTimeGroupInfo() {}

    // The holiday the form edits, if one is open.
    const std::optional<HOLIDAY>& WorkingHoliday() const { return m_holiday; }

public slots:
    void OnClickNext(QString str);
    void AddHoliday(QVariantList qList);

signals:
    void SetData(QVariantList qList);

private:
    void ShowError(const QString& strText);

    MainWindowServices* m_pMain = nullptr;
    Prompts* m_pPrompts = nullptr;
    // A copy: the main window's cache changes only once the database took the holiday.
    std::optional<HOLIDAY> m_holiday;
    bool m_bEdit = false;
};
