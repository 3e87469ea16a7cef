// CDataBase: the registered controllers (ACM_DEV_CONTROL) and their doors
// (ACM_DEV_DOOR). A door row is never deleted while its controller exists: a
// door that leaves the controller is marked DOOR_INDEX '-1' and comes back in
// the same row (same ID, same ROLE_IDS) when the door number returns.
//
// The controller's login and project passwords are stored as the controller
// needs them back; nothing here writes a statement or a record to the debug
// output, so they never reach it.

#include "CDataBase.h"

#include "SqlColumnValues.h"
#include "SqlQuote.h"
#include "Transaction.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSet>
#include <QVariant>

#include <algorithm>

namespace {

// The controller columns of a row, in the order AddDevice writes them; the
// controller-level area columns are always written empty (each door carries
// its own area).
SqlColumnValues ControllerColumns(const DEVICE& device, bool bWithCode)
{
    SqlColumnValues cols;
    if (bWithCode)
        cols.Add("DEVICE_CODE", device.DEVICE_CODE);
    cols.Add("DEVICE_IP", device.DEVICE_IP);
    cols.Add("DEVICE_PORT", device.DEVICE_PORT);
    cols.Add("DEVICE_SN", device.DEVICE_SN);
    cols.Add("DEVICE_Type", device.DEVICE_Type);
    cols.Add("DEVICE_LOGIN_USER", device.DEVICE_LOGIN_USER);
    cols.Add("DEVICE_LOGIN_PWD", device.DEVICE_LOGIN_PWD);
    cols.Add("SOFTWARE_VERSION", device.SOFTWARE_VERSION);
    cols.Add("SUBNET_MASK", device.SUBNET_MASK);
    cols.Add("GATEWAY", device.GATEWAY);
    cols.Add("PROJECT_PWD", device.PROJECT_PWD);
    cols.Add("MASTER_CARD", device.MASTER_CARD);
    cols.Add("CARD_NUM", device.CARD_NUM);
    cols.Add("PWD_NUM", device.PWD_NUM);
    cols.Add("RECORD_NUM", device.RECORD_NUM);
    cols.Add("AREAR_ID", QString());
    cols.Add("FULL_AREA_NAME", QString());
    cols.Add("CONTROL_DOORS", device.CONTROL_DOORS);
    cols.Add("DEVICE_Memo", device.DEVICE_Memo);
    cols.Add("ENABLE", device.ENABLE);
    return cols;
}

// The door columns. bWithKey adds DOOR_CODE and DEVICE_CODE at their places of
// the insert; an update by key leaves them out. Without bParameters they are
// the columns of a present door that the controller dialog owns (its name,
// area, readers and whether it is in use): its parameters (state, hold time,
// close timeout, schedules) are the door-parameter dialog's and the door
// page's, and a change of the controller keeps them as stored.
SqlColumnValues DoorColumns(const DEVICE_DOOR& door, const QString& strDoorIndex, const QString& strAreaName,
                            bool bWithKey, bool bParameters = true)
{
    SqlColumnValues cols;
    if (bWithKey)
        cols.Add("DOOR_CODE", door.DOOR_CODE);
    cols.Add("DOOR_NAME", door.DOOR_NAME);
    cols.Add("DOOR_INDEX", strDoorIndex);
    if (bWithKey)
        cols.Add("DEVICE_CODE", door.DEVICE_CODE);
    cols.Add("ENABLE", door.ENABLE);
    cols.Add("IN_READER_ENABLE", door.IN_READER_ENABLE);
    cols.Add("OUT_READER_ENABLE", door.OUT_READER_ENABLE);
    cols.Add("IN_READER_NAME", door.IN_READER_NAME);
    cols.Add("OUT_READER_NAME", door.OUT_READER_NAME);
    cols.Add("IN_READER_TYPE", quint16(door.IN_READER_TYPE));
    cols.Add("OUT_READER_TYEP", quint16(door.OUT_READER_TYEP));
    if (bParameters) {
        cols.Add("OPEN_MODE", door.OPEN_MODE);
        cols.Add("LOCK_HOLD_DURATION", quint32(door.LOCK_HOLD_DURATION));
        cols.Add("CLOSE_TIMEOUT", quint32(door.CLOSE_TIMEOUT));
        cols.Add("OPEN_TIME_TEMP", door.OPEN_TIME_TEMP);
        cols.Add("HOLIDAY_TIME_TEMP", door.HOLIDAY_TIME_TEMP);
        cols.Add("SECTION_TIME_TEMP", door.SECTION_TIME_TEMP);
    }
    cols.Add("READERS_ATTENDANCE", door.READERS_ATTENDANCE);
    cols.Add("AREANAME", strAreaName);
    return cols;
}

// Column positions of a result, looked up once before its rows are read.
// A column the result does not carry reads as empty text or 0.
class ColumnIndex
{
public:
    explicit ColumnIndex(const QSqlRecord& record) : m_record(record) {}
    int operator()(const char* pName) const { return m_record.indexOf(QLatin1String(pName)); }

private:
    QSqlRecord m_record;
};

QString TextAt(const QSqlQuery& query, int nIndex)
{
    return nIndex < 0 ? QString() : query.value(nIndex).toString();
}

int IntAt(const QSqlQuery& query, int nIndex)
{
    return nIndex < 0 ? 0 : query.value(nIndex).toInt();
}

struct ControllerPositions
{
    explicit ControllerPositions(const ColumnIndex& col, const char* pPrefix)
    {
        auto at = [&](const char* pName) { return col((QByteArray(pPrefix) + pName).constData()); };
        code = at("DEVICE_CODE");
        ip = at("DEVICE_IP");
        port = at("DEVICE_PORT");
        sn = at("DEVICE_SN");
        type = at("DEVICE_Type");
        user = at("DEVICE_LOGIN_USER");
        pwd = at("DEVICE_LOGIN_PWD");
        version = at("SOFTWARE_VERSION");
        mask = at("SUBNET_MASK");
        gateway = at("GATEWAY");
        projectPwd = at("PROJECT_PWD");
        masterCard = at("MASTER_CARD");
        cardNum = at("CARD_NUM");
        pwdNum = at("PWD_NUM");
        recordNum = at("RECORD_NUM");
        doors = at("CONTROL_DOORS");
        memo = at("DEVICE_Memo");
        enable = at("ENABLE");
        rowVersion = at("ROW_VERSION");
    }

