#pragma once

// Prompts that answer at once, for tests of windows: every message box is
// recorded and answered from a list of answers (OK when the list is empty), a
// modal dialog is answered by the test's handler instead of a modal loop, and
// the progress hint's texts and results are recorded.

#include "Prompts.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class FakePrompts : public Prompts
{
public:
    struct Box
    {
        QString strTitle;
        QString strText;
        int nType = 0;
    };

    QList<Box> boxes;
    QList<int> answers;
    int nDefaultAnswer = 1;
    // Plays the operator in a dialog that would run modally, then gives its
    // result; without a handler the dialog counts as closed (0).
    std::function<int(QDialog*)> onExec;
    int nExecs = 0;

    int ShowMessage(QWidget*, const QString& strTitle, const QString& strText, int nType) override
    {
        boxes.append({strTitle, strText, nType});
        return answers.isEmpty() ? nDefaultAnswer : answers.takeFirst();
    }

    // Questions that may come again while open (ShowMessageWithId): while one
    // of an id is open, another of that id is refused at once (0) and counted
    // in refusedIds, as the message box does. The test plays the operator in
    // onQuestion, which may let events run (the real box runs a nested event
    // loop); without it the question takes the answers as ShowMessage does.
    struct Question
    {
        QString strText;
        int nId = 0;
        int nTimeoutSeconds = 0;
        int nTimeoutAnswer = 0;
    };
    QList<Question> questions;
    QList<int> refusedIds;
    std::function<int(const Question&)> onQuestion;

    int ShowMessageWithId(QWidget* pParent, const QString& strTitle, const QString& strText, int nType,
                          int nTimeoutSeconds, int nTimeoutAnswer, int nMessageId) override
    {
        if (nMessageId != 0 && m_openIds.contains(nMessageId)) {
            refusedIds << nMessageId;
            return 0;
        }
        const Question question{strText, nMessageId, nTimeoutSeconds, nTimeoutAnswer};
        questions << question;
        if (!onQuestion)
            return ShowMessage(pParent, strTitle, strText, nType);
        m_openIds << nMessageId;
        const int nAnswer = onQuestion(question);
        m_openIds.removeOne(nMessageId);
        return nAnswer;
    }

    // The card-password prompt: each question is counted and answered from the
    // list (no password given when the list is empty).
    QStringList cardPasswords;
    int nCardPasswordQuestions = 0;
    bool AskCardPassword(QString* pPassword) override
    {
        ++nCardPasswordQuestions;
        *pPassword = cardPasswords.isEmpty() ? QString() : cardPasswords.takeFirst();
        return !pPassword->isEmpty();
    }

    int ExecDialog(QDialog* pDialog) override
    {
        ++nExecs;
        return onExec ? onExec(pDialog) : 0;
    }

    // The save-file chooser: each question is recorded and answered from the
    // list of paths (cancelled, an empty path, when the list is empty).
    struct FileQuestion
    {
        QString strCaption;
        QString strDir;
        QString strFilter;
    };
    QList<FileQuestion> saveFileQuestions;
    QStringList saveFileAnswers;

    QString GetSaveFileName(QWidget*, const QString& strCaption, const QString& strDir,
                            const QString& strFilter) override
    {
        saveFileQuestions.append({strCaption, strDir, strFilter});
        return saveFileAnswers.isEmpty() ? QString() : saveFileAnswers.takeFirst();
    }

    QStringList hintTexts;
    // Each step's result, with " (last)" after the last one of an operation.
    QStringList hintResults;

    void SetHintText(const QString& strText) override { hintTexts << strText; }
    // The hint's Cancel as the operator presses it: every handler connected.
    std::vector<std::function<void()>> hintCancelHandlers;
    QMetaObject::Connection ConnectHintCancel(QObject*, std::function<void()> onCancel) override
    {
        hintCancelHandlers.push_back(std::move(onCancel));
        return QMetaObject::Connection();
    }
    void PressHintCancel()
    {
        for (const auto& handler : hintCancelHandlers)
            handler();
    }
    void AddHintResult(const QString& strResult, bool bLast, QWidget*) override
    {
        hintResults << (bLast ? strResult + " (last)" : strResult);
    }

    // The file choosers asked (their captions, start folders and filters) and
    // the paths they answer, in order; none left answers nothing chosen.
    QStringList openFileCaptions;
    QStringList openFileFolders;
    QStringList openFileFilters;
    QStringList openFileAnswers;

    QString GetOpenFileName(QWidget*, const QString& strCaption, const QString& strDir,
                            const QString& strFilter) override
    {
        openFileCaptions << strCaption;
        openFileFolders << strDir;
        openFileFilters << strFilter;
        return openFileAnswers.isEmpty() ? QString() : openFileAnswers.takeFirst();
    }

    QStringList texts() const
    {
        QStringList list;
        for (const Box& box : boxes)
            list << box.strText;
        return list;
    }

private:
    QList<int> m_openIds;
};
