#pragma once

// The SQL spool: statements that failed to reach the customer's synchronisation
// database, kept one per line in DATA/DATA_<name>.data beside the executable so
// that they can be sent again, also after a restart. Callers pass the spool name
// through TranslateText first. The operation log keeps the shape of a logger and
// records nothing.
//
// A statement may hold line breaks (values typed by people do): the spool
// escapes backslashes, line feeds and carriage returns so that each statement
// stays one line, and marks such a file with a header line. A spool written
// before, without that line, is read as it stands and escaped when the next
// statement is appended.

#include <QObject>
#include <QString>
#include <QStringList>

// Appends one statement (stored with ";" and a line end) to the spool name, or
// empties the spool when statement is "clear;". The file is readable only by its
// owner. An open failure is reported through SqlSpoolNotifier and nothing is written.
void AppendSqlSpool(const QString& strName, const QString& strStatement);

// Replaces pList by the spool's statements (each with its ";"), in order, exactly
// as they were appended. Blank lines are skipped, so an empty spool gives an
// empty list.
void ReadSqlSpool(const QString& strName, QStringList* pList);

void WriteOperLog(const QString& strClass, int nType, int nLevel, const QString& strFunction,
                  const QString& strText);
void ProcessOperLogFiles();

// Carries the spool's open failures to whoever shows them. The spool is written
// on the worker thread too, where no window may open: the program connects
// openFailed to its message box on the GUI thread, so a failure there arrives
// queued, and one on the GUI thread is shown at once.
class SqlSpoolNotifier : public QObject
{
    Q_OBJECT

public:
    static SqlSpoolNotifier* instance();

signals:
    // strCaption and strText are already translated.
    void openFailed(const QString& strCaption, const QString& strText);

private:
    SqlSpoolNotifier() = default;
};
