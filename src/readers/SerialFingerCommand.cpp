#include "SerialFingerCommand.h"

namespace {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
// The command byte and the two zero bytes after it.
constexpr int kHeaderBytes = 3;
// The length byte counts up to this many parameter bytes.
constexpr int kMaxParameterBytes = 0xFF - kHeaderBytes;

}  // namespace

QByteArray SerialFingerCommand(unsigned char nCommand, const QByteArray& parameters)
{
    if (parameters.isEmpty() || parameters.size() > kMaxParameterBytes)
        return QByteArray();
    QByteArray frame;
    frame.append(kStx);
    frame.append(char(0x00));
    frame.append(char(kHeaderBytes + parameters.size()));
    frame.append(char(nCommand));
    frame.append(char(0x00));
    frame.append(char(0x00));
    frame.append(parameters);
    char nCheck = 0;
    for (int i = 1; i < frame.size(); ++i)
        nCheck = char(nCheck ^ frame.at(i));
    frame.append(nCheck);
    frame.append(kEtx);
    return frame;
}
