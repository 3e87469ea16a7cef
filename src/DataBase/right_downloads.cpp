// CDataBase: right downloads as every client sees them while they run.
//
// A download writes cards it read some time before: the person may have been
// revoked and deleted by another client meanwhile (its card queued for
// removal, and that removal already run), or may have given the card up. So
// every download, whatever its kind, settles at its end each card it wrote
// with what its holder is granted now, on the controller it has at hand
// (card_reconcile.cpp, card_grants.cpp). What it could not write (an entry
// that failed, a download stopped), and every card of an end made by
// another client for a client that is gone, is checked here against the
// persons of now: a card its person no longer holds is queued for removal
// (ACM_CARD_REMOVAL), which the next download of the controller takes off;
// the person's rows stay pending for the rest. What its end could not
// settle (a refused read or write) is queued whoever holds it: the next
// download of the controller gives it its holder's grant or removes it.
// A full download also keeps its controller's count of full writes open while
// it writes (NoteFullRightWrite).
//
// A client can end in the middle of a download (killed, power lost): its end
// never comes. So a download notes, before its first card goes out, which
// cards it is about to write (ACM_RIGHT_DOWNLOAD, ACM_RIGHT_DOWNLOAD_CARD),
// under a lock of the server that its connection holds while the client
// runs (and takes again when it is made again). A note whose lock is free belongs to a client that is gone: the next
// start of any client, or the next download of that controller, ends it from
// what it noted, as its own end would have (the count closed, the cards
// checked), and the note goes.

#include "CDataBase.h"

#include "SqlQuote.h"

#include <QSet>
#include <QSqlQuery>

namespace {

// Persons per statement: a statement stays far below the server's packet limit.
constexpr int kChunk = 500;

}  // namespace

QString CDataBase::RightDownloadLock()
{
    // One lock per connection (the downloads of several controllers run at
    // once, each on its thread's connection), named by this client and that
    // connection, not by the server's connection id: a connection opened
    // again (the old one lost) takes the same lock again at once
    // (client_locks.cpp), and the downloads it runs stay its own.
    return ClientLockName(QStringLiteral("rights"), true);
}

bool CDataBase::NoteFullRightWrite(int nDeviceCode, qint64 nCommitsBase, const QStringList& writtenOwners,
                                   const QHash<QString, QString>& writtenCards, bool bBeforeWrites)
{
    // A full download notes itself before its card passes (no cards yet) and
    // at their end. The count first: it locks the controller's row, so a
    // commit that folds in a confirmation of this controller runs wholly
    // before this or wholly after it. After it, the commit sees the count moved and rewrites its
    // pairs; before it, its commits count moved since this download's read,
    // and what the download wrote may be older than what that commit took.
    // Which persons the commit took is not kept: every person the download
    // wrote and every one the controller now has a right or role door for is
    // written again by the next download of changes.
    // A card it wrote whose person is gone by now (revoked, committed and
    // deleted by another client while this download ran), or that its
    // person gave up, has nothing left that would take it off: it goes on
    // the controller's removal queue.
    // The count goes to the next odd number before the writes and to the
    // next even one at their end: every note moves it, and while it is odd a
    // full download may be writing the controller (or its end was refused,
    // and what it wrote after a confirmation is unknown). The commit takes
    // every confirmation of such a controller as written over.
    const QString strDevice = QString::number(nDeviceCode);
    const QString strCount = bBeforeWrites ? "RIGHT_FULL_WRITES + 1 + MOD(RIGHT_FULL_WRITES, 2)"
                                           : "RIGHT_FULL_WRITES + 2 - MOD(RIGHT_FULL_WRITES, 2)";
    LastError().clear();
    return RunInTransaction([&] {
        QSqlQuery query(ThreadConnection());
        if (!ExecThreadSql(query, "UPDATE acm_dev_control SET RIGHT_FULL_WRITES = " + strCount
                                      + " WHERE DEVICE_CODE = " + strDevice)
            || !QueueCardsNoLongerHeld(nDeviceCode, writtenCards)
            || !ExecThreadSql(query, "SELECT RIGHT_COMMITS FROM acm_dev_control WHERE DEVICE_CODE = " + strDevice))
            return false;
        if (nCommitsBase < 0 || !query.next() || query.value(0).toLongLong() == nCommitsBase)
            return true;
        const QString strMark = "INSERT IGNORE INTO ACM_ACCESS_RIGHT_REWRITE (OWNER_CODE, DEVICE_CODE) "
                                "SELECT O.OWNER_CODE, " + strDevice + " FROM acm_owner O WHERE ";
        if (!ExecThreadSql(query, strMark + "EXISTS (SELECT 1 FROM ACM_ACCESS_DEVICE_RIGHT A WHERE A.OWNER_CODE = "
                                            "O.OWNER_CODE AND A.DEVICE_CODE = " + strDevice
                                      + ") OR EXISTS (SELECT 1 FROM ACM_ACCESS_ROLE_RIGHT G JOIN ACM_ACCESS_ROLE_DOOR "
                                        "T ON T.ROLE_CODE = G.ROLE_CODE WHERE G.OWNER_CODE = O.OWNER_CODE AND "
                                        "T.DEVICE_CODE = " + strDevice + ")"))
            return false;
        for (int nAt = 0; nAt < writtenOwners.size(); nAt += kChunk) {
            if (!ExecThreadSql(query, strMark + "O.OWNER_CODE IN (" + SqlQuote::TextList(writtenOwners.mid(nAt, kChunk))
                                          + ")"))
                return false;
        }
        return true;
    });
}

