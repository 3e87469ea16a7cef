#pragma once

#include "FileExportJob.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class RightNames;

// The export of the right list on a thread of its own: the door and role texts
// of every listed person are made and written there, from copies of the
// window's caches, so that a site's rights never hold the window. The window
// copies the listed persons a slice at a time and starts the thread with them
// (OrvoClient::CollectRightExportPersons). The file is made whole or not at
// all: a cancel (honoured between persons, and before the thread started) or
// a failed write leaves no file and the target as it was.
class RightFileExport : public FileExportJob
{
public:
    // A listed person as the cache held it.
    struct Person
    {
        QString strCode;
        QString strName;
        QString strDoorRight;
        QString strRole;
        QString strRoleTime;
    };

    // pFile is open; the header row is written first, then one row per person in order.
    RightFileExport(std::unique_ptr<ExportTextFile> pFile, const QStringList& header,
                    std::unique_ptr<const RightNames> pNames, QObject* parent = nullptr);
    ~RightFileExport() override;

    // Writes the persons on the job's thread.
    void Start(std::vector<Person> persons);

    // ProgressSignal: persons written of all persons.

private:
    void Run() override;

    std::vector<Person> m_persons;
    std::unique_ptr<const RightNames> m_pNames;
};
