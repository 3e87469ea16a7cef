// CDataBase: the cards of persons who are gone, queued for removal per
// controller until the controller has taken the removal.
//
// A person is revoked, downloaded and committed before it is deleted, but a
// download that read the rights before that (a full download of another
// client, or one of another client's changes) may still write the person's
// card after it: nothing pending would ever take it off again, and the card
// of a person the database no longer knows would open the doors for good.
// So a deleted person's cards stay queued in ACM_CARD_REMOVAL for every
// controller they may be on, filled inside the delete's transaction; a
// download of any kind that wrote a card its person no longer holds (deleted
// meanwhile, or the card given up) and could not settle it on the controller
// itself queues it for that controller at its end (right_downloads.cpp; that
// end is made by the next start or download when its client ended first),
// and so does one that took a queued card another person holds now and
// could not give it that person's grant (its answer clears the row it read,
// the row queued again stays). Every download of any client takes up the queue
// of its controllers as one more card entry (no person: ReadCardRemovals),
// which removes each card where the controller's record still holds it and
// no other person's right there holds it now (a card another person holds
// now gets that person's grant at the download's end, or goes when that
// person is granted nothing there); the controller's answer clears
// the cards of that download's reading (SEND_STAMP) only, so a card queued
// again meanwhile stays. An answer that found no card to remove (a download
// that read the card before the delete had not written it yet) clears it as
// well: that download's own end finds the card's person gone and removes it.
// A delete that queued cards starts a download of those controllers itself
// (a download that read the persons' rights before the delete, another
// client's full download say, may have written a card back after the
// delete's own download took it off), and so does a controller put back in
// service for its own queue (no download writes a controller out of service,
// so a delete meanwhile left its cards there): no removal waits for a
// download that nothing starts.

#include "CDataBase.h"

#include "Helpers.h"
#include "Language.h"
#include "SqlQuote.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>

#include <set>
#include <utility>

namespace {

// Persons (or cards) per statement: a statement stays far below the server's
// packet limit.
constexpr int kChunk = 500;

QStringList CardsOfList(const QString& strCards)
{
    QStringList cards;
    for (const QString& strPart : strCards.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString strCard = strPart.trimmed();
        if (!strCard.isEmpty() && !cards.contains(strCard))
            cards << strCard;
    }
    return cards;
}

}  // namespace

QString CDataBase::ReachedControllers(const QString& strIn, const QStringList& deviceTables,
                                      const QStringList& roleTables)
{
    // Every controller a card record of the persons may be on or be written
    // to: a committed right or role door, a row pending in any client's
    // change tables (a role row's old and new role alike), a rewrite mark.
    QStringList selects = {
        QString("SELECT OWNER_CODE, DEVICE_CODE FROM ACM_ACCESS_DEVICE_RIGHT WHERE OWNER_CODE IN (%1)").arg(strIn),
        QString("SELECT G.OWNER_CODE, T.DEVICE_CODE FROM ACM_ACCESS_ROLE_RIGHT G JOIN ACM_ACCESS_ROLE_DOOR T "
                "ON T.ROLE_CODE = G.ROLE_CODE WHERE G.OWNER_CODE IN (%1)")
            .arg(strIn),
        QString("SELECT OWNER_CODE, DEVICE_CODE FROM ACM_ACCESS_RIGHT_REWRITE WHERE OWNER_CODE IN (%1)").arg(strIn),
    };
    for (const QString& strTable : deviceTables)
        selects << QString("SELECT OWNER_CODE, DEVICE_CODE FROM %1 WHERE OWNER_CODE IN (%2)").arg(strTable, strIn);
    for (const QString& strTable : roleTables)
        selects << QString("SELECT Q.OWNER_CODE, T.DEVICE_CODE FROM %1 Q JOIN ACM_ACCESS_ROLE_DOOR T "
                           "ON T.ROLE_CODE = Q.ROLE_CODE OR T.ROLE_CODE = Q.OLD_ROLE_CODE WHERE Q.OWNER_CODE IN (%2)")
                       .arg(strTable, strIn);
    return selects.join(QLatin1String(" UNION "));
}

