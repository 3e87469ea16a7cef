#include "SyncDialect.h"

#include "DeviceRecords.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>

namespace {

const char* const kDateTimeFormat = "yyyy-MM-dd hh:mm:ss";
// "t_changeshuaka" keeps the milliseconds of a swipe.
const char* const kMillisecondFormat = "yyyy-MM-dd hh:mm:ss.zzz";

}  // namespace

// --- SyncDialect ---------------------------------------------------------------

SyncDialect::SyncDialect(Flavour flavour, bool bMariaDbServer, const QSqlDriver* pDriver)
    : m_flavour(flavour),
      m_bMariaDbServer(bMariaDbServer),
      m_pDriver(pDriver),
      m_textField(QString(), QMetaType(QMetaType::QString))
{
}

SyncDialect::Flavour SyncDialect::FlavourOf(int nSyncType)
{
    return nSyncType == 2 ? Flavour::Oracle : Flavour::SqlServer;
}

bool SyncDialect::IsMariaDbName(const QString& strDbmsName)
{
    return strDbmsName.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive)
           || strDbmsName.contains(QLatin1String("MySQL"), Qt::CaseInsensitive);
}

QString SyncDialect::Text(const QString& strValue) const
{
    m_textField.setValue(strValue);
    return m_pDriver->formatValue(m_textField);
}

QString SyncDialect::Number(qint64 nValue) const
{
    return Text(QString::number(nValue));
}

QString SyncDialect::TopRows(int nRows) const
{
    return m_bMariaDbServer ? QString() : QStringLiteral("top %1 ").arg(nRows);
}

QString SyncDialect::LimitRows(int nRows) const
{
    return m_bMariaDbServer ? QStringLiteral(" LIMIT %1").arg(nRows) : QString();
}

QString SyncDialect::DateTime(const QDateTime& time) const
{
    const QString strText = Text(time.toString(kDateTimeFormat));
    if (m_flavour == Flavour::Oracle)
        return "TO_DATE(" + strText + ", 'YYYY-MM-DD HH24:MI:SS')";
    return strText;
}

QStringList SyncDialect::SessionSetup() const
{
    if (m_flavour != Flavour::SqlServer || m_bMariaDbServer)
        return {};
    // Under DATEFORMAT dmy (a British or German login) SQL Server reads
    // '2024-05-01 ...' as year, day, month.
    return {QStringLiteral("SET QUOTED_IDENTIFIER ON"), QStringLiteral("SET DATEFORMAT ymd")};
}

// --- Statements ------------------------------------------------------------------

namespace SyncStatements {

QString OracleCardEvent(const SyncDialect& d, const ACCESS_CARDEVENT& event)
{
    // The row's key: card, second, controller, door and reader run together.
    const QString strId = event.CARD_NUMBER + event.SWIPE_TIME.toString("yyyyMMddhhmmss")
                          + QString::number(event.DEVICE_CODE) + QString::number(event.CHANNEL_SEQ)
                          + QString::number(event.UNIT_SEQ);
    const QString strDoorId = QString::number(event.DEVICE_CODE) + QString::number(event.CHANNEL_SEQ);
    // Joined rather than filled in with arg(): a "%1" inside a name must stay text.
    const QStringList values = {d.Text(strId),           d.Text(event.CARD_NUMBER),
                                d.Text(event.SWIPE_CODE), d.Text(event.SWIPE_NAME),
                                d.Text(event.OWNER_NAME), d.DateTime(event.SWIPE_TIME),
                                d.Number(event.EVENT_SUBTYPE - 1), d.Text(strDoorId),
                                d.Text(event.CHANNEL_NAME), d.Number(event.OPEN_TYPE)};
    return "INSERT INTO \"tv_access_cardevent\"(ID, MJKH,YHID, YHXM,DWMC,JCSJ  ,JCLX,MID,MMC,JLLY,GXSJ,SFTB)  VALUES("
           + values.join(QLatin1Char(',')) + ", SYSDATE,0)";
}

QString ChangeRecordCardEvent(const SyncDialect& d, const ACCESS_CARDEVENT& event)
{
    const QStringList values = {d.Text(event.CARD_NUMBER), d.Text(event.SWIPE_TIME.toString(kMillisecondFormat)),
                                d.Number(event.EVENT_SUBTYPE - 1), d.Text(event.DEVICE_NAME)};
    return "INSERT INTO \"t_changeshuaka\"(CardId, Time,State, ip)  VALUES(" + values.join(QLatin1Char(',')) + ")";
}

QString NewestCardChange(const SyncDialect& d, const QString& strOwnerCode)
{
    return "select  " + d.TopRows(1) + "sCardCode from  [qcardchange] where iJobNum = " + d.Text(strOwnerCode)
           + " ORDER BY iChangeTime desc   " + d.LimitRows(1);
}

QString NextChangeRecords(const SyncDialect& d, int nLastId)
{
    return "SELECT " + d.TopRows(kChangeRecordsPerReload)
           + "id, userid, cardid, cometime,outtime,types,ip,username  FROM  t_changerecord  WHERE  id > "
           + QString::number(nLastId) + " order by id  " + d.LimitRows(kChangeRecordsPerReload);
}

}  // namespace SyncStatements

