// Every operation that writes more than one statement, failed at each of its
// statements in turn: as a deadlock's victim (the server rolled the
// transaction back), on a lost connection, as a plain refusal, or as a lock
// wait that timed out (the server undid that statement alone). Afterwards
// the tables it touches are exactly as before (it reported failure and said
// why) or exactly as after a run without a fault (it reported success and left
// no error), and a second run of the same operation succeeds.
//
// The fault switch of CDataBase counts the statements of a clean run first,
// so a new statement in an operation is covered without touching this file.
//
// Beside them, the window's operations that read what they write to a
// controller (everyReadOfAControllerOperationMayFail): each runs on a window
// started for the run, over an emulated controller that holds what the
// database granted before, with one of its statements failed from its first
// read on (which one, and how, drawn from the seed). It is told done only
// when the controller holds what the database holds and the tables are as
// after a clean run; told failed, it says why, and the controller and the
// tables are as before or as after a clean run.

#include "AttendanceBuild.h"
#include "CRoleManage.h"
#include "CheckSeeds.h"
#include "ClientHarness.h"
#include "ControllerGrants.h"
#include "EmulatorProcess.h"
#include "FaultNames.h"
#include "RightBatch.h"
#include "RightSyncWriter.h"
#include "RightsFixture.h"
#include "TableRows.h"
#include "TestDevices.h"

#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

using Fault = CDataBase::StatementFault;

// One operation of the table: the rows it starts from (plain SQL on the
// fixture's connection; %D and %R stand for this client's change tables) and
// the call, true when it reports success.
struct Operation
{
    QString strName;
    QStringList tables;
    QStringList setup;
    std::function<bool(CDataBase*)> run;
    // The operation ends with a read after its change is stored: a failure
    // there leaves the change whole, and the result says the read failed.
    bool bReadsAfter = false;
    // Tables the operation clears after its change is stored and handed on:
    // a failed clear leaves their rows to the next run, which clears them too.
    QStringList clearedAfter;
    // The operation runs on a thread of its own (the right writer's, a
    // job's): the fault is armed for the other threads, and the reason of a
    // failure is the one the thread reports (TestStatementFaults::m_strThreadError).
    bool bOtherThread = false;
    // With bReadsAfter, when the read also prepares what it reads (the bases a
    // download sends against): that read alone, as the next download makes
    // it. A read that failed may have left the change stored but unprepared.
    std::function<bool(CDataBase*)> readAgain;
    // The operation runs on this thread but says why it failed in a report
    // of its own, which the call keeps in TestStatementFaults::m_strThreadError
    // (a job of the worker loop run here).
    bool bReportsItsReason = false;
};

const QStringList kAllTables = {"ACM_DEV_CONTROL",         "ACM_DEV_DOOR",        "ACM_owner",
                                "ACM_OWNER_EXIT",          "ACM_OWNER_PIC",       "ACM_DEPT",
                                "ACM_AREAR",               "ACM_ACCESS_ROLE",     "ACM_ACCESS_ROLE_DOOR",
                                "ACM_ACCESS_ROLE_RIGHT",   "ACM_ACCESS_DEVICE_RIGHT", "ACM_ACCESS_RIGHT_REWRITE",
                                "ACM_ATTENDANCE_PERSON_RECORD", "ACM_RECORD", "ACM_ATTENDANCE_RECORD",
                                "ACM_RECORD_HANDOFF", "ACM_TIME_GROUP", "ACM_TIME", "ACM_HOLIDAY",
                                "ACM_SCHEDULE_DEVICE_SYNC", "ACM_COMBOCARD_GROUP", "ACM_COMBOCARD_PERSON",
                                "ACM_SYS_CHECKCARD_INFO", "ACM_OWNER_CARD", "ACM_CARD_REMOVAL",
                                "ACM_SCHEDULE_UPLOAD", "ACM_SCHEDULE_UPLOAD_SLOT", "ACM_RIGHT_DOWNLOAD",
                                "ACM_RIGHT_DOWNLOAD_CARD", "ACM_LMTQ_CHANGERECORD",
                                "ACM_LMTQ_CHANGERECORD_HISTORY", "%D", "%R", "%OD", "%OR"};

// The customer's change records of P1 (a new card, its rights moved to
// controller 2) and of a new person on both controllers, staged as the
// reload stages them.
const char* const kStagedChangeRecords =
    "INSERT INTO ACM_LMTQ_CHANGERECORD (PWID, USERID, CARDID, TOVANA_CARDID, USERNAME, START_TIME, END_TIME, "
    "USER_Type, DEV_IP) VALUES (1, 'P1', 'c101', 'C101', 'Ann B', '2026-01-01', '', 1, '127.0.0.3'), "
    "(2, 'P8', 'c108', 'C108', 'Eve', '', '2030-12-31', 1, '127.0.0.2, 127.0.0.3')";

// A swipe at door 1 of controller 1, second nSecond of a morning.
ACCESS_CARDEVENT Swipe(const QString& strCard, int nSecond, int nAttendance)
{
    ACCESS_CARDEVENT event;
    event.DEVICE_CODE = 1;
    event.CHANNEL_SEQ = 1;
    event.UNIT_SEQ = 1;
    event.CHANNEL_NAME = "Door 1-1";
    event.EVENT_STATUS = 1;
    event.OPEN_TYPE = 1;
    event.CARD_NUMBER = strCard;
    event.SWIPE_CODE = "P" + strCard;
    event.SWIPE_NAME = "Name " + strCard;
    event.ATTENDANCE_FLAG = nAttendance;
    event.SWIPE_TIME = QDateTime(QDate(2026, 3, 2), QTime(8, 0, nSecond));
    event.OPERATE_TIME = event.SWIPE_TIME;
    return event;
}

DEVICE_DOOR Door(int nDevice, int nDoor)
{
    DEVICE_DOOR door;
    door.DEVICE_CODE = nDevice;
    door.DOOR_CODE = nDoor;
    return door;
}

STAFF Person(const QString& strCode, const QString& strCard)
{
    STAFF staff;
    staff.OWNER_CODE = strCode;
    staff.OWNER_Name = "Name " + strCode;
    staff.DEPT_ID = "Head\\Sales";
    staff.DEPT_FULL_NAME = "Head\\Sales";
    staff.CARD_NUMBER = strCard;
    staff.CARD_TYPE = 1;
    staff.START_DATE = QDate(2026, 1, 1);
    staff.END_DATE = QDate(2036, 1, 1);
    return staff;
}

ACCESSRIGHT Edit(const QString& strOwner, int nDeviceOrRole, int nMask, const QString& strTemplate, short nOper,
                 int nSource)
{
    ACCESSRIGHT right = Right(strOwner, nDeviceOrRole, nMask, strTemplate, nOper);
    right.RIGHT_SOURCE = nSource;
    return right;
}

// The site every operation starts from: two controllers with four doors, two
// persons with rights, a role with doors and persons, a department and an
// area, pending changes of this client, and person-days.
const QStringList kSite = {
    "INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP, FULL_AREA_NAME, ENABLE) VALUES (1, '127.0.0.2', "
    "'Site\\\\Hall', 1), (2, '127.0.0.3', 'Site\\\\Hall', 1)",
    "INSERT INTO ACM_DEV_DOOR (DEVICE_CODE, DOOR_CODE, DOOR_NAME, DOOR_INDEX, ENABLE, AREANAME) VALUES "
    "(1, 0, 'Door 1-0', 0, 1, 'Site\\\\Hall'), (1, 1, 'Door 1-1', 1, 1, 'Site\\\\Hall'), "
    "(1, 2, 'Door 1-2', 2, 1, 'Site\\\\Hall'), (1, 3, 'Door 1-3', 3, 1, 'Site\\\\Hall'), "
    "(2, 0, 'Door 2-0', 0, 1, 'Site\\\\Hall'), (2, 1, 'Door 2-1', 1, 1, 'Site\\\\Hall'), "
    "(2, 2, 'Door 2-2', 2, 1, 'Site\\\\Hall'), (2, 3, 'Door 2-3', 3, 1, 'Site\\\\Hall')",
    "INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, CARD_TYPE, START_DATE, END_DATE, PASSWORD, STATUS, "
    "DEPT_FULL_NAME) VALUES ('P1', 'Ann', '1001', '0', '2026-01-01', '2030-12-31', '', 1, 'Head\\\\Sales'), "
    "('P2', 'Bob', '1002', '0', '2026-01-01', '2030-12-31', '', 1, 'Head\\\\Sales'), "
    "('P3', 'Cid', '1003', '0', '2026-01-01', '2030-12-31', '', 1, 'Head')",
    "INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) VALUES "
    "('P1', 5, '1', '01010101:1:15,02FFFFFF:2:1'), ('P2', 5, '1', 'FF01FFFF:1:2'), ('P3', 0, '', '')",
    "INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, "
    "RecNumber) VALUES ('P1', 15, 1, '01010101', 0, 10), ('P1', 1, 2, '02FFFFFF', 0, 10), "
    "('P2', 2, 1, 'FF01FFFF', 0, 11)",
    "INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (5, 'Staff')",
    "INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) VALUES (0, 1, 5, 0), "
    "(1, 1, 5, 0), (0, 2, 5, 0)",
    "INSERT INTO ACM_ACCESS_ROLE_RIGHT (OWNER_CODE, ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES "
    "('P1', 5, '1', 0, 10), ('P2', 5, '1', 0, 11)",
    "INSERT INTO ACM_DEPT (DEPT_ID, DEPT_NAME, FATHER_DEPT_ID, FULL_NAME, DEPT_MEMO) VALUES "
    "('Head', 'Head', 'Head', 'Head', ''), ('Sales', 'Head\\\\Sales', 'Head\\\\Sales', 'Head\\\\Sales', '')",
    "INSERT INTO %D (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES "
    "('P2', 3, 2, '0202FFFF', 1, -1), ('P3', 8, 1, 'FFFFFF01', 1, -1)",
    "INSERT INTO %R (OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES "
    "('P3', 5, -1, '1', 1, -1)",
    "INSERT INTO ACM_ATTENDANCE_PERSON_RECORD (PERSON_CODE, PERSON_NAME, OWNER_DEP, CHECK_DATE, ATT_TYPE) VALUES "
    "('P1', 'Ann', 'Head\\\\Sales', '2026-03-02', 1), ('P1', 'Ann', 'Head\\\\Sales', '2026-03-03', 2), "
    "('P2', 'Bob', 'Head\\\\Sales', '2026-03-02', 1)",
    // Time group 2 and holiday 2 stored, waiting for controller 1 (2 wrote them).
    "INSERT INTO ACM_TIME_GROUP (GROUP_NUMBNER, GROUP_NAME, REPEAT_TYPE, MEMO, Oper_Type) VALUES (1, 'Day', 3, '', 0), "
    "(2, 'Night', 3, '', 2), (3, '', 3, '', 0)",
    "INSERT INTO ACM_TIME (TIME_TEMP_ID, WEEEK_INDEX, TIME_START1, TIME_END1, TIME_START2, TIME_END2, TIME_START3, "
    "TIME_END3, TIME_START4, TIME_END4, TIME_Count) VALUES (2, '1', '20:00', '23:59', '00:00', '00:00', '00:00', "
    "'00:00', '00:00', '00:00', 1), (2, '2', '20:00', '23:59', '00:00', '00:00', '00:00', '00:00', '00:00', '00:00', 1)",
    "INSERT INTO ACM_HOLIDAY (HOLIDAY_NUMBNER, HOLIDAY_NAME, START_DATE, END_DATE, Oper_Type) VALUES "
    "(1, 'May day', '2026-05-01', '2026-05-01', 0), (2, 'Fair', '2026-06-01', '2026-06-03', 2), (3, '', '', '', 0)",
    "INSERT INTO ACM_SCHEDULE_DEVICE_SYNC (KIND, SLOT_NUMBER, DEVICE_CODE) VALUES (1, 2, 2), (2, 2, 2)",
};

// --- Operations that read what they write to a controller -----------------

