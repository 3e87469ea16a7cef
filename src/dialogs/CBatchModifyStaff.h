#pragma once

#include "PageDialog.h"
#include "PersonRecords.h"
#include "StaffFields.h"

#include <QDateTime>
#include <QVariantList>

class MainWindowServices;
class PageHost;
class Prompts;

// Changes the persons ticked on the main window's person page at once: a
// validity period, a department and the access and attendance switches, which
// the main window applies to each of them, stores and sends to the controllers.
class CBatchModifyStaff : public PageDialog
{
    Q_OBJECT

public:
    CBatchModifyStaff(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr);

    // Resets the values and sends them and the departments to the page.
    bool OpenBatchModify();

    // What a batch edit sets on each person: validity, the access and
    // attendance switches, and the department unless it is empty. Stored
    // alone, on each person as stored now.
    static StaffFields Fields(const QDateTime& start, const QDateTime& end, bool bAccess, bool bAttendance,
                              const QString& strDepartment);

public slots:
    // Items: department (empty keeps each person's), valid from, valid until
    // ("yyyy-MM-dd"), access and attendance (1 switches off, else on).
    void OnAddCBatchModifyStaff(QVariantList qList);
    void OnDepartmentManger();
    // Also empties the person page's selection.
    void OnBtnClickClose() override;
    void OnClickNext(QString str);
    // However the dialog is left (Escape, the close button, the window's
    // close), the ticks it was opened for are forgotten: a later operation
    // must not act on persons the operator no longer has ticked.
    void reject() override;

private:
    void RefreshDepartments();

    MainWindowServices* m_pMain = nullptr;
    Prompts* m_pPrompts = nullptr;
    QDateTime m_validFrom;
    QDateTime m_validUntil;
    bool m_bAccess = true;
    QString m_strDepartment;
};
