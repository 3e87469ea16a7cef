#pragma once

// State the library keeps for the whole process between Init and Cleanup,
// shared by its source files. Not part of the interface.

#include "ControllerLib.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace controllerlib {

class Session;

// The connection of a login; null when the handle is unknown.
std::shared_ptr<Session> LoginSession(LoginHandle handle);

void SetError(unsigned int code);
// The default wait of a call when the caller passes 0.
int DefaultWait();
int EffectiveWait(int wait);
// UDP port on which controllers answer searches.
int SearchPort();
void StopAllSearches();
// Drops the finds and log queries of a login (0: of every login).
void ForgetQueries(LoginHandle handle);

// One request on a login's connection; sets the last error.
bool Request(LoginHandle handle, QJsonObject request, int wait, QJsonObject* reply);
QJsonObject Op(const char* op);
bool TimeFromJson(const QJsonValue& value, DeviceTime* time);
// Latin-1, cut to size - 1 bytes, NUL-padded.
void CopyText(char* dest, size_t size, const QString& text);
void StopAllUpgrades();

QString HexText(const QByteArray& bytes);
QByteArray HexBytes(const QString& text);

}  // namespace controllerlib
