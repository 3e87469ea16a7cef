#pragma once

#include "DeviceRecords.h"
#include "FileExportJob.h"
#include "PersonRecords.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>


// The export of the attendance days of a query on a thread of its own: it
// reads them a part at a time in the list's order and writes each part before
// it reads the next, so that the days of a whole site are never held at once.
// The file is made whole or not at all: a cancel (honoured between parts) or a
// failed read or write leaves no file and the target as it was.
class AttendanceExport : public FileExportJob
{
public:
    // The cells of the day with running number nNumber (from 1).
    using CellsOf = std::function<QStringList(int nNumber, const ATTENDANCE_PERSON_RECORD& day)>;

    // pFile is open; the header row is written first.
    AttendanceExport(std::unique_ptr<ExportTextFile> pFile, const QStringList& header,
                     const RECORD_QUERY_CONDITION& condition, CellsOf cellsOf, QObject* parent = nullptr);
    ~AttendanceExport() override;

    // ProgressSignal: days written of the days the list held when the export began.

private:
    void Run() override;

    RECORD_QUERY_CONDITION m_condition;
    CellsOf m_cellsOf;
};
