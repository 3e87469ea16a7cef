// OrvoClient: the imports, the attendance build and the attendance export run
// on a thread of their own (BackgroundJob). The window shows their progress on
// the hint, hands the hint's Cancel to them and, once the work returned, does
// here what only this thread may do: the caches, the page, the controllers,
// the report.

#include "OrvoClient.h"

#include "BackgroundJob.h"
#include "ImportFile.h"
#include "Language.h"
#include "OperationChain.h"
#include "Prompts.h"

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

}  // namespace

bool OrvoClient::IsJobRunning() const
{
    return m_pJob != nullptr;
}

bool OrvoClient::RefuseWhileJobRuns()
{
    if (!m_pJob)
        return false;
    // The page's button stays live while a job runs; the operator learns why
    // nothing started instead of clicking again.
    OnAlert(Tr("Another operation is still running. Try again when it has finished."));
    return true;
}

void OrvoClient::RefusedJobStart()
{
    // The hint opened for the job closes: nothing of it runs, and the
    // operator hears why once.
    ShowProcessHint(1, 1, Tr("Finish"), Tr("Finish"), QStringLiteral("ok"));
    OnAlert(Tr("Another operation is still running. Try again when it has finished."));
}

bool OrvoClient::RunJob(std::unique_ptr<BackgroundJob> pJob, std::function<void(BackgroundJob*)> onFinished,
                        const std::function<void()>& start)
{
    if (m_pJob)
        return false;
    m_pJob = std::move(pJob);
    m_jobFinished = std::move(onFinished);
    BackgroundJob* pRunning = m_pJob.get();
    // Signals of a job already gone change nothing.
    connect(
        pRunning, &BackgroundJob::ProgressSignal, this,
        [this, pRunning](int nDone, int nTotal) {
            if (m_pJob.get() == pRunning)
                ShowJobProgress(nDone, nTotal);
        },
        Qt::QueuedConnection);
    connect(
        pRunning, &BackgroundJob::FinishedSignal, this,
        [this, pRunning] {
            if (m_pJob.get() == pRunning)
                FinishJob();
        },
        Qt::QueuedConnection);
    emit JobStartingSignal(pRunning);
    // An operation of the window's (OperationChain) of one step, the job, and
    // its end here.
    m_pOperations->Start({[this](OperationChain::Operation& operation) { m_jobEnd = operation.Later(); }});
    start();
    return true;
}

bool OrvoClient::RunImportRows(std::function<void(BackgroundJob&)> rows, std::function<void()> after)
{
    auto pJob = std::make_unique<BackgroundJob>();
    BackgroundJob* pRunning = pJob.get();
    return RunJob(
        std::move(pJob), [after = std::move(after)](BackgroundJob*) { after(); },
        [pRunning, rows = std::move(rows)] { pRunning->Start([pRunning, rows] { rows(*pRunning); }); });
}

bool OrvoClient::RunFileImport(std::shared_ptr<ImportFile> pFile, std::function<void(BackgroundJob&)> rows,
                               std::function<void()> after)
{
    // The file is read on the job's thread too: a refused or cancelled read
    // stores nothing, and the window only tells it.
    const bool bStarted = RunImportRows(
        [pFile, rows = std::move(rows)](BackgroundJob& job) {
            if (pFile->Parse(job))
                rows(job);
        },
        [pFile, after = std::move(after)] {
            if (!pFile->Parsed()) {
                pFile->Finish();
                return;
            }
            after();
        });
    // The notice and the file chooser let events run, and a job may have
    // started meanwhile (a schedule store at the end of an upload): the hint
    // the chosen file opened closes, and the operator hears why once.
    if (!bStarted)
        RefusedJobStart();
    return bStarted;
}

void OrvoClient::ShowJobProgress(int nDone, int nTotal)
{
    // The end is told by the job's own finish, once its outcome is known.
    if (nDone >= nTotal)
        return;
    QString strText = Tr("Operation in progress.");
    if (nDone > 0)
        strText += QStringLiteral(" %1 / %2").arg(nDone).arg(nTotal);
    m_pPrompts->SetHintText(strText);
}

void OrvoClient::FinishJob()
{
    // The job's thread has emitted its last signal: it ends at once.
    std::unique_ptr<BackgroundJob> pJob = std::move(m_pJob);
    std::function<void(BackgroundJob*)> onFinished = std::move(m_jobFinished);
    m_jobFinished = nullptr;
    const std::function<void()> end = std::move(m_jobEnd);
    m_jobEnd = nullptr;
    if (onFinished)
        onFinished(pJob.get());
    if (end)
        end();
    // Reports of written time groups and holidays that came while this job ran.
    StartScheduleStore();
}
