#pragma once

#include "ControllerRecords.h"
#include "PageDialog.h"

#include <QString>
#include <QVariantList>

class CDevOpenMode;
class PageHost;
class Prompts;

// The time sections of one door for opening by time section: for each weekday
// four sections with begin, end and the open method that applies in them. It
// edits a copy of the door's access-control record; the open-mode dialog that
// owns it gets the record back on OK and writes it with its own save.
class CModeTimeGroup : public PageDialog
{
    Q_OBJECT

public:
    // The page list: four header entries, then per day (Monday first, Sunday
    // last) the day's four methods as one text and the times of its sections.
    static constexpr int kListSize = 123;

    CModeTimeGroup(CDevOpenMode* pParent, Prompts* pPrompts, PageHost* pHost = nullptr);

    // Keeps a copy of the record and shows its sections.
    void OpenModeTimeGroup(CFG_ACCESS_EVENT_INFO info);
    // The page list of a record's sections, and a record with the sections of
    // a page list (codes as the page sent them). A time that is no time of day,
    // or a section that ends before it starts, leaves the record as it was and
    // gives the operator's message; an empty text when the sections were taken.
    static QVariantList SectionList(const CFG_ACCESS_EVENT_INFO& info);
    static QString ReadSectionList(const QVariantList& list, CFG_ACCESS_EVENT_INFO* pInfo);

public slots:
    void OnBtnClickOK(QVariantList qListTimeGroup);
    void OnBtnClickClose() override;
    void OnCopyTimeZone(QString strTimeGroupNo);
    void OnClickNext(QString str);

private:
    CDevOpenMode* m_pOpenMode;
    Prompts* m_pPrompts;
    CFG_ACCESS_EVENT_INFO m_info{};
};
