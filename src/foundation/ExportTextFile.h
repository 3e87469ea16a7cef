#pragma once

// A list written to a file by a thread of its own, in the form CExcelOper's
// text mode writes (tab-separated UTF-8 text, one row a line, cells quoted
// unless the file is a ".txt"), made whole or not at all: the rows go to a
// temporary file beside the target, which takes the target's name only when
// Commit succeeds. A file given up (Discard, or the object going without a
// Commit) leaves no trace and the target as it was. Not thread-safe: one
// thread at a time, which may change between Open and Commit.

#include <QSaveFile>
#include <QString>
#include <QStringList>

class ExportTextFile
{
public:
    ExportTextFile(const QString& strPath, bool bQuoted);
    ~ExportTextFile();

    ExportTextFile(const ExportTextFile&) = delete;
    ExportTextFile& operator=(const ExportTextFile&) = delete;

    // False, with ErrorText(), when the file cannot be made there.
    bool Open();
    void WriteRow(const QStringList& cells);
    // The rows under the target's name; false, with ErrorText(), when any of
    // them could not be written (then nothing is left behind).
    bool Commit();
    void Discard();

    QString ErrorText() const { return m_strError; }
    // The text of a list file that could not be written, in the current language.
    static QString WriteFailureText();

private:
    QSaveFile m_file;
    bool m_bQuoted;
    QString m_strError;
};
