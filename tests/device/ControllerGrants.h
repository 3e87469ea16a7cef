#pragma once

// What an emulated controller holds, and what it should hold by the grants of
// the database, in one form, so that a test compares the two whole:
//
// - cards: "<card>:<doors>:<schedules>" per card record, sorted; the doors of
//   a person's direct right on the controller with the schedule of each, and
//   the doors the person's role holds there (a door being withdrawn from the
//   role no longer, one being added already) with the role's schedule;
// - schedules: "<slot>|<day>|<from>-<to>" per section in use of every named
//   time group (day 0 Sunday), sorted.
//
// The grants are read from the committed tables only: a change still pending
// in a change table grants nothing yet.
//
// Beside them, two checks of persons and cards, in the cards' one form
// (CardKey): the cards a controller holds that no person of the database
// holds, and the cards that two persons hold.

#include "DbTestFixture.h"
#include "EmulatorProcess.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

namespace ControllerGrants {

// Schedules: "00" and time group 0 mean any time (255); "FF" and 255 no
// right; group n the controller's schedule n - 1.
inline int DirectSchedule(const QString& strTemplate, int nDoor)
{
    bool bOk = false;
    const int nPair = strTemplate.mid(2 * nDoor, 2).toInt(&bOk, 16);
    return !bOk || nPair == 0xFF ? -1 : nPair == 0 ? 255 : nPair - 1;
}

inline int RoleSchedule(int nTimeGroup)
{
    return nTimeGroup == 255 ? -1 : nTimeGroup == 0 ? 255 : nTimeGroup - 1;
}

inline QStringList Column(DbTestFixture& fx, const QString& strSql, int nColumns)
{
    QStringList rows;
    QSqlQuery query = fx.Admin();
    if (!query.exec(strSql))
        return {"ERROR " + query.lastError().text()};
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < nColumns; ++i)
            values << query.value(i).toString();
        rows << values.join('|');
    }
    return rows;
}

inline QStringList GrantedCards(DbTestFixture& fx, int nDevice)
{
    const QString strDevice = QString::number(nDevice);
    QMap<QString, QString> direct;  // person -> "mask|template"
    for (const QString& strRow : Column(fx, "SELECT OWNER_CODE, DOOR_CODE, TIME_TEMPLATE_ID FROM ACM_ACCESS_DEVICE_RIGHT "
                                            "WHERE DEVICE_CODE = " + strDevice, 3))
        direct.insert(strRow.section('|', 0, 0), strRow.section('|', 1));
    QMap<QString, QString> role;  // person -> "doors|time group", doors as digits
    for (const QString& strRow :
         Column(fx, "SELECT G.OWNER_CODE, GROUP_CONCAT(T.DOOR_CODE ORDER BY T.DOOR_CODE SEPARATOR ''), "
                    "G.TIME_TEMPLATE_ID FROM ACM_ACCESS_ROLE_RIGHT G JOIN ACM_ACCESS_ROLE_DOOR T ON T.ROLE_CODE = "
                    "G.ROLE_CODE AND T.Oper_Type <> 3 WHERE T.DEVICE_CODE = " + strDevice + " GROUP BY G.OWNER_CODE",
                3))
        role.insert(strRow.section('|', 0, 0), strRow.section('|', 1));
    QStringList cards;
    for (const QString& strPerson : Column(fx, "SELECT OWNER_CODE, CARD_NUMBER FROM ACM_owner", 2)) {
        const QString strOwner = strPerson.section('|', 0, 0);
        const QString strCard = strPerson.section('|', 1);
        QStringList doors, schedules;
        for (int d = 0; d < 4; ++d) {
            int nSchedule = -1;
            if (direct.contains(strOwner) && (direct[strOwner].section('|', 0, 0).toInt() & (8 >> d)))
                nSchedule = DirectSchedule(direct[strOwner].section('|', 1), d);
            else if (role.value(strOwner).section('|', 0, 0).contains(QString::number(d)))
                nSchedule = RoleSchedule(role[strOwner].section('|', 1).toInt());
            if (nSchedule < 0)
                continue;
            doors << QString::number(d);
            schedules << QString::number(nSchedule);
        }
        // Each card of the person ("11,22") has a record of its own.
        for (const QString& strOne : strCard.split(',', Qt::SkipEmptyParts)) {
            if (!doors.isEmpty() && !strOne.trimmed().isEmpty())
                cards << strOne.trimmed() + ":" + doors.join(',') + ":" + schedules.join(',');
        }
    }
    cards.sort();
    return cards;
}

