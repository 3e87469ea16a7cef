#pragma once

// Starts a controller emulator for one test: its own loopback addresses, a
// free control port and a search port of its own, so that tests running side
// by side never see each other's controllers. Stopped when the object goes.

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTcpSocket>

class EmulatorProcess
{
public:
    // doors: one door count per controller. Another test process may hold
    // the addresses picked (its pid gave the same base): the emulator then
    // cannot listen and is started again on another base.
    explicit EmulatorProcess(const QList<int>& doors, const QString& password = QStringLiteral("s3cret-pw"))
        : m_password(password)
    {
        QStringList doorList;
        for (int d : doors)
            doorList << QString::number(d);
        for (int attempt = 0; attempt < 5 && !IsReady(); ++attempt) {
            if (attempt > 0)
                m_base = RandomBase();
            Start({QStringLiteral("--count"), QString::number(doors.size()), QStringLiteral("--doors"),
                   doorList.join(QLatin1Char(',')), QStringLiteral("--base-address"), m_base, QStringLiteral("--port"),
                   QString::number(m_port), QStringLiteral("--password"), m_password});
            if (!IsReady())
                qWarning("controller emulator on %s did not start: %s", qPrintable(m_base), qPrintable(m_startError));
        }
    }

    // Any other arguments (a configuration file, say); the control and search
    // ports are still added here.
    explicit EmulatorProcess(const QStringList& arguments) { Start(arguments); }

    // A loopback base address no other emulator of this test process uses.
    static QString UniqueBase()
    {
        static int instance = 0;
        ++instance;
        // 127.<pid-derived>.<pid-derived and instance>.2 and up: unique per
        // test process for the pids a test run sees side by side.
        const qint64 pid = QCoreApplication::applicationPid();
        return QStringLiteral("127.%1.%2.2").arg(100 + pid % 150).arg((pid / 150 * 16 + instance) % 250);
    }
    // A base for a second try, away from the pid-derived ones.
    static QString RandomBase()
    {
        return QStringLiteral("127.%1.%2.2")
            .arg(QRandomGenerator::global()->bounded(1, 100))
            .arg(QRandomGenerator::global()->bounded(0, 250));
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
    QString ErrorText() { return m_startError + QString::fromLocal8Bit(m_process.readAllStandardError()); }
    // Waits for an emulator that refused to start; its exit code.
    int ExitCode()
    {
        m_process.waitForFinished(5000);
        return m_process.exitCode();
    }
    quint16 ControlPort() const { return m_controlPort; }
    qint64 ProcessId() const { return m_process.processId(); }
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
        // A large fill takes the emulator a while on a loaded machine.
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(60000))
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
    void Start(QStringList arguments)
    {
        m_searchPort = quint16(41000 + (QCoreApplication::applicationPid() * 7 + QHostAddress(m_base).toIPv4Address()) % 20000);
        arguments << QStringLiteral("--control-port") << QStringLiteral("0") << QStringLiteral("--search-port")
                  << QString::number(m_searchPort);
        m_process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/controller-emulator"));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(20000)) {
            m_startError = m_process.errorString();
            return;
        }
        // Bounded by the emulator's own start, not by a fixed time: it prints
        // its ready line or ends with the reason on stderr.
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running && m_process.waitForReadyRead(20000)) {
        }
        const QByteArray line = m_process.readLine();
        if (line.startsWith("ready ")) {
            m_controlPort = quint16(QJsonDocument::fromJson(line.mid(6)).object().value(QStringLiteral("controlPort")).toInt());
            return;
        }
        m_process.kill();
        m_process.waitForFinished(3000);
        m_startError = QString::fromLocal8Bit(m_process.readAllStandardError());
    }

    QProcess m_process;
    QString m_base = UniqueBase();
    QString m_password;
    QString m_startError;
    int m_port = 37777;
    quint16 m_searchPort = 0;
    quint16 m_controlPort = 0;
};
