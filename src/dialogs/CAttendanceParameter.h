#pragma once

#include "PageDialog.h"
#include "PersonRecords.h"

#include <QString>
#include <QVariantList>

#include <optional>

class MainWindowServices;
class PageHost;
class Prompts;

// The attendance rules of the installation: the minutes after which an arrival
// counts as late or absent, a departure as early or absent, work as overtime,
// the two working periods of the day and whether Saturday and Sunday are working
// days. The rules are stored in the database and handed to the main window,
// whose attendance computation uses them.
//
// The page's list has 20 texts: 0 to 7 the thresholds LATENUMBERISLATE,
// LATENUMBERISAWAY, LATEAWAYQAUALDAY, LEAVENUMBERISEARLY, LEAVENUMBERISAWAY,
// LEAVEAWAYQAUALDAY, NUMBERISOVER and CARDEVENTNUMBER; 8 to 15 hour and minute of
// WORKTIME1, OFFWORKTIME1, WORKTIME2 and OFFWORKTIME2; 16 and 17 the Saturday and
// Sunday characters of SATSUNATT; 18 and 19 unused ("0").
class CAttendanceParameter : public PageDialog
{
    Q_OBJECT

public:
    static constexpr int kFormItems = 20;

    CAttendanceParameter(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr);

    // Sends the rules to the page; the caller shows the dialog afterwards.
    void OpenAttendanceParameter(ATTENDANCE_PARAMETER parameter);

public slots:
    void OnClickNext(QString str);
    void OnAddCAttendanceParameter(QVariantList qListDev);

signals:
    void SetData(QVariantList qList);

protected:
    // The rules are left with OK or the close button only.
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    MainWindowServices* m_pMain = nullptr;
    Prompts* m_pPrompts = nullptr;
    // The rules the page was given: a store goes over them only as they are.
    std::optional<ATTENDANCE_PARAMETER> m_read;
};
