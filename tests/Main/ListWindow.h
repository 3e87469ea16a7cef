#pragma once

// The main window over the test database, for the tests of its lists: the
// operator "admin" starts without the login page, the start-up reads the caches
// from what the test stored first, and what the start-up sent to the page is
// forgotten before the test acts.

#include "ClientHarness.h"
#include "DbTestFixture.h"
#include "DeviceOperManager.h"
#include "SharedDbFixture.h"

#include <QRegularExpression>

class ListWindow
{
public:
    explicit ListWindow(DbTestFixture& db) : m_db(db) {}

    ClientHarness harness;

    bool Start()
    {
        m_db.SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "admin");
        SetOperatorPassword("admin", "");
        harness.Build({"verko", "autostart"});
        if (!harness.LoadPage() || !harness.Started())
            return false;
        // The start-up's logins end (the controllers a test stores are not
        // reached) and what they have to say reaches the page before the test
        // acts, so that none of it lands among what the test looks at.
        const bool bQuiet = QTest::qWaitFor(
            [this] {
                return DeviceOperManager::Instance()->GetPendingList().isEmpty()
                       && OrvoClientTestAccess::QueueLength(client()) == 0 && !client().IsRightRefreshRunning();
            },
            20000);
        Forget();
        return bQuiet;
    }

    // The persons read again from the database, as at a start, and the person
    // and right lists redrawn; what that sent is forgotten.
    void ReloadPersons()
    {
        std::vector<STAFF>& persons = OrvoClientTestAccess::PersonCache(client());
        persons.clear();
        CDataBase::GetInstance()->GetAllStaff(&persons);
        client().StaffCacheChanged();
        client().RefreshStaffPage();
        client().RefreshRightPage();
        // The right list is read on a thread of its own.
        QTest::qWaitFor([this] { return !client().IsRightRefreshRunning(); }, 20000);
        Forget();
    }

    OrvoClient& client() { return *harness.client; }
    FakePageHost* page() { return harness.page(); }
    FakePrompts& prompts() { return harness.prompts; }

    void Forget()
    {
        page()->clearReceived();
        prompts().boxes.clear();
        prompts().hintTexts.clear();
        prompts().hintResults.clear();
    }

    QStringList Calls() const { return harness.page()->receivedText(); }
    // The calls and rows of the page with the given names, in order.
    QStringList CallsOf(const QStringList& names) const
    {
        QStringList calls;
        for (const QString& strCall : Calls())
            if (names.contains(strCall.section(QLatin1Char('('), 0, 0)))
                calls << strCall;
        return calls;
    }
    QStringList CallsOf(const QString& strName) const { return CallsOf(QStringList{strName}); }
    // The arguments of the messages strName, one list per message.
    QList<QVariantList> ArgsOf(const QString& strName) const
    {
        QList<QVariantList> args;
        for (const PageHost::Message& message : harness.page()->received())
            if (message.strName == strName)
                args << message.args;
        return args;
    }

private:
    DbTestFixture& m_db;
};

// Records to store for a test.
inline STAFF Person(const QString& strCode, const QString& strName, const QString& strCard = QString(),
                    const QString& strDept = QString())
{
    STAFF staff;
    staff.OWNER_CODE = strCode;
    staff.OWNER_Name = strName;
    staff.CARD_NUMBER = strCard;
    staff.DEPT_FULL_NAME = strDept;
    staff.DEPT_ID = strDept;
    staff.START_DATE = QDate(2026, 1, 1);
    staff.END_DATE = QDate(2036, 1, 1);
    staff.OWNER_BIRTHDAY = QDate(1990, 1, 1);
    staff.JOB_DATE = QDate(2026, 1, 1);
    staff.LEAVE_OFFICE_DATE = QDate(2060, 1, 1);
    return staff;
}

// A controller of four doors named as given (door 0 first).
inline DEVICE Controller(int nCode, const QString& strIp, const QStringList& doorNames = {"A", "B", "C", "D"},
                         const QString& strArea = QString())
{
    DEVICE device;
    device.DEVICE_CODE = nCode;
    device.DEVICE_IP = strIp;
    device.DEVICE_Type = doorNames.size() == 1 ? 1 : doorNames.size() == 2 ? 2 : 3;
    for (int i = 0; i < doorNames.size(); ++i) {
        DEVICE_DOOR door;
        door.DEVICE_CODE = nCode;
        door.DOOR_CODE = i;
        door.DOOR_INDEX = i;
        door.DOOR_NAME = doorNames[i];
        door.AREANAME = strArea;
        device.doors.push_back(door);
        device.DOOR_AREA_NAMES += strArea + ";";
    }
    return device;
}

// A multi-card group of door nDoor of controller nDevice.
inline COMBOCARD_GROUP ComboCard(int nDoor, int nDevice)
{
    COMBOCARD_GROUP group;
    group.GROUP_ID = QString("%1|%2").arg(nDoor).arg(nDevice);
    group.DOORNO = nDoor;
    group.DEVICENO = nDevice;
    group.DEVICE_IP = "127.0.0.2";
    group.DOOR_NAME = "Door";
    group.VALIDPERSONCOUNT = 2;
    return group;
}

// The controller tasks queued so far.
inline int TaskCount()
{
    return DeviceOperManager::Instance()->GetTaskCount();
}

// The window queues logins and listening by itself, whenever a controller
// drops, fails its login or logs in (while a progress hint runs the event
// loop, too): the tests of an operation leave those tasks out.
inline bool KeepsControllersConnected(int nTaskType)
{
    return nTaskType == OPER_TASK_LOGIN || nTaskType == OPER_TASK_START_LISTEN;
}

// The indexes of the tasks queued since nFrom, without those the window
// queues by itself; only those of type nType when it is given.
inline QList<int> TaskIndexesSince(int nFrom, int nType = 0)
{
    QList<int> indexes;
    DeviceOperManager* pManager = DeviceOperManager::Instance();
    for (int n = nFrom; n < pManager->GetTaskCount(); ++n) {
        const int nTaskType = pManager->GetTask(n).nTaskType;
        if (nType != 0 ? nTaskType == nType : !KeepsControllersConnected(nTaskType))
            indexes << n;
    }
    return indexes;
}

// The types and first parameters of the tasks queued since nFrom.
inline QStringList TasksSince(int nFrom)
{
    QStringList tasks;
    DeviceOperManager* pManager = DeviceOperManager::Instance();
    for (const int n : TaskIndexesSince(nFrom))
        tasks << QString("%1:%2").arg(pManager->GetTask(n).nTaskType).arg(pManager->GetTask(n).strParam1);
    return tasks;
}

// The door map the last task of type nType queued since nFrom went by, read
// from the task itself: the manager's map moves on with the next operation.
inline QMap<int, QString> DoorMapOfTask(int nFrom, int nType)
{
    const QList<int> indexes = TaskIndexesSince(nFrom, nType);
    return indexes.isEmpty() ? QMap<int, QString>() : DeviceOperManager::Instance()->GetTaskDoorMap(indexes.last());
}

// The database and the one window that the tests of a program share: started
// once before the first test (without a test server nothing starts, the tests
// skip, and the result is true), and gone after the last one, before the
// application object.
inline bool StartSharedWindow(SharedDbFixture& db, std::unique_ptr<ListWindow>& window, const char* pName)
{
    if (!db.Start(pName))
        return true;
    window = std::make_unique<ListWindow>(*db.operator->());
    return window->Start();
}

inline void StopSharedWindow(SharedDbFixture& db, std::unique_ptr<ListWindow>& window)
{
    window.reset();
    db.Release();
    DestroyPageSingletons();
}
