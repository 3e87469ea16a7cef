/*
 * Converts fixed binary records to JSON and back by walking tables of field descriptions.
 * RecordToJson and JsonToRecord loop over a layout's fields and hand each one to FieldToJson or
 * FieldFromJson, which call back into them for the rows of a Table field, so nested tables need no
 * code of their own. The constant layouts supply the offsets, and the lookup functions at the end
 * pick one by configuration name, record type or message code. The layouts hold vectors built
 * during static initialisation, so static initialisers in other source files must not use them.
 */
#include "RecordLayout.h"

#include "ControllerRecords.h"

#include <QJsonArray>
#include <cstring>

namespace controllerlib {

namespace {

// Copies the four bytes instead of casting the pointer, so a field may sit at an offset that isn't
// aligned for int32_t. The value is taken in the machine's own byte order.
int32_t ReadInt(const unsigned char* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void WriteInt(unsigned char* p, int32_t v) { std::memcpy(p, &v, 4); }

// The scan for the terminator stops at len, so a field filled to its last byte without a zero is
// read in full and the scan doesn't run into the next field.
QString ReadText(const unsigned char* p, int len)
{
    const auto* c = reinterpret_cast<const char*>(p);
    return QString::fromLatin1(c, qsizetype(strnlen(c, size_t(len))));
}

void WriteText(unsigned char* p, int len, const QString& text)
{
    // Cutting to len - 1 keeps the last byte zero: a 32-byte field takes at most 31 bytes, and
    // longer text is shortened without an error.
    const QByteArray bytes = text.toLatin1().left(len - 1);
    // Clears the whole field first, so a short text leaves no remains of a longer one.
    std::memset(p, 0, size_t(len));
    std::memcpy(p, bytes.constData(), size_t(bytes.size()));
}

// JSON has a single number type, so a whole number is recognised by a round trip through qint64:
// 3.0 comes back equal and passes, 3.5 comes back as 3 and fails.
bool IsInt(const QJsonValue& v) { return v.isDouble() && v.toDouble() == double(qint64(v.toDouble())); }

// The offset counts from base, which for a table row is the start of that row and not of the whole
// record.
QJsonValue FieldToJson(const FieldSpec& f, const unsigned char* base)
{
    const unsigned char* p = base + f.offset;
    switch (f.kind) {
    case FieldKind::Int32:
        return ReadInt(p);
    case FieldKind::Byte:
        return int(*p);
    case FieldKind::Text:
        return ReadText(p, f.len);
    case FieldKind::Int32Array: {
        QJsonArray a;
        for (int i = 0; i < f.count; ++i)
            a.append(ReadInt(p + 4 * i));
        return a;
    }
    // Text slots lie len bytes apart with no gap: with a len of 32, slot 2 starts 64 bytes into
    // the field.
    case FieldKind::TextArray: {
        QJsonArray a;
        for (int i = 0; i < f.count; ++i)
            a.append(ReadText(p + f.len * i, f.len));
        return a;
    }
    case FieldKind::Time: {
        QJsonArray a;
        for (int i = 0; i < 6; ++i)
            a.append(ReadInt(p + 4 * i));
        return a;
    }
    // Every one of the count rows is emitted, filled or not; no counter field such as groupCount
    // is consulted.
    case FieldKind::Table: {
        QJsonArray a;
        for (int i = 0; i < f.count; ++i)
            a.append(RecordToJson(*f.row, p + f.stride * i));
        return a;
    }
    }
    // Reached only if kind holds a value outside the enum; the result is a JSON null.
    return {};
}

// Checks the JSON type, then stores one field. Arrays have their length checked up front but their
// entries tested while writing, so a bad third entry fails after the first two are already stored.
bool FieldFromJson(const FieldSpec& f, const QJsonValue& v, unsigned char* base)
{
    unsigned char* p = base + f.offset;
    switch (f.kind) {
    case FieldKind::Int32:
        if (!IsInt(v))
            return false;
        WriteInt(p, int32_t(v.toDouble()));
        return true;
    case FieldKind::Byte:
        // The range is tested before the narrowing to uint8_t, which would turn 256 into 0 and -1
        // into 255.
        if (!IsInt(v) || v.toInt() < 0 || v.toInt() > 255)
            return false;
        *p = uint8_t(v.toInt());
        return true;
    case FieldKind::Text:
        if (!v.isString())
            return false;
        WriteText(p, f.len, v.toString());
        return true;
    case FieldKind::Int32Array:
    case FieldKind::Time: {
        // TIME and MsgTime leave count at 0, so the limit of six for a time is supplied here.
        const int count = f.kind == FieldKind::Time ? 6 : f.count;
        if (!v.isArray() || v.toArray().size() > count)
            return false;
        const QJsonArray a = v.toArray();
        // Runs over the entries supplied, not over count: [5, 7] for an eight-entry field sets
        // entries 0 and 1, and entries 2 to 7 keep their old values.
        for (int i = 0; i < a.size(); ++i) {
            if (!IsInt(a.at(i)))
                return false;
            WriteInt(p + 4 * i, int32_t(a.at(i).toDouble()));
        }
        return true;
    }
    case FieldKind::TextArray: {
        if (!v.isArray() || v.toArray().size() > f.count)
            return false;
        const QJsonArray a = v.toArray();
        for (int i = 0; i < a.size(); ++i) {
            if (!a.at(i).isString())
                return false;
            WriteText(p + f.len * i, f.len, a.at(i).toString());
        }
        return true;
    }
    case FieldKind::Table: {
        if (!v.isArray() || v.toArray().size() > f.count)
            return false;
        const QJsonArray a = v.toArray();
        for (int i = 0; i < a.size(); ++i) {
            // Row i starts stride * i bytes into the table; with a stride of 36, row 2 starts at
            // byte 72. Keys left out of a row object leave those fields of the row unchanged.
            if (!a.at(i).isObject() || !JsonToRecord(*f.row, a.at(i).toObject(), p + f.stride * i))
                return false;
        }
        return true;
    }
    }
    return false;
}

// The macros take offsets, and for TEXT and INTS sizes too, from the C++ structs, so a member that
// moves is followed without editing the table. INT and TIME record no size: the member must be one
// 32-bit integer, or six in a row, because the conversion touches exactly that much.
#define INT(key, type, member) FieldSpec{key, int(offsetof(type, member)), FieldKind::Int32}
#define BYTE(key, type, member) FieldSpec{key, int(offsetof(type, member)), FieldKind::Byte}
#define TEXT(key, type, member) \
    FieldSpec{key, int(offsetof(type, member)), FieldKind::Text, int(sizeof(type::member))}
// The 0 fills the len position, which integers don't use. The entry count comes from the member's
// bytes: a 128-byte array gives 32 entries.
#define INTS(key, type, member) \
    FieldSpec{key, int(offsetof(type, member)), FieldKind::Int32Array, 0, int(sizeof(type::member) / 4)}
#define TIME(key, type, member) FieldSpec{key, int(offsetof(type, member)), FieldKind::Time}

// ---- configurations ----

const RecordLayout kDoorSection{28, {
    INT("beginHour", DoorTimeSection, beginHour), INT("beginMinute", DoorTimeSection, beginMinute),
    INT("beginSecond", DoorTimeSection, beginSecond), INT("endHour", DoorTimeSection, endHour),
    INT("endMinute", DoorTimeSection, endMinute), INT("endSecond", DoorTimeSection, endSecond),
    INT("openMethod", DoorTimeSection, openMethod)}};
// The values after the kind are len, count, stride and row: 4 rows of 28 bytes make the 112 bytes
// of a day. Rows are located by stride alone, so it must match the real distance between them.
const RecordLayout kDoorSectionDay{112, {FieldSpec{"sections", 0, FieldKind::Table, 0, 4, 28, &kDoorSection}}};

// The timeSections field nests two tables, 7 days of 4 sections. Counting from zero, section 2 of
// day 1 lies 112 + 2 * 28 = 168 bytes into the field.
const RecordLayout kAccessControl{int(sizeof(DoorAccessConfig)), {
    TEXT("doorName", DoorAccessConfig, door_name),
    INT("doorState", DoorAccessConfig, door_state),
    BYTE("routeFlag", DoorAccessConfig, route_flag),
    BYTE("remoteCheckCapable", DoorAccessConfig, remote_check_capable),
    BYTE("autoRemoteCapable", DoorAccessConfig, auto_remote_capable),
    INT("openMethod", DoorAccessConfig, open_method),
    INT("holdTime", DoorAccessConfig, hold_time),
    INT("closeTimeout", DoorAccessConfig, close_timeout),
    INT("alwaysOpenIndex", DoorAccessConfig, always_open_index),
    INT("holidayIndex", DoorAccessConfig, holiday_index),
    INT("breakInAlarm", DoorAccessConfig, break_in_alarm),
    INT("repeatEnterAlarm", DoorAccessConfig, repeat_enter_alarm),
    INT("notClosedAlarm", DoorAccessConfig, not_closed_alarm),
    INT("duressAlarm", DoorAccessConfig, duress_alarm),
    FieldSpec{"timeSections", int(offsetof(DoorAccessConfig, time_sections)), FieldKind::Table, 0, 7, 112,
              &kDoorSectionDay},
    INT("doorSensor", DoorAccessConfig, door_sensor),
    INT("firstCardEnable", DoorAccessConfig, first_card_enable),
    INT("firstCardStatus", DoorAccessConfig, first_card_status),
    INT("firstCardIndex", DoorAccessConfig, first_card_index),
    INT("remoteCheck", DoorAccessConfig, remote_check),
    INT("autoRemoteEnable", DoorAccessConfig, auto_remote_enable),
    INT("autoRemoteIndex", DoorAccessConfig, auto_remote_index)}};

const RecordLayout kInterlockGroup{36, {INT("doorCount", InterlockGroup, doorCount), INTS("doors", InterlockGroup, doors)}};
const RecordLayout kAccessGeneral{int(sizeof(AccessGeneralConfig)), {
    BYTE("interlockPresent", AccessGeneralConfig, interlockPresent),
    INT("interlockEnable", AccessGeneralConfig, interlockEnable),
    INT("interlockGroupCount", AccessGeneralConfig, interlockGroupCount),
    FieldSpec{"interlockGroups", int(offsetof(AccessGeneralConfig, interlockGroups)), FieldKind::Table, 0, 4, 36,
              &kInterlockGroup}}};

// The offset and sizes of doors are literals: a 4-byte doorCount, then 4 texts of 32 bytes, 4 +
// 128 = 132 bytes in all. A change to DoorRoute needs these numbers changed by hand.
const RecordLayout kRoute{132, {INT("doorCount", DoorRoute, doorCount),
                                FieldSpec{"doors", 4, FieldKind::TextArray, 32, 4}}};
// The 16 routes follow the 4-byte routeCount, so route 1 starts at 4 + 132 = 136.
const RecordLayout kOpenDoorRoute{int(sizeof(DoorRouteConfig)), {
    INT("routeCount", DoorRouteConfig, routeCount),
    FieldSpec{"routes", 4, FieldKind::Table, 0, 16, 132, &kRoute}}};

const RecordLayout kScheduleSection{28, {
    INT("enabled", TimeScheduleSection, enabled), INT("beginHour", TimeScheduleSection, beginHour),
    INT("beginMinute", TimeScheduleSection, beginMinute), INT("beginSecond", TimeScheduleSection, beginSecond),
    INT("endHour", TimeScheduleSection, endHour), INT("endMinute", TimeScheduleSection, endMinute),
    INT("endSecond", TimeScheduleSection, endSecond)}};
const RecordLayout kScheduleDay{112, {FieldSpec{"sections", 0, FieldKind::Table, 0, 4, 28, &kScheduleSection}}};
const RecordLayout kTimeSchedule{int(sizeof(TimeScheduleConfig)), {
    FieldSpec{"days", 0, FieldKind::Table, 0, 7, 112, &kScheduleDay},
    INT("enabled", TimeScheduleConfig, enabled)}};

const RecordLayout kGroupMember{36, {TEXT("cardNumber", DoorGroupMember, cardNumber),
                                     INT("openType", DoorGroupMember, openType)}};
// Two counters take 8 bytes and 64 members of 36 bytes take 2304, hence 2312, which is also the
// stride of groups in kOpenDoorGroup.
const RecordLayout kSmallGroup{2312, {INT("needed", DoorSmallGroup, needed), INT("listed", DoorSmallGroup, listed),
                                      FieldSpec{"members", 8, FieldKind::Table, 0, 64, 36, &kGroupMember}}};
const RecordLayout kOpenDoorGroup{int(sizeof(DoorGroupConfig)), {
    INT("groupCount", DoorGroupConfig, groupCount),
    FieldSpec{"groups", 4, FieldKind::Table, 0, 4, 2312, &kSmallGroup}}};

const RecordLayout kNtp{int(sizeof(NtpConfig)), {
    INT("enable", NtpConfig, enable), TEXT("server", NtpConfig, server), INT("port", NtpConfig, port),
    INT("timeZone", NtpConfig, time_zone), INT("updatePeriod", NtpConfig, updatePeriod)}};

const RecordLayout kNetwork{int(sizeof(NetworkConfig)), {
    TEXT("hostName", NetworkConfig, hostName), TEXT("domainName", NetworkConfig, domainName),
    INT("interfaceValid", NetworkConfig, interfaceValid), TEXT("interfaceName", NetworkConfig, interfaceName),
    TEXT("ipAddress", NetworkConfig, ipAddress), TEXT("subnetMask", NetworkConfig, subnetMask),
    TEXT("gateway", NetworkConfig, gateway), TEXT("mac", NetworkConfig, mac)}};

const RecordLayout kCaps{int(sizeof(AccessCaps)), {INT("doorCount", AccessCaps, doorCount)}};

// ---- records of the control call and the finds ----

const RecordLayout kCard{int(sizeof(CardRecord)), {
    INT("recordNumber", CardRecord, recordNumber), TIME("created", CardRecord, created),
    TEXT("cardNumber", CardRecord, cardNumber), INT("status", CardRecord, emStatus),
    INT("type", CardRecord, emType), TEXT("password", CardRecord, szPsw),
    INT("doorCount", CardRecord, nDoorNum), INTS("doors", CardRecord, sznDoors),
    INT("scheduleCount", CardRecord, nTimeSectionNum), INTS("schedules", CardRecord, sznTimeSectionNo),
    INT("useTimes", CardRecord, nUserTime), TIME("validStart", CardRecord, stuValidStartTime),
    TIME("validEnd", CardRecord, stuValidEndTime), INT("isValid", CardRecord, bIsValid),
    INT("firstEnter", CardRecord, bFirstEnter)}};

const RecordLayout kPassword{int(sizeof(PasswordRecord)), {
    INT("recordNumber", PasswordRecord, recordNumber), TEXT("recordText", PasswordRecord, recordText),
    TEXT("password", PasswordRecord, password), INT("doorCount", PasswordRecord, doorCount),
    INTS("doors", PasswordRecord, doors)}};

const RecordLayout kHoliday{int(sizeof(HolidayRecord)), {
    INT("recordNumber", HolidayRecord, recordNumber), INT("doorCount", HolidayRecord, doorCount),
    INTS("doors", HolidayRecord, doors), TIME("start", HolidayRecord, start), TIME("end", HolidayRecord, end),
    INT("enabled", HolidayRecord, enabled)}};

const RecordLayout kAccess{int(sizeof(AccessRecord)), {
    INT("recordNumber", AccessRecord, recordNumber), TEXT("cardNumber", AccessRecord, cardNumber),
    TEXT("extraText", AccessRecord, extraText), TIME("time", AccessRecord, time),
    INT("status", AccessRecord, status), INT("openMethod", AccessRecord, openMethod),
    INT("door", AccessRecord, door), TEXT("reader", AccessRecord, reader)}};

// ---- live messages: offsets the controller objects read ----

FieldSpec MsgInt(const char* key, int offset) { return {key, offset, FieldKind::Int32}; }
// Live messages are described by plain byte offsets, so no struct declaration keeps these numbers
// right. When adding a field, allow 24 bytes for a time and len bytes for a text.
FieldSpec MsgText(const char* key, int offset, int len) { return {key, offset, FieldKind::Text, len}; }
// The key is fixed, so a message layout can hold only one time: a second insert under the same key
// would replace the first.
FieldSpec MsgTime(int offset) { return {"time", offset, FieldKind::Time}; }

// The time at 136 ends where inOut begins at 160, and the 96-byte cardNumber at 176 ends where
// reader begins at 272. Bytes 304 to 623 are not reported.
const RecordLayout kMsgAccess{kMessageRecordSize, {
    MsgInt("channel", 4), MsgTime(136), MsgInt("inOut", 160), MsgInt("status", 164), MsgInt("cardType", 168),
    MsgInt("openMethod", 172), MsgText("cardNumber", 176, 96), MsgText("reader", 272, 32),
    MsgInt("errorCode", 624)}};
const RecordLayout kMsgDoorNotClosed{kMessageRecordSize, {MsgInt("channel", 4), MsgTime(136), MsgInt("action", 160)}};
const RecordLayout kMsgChannelTime136{kMessageRecordSize, {MsgInt("channel", 4), MsgTime(136)}};
// The card text occupies bytes 136 to 167 and the time follows at 168, so this message can't use a
// layout that reads a time at 136.
const RecordLayout kMsgDuress{kMessageRecordSize, {MsgInt("channel", 4), MsgText("cardNumber", 136, 32), MsgTime(168)}};
const RecordLayout kMsgDoorStatus{kMessageRecordSize, {MsgInt("channel", 4), MsgTime(8), MsgInt("state", 32)}};
// Differs from kMsgChannelTime136 only in where the time sits; swapping the two would report
// unrelated bytes as a date.
const RecordLayout kMsgChannelTime8{kMessageRecordSize, {MsgInt("channel", 4), MsgTime(8)}};
const RecordLayout kMsgFingerprint{kMessageRecordSize, {
    MsgInt("channel", 4), MsgTime(8), MsgText("reader", 32, 32), MsgInt("packetLength", 64),
    MsgInt("packetCount", 68)}};
// Offset 4 holds action here, and the channel comes after the time at 32; in kMsgFingerprint
// offset 4 is the channel.
const RecordLayout kMsgChassis{kMessageRecordSize, {
    MsgInt("action", 4), MsgTime(8), MsgInt("channel", 32), MsgText("reader", 36, 32)}};
const RecordLayout kMsgTime12{kMessageRecordSize, {MsgTime(12)}};
const RecordLayout kMsgAlarmInput{kMessageRecordSize, {
    MsgInt("input", 4), MsgInt("state", 8), MsgTime(12), MsgInt("alarmState", 36)}};
const RecordLayout kMsgEmpty{kMessageRecordSize, {}};
const RecordLayout kMsgStatus{kMessageRecordSize, {MsgInt("status", 4)}};

}  // namespace

// Fields are read at their offsets without consulting size, so the caller must pass a record as
// large as the layout describes.
QJsonObject RecordToJson(const RecordLayout& layout, const void* record)
{
    QJsonObject o;
    const auto* base = static_cast<const unsigned char*>(record);
    for (const FieldSpec& f : layout.fields)
        o.insert(QLatin1String(f.key), FieldToJson(f, base));
    return o;
}

// Driven by the layout and not by the object, so keys the layout doesn't list are ignored.
bool JsonToRecord(const RecordLayout& layout, const QJsonObject& object, void* record)
{
    auto* base = static_cast<unsigned char*>(record);
    for (const FieldSpec& f : layout.fields) {
        const auto it = object.constFind(QLatin1String(f.key));
        // A missing key is skipped, but a key present with a JSON null reaches FieldFromJson and
        // fails its type test.
        if (it == object.constEnd())
            continue;
        if (!FieldFromJson(f, it.value(), base))
            return false;
    }
    return true;
}

const RecordLayout* ConfigLayout(const char* name)
{
    // strcmp can't take a null pointer, so a null name is answered as unknown.
    if (!name)
        return nullptr;
    // Names must match exactly, case included. The table holds addresses of constants, so the
    // pointer returned is not the caller's to free.
    static const struct { const char* name; const RecordLayout* layout; } table[] = {
        {"AccessControl", &kAccessControl},
        {"AccessControlGeneral", &kAccessGeneral},
        {"OpenDoorRoute", &kOpenDoorRoute},
        {"AccessTimeSchedule", &kTimeSchedule},
        {"OpenDoorGroup", &kOpenDoorGroup},
        {"NTP", &kNtp},
        {"Network", &kNetwork},
        {"accessControlManager.getCaps", &kCaps},
    };
    for (const auto& e : table) {
        if (std::strcmp(e.name, name) == 0)
            return e.layout;
    }
    return nullptr;
}

const RecordLayout* RecordTypeLayout(int type)
{
    switch (type) {
    case RECORD_TYPE_CARD: return &kCard;
    case RECORD_TYPE_PASSWORD: return &kPassword;
    case RECORD_TYPE_ACCESS: return &kAccess;
    case RECORD_TYPE_HOLIDAY: return &kHoliday;
    default: return nullptr;
    }
}

// Codes whose fields lie alike share a layout, as 12664 and 12665 do. No layout contains the code
// itself, so a caller who needs it beside the JSON has to carry it along.
const RecordLayout* MessageLayout(int code)
{
    switch (code) {
    case 12673: return &kMsgAccess;
    case 12663: return &kMsgDoorNotClosed;
    case 12664:
    case 12665: return &kMsgChannelTime136;
    case 12672: return &kMsgDuress;
    case 12677: return &kMsgDoorStatus;
    case 12684: return &kMsgChannelTime8;
    case 12685: return &kMsgFingerprint;
    case 12659: return &kMsgChassis;
    case 8500: return &kMsgTime12;
    case 8565: return &kMsgAlarmInput;
    // A layout without fields is not the same as null: the code is known, and RecordToJson yields
    // an empty object for it.
    case 12712: return &kMsgEmpty;
    case 12288: return &kMsgStatus;
    default: return nullptr;
    }
}

}  // namespace controllerlib
