#pragma once

// The start of a right download, off the window's thread. At a large site the
// rows still to be written run to a hundred thousand and more, and every
// controller picks its own among them: reading them, the role doors and the
// record owners, and the picking, would freeze the window for seconds. The job
// does all of it on a thread of its own with its own database connection, in
// the order the manager's dispatch did it; the manager then hands each
// controller its prepared task, work per controller and none per row.
//
// - The controllers are those of the selection as it stood when the download
//   was asked for (RightTarget); one removed meanwhile gets nothing, because
//   the manager hands out only to the controllers it still has.
// - The rows are read by the job (ReadRows), or were read beforehand and are
//   taken over; either way they are moved, never copied, and every
//   controller's task shares the one list.
// - Progress is told per controller; a cancel is honoured between the reads
//   and between controllers, and StopNow interrupts a statement under way, so
//   an exit never waits for a read of the whole site.

#include "BackgroundJob.h"
#include "DeviceTaskData.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CDataBase;
class UnnotedRightEnd;

// One controller a right download is meant for.
struct RightTarget
{
    int nDeviceId = 0;
    // The role-door text of its door string (after the last ":"), "" for none.
    QString strRoleDoors;
    // The role lists of its doors 0 to 3 from its device map, which serve a
    // download that does not read the role doors from the database (one
    // whose read of them failed writes nothing).
    QStringList deviceMapRoles;
    // Where its controller keeps the end of a download the database refused
    // to note: noted before the rows are read.
    std::shared_ptr<UnnotedRightEnd> pUnnotedEnd;
};

// What every controller of a download takes: the shared rows, and per
// controller that has rows among them, its prepared task data.
struct PreparedRights
{
    std::shared_ptr<const std::vector<ACCESSRIGHT>> pRights;
    QHash<int, std::shared_ptr<const DeviceTaskData>> byDevice;
    // Every controller prepared for, with rows or without: a full download
    // reaches one the database grants nothing on too (its end removes what
    // the controller holds).
    QList<int> targets;
    // Why the preparation failed ("" when it did not): a controller's card
    // owners could not be read. Nothing is prepared then: a removal made
    // without them could take a card that another person holds now.
    QString strError;
};

class RightDownloadJob : public BackgroundJob
{
    Q_OBJECT

public:
    // Reads the rows to write on the job's thread (the database object's
    // calls there use the job's connection).
    // False when a read failed: nothing is prepared, and ReadError says why.
    using ReadRows = std::function<bool(CDataBase*, std::vector<ACCESSRIGHT>*)>;

    // read may be empty: then rows are the rows. inServiceAtRead, when
    // given, the controllers the rows were prepared for (in service
    // throughout the read that made them, or when a batch's store prepared
    // them): no other is written. bReadRoleDoors: the role doors are read from the
    // database with the rows (else the targets' device-map lists serve); a
    // read of them that fails prepares nothing (ReadError says so).
    RightDownloadJob(ReadRows read, std::vector<ACCESSRIGHT> rows, bool bReadRoleDoors, QList<RightTarget> targets,
                     std::optional<QSet<int>> inServiceAtRead = std::nullopt, QObject* parent = nullptr);
    ~RightDownloadJob() override;

    RightDownloadJob(const RightDownloadJob&) = delete;
    RightDownloadJob& operator=(const RightDownloadJob&) = delete;

    void Start();
    // Cancels, interrupts the job's statement under way and waits for the thread.
    void StopNow();
    // After FinishedSignal (not cancelled): what the controllers take.
    PreparedRights TakeResult() { return std::move(m_result); }
    // After FinishedSignal: why the rows could not be read, "" when they were.
    QString ReadError() const { return m_strReadError; }

    // The preparation itself, on the calling thread: the owners of the record
    // numbers the rows may remove on each controller, and each target's rows,
    // by the role doors given (null: each target's device-map lists).
    // progress(done, total) is asked between controllers; false stops there.
    // A read of the owners that fails prepares nothing (strError says why).
    static PreparedRights Prepare(std::vector<ACCESSRIGHT>&& rows, const QList<RightTarget>& targets,
                                  const RoleDoorLists* pRoleDoors,
                                  const std::function<bool(int nDone, int nTotal)>& progress);
    // The read itself, on the calling thread: read (when given) adds the rows
    // to *pRows, and *pTargets keeps only the controllers in service both
    // before and after it. Those are the ones the rows were prepared for: a
    // controller put out of service meanwhile has no row to confirm what it
    // would be sent, and one put back has rows prepared that nothing sends
    // now (they stay pending for the next download). cancelled (may be empty)
    // is asked between the reads. The error, "" when all was read.
    static QString ReadForControllersInService(CDataBase* pDb, const ReadRows& read, std::vector<ACCESSRIGHT>* pRows,
                                               QList<RightTarget>* pTargets, const std::function<bool()>& cancelled);

    // Why a download is not written when the role doors could not be read.
    static QString RoleDoorsReadFailure(const QString& strError);

    // ProgressSignal: controllers prepared so far of the targets.

private:
    void Run();

    ReadRows m_read;
    std::vector<ACCESSRIGHT> m_rows;
    bool m_bReadRoleDoors = false;
    QList<RightTarget> m_targets;
    std::optional<QSet<int>> m_inServiceAtRead;
    PreparedRights m_result;
    QString m_strReadError;

    // The job's server connection, for StopNow to interrupt; and its end.
    std::mutex m_mutex;
    std::condition_variable m_ended;
    qint64 m_nConnection = 0;
    bool m_bEnded = false;
};