// --- Errors ------------------------------------------------------------------------

namespace SyncErrors {

Kind Classify(const QString& strNativeCode, const QString& strSqlState, const QString& strText)
{
    // Duplicate key: SQL Server 2627 (primary key or unique constraint) and
    // 2601 (unique index), MariaDB 1062. Oracle's ORA-00001 is in its text (its
    // native number, 1, says too little on its own).
    static const QStringList duplicateCodes = {"2627", "2601", "1062"};
    if (duplicateCodes.contains(strNativeCode) || strText.contains(QLatin1String("ORA-00001"))
        || strText.contains(QLatin1String("Duplicate entry")))
        return Kind::Duplicate;

    // A connection that is gone: SQLSTATE class 08; Oracle's end-of-file on the
    // channel, not connected, lost contact and no listener; MariaDB's server
    // gone away, lost during the query and cannot connect, and its connector's
    // network read and write errors.
    if (strSqlState.startsWith(QLatin1String("08")))
        return Kind::LostConnection;
    // Every answer of a server carries an SQLSTATE or a number. Without either
    // the driver had nothing to ask (ODBC without a statement handle on a dead
    // connection, whatever text Qt adds): the server has refused nothing.
    const QString strCode = strNativeCode.trimmed();
    if ((strCode.isEmpty() || strCode == QLatin1String("0")) && strSqlState.trimmed().isEmpty())
        return Kind::LostConnection;
    static const QStringList lostCodes = {"2006", "2013", "2002", "5013", "5014"};
    if (lostCodes.contains(strNativeCode))
        return Kind::LostConnection;
    static const QStringList lostTexts = {"ORA-03113", "ORA-03114", "ORA-03135", "ORA-12541",
                                          "MySQL server has gone away", "Lost connection to MySQL server",
                                          "Communication link failure"};
    for (const QString& strLost : lostTexts)
        if (strText.contains(strLost))
            return Kind::LostConnection;
    return Kind::Other;
}

}  // namespace SyncErrors

// --- Connection text -----------------------------------------------------------------

namespace SyncConnectString {

bool Braced(const QString& strValue, QString* pOut)
{
    if (strValue.contains(QLatin1Char('}')))
        return false;
    *pOut = QLatin1Char('{') + strValue + QLatin1Char('}');
    return true;
}

QString TimeoutKeys(int nLoginSeconds, int nQuerySeconds)
{
    return QString(";Timeout=%2;CONN_TIMEOUT=%1;READ_TIMEOUT=%2;WRITE_TIMEOUT=%2").arg(nLoginSeconds).arg(nQuerySeconds);
}

QString TimeoutOptions(int nLoginSeconds, int nQuerySeconds)
{
    return QString("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%2").arg(nLoginSeconds).arg(nQuerySeconds);
}

QString TdsVersionFor(const QString& strDriver, const QString& strTdsVersion)
{
    // Left to guess, FreeTDS tries one protocol version after another and
    // forgets the login time-out on the way: a server that takes the connection
    // and never answers holds the caller for good. 7.4 is what every SQL Server
    // since 2012 speaks; an older one answers with its own version.
    if (strTdsVersion.trimmed().isEmpty() && strDriver.contains(QLatin1String("FreeTDS"), Qt::CaseInsensitive))
        return QString::fromLatin1(kFreeTdsVersion);
    return strTdsVersion.trimmed();
}

bool Odbc(const QString& strDriver, const QString& strHost, const QString& strDatabase, const QString& strPort,
          const QString& strTdsVersion, QString* pOut, QString* pBadValue)
{
    struct Item
    {
        const char* pKey;
        const char* pSetting;
        QString strValue;
        bool bRequired;
    };
    const Item items[] = {
        {"DRIVER", "SyncDataBase/OdbcDriver", strDriver, true},
        {"SERVER", "SyncDataBase/HostName", strHost, true},
        {"DATABASE", "SyncDataBase/DbName", strDatabase, true},
        {"PORT", "SyncDataBase/OdbcPort", strPort, false},
        {"TDS_Version", "SyncDataBase/TdsVersion", TdsVersionFor(strDriver, strTdsVersion), false},
    };
    QStringList parts;
    for (const Item& item : items) {
        if (!item.bRequired && item.strValue.isEmpty())
            continue;
        QString strBraced;
        if (!Braced(item.strValue, &strBraced)) {
            *pBadValue = QLatin1String(item.pSetting);
            return false;
        }
        parts << QLatin1String(item.pKey) + QLatin1Char('=') + strBraced;
    }
    *pOut = parts.join(QLatin1Char(';'));
    return true;
}

}  // namespace SyncConnectString
