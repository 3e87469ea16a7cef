#pragma once

#include <QByteArray>

// One command frame of the serial fingerprint device:
//
//   STX 0x02, 0x00, length (command byte to last parameter), command, 0x00 0x00,
//   parameters, check (XOR from offset 1 to the last parameter), ETX 0x03.
//
// An empty result for a command without parameters.
QByteArray SerialFingerCommand(unsigned char nCommand, const QByteArray& parameters);
