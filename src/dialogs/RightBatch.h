#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

class CDataBase;
class MainWindowServices;
struct ACCESSRIGHT;

// One grant or revocation of the batch rights dialogs: the selected persons get
// (or lose) the selected doors, and optionally a role, as rows of this client's
// two change tables. Nothing reaches the committed right tables here: the
// controllers concerned are handed to the main window, whose download writes
// the rows and commits what was written; with no controller concerned the
// change tables are committed at once.
//
// Small batches read each person's right (its pending change first) and write
// at once. Large ones read the whole committed table in one query and queue
// their statements, so that thousands of persons do not cost thousands of
// round trips.
class RightBatch
{
public:
    // Above these, the committed rights are read in one query: person x door
    // pairs for the device rights (doors as selected, not controllers), persons
    // for the role rights.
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

    RightBatch(MainWindowServices* pMain, const Selection& selection);

    // The earlier batch dialog wrote role rows without the role held before.
    void SetWriteOldRole(bool bWrite) { m_bWriteOldRole = bWrite; }

    // strTimeZone: the time group's number in decimal; empty for none ("0").
    void Grant(QString strTimeZone);
    void Revoke();

    // The database errors of the batch, each followed by CR LF.
    QString ErrorText() const { return m_strError; }
    // Controller code -> "0123" for every controller the batch concerns.
    const QMap<int, QString>& TouchedControllers() const { return m_touched; }

    // Hands the controllers to the main window and starts the right download;
    // with none concerned commits the change tables and refreshes the right page.
    // False when nothing was handed over (committed at once).
    bool HandOver();

    // The two-digit lower-case hexadecimal pair of a time group ("0a" for 10).
    static QString TimeCode(const QString& strTimeZone);

private:
    struct StoredRight
    {
        int nMask = 0;
        QString strTemplate;
        qint64 nRecNumber = -1;
    };

    void Preload();
    bool DevicePreloaded(const QString& strKey) const
    {
        return !m_deviceRights.isEmpty() && !m_pendingDevice.contains(strKey);
    }
    bool RolePreloaded(const QString& strKey) const
    {
        return !m_roleRights.isEmpty() && !m_pendingRole.contains(strKey);
    }
    void GrantDevice(const QString& strPerson, int nDevice, const QString& strSelected, const QString& strTimeCode);
    void GrantRole(const QString& strPerson, const QString& strTimeZone);
    void RevokeRole(const QString& strPerson);
    void RevokeDevice(const QString& strPerson, int nDevice, const QString& strKeep);
    void AddRoleControllers();
    void Touch(int nDevice);
    // A write or read of the batch: queued in preloaded mode, at once otherwise.
    bool Write(const ACCESSRIGHT& right, int nRightType, bool bQueued);
    // Collects the database's error after a step that failed.
    void Collect(bool bOk);
    bool Flush();

    MainWindowServices* m_pMain = nullptr;
    CDataBase* m_pDb = nullptr;
    Selection m_sel;
    bool m_bWriteOldRole = true;
    // "person,device" -> "mask,template,record number" and "person" -> "role,
    // time group,record number" of the committed rights; empty below the
    // thresholds (per-row mode).
    QMap<QString, QString> m_deviceRights;
    QMap<QString, QString> m_roleRights;
    // The keys that have a pending change row: their steps read and write one
    // at a time even in preloaded mode, since a second row for the same person
    // (and controller) would be refused and take the whole queue with it.
    QSet<QString> m_pendingDevice;
    QSet<QString> m_pendingRole;
    QMap<int, QString> m_touched;
    QString m_strError;
};