bool CDataBase::BeginRightDownload(RightDownloadNote* pNote)
{
    LastError().clear();
    const QString strLock = RightDownloadLock();
    qint64 nDownload = 0;
    const bool bBegun = RunInTransaction([&] {
        nDownload = 0;
        QSqlQuery query(ThreadConnection());
        if (!CloseAbandonedDownloadRows(pNote->nDeviceCode))
            return false;
        // Taken once per connection and held while the client runs.
        if (!HoldClientLock(strLock))
            return false;
        if (pNote->bFull
            && !NoteFullRightWrite(pNote->nDeviceCode, pNote->nCommitsBase, pNote->writtenOwners, {}, true))
            return false;
        if (!ExecThreadSql(query, QString("INSERT INTO ACM_RIGHT_DOWNLOAD (DEVICE_CODE, FULL_WRITE, COMMITS_BASE, "
                                          "CLIENT_LOCK, STARTED) VALUES (%1, %2, %3, %4, NOW(6))")
                                      .arg(pNote->nDeviceCode)
                                      .arg(pNote->bFull ? 1 : 0)
                                      .arg(pNote->nCommitsBase)
                                      .arg(SqlQuote::Text(strLock)))
            || !ExecThreadSql(query, "SELECT LAST_INSERT_ID()") || !query.next())
            return false;
        nDownload = query.value(0).toLongLong();
        // The persons a full download removes are noted too (no card), for
        // the marks its end may make.
        QHash<QString, QString> rows = pNote->writtenCards;
        for (const QString& strOwner : pNote->writtenOwners) {
            if (!rows.contains(strOwner))
                rows.insert(strOwner, QString());
        }
        QStringList values;
        const auto flush = [&] {
            if (values.isEmpty())
                return true;
            const QString strSql = "INSERT INTO ACM_RIGHT_DOWNLOAD_CARD (DOWNLOAD_ID, OWNER_CODE, CARD_NUMBER) VALUES "
                                   + values.join(QLatin1Char(','));
            values.clear();
            return ExecThreadSql(query, strSql);
        };
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            values << QString("(%1, %2, %3)").arg(nDownload).arg(SqlQuote::Text(it.key()), SqlQuote::Text(it.value()));
            if (values.size() >= kChunk && !flush())
                return false;
        }
        return flush() && nDownload > 0;
    });
    pNote->nDownloadId = bBegun ? nDownload : 0;
    return bBegun;
}

