#pragma once

#include "ControllerRecords.h"
#include "DeviceRecords.h"
#include "PageDialog.h"
#include "ScheduleRecords.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

class ControllerCalls;
class DeviceOper;
class MainWindowServices;
class Prompts;

// One door's parameters that live in its controller (door state, hold time,
// close timeout, always-open and holiday schedules, alarms, door sensor,
// first-card opening, remote verification) and the controller's clock and NTP
// time zone. Stays logged in to the controller on an object of its own while it
// is shown; saving writes the controller, then stores the door's parameters
// the controller took (those alone: an edit of the controller made meanwhile
// stays) and caches them, in the window and in the controller manager's copy,
// and logs out; closing logs out.
//
// The controller is called off the window's thread (ControllerCalls): the
// opening returns at once and the page fills when the controller answered, a
// save says its outcome once it is known. A save is whole even when the dialog
// is closed meanwhile: the controller's write and the database's store (or the
// write back) run together on the call's thread, and what the window caches
// follows on its own thread.
//
// The page speaks time-group numbers, the controller schedule indexes: group n
// is schedule n - 1, and 255 (none) is the same on both sides. The time groups
// the page offers may be stale (another client freed a slot and gave it to a
// group of its own): a door's schedules are shown under the names their
// slots hold when the door is read, and a save writes a chosen group only
// while its slot still holds what the dialog listed, checked in the store's
// transaction before the controller is written. So is the controller itself:
// the dialog opens from it as stored now, and a save goes to the controller
// and the database only while no other client stored it (or one of its
// doors) since; else it is refused, the window reads the controller again
// and the dialog stays open with what was typed.
class CDevDoorParameter : public PageDialog
{
    Q_OBJECT

public:
    // The NTP time zones a controller knows, by index.
    static const QStringList& TimeZoneNames();
    // Page value to controller index and back.
    static int GroupToIndex(int nGroup) { return nGroup == 255 ? 255 : nGroup - 1; }
    static int IndexToGroup(int nIndex) { return nIndex == 255 ? 255 : nIndex + 1; }
    // The bounds a hold time (ms) and a close timeout (s) are kept in.
    static int BoundHoldTime(int nMs);
    static int BoundCloseTimeout(int nSeconds);

    CDevDoorParameter(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr);
    ~CDevDoorParameter() override;

    // The time groups the page offers, as the window lists them (each with
    // the store of its slot as read): the page's list emptied, then one
    // [number, name] row each.
    void InitTimeGroupList(const std::vector<TIME_GROUP>& vecGroups);
    // Starts the login to the controller and the reads that fill the page for
    // door strDoor of the cached controller; true: the dialog is to be shown
    // (a read that fails says so and closes it). False without a message when
    // the door is not there; false, said once, while a call of the dialog runs.
    bool OpenDoorParameter(DEVICE* pDevice, QString strDoor);

    bool IsControllerLoggedIn() const;
    // A call to the controller runs (an opening's reads or a save).
    bool IsWorking() const;

public slots:
    // 17 positions: door state, (unused), hold time, close timeout, always-open
    // and holiday groups, break-in, not-closed and duress alarms, door sensor,
    // first-card switch, status and group, remote verification, set the clock,
    // remote-verification group, NTP time zone.
    void OnAddCDevDoorParameter(QVariantList qListDev);
    void OnClickNext(QString str);

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;

private:
    struct OpeningRead;
    struct Save;

    void ClearTimeGroupInfo();
    void AddTimeGroupInfo(QVariantList qList);
    // Each slot of slotNumbers read again where it is not as listed, and
    // the page's list made again when one was.
    void RefreshTimeGroups(const QList<int>& slotNumbers);
    // The time groups the form names (positions 4, 5, 12, and 15 with remote
    // verification on), none (255) left out.
    static QList<int> ChosenTimeGroups(const QVariantList& qListDev);
    // Those the controller's record names, as the page shows them. The
    // first-card group counts only while first card is on (position 10):
    // the page sends its disabled select too.
    static QList<int> HeldTimeGroups(const CFG_ACCESS_EVENT_INFO& info);

    void DropController();
    // After a refusal the login stays for another press, unless the dialog
    // was closed while the call ran.
    void KeepLoginIfOpen();
    // The opening's read goes on alone and gives up its login after.
    void AbandonReading();
    void OpeningEnded(const OpeningRead& read);
    void SaveEnded(const Save& save);
    // Shows the main window what the controller now does at the door.
    void ReportDoorState(const QString& strIP, const DEVICE_DOOR& door, int nOldState, int nNewState);
    void ShowError(const QString& strText);
    QVariantList PageValues(const QString& strDoorName, const QString& strClock) const;
    DEVICE* CurrentDevice();
    // The edited door of the cached controller now, null when it went.
    DEVICE_DOOR* CurrentDoor(DEVICE** ppDevice);

    MainWindowServices* m_pMain = nullptr;
    Prompts* m_pPrompts = nullptr;
    ControllerCalls* m_pCalls = nullptr;
    std::shared_ptr<DeviceOper> m_pOper;
    DEVICE* m_pDevice = nullptr;
    int m_nDeviceCode = 0;
    // The version of the controller (with its doors) the dialog read: a save
    // is written and stored only while it holds.
    qint64 m_nReadVersion = 0;
    int m_nDoor = 0;
    int m_nNtpZone = -1;
    CFG_ACCESS_EVENT_INFO m_info{};
    // The time groups the page offers, with the stores they were listed at;
    // a group not among them is refused.
    std::optional<std::vector<TIME_GROUP>> m_listedGroups{std::in_place};
    // The running call is an opening's read.
    bool m_bReading = false;
    // The dialog was closed while a save ran.
    bool m_bClosedMidCall = false;
};
