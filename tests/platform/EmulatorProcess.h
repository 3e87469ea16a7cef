#pragma once

// Starts a controller emulator for one test: its own loopback addresses, a
// free control port and a search port of its own, so that tests running side
// by side never see each other's controllers. Stopped when the object goes.

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>

class EmulatorProcess
{
public:
    // doors: one door count per controller.
    explicit EmulatorProcess(const QList<int>& doors, const QString& password = QStringLiteral("s3cret-pw"))
        : m_password(password)
    {
        const qint64 pid = QCoreApplication::applicationPid();
        static int instance = 0;
        ++instance;
        // 127.<pid-derived>.<instance>.2 and up: unique per test process.
        m_base = QStringLiteral("127.%1.%2.2").arg(100 + pid % 150).arg(instance % 250);
        m_searchPort = quint16(41000 + (pid * 7 + instance) % 20000);
        m_port = 37777;
        QStringList doorList;
        for (int d : doors)
            doorList << QString::number(d);
        m_process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/controller-emulator"));
        m_process.setArguments({QStringLiteral("--count"), QString::number(doors.size()), QStringLiteral("--doors"),
                                doorList.join(QLatin1Char(',')), QStringLiteral("--base-address"), m_base,
                                QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--password"),
                                m_password, QStringLiteral("--control-port"), QStringLiteral("0"),
                                QStringLiteral("--search-port"), QString::number(m_searchPort)});
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(5000)) {
        }
        const QByteArray line = m_process.readLine();
        if (line.startsWith("ready "))
            m_controlPort = quint16(QJsonDocument::fromJson(line.mid(6)).object().value(QStringLiteral("controlPort")).toInt());
    }

    ~EmulatorProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        Command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("quit")}});
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    bool IsReady() const { return m_controlPort != 0; }
    QString ErrorText() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

    QString Address(int index) const
    {
        return QHostAddress(QHostAddress(m_base).toIPv4Address() + quint32(index)).toString();
    }
    QByteArray AddressBytes(int index) const { return Address(index).toLatin1(); }
    int Port() const { return m_port; }
    quint16 SearchPort() const { return m_searchPort; }
    QByteArray Password() const { return m_password.toLatin1(); }

    // One control command; the answer object (with "ok").
    QJsonObject Command(const QJsonObject& command)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_controlPort);
        if (!socket.waitForConnected(3000))
            return {};
        socket.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(5000))
                return {};
        }
        return QJsonDocument::fromJson(socket.readLine()).object();
    }
    QJsonObject Dump(int index)
    {
        return Command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("dump")},
                                   {QStringLiteral("controller"), index}})
            .value(QStringLiteral("state"))
            .toObject();
    }

private:
    QProcess m_process;
    QString m_base;
    QString m_password;
    int m_port = 0;
    quint16 m_searchPort = 0;
    quint16 m_controlPort = 0;
};