    // Every field the readers fill except DEVICE_CODE.
    void Fill(DEVICE& device, const QSqlQuery& query) const
    {
        device.DEVICE_IP = TextAt(query, ip);
        device.DEVICE_PORT = IntAt(query, port);
        device.DEVICE_SN = TextAt(query, sn);
        device.DEVICE_Type = IntAt(query, type);
        device.DEVICE_LOGIN_USER = TextAt(query, user);
        device.DEVICE_LOGIN_PWD = TextAt(query, pwd);
        device.SOFTWARE_VERSION = TextAt(query, version);
        device.SUBNET_MASK = TextAt(query, mask);
        device.GATEWAY = TextAt(query, gateway);
        device.PROJECT_PWD = TextAt(query, projectPwd);
        device.MASTER_CARD = TextAt(query, masterCard);
        device.CARD_NUM = IntAt(query, cardNum);
        device.PWD_NUM = IntAt(query, pwdNum);
        device.RECORD_NUM = IntAt(query, recordNum);
        device.CONTROL_DOORS = TextAt(query, doors);
        device.DEVICE_Memo = TextAt(query, memo);
        device.ENABLE = IntAt(query, enable);
        device.nRowVersion = rowVersion < 0 ? 0 : query.value(rowVersion).toLongLong();
    }

    int code, ip, port, sn, type, user, pwd, version, mask, gateway, projectPwd, masterCard, cardNum,
        pwdNum, recordNum, doors, memo, enable, rowVersion;
};

struct DoorPositions
{
    explicit DoorPositions(const ColumnIndex& col)
        : code(col("DOOR_CODE")), deviceCode(col("DEVICE_CODE")), name(col("DOOR_NAME")),
          enable(col("ENABLE")), inEnable(col("IN_READER_ENABLE")), outEnable(col("OUT_READER_ENABLE")),
          inName(col("IN_READER_NAME")), outName(col("OUT_READER_NAME")), inType(col("IN_READER_TYPE")),
          outType(col("OUT_READER_TYEP")), openMode(col("OPEN_MODE")), hold(col("LOCK_HOLD_DURATION")),
          closeTimeout(col("CLOSE_TIMEOUT")), openTemp(col("OPEN_TIME_TEMP")),
          holidayTemp(col("HOLIDAY_TIME_TEMP")), sectionTemp(col("SECTION_TIME_TEMP")),
          attendance(col("READERS_ATTENDANCE")), areaName(col("AREANAME")), roleIds(col("ROLE_IDS")),
          repeatEnter(col("REPEAT_ENTER"))
    {
    }

