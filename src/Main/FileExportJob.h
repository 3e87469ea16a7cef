#pragma once

#include "BackgroundJob.h"

#include <QString>
#include <QStringList>

#include <memory>

class ExportTextFile;

// What every export on a thread of its own shares: a file made whole or not at
// all, its header row first, and how the export ended. A subclass reads its
// rows a part at a time in Run() and writes each part before it reads the
// next, so a site's rows are never held at once; a cancel (honoured between
// parts) or a failed read or write leaves no file and the target as it was.
// A subclass calls Stop() first in its own destructor, as every job does.
class FileExportJob : public BackgroundJob
{
public:
    enum class Outcome { Written, Cancelled, Failed };

    ~FileExportJob() override;

    void Start();

    // After FinishedSignal:
    Outcome GetOutcome() const { return m_outcome; }
    int Written() const { return m_nWritten; }
    // Why it failed, in the current language.
    QString ErrorText() const { return m_strError; }

protected:
    // pFile is open.
    FileExportJob(std::unique_ptr<ExportTextFile> pFile, const QStringList& header, QObject* parent);

    virtual void Run() = 0;

    void WriteHeader();
    // One row; Written() counts it.
    void WriteRow(const QStringList& cells);
    // True, with the file dropped, when the operator cancelled.
    bool EndIfCancelled();
    void Fail(const QString& strError);
    // Makes the file; false (and failed) when it could not be made.
    bool Finish();

private:
    std::unique_ptr<ExportTextFile> m_pFile;
    QStringList m_header;
    Outcome m_outcome = Outcome::Written;
    int m_nWritten = 0;
    QString m_strError;
};
