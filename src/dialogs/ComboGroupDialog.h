#pragma once

#include "ComboSmallGroups.h"
#include "PageBridge.h"
#include "PageDialog.h"

#include <QPointer>
#include <QString>
#include <QVariantList>

class MainWindowServices;
class PageHost;
class Prompts;

// What the two multi-card group dialogs share: the group they edit, the person
// side with its four small groups (ComboSmallGroups) and the page's calls for
// it: the department filter, the switch between small groups and the close.
class ComboGroupDialog : public PageDialog
{
    Q_OBJECT

public:
    bool IsSmallGroupMember(const QString& strOwnerCode, int nGroup) const;

public slots:
    // Empties the member lists and forgets the group before closing.
    void OnBtnClickClose() override;
    void OnClickNext(QString str);
    void OnSelectedDepInfo(QString strDepName);
    void InitGroupData(QVariantList qList, int nOldGroupIndex, int nNewGroupIndex);

protected:
    ComboGroupDialog(QWidget* pParent, const Frame& frame, MainWindowServices* pMain, Prompts* pPrompts,
                     PageHost* pHost);

    // The window's group of the edited door as it is now; null, the operator
    // told, when the window no longer holds it (deleted meanwhile).
    const COMBOCARD_GROUP* EditedGroupNow();
    // Whether the group's small groups fit a controller's door group; when
    // one does not, the operator is told the limit and nothing is stored.
    bool MembersFit(const COMBOCARD_GROUP& group);

    MainWindowServices* m_pMain;
    Prompts* m_pPrompts;
    // The group being changed, by its id: the window's list may erase or
    // move its records while the dialog is open, so no pointer is kept.
    QString m_strGroupId;
    bool m_bEdit = false;
    ComboSmallGroups m_smallGroups;
};

// The page's calls of the person side; each runs after the page's call has
// returned, as it may ask the operator. The two dialogs' bridges add theirs.
class ComboGroupBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit ComboGroupBridge(ComboGroupDialog* pDialog);

public slots:
    void OnClickNext(QString) {}
    void OnSelectedDepInfo(QString strDepName);
    void InitGroupData(QVariantList qList, int nOldGroupIndex, int nNewGroupIndex);

protected:
    QPointer<ComboGroupDialog> m_pGroupDialog;
};
