#pragma once

// Persons, access rights, areas, role rights and attendance. Plain value types;
// a field that holds a database column bears the column's name as the SQL spells it.

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>

// Card types of STAFF, ACCESSRIGHT and ACCESS_CARDEVENT.
enum CARD_TYPE_VALUE {
    CARD_TYPE_GENERAL = 0,
    CARD_TYPE_VIP = 1,
    CARD_TYPE_VISITOR = 2,
    CARD_TYPE_PATROL = 3,
    CARD_TYPE_BLACKLIST = 4,
    CARD_TYPE_DURESS = 5,
    CARD_TYPE_MASTER = 255,
};

// The language key of a card type's name; unknown values show as a general card.
const char* CardTypeLanguageKey(int nCardType);

struct STAFF
{
    QString OWNER_CODE;
    QString OWNER_Name;
    int OWNER_SEX = 0;
    QString OWNER_TEL;
    QString OWNER_EMAIL;
    int CERTIFICATE_TYPE = 0;
    QString IDENTITY_CARD;
    QString NATION;
    QString NATIVE_PLACE;
    QString SOCIAL_SAFE_ID;
    QDate OWNER_BIRTHDAY;
    QString COMPANY;
    int MARRIAGESTATUS = 0;
    QString POSITION;
    int POLITY_DEGREE = 0;
    int EDUCATIONAL = 0;
    QString OWNER_LEVEL;
    int TYPE = 0;
    QDate JOB_DATE;
    QDate LEAVE_OFFICE_DATE;
    QDate START_DATE;            // first day of card validity
    QDate END_DATE;              // last day of card validity
    QString OWNER_ADDRESS;
    QString OWNER_PIC;
    QString DEPT_ID;
    QString DEPT_FULL_NAME;
    QString CARD_NUMBER;
    QString strSpare;            // carried along, never read
    int CARD_TYPE = 0;
    QString PASSWORD;
    QString SUPERPASSWORD;
    int USE_NUMBER = 0;
    int ORVOSTATUS = 0;
    int OWNER_ACCESS_RIGHT_STATE = 0;  // 1 holds rights, 2 none
    QString MEMO;
    int ATTSTATUS = 0;           // 0 = swipes count for attendance
    QString FingerPrint1Property;
    QString FingerPrint1Data;
    QString FingerPrint2Property;
    QString FingerPrint2Data;
    QString FingerPrint3Property;
    QString FingerPrint3Data;
    bool bSpare = false;         // carried along, never read
    int FirstEnter = 0;
    QString RIGHT_DOOR_NAMES;
    QString DOOR_RIGHT_DOOR;     // committed device-right summary
    QString ROLE_CODE;
    QString ROLE_TIME_ID;
    QString ROLE_RIGHT_TEXT;
    // The version of the stored person, as read (ROW_VERSION,
    // row_versions.cpp); 0 for a record not read from the database.
    qint64 nRowVersion = 0;
};

// One person's right on one controller (doors as a mask: door 0 = 8 ... door 3 = 1),
// or a person's role right, where DEVICE_CODE holds the role code.
struct ACCESSRIGHT
{
    ACCESSRIGHT();  // validity from now for twenty years

    int DEVICE_CODE = 0;
    int DOOR_CODE = 0;
    QString OWNER_CODE;
    QString TIME_TEMPLATE_ID;    // two hexadecimal digits per door, door 0 first; "FF" = no right
    QString CARD_NUMBER;
    QString OWNER_Name;
    short Oper_Type = 0;         // 0 written, 1 added, 2 changed, 3 deleted, 4 unchanged companion
    int CARD_STATUS = 0;
    int CARD_TYPE = 0;
    QString PASSWORD;
    int USE_NUMBER = 0;
    QDateTime START_DATE;
    QDateTime END_DATE;
    // The controller's record number of the written card: the card number read as
    // a hexadecimal number, which does not always fit 32 bits. -1 = not written.
    qint64 RecNumber = -1;
    QString FingerPrint1Property;
    QString FingerPrint1Data;
    QString FingerPrint2Property;
    QString FingerPrint2Data;
    QString FingerPrint3Property;
    QString FingerPrint3Data;
    int FirstEnter = 0;
    int ORVOSTATUS = 0;
    QString SUPERPASSWORD;
    QString ROLE_CODE;
    QString OLD_ROLE_CODE;
    int ROLE_TIME_TEMPLATE_ID = 0;
    short ROLE_Oper_Type = 0;
    qint64 ROLE_RecNumber = 0;
    int RIGHT_SOURCE = 0;        // 1 change table, 2 committed, 4 read back from a controller
    // Cards the person held before and holds no more ("11,22"; "" none), read
    // with the person: a download removes their records from the controller
    // while those still hold them.
    QString OLD_CARD_NUMBER;
    // Which sending of a change row this is (-1: none, a committed right). A
    // controller's answer names it, so that the answer to an earlier sending
    // of the row, arriving late, cannot mark the row as written once it has
    // been sent again.
    qint64 SEND_STAMP = -1;
};

struct AREA
{
    QString AREAR_ID;
    QString AREAR_TID;
    QString FATHER_AREAR_ID;
    QString FULL_NAME;
    QString AREAR_MEMO;
};

struct ROLE_RIGHT_INFO
{
    int ROLE_CODE = 0;
    QString OWNER_CODE;
    QString TIME_TEMPLATE_ID;
    QString ROLE_NAME;
    QString CARD_NUMBER;
    QString OWNER_Name;
    int TIME_TEMPLATE_NO = 0;
    short Oper_Type = 0;
};

struct ATTENDANCE_PARAMETER
{
    int LATENUMBERISLATE = 0;
    int LATENUMBERISAWAY = 0;
    int LATEAWAYQAUALDAY = 0;
    int LEAVENUMBERISEARLY = 0;
    int LEAVENUMBERISAWAY = 0;
    int LEAVEAWAYQAUALDAY = 0;
    int NUMBERISOVER = 0;
    int CARDEVENTNUMBER = 0;
    QString WORKTIME1;
    QString WORKTIME2;
    QString OFFWORKTIME1;
    QString OFFWORKTIME2;
    QString SATSUNATT;
};

struct ATTENDANCE_PERSON_RECORD
{
    QString PERSON_CODE;
    QString CARD_NUMBER;
    QString PERSON_NAME;
    QString OWNER_DEP;
    QString CHECK_DATE;          // "yyyy-MM-dd"
    int ATT_TYPE = 0;
    QString CHECKIN_TIME;
    int CHECKIN_RESULT = 0;
    int CHECKIN_LATETIME = 0;
    QString CHECKOUT_TIME;
    int CHECKOUT_RESULT = 0;
    int CHECKOUT_EARLYTIME = 0;
    int CHECKOUT_OVERTIME = 0;
    int AWAY_DAY = 0;
    int Check_DAY = 0;
    QDateTime OPERATE_TIME;
};

struct ATTENDANCE_STATISTICS
{
    int ATT_TYPE = 0;
    QString PERSON_CODE;
    QString CARD_NUMBER;
    QString PERSON_NAME;
    QString OWNER_DEP;
    int WORK_DAYS = 0;
    int AllLateTime = 0;
    int AllEarlyTime = 0;
    int AllAwayDays = 0;
    int AllOverTime = 0;
    int AllCounts = 0;
    int WEEKEND_OVERTIME = 0;
    int HOLIDAY_OVERTIME = 0;
};

Q_DECLARE_METATYPE(ACCESSRIGHT)
