// CDataBase: door records (ACM_RECORD), attendance swipes (ACM_ATTENDANCE_RECORD)
// and the alarm log (ACM_ALARMLOG): storing controller events and paging through
// them newest first.
//
// Controllers report an event again when its stored records are drawn after a
// live message, so "already stored" counts as stored. The unique indexes that
// make a second copy a duplicate come from the upgrade (record_indexes.cpp).

#include "CDataBase.h"

#include "Helpers.h"
#include "Language.h"
#include "RecordText.h"
#include "SqlQuote.h"
#include "SqlSpool.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <charconv>

namespace {

// One row of a multi-row INSERT, each value quoted and appended onto the
// row's one text. A controller's stored records come by the thousand: twenty
// small texts per row, joined, cost as much as a good share of the server's
// work on the row.
class RowText
{
public:
    RowText()
    {
        m_strRow.reserve(320);
        m_strRow += QLatin1Char('(');
    }

    RowText& Text(const QString& strValue)
    {
        Next();
        SqlQuote::AppendText(&m_strRow, strValue);
        return *this;
    }

    RowText& Number(int nValue)
    {
        Next();
        char buffer[16];
        const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, nValue);
        m_strRow += QLatin1Char('\'');
        m_strRow += QLatin1String(buffer, int(result.ptr - buffer));
        m_strRow += QLatin1Char('\'');
        return *this;
    }

    // "yyyy-MM-dd hh:mm:ss"; a time the event does not carry is NULL: a
    // date-time column takes no empty text.
    RowText& Time(const QDateTime& time)
    {
        Next();
        if (!time.isValid()) {
            m_strRow += QLatin1String("NULL");
            return *this;
        }
        const QDate date = time.date();
        const QTime clock = time.time();
        // Years of four digits; any other year is written as Qt writes it.
        if (date.year() < 1 || date.year() > 9999) {
            SqlQuote::AppendText(&m_strRow, time.toString("yyyy-MM-dd hh:mm:ss"));
            return *this;
        }
        char buffer[] = "'0000-00-00 00:00:00'";
        const auto put = [&buffer](int nAt, int nValue, int nDigits) {
            for (int i = nAt + nDigits - 1; i >= nAt; --i, nValue /= 10)
                buffer[i] = char('0' + nValue % 10);
        };
        put(1, date.year(), 4);
        put(6, date.month(), 2);
        put(9, date.day(), 2);
        put(12, clock.hour(), 2);
        put(15, clock.minute(), 2);
        put(18, clock.second(), 2);
        m_strRow += QLatin1String(buffer, int(sizeof buffer) - 1);
        return *this;
    }

    // A fixed piece of statement text: an empty value, NOW().
    RowText& Sql(const char* szSql)
    {
        Next();
        m_strRow += QLatin1String(szSql);
        return *this;
    }

    QString Done()
    {
        m_strRow += QLatin1Char(')');
        return std::move(m_strRow);
    }

private:
    void Next()
    {
        if (m_strRow.size() > 1)
            m_strRow += QLatin1Char(',');
    }

    QString m_strRow;
};

QString Q(const QString& strValue)
{
    return SqlQuote::Text(strValue);
}

QString Q(int nValue)
{
    return QLatin1Char('\'') + QString::number(nValue) + QLatin1Char('\'');
}

// Openings by open methods 5 and 6 involve no card: whatever the controller left
// in the card field is not a card number.
bool OpensWithoutCard(int nOpenType)
{
    return nOpenType == 5 || nOpenType == 6;
}

// The person text of an alarm: who raised it, else the card, else the door's area.
QString AlarmPersonText(const ACCESS_CARDEVENT& event)
{
    if (!event.SWIPE_CODE.isEmpty())
        return event.SWIPE_NAME + "(" + event.SWIPE_CODE + ")";
    if (!event.CARD_NUMBER.isEmpty())
        return event.CARD_NUMBER;
    return event.MEMO;
}

