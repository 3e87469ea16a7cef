#pragma once

#include "PageDialog.h"

#include <QStringList>

class QTimer;

// The one progress window of the client: shows the text of a running batch
// operation, offers OK and Cancel, and collects the error texts of the single
// steps to show them together in one error box. Texts reach the page only as the
// signal SetTitleName2, one per timer tick, in the order given.
class CSystemHint : public PageDialog
{
    Q_OBJECT

public:
    static CSystemHint* GetInstance();
    static void DestroyInstance();

    void SetHintText(QString text);
    // One step's result: "ok" is success, any other non-blank text an error text.
    // Errors are shown together when a success follows them or the batch ends.
    void AddResult(QString result, bool last, QWidget* parent);

signals:
    void ClearInfo();
    void OK();
    void Cancel();
    void SetTitleName2(QString strTitleName);
    void InsertProgress2(QString strProgressMsg, int nProgressValue);

public slots:
    void OnBtnClickClose() override;
    void OnClickNext(QString str);
    void OnBtnClickOK();

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;

private slots:
    void OnProcessMsgTimerDo();

private:
    CSystemHint();
    ~CSystemHint() override;

    QTimer* m_pDrainTimer = nullptr;
    QStringList m_pendingTexts;
    QString m_strCurrentText;
    QStringList m_results;
};
