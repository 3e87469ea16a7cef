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

    // The group to edit as stored now (its members the holders of their
    // cards now, with its version), taken into the window's list too; false,
    // the operator told, when it is gone or could not be read.
    bool OpenStoredGroup(QString strGroupId);
    // Whether the group's small groups fit a controller's door group; when
    // one does not, the operator is told the limit and nothing is stored.
    bool MembersFit(const COMBOCARD_GROUP& group);
    // A store refused: said once; when another operator's change came first,
    // the window shows the groups tried as stored now and the next OK stores
    // over that change, the typed input kept.
    void StoreRefused(const QString& strWhy, bool bOvertaken, const QStringList& groupIds);
    // A store taken: the window's list takes the groups as stored.
    void TakeStored(const std::vector<COMBOCARD_GROUP>& groups, bool bAdded);

    MainWindowServices* m_pMain;
    Prompts* m_pPrompts;
    // The group being changed, by its id: the window's list may erase or
    // move its records while the dialog is open, so no pointer is kept.
    QString m_strGroupId;
    // The group as read at the opening: what the store compares with.
    COMBOCARD_GROUP m_opened;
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