QString AlarmValues(const ACCESS_CARDEVENT& event)
{
    return RowText()
        .Number(event.DEVICE_CODE)
        .Sql("'0'")
        .Number(event.UNIT_SEQ)
        .Number(event.CHANNEL_SEQ)
        .Text(event.CHANNEL_NAME)
        .Number(event.ALARM_STAT)
        .Number(event.ALARM_TYPE)
        .Time(event.SWIPE_TIME)
        .Sql("''")
        .Text(AlarmPersonText(event))
        .Sql("''")
        .Sql("''")
        .Text(event.OWNER_NAME)
        .Time(event.OPERATE_TIME)
        .Text(event.HANDEL_MESSAGE)
        .Sql("'0'")
        .Text(event.DEVICE_NAME)
        .Done();
}

const char* const kAlarmInto =
    "ACM_ALARMLOG(DEVICE_CODE,UNIT_TYPE,UNIT_SEQ,CHANNEL_SEQ,CHANNEL_NAME,ALARM_STAT,ALARM_TYPE,ALARM_DATE,"
    "ALARM_GRADE,ALARM_PICTURE,ALARM_PICTURE_SIZE,ALARM_CODE,HANDLE_USER,HANDLE_DATE,HANDEL_MESSAGE,HANDLE_STAT,"
    "DEVICE_NAME)";

}  // namespace

// --- Storing -------------------------------------------------------------------------

bool CDataBase::AddOpenDoorRecords(std::vector<ACCESS_CARDEVENT> vecEvent)
{
    LastError().clear();
    QSqlQuery query(ThreadConnection());

    QStringList lstRecord;
    lstRecord.reserve(int(vecEvent.size()));
    for (ACCESS_CARDEVENT& event : vecEvent) {
        if (OpensWithoutCard(event.OPEN_TYPE))
            event.CARD_NUMBER.clear();
        // The same path arrives with single or doubled backslashes; it is stored
        // with single ones either way.
        event.OWNER_NAME = RecordText::UndoubleBackslashes(event.OWNER_NAME);
        event.MEMO = RecordText::UndoubleBackslashes(event.MEMO);
        const int nOpenResult = event.EVENT_STATUS != 0 ? 0 : event.OPEN_RESULT;
        lstRecord << RowText()
                         .Number(event.DEVICE_CODE)
                         .Number(event.UNIT_SEQ)
                         .Number(event.CHANNEL_SEQ)
                         .Text(event.CHANNEL_NAME)
                         .Sql("''")
                         .Text(event.OWNER_NAME)
                         .Text(event.CARD_NUMBER)
                         .Text(event.SWIPE_NAME)
                         .Time(event.SWIPE_TIME)
                         .Sql("''")
                         .Number(event.OPEN_TYPE)
                         .Number(nOpenResult)
                         .Time(event.OPERATE_TIME)
                         .Sql("''")
                         .Sql("''")
                         .Sql("''")
                         .Sql("''")
                         .Text(event.MEMO)
                         .Text(event.SWIPE_CODE)
                         .Done();
    }
    const int nSyncType = m_nSyncType;
    const bool bHandOn = nSyncType == 2 || nSyncType == 3;
    const QString strBatch = bHandOn ? NewHandOffBatch() : QString();
    QStringList lstHandOff;
    QStringList lstCleared;
    // The door records, their attendance copies and what is due for the
    // customer are stored together or not at all; the rows of batches an
    // earlier store handed off, synced since, go in the same transaction.
    const bool bStored = RunInTransaction([&] {
        lstHandOff.clear();
        if (bHandOn && !ClearSyncedHandOffs(query, &lstCleared))
            return false;
        std::vector<bool> vecNew;
        const std::vector<bool> vecStored = InsertRows(
            query,
            "ACM_RECORD(DEVICE_CODE,UNIT_SEQ,CHANNEL_SEQ,CHANNEL_NAME,OWNER_CODE,OWNER_NAME,CARD_NUMBER,SWIPE_NAME,"
            "SWIPE_TIME,OPERATE_NAME,OPEN_TYPE,OPEN_RESULT,OPERATE_TIME,PICTURE1,PICTURE2,PICTURE3,PICTURE4,MEMO,"
            "SWIPE_CODE)",
            lstRecord, true, bHandOn ? &vecNew : nullptr);
        if (!LastError().isEmpty())
            return false;

        // A swipe at an attendance reader is stored a second time for
        // attendance, but only when its door record is stored.
        QStringList lstAttendance;
        for (size_t i = 0; i < vecEvent.size(); ++i) {
            const ACCESS_CARDEVENT& event = vecEvent[i];
            if (!vecStored[i] || event.ATTENDANCE_FLAG == 0)
                continue;
            lstAttendance << RowText()
                                 .Number(event.DEVICE_CODE)
                                 .Number(event.CHANNEL_SEQ)
                                 .Number(event.UNIT_SEQ)
                                 .Text(event.CHANNEL_NAME)
                                 .Text(event.READER_NAME)
                                 .Text(event.MEMO)
                                 .Text(event.OWNER_NAME)
                                 .Text(event.CARD_NUMBER)
                                 .Text(event.SWIPE_CODE)
                                 .Text(event.SWIPE_NAME)
                                 .Time(event.SWIPE_TIME)
                                 .Sql("NOW()")
                                 .Done();
        }
        if (!lstAttendance.isEmpty())
            InsertRows(query,
                       "ACM_ATTENDANCE_RECORD(DEVICE_CODE,DOOR_SEQ,READER_SEQ,DOOR_NAME,READER_NAME,OWNER_AREA,"
                       "OWNER_DEP,CARD_NUMBER,SWIPE_CODE,SWIPE_NAME,SWIPE_TIME,OPERATE_TIME)",
                       lstAttendance, true);
        if (!LastError().isEmpty())
            return false;

        // Records drawn again from a controller are there already, and so are
        // they in the customer's database.
        if (!bHandOn)
            return true;
        std::vector<ACCESS_CARDEVENT> vecNewEvents;
        for (size_t i = 0; i < vecEvent.size(); ++i)
            if (vecNew[i])
                vecNewEvents.push_back(vecEvent[i]);
        lstHandOff = CardEventStatements(std::move(vecNewEvents));
        return lstHandOff.isEmpty() || KeepForHandOff(query, strBatch, lstHandOff);
    });
    if (!bStored)
        lstHandOff.clear();
    if (bHandOn) {
        if (bStored)
            if (const std::shared_ptr<SqlSpoolQueue> pSpool = CardEventSpool())
                pSpool->ForgetBatches(lstCleared);
        HandOffStoredBatch(lstHandOff, strBatch);
    }
    return bStored;
}

