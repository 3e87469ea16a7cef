#pragma once

// The records that callers exchange with the controller library, laid out byte
// for byte as the controller objects read and write them. Every offset that a
// caller relies on is checked below at compile time. Integers are 32-bit
// little-endian, texts NUL-terminated Latin-1.
//
// Where the original wire layout holds a 32-bit pointer, a 64-bit process
// cannot keep a pointer in that slot. Such a slot stays a plain int32 (always
// 0) and the pointer lives in a natural, 8-byte aligned field that the comment
// names; blocks whose whole purpose is to carry a pointer grow to their natural
// size, and their size field is then sizeof of the block.

#include <cstddef>
#include <cstdint>

namespace controllerlib {

// Six integers, year to second.
struct DeviceTime
{
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
};
static_assert(sizeof(DeviceTime) == 24);

// Network parameters handed over before the library starts: the login wait
// (ms), the wait of one connect attempt (ms), the connect attempts, a reserved
// value and the wait of a call whose caller passes 0 (ms); the rest are
// reserved. 0 keeps the library's default.
struct NetworkParams
{
    int32_t values[12];
};
static_assert(sizeof(NetworkParams) == 48);

// Filled by the login.
struct LoginDeviceInfo
{
    char serialNumber[48];
    uint8_t doorCount;
    uint8_t deviceType;
    uint8_t reserved[3];
};
static_assert(sizeof(LoginDeviceInfo) == 53);

// State query 345.
struct DoorStateQuery
{
    int32_t size;   // 12
    int32_t door;   // 0-based
    int32_t state;  // out: 1 open, 2 closed, 0 unknown
};
static_assert(sizeof(DoorStateQuery) == 12);

// Parameter of the open (254) and close (260) commands.
struct DoorControlParam
{
    int32_t size;  // 12
    int32_t door;
    int32_t reserved;
};
static_assert(sizeof(DoorControlParam) == 12);

// State query 15.
struct SystemInfo
{
    uint8_t reserved0[49];
    char serialNumber[39];      // 49
    char softwareVersion[128];  // 88
    uint32_t buildDate;         // 216: year << 16 | month << 8 | day
    uint8_t reserved1[784];
};
static_assert(offsetof(SystemInfo, serialNumber) == 49);
static_assert(offsetof(SystemInfo, softwareVersion) == 88);
static_assert(offsetof(SystemInfo, buildDate) == 216);
static_assert(sizeof(SystemInfo) == 1004);

// Record types of the control call, the finds and the record count.
enum RecordType : int32_t
{
    RECORD_TYPE_CARD = 4,
    RECORD_TYPE_PASSWORD = 5,
    RECORD_TYPE_ACCESS = 6,
    RECORD_TYPE_HOLIDAY = 7,
};

// Card record, record type 4.
struct CardRecord
{
    int32_t size;  // 1688
    int32_t recordNumber;
    DeviceTime created;  // 8
    char cardNumber[32];  // 32
    uint8_t reserved0[32];
    int32_t emStatus;  // 96: 0 normal, anything else blocked
    int32_t emType;    // 100
    char szPsw[64];    // 104
    int32_t nDoorNum;  // 168
    int32_t sznDoors[32];  // 172
    int32_t nTimeSectionNum;  // 300
    int32_t sznTimeSectionNo[32];  // 304: schedule per door, 255 = any time
    int32_t nUserTime;  // 432
    DeviceTime stuValidStartTime;  // 436
    DeviceTime stuValidEndTime;    // 460
    int32_t bIsValid;  // 484
    int32_t fingerprintBlock;         // 488
    int32_t fingerprintPacketLength;  // 492
    int32_t fingerprintCount;         // 496
    int32_t fingerprintSlot;          // 500: pointer slot of the old layout, unused
    int32_t bFirstEnter;              // 504
    int32_t reserved1;
    const uint8_t* fingerprintData;  // 512: count x packet length bytes to write
    uint8_t reserved2[120];
    int32_t fingerprintWanted;      // 640: 1 = read the fingerprints back
    int32_t readPacketLength;       // 644: out
    int32_t readPacketCount;        // 648: out
    int32_t readBufferSlot;         // 652: pointer slot of the old layout, unused
    int32_t readBufferSize;         // 656
    int32_t reserved3;
    uint8_t* readBuffer;  // 664: where the read-back packets go
    uint8_t reserved4[1016];
};
static_assert(offsetof(CardRecord, recordNumber) == 4);
static_assert(offsetof(CardRecord, created) == 8);
static_assert(offsetof(CardRecord, cardNumber) == 32);
static_assert(offsetof(CardRecord, emStatus) == 96);
static_assert(offsetof(CardRecord, emType) == 100);
static_assert(offsetof(CardRecord, szPsw) == 104);
static_assert(offsetof(CardRecord, nDoorNum) == 168);
static_assert(offsetof(CardRecord, sznDoors) == 172);
static_assert(offsetof(CardRecord, nTimeSectionNum) == 300);
static_assert(offsetof(CardRecord, sznTimeSectionNo) == 304);
static_assert(offsetof(CardRecord, nUserTime) == 432);
static_assert(offsetof(CardRecord, stuValidStartTime) == 436);
static_assert(offsetof(CardRecord, stuValidEndTime) == 460);
static_assert(offsetof(CardRecord, bIsValid) == 484);
static_assert(offsetof(CardRecord, fingerprintBlock) == 488);
static_assert(offsetof(CardRecord, fingerprintPacketLength) == 492);
static_assert(offsetof(CardRecord, fingerprintCount) == 496);
static_assert(offsetof(CardRecord, bFirstEnter) == 504);
static_assert(offsetof(CardRecord, fingerprintData) == 512);
static_assert(offsetof(CardRecord, fingerprintWanted) == 640);
static_assert(offsetof(CardRecord, readPacketLength) == 644);
static_assert(offsetof(CardRecord, readPacketCount) == 648);
static_assert(offsetof(CardRecord, readBufferSize) == 656);
static_assert(offsetof(CardRecord, readBuffer) == 664);
static_assert(sizeof(CardRecord) == 1688);

// Password record, record type 5.
struct PasswordRecord
{
    int32_t size;  // 388
    int32_t recordNumber;
    uint8_t reserved0[24];
    char recordText[32];  // 32: the record number in decimal
    char password[128];   // 64
    int32_t doorCount;    // 192
    int32_t doors[32];    // 196
    uint8_t reserved1[64];
};
static_assert(offsetof(PasswordRecord, recordText) == 32);
static_assert(offsetof(PasswordRecord, password) == 64);
static_assert(offsetof(PasswordRecord, doorCount) == 192);
static_assert(offsetof(PasswordRecord, doors) == 196);
static_assert(sizeof(PasswordRecord) == 388);

// Holiday record, record type 7.
struct HolidayRecord
{
    int32_t size;  // 224
    int32_t recordNumber;
    int32_t doorCount;
    int32_t doors[32];  // 12
    DeviceTime start;   // 140
    DeviceTime end;     // 164
    int32_t enabled;    // 188
    uint8_t reserved[32];
};
static_assert(offsetof(HolidayRecord, doors) == 12);
static_assert(offsetof(HolidayRecord, start) == 140);
static_assert(offsetof(HolidayRecord, end) == 164);
static_assert(offsetof(HolidayRecord, enabled) == 188);
static_assert(sizeof(HolidayRecord) == 224);

// Block of the record commands 0x100 to 0x103, 0x19e, 0x19f and of the state
// queries 344 and 5490 (16 bytes with a 32-bit pointer; natural size here).
struct RecordBlock
{
    int32_t size;  // sizeof(RecordBlock)
    int32_t type;  // RecordType
    void* data;    // the record, or the 4-byte record number of a removal; null for a clear
    int32_t length;
    int32_t reserved;
};
static_assert(offsetof(RecordBlock, data) == 8);
static_assert(sizeof(RecordBlock) == 24);
// The size a caller passes with a RecordBlock to the card-record queries: the
// block as far as its pointer reaches in the old layout.
inline constexpr int kRecordBlockQuerySize = 16;

// Result of an insert.
struct InsertResult
{
    int32_t size;  // 8
    int32_t recordNumber;  // out: the number the controller assigned
};
static_assert(sizeof(InsertResult) == 8);

// Block of the insert commands 0x100 and 0x19e.
struct InsertBlock
{
    int32_t size;  // sizeof(InsertBlock)
    int32_t reserved;
    RecordBlock record;
    InsertResult result;
};
static_assert(sizeof(InsertBlock) == 40);

// Block of the fingerprint collection command 0x1a0.
struct FingerprintCollectBlock
{
    int32_t size;  // 40
    int32_t reader;
    char user[32];
};
static_assert(sizeof(FingerprintCollectBlock) == 40);

// Control commands.
enum ControlCommand : int
{
    CONTROL_REBOOT = 0,
    CONTROL_RESTORE_DEFAULTS = 110,
    CONTROL_OPEN_DOOR = 254,
    CONTROL_CLOSE_DOOR = 260,
    CONTROL_RECORD_INSERT = 0x100,
    CONTROL_RECORD_UPDATE = 0x101,
    CONTROL_RECORD_REMOVE = 0x102,
    CONTROL_RECORD_CLEAR = 0x103,
    CONTROL_RECORD_INSERT_WITH_FINGERPRINT = 0x19e,
    CONTROL_RECORD_UPDATE_WITH_FINGERPRINT = 0x19f,
    CONTROL_COLLECT_FINGERPRINT = 0x1a0,
};

// State query types.
enum QueryType : int
{
    QUERY_SYSTEM_INFO = 15,
    QUERY_CARD_RECORD = 344,
    QUERY_DOOR_STATE = 345,
    QUERY_CARD_RECORD_WITH_FINGERPRINT = 5490,
};

// Find start (12 bytes with a 32-bit condition pointer; natural size here).
struct FindStartIn
{
    int32_t size;  // sizeof(FindStartIn)
    int32_t type;  // RecordType
    const void* condition;  // always null: every stored record
};
static_assert(sizeof(FindStartIn) == 16);

struct FindStartOut
{
    int32_t size;  // 8
    int32_t findHandle;
};
static_assert(sizeof(FindStartOut) == 8);

struct FindNextIn
{
    int32_t size;  // 12
    int32_t findHandle;
    int32_t count;
};
static_assert(sizeof(FindNextIn) == 12);

// 16 bytes with a 32-bit pointer; natural size here.
struct FindNextOut
{
    int32_t size;  // sizeof(FindNextOut)
    int32_t reserved;
    void* records;  // capacity records of the find's type, each with its size set
    int32_t capacity;
    int32_t returned;  // out
};
static_assert(offsetof(FindNextOut, records) == 8);
static_assert(sizeof(FindNextOut) == 24);

struct FindCountIn
{
    int32_t size;  // 8
    int32_t findHandle;
};
static_assert(sizeof(FindCountIn) == 8);

struct CountOut
{
    int32_t size;  // 8
    int32_t count;
};
static_assert(sizeof(CountOut) == 8);

struct RecordCountIn
{
    int32_t size;  // 112
    int32_t type;
    uint8_t reserved[104];
};
static_assert(sizeof(RecordCountIn) == 112);

// Stored access record, record type 6; times in UTC.
struct AccessRecord
{
    int32_t size;  // 476
    int32_t recordNumber;
    char cardNumber[32];  // 8
    char extraText[64];   // 40
    DeviceTime time;      // 104
    int32_t status;       // 128: 1 opened, 0 refused
    int32_t openMethod;   // 132
    int32_t door;         // 136
    uint8_t reserved[296];
    char reader[40];  // 436
};
static_assert(offsetof(AccessRecord, cardNumber) == 8);
static_assert(offsetof(AccessRecord, extraText) == 40);
static_assert(offsetof(AccessRecord, time) == 104);
static_assert(offsetof(AccessRecord, status) == 128);
static_assert(offsetof(AccessRecord, openMethod) == 132);
static_assert(offsetof(AccessRecord, door) == 136);
static_assert(offsetof(AccessRecord, reader) == 436);
static_assert(sizeof(AccessRecord) == 476);

struct LogStartIn
{
    int32_t size;  // 4
};
struct LogStartOut
{
    int32_t size;  // 4
};
static_assert(sizeof(LogStartIn) == 4 && sizeof(LogStartOut) == 4);

struct LogNextIn
{
    int32_t size;  // 8
    int32_t count;
};
static_assert(sizeof(LogNextIn) == 8);

// 16 bytes with a 32-bit pointer; natural size here.
struct LogNextOut
{
    int32_t size;  // sizeof(LogNextOut)
    int32_t capacity;
    void* entries;  // capacity LogEntry records, each with size and detail capacity set
    int32_t returned;  // out
    int32_t reserved;
};
static_assert(offsetof(LogNextOut, entries) == 8);
static_assert(sizeof(LogNextOut) == 24);

// Controller log entry; time in the controller's local time.
struct LogEntry
{
    int32_t size;  // 1216
    DeviceTime time;  // 4
    char operatorName[160];  // 28
    int32_t detailCapacity;  // 188: 1028
    char detail[1024];       // 192
};
static_assert(offsetof(LogEntry, time) == 4);
static_assert(offsetof(LogEntry, operatorName) == 28);
static_assert(offsetof(LogEntry, detailCapacity) == 188);
static_assert(offsetof(LogEntry, detail) == 192);
static_assert(sizeof(LogEntry) == 1216);

// Account record of the account operation.
struct AccountRecord
{
    int32_t size;  // 4436
    uint8_t reserved0[8];
    char userName[128];  // 12
    char password[128];  // 140
    uint8_t reserved1[4168];
};
static_assert(offsetof(AccountRecord, userName) == 12);
static_assert(offsetof(AccountRecord, password) == 140);
static_assert(sizeof(AccountRecord) == 4436);

enum AccountOperation : int
{
    ACCOUNT_CHANGE_PASSWORD = 6,
};

// One answering controller of the multicast search and of the address-list
// search.
struct SearchedDevice
{
    int32_t size;  // 1052
    char ip[64];       // 4
    int32_t port;      // 68
    char subnetMask[64];  // 72
    char gateway[64];     // 136
    char mac[40];         // 200
    char deviceType[172]; // 240
    char softwareVersion[128];  // 412
    char model[224];      // 540
    char loginUser[16];   // 764
    char loginPassword[18];  // 780
    uint8_t reserved[254];
};
static_assert(offsetof(SearchedDevice, ip) == 4);
static_assert(offsetof(SearchedDevice, port) == 68);
static_assert(offsetof(SearchedDevice, subnetMask) == 72);
static_assert(offsetof(SearchedDevice, gateway) == 136);
static_assert(offsetof(SearchedDevice, mac) == 200);
static_assert(offsetof(SearchedDevice, deviceType) == 240);
static_assert(offsetof(SearchedDevice, softwareVersion) == 412);
static_assert(offsetof(SearchedDevice, model) == 540);
static_assert(offsetof(SearchedDevice, loginUser) == 764);
static_assert(offsetof(SearchedDevice, loginPassword) == 780);
static_assert(sizeof(SearchedDevice) == 1052);

// The two device type names that an access controller reports in a search
// answer, and the model names that tell its door count.
inline constexpr const char* kDeviceTypeNames[2] = {"ORVO-AC", "ORVO-AC2"};
inline constexpr const char* kModelTwoDoor = "AC-D200";
inline constexpr const char* kModelOneDoor[2] = {"AC-D100", "AC-D110"};
inline constexpr const char* kModelFourDoor = "AC-D400";

// Entry of the LAN search reply (up to 200 entries in a 31201-byte buffer).
struct LanSearchEntry
{
    char ip[16];        // 0
    int32_t port;       // 16
    char subnetMask[16];  // 20
    char gateway[16];     // 36
    char mac[40];         // 52
    uint8_t reserved[64];
};
static_assert(offsetof(LanSearchEntry, port) == 16);
static_assert(offsetof(LanSearchEntry, subnetMask) == 20);
static_assert(offsetof(LanSearchEntry, gateway) == 36);
static_assert(offsetof(LanSearchEntry, mac) == 52);
static_assert(sizeof(LanSearchEntry) == 156);

// Address list of the address-list search.
struct SearchAddressList
{
    int32_t size;  // 16392
    int32_t count;
    char addresses[256][64];
};
static_assert(sizeof(SearchAddressList) == 16392);

// ---- Named configurations ----

// One time section of a door's weekly table.
struct DoorTimeSection
{
    int32_t beginHour;
    int32_t beginMinute;
    int32_t beginSecond;
    int32_t endHour;
    int32_t endMinute;
    int32_t endSecond;
    int32_t openMethod;  // 24
};
static_assert(sizeof(DoorTimeSection) == 28);

// "AccessControl", one per door channel.
struct DoorAccessConfig
{
    char door_name[128];
    int32_t door_state;  // 128: 0 normal, 1 always closed, 2 always open
    uint8_t reserved0[18];
    uint8_t route_flag;  // 150
    uint8_t reserved1[5];
    uint8_t remote_check_capable;  // 156
    uint8_t reserved2[3];
    uint8_t auto_remote_capable;  // 160
    uint8_t reserved3[3];
    int32_t open_method;    // 164
    int32_t hold_time;      // 168
    int32_t close_timeout;  // 172
    int32_t always_open_index;  // 176
    int32_t holiday_index;      // 180
    int32_t break_in_alarm;     // 184
    int32_t repeat_enter_alarm; // 188
    int32_t not_closed_alarm;   // 192
    int32_t duress_alarm;       // 196
    DoorTimeSection time_sections[7][4];  // 200, day 0 = Sunday
    int32_t door_sensor;        // 984
    int32_t first_card_enable;  // 988
    int32_t first_card_status;  // 992
    int32_t first_card_index;   // 996
    int32_t remote_check;       // 1000
    uint8_t reserved4[20];
    int32_t auto_remote_enable;  // 1024
    int32_t auto_remote_index;   // 1028
    uint8_t reserved5[20];
};
static_assert(offsetof(DoorAccessConfig, door_state) == 128);
static_assert(offsetof(DoorAccessConfig, route_flag) == 150);
static_assert(offsetof(DoorAccessConfig, remote_check_capable) == 156);
static_assert(offsetof(DoorAccessConfig, auto_remote_capable) == 160);
static_assert(offsetof(DoorAccessConfig, open_method) == 164);
static_assert(offsetof(DoorAccessConfig, hold_time) == 168);
static_assert(offsetof(DoorAccessConfig, repeat_enter_alarm) == 188);
static_assert(offsetof(DoorAccessConfig, duress_alarm) == 196);
static_assert(offsetof(DoorAccessConfig, time_sections) == 200);
static_assert(offsetof(DoorAccessConfig, door_sensor) == 984);
static_assert(offsetof(DoorAccessConfig, remote_check) == 1000);
static_assert(offsetof(DoorAccessConfig, auto_remote_enable) == 1024);
static_assert(offsetof(DoorAccessConfig, auto_remote_index) == 1028);
static_assert(sizeof(DoorAccessConfig) == 1052);

struct InterlockGroup
{
    int32_t doorCount;
    int32_t doors[8];
};
static_assert(sizeof(InterlockGroup) == 36);

// "AccessControlGeneral", controller-wide.
struct AccessGeneralConfig
{
    uint8_t reserved0[1546];
    uint8_t interlockPresent;  // 1546
    uint8_t reserved1[69];
    int32_t interlockEnable;   // 1616
    int32_t interlockGroupCount;  // 1620
    InterlockGroup interlockGroups[4];  // 1624
    uint8_t reserved2[16];
};
static_assert(offsetof(AccessGeneralConfig, interlockPresent) == 1546);
static_assert(offsetof(AccessGeneralConfig, interlockEnable) == 1616);
static_assert(offsetof(AccessGeneralConfig, interlockGroupCount) == 1620);
static_assert(offsetof(AccessGeneralConfig, interlockGroups) == 1624);
static_assert(sizeof(AccessGeneralConfig) == 1784);

struct DoorRoute
{
    int32_t doorCount;
    char doors[4][32];
};
static_assert(sizeof(DoorRoute) == 132);

// "OpenDoorRoute".
struct DoorRouteConfig
{
    int32_t routeCount;
    DoorRoute routes[16];
};
static_assert(sizeof(DoorRouteConfig) == 2116);

struct TimeScheduleSection
{
    int32_t enabled;
    int32_t beginHour;
    int32_t beginMinute;
    int32_t beginSecond;
    int32_t endHour;
    int32_t endMinute;
    int32_t endSecond;
};
static_assert(sizeof(TimeScheduleSection) == 28);

// "AccessTimeSchedule", one per schedule channel (0 to 127).
struct TimeScheduleConfig
{
    TimeScheduleSection days[7][4];  // day 0 = Sunday
    int32_t enabled;  // 784
};
static_assert(offsetof(TimeScheduleConfig, enabled) == 784);
static_assert(sizeof(TimeScheduleConfig) == 788);

struct DoorGroupMember
{
    char cardNumber[32];
    int32_t openType;
};
static_assert(sizeof(DoorGroupMember) == 36);

struct DoorSmallGroup
{
    int32_t needed;
    int32_t listed;
    DoorGroupMember members[64];
};
static_assert(sizeof(DoorSmallGroup) == 2312);

// "OpenDoorGroup", one per door channel.
struct DoorGroupConfig
{
    int32_t groupCount;
    DoorSmallGroup groups[4];
};
static_assert(offsetof(DoorGroupConfig, groups) == 4);
static_assert(sizeof(DoorGroupConfig) == 9252);

// "NTP", controller-wide.
struct NtpConfig
{
    int32_t size;  // 400
    int32_t enable;
    char server[256];  // 8
    int32_t port;      // 264
    int32_t time_zone; // 268: zone index
    int32_t updatePeriod;  // 272
    uint8_t reserved[124];
};
static_assert(offsetof(NtpConfig, time_zone) == 268);
static_assert(sizeof(NtpConfig) == 400);

// The UTC offset (seconds east) of each NTP time-zone index.
inline constexpr int kNtpZoneOffsets[] = {
    0,      3600,   7200,   10800,  12600,  14400,  16200,  18000,  19800,  20700,  21600,
    23400,  25200,  28800,  32400,  34200,  36000,  39600,  43200,  46800,  -3600,  -7200,
    -10800, -12600, -14400, -18000, -21600, -25200, -28800, -32400, -36000, -39600, -43200};

// "Network", controller-wide (first interface only).
struct NetworkConfig
{
    char hostName[128];
    char domainName[256];  // 128
    int32_t interfaceValid;  // 384: set to 1 by a write
    char interfaceName[128];  // 388
    char ipAddress[256];   // 516
    char subnetMask[256];  // 772
    char gateway[256];     // 1028
    char mac[40];          // 1284
    uint8_t reserved[44504];
};
static_assert(offsetof(NetworkConfig, interfaceValid) == 384);
static_assert(offsetof(NetworkConfig, ipAddress) == 516);
static_assert(offsetof(NetworkConfig, subnetMask) == 772);
static_assert(offsetof(NetworkConfig, gateway) == 1028);
static_assert(sizeof(NetworkConfig) == 45828);

// "accessControlManager.getCaps" parses into the door count.
struct AccessCaps
{
    int32_t doorCount;
};
static_assert(sizeof(AccessCaps) == 4);

}  // namespace controllerlib

// The names under which the controller objects pass three of the records on.
using CFG_ACCESS_EVENT_INFO = controllerlib::DoorAccessConfig;
using NET_OUT_FIND_NEXT_RECORD_PARAM = controllerlib::FindNextOut;
using NET_OUT_QUERYNEXTLOG = controllerlib::LogNextOut;