    // In memory DOOR_INDEX is the door number; the column is only a presence
    // mark. DEVICE_CODE and the fields that have no column are left alone.
    void Fill(DEVICE_DOOR& door, const QSqlQuery& query, bool bWithRoles) const
    {
        door.DOOR_CODE = IntAt(query, code);
        door.DOOR_INDEX = door.DOOR_CODE;
        door.DOOR_NAME = TextAt(query, name);
        door.ENABLE = IntAt(query, enable);
        door.IN_READER_ENABLE = IntAt(query, inEnable);
        door.OUT_READER_ENABLE = IntAt(query, outEnable);
        door.IN_READER_NAME = TextAt(query, inName);
        door.OUT_READER_NAME = TextAt(query, outName);
        door.IN_READER_TYPE = short(IntAt(query, inType));
        door.OUT_READER_TYEP = short(IntAt(query, outType));
        door.OPEN_MODE = IntAt(query, openMode);
        door.LOCK_HOLD_DURATION = IntAt(query, hold);
        door.CLOSE_TIMEOUT = IntAt(query, closeTimeout);
        door.OPEN_TIME_TEMP = TextAt(query, openTemp);
        door.HOLIDAY_TIME_TEMP = TextAt(query, holidayTemp);
        door.SECTION_TIME_TEMP = TextAt(query, sectionTemp);
        door.READERS_ATTENDANCE = TextAt(query, attendance);
        door.AREANAME = TextAt(query, areaName);
        door.REPEAT_ENTER = IntAt(query, repeatEnter);
        if (bWithRoles)
            door.ROLE_IDS = TextAt(query, roleIds);
    }

    int code, deviceCode, name, enable, inEnable, outEnable, inName, outName, inType, outType, openMode,
        hold, closeTimeout, openTemp, holidayTemp, sectionTemp, attendance, areaName, roleIds, repeatEnter;
};

QString NoControllerText(int nCode)
{
    return QString("No controller with the code %1.").arg(nCode);
}

const char* const kDeviceListSql =
    "SELECT B.DOOR_CODE, B.DOOR_NAME, B.DOOR_INDEX, B.`ENABLE`, B.IN_READER_ENABLE, B.OUT_READER_ENABLE, "
    "B.IN_READER_NAME, B.OUT_READER_NAME, B.IN_READER_TYPE, B.OUT_READER_TYEP, B.OPEN_MODE, "
    "B.LOCK_HOLD_DURATION, B.CLOSE_TIMEOUT, B.OPEN_TIME_TEMP, B.HOLIDAY_TIME_TEMP, B.SECTION_TIME_TEMP, "
    "B.READERS_ATTENDANCE, B.AREANAME, B.ROLE_IDS, B.REPEAT_ENTER, "
    "A.DEVICE_CODE AS dDEVICE_CODE, A.DEVICE_IP AS dDEVICE_IP, A.DEVICE_PORT AS dDEVICE_PORT, "
    "A.DEVICE_SN AS dDEVICE_SN, A.DEVICE_Type AS dDEVICE_Type, A.DEVICE_LOGIN_USER AS dDEVICE_LOGIN_USER, "
    "A.DEVICE_LOGIN_PWD AS dDEVICE_LOGIN_PWD, A.SOFTWARE_VERSION AS dSOFTWARE_VERSION, "
    "A.SUBNET_MASK AS dSUBNET_MASK, A.GATEWAY AS dGATEWAY, A.PROJECT_PWD AS dPROJECT_PWD, "
    "A.MASTER_CARD AS dMASTER_CARD, A.CARD_NUM AS dCARD_NUM, A.PWD_NUM AS dPWD_NUM, "
    "A.RECORD_NUM AS dRECORD_NUM, A.AREAR_ID AS dAREAR_ID, A.FULL_AREA_NAME AS dFULL_AREA_NAME, "
    "A.CONTROL_DOORS AS dCONTROL_DOORS, A.DEVICE_Memo AS dDEVICE_Memo, A.`ENABLE` AS dENABLE, "
    "A.ROW_VERSION AS dROW_VERSION "
    "FROM acm_dev_door AS B INNER JOIN acm_dev_control AS A ON A.DEVICE_CODE = B.DEVICE_CODE "
    "WHERE B.DOOR_INDEX != '-1' %1 order by  A.DEVICE_CODE,B.DOOR_CODE";

}  // namespace

// --- Writers --------------------------------------------------------------------------

bool CDataBase::AddDevice(DEVICE device)
{
    LastError().clear();
    if (!MainQuery())
        return false;
    // One transaction: a controller row whose door rows were refused would be
    // listed nowhere (it has no present door) and block every new attempt
    // under its code.
    Transaction tx(this);
    if (!tx.Begin()) {
        LastError() = tx.ErrorText();
        return false;
    }
    if (!InsertDeviceRows(device))
        return false;
    if (!tx.Commit()) {
        LastError() = tx.ErrorText();
        return false;
    }
    return true;
}