bool CDataBase::AddAlarmRecord(ACCESS_CARDEVENT event)
{
    LastError().clear();
    QSqlQuery query(ThreadConnection());
    InsertRows(query, kAlarmInto, {AlarmValues(event)}, true);
    return LastError().isEmpty();
}

bool CDataBase::AddAlarmRecords(std::vector<ACCESS_CARDEVENT> vecEvent)
{
    LastError().clear();
    QSqlQuery query(ThreadConnection());
    QStringList lstValues;
    lstValues.reserve(int(vecEvent.size()));
    for (ACCESS_CARDEVENT& event : vecEvent) {
        // Log entries of some alarms carry no reader; the controller fills the
        // field with whatever it holds.
        if (event.UNIT_SEQ < 0 || event.UNIT_SEQ > 1000)
            event.UNIT_SEQ = 0;
        lstValues << AlarmValues(event);
    }
    InsertRows(query, kAlarmInto, lstValues, true);
    return LastError().isEmpty();
}

// --- Pages -----------------------------------------------------------------------------

namespace {

// The block map is made from counts of the matching records per bucket of this
// many consecutive ids: the server counts (one pass over an index, as a COUNT(*)
// does) and each block boundary is then looked up inside one bucket.
constexpr qint64 kIdBucket = 256;
// Boundary look-ups sent in one statement.
constexpr int kBoundariesPerStatement = 500;

QString OpenDoorWhere(const OPENDOOR_QUERY_CONDITION& condition)
{
    QString strCondition = "SWIPE_TIME >= " + Q(condition.strStartTime) + " AND SWIPE_TIME <= " + Q(condition.strEndTime);
    // The card number matches whole, as typed or in the one form cards are
    // stored in ("a1b2" finds "0000A1B2"; a record kept as the controller or
    // the customer's database wrote it, "AB12" or "0001234567", is found by
    // that text); names, departments and person codes by their beginning,
    // with '%' and '_' in the operator's text matching only themselves.
    if (!condition.strCardNO.trimmed().isEmpty())
        strCondition += " AND CARD_NUMBER IN (" + Q(condition.strCardNO.trimmed()) + ", "
                        + Q(CardNumberKey(condition.strCardNO)) + ")";
    if (!condition.strName.isEmpty())
        strCondition += " AND SWIPE_NAME LIKE '" + SqlQuote::LikeBody(condition.strName) + "%'";
    if (!condition.strDepartmentName.isEmpty())
        strCondition += " AND OWNER_NAME LIKE '" + RecordText::DepartmentLikeBody(condition.strDepartmentName) + "%'";
    if (!condition.strDoorID.isEmpty())
        strCondition += " AND CHANNEL_SEQ = " + Q(condition.strDoorID);
    if (!condition.strDeviceID.isEmpty())
        strCondition += " AND DEVICE_CODE = " + Q(condition.strDeviceID);
    if (!condition.strPersonID.isEmpty())
        strCondition += " AND SWIPE_CODE LIKE '" + SqlQuote::LikeBody(condition.strPersonID) + "%'";
    return strCondition;
}

QString AlarmWhere(const ALARM_QUERY_CONDITION& condition)
{
    QString strCondition = "ALARM_DATE >= " + Q(condition.strStartTime) + " AND ALARM_DATE <= " + Q(condition.strEndTime);
    if (!condition.strDoorID.isEmpty())
        strCondition += " AND CHANNEL_SEQ = " + Q(condition.strDoorID);
    // Alarm type 15 and handle state 4 are the pages' "any".
    if (condition.nAlarmType != 15)
        strCondition += " AND ALARM_TYPE = " + Q(condition.nAlarmType);
    if (condition.nHandleState != 4)
        strCondition += " AND HANDLE_STAT = " + Q(condition.nHandleState);
    if (!condition.strDeviceID.isEmpty())
        strCondition += " AND DEVICE_CODE = " + Q(condition.strDeviceID);
    return strCondition;
}

}  // namespace

