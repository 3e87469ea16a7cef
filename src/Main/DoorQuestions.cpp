/*
 * Holds each question's callback in a map under a fresh ticket. Whichever comes first, the
 * prompt's answer or AnswerAllOpen, takes the callback out and runs it, so the later one finds
 * nothing to run.
 */
#include "DoorQuestions.h"

#include "CORVOMessageBox.h"
#include "Prompts.h"

DoorQuestions::DoorQuestions(Prompts* pPrompts, QWidget* pParent)
    : m_pPrompts(pPrompts), m_pParent(pParent), m_pOpen(std::make_shared<Open>())
{
}

DoorQuestions::~DoorQuestions() = default;

void DoorQuestions::Ask(const QString& strTitle, const QString& strText, int nDoorId, Answered onAnswer)
{
    const quint64 nTicket = ++m_nNext;
    // Entered before the prompt is asked, so an answer given during the call already finds its
    // entry.
    m_pOpen->emplace(nTicket, std::move(onAnswer));
    const std::weak_ptr<Open> pOpen = m_pOpen;
    m_pPrompts->AskWithId(m_pParent, strTitle, strText, MESSAGEBOX_QUERY, kTimeoutSeconds, kTimeoutAnswer, nDoorId,
                          [pOpen, nTicket](int nAnswer) {
                              const std::shared_ptr<Open> pStill = pOpen.lock();
                              if (!pStill)
                                  return;
                              const auto it = pStill->find(nTicket);
                              if (it == pStill->end())
                                  return;  // answered already, at the window's end
                              // Taken out before it runs, so a callback that asks again or ends
                              // all questions cannot meet its own entry.
                              const Answered answered = std::move(it->second);
                              pStill->erase(it);
                              answered(nAnswer == MESSAGEBOX_RESULT_OK ? 1 : 0);
                          });
}

void DoorQuestions::AnswerAllOpen()
{
    Open open;
    // Swapped out first: a question asked by a callback goes into the member map, not the one
    // being looped over.
    open.swap(*m_pOpen);
    for (auto& [nTicket, answered] : open)
        answered(kTimeoutAnswer);
}