bool CDataBase::AddDeviceWithNextCode(DEVICE* pDevice, int nAtLeast, const std::function<void(DEVICE*)>& numbered)
{
    LastError().clear();
    if (!pDevice || !MainQuery())
        return false;
    DEVICE device;
    // The last stored row is read locked: another client's add waits here
    // until this one is committed, and then reads the number it took. Into
    // an empty table both may go on and one insert meets the other's lock:
    // that one is run again from its read.
    const bool bStored = RunInTransaction([&] {
        if (!ExecMainSql("SELECT DEVICE_CODE FROM ACM_DEV_CONTROL ORDER BY DEVICE_CODE DESC LIMIT 1 FOR UPDATE"))
            return false;
        const int nLargest = MainQuery()->next() ? MainQuery()->value(0).toInt() : 0;
        device = *pDevice;
        device.DEVICE_CODE = std::max(nLargest + 1, nAtLeast);
        if (numbered)
            numbered(&device);
        return InsertDeviceRows(device);
    });
    if (bStored)
        *pDevice = device;
    return bStored;
}

bool CDataBase::InsertDeviceRows(const DEVICE& device)
{
    if (!ExecMainSql(ControllerColumns(device, true).InsertInto("ACM_DEV_CONTROL")))
        return false;
    for (const DEVICE_DOOR& door : device.doors) {
        const QString strSql = DoorColumns(door, QString::number(door.DOOR_INDEX),
                                           SinglePathBackslashes(door.AREANAME), true)
                                   .InsertInto("ACM_DEV_DOOR");
        if (!ExecMainSql(strSql))
            return false;
    }
    return true;
}

bool CDataBase::ModifyDevice(DEVICE device, bool* pbOvertaken)
{
    // One transaction: the doors are first all marked removed and then made
    // present one by one, so a failure half-way would leave the controller
    // without a present door, and it would vanish from the list.
    LastError().clear();
    if (pbOvertaken)
        *pbOvertaken = false;
    Transaction tx(this);
    if (!tx.Begin()) {
        LastError() = tx.ErrorText();
        return false;
    }

    const QString strCode = SqlQuote::Text(QString::number(device.DEVICE_CODE));
    // The controller row is locked first and must still be as the dialog
    // read it, doors included: another client's address, door or schedule
    // stored meanwhile is not written over with this copy, and a controller
    // deleted meanwhile is not given door rows that belong to no controller.
    if (!HoldsRowVersion(VersionedRow::Controller, QString::number(device.DEVICE_CODE), device.nRowVersion,
                         DeviceRowName(device), pbOvertaken))
        return false;
    if (!ExecMainSql("UPDATE ACM_DEV_CONTROL SET " + ControllerColumns(device, false).Assignments()
                     + " WHERE DEVICE_CODE = " + strCode))
        return false;
    if (!ExecMainSql("SELECT DOOR_CODE FROM ACM_DEV_DOOR WHERE DEVICE_CODE = " + strCode + " AND DOOR_INDEX <> '-1'"))
        return false;
    QSet<int> present;
    while (MainQuery()->next())
        present.insert(MainQuery()->value(0).toInt());
    // Anti-passback is the controller's, not the dialog's: a present door
    // keeps it. A door that had already left the controller comes back
    // without it, as a new door would (the assignments run left to right,
    // so the first still sees the door's old mark).
    if (!ExecMainSql("UPDATE ACM_DEV_DOOR SET REPEAT_ENTER = IF(DOOR_INDEX = '-1', 0, REPEAT_ENTER), "
                     "DOOR_INDEX = '-1', ENABLE = '0' WHERE DEVICE_CODE = " + strCode))
        return false;

    for (const DEVICE_DOOR& door : device.doors) {
        const QString strAreaName = SinglePathBackslashes(door.AREANAME);
        const QString strDoorCode = SqlQuote::Text(QString::number(door.DOOR_CODE));
        if (!ExecMainSql("SELECT ID FROM ACM_DEV_DOOR WHERE DEVICE_CODE = " + strCode
                         + " AND DOOR_CODE = " + strDoorCode))
            return false;
        const bool bExists = MainQuery()->next();
        const QString strWhere = " WHERE DOOR_CODE = " + strDoorCode
                                 + " AND DEVICE_CODE = " + SqlQuote::Text(QString::number(door.DEVICE_CODE));
        QString strSql;
        // A door that comes back starts from the record's parameters, as a new door does.
        if (bExists)
            strSql = "UPDATE ACM_DEV_DOOR SET "
                     + DoorColumns(door, "1", strAreaName, false, !present.contains(door.DOOR_CODE)).Assignments()
                     + strWhere;
        else
            strSql = DoorColumns(door, "1", strAreaName, true).InsertInto("ACM_DEV_DOOR");
        if (!ExecMainSql(strSql))
            return false;
    }
    if (!tx.Commit()) {
        LastError() = tx.ErrorText();
        return false;
    }
    return true;
}