bool CDataBase::RunRecordPage(const QString& strTable, const QString& strColumns, const QString& strWhere,
                              int nRowLimit, int nStartId, int nBuildIndex,
                              const std::function<void(const QSqlQuery&)>& readRow, std::map<int, int>* pMapBlock,
                              int* pTotalCount)
{
    if (nRowLimit <= 0) {
        LastError() = TranslateToQString("The number of rows per query must be above 0.");
        return false;
    }
    QString strBounded = strWhere + (nStartId > 0 ? " AND ID <= " + QString::number(nStartId) : QString());

    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    auto fail = [&]() {
        LastError() = StatementFailure(query);
        return false;
    };

    // Buckets of ids with their matching records, newest first.
    struct Bucket
    {
        qint64 nIndex = 0;
        qint64 nCount = 0;
        qint64 nMaxId = 0;
    };
    std::vector<Bucket> vecBuckets;
    qint64 nMatching = 0;
    if (nBuildIndex != 0) {
        if (!ExecSql(&query,
                     "SELECT ID DIV " + QString::number(kIdBucket) + ", COUNT(*), MAX(ID) FROM " + strTable
                         + " WHERE " + strBounded + " GROUP BY 1 ORDER BY NULL",
                     true))
            return fail();
        while (query.next()) {
            vecBuckets.push_back({query.value(0).toLongLong(), query.value(1).toLongLong(),
                                  query.value(2).toLongLong()});
            nMatching += vecBuckets.back().nCount;
        }
        // Sorted here: the server's sort of the groups costs as much again as
        // the count over a large result.
        std::sort(vecBuckets.begin(), vecBuckets.end(),
                  [](const Bucket& a, const Bucket& b) { return a.nIndex > b.nIndex; });
        // Records stored from now on lie above the counted ones and stay out of
        // this result, so that its rows, blocks and total agree.
        if (!vecBuckets.empty())
            strBounded += " AND ID <= " + QString::number(vecBuckets.front().nMaxId);
    }

    if (readRow && (nBuildIndex == 0 || nMatching > 0)) {
        if (!ExecSql(&query,
                     "SELECT " + strColumns + " FROM " + strTable + " WHERE " + strBounded
                         + " ORDER BY ID DESC LIMIT " + QString::number(nRowLimit),
                     true))
            return fail();
        while (query.next())
            readRow(query);
    }

    if (nBuildIndex != 0 && nMatching > 0) {
        (*pMapBlock)[0] = int(vecBuckets.front().nMaxId);
        // Block k begins with the matching record at position k * nRowLimit,
        // newest first: found as its offset inside the bucket that holds it.
        QStringList lstLookups;
        size_t nBucket = 0;
        qint64 nBefore = 0;
        for (qint64 nPosition = nRowLimit; nPosition < nMatching; nPosition += nRowLimit) {
            while (nBefore + vecBuckets[nBucket].nCount <= nPosition)
                nBefore += vecBuckets[nBucket++].nCount;
            const Bucket& bucket = vecBuckets[nBucket];
            // The condition holds the operator's text: it is joined, never
            // passed through arg(), whose placeholders it could hold.
            lstLookups << "(SELECT " + QString::number(nPosition / nRowLimit) + ", ID FROM " + strTable
                              + " FORCE INDEX (PRIMARY) WHERE " + strBounded + " AND ID >= "
                              + QString::number(bucket.nIndex * kIdBucket) + " AND ID <= "
                              + QString::number(bucket.nMaxId) + " ORDER BY ID DESC LIMIT "
                              + QString::number(nPosition - nBefore) + ", 1)";
        }
        for (int i = 0; i < lstLookups.size(); i += kBoundariesPerStatement) {
            if (!ExecSql(&query, lstLookups.mid(i, kBoundariesPerStatement).join(" UNION ALL "), true))
                return fail();
            while (query.next())
                (*pMapBlock)[query.value(0).toInt()] = query.value(1).toInt();
        }
    }

    // The total is that of the whole search; a block load asks for none.
    if (pTotalCount) {
        if (nBuildIndex != 0 && nStartId <= 0) {
            *pTotalCount = int(nMatching);
        } else {
            if (!ExecSql(&query, "SELECT COUNT(*) FROM " + strTable + " WHERE " + strWhere, true) || !query.next())
                return fail();
            *pTotalCount = query.value(0).toInt();
        }
    }
    return true;
}