bool CDataBase::EndRightDownloadRows(const RightDownloadNote& note)
{
    if (note.bFull ? !NoteFullRightWrite(note.nDeviceCode, note.nCommitsBase, note.writtenOwners, note.writtenCards)
                   : !QueueCardsNoLongerHeld(note.nDeviceCode, note.writtenCards))
        return false;
    // A controller that refused a full download's every removal leaves a
    // hundred thousand cards here: each once, looked up by a set.
    std::vector<CardRemoval> unsettled;
    for (auto it = note.unsettledCards.cbegin(); it != note.unsettledCards.cend(); ++it) {
        QSet<QString> seen;
        for (const QString& strPart : it.value().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString strCard = strPart.trimmed();
            if (strCard.isEmpty() || seen.contains(strCard))
                continue;
            seen.insert(strCard);
            unsettled.push_back({note.nDeviceCode, strCard, it.key()});
        }
    }
    if (!QueueCardRemovals(unsettled))
        return false;
    if (note.nDownloadId <= 0)
        return true;
    QSqlQuery query(ThreadConnection());
    const QString strId = QString::number(note.nDownloadId);
    return ExecThreadSql(query, "DELETE FROM ACM_RIGHT_DOWNLOAD_CARD WHERE DOWNLOAD_ID = " + strId)
           && ExecThreadSql(query, "DELETE FROM ACM_RIGHT_DOWNLOAD WHERE DOWNLOAD_ID = " + strId);
}

bool CDataBase::EndRightDownload(const RightDownloadNote& note)
{
    LastError().clear();
    return RunInTransaction([&] { return EndRightDownloadRows(note); });
}

bool CDataBase::CloseAbandonedDownloadRows(int nDeviceCode)
{
    // Looked for without a lock (two downloads of one controller beginning
    // at once must not wait for each other), then locked one by one: two
    // clients closing at once close each note once.
    QSqlQuery query(ThreadConnection());
    const QString strDevice = nDeviceCode > 0 ? " AND DEVICE_CODE = " + QString::number(nDeviceCode) : QString();
    if (!ExecThreadSql(query, "SELECT DOWNLOAD_ID FROM ACM_RIGHT_DOWNLOAD WHERE IS_USED_LOCK(CLIENT_LOCK) IS NULL"
                                  + strDevice))
        return false;
    QStringList ids;
    while (query.next())
        ids << query.value(0).toString();
    if (ids.isEmpty())
        return true;
    if (!ExecThreadSql(query, "SELECT DOWNLOAD_ID, DEVICE_CODE, FULL_WRITE, COMMITS_BASE FROM ACM_RIGHT_DOWNLOAD "
                              "WHERE DOWNLOAD_ID IN (" + ids.join(',') + ") AND IS_USED_LOCK(CLIENT_LOCK) IS NULL "
                              "ORDER BY DOWNLOAD_ID FOR UPDATE"))
        return false;
    std::vector<RightDownloadNote> abandoned;
    while (query.next()) {
        RightDownloadNote note;
        note.nDownloadId = query.value(0).toLongLong();
        note.nDeviceCode = query.value(1).toInt();
        note.bFull = query.value(2).toInt() == 1;
        note.nCommitsBase = query.value(3).toLongLong();
        abandoned.push_back(note);
    }
    for (RightDownloadNote& note : abandoned) {
        if (!ExecThreadSql(query, "SELECT OWNER_CODE, CARD_NUMBER FROM ACM_RIGHT_DOWNLOAD_CARD WHERE DOWNLOAD_ID = "
                                      + QString::number(note.nDownloadId)))
            return false;
        while (query.next()) {
            const QString strOwner = query.value(0).toString();
            const QString strCards = query.value(1).toString();
            if (note.bFull)
                note.writtenOwners << strOwner;
            if (!strCards.isEmpty())
                note.writtenCards.insert(strOwner, strCards);
        }
        if (!EndRightDownloadRows(note))
            return false;
    }
    return true;
}

bool CDataBase::CloseAbandonedRightDownloads(int nDeviceCode)
{
    LastError().clear();
    return RunInTransaction([&] { return CloseAbandonedDownloadRows(nDeviceCode); });
}
