#pragma once

#include "DeferPageCall.h"

#include <QObject>
#include <QPointer>
#include <QString>

class PageDialog;

// What a page dialog's page may call: the title-bar drag and the close button.
// A dialog with more page-facing slots derives its own bridge from this one;
// everything else of the dialog stays out of the page's reach.
class PageBridge : public QObject
{
    Q_OBJECT

public:
    explicit PageBridge(PageDialog* pDialog);

public slots:
    void OnTitleLBDown(QString x, QString y);
    void OnTitleLBMove(QString x, QString y);
    void OnTitleLBUp(QString x, QString y);
    void OnBtnClickClose();

protected:
    // Null once the dialog is gone.
    PageDialog* dialog() const { return m_pDialog; }

private:
    QPointer<PageDialog> m_pDialog;
};
