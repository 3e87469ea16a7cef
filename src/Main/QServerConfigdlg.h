#pragma once

#include "PageDialog.h"

class PageHost;
class Prompts;

// The database server settings: shown before the main window when the database
// could not be opened. The operator edits the connection of Config.ini (group
// DataBase); the values are written only after a connection with them worked.
class QServerConfigdlg : public PageDialog
{
    Q_OBJECT

public:
    // The process's dialog, created hidden on the first call.
    static QServerConfigdlg* GetInstance();
    static void DestroyInstance();

    // pPrompts and pHost replace the standard prompts and the web page (tests).
    explicit QServerConfigdlg(QWidget* pParent = nullptr, Prompts* pPrompts = nullptr,
                              PageHost* pHost = nullptr);

    // Shows the current settings and why the database could not be opened
    // (strReason, the database object's error), and runs the dialog; true when
    // it was accepted (the database object is then connected with the new
    // settings).
    bool ExecConfig(const QString& strReason = QString());
    void ShowError(const QString& strText);

public slots:
    // Connects with a new host and the other stored settings.
    void GetServerIP(QString strip);
    void SetServerInfo(QString strip, QString strUser, QString strPWD, QString strDBName, QString strPort);
    void OnBtnClickClose() override;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    // A Connect runs once at a time, and none after the dialog was accepted:
    // a second press (a double click, a call queued while the first waits
    // for its server) would connect again with what the page held then and
    // write that over what the first one found. False when one may not
    // begin now; else the page shows the dialog busy until EndConnect.
    bool BeginConnect();
    // Ends the Connect begun: accepts the dialog when it worked, else gives
    // the page back to the operator.
    void EndConnect(bool bConnected);
    // Connects the database object with these values; on failure shows why and
    // returns false.
    bool TryConnection(const QString& strHost, const QString& strDbName, const QString& strUser,
                       const QString& strPwd, int nPort);

    Prompts* m_pPrompts = nullptr;
    bool m_bConnecting = false;
    bool m_bAccepted = false;
};
