#pragma once

// Maps the library's binary records to the JSON objects of the protocol and
// back, field by field. One table per record keeps the offsets in one place:
// the configuration library's parse and pack, the record commands and the live
// messages all go through it.

#include <QJsonObject>
#include <vector>

namespace controllerlib {

struct RecordLayout;

enum class FieldKind
{
    Int32,       // JSON number
    Byte,        // JSON number 0..255
    Text,        // JSON string, Latin-1, at most len - 1 bytes
    Int32Array,  // JSON array of count numbers (shorter arrays fill the front)
    TextArray,   // JSON array of count strings, each len bytes
    Time,        // JSON array [year, month, day, hour, minute, second]
    Table,       // JSON array of up to count objects, rows stride bytes apart
};

struct FieldSpec
{
    const char* key;
    int offset;
    FieldKind kind;
    int len = 0;     // Text, TextArray
    int count = 0;   // arrays, Table
    int stride = 0;  // Table
    const RecordLayout* row = nullptr;  // Table
};

struct RecordLayout
{
    int size;
    std::vector<FieldSpec> fields;
};

// Writes the layout's fields of a record into a JSON object.
QJsonObject RecordToJson(const RecordLayout& layout, const void* record);
// Writes the fields present in the object into the record; others stay as they
// were. False (record partly written) when a field has the wrong JSON type.
bool JsonToRecord(const RecordLayout& layout, const QJsonObject& object, void* record);

// Layouts by configuration name, record type and live-message code; null when
// the name, type or code is unknown.
const RecordLayout* ConfigLayout(const char* name);
const RecordLayout* RecordTypeLayout(int type);
const RecordLayout* MessageLayout(int code);
// Size of the message record handed to the message callback.
constexpr int kMessageRecordSize = 1024;

}  // namespace controllerlib
