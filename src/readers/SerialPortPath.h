#pragma once

#include <QString>

// Where COM<n> is on this machine: /dev/ttyS<n-1>. Tests point the ports at a
// pseudo-terminal.
namespace SerialPortPath {

QString DevicePath(int nPort);

// "%1" in the pattern is replaced by n - 1; an empty pattern restores the default.
void SetPattern(const QString& strPattern);

}  // namespace SerialPortPath