bool CDataBase::PersonsHoldingRights(const QStringList& codes, QSet<QString>* pHolding)
{
    LastError().clear();
    pHolding->clear();
    if (codes.isEmpty())
        return true;
    QStringList deviceTables, roleTables;
    if (!ReadClientChangeTables(&deviceTables, &roleTables))
        return false;
    for (qsizetype nFrom = 0; nFrom < codes.size(); nFrom += kChunk) {
        const QString strIn = SqlQuote::TextList(codes.mid(nFrom, kChunk));
        if (!ExecMainSql("SELECT DISTINCT K.OWNER_CODE FROM (" + ReachedControllers(strIn, deviceTables, roleTables)
                         + ") K"))
            return false;
        while (MainQuery()->next())
            pHolding->insert(MainQuery()->value(0).toString());
    }
    return true;
}

bool CDataBase::QueueCardRemovals(const std::vector<CardRemoval>& removals)
{
    QStringList values;
    const auto flush = [&] {
        if (values.isEmpty())
            return true;
        // A card queued again waits for a download that reads it from now
        // on: an answer to an earlier reading may have come before a write
        // that put the card back, or the download that took it could not
        // settle it. A card queued again from the queue's own entry (no
        // person) keeps the person it was queued for.
        const QString strSql = "INSERT INTO ACM_CARD_REMOVAL (DEVICE_CODE, CARD_NUMBER, OWNER_CODE) VALUES "
                               + values.join(QLatin1Char(','))
                               + " ON DUPLICATE KEY UPDATE OWNER_CODE = IF(VALUES(OWNER_CODE) = '', OWNER_CODE, "
                                 "VALUES(OWNER_CODE)), SEND_STAMP = NULL";
        values.clear();
        QSqlQuery query(ThreadConnection());
        return ExecThreadSql(query, strSql);
    };
    for (const CardRemoval& removal : removals) {
        values << QString("(%1, %2, %3)")
                      .arg(QString::number(removal.nDeviceCode), SqlQuote::Text(removal.strCard),
                           SqlQuote::Text(removal.strOwnerCode));
        if (values.size() >= kChunk && !flush())
            return false;
    }
    return flush();
}

bool CDataBase::QueueRemovalsOfDeleted(const QString& strIn, const QStringList& deviceTables,
                                       const QStringList& roleTables)
{
    // The cards the persons hold and those they dropped not long ago, which
    // a controller may still hold.
    if (!ExecMainSql("SELECT OWNER_CODE, CARD_NUMBER, OLD_CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE IN (" + strIn
                     + ")"))
        return false;
    QHash<QString, QStringList> cards;
    while (MainQuery()->next()) {
        const QStringList own = CardsOfList(MainQuery()->value(1).toString() + QLatin1Char(',')
                                            + MainQuery()->value(2).toString());
        if (!own.isEmpty())
            cards.insert(MainQuery()->value(0).toString(), own);
    }
    if (cards.isEmpty())
        return true;
    if (!ExecMainSql("SELECT DISTINCT K.OWNER_CODE, K.DEVICE_CODE FROM ("
                     + ReachedControllers(strIn, deviceTables, roleTables)
                     + ") K JOIN acm_dev_control C ON C.DEVICE_CODE = K.DEVICE_CODE"))
        return false;
    std::vector<CardRemoval> removals;
    while (MainQuery()->next()) {
        const QString strOwner = MainQuery()->value(0).toString();
        const int nDevice = MainQuery()->value(1).toInt();
        for (const QString& strCard : cards.value(strOwner))
            removals.push_back({nDevice, strCard, strOwner});
    }
    return QueueCardRemovals(removals);
}

bool CDataBase::QueueCardsNoLongerHeld(int nDeviceCode, const QHash<QString, QString>& writtenCards)
{
    // What the persons hold now; a person not among them is gone.
    QHash<QString, QStringList> heldKeys;
    const QStringList owners = writtenCards.keys();
    QSqlQuery query(ThreadConnection());
    for (qsizetype nFrom = 0; nFrom < owners.size(); nFrom += kChunk) {
        if (!ExecThreadSql(query, "SELECT OWNER_CODE, CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE IN ("
                                      + SqlQuote::TextList(owners.mid(nFrom, kChunk)) + ")"))
            return false;
        while (query.next())
            heldKeys.insert(query.value(0).toString(), CardNumberKeys(query.value(1).toString()));
    }
    std::vector<CardRemoval> removals;
    for (auto it = writtenCards.cbegin(); it != writtenCards.cend(); ++it) {
        const auto held = heldKeys.constFind(it.key());
        for (const QString& strCard : CardsOfList(it.value())) {
            if (held == heldKeys.cend() || !held->contains(CardNumberKey(strCard)))
                removals.push_back({nDeviceCode, strCard, it.key()});
        }
    }
    return QueueCardRemovals(removals);
}

