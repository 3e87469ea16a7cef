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

    // Runs while a box is open, before it is answered: what the window does
    // meanwhile (a read on another thread that ends).
    std::function<void(const QString& strText)> onMessage;

    int ShowMessage(QWidget*, const QString& strTitle, const QString& strText, int nType) override
    {
        boxes.append({strTitle, strText, nType});
        if (onMessage)
            onMessage(strText);
        return answers.isEmpty() ? nDefaultAnswer : answers.takeFirst();
    }

    // Questions asked without waiting (AskWithId): each stays open until the
    // test answers it with Answer, as the operator would, in any order; while
    // one of an id is open another of that id is refused at once (0) and
    // counted in refusedIds, as the message box does. With nQuestionAnswer 0 or
    // more every question is answered with it as soon as it is asked.
    struct Question
    {
        QString strText;
        int nId = 0;
        int nTimeoutSeconds = 0;
        int nTimeoutAnswer = 0;
        bool bOpen = true;
        std::function<void(int)> onAnswer;
    };
    QList<Question> questions;  // every question asked, in order
    QList<int> refusedIds;
    int nQuestionAnswer = -1;

    void AskWithId(QWidget*, const QString&, const QString& strText, int, int nTimeoutSeconds,
                   int nTimeoutAnswer, int nMessageId, std::function<void(int)> onAnswer) override
    {
        for (const Question& open : questions) {
            if (nMessageId != 0 && open.bOpen && open.nId == nMessageId) {
                refusedIds << nMessageId;
                onAnswer(0);
                return;
            }
        }
        questions << Question{strText, nMessageId, nTimeoutSeconds, nTimeoutAnswer, true, std::move(onAnswer)};
        if (nQuestionAnswer >= 0)
            Answer(int(questions.size()) - 1, nQuestionAnswer);
    }

    // Answers question n (in the order asked); false when it is no longer open.
    bool Answer(int n, int nAnswer)
    {
        if (n < 0 || n >= questions.size() || !questions[n].bOpen)
            return false;
        questions[n].bOpen = false;
        const std::function<void(int)> onAnswer = std::move(questions[n].onAnswer);
        onAnswer(nAnswer);
        return true;
    }

    int OpenQuestions() const
    {
        int nOpen = 0;
        for (const Question& question : questions)
            nOpen += question.bOpen ? 1 : 0;
        return nOpen;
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
};