QString CDataBase::DeviceRowName(const DEVICE& device)
{
    // The remark is the controller's name on the screen; a controller
    // without one is known by its address.
    const QString strName = device.DEVICE_Memo.trimmed().isEmpty() ? device.DEVICE_IP : device.DEVICE_Memo;
    return QString("%1(%2)").arg(strName).arg(device.DEVICE_CODE);
}

bool CDataBase::SetDeviceInService(int nDeviceCode, int nEnable, const QString& strName, bool* pbGone)
{
    LastError().clear();
    if (pbGone)
        *pbGone = false;
    const QString strCode = SqlQuote::Text(QString::number(nDeviceCode));
    return RunInTransaction([&] {
        // The switch is the in-service flag alone, on the rows as stored now:
        // an address, a door or a schedule another client stored since this
        // window read the controller stays as it is.
        if (!ExecMainSql("SELECT DEVICE_CODE FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = " + strCode + " FOR UPDATE"))
            return false;
        if (!MainQuery()->next()) {
            LastError() = OtherOperatorText(VersionedRow::Controller, RowAtVersion::Gone, strName);
            if (pbGone)
                *pbGone = true;
            return false;
        }
        return ExecMainSql("UPDATE ACM_DEV_CONTROL SET ENABLE = " + SqlQuote::Text(QString::number(nEnable))
                           + " WHERE DEVICE_CODE = " + strCode)
               && ExecMainSql("UPDATE ACM_DEV_DOOR SET ENABLE = " + SqlQuote::Text(QString::number(nEnable))
                              + " WHERE DEVICE_CODE = " + strCode + " AND DOOR_INDEX <> '-1'");
    });
}

bool CDataBase::ReadDeviceVersion(int nDeviceCode, qint64* pnVersion)
{
    if (!ExecMainSql("SELECT ROW_VERSION FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = "
                     + SqlQuote::Text(QString::number(nDeviceCode))))
        return false;
    if (!MainQuery()->next()) {
        LastError() = NoControllerText(nDeviceCode);
        return false;
    }
    *pnVersion = MainQuery()->value(0).toLongLong();
    return true;
}

bool CDataBase::StoreControllerColumns(const DEVICE& device, const SqlColumnValues& cols, bool bAnyColumn,
                                       bool* pbOvertaken, qint64* pnVersion)
{
    LastError().clear();
    const QString strCode = SqlQuote::Text(QString::number(device.DEVICE_CODE));
    return RunInTransaction([&] {
        if (!HoldsRowVersion(VersionedRow::Controller, QString::number(device.DEVICE_CODE), device.nRowVersion,
                             DeviceRowName(device), pbOvertaken))
            return false;
        if (bAnyColumn
            && !ExecMainSql("UPDATE ACM_DEV_CONTROL SET " + cols.Assignments() + " WHERE DEVICE_CODE = " + strCode))
            return false;
        return !pnVersion || ReadDeviceVersion(device.DEVICE_CODE, pnVersion);
    });
}

bool CDataBase::DeviceAtVersion(const DEVICE& device, bool* pbOvertaken)
{
    return StoreControllerColumns(device, SqlColumnValues(), false, pbOvertaken, nullptr);
}

// The door-parameter dialog's store writes its own columns alone: the dialog
// calls its controller off the window's thread, and what it did not set of
// the door must not be undone by a copy of the record taken before. The row
// is locked first, so that a door gone meanwhile is refused rather than
// written to no row.
bool CDataBase::UpdateLockedRow(const QString& strTable, const QString& strWhere, const SqlColumnValues& cols,
                                const QString& strMissing)
{
    LastError().clear();
    Transaction tx(this);
    if (!tx.Begin()) {
        LastError() = tx.ErrorText();
        return false;
    }
    if (!ExecMainSql("SELECT 1 FROM " + strTable + strWhere + " FOR UPDATE"))
        return false;
    if (!MainQuery()->next()) {
        LastError() = strMissing;
        return false;
    }
    if (!ExecMainSql("UPDATE " + strTable + " SET " + cols.Assignments() + strWhere))
        return false;
    if (!tx.Commit()) {
        LastError() = tx.ErrorText();
        return false;
    }
    return true;
}

