#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class BackgroundJob;
class DeviceOper;
class PageDialog;
class Prompts;
class QWidget;

// A settings dialog's calls to a controller, off the window's thread. A slow
// or silent controller holds a login and each call for their time-outs,
// several seconds in a row, and the window (live doors, hints, every page)
// must go on painting and answering meanwhile.
//
// One step at a time runs on a BackgroundJob; what follows it runs on this
// object's thread once the step returned, and may start the next step. While
// steps run the dialog's page is told (its OK buttons disabled and a note
// shown), and the dialog refuses a second press with one word.
//
// A step works only on what it was handed (the controller object, the values
// to write, the results to fill), never on the dialog: the dialog may be
// closed meanwhile and opened again. Giving up a login does not wait: the
// logout runs on a job of its own. The destructor waits for every job still
// running (bounded by the controller's time-outs), so nothing a job uses goes
// before it; what would have followed a step then does not run. A read the
// dialog no longer waits for (closed, or opened again) is abandoned the same
// way: it ends alone and its login is given up after it.
class ControllerCalls : public QObject
{
    Q_OBJECT

public:
    // pDialog: the page told while steps run; also the parent.
    explicit ControllerCalls(PageDialog* pDialog);
    ~ControllerCalls() override;

    ControllerCalls(const ControllerCalls&) = delete;
    ControllerCalls& operator=(const ControllerCalls&) = delete;

    bool IsRunning() const { return m_pStep != nullptr; }
    // Runs work on a thread of its own, then then on this object's thread;
    // false, and nothing run, while another step runs.
    bool Run(std::function<void()> work, std::function<void()> then);
    // Logs the controller out on a thread of its own and lets it go.
    void LogOut(std::shared_ptr<DeviceOper> pOper);
    // Lets the running step (a read nobody waits for any more) go on alone:
    // what would have followed it does not run, and pOper, the controller it
    // works with, is logged out once it ended. The next step may start at once.
    void Abandon(std::shared_ptr<DeviceOper> pOper);

    // Says "Another operation is still running. Try again when it has
    // finished." when a step runs: true, and the press is to be dropped.
    bool RefusedWhileRunning(Prompts* pPrompts, QWidget* pParent) const;

private:
    // A job nobody waits for: a logout, or an abandoned step whose controller
    // is logged out after it.
    struct Loose
    {
        std::unique_ptr<BackgroundJob> pJob;
        std::shared_ptr<DeviceOper> pOper;
        bool bLogOutAfter = false;
    };

    void StepEnded();
    void LooseEnded(BackgroundJob* pJob);
    void TellPage(bool bRunning);

    PageDialog* m_pDialog;
    std::unique_ptr<BackgroundJob> m_pStep;
    std::function<void()> m_then;
    bool m_bPageTold = false;
    std::vector<Loose> m_loose;
};
