// Named configurations: read and written as JSON text on the login's
// connection, turned into the caller's records and back by the configuration
// library's parse and pack.

#include "ControllerLib.h"

#include "LibraryState.h"
#include "RecordLayout.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstring>

namespace controllerlib {

// Fetches one configuration as compact, NUL-terminated JSON text. Each failure goes through the
// lambda, so the last error and the optional error output carry the same code; buffer is written
// only on success.
bool GetConfig(LoginHandle handle, const char* name, int channel, char* buffer, int size, int* error, int wait)
{
    auto fail = [&](unsigned code) {
        SetError(code);
        if (error)
            *error = int(code);
        return false;
    };
    if (!name || !buffer || size <= 0)
        return fail(ERR_BAD_ARGUMENT);
    QJsonObject request = Op("getConfig");
    request.insert(QStringLiteral("name"), QString::fromLatin1(name));
    request.insert(QStringLiteral("channel"), channel);
    QJsonObject reply;
    if (!Request(handle, request, wait, &reply))
        return fail(GetLastError());
    const QByteArray text = QJsonDocument(reply.value(QStringLiteral("config")).toObject()).toJson(QJsonDocument::Compact);
    // The terminator needs a byte too: a text of 10 bytes fits a size of 11 but not 10. A reply
    // without a config object becomes "{}" and needs 3.
    if (text.size() + 1 > size)
        return fail(ERR_BUFFER_TOO_SMALL);
    std::memcpy(buffer, text.constData(), size_t(text.size()));
    buffer[text.size()] = '\0';
    if (error)
        *error = 0;
    return true;
}

// Checks that the text is a JSON object before anything is sent, so malformed text costs no
// request. On success restart receives 1 or 0 from the reply, with 0 when the field is absent; on
// failure it is left untouched.
bool SetConfig(LoginHandle handle, const char* name, int channel, const char* text, int length, int* error,
               int* restart, int wait)
{
    auto fail = [&](unsigned code) {
        SetError(code);
        if (error)
            *error = int(code);
        return false;
    };
    if (!name || !text || length <= 0)
        return fail(ERR_BAD_ARGUMENT);
    // length is an upper bound, and the text ends at the first NUL within it. A caller may
    // therefore pass a whole buffer: "{}" in an array of 64 chars gives 2 bytes, without trailing
    // NULs that would make the parse fail.
    const QByteArray bytes(text, qsizetype(strnlen(text, size_t(length))));
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return fail(ERR_CONFIG);
    QJsonObject request = Op("setConfig");
    request.insert(QStringLiteral("name"), QString::fromLatin1(name));
    request.insert(QStringLiteral("channel"), channel);
    request.insert(QStringLiteral("config"), doc.object());
    QJsonObject reply;
    if (!Request(handle, request, wait, &reply))
        return fail(GetLastError());
    if (restart)
        *restart = reply.value(QStringLiteral("restart")).toBool() ? 1 : 0;
    if (error)
        *error = 0;
    return true;
}

// Works like GetConfig, but reports failure through the last error alone. returned receives the
// text length without the terminator, so "{}" gives 2.
bool QueryCapabilities(LoginHandle handle, const char* name, int channel, char* reply, int size, int* returned,
                       int wait)
{
    if (!name || !reply || size <= 0) {
        SetError(ERR_BAD_ARGUMENT);
        return false;
    }
    QJsonObject request = Op("caps");
    request.insert(QStringLiteral("name"), QString::fromLatin1(name));
    request.insert(QStringLiteral("channel"), channel);
    QJsonObject answer;
    // Request has already set the last error, so its code is left as it is.
    if (!Request(handle, request, wait, &answer))
        return false;
    const QByteArray text = QJsonDocument(answer.value(QStringLiteral("caps")).toObject()).toJson(QJsonDocument::Compact);
    if (text.size() + 1 > size) {
        SetError(ERR_BUFFER_TOO_SMALL);
        return false;
    }
    std::memcpy(reply, text.constData(), size_t(text.size()));
    reply[text.size()] = '\0';
    if (returned)
        *returned = int(text.size());
    return true;
}

// Needs no login: the name selects a record layout, and the layout drives the conversion. text
// must be NUL-terminated, as no length is passed.
bool ParseConfig(const char* name, const char* text, void* record, int recordSize, int* returned)
{
    const RecordLayout* layout = ConfigLayout(name);
    if (!layout) {
        SetError(ERR_UNSUPPORTED);
        return false;
    }
    // A record larger than the layout is accepted; returned then tells how many bytes the layout
    // covers, not recordSize.
    if (!text || !record || recordSize < layout->size) {
        SetError(ERR_BAD_ARGUMENT);
        return false;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text));
    if (!doc.isObject() || !JsonToRecord(*layout, doc.object(), record)) {
        SetError(ERR_CONFIG);
        return false;
    }
    if (returned)
        *returned = layout->size;
    // No Request runs here to set the last error, so success has to clear it explicitly.
    SetError(ERR_NONE);
    return true;
}

// The reverse of ParseConfig, using the same layout table, so a name unknown to one is unknown to
// the other. The text length is not returned; the caller finds it by the terminator.
bool PackConfig(const char* name, const void* record, int recordSize, char* buffer, int bufferSize)
{
    const RecordLayout* layout = ConfigLayout(name);
    if (!layout) {
        SetError(ERR_UNSUPPORTED);
        return false;
    }
    if (!record || !buffer || recordSize < layout->size) {
        SetError(ERR_BAD_ARGUMENT);
        return false;
    }
    const QByteArray text = QJsonDocument(RecordToJson(*layout, record)).toJson(QJsonDocument::Compact);
    if (text.size() + 1 > bufferSize) {
        SetError(ERR_BUFFER_TOO_SMALL);
        return false;
    }
    std::memcpy(buffer, text.constData(), size_t(text.size()));
    buffer[text.size()] = '\0';
    SetError(ERR_NONE);
    return true;
}

}  // namespace controllerlib