// What of the emulated controller an operation writes, compared with what the
// database holds.
enum ControllerAspect
{
    kCards = 1,
    kSchedules = 2,
    kHolidays = 4,
    kDoorGroups = 8,
};

// Where the fault is armed: on the threads of the window's start-up read
// (the window started with it, and it disarmed once the read has ended), on
// the window's own thread, or on every other thread (jobs, the controllers'
// threads, the right writer), each from the operation's start to its end.
enum class FaultAt
{
    StartUp,
    Window,
    Elsewhere,
};

struct ControllerOperation
{
    QString strName;
    int nAspects = 0;
    // As after a clean run when told done; as before or as after a clean
    // run when told failed.
    QStringList tables;
    // Rows on top of the controller site (ControllerSite).
    QStringList setup;
    FaultAt at = FaultAt::Window;
    // The steps on the started window, each run to its end before the next.
    QList<std::function<void(OrvoClient&)>> steps;
    // Its fixed seeds (CheckSeeds): those that once failed, and those that
    // fail the reads it must not act without.
    QList<quint64> fixedSeeds;
};

// What a run of one leaves.
struct ControllerRun
{
    QString strFrame;   // the run itself went wrong (no window, no end)
    int nStatements = 0;
    QStringList told;   // what the operator was told (boxes, results of the hint but a success's)
    QStringList held;   // what the controller holds of the aspects
    QStringList granted;
    QStringList before;  // the tables as the operation found them
    QStringList tables;

    static ControllerRun Broken(const QString& strWhy)
    {
        ControllerRun run;
        run.strFrame = strWhy;
        return run;
    }
};

// The site of the controller operations: controller 1 (the emulator's, four
// doors), P1 (card 1001) holding role 5 and P2 (card 1002) door 1 by a right
// of its own, a multi-card group on door 2 switched off with P2 its member,
// time group 2 and holiday 2 waiting to be uploaded. The cached role lists
// of the doors say what the database says, unless an operation's setup
// changes the role's doors behind them. %IP, %PORT and %PWD stand for the
// emulated controller's.
const QStringList kControllerSite = {
    "INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP, DEVICE_PORT, DEVICE_LOGIN_USER, DEVICE_LOGIN_PWD, "
    "DEVICE_Type, ENABLE, FULL_AREA_NAME) VALUES (1, '%IP', %PORT, 'admin', '%PWD', 3, 1, 'Site')",
    "INSERT INTO ACM_DEV_DOOR (DEVICE_CODE, DOOR_CODE, DOOR_NAME, DOOR_INDEX, ENABLE, AREANAME, ROLE_IDS) VALUES "
    "(1, 0, 'Door 1-0', 0, 1, 'Site', '5'), (1, 1, 'Door 1-1', 1, 1, 'Site', ''), "
    "(1, 2, 'Door 1-2', 2, 1, 'Site', ''), (1, 3, 'Door 1-3', 3, 1, 'Site', '')",
    "INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, CARD_TYPE, START_DATE, END_DATE, PASSWORD, STATUS, "
    "DEPT_FULL_NAME) VALUES ('P1', 'Ann', '1001', '0', '2026-01-01', '2036-12-31', '', 1, ''), "
    "('P2', 'Bob', '1002', '0', '2026-01-01', '2036-12-31', '', 1, '')",
    "INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) VALUES "
    "('P1', 5, '1', ''), ('P2', 0, '', 'FF01FFFF:1:4')",
    "INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, "
    "RecNumber) VALUES ('P2', 4, 1, 'FF01FFFF', 0, 4098)",
    "INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (5, 'Staff')",
    "INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) VALUES (0, 1, 5, 0)",
    "INSERT INTO ACM_ACCESS_ROLE_RIGHT (OWNER_CODE, ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES "
    "('P1', 5, '1', 0, 4097)",
    "INSERT INTO ACM_COMBOCARD_GROUP (GROUP_ID, DOORNO, DEVICENO, ENABLE, VALIDPERSONCOUNT, GROUPCOUNT, "
    "VALIDGROUPCOUNT, SMALLGROUP1_VALIDPERSONCOUNT) VALUES ('2|1', 2, 1, 0, 1, 1, 1, 1)",
    "INSERT INTO ACM_COMBOCARD_PERSON (GROUP_ID, SMALLGROUPNO, CARDID, OPENTYPE) VALUES ('2|1', 1, '1002', 1)",
    "INSERT INTO ACM_TIME_GROUP (GROUP_NUMBNER, GROUP_NAME, REPEAT_TYPE, MEMO, Oper_Type) VALUES (1, '', 3, '', 0), "
    "(2, 'Night', 3, '', 2), (3, '', 3, '', 0)",
    "INSERT INTO ACM_TIME (TIME_TEMP_ID, WEEEK_INDEX, TIME_START1, TIME_END1, TIME_START2, TIME_END2, TIME_START3, "
    "TIME_END3, TIME_START4, TIME_END4, TIME_Count) VALUES (2, '1', '20:00', '23:59', '00:00', '00:00', '00:00', "
    "'00:00', '00:00', '00:00', 1), (2, '2', '20:00', '23:59', '00:00', '00:00', '00:00', '00:00', '00:00', '00:00', 1)",
    "INSERT INTO ACM_HOLIDAY (HOLIDAY_NUMBNER, HOLIDAY_NAME, START_DATE, END_DATE, Oper_Type) VALUES "
    "(1, '', '', '', 0), (2, 'Fair', '2026-06-01', '2026-06-03', 2), (3, '', '', '', 0)",
};

}  // namespace

class TestStatementFaults : public QObject
{
    Q_OBJECT

private:
    RightsFixture* m_fx = nullptr;
    CDataBase* m_pDb = nullptr;
    QTemporaryDir m_files;
    QString m_strPhoto;
    // The tables' rows, and their copy the restore starts from.
    std::unique_ptr<TableRows> m_pRows;
    // What an operation on a thread of its own reported as its reason.
    QString m_strThreadError;

    // Another client's change tables (%OD, %OR), beside this client's (%D, %R).
    QString m_strOtherDevice, m_strOtherRole;

    QString Table(const QString& strTable) const
    {
        if (strTable == "%D")
            return m_pDb->GetDeviceRightChangeTable();
        if (strTable == "%R")
            return m_pDb->GetRoleRightChangeTable();
        if (strTable == "%OD")
            return m_strOtherDevice;
        if (strTable == "%OR")
            return m_strOtherRole;
        return strTable;
    }
    QString Sql(QString strSql) const
    {
        for (const char* pTable : {"%OD", "%OR", "%D", "%R"})
            strSql.replace(pTable, "`" + Table(pTable) + "`");
        return strSql;
    }

    QString Copy(const QStringList& tables, bool bSave)
    {
        return bSave ? m_pRows->Save(tables) : m_pRows->Restore(tables);
    }
    QStringList Snapshot(const QStringList& tables, bool bStable) { return m_pRows->Rows(tables, bStable); }
    static QString Difference(const QStringList& expected, const QStringList& actual)
    {
        return TableRows::Difference(expected, actual);
    }

    // A change-record job run on this thread, as the worker loop runs it:
    // whether its result of nJob says success; its failure (or the rows it
    // set aside, when it stored none) becomes the reason.
    bool ChangeRecordJob(CDataBase* pDb, int nJob, const std::function<void()>& run)
    {
        int nResult = -1;
        QStringList texts;
        const QMetaObject::Connection results =
            connect(pDb, &CDataBase::SendFinshedResult, [&](int nType, int nOutcome, QString strText) {
                if (nType == nJob)
                    nResult = nOutcome;
                if (!strText.isEmpty())
                    texts << strText;
            });
        run();
        disconnect(results);
        m_strThreadError = texts.join('\n');
        return nResult == 1;
    }
    bool TakeInChangeRecords(CDataBase* pDb)
    {
        const bool bStored = ChangeRecordJob(pDb, 2, [pDb] { pDb->Task_LMTQReadChangePerson(); });
        // A clean run that stored rows leaves no reason; rows set aside beside
        // them are told through their own report.
        if (bStored)
            m_strThreadError.clear();
        return bStored;
    }