bool CDataBase::ModifyDoorParameters(const DEVICE_DOOR& door, qint64* pnVersion)
{
    SqlColumnValues cols;
    cols.Add("OPEN_MODE", door.OPEN_MODE);
    cols.Add("LOCK_HOLD_DURATION", quint32(door.LOCK_HOLD_DURATION));
    cols.Add("CLOSE_TIMEOUT", quint32(door.CLOSE_TIMEOUT));
    cols.Add("OPEN_TIME_TEMP", door.OPEN_TIME_TEMP);
    cols.Add("HOLIDAY_TIME_TEMP", door.HOLIDAY_TIME_TEMP);
    if (!UpdateLockedRow("ACM_DEV_DOOR",
                         " WHERE DEVICE_CODE = " + SqlQuote::Text(QString::number(door.DEVICE_CODE))
                             + " AND DOOR_CODE = " + SqlQuote::Text(QString::number(door.DOOR_CODE))
                             + " AND DOOR_INDEX <> '-1'",
                         cols,
                         QString("No door %1 on the controller with the code %2.").arg(door.DOOR_CODE).arg(door.DEVICE_CODE)))
        return false;
    // The version the door's store gave its controller, for a form that
    // stays open and stores again.
    return !pnVersion || ReadDeviceVersion(door.DEVICE_CODE, pnVersion);
}

bool CDataBase::StoreDoorSettings(int nDeviceCode, const std::vector<DoorSetting>& settings)
{
    LastError().clear();
    if (settings.empty())
        return true;
    const QString strCode = SqlQuote::Text(QString::number(nDeviceCode));
    return RunInTransaction([&] {
        // The controller's row is locked before its doors, in the order of
        // every store of a controller: a door's change raises the
        // controller's version (row_versions.cpp).
        if (!ExecMainSql("SELECT DEVICE_CODE FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = " + strCode + " FOR UPDATE"))
            return false;
        // The controller's present doors are locked next: a door (or the
        // whole controller) removed meanwhile is refused rather than given a
        // setting in a row nobody lists.
        if (!ExecMainSql("SELECT DOOR_CODE FROM ACM_DEV_DOOR WHERE DEVICE_CODE = " + strCode
                         + " AND DOOR_INDEX <> '-1' FOR UPDATE"))
            return false;
        QSet<int> present;
        while (MainQuery()->next())
            present.insert(MainQuery()->value(0).toInt());
        for (const DoorSetting& setting : settings) {
            if (!present.contains(setting.nDoorCode)) {
                LastError() = QString("No door %1 on the controller with the code %2.")
                                  .arg(setting.nDoorCode)
                                  .arg(nDeviceCode);
                return false;
            }
        }
        for (const DoorSetting& setting : settings) {
            if (setting.nOpenMode < 0 && setting.nRepeatEnter < 0)
                continue;
            SqlColumnValues cols;
            if (setting.nOpenMode >= 0)
                cols.Add("OPEN_MODE", setting.nOpenMode);
            if (setting.nRepeatEnter >= 0)
                cols.Add("REPEAT_ENTER", setting.nRepeatEnter);
            if (!ExecMainSql("UPDATE ACM_DEV_DOOR SET " + cols.Assignments() + " WHERE DEVICE_CODE = " + strCode
                             + " AND DOOR_CODE = " + SqlQuote::Text(QString::number(setting.nDoorCode))
                             + " AND DOOR_INDEX <> '-1'"))
                return false;
        }
        return true;
    });
}

bool CDataBase::ReadDoorSettings(const QList<int>& devices, QMap<int, std::vector<DoorSetting>>* pSettings)
{
    LastError().clear();
    if (!pSettings || !MainQuery())
        return false;
    pSettings->clear();
    if (devices.isEmpty())
        return true;
    QStringList codes;
    for (const int nCode : devices)
        codes << SqlQuote::Text(QString::number(nCode));
    if (!ExecMainSql("SELECT DEVICE_CODE, DOOR_CODE, OPEN_MODE, REPEAT_ENTER FROM ACM_DEV_DOOR WHERE DEVICE_CODE IN ("
                     + codes.join(',') + ") AND DOOR_INDEX <> '-1'"))
        return false;
    while (MainQuery()->next()) {
        const QSqlQuery& query = *MainQuery();
        (*pSettings)[query.value(0).toInt()].push_back(
            {query.value(1).toInt(), query.value(2).toInt(), query.value(3).toInt()});
    }
    return true;
}