bool CDataBase::CountRecords(const QString& strTable, const QString& strWhere, int* pTotal, int* pNewestId)
{
    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    if (!ExecSql(&query, "SELECT COUNT(*), COALESCE(MAX(ID), 0) FROM " + strTable + " WHERE " + strWhere, true)
        || !query.next()) {
        LastError() = StatementFailure(query);
        return false;
    }
    *pTotal = query.value(0).toInt();
    *pNewestId = query.value(1).toInt();
    return true;
}

bool CDataBase::CountOpenDoorRecords(const OPENDOOR_QUERY_CONDITION& condition, int* pTotal, int* pNewestId)
{
    return CountRecords("ACM_RECORD", OpenDoorWhere(condition), pTotal, pNewestId);
}

bool CDataBase::CountAlarmRecords(const ALARM_QUERY_CONDITION& condition, int* pTotal, int* pNewestId)
{
    return CountRecords("ACM_ALARMLOG", AlarmWhere(condition), pTotal, pNewestId);
}

// The page readers below copy a blank record for each row: a new one reads the
// clock for its two times, which costs more than the rest of the row.

bool CDataBase::GetOpenDoorRecordPage(std::vector<ACCESS_CARDEVENT>* pVecRecord, std::map<int, int>* pMapBlock,
                                      OPENDOOR_QUERY_CONDITION condition, int* pTotalCount, int nRowLimit,
                                      int nStartId, int nBuildIndex)
{
    const QString strCondition = OpenDoorWhere(condition);

    return RunRecordPage(
        "ACM_RECORD", "ID,DEVICE_CODE,CHANNEL_SEQ,CHANNEL_NAME,OWNER_NAME,CARD_NUMBER,SWIPE_NAME,OPEN_TYPE,SWIPE_TIME,MEMO,"
        "OPEN_RESULT,SWIPE_CODE",
        strCondition, nRowLimit, nStartId, nBuildIndex,
        [pVecRecord, blank = ACCESS_CARDEVENT()](const QSqlQuery& query) {
            ACCESS_CARDEVENT record = blank;
            record.ID = query.value(0).toInt();
            record.DEVICE_CODE = query.value(1).toInt();
            record.CHANNEL_SEQ = query.value(2).toInt();
            record.CHANNEL_NAME = query.value(3).toString();
            record.OWNER_NAME = RecordText::DoubleBackslashes(query.value(4).toString());
            record.CARD_NUMBER = query.value(5).toString();
            record.SWIPE_NAME = query.value(6).toString();
            record.OPEN_TYPE = query.value(7).toInt();
            record.SWIPE_TIME = query.value(8).toDateTime();
            record.MEMO = RecordText::DoubleBackslashes(query.value(9).toString());
            record.OPEN_RESULT = query.value(10).toInt();
            record.EVENT_STATUS = record.OPEN_RESULT == 0 ? 1 : 0;
            record.SWIPE_CODE = query.value(11).toString();
            pVecRecord->push_back(std::move(record));
        },
        pMapBlock, pTotalCount);
}

