#pragma once

#include "CAddRightNew.h"

// The earlier form of the batch rights dialog, kept for its page: the same
// grant and revoke (without the role a person leaves in the role rows), a
// smaller window that keeps its page between showings, and paging slots that
// do nothing. Nothing in the client opens it; its person and door lists stay
// empty.
class CAddRight : public CAddRightNew
{
    Q_OBJECT

public:
    CAddRight(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr);

public slots:
    void OnPrePage(int nType);
    void OnNextPage(int nType);
    void OnSelectedAllPerson(bool bCheck);
    void OnSetPerson(QString strPersonID, bool bCheck);

private:
    static Variant PagedVariant();
};
