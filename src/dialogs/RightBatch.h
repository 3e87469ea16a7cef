#pragma once

#include "BackgroundJob.h"
#include "CDataBase.h"
#include "PersonRecords.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

struct ACCESS_ROLE;

// One grant or revocation of the batch rights dialogs: the selected persons get
// (or lose) the selected doors, and optionally a role, as rows of this client's
// two change tables. Nothing reaches the committed right tables here: the
// controllers concerned are handed to the main window, whose download writes
// the rows and commits what was written; with no controller concerned the
// change tables are committed at once.
//
// A batch grows with the site (ten thousand persons, fifty doors), so it runs
// on a thread of its own with its own database connection; Start returns at
// once and the batch reports progress per person and its end as queued
// signals. It is all or nothing: its rows are stored in one transaction, and
// a cancel (honoured between parts of a few hundred persons), a person the
// server refuses or a lost connection leaves the change tables as they were.
// Every refused person is named. The download of the controllers concerned is
// prepared in the store's transaction, for the controllers in service as read
// just before it; the window's download reads the list on its own job, as
// every download does. When that read of the controllers in service fails the
// rows are stored all the same and stay pending, and the batch says why
// (DownloadListError).
//
// The rows are those the earlier dialogs wrote: above the thresholds a right
// that would not change is left out (as its committed table was read in one
// query), at or below them it is written again.
class RightBatch : public BackgroundJob
{
    Q_OBJECT

public:
    static constexpr int kPreloadDevicePairsAbove = 500;
    static constexpr int kPreloadPersonsAbove = 100;

    // What the page sent: element 0 the number of persons, then their ids; element
    // 0 the number of doors, then pairs of device code and door number.
    struct Selection
    {
        QStringList persons;
        int nDoorCount = 0;
        QMap<int, QString> doorMasks;   // device code -> "0000" with '1' at each selected door
        int nRoleSelect = 0;
    };
    // False when there is nothing to do: no person, or neither a door nor a role.
    static bool ReadSelection(const QVariantList& arrSelStaffs, const QVariantList& arrSelDoors, int nRoleSelect,
                              Selection* pSelection);

    // roles: the window's role cache (the controllers of the selected role).
    RightBatch(const Selection& selection, const std::vector<ACCESS_ROLE>& roles, QObject* parent = nullptr);
    // Cancels a running batch and waits for its thread.
    ~RightBatch() override;

    RightBatch(const RightBatch&) = delete;
    RightBatch& operator=(const RightBatch&) = delete;

    // The earlier batch dialog wrote role rows without the role held before.
    void SetWriteOldRole(bool bWrite) { m_bWriteOldRole = bWrite; }

    // strTimeZone: the time group's number in decimal; empty for none ("0").
    // listedVersion: the store of that slot the dialog's list showed; the
    // batch stores only while the slot still holds it (else Failed, and
    // TimeGroupChanged()).
    void StartGrant(QString strTimeZone, std::optional<qint64> listedVersion = std::nullopt);
    void StartRevoke();
    // Cancel (any thread): the batch stops at its next part and stores nothing.

    // After FinishedSignal:
    CDataBase::BatchOutcome Outcome() const { return m_outcome; }
    // Persons whose rows the server refused: "<person>\t<the server's error>".
    const QStringList& Refused() const { return m_refused; }
    // Why the batch failed (Failed).
    QString ErrorText() const { return m_strError; }
    // Failed because the time group slot no longer holds the group listed.
    bool TimeGroupChanged() const { return m_bTimeGroupChanged; }
    // Distinct persons of the batch.
    int PersonCount() const { return int(m_persons.size()); }
    // Controller code -> "0123" for every controller the batch concerns.
    const QMap<int, QString>& TouchedControllers() const { return m_touched; }
    // Why the download cannot follow (empty when it can): the batch is
    // Stored, and its rows wait in the change tables.
    QString DownloadListError() const { return m_strListError; }
    // The controllers in service before the store: the download was prepared
    // for these, and only these may be written by it (a controller put back in
    // service meanwhile has rows prepared without it; they stay pending for
    // the next download).
    const QSet<int>& ControllersInService() const { return m_inService; }

    // The two-digit lower-case hexadecimal pair of a time group ("0a" for 10).
    static QString TimeCode(const QString& strTimeZone);

    // ProgressSignal: persons stored so far of the batch's persons.

private:
    void Start(bool bGrant, const QString& strTimeZone);
    void Run(bool bGrant, QString strTimeZone);
    // What a grant gives on one controller before a held right is added in:
    // the mask text, its number and the template it makes.
    struct Granted
    {
        int nDevice = 0;
        QString strMask;
        int nMask = 0;
        QString strComposed;
    };
    // The rows of one person; false when nothing changes for the person.
    void GrantPerson(const QString& strPerson, const std::vector<Granted>& granted, const QString& strTimeCode,
                     const QString& strTimeZone, CDataBase::BatchRows* pRows);
    void RevokePerson(const QString& strPerson, const QMap<int, QString>& keep, CDataBase::BatchRows* pRows);

    Selection m_sel;
    QStringList m_persons;          // the selected persons, each once
    QList<int> m_roleControllers;
    bool m_bWriteOldRole = true;
    std::optional<qint64> m_listedVersion;
    bool m_bTimeGroupChanged = false;
    bool m_bDevicesPreloaded = false;
    bool m_bRolesPreloaded = false;
    QHash<QString, CDataBase::BatchRight> m_deviceRights;  // "person,device" -> right now
    QHash<QString, CDataBase::BatchRight> m_roleRights;    // "person" -> role right now
    QMap<int, QString> m_touched;

    CDataBase::BatchOutcome m_outcome = CDataBase::BatchOutcome::Stored;
    QStringList m_refused;
    QString m_strError;
    QString m_strListError;
    QSet<int> m_inService;
};