bool CDataBase::ModifyDeviceNetwork(const DEVICE& device, bool bAddress, bool bPassword, bool* pbOvertaken,
                                    qint64* pnVersion)
{
    SqlColumnValues cols;
    if (bAddress) {
        cols.Add("DEVICE_IP", device.DEVICE_IP);
        cols.Add("SUBNET_MASK", device.SUBNET_MASK);
        cols.Add("GATEWAY", device.GATEWAY);
    }
    if (bPassword)
        cols.Add("DEVICE_LOGIN_PWD", device.DEVICE_LOGIN_PWD);
    return StoreControllerColumns(device, cols, bAddress || bPassword, pbOvertaken, pnVersion);
}

bool CDataBase::DeleteDevice(const QString& strDeviceCode, StatementTimes* pSteps)
{
    LastError().clear();
    QElapsedTimer clock;
    clock.start();
    // Each step's time goes to the breakdown when one is asked for.
    const auto step = [&](const char* pName, const QString& strSql) {
        const bool bOk = ExecMainSql(strSql);
        if (pSteps)
            pSteps->emplace_back(QString::fromLatin1(pName), clock.restart());
        return bOk;
    };
    const QString strCode = SqlQuote::Text(strDeviceCode);
    // The summaries the delete touches are those that name this controller
    // ("time:controller:mask" entries joined by ","): its entries leave them,
    // the others stay in their order. A person whose only rights were here
    // holds none now, and no summary keeps naming a controller that is gone.
    // Nobody else's summary is written: a site has as many as it has
    // persons, and one controller's delete must not rebuild them all. A code
    // that is no number names no controller.
    bool bNumber = false;
    const qint64 nCode = strDeviceCode.trimmed().toLongLong(&bNumber);
    const QString strEntry = ":" + QString::number(nCode) + ":";
    // Change rows not yet written to the controller wait for its next download;
    // with the controller gone they go too, every client's: a row another
    // client has in flight must not be committed for a controller that is
    // gone, nor for one that takes its number later.
    const auto deletePending = [&] {
        QStringList deviceTables, roleTables;
        if (!ReadClientChangeTables(&deviceTables, &roleTables))
            return false;
        for (const QString& strTable : deviceTables) {
            if (!step("pending changes", "delete from " + strTable + " where DEVICE_CODE = " + strCode))
                return false;
        }
        return true;
    };
    // Every step or none: a step that fails ends the delete, and the
    // controller stays whole with its doors, rights and summaries, rather than
    // coming back at the next start without the rights its cards still open
    // doors with.
    const bool bDeleted = RunInTransaction([&] {
        if (pSteps)
            pSteps->clear();
        return step("controller row", "delete from ACM_DEV_CONTROL where DEVICE_CODE = " + strCode)
               && step("door rows", "delete from ACM_DEV_DOOR where DEVICE_CODE = " + strCode)
               && (!bNumber
                   || step("right summaries",
                           "UPDATE ACM_OWNER_EXIT SET DOOR_RIGHT_DOOR = TRIM(LEADING ',' FROM REGEXP_REPLACE(CONCAT(',', "
                           "DOOR_RIGHT_DOOR), " + SqlQuote::Text(",[^,]*" + strEntry + "[^,]*") + ", '')) "
                           "WHERE DOOR_RIGHT_DOOR LIKE " + SqlQuote::Text("%" + strEntry + "%")))
               && step("rights", "delete from ACM_ACCESS_DEVICE_RIGHT where DEVICE_CODE = " + strCode)
               && step("role doors", "delete from acm_access_role_door where DEVICE_CODE = " + strCode)
               && deletePending() && (!bNumber || SettleSchedulesWithout(nCode));
    });
    if (pSteps)
        pSteps->emplace_back(QStringLiteral("commit"), clock.restart());
    return bDeleted;
}

bool CDataBase::DeleteDevices(std::vector<DEVICE>& vecDevice)
{
    for (const DEVICE& device : vecDevice)
        if (!DeleteDevice(QString::number(device.DEVICE_CODE)))
            return false;
    return true;
}

bool CDataBase::ModifyDoor(DEVICE_DOOR door)
{
    if (!MainQuery())
        return false;
    const QString strSql = "UPDATE ACM_DEV_DOOR SET "
                           + DoorColumns(door, QString::number(door.DOOR_INDEX), door.AREANAME, true).Assignments()
                           + " WHERE DEVICE_CODE = " + SqlQuote::Text(QString::number(door.DEVICE_CODE))
                           + " AND DOOR_CODE = " + SqlQuote::Text(QString::number(door.DOOR_CODE));
    if (!ExecMainSql(strSql))
        return false;
    return true;
}

