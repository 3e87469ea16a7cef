/*
 * Writes a record query to a file, one block at a time. Run reads each block through one callback,
 * turns its records into cells through the other and reports the blocks done after each.
 */
#include "RecordFileExport.h"

#include "ExportTextFile.h"

RecordFileExport::RecordFileExport(std::unique_ptr<ExportTextFile> pFile, const QStringList& header,
                                   std::vector<int> blockStarts, ReadBlock readBlock, CellsOf cellsOf,
                                   QObject* parent)
    : FileExportJob(std::move(pFile), header, parent),
      m_blockStarts(std::move(blockStarts)),
      m_readBlock(std::move(readBlock)),
      m_cellsOf(std::move(cellsOf))
{
}

RecordFileExport::~RecordFileExport()
{
    // Needed here, not just in the base class: the members Run uses are destroyed before the base
    // destructor runs.
    Stop();
}

void RecordFileExport::Run()
{
    const int nBlocks = int(m_blockStarts.size());
    Progress(0, nBlocks);
    WriteHeader();
    std::vector<ACCESS_CARDEVENT> block;
    for (int i = 0; i < nBlocks; ++i) {
        if (EndIfCancelled())
            return;
        block.clear();
        QString strError;
        if (!m_readBlock(m_blockStarts[size_t(i)], &block, &strError))
            return Fail(strError);
        // The number comes from the rows written so far, not from the place in the block, so it
        // runs on across blocks.
        for (const ACCESS_CARDEVENT& record : block)
            WriteRow(m_cellsOf(Written() + 1, record));
        Progress(i + 1, nBlocks);
    }
    Finish();
}
