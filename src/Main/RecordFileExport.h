#pragma once

#include "DeviceRecords.h"
#include "FileExportJob.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>


// The export of a door-record or alarm query larger than one block, on a
// thread of its own: the blocks the query found are read again one at a time,
// each from its first record id, and written before the next is read, so that
// a month of a site's records is never held at once and the window stays
// live. The file is made whole or not at all: a cancel (honoured between
// blocks) or a failed read or write leaves no file and the target as it was.
class RecordFileExport : public FileExportJob
{
public:
    // Reads the block that starts at record id nStartId (on the job's thread);
    // false, with the reason in *pError, when it could not be read.
    using ReadBlock = std::function<bool(int nStartId, std::vector<ACCESS_CARDEVENT>* pRecords, QString* pError)>;
    // The cells of the record with running number nNumber (from 1).
    using CellsOf = std::function<QStringList(int nNumber, const ACCESS_CARDEVENT& record)>;

    // pFile is open; the header row is written first, then the blocks in order.
    RecordFileExport(std::unique_ptr<ExportTextFile> pFile, const QStringList& header, std::vector<int> blockStarts,
                     ReadBlock readBlock, CellsOf cellsOf, QObject* parent = nullptr);
    ~RecordFileExport() override;

    // ProgressSignal: blocks written of all blocks.

private:
    void Run() override;

    std::vector<int> m_blockStarts;
    ReadBlock m_readBlock;
    CellsOf m_cellsOf;
};
