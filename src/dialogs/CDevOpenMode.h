#pragma once

#include "ControllerRecords.h"
#include "DeviceRecords.h"
#include "PageDialog.h"

#include <QString>
#include <QVariantList>

#include <memory>

class CModeTimeGroup;
class ControllerCalls;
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
//
// The controller is called off the window's thread (ControllerCalls): the
// opening returns at once and the page fills when the controller answered; a
// save's write, the group switched in the database (or the write back) run
// together on the call's thread, so a save is whole even when the dialog is
// closed meanwhile, and the window's list follows on its own thread.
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

    // Starts the login to the controller of the cached record and the read of
    // the door's access-control record; true: the dialog is to be shown (a
    // read that fails says so and closes it). False without a message when the
    // door is not there; false, said once, while a call of the dialog runs.
    bool OpenDevOpenMode(DEVICE* pDevice, QString strDoor);
    // A call to the controller runs (an opening's read or a save).
    bool IsWorking() const;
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
    struct Save;

    void EmitOpenModeData(const QString& strDoorName, const QString& strMethod, const QString& strSection);
    // The opening's read goes on alone and gives up its login after.
    void AbandonReading();
    void OpeningEnded(bool bRead, const CFG_ACCESS_EVENT_INFO& info);
    void SaveEnded(const Save& save);
    // The edited door of the cached controller now, null when it went.
    DEVICE_DOOR* CurrentDoor();
    void ReleaseController();
    // After a refusal the login stays for another press, unless the dialog
    // was closed while the call ran.
    void KeepLoginIfOpen();

    MainWindowServices* m_pMain;
    Prompts* m_pPrompts;
    ControllerCalls* m_pCalls = nullptr;
    std::shared_ptr<DeviceOper> m_pDeviceOper;
    DEVICE* m_pDevice = nullptr;
    int m_nDoorNo = -1;
    // The door is looked up by its controller's number: the cache may have
    // moved since the opening.
    int m_nDeviceCode = 0;
    CFG_ACCESS_EVENT_INFO m_info{};
    CModeTimeGroup* m_pModeTimeGroup = nullptr;
    // The running call is an opening's read.
    bool m_bReading = false;
    // The dialog was closed while a save ran.
    bool m_bClosedMidCall = false;
};