// --- Readers --------------------------------------------------------------------------

bool CDataBase::GetAllDevice(std::vector<DEVICE*>* pVecDevice)
{
    return GetDeviceBySql(pVecDevice, QString::fromLatin1(kDeviceListSql).arg(QString()));
}

CDataBase::RowRead CDataBase::ReadStoredDevice(int nDeviceCode, DEVICE* pDevice)
{
    std::vector<DEVICE*> devices;
    const bool bRead = pDevice
                       && GetDeviceBySql(&devices, QString::fromLatin1(kDeviceListSql)
                                                       .arg("AND A.DEVICE_CODE = "
                                                            + SqlQuote::Text(QString::number(nDeviceCode))));
    const RowRead read = !bRead ? RowRead::Failed : devices.empty() ? RowRead::Gone : RowRead::Read;
    if (read == RowRead::Read)
        *pDevice = *devices.front();
    for (DEVICE* pRead : devices)
        delete pRead;
    return read;
}

bool CDataBase::GetDeviceBySql(std::vector<DEVICE*>* pVecDevice, const QString& strSql)
{
    LastError().clear();
    if (!pVecDevice || !MainQuery())
        return false;
    pVecDevice->clear();
    if (!ExecMainSql(strSql))
        return false;

    const ColumnIndex col(MainQuery()->record());
    const ControllerPositions controller(col, "d");
    const DoorPositions doors(col);

    DEVICE* pCurrent = nullptr;
    int nPreviousCode = -1;
    while (MainQuery()->next()) {
        const int nCode = IntAt(*MainQuery(), controller.code);
        if (!pCurrent || nCode != nPreviousCode) {
            if (pCurrent)
                pVecDevice->push_back(pCurrent);
            pCurrent = new DEVICE;
            pCurrent->DEVICE_CODE = nCode;
            controller.Fill(*pCurrent, *MainQuery());
            nPreviousCode = nCode;
        }
        DEVICE_DOOR door;
        doors.Fill(door, *MainQuery(), true);
        door.DEVICE_CODE = pCurrent->DEVICE_CODE;
        pCurrent->DOOR_AREA_NAMES += door.AREANAME + ";";
        pCurrent->doors.push_back(door);
    }
    if (pCurrent)
        pVecDevice->push_back(pCurrent);
    return LastError().isEmpty();
}

bool CDataBase::GetDevice(DEVICE* pDevice)
{
    LastError().clear();
    if (!pDevice || !MainQuery())
        return false;
    const QString strCode = SqlQuote::Text(QString::number(pDevice->DEVICE_CODE));
    if (!ExecMainSql("SELECT *, ROW_VERSION FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = " + strCode))
        return false;
    if (!MainQuery()->next()) {
        // The record is left as it was: there is nothing to fill it from.
        LastError() = NoControllerText(pDevice->DEVICE_CODE);
        return false;
    }
    ControllerPositions(ColumnIndex(MainQuery()->record()), "").Fill(*pDevice, *MainQuery());
    pDevice->DOOR_AREA_NAMES.clear();
    pDevice->doors.clear();

    if (!ExecMainSql("SELECT * FROM  ACM_DEV_DOOR  where  DEVICE_CODE =" + strCode, ErrorMode::AppendItem))
        return true;
    const DoorPositions doors(ColumnIndex(MainQuery()->record()));
    while (MainQuery()->next()) {
        DEVICE_DOOR door;
        doors.Fill(door, *MainQuery(), false);
        door.DEVICE_CODE = IntAt(*MainQuery(), doors.deviceCode);
        pDevice->DOOR_AREA_NAMES += door.AREANAME + ";";
        pDevice->doors.push_back(door);
    }
    return true;
}

bool CDataBase::GetDoor(DEVICE_DOOR* pDoor)
{
    if (!pDoor || !MainQuery())
        return false;
    const QString strSql = "SELECT * FROM ACM_DEV_DOOR WHERE DEVICE_CODE = "
                           + SqlQuote::Text(QString::number(pDoor->DEVICE_CODE))
                           + " AND DOOR_CODE = " + SqlQuote::Text(QString::number(pDoor->DOOR_CODE));
    if (!ExecMainSql(strSql, ErrorMode::AppendItem))
        return false;
    if (!MainQuery()->next())
        return false;
    const DoorPositions doors(ColumnIndex(MainQuery()->record()));
    doors.Fill(*pDoor, *MainQuery(), false);
    pDoor->DEVICE_CODE = IntAt(*MainQuery(), doors.deviceCode);
    return true;
}
