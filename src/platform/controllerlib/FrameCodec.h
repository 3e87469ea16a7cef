#pragma once

// Frames of the controller protocol: a 4-byte big-endian length followed by
// that many bytes of UTF-8 JSON holding one object. Both the library and the
// emulator use this codec, so a malformed frame is refused the same way on
// either side.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace controllerlib {

// Large enough for a firmware chunk in base64 and a full configuration text.
constexpr int kMaxFramePayload = 1024 * 1024;

QByteArray EncodeFrame(const QJsonObject& object);

class FrameDecoder
{
public:
    enum class Result { NeedMore, Frame, Error };

    explicit FrameDecoder(int maxPayload = kMaxFramePayload);

    void Append(const char* data, qsizetype length);
    void Append(const QByteArray& data) { Append(data.constData(), data.size()); }

    // Takes the next complete frame. After an error the stream is out of step
    // and every later call reports the same error.
    Result Next(QJsonObject* frame, QString* error);

    // At the end of the stream: bytes of an unfinished frame are a truncated frame.
    bool HasPartialFrame() const { return m_buffer.size() > m_nTaken; }

private:
    Result Fail(const QString& text, QString* error);

    // The bytes before m_nTaken were frames already taken: a read of many
    // frames is parsed where it lies and moved up once, not once per frame.
    QByteArray m_buffer;
    qsizetype m_nTaken = 0;
    int m_maxPayload;
    bool m_failed = false;
    QString m_error;
};

}  // namespace controllerlib
