#pragma once

#include "ControllerRecords.h"
#include "DeviceRecords.h"
#include "PageDialog.h"

#include <QString>
#include <QVariantList>

#include <memory>

class CModeTimeGroup;
class DeviceOper;
class MainWindowServices;
class PageHost;
class Prompts;

// How one door of a controller opens: the door's open method, written to the
// controller through a controller login of the dialog's own, held from the
// opening until the save or the close. Opening by time section takes its
// sections from the time-section dialog; a method the controller took switches
// the door's multi-card group on (multi-card opening) or off (every other
// method but the one by time section), in the database and then in the
// window's list.
class CDevOpenMode : public PageDialog
{
    Q_OBJECT

public:
    // The controller's open-method codes the dialog treats specially.
    static constexpr int kMethodBySection = 6;
    static constexpr int kMethodMultiCard = 12;
    // A door that reports no method opens as with this one.
    static constexpr int kMethodDefault = 8;

    // pTimeZoneHost: the page of the time-section dialog (tests pass a fake).
    CDevOpenMode(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr,
                 PageHost* pTimeZoneHost = nullptr);
    ~CDevOpenMode() override;

    // Logs in to the controller of the cached record and reads the door's
    // access-control record; false (the error shown when the controller could
    // not be read) when the dialog should not show.
    bool OpenDevOpenMode(DEVICE* pDevice, QString strDoor);
    // The time-section dialog's result: the record written with the next save.
    void SetAccessControlRecord(CFG_ACCESS_EVENT_INFO info);
    void ResetOpenMode(QString strDoorName);

    CModeTimeGroup* TimeZoneDialog() const { return m_pModeTimeGroup; }
    const CFG_ACCESS_EVENT_INFO& AccessControlRecord() const { return m_info; }

public slots:
    void OnClickNext(QString str);
    void OnAddCDevOpenMode(QVariantList qList);
    void OnTimeZoneSelect();

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void EmitOpenModeData(const QString& strDoorName, const QString& strMethod, const QString& strSection);
    // False, the database's refusal shown, when the group could not be switched.
    // False, with the database's reason in *pError, when the group was not switched.
    bool SwitchMultiCardGroup(int nMethod, QString* pError);
    void ReleaseController();

    MainWindowServices* m_pMain;
    Prompts* m_pPrompts;
    std::unique_ptr<DeviceOper> m_pDeviceOper;
    DEVICE* m_pDevice = nullptr;
    DEVICE_DOOR* m_pDoor = nullptr;
    int m_nDoorNo = -1;
    // The group id needs the controller's number after the cache may have moved.
    int m_nDeviceCode = 0;
    CFG_ACCESS_EVENT_INFO m_info{};
    CModeTimeGroup* m_pModeTimeGroup = nullptr;
};
