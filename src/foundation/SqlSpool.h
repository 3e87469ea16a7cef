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

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QWaitCondition>

#include <deque>
#include <functional>
#include <thread>
#include <vector>

// Appends one statement (stored with ";" and a line end) to the spool name, or
// empties the spool when statement is "clear;". The file is readable only by its
// owner. An open failure is reported through SqlSpoolNotifier and nothing is written.
void AppendSqlSpool(const QString& strName, const QString& strStatement);

// Appends the statement as one line: backslashes, line feeds and carriage
// returns become \\, \n and \r, so that a value with a line break cannot end
// the statement early and turn its rest into a statement of its own.
void AppendEscapedStatement(QString* pOut, QStringView statement);

// Replaces pList by the spool's statements (each with its ";"), in order, exactly
// as they were appended. Blank lines are skipped, so an empty spool gives an
// empty list.
void ReadSqlSpool(const QString& strName, QStringList* pList);

// A spool that statements are sent from one at a time: every statement is
// written to the spool before anything tries to send it, and marked in the file
// once it has arrived, so neither an exit nor a crash loses one, and a crash
// resends at most the one that was on its way. Marked lines are comments ("--"
// over the statement's first characters), which ReadSqlSpool skips; the file
// is emptied once nothing is left to send, and rewritten (beside it, synced,
// then renamed over it) when the marked lines outweigh the others.
//
// Any thread may append while another sends: every member takes the queue's lock.
//
// A hand-off batch (AppendBatch) is written after a line that names it, and is
// not synced by the append: a thread of the queue's own syncs the file behind
// the appends, so that the caller does not wait for the disk. The caller keeps
// its own copy of a batch until SyncedBatches names it, then lets it go and
// says so (ForgetBatches). The names stay in the file until then, also over a
// rewrite, so that a start after a crash finds which batches reached the file
// (HoldsBatch) and does not append them a second time.
class SqlSpoolQueue
{
public:
    struct Entry
    {
        quint64 nId = 0;
        // As appended, without the ";" the file stores after it.
        QString strSql;
        // Sent before and refused by the server (it stays held).
        bool bTried = false;
    };

    // strName: the spool name as the callers hand it to AppendSqlSpool.
    explicit SqlSpoolQueue(const QString& strName);
    ~SqlSpoolQueue();
    SqlSpoolQueue(const SqlSpoolQueue&) = delete;
    SqlSpoolQueue& operator=(const SqlSpoolQueue&) = delete;

    // Takes in what the file holds and was not sent yet (a start). A last line
    // that a crash cut short is dropped from the file.
    void Load();
    // Writes the statements to the file in one write, synced to the disk, then
    // queues them. When the file cannot be written the failure is reported
    // (SqlSpoolNotifier) and the statements are queued all the same: they are
    // sent while the program runs. *pWritten (when given) says whether they
    // reached the file. Returns the id of the first (the others follow it), 0
    // when none was given.
    quint64 Append(const QStringList& statements, bool* pWritten = nullptr);
    // The same for the statements of the hand-off batches named (one append
    // may carry several), after their name line, not synced: the sync follows
    // on the queue's thread.
    quint64 AppendBatch(const QStringList& batches, const QStringList& statements, bool* pWritten = nullptr);
    // Waits until what was appended and marked so far is on the disk; false
    // when the sync failed (it is tried again after the next append, or when
    // asked).
    bool Sync();
    // Batches whose lines are in the file and synced, not yet forgotten.
    QStringList SyncedBatches() const;
    // The batch's lines are in the file (synced or not), or were sent from it.
    bool HoldsBatch(const QString& strBatch) const;
    // The caller let go of its copies of these batches.
    void ForgetBatches(const QStringList& batches);
    // Forgets the batches the file named at Load: a start handed off what was
    // left of them.
    void ForgetLoadedBatches();
    // Runs on the queue's thread before each background sync; for the tests
    // only, which end the process there. An empty hold removes it.
    void SetSyncHold(std::function<void()> hold);
    // The statements still to send, oldest first.
    QList<Entry> Pending() const;
    // The oldest statement still to send after the one with nAfterId (0: the
    // oldest of all); false when there is none. A sender walks the spool with
    // it without copying the whole spool while others append.
    bool Next(quint64 nAfterId, Entry* pEntry) const;
    int Count() const;
    bool Contains(quint64 nId) const;
    // The statement arrived (or was there already): it is never sent again.
    // The mark is written at once and reaches the disk with the next Sync.
    void MarkSent(quint64 nId);
    // The server refused it: it stays, and is only tried again when asked for.
    void MarkTried(quint64 nId);
    // Empties the file when nothing is left to send; rewrites it when most of
    // its lines are marked.
    void Compact();

private:
    struct Item
    {
        quint64 nId;
        qint64 nOffset;  // of its line in the file, -1 when the file could not take it
        QString strSql;
        bool bTried;
    };
    struct Batch
    {
        QString strId;
        // The append that wrote it (0: found in the file at Load).
        quint64 nAppend;
    };
    quint64 Write(const QStringList& batches, const QStringList& statements, bool bSync, bool* pWritten);
    bool SyncLocked(QMutexLocker<QMutex>& lock);
    void SyncLoop();
    void StartSyncer();
    std::deque<Item>::iterator Find(quint64 nId);
    bool Rewrite();
    // The file stays open between appends (0, or the error number of the open).
    int OpenFile();
    void CloseFile();

    const QString m_strName;
    mutable QMutex m_mutex;
    std::deque<Item> m_items;
    // Marked lines still in the file.
    int m_nMarked = 0;
    quint64 m_nNextId = 1;
    int m_nAppendFd = -1;
    int m_nMarkFd = -1;
    // A file that cannot be written is told once, not once per statement,
    // until an append succeeds again.
    bool m_bAppendFailureTold = false;

    // Appends written to the file, and how many of them are synced; the same
    // for the marks of sent statements.
    quint64 m_nAppends = 0;
    quint64 m_nSyncedAppends = 0;
    quint64 m_nMarks = 0;
    quint64 m_nSyncedMarks = 0;
    // The appends whose sync failed last (the thread waits for a new one).
    quint64 m_nSyncFailedAt = 0;
    bool m_bSyncFailureTold = false;
    std::vector<Batch> m_batches;
    std::function<void()> m_syncHold;
    QWaitCondition m_syncWake;
    QWaitCondition m_syncDone;
    bool m_bStopSyncer = false;
    std::thread m_syncer;
};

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
