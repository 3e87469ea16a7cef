#include "AttendanceExport.h"

#include "CDataBase.h"
#include "ExportTextFile.h"
#include "Language.h"

#include <vector>

namespace {

// Days per read: a few hundred kilobytes in hand, and a cancel within a
// fraction of a second.
constexpr int kDaysPerPart = 1000;

}  // namespace

AttendanceExport::AttendanceExport(std::unique_ptr<ExportTextFile> pFile, const QStringList& header,
                                   const RECORD_QUERY_CONDITION& condition, CellsOf cellsOf, QObject* parent)
    : FileExportJob(std::move(pFile), header, parent),
      m_condition(condition),
      m_cellsOf(std::move(cellsOf))
{
}

AttendanceExport::~AttendanceExport()
{
    Stop();
}

void AttendanceExport::Run()
{
    CDataBase* pDb = CDataBase::GetInstance();
    int nTotal = 0;
    if (!pDb->GetAttendanceRecordCount(m_condition, &nTotal))
        return Fail(TranslateToQString("DB OPERATOR error:") + pDb->GetLastError());
    Progress(0, nTotal);

    WriteHeader();
    CDataBase::AttendanceListPosition after;
    std::vector<ATTENDANCE_PERSON_RECORD> part;
    for (;;) {
        if (EndIfCancelled())
            return;
        part.clear();
        if (!pDb->GetAttendanceRecordsAfter(&part, m_condition, &after, kDaysPerPart))
            return Fail(TranslateToQString("DB OPERATOR error:") + pDb->GetLastError());
        for (const ATTENDANCE_PERSON_RECORD& day : part)
            WriteRow(m_cellsOf(Written() + 1, day));
        if (int(part.size()) < kDaysPerPart)
            break;
        // Days stored since the count are written too; the progress only
        // tells how far the export is.
        Progress(std::min(Written(), nTotal), nTotal);
    }
    if (Finish())
        Progress(Written(), std::max(nTotal, Written()));
}
