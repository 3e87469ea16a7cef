#pragma once

#include "PageDialog.h"

#include <QList>
#include <QPointer>

#include <functional>

class QMessageBox;
class QTimer;

// Kinds of message box; each shows its own page.
enum MESSAGEBOX_TYPE {
    MESSAGEBOX_ALARM = 0,     // errors and alarms: OK
    MESSAGEBOX_QUERY = 1,     // yes/no questions: OK and Cancel
    MESSAGEBOX_OK = 2,        // notices (also any unknown type): OK
    MESSAGEBOX_QUERY3BTN = 3  // "All", "selected", "Cancel"
};

// What a box answers.
enum MESSAGEBOX_RESULT {
    MESSAGEBOX_RESULT_CANCEL = 0,  // Cancel, or the box was closed
    MESSAGEBOX_RESULT_OK = 1,
    MESSAGEBOX_RESULT_ALL = 0x8000
};

// The program's modal message box for errors, questions and notices, a page
// dialog like every window of the client. ShowMessage uses one pooled box per
// type; ShowMessageWithId shows a fresh box and refuses a second pop-up for an
// id that is still on screen.
class CORVOMessageBox : public PageDialog
{
    Q_OBJECT

public:
    CORVOMessageBox(QWidget* parent, int type);
    ~CORVOMessageBox() override;

    static CORVOMessageBox* GetInstance(int type);
    static void DestroyInstances();

    // Shows text in the pooled box of the type and returns the answer
    // (MESSAGEBOX_RESULT). When that box is already open for another caller, the
    // text gets a box of its own, so each caller gets the answer to its own
    // question. hideParent hides the parent (and the progress hint) while the
    // box is open; timeoutSeconds > 0 answers timeoutAnswer when nobody does.
    static int ShowMessage(QWidget* parent, QString title, QString text, int type,
                           bool hideParent = false, int timeoutSeconds = 0, int timeoutAnswer = 0);
    // As ShowMessage in a fresh box; a non-zero messageId that is still on screen
    // returns 0 at once and shows nothing.
    static int ShowMessageWithId(QWidget* parent, QString title, QString text, int type,
                                 bool hideParent, int timeoutSeconds, int timeoutAnswer,
                                 int messageId);
    // Asks in a fresh box without waiting for the answer: no nested event loop
    // runs, the box blocks no other window, and any number can be open at once,
    // each answered on its own. onAnswer gets the MESSAGEBOX_RESULT exactly
    // once: when the operator answers, when nobody does within timeoutSeconds
    // (timeoutAnswer), or at once with 0 when a box of the same non-zero
    // messageId is still open. A box that goes with its parent before an answer
    // answers nothing.
    static void AskWithId(QWidget* parent, QString title, QString text, int type,
                          int timeoutSeconds, int timeoutAnswer, int messageId,
                          std::function<void(int)> onAnswer);

    void SetTitleText(QString title, QString text);
    void SetButtonTexts(QString first, QString second, QString third);
    void StartTimeout(int seconds, int answer);

    int Type() const { return m_nType; }
    // True while the box runs for a caller.
    bool IsRunning() const { return m_bRunning; }

signals:
    void ClearInfo();
    void OK();
    void Cancel();

public slots:
    void OnBtnClickClose() override;
    void OnClickNext(QString str);
    void OnBtnClickOK();
    void BtnClickAllOK();

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private slots:
    void OnProcessMsgTimerDo();

private:
    // Shows the box for one caller and returns the answer. A page that cannot be
    // brought up is asked in a plain Qt message box instead.
    int Run(QWidget* parent, const QString& title, const QString& text, bool hideParent,
            int timeoutSeconds, int timeoutAnswer);
    // A message id on screen is listed by the pooled box of the type; false when
    // it is listed already.
    static bool ClaimId(int type, int messageId);
    static void ReleaseId(int type, int messageId);
    // A box of AskWithId: shows once its page is up, or asks in a plain box.
    void ShowQuestion(bool bPageUp, const QString& title, const QString& text);
    void QuestionFinished(int nResult);

    // What AskWithId left to answer; empty for every other box.
    std::function<void(int)> m_onAnswer;
    int m_nMessageId = 0;
    QPointer<QMessageBox> m_pPlainBox;

    QList<int>* m_pShownIds = nullptr;
    int m_nType = MESSAGEBOX_ALARM;
    int m_nTimeoutAnswer = 0;
    bool m_bAnswered = false;
    bool m_bRunning = false;
    QTimer* m_pAnswerTimer = nullptr;
};
