#pragma once

// The emulator process: one TCP server per emulated controller on its own
// loopback address, the UDP search answers, and the control port through which
// tests and people make things happen (swipes, door changes, alarms, dropped
// or refused connections, slow answers and their release, stored records,
// state dumps).

#include "EmulatedController.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QVector>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

class Emulator : public QObject
{
    Q_OBJECT

public:
    explicit Emulator(QObject* parent = nullptr);
    ~Emulator() override;

    bool Start(const QVector<ControllerSettings>& controllers, quint16 controlPort, quint16 searchPort, QString* error);
    quint16 ControlPort() const;

    // One command of the control port; the answer carries "ok".
    QJsonObject Command(const QJsonObject& command);

private:
    struct Link;
    struct Unit;
    struct Flood;

    Unit* FindUnit(const QJsonValue& which);
    bool Listen(Unit* unit);
    void OnConnection(Unit* unit);
    void OnFrames(Link* link);
    void SendAnswer(Unit* unit, QTcpSocket* socket, const QJsonObject& reply, bool restart);
    // Whether a hold keeps the answer to this request (and counts it).
    bool TakeHold(Unit* unit, const QJsonObject& request);
    void Drop(Unit* unit);
    void Restart(Unit* unit);
    bool BindSearch(Unit* unit);
    void OnSearchDatagram(QUdpSocket* socket);
    void OnControlConnection();
    QJsonObject StartFlood(const QJsonObject& command);
    void RunFlood(Flood* flood);

    QVector<Unit*> m_units;
    QTcpServer* m_control = nullptr;
    QUdpSocket* m_broadcast = nullptr;
    quint16 m_searchPort = 0;
};