inline QStringList HeldCards(EmulatorProcess& emulator, int nIndex)
{
    QStringList cards;
    for (const QJsonValue& v : emulator.Dump(nIndex).value("cards").toArray()) {
        const QJsonObject card = v.toObject();
        QStringList doors, schedules;
        for (int i = 0; i < card.value("doorCount").toInt(); ++i)
            doors << QString::number(card.value("doors").toArray().at(i).toInt());
        for (int i = 0; i < card.value("scheduleCount").toInt(); ++i)
            schedules << QString::number(card.value("schedules").toArray().at(i).toInt());
        cards << card.value("cardNumber").toString() + ":" + doors.join(',') + ":" + schedules.join(',');
    }
    cards.sort();
    return cards;
}

// A card in the one form two card texts are compared in: up to 8
// hexadecimal digits padded to 8 in upper case ("c1", "C1" and "000000C1"
// are one card), a longer hexadecimal number cut to its last 8 when the
// digits before them are all "0", anything else trimmed in upper case.
inline QString CardKey(const QString& strCard)
{
    const QString strKey = strCard.trimmed().toUpper();
    static const QRegularExpression kHex("^[0-9A-F]+$");
    if (!kHex.match(strKey).hasMatch())
        return strKey;
    if (strKey.size() <= 8)
        return QString(8 - strKey.size(), QChar('0')) + strKey;
    const QString strHead = strKey.left(strKey.size() - 8);
    return strHead.count(QChar('0')) == strHead.size() ? strKey.right(8) : strKey;
}

// Person -> the keys of its cards, of every person the database holds.
inline QMap<QString, QStringList> CardKeysOfPersons(DbTestFixture& fx)
{
    QMap<QString, QStringList> keys;
    for (const QString& strRow : Column(fx, "SELECT OWNER_CODE, CARD_NUMBER FROM ACM_owner", 2)) {
        QStringList& own = keys[strRow.section('|', 0, 0)];
        for (const QString& strCard : strRow.section('|', 1).split(',', Qt::SkipEmptyParts)) {
            if (!strCard.trimmed().isEmpty() && !own.contains(CardKey(strCard)))
                own << CardKey(strCard);
        }
    }
    return keys;
}

// The cards an emulated controller holds that no person of the database
// holds, compared in the one form.
inline QStringList CardsOfNobody(DbTestFixture& fx, EmulatorProcess& emulator, int nIndex)
{
    QSet<QString> held;
    const QMap<QString, QStringList> persons = CardKeysOfPersons(fx);
    for (const QStringList& keys : persons)
        held.unite(QSet<QString>(keys.begin(), keys.end()));
    QStringList nobody;
    for (const QJsonValue& v : emulator.Dump(nIndex).value("cards").toArray()) {
        const QString strCard = v.toObject().value("cardNumber").toString();
        if (!held.contains(CardKey(strCard)))
            nobody << strCard;
    }
    nobody.sort();
    return nobody;
}

// The cards two or more persons of the database hold, compared in the one
// form: "<key> <person> <person>".
inline QStringList CardsHeldTwice(DbTestFixture& fx)
{
    QMap<QString, QStringList> holders;
    const QMap<QString, QStringList> persons = CardKeysOfPersons(fx);
    for (auto it = persons.cbegin(); it != persons.cend(); ++it) {
        for (const QString& strKey : it.value())
            holders[strKey] << it.key();
    }
    QStringList twice;
    for (auto it = holders.cbegin(); it != holders.cend(); ++it) {
        if (it.value().size() > 1)
            twice << it.key() + " " + it.value().join(' ');
    }
    return twice;
}

