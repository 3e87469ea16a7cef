#include "RightSyncWriter.h"

#include "Language.h"

#include <QDebug>

#include <chrono>

namespace {

// How long confirmations are gathered for one transaction, and at most how
// many: a second of a busy download is a few thousand cards.
constexpr auto kGatherTime = std::chrono::milliseconds(1000);
constexpr size_t kBatchMax = 5000;

}  // namespace

RightSyncWriter::RightSyncWriter(CDataBase* pDataBase, QObject* parent) : QObject(parent), m_pDataBase(pDataBase)
{
}

RightSyncWriter::~RightSyncWriter()
{
    Stop();
}

void RightSyncWriter::Start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable())
        return;
    m_bStop = false;
    m_bStopAsked = false;
    m_bFinished = false;
    m_thread = std::thread([this] { Run(); });
}

bool RightSyncWriter::Stop(int nBoundMs)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            return !m_bLeftUnwritten;
        m_bStop = true;
        m_bStopAsked = true;
    }
    m_wake.notify_all();
    {
        // A statement of a commit can run for many seconds at a large site;
        // past the bound it is interrupted. The lock keeps the thread from
        // leaving the commit meanwhile, so only a commit statement is hit.
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_finished.wait_for(lock, std::chrono::milliseconds(nBoundMs), [this] { return m_bFinished; })
            && m_bInCommit)
            m_pDataBase->InterruptStatementOf(m_nCommitConnection);
    }
    m_thread.join();
    return !m_bLeftUnwritten;
}

bool RightSyncWriter::AddConfirmation(int nDeviceCode, const QString& strOwnerCode, const QString& strRecNumber,
                                      QString* pError, const QString& strSendStamp)
{
    // The record number and the stamp come from the controller's answer: only numbers are taken.
    bool bNumber = false;
    const qint64 nRecNumber = strRecNumber.trimmed().toLongLong(&bNumber);
    bool bStamp = true;
    const qint64 nSendStamp = strSendStamp.isEmpty() ? -1 : strSendStamp.trimmed().toLongLong(&bStamp);
    if (!bNumber || !bStamp || nSendStamp < -1) {
        if (pError)
            *pError = TranslateToQString("Not a record number:") + (bNumber ? strSendStamp : strRecNumber);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(CDataBase::RightConfirmation{nDeviceCode, strOwnerCode, nRecNumber, nSendStamp});
    }
    m_wake.notify_one();
    return true;
}

void RightSyncWriter::RequestCommit()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nCommitsAsked;
    }
    m_wake.notify_one();
}

RightSyncWriter::Counts RightSyncWriter::GetCounts() const
{
    Counts counts;
    counts.nWritten = m_nWritten.load();
    counts.nFailed = m_nFailed.load();
    counts.nCommits = m_nCommits.load();
    std::lock_guard<std::mutex> lock(m_mutex);
    counts.nQueued = qint64(m_queue.size());
    return counts;
}

// --- The writer's thread ---------------------------------------------------------------

void RightSyncWriter::Run()
{
    for (;;) {
        std::vector<CDataBase::RightConfirmation> batch;
        bool bCommit = false;
        bool bStopping = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_bStop || !m_queue.empty() || m_nCommitsAsked > 0; });
            // A second's confirmations go together, unless a commit or the
            // stop waits for them.
            const auto gathered = [this] { return m_bStop || m_nCommitsAsked > 0 || m_queue.size() >= kBatchMax; };
            if (!gathered())
                m_wake.wait_for(lock, kGatherTime, gathered);
            const size_t nTake = m_bStop || m_nCommitsAsked > 0 ? m_queue.size() : std::min(m_queue.size(), kBatchMax);
            batch.assign(m_queue.begin(), m_queue.begin() + long(nTake));
            m_queue.erase(m_queue.begin(), m_queue.begin() + long(nTake));
            bStopping = m_bStop && m_queue.empty();
            // A commit asked for during the stop is left to the next one.
            bCommit = !m_bStop && m_queue.empty() && m_nCommitsAsked > 0;
            if (bCommit) {
                --m_nCommitsAsked;
                m_bInCommit = true;
            }
        }
        if (!batch.empty())
            Write(batch);
        if (bCommit)
            Commit();
        if (bStopping)
            break;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bFinished = true;
    m_finished.notify_all();
}

void RightSyncWriter::Write(const std::vector<CDataBase::RightConfirmation>& batch)
{
    if (m_pDataBase->SetRightsSyncOK(batch)) {
        m_nWritten += qint64(batch.size());
        m_bFailing = false;
        return;
    }
    // Nothing of the batch was marked: its rows stay pending and the next
    // download writes them again.
    const QString strError = m_pDataBase->GetLastError();
    m_nFailed += qint64(batch.size());
    if (m_bStopAsked)
        m_bLeftUnwritten = true;
    qWarning().noquote() << "right confirmations not stored:" << batch.size() << strError;
    if (!m_bFailing)
        emit ConfirmationsFailedSignal(int(batch.size()), strError);
    m_bFailing = true;
}

void RightSyncWriter::Commit()
{
    const qint64 nConnection = m_pDataBase->ThreadConnectionId();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nCommitConnection = nConnection;
    }
    const int nResult = m_pDataBase->CommitRightChanges([this](int nDone, int nTotal) {
        if (m_bStopAsked)
            return false;
        emit CommitProgressSignal(nDone, nTotal);
        return true;
    });
    const QString strError = m_pDataBase->GetLastError();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bInCommit = false;
    }
    ++m_nCommits;
    emit CommitFinishedSignal(nResult == 1, strError);
}