bool CDataBase::ReadCardRemovals(std::vector<ACCESSRIGHT>* pList, const QString& strDeviceList)
{
    bool bOk = true;
    const QString strDevices = strDeviceList.trimmed().isEmpty() ? QString() : CheckedNumberList(strDeviceList, bOk);
    if (!bOk)
        return false;
    const QString strWhere = strDevices.isEmpty() ? QString() : " WHERE DEVICE_CODE IN (" + strDevices + ")";
    const qint64 nStamp = NewSendStamp();
    std::map<int, QStringList> byDevice;
    const bool bRead = RunInTransaction([&] {
        byDevice.clear();
        QSqlQuery query(ThreadConnection());
        if (!ExecThreadSql(query, "UPDATE ACM_CARD_REMOVAL SET SEND_STAMP = " + QString::number(nStamp) + strWhere)
            || !ExecThreadSql(query, "SELECT DEVICE_CODE, CARD_NUMBER FROM ACM_CARD_REMOVAL WHERE SEND_STAMP = "
                                         + QString::number(nStamp) + " ORDER BY DEVICE_CODE, CARD_NUMBER"))
            return false;
        while (query.next())
            byDevice[query.value(0).toInt()] << query.value(1).toString();
        return true;
    });
    if (!bRead)
        return false;
    // One entry per controller, of no person: no card of its own, every
    // queued card a dropped one, removed where the record still holds it.
    const ACCESSRIGHT blank;
    for (const auto& [nDevice, cards] : byDevice) {
        ACCESSRIGHT removal = blank;
        removal.DEVICE_CODE = nDevice;
        removal.Oper_Type = 3;
        removal.TIME_TEMPLATE_ID = QStringLiteral("FFFFFFFF");
        removal.OWNER_Name = TranslateToQString("Cards of deleted persons");
        removal.OLD_CARD_NUMBER = cards.join(QLatin1Char(','));
        removal.ROLE_Oper_Type = 3;
        removal.ROLE_TIME_TEMPLATE_ID = -1;
        removal.ROLE_RecNumber = -1;
        removal.OLD_ROLE_CODE = QStringLiteral("-1");
        removal.SEND_STAMP = nStamp;
        pList->push_back(removal);
    }
    return true;
}

bool CDataBase::CardRemovalControllers(const QStringList& owners, QList<int>* pControllers)
{
    LastError().clear();
    pControllers->clear();
    QSqlQuery query(ThreadConnection());
    for (qsizetype nFrom = 0; nFrom < owners.size(); nFrom += kChunk) {
        if (!ExecThreadSql(query, "SELECT DISTINCT DEVICE_CODE FROM ACM_CARD_REMOVAL WHERE OWNER_CODE IN ("
                                      + SqlQuote::TextList(owners.mid(nFrom, kChunk)) + ")"))
            return false;
        while (query.next()) {
            const int nDevice = query.value(0).toInt();
            if (!pControllers->contains(nDevice))
                pControllers->append(nDevice);
        }
    }
    return true;
}

bool CDataBase::CardRemovalOwners(int nDeviceCode, QStringList* pOwners)
{
    LastError().clear();
    pOwners->clear();
    QSqlQuery query(ThreadConnection());
    if (!ExecThreadSql(query, "SELECT DISTINCT OWNER_CODE FROM ACM_CARD_REMOVAL WHERE DEVICE_CODE = "
                                  + QString::number(nDeviceCode) + " ORDER BY OWNER_CODE"))
        return false;
    while (query.next())
        pOwners->append(query.value(0).toString());
    return true;
}

QString CDataBase::ClearCardRemovalsStatement(const std::vector<RightConfirmation>& confirmations)
{
    // The queue entry answers as a removal of no person, naming its reading.
    std::set<std::pair<int, qint64>> taken;
    for (const RightConfirmation& confirmation : confirmations) {
        if (confirmation.strOwnerCode.isEmpty() && confirmation.nRecNumber == -1 && confirmation.nSendStamp >= 0)
            taken.insert({confirmation.nDeviceCode, confirmation.nSendStamp});
    }
    if (taken.empty())
        return QString();
    QStringList pairs;
    for (const auto& [nDevice, nStamp] : taken)
        pairs << QString("(DEVICE_CODE = %1 AND SEND_STAMP = %2)").arg(nDevice).arg(nStamp);
    return "DELETE FROM ACM_CARD_REMOVAL WHERE " + pairs.join(QLatin1String(" OR "));
}