    QList<Operation> Operations()
    {
        QList<Operation> ops;
        const QString strPhoto = m_strPhoto;
        ops << Operation{"controller add", {"ACM_DEV_CONTROL", "ACM_DEV_DOOR"}, {}, [](CDataBase* pDb) {
                             return pDb->AddDevice(MakeDevice(9, 4));
                         }};
        // A controller found by the search: its number decided in the store.
        ops << Operation{"controller add under the next number", {"ACM_DEV_CONTROL", "ACM_DEV_DOOR"}, {},
                         [](CDataBase* pDb) {
                             DEVICE device = MakeDevice(0, 4);
                             return pDb->AddDeviceWithNextCode(&device, 1, [](DEVICE* pDevice) {
                                 for (DEVICE_DOOR& door : pDevice->doors)
                                     door.DEVICE_CODE = pDevice->DEVICE_CODE;
                             });
                         }};
        ops << Operation{"controller change", {"ACM_DEV_CONTROL", "ACM_DEV_DOOR"}, {}, [](CDataBase* pDb) {
                             DEVICE device = AtStoredVersion(MakeDevice(1, 2));
                             device.DEVICE_Memo = "Two doors now";
                             return pDb->ModifyDevice(device);
                         }};
        ops << Operation{"controller out of service", {"ACM_DEV_CONTROL", "ACM_DEV_DOOR"}, {}, [](CDataBase* pDb) {
                             return pDb->SetDeviceInService(1, 0, "Controller 1(1)");
                         }};
        ops << Operation{"door parameters", {"ACM_DEV_CONTROL", "ACM_DEV_DOOR"}, {}, [](CDataBase* pDb) {
                             DEVICE_DOOR door = Door(1, 1);
                             door.OPEN_MODE = 2;
                             door.LOCK_HOLD_DURATION = 4500;
                             door.CLOSE_TIMEOUT = 20;
                             door.OPEN_TIME_TEMP = "3";
                             door.HOLIDAY_TIME_TEMP = "255";
                             return pDb->ModifyDoorParameters(door);
                         }};
        ops << Operation{"door states and anti-passback", {"ACM_DEV_CONTROL", "ACM_DEV_DOOR"}, {}, [](CDataBase* pDb) {
                             return pDb->StoreDoorSettings(1, {{0, 2, 1}, {1, -1, 1}, {3, 1, -1}});
                         }};
        ops << Operation{"controller network", {"ACM_DEV_CONTROL", "ACM_DEV_DOOR"}, {}, [](CDataBase* pDb) {
                             DEVICE device = MakeDevice(1, 2);
                             device.DEVICE_IP = "127.0.0.90";
                             device.SUBNET_MASK = "255.255.0.0";
                             device.GATEWAY = "127.0.0.1";
                             device.DEVICE_LOGIN_PWD = "net-Pwd-4410";
                             return pDb->ModifyDeviceNetwork(AtStoredVersion(device), true, true);
                         }};
        ops << Operation{"controller delete",
                         {"ACM_DEV_CONTROL", "ACM_DEV_DOOR", "ACM_OWNER_EXIT", "ACM_ACCESS_DEVICE_RIGHT",
                          "ACM_ACCESS_ROLE_DOOR", "%D"},
                         {},
                         [](CDataBase* pDb) { return pDb->DeleteDevice("1"); }};
        ops << Operation{"role add", {"ACM_ACCESS_ROLE", "ACM_ACCESS_ROLE_DOOR", "ACM_DEV_DOOR"}, {}, [](CDataBase* pDb) {
                             ACCESS_ROLE role;
                             role.ROLE_CODE = 7;
                             role.ROLE_NAME = "Night";
                             role.doors = {Door(1, 2), Door(1, 3), Door(2, 1)};
                             return pDb->AddRole(role) == 1;
                         }};
        ops << Operation{"role doors",
                         {"ACM_ACCESS_ROLE", "ACM_ACCESS_ROLE_DOOR", "ACM_ACCESS_RIGHT_REWRITE"},
                         {},
                         [](CDataBase* pDb) {
                             ACCESS_ROLE role;
                             role.ROLE_CODE = 5;
                             role.ROLE_NAME = "Staff and more";
                             return pDb->ModifyRoleDoors(role, {Door(1, 2), Door(2, 2)}, {Door(1, 1)}) == 1;
                         }};
        ops << Operation{"role delete",
                         {"ACM_ACCESS_ROLE", "ACM_ACCESS_ROLE_DOOR", "ACM_ACCESS_ROLE_RIGHT", "ACM_OWNER_EXIT",
                          "ACM_DEV_DOOR"},
                         {"UPDATE ACM_DEV_DOOR SET ROLE_IDS = '5' WHERE DOOR_CODE = 0"},
                         [](CDataBase* pDb) { return pDb->DeleteRole("5") == 1; }};
        ops << Operation{"person add with photo",
                         {"ACM_owner", "ACM_OWNER_EXIT", "ACM_OWNER_PIC", "ACM_DEPT", "ACM_ACCESS_DEVICE_RIGHT",
                          "ACM_ACCESS_ROLE_RIGHT"},
                         // A leftover right under the code the new person takes.
                         {"INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, "
                          "Oper_Type, RecNumber) VALUES ('P9', 1, 2, '01FFFFFF', 0, 3)"},
                         [strPhoto](CDataBase* pDb) {
                             DEPARTMENT dept;
                             dept.DEPT_ID = "Night";
                             dept.DEPT_NAME = "Head\\Night";
                             dept.FATHER_DEPT_ID = "Head\\Night";
                             dept.FULL_NAME = "Head\\Night";
                             return pDb->AddStaff(Person("P9", "1009"), strPhoto, {dept});
                         }};
        ops << Operation{"person change with photo",
                         {"ACM_owner", "ACM_OWNER_EXIT", "ACM_OWNER_PIC", "ACM_ACCESS_DEVICE_RIGHT",
                          "ACM_ACCESS_ROLE_RIGHT", "%D", "%R"},
                         {},
                         [strPhoto](CDataBase* pDb) {
                             // A new code and a new card: rights and photo go along, and are queued again.
                             return pDb->ModifyStaff(Person("P7", "1007"), true, "P1", QString(), strPhoto);
                         }};
        // The person dialog's store of the person it read: its version
        // checked first, then as a change of code and card with photo.
        ops << Operation{"person change as the dialog read it",
                         {"ACM_owner", "ACM_OWNER_EXIT", "ACM_OWNER_PIC", "ACM_ACCESS_DEVICE_RIGHT",
                          "ACM_ACCESS_ROLE_RIGHT", "ACM_ACCESS_RIGHT_REWRITE", "%D", "%R"},
                         {},
                         [strPhoto](CDataBase* pDb) {
                             STAFF read;
                             if (pDb->ReadStoredStaff("P1", &read) != CDataBase::RowRead::Read)
                                 return false;
                             STAFF typed = Person("P7", "1007");
                             typed.nRowVersion = read.nRowVersion;
                             bool bOvertaken = false;
                             return pDb->ModifyReadStaff(typed, true, "P1", strPhoto, "Ann(P1)", &bOvertaken);
                         }};
        // What a switch, the batch edit or a new card sets, on the person as
        // stored now: a new card list (one card dropped), status, validity
        // and department, and its controllers marked for rewriting; and the
        // same only at the version a dialog read.
        StaffFields set;
        set.CARD_NUMBER = "1011,1012";
        set.ORVOSTATUS = 1;
        set.ATTSTATUS = 1;
        set.START_DATE = QDate(2027, 1, 1);
        set.END_DATE = QDate(2031, 1, 1);
        set.DEPT_FULL_NAME = "Head\\Night";
        const QStringList setTables = {"ACM_owner", "ACM_OWNER_CARD", "ACM_ACCESS_RIGHT_REWRITE", "%D"};
        // A row of P1 sent and not answered: it loses its base.
        const QStringList sentOfP1 = {
            "INSERT INTO %D (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber, SyncOK) "
            "VALUES ('P1', 4, 2, 'FF01FFFF', 2, 10, 1)"};
        ops << Operation{"person fields on the person as stored", setTables, sentOfP1, [set](CDataBase* pDb) {
                             bool bRewrite = false;
                             return pDb->StoreStaffFields("P1", set, &bRewrite) && bRewrite;
                         }};
        ops << Operation{"person fields at the version read", setTables, sentOfP1, [set](CDataBase* pDb) {
                             STAFF read;
                             bool bOvertaken = false;
                             return pDb->ReadStoredStaff("P1", &read) == CDataBase::RowRead::Read
                                    && pDb->StoreReadStaffFields("P1", read.nRowVersion, "Ann(P1)", set,
                                                                 &bOvertaken);
                         }};
        // A batch of device and role rows, one person after the other; with
        // bPrepare, the download of changes prepared in the same transaction.
        const auto batch = [](QStringList persons, ACCESSRIGHT device, ACCESSRIGHT role, bool bPrepare = false) {
            return [=](CDataBase* pDb) {
                std::vector<CDataBase::BatchRows> rows;
                for (const QString& strPerson : persons) {
                    CDataBase::BatchRows row;
                    row.strPerson = strPerson;
                    row.deviceRows.push_back(device);
                    row.roleRows.push_back(role);
                    rows.push_back(row);
                }
                QStringList refused;
                return pDb->StoreRightBatch(rows, {}, &refused, bPrepare) == CDataBase::BatchOutcome::Stored;
            };
        };
        // A person's delete takes its pending rows and marks along, and
        // queues its cards for removal where they may be.
        const QStringList pendingOfP1 = {
            "INSERT INTO ACM_OWNER_PIC (OWNER_CODE, PIC_FORMAT) VALUES ('P1', 'PNG')",
            "INSERT INTO %D (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES "
            "('P1', 4, 1, 'FF01FFFF', 2, 10)",
            "INSERT INTO ACM_ACCESS_RIGHT_REWRITE (OWNER_CODE, DEVICE_CODE) VALUES ('P1', 2), ('P2', 2)",
            "UPDATE ACM_owner SET OLD_CARD_NUMBER = '0999' WHERE OWNER_CODE = 'P1'"};
        const QStringList deletedTables = {"ACM_owner", "ACM_OWNER_EXIT", "ACM_OWNER_PIC", "ACM_ACCESS_DEVICE_RIGHT",
                                           "ACM_ACCESS_ROLE_RIGHT", "ACM_ACCESS_RIGHT_REWRITE", "ACM_OWNER_CARD",
                                           "ACM_CARD_REMOVAL", "%D", "%R"};
        ops << Operation{"person delete", deletedTables, pendingOfP1,
                         [](CDataBase* pDb) { return pDb->DeleteStaff("P1"); }};
        ops << Operation{"right read back", {"ACM_ACCESS_DEVICE_RIGHT", "ACM_OWNER_EXIT", "ACM_owner"}, {},
                         [](CDataBase* pDb) { return pDb->SaveDeviceRight(Right("P3", 2, 6, "FF0303FF", 0), 1) == 1; }};
        ops << Operation{"cards drawn back",
                         {"ACM_owner", "ACM_OWNER_EXIT", "ACM_ACCESS_DEVICE_RIGHT", "ACM_ACCESS_ROLE_RIGHT",
                          "ACM_ACCESS_RIGHT_REWRITE", "%D", "%R"},
                         // A leftover right under a code a card's new person takes.
                         {"INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, "
                          "Oper_Type, RecNumber) VALUES ('00001009', 1, 2, '01FFFFFF', 0, 3)"},
                         [](CDataBase* pDb) {
                             // Two cards nobody held, Ann's card data changed on controller 1,
                             // Ann's door mask on 2 replaced and Cid's first right.
                             CDataBase::DrawnCardBatch batch;
                             for (const QString& strCard : {"00001008", "00001009"}) {
                                 STAFF made = Person(strCard, strCard);
                                 made.DEPT_ID = made.DEPT_FULL_NAME = QString();
                                 batch.newPersons.push_back(made);
                                 batch.rights.push_back(Right(strCard, 1, 3, "00000000", 0));
                             }
                             StaffFields ann;
                             ann.CARD_TYPE = 2;
                             ann.PASSWORD = "1234";
                             ann.emptyFingerprints[1] = QString(512, 'A');
                             ann.OWNER_ACCESS_RIGHT_STATE = 1;
                             batch.changedPersons.push_back({"P1", ann, "1", "1001"});
                             batch.rights.push_back(Right("P1", 2, 6, "02FFFFFF", 0));
                             batch.rights.push_back(Right("P3", 1, 8, "FFFFFF01", 0));
                             return pDb->StoreDrawnCards(batch);
                         }};
        // Removals another client's revoke of P2 left (one sent and not
        // answered, one confirmed, the role's): edits of the same rights made
        // since turn them into companions, together with the edits or not.
        const QStringList revokedElsewhere = {
            "INSERT INTO %OD (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber, SyncOK, "
            "BASE_RIGHT, SEND_STAMP, BY_REVOKE) VALUES ('P2', 2, 1, 'FF01FFFF', 3, 11, 0, NULL, 7, 1), "
            "('P2', 3, 2, '0202FFFF', 3, -1, 1, '', 8, 1)",
            "INSERT INTO %OR (OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber, BY_REVOKE) "
            "VALUES ('P2', 5, -1, '1', 3, 11, 1)"};
        ops << Operation{"right edits after another client's revoke", {"%D", "%R", "%OD", "%OR"}, revokedElsewhere,
                         [](CDataBase* pDb) {
                             return pDb->SaveRightChanges({{Edit("P2", 2, 7, "020202FF", 2, 1), 0},
                                                           {Edit("P2", 1, 4, "FF02FFFF", 2, 2), 0},
                                                           {Edit("P2", 5, 0, "2", 2, 2), 1}});
                         }};
        ops << Operation{"batch grant after another client's revoke", {"%D", "%R", "%OD", "%OR"}, revokedElsewhere,
                         batch({"P1", "P2"}, Right("", 2, 12, "FFFF0101", 1), Right("", 5, 0, "2", 2))};
        ops << Operation{"batch grant", {"%D", "%R"}, {},
                         batch({"P1", "P2", "P3"}, Right("", 2, 12, "FFFF0101", 1), Right("", 5, 0, "2", 2))};
        ops << Operation{"batch grant, its download prepared", {"%D", "%R"}, {},
                         batch({"P1", "P2", "P3"}, Right("", 2, 12, "FFFF0101", 1), Right("", 5, 0, "2", 2), true)};
        ops << Operation{"batch revoke", {"%D", "%R"}, {},
                         batch({"P1", "P2"}, Right("", 1, 0, "FFFFFFFF", 3), Right("", 5, 0, "1", 3))};
        ops << Operation{"door right copy", {"%D", "%R"}, {},
                         [](CDataBase* pDb) { return pDb->CopyDoorRight(1, 0, 2, 2); }};
        ops << Operation{"person right copy", {"%D", "%R"}, {"DELETE FROM %D WHERE OWNER_CODE = 'P2'"},
                         [](CDataBase* pDb) { return pDb->CopyStaffRight("P1", "P2", 5, 0); }};
        // Onto the target's pending rows, which the copy builds on.
        ops << Operation{"person right copy onto pending rows", {"%D", "%R"},
                         {"INSERT INTO %R (OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) "
                          "VALUES ('P2', 6, 5, '1', 2, 11)"},
                         [](CDataBase* pDb) { return pDb->CopyStaffRight("P1", "P2", 5, 6); }};
        ops << Operation{"download read", {"%D", "%R"}, {},
                         [](CDataBase* pDb) {
                             // Reading the pending rows for the controllers first prepares them (the
                             // companion rows, the bases they are sent against), a change of its own that
                             // the next read makes again.
                             std::vector<ACCESSRIGHT> rights;
                             return pDb->GetDeviceRightList(&rights, QString(), -1, -1, true, QString(), QString());
                         },
                         true};
        ops << Operation{"right confirmations", {"%D", "%R", "ACM_CARD_REMOVAL"},
                         {"UPDATE %D SET BASE_RIGHT = ''", "UPDATE %R SET BASE_RIGHT = ''",
                          "INSERT INTO ACM_CARD_REMOVAL (DEVICE_CODE, CARD_NUMBER, OWNER_CODE, SEND_STAMP) VALUES "
                          "(1, '1009', 'P9', 77), (1, '1010', 'P9', 78)"},
                         [](CDataBase* pDb) {
                             // The removal queue's entry, of no person, answers too.
                             return pDb->SetRightsSyncOK({{2, "P2", 21}, {1, "P3", 22}, {1, "P1", -1}, {1, "", -1, 77}});
                         }};
        ops << Operation{"commit",
                         {"ACM_ACCESS_DEVICE_RIGHT", "ACM_ACCESS_ROLE_RIGHT", "ACM_OWNER_EXIT", "ACM_ACCESS_ROLE_DOOR",
                          "ACM_ACCESS_RIGHT_REWRITE", "ACM_DEV_CONTROL", "%D", "%R"},
                         {"UPDATE %D SET SyncOK = 1, BASE_RIGHT = ''", "UPDATE %R SET SyncOK = 1, BASE_RIGHT = ''"},
                         [](CDataBase* pDb) { return pDb->CommitRightChanges({}) == 1; }};
        // The end of a full download that a commit overtook: its count and
        // the marks of whom it wrote and whom the controller grants.
        // It queues the card it wrote for a person deleted meanwhile.
        ops << Operation{"full download end", {"ACM_DEV_CONTROL", "ACM_ACCESS_RIGHT_REWRITE", "ACM_CARD_REMOVAL"},
                         {"UPDATE ACM_DEV_CONTROL SET RIGHT_COMMITS = RIGHT_COMMITS + 1"},
                         [](CDataBase* pDb) {
                             return pDb->NoteFullRightWrite(1, 0, {"P1", "P2", "P3", "P9"},
                                                            {{"P1", "1001"}, {"P9", "1009"}});
                         }};
        // One person's role saved from the person's right dialog: the
        // person and the role each checked, and locked, before the row.
        ops << Operation{"person role save", {"%D", "%R"}, {},
                         [](CDataBase* pDb) { return pDb->SaveRightChange(Edit("P2", 5, 0, "1", 1, 0), 1); }};
        // Every download notes what it is about to write before its cards go
        // out (the controller's downloads whose client is gone closed first:
        // here a full one that wrote P1, who still holds the card, and P9,
        // who is gone, overtaken by a commit), and checks it at its end.
        const QStringList downloadTables = {"ACM_DEV_CONTROL", "ACM_ACCESS_RIGHT_REWRITE", "ACM_CARD_REMOVAL",
                                            "ACM_RIGHT_DOWNLOAD", "ACM_RIGHT_DOWNLOAD_CARD"};
        const QStringList goneDownload = {
            "UPDATE ACM_DEV_CONTROL SET RIGHT_COMMITS = 1, RIGHT_FULL_WRITES = 3 WHERE DEVICE_CODE = 1",
            "INSERT INTO ACM_RIGHT_DOWNLOAD (DOWNLOAD_ID, DEVICE_CODE, FULL_WRITE, COMMITS_BASE, CLIENT_LOCK, STARTED) "
            "VALUES (5, 1, 1, 0, 'orvo-rights-gone', NOW(6)), (6, 2, 0, -1, 'orvo-rights-gone', NOW(6))",
            "INSERT INTO ACM_RIGHT_DOWNLOAD_CARD (DOWNLOAD_ID, OWNER_CODE, CARD_NUMBER) VALUES (5, 'P1', '1001'), "
            "(5, 'P9', '1009,1010'), (5, 'P3', ''), (6, 'P8', '1008')"};
        ops << Operation{"right download begun", downloadTables, goneDownload, [](CDataBase* pDb) {
                             RightDownloadNote note;
                             note.nDeviceCode = 1;
                             note.bFull = true;
                             note.nCommitsBase = 1;
                             note.writtenOwners = {"P1", "P2", "P3"};
                             note.writtenCards = {{"P1", "1001"}, {"P2", "1002"}};
                             return pDb->BeginRightDownload(&note) && note.nDownloadId > 0;
                         }};
        ops << Operation{"right download ended", downloadTables,
                         {"UPDATE ACM_DEV_CONTROL SET RIGHT_COMMITS = 1, RIGHT_FULL_WRITES = 1 WHERE DEVICE_CODE = 1",
                          "INSERT INTO ACM_RIGHT_DOWNLOAD (DOWNLOAD_ID, DEVICE_CODE, FULL_WRITE, COMMITS_BASE, "
                          "CLIENT_LOCK, STARTED) VALUES (7, 1, 1, 0, 'orvo-rights-here', NOW(6))",
                          "INSERT INTO ACM_RIGHT_DOWNLOAD_CARD (DOWNLOAD_ID, OWNER_CODE, CARD_NUMBER) VALUES "
                          "(7, 'P1', '1001'), (7, 'P9', '1009'), (7, 'P3', '')"},
                         [](CDataBase* pDb) {
                             RightDownloadNote note;
                             note.nDownloadId = 7;
                             note.nDeviceCode = 1;
                             note.bFull = true;
                             note.nCommitsBase = 0;
                             note.writtenOwners = {"P1", "P9", "P3"};
                             note.writtenCards = {{"P1", "1001"}, {"P9", "1009"}};
                             return pDb->EndRightDownload(note);
                         }};
        // At a client's start: every controller's downloads whose client is gone.
        ops << Operation{"abandoned downloads closed", downloadTables, goneDownload,
                         [](CDataBase* pDb) { return pDb->CloseAbandonedRightDownloads(); }};
        ops << Operation{"right import row", {"%D", "%R"}, {}, [](CDataBase* pDb) {
                             // An edit of a pending row, a new row and a role, as one row of a file.
                             return pDb->SaveRightChanges({{Edit("P2", 2, 7, "020202FF", 1, 1), 0},
                                                           {Edit("P2", 1, 2, "FF01FFFF", 2, 2), 0},
                                                           {Edit("P2", 5, 0, "1", 1, 0), 1}});
                         }};
        ops << Operation{"department tree save", {"ACM_DEPT", "ACM_owner"}, {}, [](CDataBase* pDb) {
                             return pDb->RunInTransaction([pDb] {
                                 DEPARTMENT dept;
                                 dept.DEPT_ID = "Yard";
                                 dept.DEPT_NAME = "Head\\Yard";
                                 dept.FATHER_DEPT_ID = "Head\\Yard";
                                 dept.FULL_NAME = "Head\\Yard";
                                 return pDb->DeleteDepartment("Head")
                                        && pDb->ModifyDepartment("Sales", "Sales", "Head\\Trade", "Head\\Sales",
                                                                 QString(), "Head\\Sales")
                                        && pDb->AddDepartment(dept);
                             });
                         }};
        ops << Operation{"area tree save", {"ACM_AREAR", "ACM_DEV_CONTROL", "ACM_DEV_DOOR"},
                         {"INSERT INTO ACM_AREAR (AREAR_ID, AREAR_TID, FATHER_AREAR_ID, FULL_NAME, AREAR_MEMO) VALUES "
                          "('Site', 'Site', 'Site', 'Site', ''), ('Hall', 'Site\\\\Hall', 'Site\\\\Hall', "
                          "'Site\\\\Hall', '')"},
                         [](CDataBase* pDb) {
                             return pDb->RunInTransaction([pDb] {
                                 return pDb->ModifyArea("Hall", "Site\\Hall", "Site\\Lobby", "Site\\Hall", QString(),
                                                        "Site\\Hall")
                                        && pDb->DeleteArea("Site");
                             });
                         }};
        // The small forms' stores over what they read: the role editor's
        // (its name compared), a role's delete (its doors withdrawn as the
        // database holds them, given back when its download failed, the
        // role deleted with a door given to it meanwhile), and the tree
        // saves with each node they rename or delete compared first.
        ops << Operation{"role doors over the name read",
                         {"ACM_ACCESS_ROLE", "ACM_ACCESS_ROLE_DOOR", "ACM_ACCESS_RIGHT_REWRITE"},
                         {},
                         [](CDataBase* pDb) {
                             ACCESS_ROLE role;
                             role.ROLE_CODE = 5;
                             role.ROLE_NAME = "Staff and more";
                             const QString strRead = "Staff";
                             bool bOvertaken = false;
                             return pDb->ModifyRoleDoors(role, {Door(1, 2)}, {Door(1, 1)}, &strRead, &bOvertaken) == 1;
                         }};
        ops << Operation{"role withdrawal",
                         {"ACM_ACCESS_ROLE_DOOR", "ACM_ACCESS_RIGHT_REWRITE"},
                         {"UPDATE ACM_ACCESS_ROLE_DOOR SET Oper_Type = 3 WHERE DEVICE_CODE = 2"},
                         [](CDataBase* pDb) {
                             ACCESS_ROLE listed;
                             listed.ROLE_CODE = 5;
                             listed.ROLE_NAME = "Staff";
                             std::vector<DEVICE_DOOR> doors, marked;
                             bool bGone = false;
                             return pDb->WithdrawRoleDoors(listed, &doors, &marked, &bGone) == 1;
                         }};
        ops << Operation{"role doors given back",
                         {"ACM_ACCESS_ROLE_DOOR", "ACM_ACCESS_RIGHT_REWRITE"},
                         {"UPDATE ACM_ACCESS_ROLE_DOOR SET Oper_Type = 3"},
                         [](CDataBase* pDb) { return pDb->AddRoleDoorsBack(5, {Door(1, 0), Door(2, 0)}) == 1; }};
        ops << Operation{"role delete with a door given meanwhile",
                         {"ACM_ACCESS_ROLE", "ACM_ACCESS_ROLE_DOOR", "ACM_ACCESS_ROLE_RIGHT", "ACM_OWNER_EXIT",
                          "ACM_DEV_DOOR", "ACM_ACCESS_RIGHT_REWRITE", "%R"},
                         {"UPDATE ACM_ACCESS_ROLE_DOOR SET Oper_Type = 3",
                          "INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) VALUES "
                          "(3, 2, 5, 1)"},
                         [](CDataBase* pDb) {
                             std::vector<DEVICE_DOOR> left;
                             return pDb->DeleteRole("5", &left) == 1 && left.size() == 1;
                         }};
        ops << Operation{"department tree save over the nodes read", {"ACM_DEPT", "ACM_owner"}, {}, [](CDataBase* pDb) {
                             return pDb->RunInTransaction([pDb] {
                                 bool bOvertaken = false;
                                 return pDb->HoldsDepartment({"Head", "Head", "Head", "Head", ""}, &bOvertaken)
                                        && pDb->HoldsDepartment(
                                            {"Sales", "Head\\Sales", "Head\\Sales", "Head\\Sales", ""}, &bOvertaken)
                                        && pDb->DeleteDepartment("Head")
                                        && pDb->ModifyDepartment("Sales", "Sales", "Head\\Trade", "Head\\Sales",
                                                                 QString(), "Head\\Sales");
                             });
                         }};
        ops << Operation{"area tree save over the nodes read", {"ACM_AREAR", "ACM_DEV_CONTROL", "ACM_DEV_DOOR"},
                         {"INSERT INTO ACM_AREAR (AREAR_ID, AREAR_TID, FATHER_AREAR_ID, FULL_NAME, AREAR_MEMO) VALUES "
                          "('Site', 'Site', 'Site', 'Site', ''), ('Hall', 'Site\\\\Hall', 'Site\\\\Hall', "
                          "'Site\\\\Hall', '')"},
                         [](CDataBase* pDb) {
                             return pDb->RunInTransaction([pDb] {
                                 bool bOvertaken = false;
                                 return pDb->HoldsArea({"Hall", "Site\\Hall", "Site\\Hall", "Site\\Hall", ""},
                                                       &bOvertaken)
                                        && pDb->HoldsArea({"Site", "Site", "Site", "Site", ""}, &bOvertaken)
                                        && pDb->ModifyArea("Hall", "Site\\Hall", "Site\\Lobby", "Site\\Hall",
                                                           QString(), "Site\\Hall")
                                        && pDb->DeleteArea("Site");
                             });
                         }};
        // A row of the controller import: the areas its doors name that are
        // new, and the controller with its doors, in the row's transaction.
        ops << Operation{"controller import row", {"ACM_AREAR", "ACM_DEV_CONTROL", "ACM_DEV_DOOR"}, {},
                         [](CDataBase* pDb) {
                             return pDb->RunInTransaction([pDb] {
                                 AREA site{"Yard", "Yard", "Yard", "Yard", QString()};
                                 AREA gate{"Gate", "Yard\\Gate", "Yard\\Gate", "Yard\\Gate", QString()};
                                 DEVICE device = MakeDevice(9, 2, "Yard\\Gate");
                                 return pDb->AddArea(site) && pDb->AddArea(gate) && pDb->AddDevice(device);
                             });
                         }};
        // The first start on an older release's database: its one-row-per-door
        // rights become this release's rows and summaries, all of them or none.
        ops << Operation{"older rights converted", {"ACM_ACCESS_DEVICE_RIGHT", "ACM_OWNER_EXIT"},
                         {"DELETE FROM ACM_ACCESS_DEVICE_RIGHT", "DELETE FROM ACM_ACCESS_ROLE_RIGHT",
                          "DROP TABLE IF EXISTS acm_access_right",
                          "CREATE TABLE acm_access_right (ID int NOT NULL AUTO_INCREMENT PRIMARY KEY, OWNER_CODE "
                          "varchar(50), DEVICE_CODE int, DOOR_CODE int, TIME_TEMPLATE_ID varchar(10), Oper_Type "
                          "varchar(2), RecNumber varchar(20))",
                          "INSERT INTO acm_access_right (OWNER_CODE, DEVICE_CODE, DOOR_CODE, TIME_TEMPLATE_ID, "
                          "Oper_Type, RecNumber) VALUES ('P1', 1, 2, '10', '0', '300'), ('P1', 1, 0, '1', '2', '301'), "
                          "('P1', 2, 1, '255', '0', '302'), ('P2', 1, 3, '4', '0', '303')"},
                         [](CDataBase* pDb) { return pDb->MigrateLegacyRights() == 1; }};
        // Reports of written slots as the window stores them after an upload:
        // time group 2 is then written by both controllers, 3 by one of them
        // (it stays pending), holiday 4 by both.
        ops << Operation{"time-group and holiday reports",
                         {"ACM_TIME_GROUP", "ACM_HOLIDAY", "ACM_SCHEDULE_DEVICE_SYNC"},
                         {"UPDATE ACM_TIME_GROUP SET GROUP_NAME = 'Late', Oper_Type = 1 WHERE GROUP_NUMBNER = 3",
                          "INSERT INTO ACM_HOLIDAY (HOLIDAY_NUMBNER, HOLIDAY_NAME, START_DATE, END_DATE, Oper_Type) "
                          "VALUES (4, 'Fair', '2026-05-01', '2026-05-02', 1)"},
                         [](CDataBase* pDb) {
                             return pDb->SetSchedulesSyncOK(
                                 {{false, 2, 1}, {false, 3, 1}, {true, 4, 1}, {true, 4, 2}, {false, 2, 1}});
                         }};
        ops << Operation{"attendance per person", {"ACM_ATTENDANCE_PERSON_RECORD"}, {}, [](CDataBase* pDb) {
                             RECORD_QUERY_CONDITION week;
                             week.strStartTime = "2026-03-02 00:00:00";
                             week.strEndTime = "2026-03-08 23:59:59";
                             std::vector<ATTENDANCE_PERSON_RECORD> days;
                             for (int nDay = 2; nDay <= 4; ++nDay) {
                                 ATTENDANCE_PERSON_RECORD day;
                                 day.PERSON_CODE = "P1";
                                 day.PERSON_NAME = "Ann";
                                 day.OWNER_DEP = "Head\\\\Sales";
                                 day.CHECK_DATE = QString("2026-03-0%1").arg(nDay);
                                 day.ATT_TYPE = nDay - 1;
                                 days.push_back(day);
                             }
                             return pDb->ReplaceAttendancePersonDays(week, {"P1"}, &days);
                         }};
        // Door records with their attendance copies, one of them drawn again,
        // and the new ones kept for the customer's hand-off (the checker's
        // client hands card events on to an Oracle table it cannot reach:
        // they wait in the spool) until the spool has synced them; the next
        // store's transaction clears the rows of the batches synced by then.
        ops << Operation{"door records handed on",
                         {"ACM_RECORD", "ACM_ATTENDANCE_RECORD", "ACM_RECORD_HANDOFF"},
                         {"INSERT INTO ACM_RECORD (DEVICE_CODE, UNIT_SEQ, CHANNEL_SEQ, CHANNEL_NAME, CARD_NUMBER, "
                          "SWIPE_CODE, SWIPE_TIME, OPEN_TYPE, OPEN_RESULT) VALUES (1, 1, 1, 'Door 1-1', '2002', "
                          "'P2002', '2026-03-02 08:00:02', 1, 0)"},
                         [](CDataBase* pDb) {
                             return pDb->AddOpenDoorRecords({Swipe("2001", 1, 1), Swipe("2002", 2, 0),
                                                             Swipe("2003", 3, 1)});
                         },
                         false,
                         {"ACM_RECORD_HANDOFF"}};
        ops << Operation{"person import row",
                         {"ACM_owner", "ACM_OWNER_EXIT", "ACM_DEPT", "ACM_ACCESS_DEVICE_RIGHT", "ACM_ACCESS_ROLE_RIGHT"},
                         {},
                         [](CDataBase* pDb) {
                             // The card looked up and locked first, as an imported row is
                             // stored, with the department its path needs.
                             DEPARTMENT dept;
                             dept.DEPT_ID = "Gate";
                             dept.DEPT_NAME = "Head\\Gate";
                             dept.FATHER_DEPT_ID = "Head\\Gate";
                             dept.FULL_NAME = "Head\\Gate";
                             return pDb->AddStaff(Person("P9", "10a9"), QString(), {dept}, true);
                         }};
        ops << Operation{"person import delete mark", {"%D", "%R"}, {},
                         [](CDataBase* pDb) { return pDb->DeleteStaffRightOnAllDevice("P1"); }};
        // A person's rights taken away from the list: the device rows and the
        // role row queued together, for one person or for the ticked ones.
        ops << Operation{"person rights removal", {"%D", "%R"}, {},
                         [](CDataBase* pDb) { return pDb->DeleteStaffRight("P1"); }};
        ops << Operation{"rights removal of ticked persons", {"%D", "%R"}, {},
                         [](CDataBase* pDb) { return pDb->DeleteStaffsRights({"P1", "P2"}); }};
        ops << Operation{"ticked persons delete", deletedTables,
                         pendingOfP1 + QStringList{"INSERT INTO ACM_OWNER_PIC (OWNER_CODE, PIC_FORMAT) VALUES ('P2', 'PNG')"},
                         [](CDataBase* pDb) { return pDb->DeleteStaffs({"P1", "P2"}); }};
        // "Sync cards": a person without a card takes the customer's, its
        // controllers marked to write it.
        ops << Operation{"customer card stored",
                         {"ACM_owner", "ACM_OWNER_CARD", "ACM_ACCESS_RIGHT_REWRITE", "%D", "%R"},
                         {"UPDATE ACM_owner SET CARD_NUMBER = '', OLD_CARD_NUMBER = '00C2' WHERE OWNER_CODE = 'P2'"},
                         [](CDataBase* pDb) {
                             STAFF bob;
                             bob.OWNER_CODE = "P2";
                             QString strError;
                             return pDb->StoreCustomerCard(&bob, "C2", &strError) && bob.CARD_NUMBER == "C2";
                         }};
        // A download takes up the cards of deleted persons queued for its controllers.
        ops << Operation{"card removals read", {"ACM_CARD_REMOVAL"},
                         {"INSERT INTO ACM_CARD_REMOVAL (DEVICE_CODE, CARD_NUMBER, OWNER_CODE) VALUES "
                          "(1, '1009', 'P9'), (1, '1010', 'P9'), (2, '1009', 'P9')"},
                         [](CDataBase* pDb) {
                             std::vector<ACCESSRIGHT> rows;
                             return pDb->ReadCardRemovals(&rows, "1") && rows.size() == 1
                                    && rows.front().OLD_CARD_NUMBER == "1009,1010";
                         }};
        // Multi-card groups: the group row and its members are one.
        const auto combo = [](int nDoor, const QStringList& cards) {
            COMBOCARD_GROUP group;
            group.DOORNO = nDoor;
            group.DEVICENO = 1;
            group.VALIDPERSONCOUNT = int(cards.size());
            for (int i = 0; i < cards.size(); ++i) {
                COMBOCARD_PERSON member;
                member.CARDID = cards[i];
                member.OPENTYPE = 1;
                group.SMALLGROUP_PERSONS[size_t(i % 2)].push_back(member);
            }
            return group;
        };
        const QStringList comboSite = {
            "INSERT INTO ACM_COMBOCARD_GROUP (GROUP_ID, DOORNO, DEVICENO, VALIDPERSONCOUNT) VALUES ('1|1', 1, 1, 2)",
            "INSERT INTO ACM_COMBOCARD_PERSON (GROUP_ID, SMALLGROUPNO, CARDID, OPENTYPE) VALUES ('1|1', 1, '1001', 1), "
            "('1|1', 2, '1002', 1)"};
        ops << Operation{"multi-card group add", {"ACM_COMBOCARD_GROUP", "ACM_COMBOCARD_PERSON"}, comboSite,
                         [combo](CDataBase* pDb) { return pDb->AddMuchCardOpenDoor(combo(2, {"1001", "1002", "1003"})); }};
        ops << Operation{"multi-card group change", {"ACM_COMBOCARD_GROUP", "ACM_COMBOCARD_PERSON"}, comboSite,
                         [combo](CDataBase* pDb) { return pDb->ModifyMuchCardOpenDoor(combo(1, {"1002", "1003"})); }};
        // The dialog's store of a group it read, and the page's switch: both
        // on the group as stored now (the version read first, as a dialog
        // opens from the stored group).
        ops << Operation{"multi-card group change as read", {"ACM_COMBOCARD_GROUP", "ACM_COMBOCARD_PERSON"}, comboSite,
                         [combo](CDataBase* pDb) {
                             COMBOCARD_GROUP read;
                             if (pDb->ReadStoredComboGroup("1|1", &read) != CDataBase::RowRead::Read)
                                 return false;
                             COMBOCARD_GROUP group = combo(1, {"1002", "1003"});
                             group.GROUP_ID = read.GROUP_ID;
                             group.nRowVersion = read.nRowVersion;
                             bool bOvertaken = false;
                             return pDb->StoreComboGroupAsRead(group, &bOvertaken) && !bOvertaken;
                         }};
        ops << Operation{"multi-card group switch", {"ACM_COMBOCARD_GROUP", "ACM_COMBOCARD_PERSON"}, comboSite,
                         [](CDataBase* pDb) { return pDb->EnableStoredComboGroup("1|1", false, "Door 1"); }};
        ops << Operation{"multi-card group delete", {"ACM_COMBOCARD_GROUP", "ACM_COMBOCARD_PERSON"}, comboSite,
                         [](CDataBase* pDb) { return pDb->DeleteMuchCardOpenDoor("1|1"); }};
        // The card-check settings: the current row becomes history as the new
        // one is stored; from the dialog, only over the settings it was opened
        // with (the current row read locked first and compared).
        for (const bool bOverRead : {false, true}) {
            ops << Operation{bOverRead ? "card-check settings over the ones read" : "card-check settings",
                             {"ACM_SYS_CHECKCARD_INFO"},
                             {"INSERT INTO ACM_SYS_CHECKCARD_INFO (CITY_ID, COMPANY_ID, CHECKCARD_TYPE, PSAMCARD_SLOT, "
                              "CHECKCARD_PASSWORD, USER_LOGINIP) VALUES ('0', '0', 1, 0, 'old', '')"},
                             [bOverRead](CDataBase* pDb) {
                                 CHECKCARD_INFO read;
                                 read.CHECKCARD_TYPE = 1;
                                 read.CHECKCARD_PASSWORD = "old";
                                 read.PSAMCARD_SLOT = 0;
                                 CHECKCARD_INFO info;
                                 info.CHECKCARD_TYPE = 2;
                                 info.CHECKCARD_PASSWORD = "new";
                                 info.PSAMCARD_SLOT = 1;
                                 return pDb->SetCheckCardInfo(info, bOverRead ? &read : nullptr);
                             }};
        }
        ops << Operation{"time group store", {"ACM_TIME_GROUP", "ACM_TIME", "ACM_SCHEDULE_DEVICE_SYNC"}, {},
                         [](CDataBase* pDb) { return pDb->ModifyTimeGroup(NamedGroup(2, "Late")); }};
        ops << Operation{"time group free", {"ACM_TIME_GROUP", "ACM_TIME", "ACM_SCHEDULE_DEVICE_SYNC"}, {},
                         [](CDataBase* pDb) { return pDb->DeleteTimeGroup(2); }};
        ops << Operation{"holiday store", {"ACM_HOLIDAY", "ACM_SCHEDULE_DEVICE_SYNC"}, {}, [](CDataBase* pDb) {
                             HOLIDAY holiday;
                             holiday.HOLIDAY_NUMBNER = 2;
                             holiday.HOLIDAY_NAME = "Fair week";
                             holiday.START_DATE = QDate(2026, 6, 1);
                             holiday.END_DATE = QDate(2026, 6, 7);
                             return pDb->ModifyHoliday(holiday);
                         }};
        ops << Operation{"holiday free", {"ACM_HOLIDAY", "ACM_SCHEDULE_DEVICE_SYNC"}, {},
                         [](CDataBase* pDb) { return pDb->DeleteHoliday(2); }};
        // The editors' stores: the slot taken under its lock (the lowest free
        // one for a new entry, the one read at its store for a changed one),
        // then stored with its days.
        for (const bool bNew : {true, false}) {
            ops << Operation{bNew ? "time group stored by its editor, new" : "time group stored by its editor, changed",
                             {"ACM_TIME_GROUP", "ACM_TIME", "ACM_SCHEDULE_DEVICE_SYNC"}, {}, [bNew](CDataBase* pDb) {
                                 TIME_GROUP group = NamedGroup(2, "Late");
                                 return pDb->SaveEditedTimeGroup(&group, bNew) == CDataBase::SlotStore::Stored;
                             }};
            ops << Operation{bNew ? "holiday stored by its editor, new" : "holiday stored by its editor, changed",
                             {"ACM_HOLIDAY", "ACM_SCHEDULE_DEVICE_SYNC"}, {}, [bNew](CDataBase* pDb) {
                                 HOLIDAY holiday;
                                 holiday.HOLIDAY_NUMBNER = 2;
                                 holiday.HOLIDAY_NAME = "Fair week";
                                 holiday.START_DATE = QDate(2026, 6, 1);
                                 holiday.END_DATE = QDate(2026, 6, 7);
                                 return pDb->SaveEditedHoliday(&holiday, bNew) == CDataBase::SlotStore::Stored;
                             }};
        }
        ops << Operation{"time group report", {"ACM_TIME_GROUP", "ACM_SCHEDULE_DEVICE_SYNC"}, {},
                         [](CDataBase* pDb) { return pDb->SetTimeGroupSyncOK(2, 1, 0); }};
        // An upload of the time groups as the other clients see it: begun
        // (an upload whose client is gone ended, one ended long ago
        // forgotten), then the slots it read noted.
        ops << Operation{"time group upload begun",
                         {"ACM_SCHEDULE_UPLOAD", "ACM_SCHEDULE_UPLOAD_SLOT"},
                         {"INSERT INTO ACM_SCHEDULE_UPLOAD (UPLOAD_ID, KIND, CLIENT_LOCK, STARTED, SLOTS_READ) VALUES "
                          "(3, 1, 'orvo-upload-gone', NOW(6) - INTERVAL 1 HOUR, 1), (4, 2, 'orvo-upload-gone', "
                          "NOW(6) - INTERVAL 3 DAY, 1)",
                          "UPDATE ACM_SCHEDULE_UPLOAD SET ENDED = NOW(6) - INTERVAL 2 DAY WHERE UPLOAD_ID = 4",
                          "INSERT INTO ACM_SCHEDULE_UPLOAD_SLOT (UPLOAD_ID, SLOT_NUMBER, SYNC_VERSION) VALUES (3, 2, 1), "
                          "(4, 2, 1)"},
                         [](CDataBase* pDb) { return pDb->BeginScheduleUpload(false) > 0; }};
        ops << Operation{"time group upload's slots noted",
                         {"ACM_SCHEDULE_UPLOAD", "ACM_SCHEDULE_UPLOAD_SLOT"},
                         {"INSERT INTO ACM_SCHEDULE_UPLOAD (UPLOAD_ID, KIND, CLIENT_LOCK, STARTED) VALUES (7, 1, "
                          "'orvo-upload-here', NOW(6))"},
                         [](CDataBase* pDb) { return pDb->NoteScheduleUploadSlots(7, {{2, 5}, {3, 9}}); }};
        ops << Operation{"controller delete with schedules",
                         {"ACM_DEV_CONTROL", "ACM_DEV_DOOR", "ACM_TIME_GROUP", "ACM_HOLIDAY", "ACM_SCHEDULE_DEVICE_SYNC"},
                         {},
                         [](CDataBase* pDb) { return pDb->DeleteDevice("1"); }};
        // The right writer's thread: the confirmations a download hands over,
        // and the commit after them.
        ops << Operation{"confirmations on the writer's thread",
                         {"%D", "%R"},
                         {"UPDATE %D SET BASE_RIGHT = ''", "UPDATE %R SET BASE_RIGHT = ''"},
                         [this](CDataBase* pDb) {
                             RightSyncWriter writer(pDb);
                             QSignalSpy failed(&writer, &RightSyncWriter::ConfirmationsFailedSignal);
                             writer.Start();
                             QString strError;
                             for (const auto& [nDevice, strOwner, strRec] :
                                  {std::tuple{2, "P2", "21"}, std::tuple{1, "P3", "22"}, std::tuple{1, "P1", "-1"}}) {
                                 if (!writer.AddConfirmation(nDevice, strOwner, strRec, &strError)) {
                                     m_strThreadError = strError;
                                     return false;
                                 }
                             }
                             const bool bWritten = writer.Stop();
                             if (!failed.isEmpty())
                                 m_strThreadError = failed.first().at(1).toString();
                             return bWritten && failed.isEmpty();
                         },
                         false, {}, true};
        ops << Operation{"commit on the writer's thread",
                         {"ACM_ACCESS_DEVICE_RIGHT", "ACM_ACCESS_ROLE_RIGHT", "ACM_OWNER_EXIT", "ACM_ACCESS_ROLE_DOOR",
                          "ACM_ACCESS_RIGHT_REWRITE", "%D", "%R"},
                         {"UPDATE %D SET SyncOK = 1, BASE_RIGHT = ''", "UPDATE %R SET SyncOK = 1, BASE_RIGHT = ''"},
                         [this](CDataBase* pDb) {
                             RightSyncWriter writer(pDb);
                             QSignalSpy finished(&writer, &RightSyncWriter::CommitFinishedSignal);
                             writer.Start();
                             writer.RequestCommit();
                             if (finished.isEmpty() && !finished.wait(20000)) {
                                 m_strThreadError = "the commit did not end";
                                 return false;
                             }
                             writer.Stop();
                             m_strThreadError = finished.first().at(1).toString();
                             return finished.first().at(0).toBool();
                         },
                         false, {}, true};
        // The batch rights dialog's job: the controllers in service read, then
        // the rows stored on its thread with their download prepared. A failed
        // read of the controllers leaves the rows stored and pending (no
        // download follows), and the job says why.
        ops << Operation{"batch grant job", {"%D", "%R"}, {},
                         [this](CDataBase* pDb) {
                             Q_UNUSED(pDb);
                             RightBatch::Selection selection;
                             selection.persons = QStringList{"P1", "P2"};
                             selection.nDoorCount = 2;
                             selection.doorMasks.insert(2, "0011");
                             selection.nRoleSelect = 5;
                             ACCESS_ROLE role;
                             role.ROLE_CODE = 5;
                             role.doors = {Door(1, 0), Door(1, 1), Door(2, 0)};
                             RightBatch batch(selection, {role});
                             QSignalSpy finished(&batch, &RightBatch::FinishedSignal);
                             batch.StartGrant("2");
                             if (finished.isEmpty() && !finished.wait(20000)) {
                                 m_strThreadError = "the batch did not end";
                                 return false;
                             }
                             if (batch.Outcome() != CDataBase::BatchOutcome::Stored) {
                                 m_strThreadError = batch.ErrorText();
                                 return false;
                             }
                             m_strThreadError = batch.DownloadListError();
                             return m_strThreadError.isEmpty() && !batch.ControllersInService().isEmpty();
                         },
                         true, {}, true};
        // The customer's change records taken in (sync type 3): every staged
        // row stored whole, its person, companion row, the deletions of its
        // rights, its rights on the named controllers, and the marks that
        // write its new card where it holds one; the job's result says
        // whether a row was stored.
        const QStringList changeRecordTables = {"ACM_owner",        "ACM_OWNER_EXIT", "ACM_OWNER_CARD",
                                                "ACM_ACCESS_RIGHT_REWRITE", "%D",   "ACM_LMTQ_CHANGERECORD"};
        ops << Operation{"change-record intake", changeRecordTables, {kStagedChangeRecords},
                         [this](CDataBase* pDb) { return TakeInChangeRecords(pDb); }, false, {}, false, {}, true};
        // A removal another client's revoke of P1 left on controller 2: the
        // rights the intake stores there turn it into a companion, together
        // with them or not.
        ops << Operation{"change-record intake after another client's revoke",
                         QStringList(changeRecordTables) << "%OD",
                         {kStagedChangeRecords,
                          "INSERT INTO %OD (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber, "
                          "SyncOK, BASE_RIGHT, SEND_STAMP, BY_REVOKE) VALUES ('P1', 2, 2, 'FF01FFFF', 3, 11, 0, NULL, 7, 1)"},
                         [this](CDataBase* pDb) { return TakeInChangeRecords(pDb); }, false, {}, false, {}, true};
        // A row whose card another person holds is set aside and the others
        // stored; with a fault, a row is stored whole or set aside, and the
        // job says why when it stored none. (Each run starts from rows no
        // intake refused yet: their reasons are the job's own bookkeeping.)
        ops << Operation{"change-record intake with a row refused",
                         changeRecordTables.mid(0, changeRecordTables.size() - 1),
                         {kStagedChangeRecords, "UPDATE ACM_LMTQ_CHANGERECORD SET TOVANA_CARDID = '1002' WHERE "
                                                "USERID = 'P8'"},
                         [this](CDataBase* pDb) {
                             return m_fx->AdminExec("UPDATE ACM_LMTQ_CHANGERECORD SET REFUSAL = NULL").isEmpty()
                                    && TakeInChangeRecords(pDb);
                         },
                         false, {}, false, {}, true};
        // The rows stored archived and taken out of the staging together;
        // a row set aside stays.
        ops << Operation{"change-record archive", {"ACM_LMTQ_CHANGERECORD", "ACM_LMTQ_CHANGERECORD_HISTORY"},
                         {kStagedChangeRecords, "UPDATE ACM_LMTQ_CHANGERECORD SET REFUSAL = 'held' WHERE USERID = 'P8'"},
                         [this](CDataBase* pDb) {
                             return ChangeRecordJob(pDb, 3, [pDb] { pDb->Task_LMTQFinishedChangePerson(); });
                         },
                         false, {}, false, {}, true};
        // The jobs of the window, each on a thread of its own.
        ops << Operation{"attendance build job", {"ACM_ATTENDANCE_PERSON_RECORD"}, {},
                         [this](CDataBase* pDb) {
                             Q_UNUSED(pDb);
                             RECORD_QUERY_CONDITION week;
                             week.strStartTime = "2026-03-02 00:00:00";
                             week.strEndTime = "2026-03-04 23:59:59";
                             ATTENDANCE_PARAMETER rules;
                             rules.WORKTIME1 = "08:00";
                             rules.OFFWORKTIME1 = "17:00";
                             AttendanceBuild build(week, rules);
                             QSignalSpy finished(&build, &AttendanceBuild::FinishedSignal);
                             build.Start();
                             if (finished.isEmpty() && !finished.wait(20000)) {
                                 m_strThreadError = "the build did not end";
                                 return false;
                             }
                             m_strThreadError = build.ErrorText();
                             return build.GetOutcome() == AttendanceBuild::Outcome::Built;
                         },
                         false, {}, true};
        return ops;
    }

