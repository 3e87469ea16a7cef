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
