#pragma once

// State the library keeps for the whole process between Init and Cleanup,
// shared by its source files. Not part of the interface.

#include "ControllerLib.h"

#include <QByteArray>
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
void StopAllUpgrades();

QString HexText(const QByteArray& bytes);
QByteArray HexBytes(const QString& text);

}  // namespace controllerlib
