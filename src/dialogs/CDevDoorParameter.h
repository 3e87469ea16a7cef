#pragma once

#include "ControllerRecords.h"
#include "DeviceRecords.h"
#include "PageDialog.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class DeviceOper;
class MainWindowServices;
class Prompts;

// One door's parameters that live in its controller (door state, hold time,
// close timeout, always-open and holiday schedules, alarms, door sensor,
// first-card opening, remote verification) and the controller's clock and NTP
// time zone. Stays logged in to the controller on an object of its own while it
// is shown; saving writes the controller, then stores and caches the door's
// parameters the controller took, and logs out; closing logs out.
//
// The page speaks time-group numbers, the controller schedule indexes: group n
// is schedule n - 1, and 255 (none) is the same on both sides.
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

    // The time groups the page offers: emptied, then one [number, name] row each.
    void ClearTimeGroupInfo();
    void AddTimeGroupInfo(QVariantList qList);
    // Logs in to the controller and fills the page for door strDoor of the
    // cached controller; true: the dialog is to be shown.
    bool OpenDoorParameter(DEVICE* pDevice, QString strDoor);

    bool IsControllerLoggedIn() const;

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
    void DropController();
    // Shows the main window what the controller now does at the door.
    void ReportDoorState(const DEVICE& device, const DEVICE_DOOR& door, int nOldState, int nNewState);
    void ShowError(const QString& strText);
    QVariantList PageValues(const QString& strClock) const;
    DEVICE* CurrentDevice();

    MainWindowServices* m_pMain = nullptr;
    Prompts* m_pPrompts = nullptr;
    std::unique_ptr<DeviceOper> m_pOper;
    DEVICE* m_pDevice = nullptr;
    int m_nDeviceCode = 0;
    int m_nDoor = 0;
    DEVICE_DOOR* m_pDoor = nullptr;
    int m_nNtpZone = -1;
    CFG_ACCESS_EVENT_INFO m_info{};
};
