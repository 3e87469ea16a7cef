#pragma once

#include "PageDialog.h"

class PageHost;

// The loading page shown while the main window reads its lists after the login.
// At 100 it shows its parent, the main window, and closes.
class CStartLoading : public PageDialog
{
    Q_OBJECT

public:
    // pHost replaces the web page (tests).
    explicit CStartLoading(QWidget* pParent, PageHost* pHost = nullptr);

    // Shows nProgress (below 0 counts as 0) and lets the window repaint.
    void SetProgress(int nProgress);

public slots:
    void OnBtnClickOK();
    void OnClickNext(QString str);
};
