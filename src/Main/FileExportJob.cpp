/*
 * Passes a subclass's rows to the export file and settles the outcome: a cancel or failure
 * discards the file, Finish commits it.
 */
#include "FileExportJob.h"

#include "ExportTextFile.h"

FileExportJob::FileExportJob(std::unique_ptr<ExportTextFile> pFile, const QStringList& header, QObject* parent)
    : BackgroundJob(parent), m_pFile(std::move(pFile)), m_header(header)
{
}

FileExportJob::~FileExportJob() = default;

void FileExportJob::Start()
{
    BackgroundJob::Start([this] { Run(); });
}

void FileExportJob::WriteHeader()
{
    // Written directly, not through WriteRow, so that Written() counts data rows only.
    m_pFile->WriteRow(m_header);
}

void FileExportJob::WriteRow(const QStringList& cells)
{
    m_pFile->WriteRow(cells);
    ++m_nWritten;
}

bool FileExportJob::EndIfCancelled()
{
    if (!IsCancelled())
        return false;
    m_outcome = Outcome::Cancelled;
    m_pFile->Discard();
    return true;
}

void FileExportJob::Fail(const QString& strError)
{
    m_outcome = Outcome::Failed;
    m_strError = strError;
    m_pFile->Discard();
}

bool FileExportJob::Finish()
{
    if (m_pFile->Commit())
        return true;
    // The outcome starts as Written, so only a failed commit has to change it.
    m_outcome = Outcome::Failed;
    m_strError = m_pFile->ErrorText();
    return false;
}
