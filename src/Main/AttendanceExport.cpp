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
    : BackgroundJob(parent),
      m_pFile(std::move(pFile)),
      m_header(header),
      m_condition(condition),
      m_cellsOf(std::move(cellsOf))
{
}

AttendanceExport::~AttendanceExport()
{
    Stop();
}

void AttendanceExport::Start()
{
    BackgroundJob::Start([this] { Run(); });
}

void AttendanceExport::Run()
{
    CDataBase* pDb = CDataBase::GetInstance();
    const auto fail = [&](const QString& strError) {
        m_outcome = Outcome::Failed;
        m_strError = strError;
        m_pFile->Discard();
    };
    int nTotal = 0;
    if (!pDb->GetAttendanceRecordCount(m_condition, &nTotal))
        return fail(TranslateToQString("DB OPERATOR error:") + pDb->GetLastError());
    Progress(0, nTotal);

    m_pFile->WriteRow(m_header);
    CDataBase::AttendanceListPosition after;
    std::vector<ATTENDANCE_PERSON_RECORD> part;
    for (;;) {
        if (IsCancelled()) {
            m_outcome = Outcome::Cancelled;
            m_pFile->Discard();
            return;
        }
        part.clear();
        if (!pDb->GetAttendanceRecordsAfter(&part, m_condition, &after, kDaysPerPart))
            return fail(TranslateToQString("DB OPERATOR error:") + pDb->GetLastError());
        for (const ATTENDANCE_PERSON_RECORD& day : part)
            m_pFile->WriteRow(m_cellsOf(++m_nWritten, day));
        if (int(part.size()) < kDaysPerPart)
            break;
        // Days stored since the count are written too; the progress only
        // tells how far the export is.
        Progress(std::min(m_nWritten, nTotal), nTotal);
    }
    if (!m_pFile->Commit())
        return fail(m_pFile->ErrorText());
    Progress(m_nWritten, std::max(nTotal, m_nWritten));
}
