#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>

class Prompts;
class QWidget;

// The operator's questions whether to open a door: a card the controller
// verified but left to the operator, or a remote request. Each is asked without
// waiting for the answer, so live events go on while questions are open, any
// number of questions can be open at once (one per door: a door asked again
// while its question is open is answered "no" at once), and each answer acts
// as soon as it is given, whatever the other questions wait for.
//
// What an answer does is the asker's. When the window ends with questions
// open, AnswerAllOpen answers them as their time-out would, so that no event
// waits for an answer that can no longer come.
class DoorQuestions
{
public:
    using Answered = std::function<void(int nAnswer)>;

    DoorQuestions(Prompts* pPrompts, QWidget* pParent);
    ~DoorQuestions();

    // Asks strText of door nDoorId (its page id read as a number); onAnswer
    // runs once, with 1 for OK and 0 for Cancel, a time-out or a refusal.
    void Ask(const QString& strTitle, const QString& strText, int nDoorId, Answered onAnswer);
    void AnswerAllOpen();
    int OpenCount() const { return int(m_pOpen->size()); }

    // How long the operator has to answer, and what silence answers.
    static constexpr int kTimeoutSeconds = 14;
    static constexpr int kTimeoutAnswer = 0;

private:
    using Open = std::map<quint64, Answered>;

    Prompts* m_pPrompts;
    QWidget* m_pParent;
    // Shared with the answers still to come: an answer after the window's end
    // finds it gone.
    std::shared_ptr<Open> m_pOpen;
    quint64 m_nNext = 0;
};