inline QString Clock(const QString& strTime)
{
    return QString("%1:%2").arg(strTime.left(2).toInt()).arg(strTime.right(2).toInt());
}

inline QStringList GrantedSchedules(DbTestFixture& fx)
{
    QStringList sections;
    for (const QString& strRow :
         Column(fx, "SELECT G.GROUP_NUMBNER, T.WEEEK_INDEX, T.TIME_START1, T.TIME_END1, T.TIME_START2, T.TIME_END2, "
                    "T.TIME_START3, T.TIME_END3, T.TIME_START4, T.TIME_END4 FROM ACM_TIME_GROUP G JOIN ACM_TIME T "
                    "ON T.TIME_TEMP_ID = G.GROUP_NUMBNER WHERE CHAR_LENGTH(G.GROUP_NAME) > 0 AND T.TIME_Count > 0",
                10)) {
        const QStringList values = strRow.split('|');
        const int nDay = values[1].toInt() % 7;
        for (int s = 0; s < 4; ++s)
            sections << QString("%1|%2|%3-%4").arg(values[0]).arg(nDay).arg(Clock(values[2 + 2 * s]),
                                                                          Clock(values[3 + 2 * s]));
    }
    sections.sort();
    return sections;
}

inline QStringList HeldSchedules(EmulatorProcess& emulator, int nIndex)
{
    QStringList sections;
    const QJsonObject schedules =
        emulator.Dump(nIndex).value("configs").toObject().value("AccessTimeSchedule").toObject();
    for (auto it = schedules.constBegin(); it != schedules.constEnd(); ++it) {
        const QJsonObject schedule = it.value().toObject();
        if (schedule.value("enabled").toInt() == 0)
            continue;
        const QJsonArray days = schedule.value("days").toArray();
        for (int nDay = 0; nDay < days.size(); ++nDay) {
            const QJsonArray daySections = days.at(nDay).toObject().value("sections").toArray();
            for (const QJsonValue& value : daySections) {
                const QJsonObject section = value.toObject();
                if (section.value("enabled").toInt() == 0)
                    continue;
                sections << QString("%1|%2|%3:%4-%5:%6")
                                .arg(it.key().toInt() + 1)
                                .arg(nDay)
                                .arg(section.value("beginHour").toInt())
                                .arg(section.value("beginMinute").toInt())
                                .arg(section.value("endHour").toInt())
                                .arg(section.value("endMinute").toInt());
            }
        }
    }
    sections.sort();
    return sections;
}

// The holidays a controller holds (those switched on) and those the
// database names: "<slot>|<first day>|<last day>", sorted.
inline QStringList HeldHolidays(EmulatorProcess& emulator, int nIndex)
{
    QStringList holidays;
    for (const QJsonValue& value : emulator.Dump(nIndex).value("holidays").toArray()) {
        const QJsonObject holiday = value.toObject();
        if (holiday.value("enabled").toInt() == 0)
            continue;
        const auto date = [&holiday](const char* pField) {
            const QJsonArray time = holiday.value(pField).toArray();
            return QDate(time.at(0).toInt(), time.at(1).toInt(), time.at(2).toInt()).toString("yyyy-MM-dd");
        };
        holidays << QString("%1|%2|%3").arg(holiday.value("recordNumber").toInt() + 1).arg(date("start"), date("end"));
    }
    holidays.sort();
    return holidays;
}

inline QStringList StoredHolidays(DbTestFixture& fx)
{
    QStringList holidays = Column(
        fx, "SELECT HOLIDAY_NUMBNER, START_DATE, END_DATE FROM ACM_HOLIDAY WHERE CHAR_LENGTH(HOLIDAY_NAME) > 0", 3);
    holidays.sort();
    return holidays;
}

}  // namespace ControllerGrants
