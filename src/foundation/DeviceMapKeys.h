/*
 * Gives the entries of a text-keyed map one shared spelling, so that the code that stores a
 * setting and the code that looks it up cannot drift apart. The text of each map key is the same
 * as its constant's name, odd spellings included. A caller uses a key whole, adds a number to the
 * end of it, or picks it by door index from the tables at the end, which lets a loop over the
 * doors work without building names. The constants are plain C strings, so two keys are compared
 * by their text and not by their pointers.
 */
#pragma once

// The keys of a controller object's device map (door settings kept as texts),
// shared by the controller code and the database code. Door keys carry the door
// number 1 to 4 (door index + 1); the role-code key and the reader-name key are
// followed by a number of their own (door code, reader number).

namespace DeviceMapKeys {

// These three hold for the controller as a whole, so they carry no door number and stand in none
// of the tables below.
inline constexpr const char* deviceID = "deviceID";
inline constexpr const char* deviceName = "deviceName";
inline constexpr const char* deviceTYPE = "deviceTYPE";

// Each door has the same twelve keys in the same order, and only the digit differs. A new setting
// per door needs four constants, one in each group, and a table of its own below; without the
// table a loop over door indexes cannot reach it.
inline constexpr const char* door1ID = "door1ID";
inline constexpr const char* door1NAME = "door1NAME";
inline constexpr const char* door1ENABLE = "door1ENABLE";
inline constexpr const char* door1INTYPE = "door1INTYPE";
inline constexpr const char* door1OUTTYPE = "door1OUTTYPE";
// The doubled TYPE is part of the key's text, here and for the other three doors. A lookup with a
// tidier spelling would miss the entry.
inline constexpr const char* door1OPENDOORTYPETYPE = "door1OPENDOORTYPETYPE";
inline constexpr const char* door1HOLDINTERVAL = "door1HOLDINTERVAL";
inline constexpr const char* door1CLOSETIMEOUT = "door1CLOSETIMEOUT";
inline constexpr const char* door1ALWAYSOPENTIMEIDX = "door1ALWAYSOPENTIMEIDX";
inline constexpr const char* door1HOLIDAYTIMEIDX = "door1HOLIDAYTIMEIDX";
inline constexpr const char* door1OPENDOORMODE = "door1OPENDOORMODE";
inline constexpr const char* door1REPEATENTER = "door1REPEATENTER";

inline constexpr const char* door2ID = "door2ID";
inline constexpr const char* door2NAME = "door2NAME";
inline constexpr const char* door2ENABLE = "door2ENABLE";
inline constexpr const char* door2INTYPE = "door2INTYPE";
inline constexpr const char* door2OUTTYPE = "door2OUTTYPE";
inline constexpr const char* door2OPENDOORTYPETYPE = "door2OPENDOORTYPETYPE";
inline constexpr const char* door2HOLDINTERVAL = "door2HOLDINTERVAL";
inline constexpr const char* door2CLOSETIMEOUT = "door2CLOSETIMEOUT";
inline constexpr const char* door2ALWAYSOPENTIMEIDX = "door2ALWAYSOPENTIMEIDX";
inline constexpr const char* door2HOLIDAYTIMEIDX = "door2HOLIDAYTIMEIDX";
inline constexpr const char* door2OPENDOORMODE = "door2OPENDOORMODE";
inline constexpr const char* door2REPEATENTER = "door2REPEATENTER";

inline constexpr const char* door3ID = "door3ID";
inline constexpr const char* door3NAME = "door3NAME";
inline constexpr const char* door3ENABLE = "door3ENABLE";
inline constexpr const char* door3INTYPE = "door3INTYPE";
inline constexpr const char* door3OUTTYPE = "door3OUTTYPE";
inline constexpr const char* door3OPENDOORTYPETYPE = "door3OPENDOORTYPETYPE";
inline constexpr const char* door3HOLDINTERVAL = "door3HOLDINTERVAL";
inline constexpr const char* door3CLOSETIMEOUT = "door3CLOSETIMEOUT";
inline constexpr const char* door3ALWAYSOPENTIMEIDX = "door3ALWAYSOPENTIMEIDX";
inline constexpr const char* door3HOLIDAYTIMEIDX = "door3HOLIDAYTIMEIDX";
inline constexpr const char* door3OPENDOORMODE = "door3OPENDOORMODE";
inline constexpr const char* door3REPEATENTER = "door3REPEATENTER";

inline constexpr const char* door4ID = "door4ID";
inline constexpr const char* door4NAME = "door4NAME";
inline constexpr const char* door4ENABLE = "door4ENABLE";
inline constexpr const char* door4INTYPE = "door4INTYPE";
inline constexpr const char* door4OUTTYPE = "door4OUTTYPE";
inline constexpr const char* door4OPENDOORTYPETYPE = "door4OPENDOORTYPETYPE";
inline constexpr const char* door4HOLDINTERVAL = "door4HOLDINTERVAL";
inline constexpr const char* door4CLOSETIMEOUT = "door4CLOSETIMEOUT";
inline constexpr const char* door4ALWAYSOPENTIMEIDX = "door4ALWAYSOPENTIMEIDX";
inline constexpr const char* door4HOLIDAYTIMEIDX = "door4HOLIDAYTIMEIDX";
inline constexpr const char* door4OPENDOORMODE = "door4OPENDOORMODE";
inline constexpr const char* door4REPEATENTER = "door4REPEATENTER";

// The reader flags of every door ("1" = counts for attendance), doors in
// ascending door code.
inline constexpr const char* DOORISATTATTDANCE = "DOORISATTATTDANCE";
// Followed by the reader number from 1.
inline constexpr const char* READE_NAME = "READE_NAME";
// Followed by the door code: the door's role codes, each followed by ",".
inline constexpr const char* doorNAMEROLECODES = "doorNAMEROLECODES";

// Not map keys: what a failed statement's text holds when the server
// connection was lost.
inline constexpr const char* kServerGoneAway = "MySQL server has gone away QMYSQL";
// The client library usually goes on after these words, as in "Lost connection to MySQL server
// during query", so this is a text to search for inside an error message and not one to test for
// equality.
inline constexpr const char* kLostConnection = "Lost connection to MySQL server";

// The per-door keys by door index 0 to 3.
inline constexpr int kDoorKeyDoors = 4;
// The index is one less than the digit in the key: doorIDKeys[0] is "door1ID" and doorIDKeys[3] is
// "door4ID". A door number from 1 to 4 must be lowered by one first, since index 4 would read past
// the end.
inline constexpr const char* doorIDKeys[kDoorKeyDoors] = {door1ID, door2ID, door3ID, door4ID};
// The size comes from kDoorKeyDoors and not from the list. Raising that number without adding
// names would leave null pointers at the end of each table; lowering it would not compile.
inline constexpr const char* doorNAMEKeys[kDoorKeyDoors] = {door1NAME, door2NAME, door3NAME, door4NAME};
inline constexpr const char* doorENABLEKeys[kDoorKeyDoors] = {door1ENABLE, door2ENABLE, door3ENABLE, door4ENABLE};
inline constexpr const char* doorINTYPEKeys[kDoorKeyDoors] = {door1INTYPE, door2INTYPE, door3INTYPE, door4INTYPE};
inline constexpr const char* doorOUTTYPEKeys[kDoorKeyDoors] = {door1OUTTYPE, door2OUTTYPE, door3OUTTYPE,
                                                              door4OUTTYPE};
inline constexpr const char* doorOPENDOORTYPETYPEKeys[kDoorKeyDoors] = {
    door1OPENDOORTYPETYPE, door2OPENDOORTYPETYPE, door3OPENDOORTYPETYPE, door4OPENDOORTYPETYPE};
inline constexpr const char* doorHOLDINTERVALKeys[kDoorKeyDoors] = {door1HOLDINTERVAL, door2HOLDINTERVAL,
                                                                   door3HOLDINTERVAL, door4HOLDINTERVAL};
inline constexpr const char* doorCLOSETIMEOUTKeys[kDoorKeyDoors] = {door1CLOSETIMEOUT, door2CLOSETIMEOUT,
                                                                   door3CLOSETIMEOUT, door4CLOSETIMEOUT};
// The same index means the same door in every table: entry 1 here and entry 1 of the next table
// both belong to door 2.
inline constexpr const char* doorALWAYSOPENTIMEIDXKeys[kDoorKeyDoors] = {
    door1ALWAYSOPENTIMEIDX, door2ALWAYSOPENTIMEIDX, door3ALWAYSOPENTIMEIDX, door4ALWAYSOPENTIMEIDX};
inline constexpr const char* doorHOLIDAYTIMEIDXKeys[kDoorKeyDoors] = {door1HOLIDAYTIMEIDX, door2HOLIDAYTIMEIDX,
                                                                     door3HOLIDAYTIMEIDX, door4HOLIDAYTIMEIDX};
inline constexpr const char* doorOPENDOORMODEKeys[kDoorKeyDoors] = {door1OPENDOORMODE, door2OPENDOORMODE,
                                                                   door3OPENDOORMODE, door4OPENDOORMODE};
// The compiler does not check the order of the names. Two of them swapped would still build, and
// would exchange the settings of two doors.
inline constexpr const char* doorREPEATENTERKeys[kDoorKeyDoors] = {door1REPEATENTER, door2REPEATENTER,
                                                                  door3REPEATENTER, door4REPEATENTER};

}  // namespace DeviceMapKeys