    // --- Operations that read what they write to a controller --------------

    std::unique_ptr<EmulatorProcess> m_pEmulator;
    // The clean run of each controller operation, made once.
    QHash<QString, ControllerRun> m_cleanRuns;

    // Adding an operation is a row here (kControllerSite holds what they
    // start from).
    static QList<ControllerOperation> ControllerOperations()
    {
        QList<ControllerOperation> ops;
        // The window's start-up read, then what rests on its lists: a
        // time-group upload (to the controllers), the multi-card group
        // switched on (its members, its controller) and the role deleted (its
        // doors taken from P1's card).
        ops << ControllerOperation{
            "start-up read, then a time-group upload, a group switch and a role's delete",
            kCards | kSchedules | kDoorGroups,
            {"ACM_ACCESS_ROLE", "ACM_ACCESS_ROLE_DOOR", "ACM_ACCESS_ROLE_RIGHT", "ACM_OWNER_EXIT", "ACM_COMBOCARD_GROUP",
             "ACM_COMBOCARD_PERSON", "ACM_TIME_GROUP", "ACM_TIME", "ACM_SCHEDULE_DEVICE_SYNC"},
            {},
            FaultAt::StartUp,
            {[](OrvoClient& client) {
                 client.ClearOperDevices();
                 client.StartUploadTimeGroups();
             },
             [](OrvoClient& client) { client.OnModifyMuchCardOpenDoorStatus("2|1", 1); },
             [](OrvoClient& client) {
                 client.OnBtnClickRoleManager();
                 if (CRoleManage* pRoles = client.findChild<CRoleManage*>())
                     pRoles->OnDeleteRole("5");
             }},
            // The controllers', the role's doors' and the groups' reads refused.
            {13, 10, 2}};
        ops << ControllerOperation{"time-group upload",
                                   kSchedules,
                                   {"ACM_TIME_GROUP", "ACM_TIME", "ACM_SCHEDULE_DEVICE_SYNC"},
                                   {},
                                   FaultAt::Window,
                                   {[](OrvoClient& client) {
                                       client.ClearOperDevices();
                                       client.StartUploadTimeGroups();
                                   }},
                                   // The pending slots' note refused.
                                   {1}};
        ops << ControllerOperation{"holiday upload",
                                   kHolidays,
                                   {"ACM_HOLIDAY", "ACM_SCHEDULE_DEVICE_SYNC"},
                                   {},
                                   FaultAt::Window,
                                   {[](OrvoClient& client) {
                                       client.ClearOperDevices();
                                       client.StartUploadHolidays();
                                   }},
                                   // The slots' note refused.
                                   {1}};
        // P1's new role downloaded, its door as another client left it (door
        // 3, where the window's lists, read before that change, name the role
        // on no door of the controller): the roles' doors are read from the
        // database, never taken from those lists.
        ops << ControllerOperation{
            "rights download with the role doors read",
            kCards,
            {"ACM_ACCESS_ROLE_RIGHT", "ACM_OWNER_EXIT"},
            {"DELETE FROM ACM_ACCESS_ROLE_RIGHT",
             "UPDATE ACM_OWNER_EXIT SET ROLE_CODE = 0, ROLE_TIME_ID = '' WHERE OWNER_CODE = 'P1'",
             "UPDATE ACM_ACCESS_ROLE_DOOR SET DOOR_CODE = 3", "UPDATE ACM_DEV_DOOR SET ROLE_IDS = ''",
             "INSERT INTO %R (OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES "
             "('P1', 5, -1, '1', 1, -1)"},
            FaultAt::Elsewhere,
            {[](OrvoClient& client) {
                client.ClearOperDevices();
                client.StartDownloadRights();
            }},
            // The role doors' read refused.
            {238}};
        // The multi-card group switched on: its row stored, then its
        // members and their holders read for the controller.
        ops << ControllerOperation{"multi-card group switched on",
                                   kDoorGroups,
                                   {"ACM_COMBOCARD_GROUP", "ACM_COMBOCARD_PERSON"},
                                   {},
                                   FaultAt::Window,
                                   {[](OrvoClient& client) { client.OnModifyMuchCardOpenDoorStatus("2|1", 1); }},
                                   // The members' read timed out.
                                   {1, 1002}};
        return ops;
    }

