#pragma once

// One emulated controller: everything a door controller keeps (account,
// clock, network, named configurations, card, password and holiday records,
// stored access records and logs, door states) and the answer to every
// request of the protocol. Connections and sockets are the server's business;
// this class only sees decoded requests and sends pushes through a signal.

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVector>

#include <utility>

struct ControllerSettings
{
    QString address;
    int port = 37777;
    int doorCount = 4;
    QString user = QStringLiteral("admin");
    QString password;
    QString serialNumber;
    QString mac;
};

// What one connection remembers between requests.
struct ConnectionState
{
    QByteArray challenge;
    bool loggedIn = false;
    bool listening = false;
    struct Find
    {
        int type = 0;
        QVector<QJsonObject> records;
        int position = 0;
    };
    QMap<int, Find> finds;
    QMap<int, Find> logQueries;
    int nextId = 1;
};

class EmulatedController : public QObject
{
    Q_OBJECT

public:
    explicit EmulatedController(const ControllerSettings& settings, QObject* parent = nullptr);

    const ControllerSettings& Settings() const { return m_settings; }

    // Answers one request; the answer carries "ok" and, on refusal, "error".
    QJsonObject Handle(const QJsonObject& request, ConnectionState* connection);

    // Actions of the control port.
    QJsonObject Swipe(const QString& cardNumber, int door, int reader);
    bool SetDoor(int door, bool open);
    void RaiseAlarm(int code, QJsonObject fields, const QString& fingerprintHex = QString());
    // Stored records, log entries or cards; fields given replace those of
    // every entry made (a log entry's "detail", a record's "openMethod" ...).
    void Fill(const QString& kind, int count, int spacingMinutes, const QJsonObject& fields = QJsonObject());
    // Pushes the next flood event of the kind ("swipes", "alarms" or "mixed"):
    // each one differs from every other of this controller in card and second.
    void FloodEvent(const QString& kind);
    // Stores a card record as another program would, behind every client: the
    // fields given over those of a fresh record, in place of any record of the
    // same card number. False without a card number.
    bool PutCard(const QJsonObject& fields);
    // Forgets what the clients wrote (cards, passwords, holidays, schedules,
    // door groups and door settings), as a controller restored to its
    // defaults; its network settings, records and logs stay.
    void ForgetWrites();
    void SetUpgradeFails(bool fails) { m_upgradeFails = fails; }
    // The requests of these ops are refused with the error code from now on
    // (an empty list: none is); the first nAfter of them still succeed, so a
    // test can have a write taken and the next one refused.
    void SetFailingOps(const QStringList& ops, int error, int nAfter = 0);
    QJsonObject Dump() const;
    // Whether the request just answered asked for a restart (a reboot): the
    // server restarts the controller once that answer has gone out.
    bool TakeRestart() { return std::exchange(m_bRestartDue, false); }

    QJsonObject Config(const QString& name, int channel) const { return m_configs.value(name).value(channel); }
    QString SoftwareVersion() const { return m_softwareVersion; }
    bool CheckProof(const QByteArray& challenge, const QByteArray& user, const QByteArray& proof) const;
    void SetNetwork(const QString& ip, const QString& mask, const QString& gateway);
    // The address the controller answers on; changed when it restarts with new network settings.
    void SetAddress(const QString& address) { m_settings.address = address; }

    // The controller's wall clock (local to its time zone) and its UTC.
    QDateTime ControllerUtc() const;
    QDateTime ControllerLocal() const;

signals:
    // A live message for every listening connection.
    void Message(const QJsonObject& frame);

private:
    void ResetConfigs();
    QJsonObject DefaultConfig(const QString& name, int channel) const;
    bool ValidChannel(const QString& name, int channel) const;
    QMap<int, QJsonObject>* RecordsOf(int type);
    void AddLog(const QString& word, int channel, const QString& cardNumber);
    bool CardAdmits(const QJsonObject& card, int door, int* errorCode) const;
    int ZoneOffsetSeconds() const;

    QJsonObject Login(const QJsonObject& request, ConnectionState* connection);
    QJsonObject ChangePassword(const QJsonObject& request, ConnectionState* connection);
    QJsonObject RecordRequest(const QString& op, const QJsonObject& request);
    QJsonObject FindRequest(const QString& op, const QJsonObject& request, ConnectionState* connection);
    QJsonObject UpgradeRequest(const QString& op, const QJsonObject& request);

    ControllerSettings m_settings;
    qint64 m_clockDelta = 0;
    QHash<QString, QMap<int, QJsonObject>> m_configs;
    QMap<int, QJsonObject> m_cards;
    QMap<int, QJsonObject> m_passwords;
    QMap<int, QJsonObject> m_holidays;
    QVector<QJsonObject> m_accessRecords;  // oldest first
    QVector<QJsonObject> m_logs;           // oldest first
    QVector<int> m_doorStates;
    int m_nextAccessRecord = 1;
    QString m_softwareVersion = QStringLiteral("V2.1.0");
    bool m_upgradeFails = false;
    bool m_bRestartDue = false;
    QStringList m_failingOps;
    int m_failError = 0;
    int m_nFailAfter = 0;
    qint64 m_upgradeSize = -1;
    qint64 m_upgradeReceived = 0;
    int m_upgradeCount = 0;
    // Logins that succeeded, and the logouts its connections asked for (a
    // dropped connection is none).
    int m_loginCount = 0;
    int m_logoutCount = 0;
    // Flood events count on from here; their times start a month back.
    qint64 m_floodSequence = 0;
    QDateTime m_floodBase;
};

QJsonArray TimeArray(const QDateTime& t);
