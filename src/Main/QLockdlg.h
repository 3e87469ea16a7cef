#pragma once

#include "PageDialog.h"

class PageHost;

// The screen lock: a modal page over the main window that closes only after the
// password of the operator who logged in was typed. The main window checks the
// password (OrvoClient::IsLockDlg) and unlocks the dialog.
class QLockdlg : public PageDialog
{
    Q_OBJECT

public:
    // pHost replaces the web page (tests).
    explicit QLockdlg(QWidget* pParent, PageHost* pHost = nullptr);

    // The dialog may close only while it is unlocked.
    void SetUnlocked(bool bUnlocked) { m_bUnlocked = bUnlocked; }
    bool IsUnlocked() const { return m_bUnlocked; }

    void done(int nResult) override;

public slots:
    // The password typed on the page, handed to the main window's check.
    void GetLockPwd(QString strPwd);

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    bool m_bUnlocked = false;
};
