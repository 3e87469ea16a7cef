#pragma once

#include <QMetaObject>
#include <QString>

#include <functional>

class QDialog;
class QObject;
class QWidget;

// The one way a window asks or tells the operator something outside its own
// page: a message box, a dialog run modally, the progress hint of a long
// operation. The program uses Standard(), which shows the client's message box
// and progress hint and runs the dialog's own modal loop; tests hand a window
// prompts of their own that answer at once, so no test waits on a modal window.
// File choosers belong here too, with the windows that need them.
class Prompts
{
public:
    virtual ~Prompts();

    // A message box of a MESSAGEBOX_TYPE with the parent left visible and no
    // time-out; returns the MESSAGEBOX_RESULT.
    virtual int ShowMessage(QWidget* pParent, const QString& strTitle, const QString& strText, int nType);
    // A question asked without waiting for its answer, in a box of its own that
    // holds no other window; several can be open at once, each answered on its
    // own. onAnswer gets the MESSAGEBOX_RESULT exactly once: the operator's
    // answer, nTimeoutAnswer when nobody answers within nTimeoutSeconds, or 0 at
    // once (before AskWithId returns) while a box of the same non-zero id is open.
    virtual void AskWithId(QWidget* pParent, const QString& strTitle, const QString& strText, int nType,
                           int nTimeoutSeconds, int nTimeoutAnswer, int nMessageId,
                           std::function<void(int)> onAnswer);

    // Runs pDialog modally and returns its result code.
    virtual int ExecDialog(QDialog* pDialog);

    // The save-file chooser: the path the operator chose, or an empty text when
    // the chooser was cancelled. strFilter lists the file types, ";;" between them.
    virtual QString GetSaveFileName(QWidget* pParent, const QString& strCaption, const QString& strDir,
                                    const QString& strFilter);

    // The progress hint (CSystemHint): shows a text; takes one step's result
    // ("ok" or an error text), the errors shown together in one box after the
    // last step.
    virtual void SetHintText(const QString& strText);
    virtual void AddHintResult(const QString& strResult, bool bLast, QWidget* pParent);
    // onCancel runs (on pContext's thread) whenever the operator presses the
    // hint's Cancel, until the connection returned is disconnected.
    virtual QMetaObject::Connection ConnectHintCancel(QObject* pContext, std::function<void()> onCancel);

    // The chooser of an existing file; the path, empty when nothing was chosen.
    virtual QString GetOpenFileName(QWidget* pParent, const QString& strCaption, const QString& strDir,
                                    const QString& strFilter);

    // The card-password prompt: asks the operator for the card password a card
    // was issued with, showing the passwords used before. True with *pPassword
    // set when the operator gave one; false (and *pPassword empty) when not.
    virtual bool AskCardPassword(QString* pPassword);

    // The program's prompts; they keep no state.
    static Prompts* Standard();
};
