#pragma once

// Our controller network library: one function per call that the controller
// objects make. Blocking calls wait at most the time the caller passes (0 = the
// library's default wait). Callbacks always run on the library's own callback
// thread, never inside a caller's call. Failures set a per-thread last error
// (ErrorCode), read with GetLastError right after the failed call.
//
// The protocol spoken to the controllers is in docs/controller-protocol.md.

#include "ControllerRecords.h"

namespace controllerlib {

using LoginHandle = long;
using FindHandle = int;
using LogQueryHandle = long;
using UpgradeHandle = long;
using SearchHandle = long;

enum ErrorCode : unsigned int
{
    ERR_NONE = 0,
    ERR_NOT_LOGGED_IN = 1,     // unknown or closed login handle
    ERR_TIMEOUT = 2,           // no answer within the wait
    ERR_CONNECT = 3,           // controller not reachable
    ERR_BAD_PASSWORD = 4,      // user or password refused
    ERR_REFUSED = 5,           // the controller refused the request
    ERR_NO_SUCH_RECORD = 6,    // removal or read of a record the controller does not hold
    ERR_BAD_ARGUMENT = 7,      // null pointer, short buffer, wrong size field
    ERR_PROTOCOL = 8,          // malformed, truncated or oversized frame
    ERR_UNSUPPORTED = 9,       // command, query or configuration name unknown
    ERR_BUSY = 10,             // controller busy (too many connections, upgrade running)
    ERR_CONFIG = 11,           // configuration text could not be parsed or packed
    ERR_UPGRADE_FILE = 12,     // firmware file missing or unreadable
    ERR_DISCONNECTED = 13,     // connection dropped during the call
    ERR_BUFFER_TOO_SMALL = 14, // the answer does not fit the caller's buffer
};

// disconnect (login handle, controller IP, port, user value)
using DisconnectCallback = void (*)(LoginHandle, const char* ip, int port, void* user);
// message (command code, login handle, buffer, length, controller IP, port, user value)
using MessageCallback = int (*)(int command, LoginHandle, const char* buffer, int length, const char* ip,
                                int port, void* user);
// upgrade progress (login handle, upgrade handle, total size, sent size, user value); a
// total of 0 with a sent size of -1 means finished, -2 failed
using UpgradeProgressCallback = void (*)(LoginHandle, UpgradeHandle, int total, int sent, void* user);
// search (found controller, user value)
using SearchCallback = void (*)(const SearchedDevice* device, void* user);

// ---- Library set-up ----
void SetNetworkParams(const NetworkParams* params);
bool Init(DisconnectCallback callback, void* user);
void Cleanup();
unsigned int GetLastError();

// ---- Login ----
LoginHandle Login(const char* ip, int port, const char* user, const char* password, int reserved1,
                  void* reserved2, LoginDeviceInfo* info, int* error);
bool Logout(LoginHandle handle);

// ---- Live messages ----
void SetMessageCallback(MessageCallback callback, void* user);
bool StartListen(LoginHandle handle);
bool StopListen(LoginHandle handle);

// ---- Clock ----
bool GetDeviceTime(LoginHandle handle, DeviceTime* time, int wait);
bool SetDeviceTime(LoginHandle handle, const DeviceTime* time);

// ---- Queries and control ----
// type QUERY_DOOR_STATE: record is a DoorStateQuery; QUERY_SYSTEM_INFO: a SystemInfo;
// QUERY_CARD_RECORD and QUERY_CARD_RECORD_WITH_FINGERPRINT: a RecordBlock (size may
// be 16) whose data is the CardRecord to fill, its record number set.
bool QueryDeviceState(LoginHandle handle, int type, char* record, int size, int* returned, int wait);
// param by command: open and close a DoorControlParam; insert an InsertBlock;
// update, remove and clear a RecordBlock; fingerprint collection a
// FingerprintCollectBlock; reboot and restore none. Returns 1 when done, else 0.
int ControlDevice(LoginHandle handle, int command, void* param, int wait);

// ---- Named configurations ----
// The text is the configuration as JSON, NUL-terminated; ParseConfig turns it
// into the caller's record. A write changes the fields the text carries.
bool GetConfig(LoginHandle handle, const char* name, int channel, char* buffer, int size, int* error, int wait);
bool SetConfig(LoginHandle handle, const char* name, int channel, const char* text, int length, int* error,
               int* restart, int wait);
bool QueryCapabilities(LoginHandle handle, const char* name, int channel, char* reply, int size, int* returned,
                       int wait);

// ---- Stored records ----
// Access records come newest first. FindRecordsNext returns the number of
// records written (0 at the end) or -1.
bool FindRecordsStart(LoginHandle handle, const FindStartIn* in, FindStartOut* out, int wait);
int FindRecordsNext(const FindNextIn* in, FindNextOut* out, int wait);
bool FindRecordsClose(FindHandle find);
bool GetRecordCount(LoginHandle handle, const RecordCountIn* in, CountOut* out, int wait);
bool GetFindCount(const FindCountIn* in, CountOut* out, int wait);

// ---- Logs ----
LogQueryHandle StartLogQuery(LoginHandle handle, const LogStartIn* in, LogStartOut* out, int wait);
bool QueryNextLog(LogQueryHandle query, const LogNextIn* in, LogNextOut* out, int wait);
bool StopLogQuery(LogQueryHandle query);

// ---- Firmware upgrade ----
UpgradeHandle StartUpgrade(LoginHandle handle, int reserved, const char* filePath, UpgradeProgressCallback callback,
                           void* user);
bool SendUpgrade(UpgradeHandle upgrade);
bool StopUpgrade(UpgradeHandle upgrade);

// ---- Account ----
// Operation ACCOUNT_CHANGE_PASSWORD with two AccountRecords: the new password
// first, the old one (which proves the change) second.
bool AccountOperate(LoginHandle handle, int operation, void* newRecord, void* oldRecord, void* reserved, int wait);

// ---- Search ----
// Found controllers reach the callback on a library thread, for as long as the
// search runs (StartSearch) or the wait lasts (SearchByAddressList).
SearchHandle StartSearch(SearchCallback callback, void* user, int reserved);
bool StopSearch(SearchHandle search);
bool SearchByAddressList(const SearchAddressList* list, SearchCallback callback, void* user, int wait);
bool SetFoundDeviceNetwork(const SearchedDevice* device, int wait);
bool SearchLan(char* buffer, int size, int* returned, int wait);

// ---- Configuration library: text <-> record ----
bool ParseConfig(const char* name, const char* text, void* record, int recordSize, int* returned);
bool PackConfig(const char* name, const void* record, int recordSize, char* buffer, int bufferSize);

}  // namespace controllerlib
