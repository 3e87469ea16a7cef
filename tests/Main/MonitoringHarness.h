#pragma once

// A started main window (automatic start) over the controllers of an emulator
// registered in the test's database, with its script queue ticked by the test,
// so that a test reads exactly what reached the main page.

#include "ClientHarness.h"
#include "EmulatorProcess.h"
#include "Language.h"
#include "SharedDbFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

// The tables a monitoring test starts without.
#define MONITORING_TABLES                                                                                          \
    {                                                                                                              \
        "ACM_DEV_CONTROL", "ACM_DEV_DOOR", "ACM_RECORD", "ACM_ALARMLOG", "ACM_ATTENDANCE_RECORD", "ACM_owner",     \
            "ACM_OWNER_EXIT"                                                                                       \
    }

// A text in the operator's language.
inline QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

class MonitoringHarness
{
public:
    // One emulated controller per entry, with that many doors (1, 2 or 4); the
    // controllers get the device codes nFirstCode, nFirstCode + 1, ...
    explicit MonitoringHarness(const QList<int>& doors, int nFirstCode = 11)
        : emulator(doors), m_doors(doors), m_nFirstCode(nFirstCode)
    {
    }

    EmulatorProcess emulator;
    ClientHarness window;

    int Code(int nIndex) const { return m_nFirstCode + nIndex; }
    QString Ip(int nIndex) const { return emulator.Address(nIndex); }
    OrvoClient& client() { return *window.client; }
    FakePageHost* page() { return window.page(); }

    // The record of controller nIndex as the database gets it: doors "D<code>-<n>"
    // with readers "In<n>" and "Out<n>", in the area "Site\Hall <index>".
    DEVICE Device(int nIndex) const
    {
        DEVICE device;
        device.DEVICE_CODE = Code(nIndex);
        device.DEVICE_IP = emulator.Address(nIndex);
        device.DEVICE_PORT = emulator.Port();
        device.DEVICE_LOGIN_PWD = QString::fromLatin1(emulator.Password());
        const int nDoors = m_doors.at(nIndex);
        device.DEVICE_Type = nDoors == 1 ? 1 : nDoors == 2 ? 2 : 3;
        QStringList names;
        for (int n = 0; n < nDoors; ++n) {
            DEVICE_DOOR door;
            door.DEVICE_CODE = device.DEVICE_CODE;
            door.DOOR_CODE = n;
            door.DOOR_INDEX = n;
            door.DOOR_NAME = QString("D%1-%2").arg(device.DEVICE_CODE).arg(n);
            door.IN_READER_NAME = QString("In%1").arg(n);
            door.OUT_READER_NAME = QString("Out%1").arg(n);
            door.AREANAME = QString("Site\\Hall %1").arg(nIndex);
            device.DOOR_AREA_NAMES += door.AREANAME + ";";
            names << door.DOOR_NAME;
            device.doors.push_back(door);
        }
        device.CONTROL_DOORS = names.join(";");
        return device;
    }

    // Registers the controllers, starts the window and waits until every
    // controller has logged in and listens; what reached the page meanwhile is
    // forgotten unless bKeepCalls. False (with the reason) otherwise.
    bool Start(QString* pError, bool bKeepCalls = false)
    {
        if (!emulator.IsReady()) {
            *pError = "the emulator did not start: " + emulator.ErrorText();
            return false;
        }
        for (int n = 0; n < m_doors.size(); ++n) {
            if (!CDataBase::GetInstance()->AddDevice(Device(n))) {
                *pError = CDataBase::GetInstance()->GetLastError();
                return false;
            }
        }
        window.Build({"verko", "autostart"});
        if (!window.LoadPage() || !window.Started()) {
            *pError = "the window did not start";
            return false;
        }
        client().findChild<QTimer*>("scriptQueueTimer")->stop();
        if (!QTest::qWaitFor([this] { return AllListening(); }, 15000)) {
            *pError = "not every controller listens";
            return false;
        }
        Drain();
        if (!bKeepCalls)
            page()->clearReceived();
        return true;
    }

    // A new harness over controllers with these doors, started into *pHarness;
    // false, with the reason as a warning, when it did not start.
    static bool StartInto(std::unique_ptr<MonitoringHarness>* pHarness, const QList<int>& doors,
                          bool bKeepCalls = false)
    {
        *pHarness = std::make_unique<MonitoringHarness>(doors);
        QString strError;
        if (!(*pHarness)->Start(&strError, bKeepCalls))
            qWarning() << strError;
        return strError.isEmpty();
    }

    bool AllListening()
    {
        for (const DEVICE& device : OrvoClientTestAccess::Devices(client()))
            for (const DEVICE_DOOR& door : device.doors)
                if (!(door.DOOR_STATE & 0x10))
                    return false;
        return true;
    }

    // Runs the script queue until it is empty, answering a progress hint that
    // waits for the operator.
    void Drain()
    {
        for (int n = 0; n < 1000 && OrvoClientTestAccess::QueueLength(client()) > 0; ++n) {
            OrvoClientTestAccess::ProcessOK(client());
            OrvoClientTestAccess::Tick(client());
        }
    }

    // The page calls of a function since the last clear, after draining the queue.
    QStringList Calls(const QString& strFunction)
    {
        Drain();
        return window.CallsOf(strFunction);
    }

    // Waits until the page got a call of the function whose text contains strPart.
    bool WaitForCall(const QString& strFunction, const QString& strPart, int nTimeoutMs = 10000)
    {
        return QTest::qWaitFor(
            [&] {
                for (const QString& strCall : Calls(strFunction))
                    if (strCall.contains(strPart))
                        return true;
                return false;
            },
            nTimeoutMs);
    }

    QJsonObject Command(const char* szCmd, int nController, QJsonObject fields = QJsonObject())
    {
        fields.insert("cmd", QString::fromLatin1(szCmd));
        fields.insert("controller", nController);
        return emulator.Command(fields);
    }

    const DEVICE_DOOR& Door(int nIndex, int nDoor)
    {
        return OrvoClientTestAccess::Devices(client()).at(size_t(nIndex)).doors.at(size_t(nDoor));
    }

private:
    QList<int> m_doors;
    int m_nFirstCode;
};
