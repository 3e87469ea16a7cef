/*
 * Turns JSON objects into length-prefixed frames and cuts a byte stream back into objects. A
 * reader passes whatever bytes arrived to Append, then calls Next until it stops returning Frame,
 * since one read may hold several frames or part of one. Both share the buffer and the count of
 * bytes already taken from it.
 */
#include "FrameCodec.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace controllerlib {

QByteArray EncodeFrame(const QJsonObject& object)
{
    const QByteArray payload = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QByteArray frame;
    frame.reserve(payload.size() + 4);
    const quint32 n = quint32(payload.size());
    // Highest byte first, as Next reads it back: a payload of 300 bytes gets the prefix 00 00 01
    // 2C.
    frame.append(char((n >> 24) & 0xff));
    frame.append(char((n >> 16) & 0xff));
    frame.append(char((n >> 8) & 0xff));
    frame.append(char(n & 0xff));
    frame.append(payload);
    return frame;
}

FrameDecoder::FrameDecoder(int maxPayload) : m_maxPayload(maxPayload) {}

void FrameDecoder::Append(const char* data, qsizetype length)
{
    if (m_failed || length <= 0)
        return;
    if (m_nTaken > 0) {
        m_buffer.remove(0, m_nTaken);
        m_nTaken = 0;
    }
    m_buffer.append(data, length);
}

// Makes the error permanent and drops the buffered bytes, so HasPartialFrame is false afterwards.
FrameDecoder::Result FrameDecoder::Fail(const QString& text, QString* error)
{
    m_failed = true;
    m_error = text;
    m_buffer.clear();
    m_nTaken = 0;
    if (error)
        *error = text;
    return Result::Error;
}

FrameDecoder::Result FrameDecoder::Next(QJsonObject* frame, QString* error)
{
    if (m_failed) {
        if (error)
            *error = m_error;
        return Result::Error;
    }
    const qsizetype nLeft = m_buffer.size() - m_nTaken;
    if (nLeft < 4)
        return Result::NeedMore;
    const auto* p = reinterpret_cast<const unsigned char*>(m_buffer.constData() + m_nTaken);
    const quint32 n = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    if (n == 0)
        return Fail(QStringLiteral("empty frame"), error);
    if (n > quint32(m_maxPayload))
        return Fail(QStringLiteral("oversized frame: %1 bytes, at most %2").arg(n).arg(m_maxPayload), error);
    // nLeft is at least 4 here, so the subtraction cannot wrap. Nothing is consumed, and the
    // prefix is read again on the next call.
    if (quint32(nLeft - 4) < n)
        return Result::NeedMore;

    QJsonParseError parseError;
    // Parsed where it lies; the parser copies what it keeps.
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(m_buffer.constData() + m_nTaken + 4, qsizetype(n)), &parseError);
    // Moves on only after parsing, because the raw view points into m_buffer at the old offset.
    m_nTaken += qsizetype(n) + 4;
    if (parseError.error != QJsonParseError::NoError)
        return Fail(QStringLiteral("malformed frame: %1").arg(parseError.errorString()), error);
    if (!doc.isObject())
        return Fail(QStringLiteral("malformed frame: not a JSON object"), error);
    if (frame)
        *frame = doc.object();
    return Result::Frame;
}

}  // namespace controllerlib
