#pragma once

#include <QObject>

#include <functional>
#include <list>
#include <memory>
#include <vector>

class BackgroundJob;

// The main window's operations of several steps, each a chain of steps run one
// after another on the window's thread: a person delete (the rights revoked,
// their download, the delete), an import with deletes, a role saved or deleted
// (stored, downloaded, then the lists), a download or a commit, drawing cards
// back, "Sync cards". No step waits in a loop of its own: a step that waits for
// a thread or for the controllers hands its continuation (Later) to whatever
// ends that wait, and the next step runs from the event loop once it is
// called. What a step decides from (the ids it acts on, what its download
// reported) belongs to its operation alone, held by its steps: a second
// operation pressed meanwhile can neither take nor change it.
//
// The progress hint's Cancel ends every operation in flight at its next step
// boundary: the step under way runs to its end (a download the controllers
// already took goes on to its own end), no later step starts, and the
// operation's end says what was done. A stop (the stop signal) ends every
// operation in the order they were started, each at its step boundary in the
// same way, but without its end: the program is going, nothing is told and
// nothing more is written. The threads of the steps (RunOnThread) are asked
// to stop and waited for when the chain goes.
class OperationChain : public QObject
{
public:
    enum class End
    {
        Done,       // every step ran, or a step ended the operation (Finish)
        Cancelled,  // the hint's Cancel: ended at a step boundary
    };

    class Operation;
    using Step = std::function<void(Operation&)>;

    explicit OperationChain(QObject* pParent = nullptr);
    ~OperationChain() override;

    // Starts an operation: its first step runs at once, each next one when the
    // step before called Next (or the continuation it handed out). onEnd runs
    // once, on this thread, after the last step or a Finish or a cancel; never
    // after a stop.
    void Start(std::vector<Step> steps, std::function<void(End)> onEnd = {});

    // Every operation in flight ends at its next step boundary.
    void CancelAll();
    // Every operation ends, in the order started, without a further step or
    // its end; an operation started afterwards ends at once the same way.
    void StopAll();
    bool IsStopped() const { return m_bStopped; }

    // The operations in flight.
    int Count() const { return int(m_running.size()); }

private:
    struct Running;
    void Drive(const std::shared_ptr<Running>& pRunning);
    void Resume(const std::shared_ptr<Running>& pRunning);
    void EndOperation(std::shared_ptr<Running> pRunning, End end, bool bTell);
    void Forget(BackgroundJob* pJob);

    std::list<std::shared_ptr<Running>> m_running;
    std::vector<std::unique_ptr<BackgroundJob>> m_jobs;
    bool m_bStopped = false;
};

// What a step sees of its operation.
class OperationChain::Operation
{
public:
    // The step is done: the next step runs (at once when the step itself
    // calls it; from the event loop when it is called later).
    void Next();
    // The continuation of a step that waits: called later (once), it runs
    // the next step; called after the operation ended, it does nothing.
    std::function<void()> Later();
    // Ends the operation here: nothing more is to be done. Its end says Done.
    void Finish();
    // The hint's Cancel came: the operation ends at this step's end.
    bool IsCancelled() const;
    // Runs work on a thread of its own, with its own database connection,
    // the window answering meanwhile; the next step runs once work returned.
    // A stop asks the work to stop (BackgroundJob::Progress) and waits for it.
    void RunOnThread(std::function<void(BackgroundJob&)> work);

private:
    friend class OperationChain;
    Operation(OperationChain* pChain, std::weak_ptr<Running> pRunning);

    OperationChain* m_pChain;
    std::weak_ptr<Running> m_pRunning;
};