    QString ControllerSql(QString strSql) const
    {
        strSql.replace("%IP", m_pEmulator->Address(0));
        strSql.replace("%PORT", QString::number(m_pEmulator->Port()));
        strSql.replace("%PWD", QString::fromLatin1(m_pEmulator->Password()));
        return Sql(strSql);
    }

    // What the emulated controller holds of the aspects, and what the
    // database holds of them, each a sorted list of lines.
    QStringList Held(int nAspects)
    {
        const QJsonObject state = m_pEmulator->Dump(0);
        QStringList lines;
        if (nAspects & kCards)
            lines << ControllerGrants::HeldCards(*m_pEmulator, 0);
        if (nAspects & kSchedules)
            lines << ControllerGrants::HeldSchedules(*m_pEmulator, 0);
        if (nAspects & kHolidays)
            for (const QString& strHoliday : ControllerGrants::HeldHolidays(*m_pEmulator, 0))
                lines << "holiday " + strHoliday;
        if (nAspects & kDoorGroups) {
            const QJsonObject channels = state.value("configs").toObject().value("OpenDoorGroup").toObject();
            for (auto it = channels.constBegin(); it != channels.constEnd(); ++it) {
                const QJsonArray groups = it.value().toObject().value("groups").toArray();
                for (int g = 0; g < it.value().toObject().value("groupCount").toInt(); ++g) {
                    QStringList cards;
                    const QJsonObject group = groups.at(g).toObject();
                    for (int m = 0; m < group.value("listed").toInt(); ++m)
                        cards << ControllerGrants::CardKey(
                            group.value("members").toArray().at(m).toObject().value("cardNumber").toString());
                    cards.sort();
                    lines << QString("door group %1/%2: %3").arg(it.key()).arg(g + 1).arg(cards.join(','));
                }
            }
        }
        lines.sort();
        return lines;
    }
    QStringList Granted(int nAspects)
    {
        QStringList lines;
        if (nAspects & kCards)
            lines << ControllerGrants::GrantedCards(*m_fx, 1);
        if (nAspects & kSchedules)
            lines << ControllerGrants::GrantedSchedules(*m_fx);
        if (nAspects & kHolidays)
            for (const QString& strHoliday : ControllerGrants::StoredHolidays(*m_fx))
                lines << "holiday " + strHoliday;
        if (nAspects & kDoorGroups) {
            QMap<QString, QStringList> groups;
            for (const QString& strRow :
                 m_fx->Rows("SELECT G.DOORNO, P.SMALLGROUPNO, P.CARDID FROM ACM_COMBOCARD_GROUP G JOIN "
                            "ACM_COMBOCARD_PERSON P ON P.GROUP_ID = G.GROUP_ID WHERE G.ENABLE = 1 AND G.DEVICENO = 1"))
                groups[QString("door group %1/%2").arg(strRow.section('|', 0, 0), strRow.section('|', 1, 1))]
                    << ControllerGrants::CardKey(strRow.section('|', 2));
            for (auto it = groups.begin(); it != groups.end(); ++it) {
                it.value().sort();
                lines << it.key() + ": " + it.value().join(',');
            }
        }
        lines.sort();
        return lines;
    }

