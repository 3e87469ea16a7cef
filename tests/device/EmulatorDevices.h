#pragma once

// Controller records and set-up calls for the tests that talk to the
// controller emulator.

#include "ControllerLib.h"
#include "DeviceTestSupport.h"
#include "EmulatorProcess.h"

#include <QJsonArray>
#include <QJsonObject>

// The emulator's controller nIndex as a controller record with device code nCode.
inline DEVICE EmulatedDevice(EmulatorProcess& emulator, int nIndex, int nCode, int nDoors)
{
    return MakeDevice(nCode, emulator.Address(nIndex), nDoors, QString::fromLatin1(emulator.Password()),
                      emulator.Port());
}

// A login of the test's own on the emulator's controller nIndex, straight
// through the library, the way another client would set the controller up;
// logged out when it goes.
class OwnLogin
{
public:
    OwnLogin(EmulatorProcess& emulator, int nIndex)
    {
        const QByteArray ip = emulator.AddressBytes(nIndex);
        controllerlib::LoginDeviceInfo info{};
        int nError = 0;
        m_lHandle = controllerlib::Login(ip.constData(), emulator.Port(), "admin", emulator.Password().constData(), 0,
                                         nullptr, &info, &nError);
    }
    ~OwnLogin()
    {
        if (m_lHandle > 0)
            controllerlib::Logout(m_lHandle);
    }
    OwnLogin(const OwnLogin&) = delete;
    OwnLogin& operator=(const OwnLogin&) = delete;

    long Handle() const { return m_lHandle; }

private:
    long m_lHandle = 0;
};

// Writes a named configuration on a login of the test's own.
inline bool SetControllerConfig(EmulatorProcess& emulator, int nIndex, const char* szName, int nChannel,
                                const QJsonObject& config)
{
    OwnLogin login(emulator, nIndex);
    if (login.Handle() <= 0)
        return false;
    const QByteArray text = QJsonDocument(config).toJson(QJsonDocument::Compact);
    int nError = 0;
    int nRestart = 0;
    return controllerlib::SetConfig(login.Handle(), szName, nChannel, text.constData(), int(text.size()) + 1, &nError,
                                    &nRestart, 3000);
}

inline QJsonObject DoorConfigInDump(EmulatorProcess& emulator, int nIndex, int nDoor)
{
    return emulator.Dump(nIndex)
        .value("configs")
        .toObject()
        .value("AccessControl")
        .toObject()
        .value(QString::number(nDoor))
        .toObject();
}

inline QJsonObject EmulatorCommand(const char* szCmd, int nController, QJsonObject fields = QJsonObject())
{
    fields.insert("cmd", QString::fromLatin1(szCmd));
    fields.insert("controller", nController);
    return fields;
}

// The library's waits for the login as a whole, each of its answers and
// every call (0: the library's defaults): raised while a test holds answers,
// so that a held call is not given up first.
inline void SetLibraryWaits(int nMs)
{
    controllerlib::NetworkParams params{};
    params.values[0] = nMs;
    params.values[1] = nMs;
    params.values[4] = nMs;
    controllerlib::SetNetworkParams(&params);
}

// Every answer of one emulated controller held until Release (or the end of
// the scope): the client's calls to it wait for as long as a test looks at
// what happens meanwhile. The library's waits are raised for that time, so
// that a held call is not given up first; they go back to the library's
// defaults after.
class HeldAnswers
{
public:
    HeldAnswers(EmulatorProcess& emulator, int nIndex) : m_emulator(emulator), m_nIndex(nIndex)
    {
        SetLibraryWaits(kLongWaitMs);
        m_emulator.Command(EmulatorCommand("slow", m_nIndex, {{"ms", 60000}}));
    }
    ~HeldAnswers()
    {
        Release();
        SetLibraryWaits(0);
    }
    HeldAnswers(const HeldAnswers&) = delete;
    HeldAnswers& operator=(const HeldAnswers&) = delete;

    // Answers the controller holds now: a call of the client has reached it.
    int Count() const { return m_emulator.Command(EmulatorCommand("delayed", m_nIndex)).value("count").toInt(); }
    // The held answers go out, and later ones at once.
    void Release()
    {
        m_emulator.Command(EmulatorCommand("slow", m_nIndex, {{"ms", 0}}));
        m_emulator.Command(EmulatorCommand("release", m_nIndex));
    }

private:
    static constexpr int kLongWaitMs = 20000;

    EmulatorProcess& m_emulator;
    int m_nIndex;
};

// The answers to chosen requests of one emulated controller held (the
// emulator's "hold": an op, with the configuration name and channel it
// carries), each the next time it comes, with whatever follows it on that
// connection, until Release; the holds not yet met are dropped and
// everything held goes out at the end of the scope. The library's waits are
// raised meanwhile, as for HeldAnswers.
class HeldRequests
{
public:
    struct Request
    {
        QString strOp;
        QString strName;
        int nChannel;
    };
    HeldRequests(EmulatorProcess& emulator, int nIndex, const QList<Request>& requests)
        : m_emulator(emulator), m_nIndex(nIndex)
    {
        SetLibraryWaits(kLongWaitMs);
        for (const Request& request : requests)
            m_bTaken = m_emulator
                           .Command(EmulatorCommand("hold", m_nIndex,
                                                    {{"ops", QJsonArray{request.strOp}},
                                                     {"name", request.strName},
                                                     {"channel", request.nChannel}}))
                           .value("ok")
                           .toBool()
                       && m_bTaken;
    }
    ~HeldRequests()
    {
        m_emulator.Command(EmulatorCommand("hold", m_nIndex, {{"ops", QJsonArray()}}));
        Release();
        SetLibraryWaits(0);
    }
    HeldRequests(const HeldRequests&) = delete;
    HeldRequests& operator=(const HeldRequests&) = delete;

    // Whether the emulator took every hold.
    bool Taken() const { return m_bTaken; }
    // Answers the controller holds now.
    int Count() const { return m_emulator.Command(EmulatorCommand("delayed", m_nIndex)).value("count").toInt(); }
    // The held answers go out; the holds not yet met stay.
    void Release() { m_emulator.Command(EmulatorCommand("release", m_nIndex)); }

private:
    static constexpr int kLongWaitMs = 20000;

    EmulatorProcess& m_emulator;
    int m_nIndex;
    bool m_bTaken = true;
};

