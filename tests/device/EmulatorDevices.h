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

// Writes a named configuration straight through the library on a login of the
// test's own, the way another client would have set the controller up.
inline bool SetControllerConfig(EmulatorProcess& emulator, int nIndex, const char* szName, int nChannel,
                                const QJsonObject& config)
{
    const QByteArray ip = emulator.AddressBytes(nIndex);
    controllerlib::LoginDeviceInfo info{};
    int nError = 0;
    const long lHandle =
        controllerlib::Login(ip.constData(), emulator.Port(), "admin", emulator.Password().constData(), 0, nullptr,
                             &info, &nError);
    if (lHandle <= 0)
        return false;
    const QByteArray text = QJsonDocument(config).toJson(QJsonDocument::Compact);
    int nRestart = 0;
    const bool bOk = controllerlib::SetConfig(lHandle, szName, nChannel, text.constData(), int(text.size()) + 1,
                                              &nError, &nRestart, 3000);
    controllerlib::Logout(lHandle);
    return bOk;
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