    // The window has ended what was asked of it.
    static bool Settled(OrvoClient& client)
    {
        return OrvoClientTestAccess::DevOperState(client) == 0 && !client.IsJobRunning()
               && !client.IsRightRefreshRunning() && !client.IsStaffReloadRunning()
               && OrvoClientTestAccess::OperationsInFlight(client) == 0
               && OrvoClientTestAccess::Manager(client)->IsIdle();
    }

    // One run of op with statement k failed as fault (k 0: a clean run that
    // counts them), on a window started for it over the site and a
    // controller holding what the site grants.
    ControllerRun RunControllerOperation(const ControllerOperation& op, int k, Fault fault)
    {
        ControllerRun run;
        for (const QString& strTable : kAllTables)
            if (const QString strError = m_fx->AdminExec("DELETE FROM `" + Table(strTable) + "`"); !strError.isEmpty())
                return ControllerRun::Broken("site: " + strError);
        for (const QString& strSql : kControllerSite + op.setup)
            if (const QString strError = m_fx->AdminExec(ControllerSql(strSql)); !strError.isEmpty())
                return ControllerRun::Broken("site: " + strError);
        m_pEmulator->Command(QJsonObject{{"cmd", "forgetWrites"}, {"controller", 0}});
        for (const QString& strCard : ControllerGrants::GrantedCards(*m_fx, 1)) {
            QJsonArray doors, schedules;
            for (const QString& strDoor : strCard.section(':', 1, 1).split(',', Qt::SkipEmptyParts))
                doors << strDoor.toInt();
            for (const QString& strSchedule : strCard.section(':', 2, 2).split(',', Qt::SkipEmptyParts))
                schedules << strSchedule.toInt();
            m_pEmulator->Command(QJsonObject{{"cmd", "putCard"}, {"controller", 0},
                                             {"card", QJsonObject{{"cardNumber", strCard.section(':', 0, 0)},
                                                                  {"doors", doors}, {"schedules", schedules}}}});
        }

        ClientHarness harness;
        harness.Build({"verko", "autostart"});
        OrvoClient& client = *harness.client;
        std::atomic<int> nStartUpStatements{-1};
        if (op.at == FaultAt::StartUp) {
            // The read's own statements, on its thread, until it ends.
            m_pDb->ArmStatementFaultElsewhere(k, fault);
            connect(
                &client, &OrvoClient::CacheReadStartingSignal, &client,
                [this, &nStartUpStatements](BackgroundJob* pJob) {
                    connect(
                        pJob, &BackgroundJob::FinishedSignal, pJob,
                        [this, &nStartUpStatements] {
                            nStartUpStatements = m_pDb->StatementsSinceArmedElsewhere();
                            m_pDb->DisarmStatementFaultElsewhere();
                        },
                        Qt::DirectConnection);
                },
                Qt::DirectConnection);
        }
        const bool bStarted = harness.LoadPage() && harness.Started();
        if (op.at == FaultAt::StartUp)
            m_pDb->DisarmStatementFaultElsewhere();
        if (!bStarted)
            return ControllerRun::Broken("the window did not start");
        // The controllers it lists log in and listen before anything goes to them.
        const auto listening = [&client] {
            for (const DEVICE& device : OrvoClientTestAccess::Devices(client))
                for (const DEVICE_DOOR& door : device.doors)
                    if (!(door.DOOR_STATE & 0x10))
                        return false;
            return true;
        };
        if (!QTest::qWaitFor(listening, 20000))
            return ControllerRun::Broken("the controller did not log in");
        const int nBoxes = int(harness.prompts.boxes.size());
        const int nResults = int(harness.prompts.hintResults.size());
        run.before = Snapshot(op.tables, true);

        if (op.at == FaultAt::Window)
            m_pDb->ArmStatementFault(k, fault);
        else if (op.at == FaultAt::Elsewhere)
            m_pDb->ArmStatementFaultElsewhere(k, fault);
        bool bEnded = true;
        for (const auto& step : op.steps) {
            step(client);
            bEnded = bEnded && QTest::qWaitFor([&client] { return Settled(client); }, 20000);
        }
        if (op.at == FaultAt::Window) {
            run.nStatements = m_pDb->StatementsSinceArmed();
            m_pDb->DisarmStatementFault();
        } else if (op.at == FaultAt::Elsewhere) {
            run.nStatements = m_pDb->StatementsSinceArmedElsewhere();
            m_pDb->DisarmStatementFaultElsewhere();
        } else {
            run.nStatements = nStartUpStatements;
        }
        if (!bEnded)
            return ControllerRun::Broken("the operation did not end");

        // Errors only: a question asked (the delete's) tells nothing.
        for (const FakePrompts::Box& box : harness.prompts.boxes.mid(nBoxes))
            if (box.nType == 0)
                run.told << box.strText;
        for (const QString& strResult : harness.prompts.hintResults.mid(nResults)) {
            const QString strText = QString(strResult).remove(QLatin1String(" (last)")).trimmed();
            if (!strText.isEmpty() && strText != QLatin1String("ok"))
                run.told << strText;
        }
        run.held = Held(op.nAspects);
        run.granted = Granted(op.nAspects);
        run.tables = Snapshot(op.tables, true);
        return run;
    }

private slots:
    void initTestCase()
    {
        m_fx = new RightsFixture("stmtfaults");
        REQUIRE_TEST_DB(m_fx->server);
        QVERIFY(m_files.isValid());
        m_strPhoto = m_files.filePath("face.png");
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(m_strPhoto, "PNG"));
        QString strError;
        // Card events go to an Oracle table that is not configured: the client
        // keeps them in its spool, and nothing of the other operations changes.
        m_fx->SetConfigValue("SyncDataBase.ini", "SyncDataBase/SyncType", "2");
        m_pDb = m_fx->StartClean(strError);
        QVERIFY2(m_pDb, qPrintable(strError));
        // Another client's change tables, made by switching to its address and back.
        const QString strOwnAddress = QHostAddress(m_pDb->GetChangeClient().toUInt()).toString();
        QVERIFY2(m_pDb->UseChangeTablesOf("10.0.0.2"), qPrintable(m_pDb->GetLastError()));
        m_strOtherDevice = m_pDb->GetDeviceRightChangeTable();
        m_strOtherRole = m_pDb->GetRoleRightChangeTable();
        QVERIFY2(m_pDb->UseChangeTablesOf(strOwnAddress), qPrintable(m_pDb->GetLastError()));
        // The batch a door-record store keeps for the hand-off is new at every run.
        m_pRows = std::make_unique<TableRows>(m_fx, [this](const QString& strTable) { return Table(strTable); }, "chk_");
        // A download's lock names the connection it was taken on, and a
        // download's cards the download's id the server counted up.
        QCOMPARE(m_pRows->Learn(kAllTables, {"acm_record_handoff.BATCH", "acm_schedule_upload_slot.UPLOAD_ID",
                                             "acm_right_download.CLIENT_LOCK", "acm_right_download_card.DOWNLOAD_ID"}),
                 QString());
    }

    void cleanupTestCase()
    {
        if (m_pDb)
            m_pDb->DisarmStatementFault();
        m_pEmulator.reset();
        m_pRows.reset();
        delete m_fx;
        DestroyPageSingletons();
    }

    void everyStatementMayFail_data()
    {
        QTest::addColumn<int>("nOperation");
        const QList<Operation> ops = Operations();
        for (int i = 0; i < ops.size(); ++i)
            QTest::newRow(qPrintable(ops[i].strName)) << i;
    }

    // The operation, failed at its k-th statement for every k and every kind
    // of fault: all of it or none of it, said by its result and the last
    // error, and the run after it succeeds.
    void everyStatementMayFail()
    {
        QFETCH(int, nOperation);
        const Operation op = Operations().at(nOperation);

        // The site, and what the operation starts from, saved to be put back
        // before each run.
        for (const QString& strTable : kAllTables)
            FIXTURE_OK(m_fx->AdminExec("DELETE FROM `" + Table(strTable) + "`"));
        for (const QString& strSql : kSite + op.setup)
            FIXTURE_OK(m_fx->AdminExec(Sql(strSql)));
        FIXTURE_OK(Copy(op.tables, true));
        const QStringList before = Snapshot(op.tables, false);

        // A clean run: how many statements it makes and what it leaves.
        const auto arm = [&](int k, Fault fault) {
            m_strThreadError.clear();
            if (op.bOtherThread)
                m_pDb->ArmStatementFaultElsewhere(k, fault);
            else
                m_pDb->ArmStatementFault(k, fault);
        };
        const auto disarm = [&] {
            const int nSeen = op.bOtherThread ? m_pDb->StatementsSinceArmedElsewhere() : m_pDb->StatementsSinceArmed();
            if (op.bOtherThread)
                m_pDb->DisarmStatementFaultElsewhere();
            else
                m_pDb->DisarmStatementFault();
            return nSeen;
        };
        const auto lastError = [&] {
            return op.bOtherThread || op.bReportsItsReason ? m_strThreadError : m_pDb->GetLastError();
        };
        arm(0, Fault::None);
        QVERIFY2(op.run(m_pDb), qPrintable(lastError()));
        const int nStatements = disarm();
        QVERIFY2(nStatements > 1, qPrintable(QString("%1 statement(s)").arg(nStatements)));
        const QStringList after = Snapshot(op.tables, true);
        QVERIFY2(Snapshot(op.tables, false) != before, "the clean run changed nothing");

        QStringList failures;
        int nRuns = 0;
        for (Fault fault : FaultKinds()) {
            for (int k = 1; k <= nStatements; ++k) {
                const QString strCase = QString("%1 at statement %2 of %3").arg(FaultName(fault)).arg(k).arg(nStatements);
                FIXTURE_OK(Copy(op.tables, false));
                arm(k, fault);
                const bool bOk = op.run(m_pDb);
                const QString strError = lastError();
                disarm();
                ++nRuns;
                if (bOk) {
                    // What a failed clear leaves is the next run's to clear.
                    QStringList compared = op.tables, expected;
                    for (const QString& strTable : op.clearedAfter)
                        compared.removeAll(strTable);
                    for (const QString& strRow : after)
                        if (compared.contains(strRow.section(": ", 0, 0)))
                            expected << strRow;
                    const QString strDiff = Difference(expected, Snapshot(compared, true));
                    if (!strDiff.isEmpty())
                        failures << strCase + ": reported success, but not all of it is stored:\n" + strDiff;
                    else if (!strError.isEmpty())
                        failures << strCase + ": reported success with the error " + strError;
                    continue;
                }
                const QString strDiff = Difference(before, Snapshot(op.tables, false));
                const auto wholeButTheRead = [&] {
                    if (Difference(after, Snapshot(op.tables, true)).isEmpty())
                        return true;
                    return op.readAgain && op.readAgain(m_pDb) && Difference(after, Snapshot(op.tables, true)).isEmpty();
                };
                if (!strDiff.isEmpty() && !(op.bReadsAfter && wholeButTheRead()))
                    failures << strCase + ": reported failure, but part of it is stored:\n" + strDiff;
                if (strError.isEmpty())
                    failures << strCase + ": reported failure without a reason";
                m_strThreadError.clear();
                if (!op.run(m_pDb))
                    failures << strCase + ": the next run failed too: " + lastError();
                else if (const QString strAgain = Difference(after, Snapshot(op.tables, true)); !strAgain.isEmpty())
                    failures << strCase + ": the next run stored something else:\n" + strAgain;
            }
        }
        qInfo("%s: %d statements, %d runs with a fault", qPrintable(op.strName), nStatements, nRuns);
        QVERIFY2(failures.isEmpty(), qPrintable(op.strName + ":\n" + failures.join('\n')));
    }

    void everyReadOfAControllerOperationMayFail_data()
    {
        QTest::addColumn<int>("nOperation");
        QTest::addColumn<quint64>("seed");
        const QList<ControllerOperation> ops = ControllerOperations();
        // Each operation's fixed seeds, and those ORVO_CHECK_SEEDS adds; a
        // seed replayed (ORVO_CHECK_SEED) alone.
        const QList<quint64> added = CheckSeeds::Seeds({});
        for (int i = 0; i < ops.size(); ++i) {
            const QList<quint64> seeds =
                qEnvironmentVariableIsSet("ORVO_CHECK_SEED") ? added : ops[i].fixedSeeds + added;
            for (const quint64 nSeed : seeds)
                QTest::addRow("%s, seed %llu", qPrintable(ops[i].strName), static_cast<unsigned long long>(nSeed))
                    << i << nSeed;
        }
    }

    // The operation from its first read, one statement of it (drawn from the
    // seed) failed in one of the four ways: told done only when the
    // controller holds what the database holds and the tables are as after
    // a clean run; told failed with a reason, the tables as before or as
    // after a clean run.
    void everyReadOfAControllerOperationMayFail()
    {
        QFETCH(int, nOperation);
        QFETCH(quint64, seed);
        REQUIRE_TEST_DB(m_fx->server);
        if (!m_pEmulator) {
            m_pEmulator = std::make_unique<EmulatorProcess>(QList<int>{4});
            m_fx->SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "admin");
            SetOperatorPassword("admin", "");
        }
        QVERIFY2(m_pEmulator->IsReady(), qPrintable(m_pEmulator->ErrorText()));
        const ControllerOperation op = ControllerOperations().at(nOperation);
        if (!m_cleanRuns.contains(op.strName)) {
            const ControllerRun clean = RunControllerOperation(op, 0, Fault::None);
            QVERIFY2(clean.strFrame.isEmpty(), qPrintable(op.strName + ": " + clean.strFrame));
            QVERIFY2(clean.told.isEmpty(), qPrintable(op.strName + ", clean run: " + clean.told.join('\n')));
            QCOMPARE(clean.held, clean.granted);
            QVERIFY2(clean.nStatements > 1, qPrintable(QString("%1 statement(s)").arg(clean.nStatements)));
            QVERIFY2(clean.tables != clean.before, "the clean run changed nothing");
            m_cleanRuns.insert(op.strName, clean);
        }
        const ControllerRun& clean = m_cleanRuns[op.strName];
        QRandomGenerator draw(seed * 7919 + quint64(qHash(op.strName)));
        const int k = 1 + int(draw.bounded(quint32(clean.nStatements)));
        const Fault fault = FaultKinds().at(int(draw.bounded(quint32(FaultKinds().size()))));
        const QString strCase = QString("%1, %2 at statement %3 of %4 (seed %5)")
                                    .arg(op.strName, FaultName(fault))
                                    .arg(k)
                                    .arg(clean.nStatements)
                                    .arg(seed);
        const ControllerRun run = RunControllerOperation(op, k, fault);
        qInfo("%s: told %s", qPrintable(strCase), run.told.isEmpty() ? "done" : qPrintable(run.told.join(" / ")));
        QVERIFY2(run.strFrame.isEmpty(), qPrintable(strCase + ": " + run.strFrame));
        QStringList failures;
        if (run.told.isEmpty()) {
            if (run.held != run.granted)
                failures << QString("told done, but the controller holds %1 where the database holds %2")
                                .arg(run.held.join(' '), run.granted.join(' '));
            if (const QString strDiff = Difference(clean.tables, run.tables); !strDiff.isEmpty())
                failures << "told done, but the tables are not as after a clean run:\n" + strDiff;
        } else if (!Difference(run.before, run.tables).isEmpty() && !Difference(clean.tables, run.tables).isEmpty()) {
            failures << "told failed (" + run.told.join(" / ") + "), but part of it is stored:\n"
                            + Difference(run.before, run.tables);
        }
        QVERIFY2(failures.isEmpty(), qPrintable(strCase + ":\n" + failures.join('\n')));
    }
};

QTEST_MAIN(TestStatementFaults)
#include "tst_statement_faults.moc"