bool CDataBase::GetAlarmRecordPage(std::vector<ACCESS_CARDEVENT>* pVecRecord, std::map<int, int>* pMapBlock,
                                   ALARM_QUERY_CONDITION condition, int* pTotalCount, int nRowLimit, int nStartId,
                                   int nBuildIndex)
{
    const QString strCondition = AlarmWhere(condition);

    return RunRecordPage(
        "ACM_ALARMLOG", "ID,DEVICE_CODE,UNIT_SEQ,CHANNEL_SEQ,CHANNEL_NAME,ALARM_TYPE,ALARM_DATE,HANDLE_USER,HANDLE_STAT,"
        "DEVICE_NAME,ALARM_PICTURE,ALARM_STAT",
        strCondition, nRowLimit, nStartId, nBuildIndex,
        [pVecRecord, blank = ACCESS_CARDEVENT()](const QSqlQuery& query) {
            ACCESS_CARDEVENT record = blank;
            record.ID = query.value(0).toInt();
            record.DEVICE_CODE = query.value(1).toInt();
            record.UNIT_SEQ = query.value(2).toInt();
            record.CHANNEL_SEQ = query.value(3).toInt();
            record.CHANNEL_NAME = query.value(4).toString();
            record.ALARM_TYPE = query.value(5).toInt();
            record.SWIPE_TIME = query.value(6).toDateTime();
            record.SWIPE_NAME = query.value(7).toString();
            record.HANDLE_STAT = query.value(8).toInt();
            record.DEVICE_NAME = query.value(9).toString();
            record.MEMO = query.value(10).toString();
            record.ALARM_STAT = query.value(11).toInt();
            pVecRecord->push_back(std::move(record));
        },
        pMapBlock, pTotalCount);
}

bool CDataBase::GetOpenDoorRecordBlocks(std::map<int, int>* pMapBlock, const OPENDOOR_QUERY_CONDITION& condition,
                                        int nRowLimit, int nNewestId)
{
    return RunRecordPage("ACM_RECORD", "ID", OpenDoorWhere(condition), nRowLimit, nNewestId, 1, nullptr, pMapBlock,
                         nullptr);
}

bool CDataBase::GetAlarmRecordBlocks(std::map<int, int>* pMapBlock, const ALARM_QUERY_CONDITION& condition,
                                     int nRowLimit, int nNewestId)
{
    return RunRecordPage("ACM_ALARMLOG", "ID", AlarmWhere(condition), nRowLimit, nNewestId, 1, nullptr, pMapBlock,
                         nullptr);
}
