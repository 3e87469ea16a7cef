#include "RightFileExport.h"

#include "ExportTextFile.h"
#include "RightNames.h"

namespace {

// Persons between two looks at a cancel and two progress signals: a cancel
// within a fraction of a second, and few signals for the window to take.
constexpr int kPersonsPerPart = 1000;

}  // namespace

RightFileExport::RightFileExport(std::unique_ptr<ExportTextFile> pFile, const QStringList& header,
                                 std::unique_ptr<const RightNames> pNames, QObject* parent)
    : FileExportJob(std::move(pFile), header, parent), m_pNames(std::move(pNames))
{
}

void RightFileExport::Start(std::vector<Person> persons)
{
    m_persons = std::move(persons);
    FileExportJob::Start();
}

RightFileExport::~RightFileExport()
{
    Stop();
}

void RightFileExport::Run()
{
    const int nTotal = int(m_persons.size());
    Progress(0, nTotal);
    WriteHeader();
    for (int i = 0; i < nTotal; ++i) {
        if (i % kPersonsPerPart == 0) {
            if (EndIfCancelled())
                return;
            if (i > 0)
                Progress(i, nTotal);
        }
        const Person& person = m_persons[size_t(i)];
        WriteRow({person.strCode, person.strName, m_pNames->DoorItems(person.strDoorRight, true),
                  m_pNames->RoleText(person.strRole, person.strRoleTime, true)});
    }
    // A cancel before the thread started, or after the last part, still
    // leaves no file.
    if (EndIfCancelled())
        return;
    if (Finish())
        Progress(nTotal, nTotal);
}
