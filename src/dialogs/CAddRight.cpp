/*
 * Runs the batch rights dialog on the page AddRight.html. The constructor hands the base class a
 * variant with that page, its sizes and no listings, then sets a bridge that adds four slots to
 * the inherited ones. Page calls to those four end in the empty handlers below, while grant,
 * revoke and cancel take the base class's path.
 */
#include "CAddRight.h"

namespace {

class PagedAddRightBridge : public AddRightBridge
{
    Q_OBJECT

public:
    explicit PagedAddRightBridge(CAddRight* pDialog) : AddRightBridge(pDialog), m_pPaged(pDialog) {}

public slots:
    void OnPrePage(int nType) { m_pPaged->OnPrePage(nType); }
    void OnNextPage(int nType) { m_pPaged->OnNextPage(nType); }
    void OnSelectedAllPerson(bool bCheck) { m_pPaged->OnSelectedAllPerson(bCheck); }
    void OnSetPerson(QString strPersonID, bool bCheck) { m_pPaged->OnSetPerson(strPersonID, bCheck); }

private:
    CAddRight* m_pPaged;
};

}  // namespace

// Static because the base class's constructor needs the result before this object is built.
CAddRightNew::Variant CAddRight::PagedVariant()
{
    Variant variant;
    variant.frame.strPage = QStringLiteral("AddRight.html");
    variant.frame.dialogSize = QSize(634, 529);
    variant.frame.viewSize = QSize(634, 529);
    variant.bReloadOnClose = false;
    variant.bWriteOldRole = false;
    // The main window's feeds fill only the current dialogs' lists.
    variant.nStaffListMode = kNoListing;
    variant.nDoorListMode = kNoListing;
    return variant;
}

CAddRight::CAddRight(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost)
    : CAddRightNew(pParent, pMain, pPrompts, pHost, PagedVariant())
{
    setBridge(new PagedAddRightBridge(this));
}

void CAddRight::OnPrePage(int) {}
void CAddRight::OnNextPage(int) {}
void CAddRight::OnSelectedAllPerson(bool) {}
void CAddRight::OnSetPerson(QString, bool) {}

#include "CAddRight.moc"
