#include "RecordFileExport.h"

#include "ExportTextFile.h"

RecordFileExport::RecordFileExport(std::unique_ptr<ExportTextFile> pFile, const QStringList& header,
                                   std::vector<int> blockStarts, ReadBlock readBlock, CellsOf cellsOf,
                                   QObject* parent)
    : BackgroundJob(parent),
      m_pFile(std::move(pFile)),
      m_header(header),
      m_blockStarts(std::move(blockStarts)),
      m_readBlock(std::move(readBlock)),
      m_cellsOf(std::move(cellsOf))
{
}

RecordFileExport::~RecordFileExport()
{
    Stop();
}

void RecordFileExport::Start()
{
    BackgroundJob::Start([this] { Run(); });
}

void RecordFileExport::Run()
{
    const int nBlocks = int(m_blockStarts.size());
    Progress(0, nBlocks);
    m_pFile->WriteRow(m_header);
    std::vector<ACCESS_CARDEVENT> block;
    for (int i = 0; i < nBlocks; ++i) {
        if (IsCancelled()) {
            m_outcome = Outcome::Cancelled;
            m_pFile->Discard();
            return;
        }
        block.clear();
        if (!m_readBlock(m_blockStarts[size_t(i)], &block, &m_strError)) {
            m_outcome = Outcome::Failed;
            m_pFile->Discard();
            return;
        }
        for (const ACCESS_CARDEVENT& record : block)
            m_pFile->WriteRow(m_cellsOf(++m_nWritten, record));
        Progress(i + 1, nBlocks);
    }
    if (!m_pFile->Commit()) {
        m_outcome = Outcome::Failed;
        m_strError = m_pFile->ErrorText();
    }
}
