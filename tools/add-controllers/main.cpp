// orvo-add-controllers: registers controllers in the client's database, for a
// trial run with the controller emulator. It reads Config.ini beside itself like
// the client (and opens or starts the same database) and adds every controller
// of the address range that the database does not know yet.
//
//   orvo-add-controllers --count N [--base-address 127.0.0.2] [--doors 4] [--port 37777]

#include "CDataBase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QSet>
#include <QTextStream>

#include <algorithm>

namespace {

// Maps 1 door to type 1 and 2 doors to type 2. main lets only 1, 2 and 4 through, so type 3 stands
// for four doors here.
int DoorType(int nDoors)
{
    switch (nDoors) {
    case 1:
        return 1;
    case 2:
        return 2;
    default:
        return 3;
    }
}

DEVICE NewController(int nCode, const QString& strIp, int nPort, int nDoors)
{
    DEVICE device;
    device.DEVICE_CODE = nCode;
    device.DEVICE_IP = strIp;
    device.DEVICE_PORT = nPort;
    device.DEVICE_Type = DoorType(nDoors);
    device.DEVICE_Memo = QStringLiteral("Controller %1").arg(strIp);
    QStringList names;
    for (int n = 0; n < nDoors; ++n) {
        DEVICE_DOOR door;
        door.DEVICE_CODE = nCode;
        door.DOOR_CODE = n;
        door.DOOR_INDEX = n;
        door.DOOR_NAME = QStringLiteral("%1 door %2").arg(strIp).arg(n + 1);
        device.doors.push_back(door);
        names << door.DOOR_NAME;
    }
    device.CONTROL_DOORS = names.join(QLatin1Char(';'));
    return device;
}

}  // namespace

// Exit code 2 means bad arguments, 1 a database failure, and 0 success, even if there was nothing
// to add.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Adds the controllers of an address range to the client's database."));
    parser.addHelpOption();
    const QCommandLineOption countOption(QStringLiteral("count"), QStringLiteral("Number of controllers."),
                                         QStringLiteral("n"));
    const QCommandLineOption baseOption(QStringLiteral("base-address"), QStringLiteral("Address of the first one."),
                                        QStringLiteral("ip"), QStringLiteral("127.0.0.2"));
    const QCommandLineOption doorsOption(QStringLiteral("doors"), QStringLiteral("Doors of each: 1, 2 or 4."),
                                         QStringLiteral("n"), QStringLiteral("4"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Controller port."),
                                        QStringLiteral("port"), QStringLiteral("37777"));
    parser.addOptions({countOption, baseOption, doorsOption, portOption});
    parser.process(app);

    QTextStream err(stderr);
    bool bCount = false;
    // A missing count parses as an empty string and clears bCount. Doors and port need no such
    // flag, since a failed parse gives 0 and the check below rejects 0.
    const int nCount = parser.value(countOption).toInt(&bCount);
    const int nDoors = parser.value(doorsOption).toInt();
    const int nPort = parser.value(portOption).toInt();
    // Takes literal addresses and resolves no host names; a name leaves the protocol unknown and
    // fails the IPv4 check.
    const QHostAddress base(parser.value(baseOption));
    if (!bCount || nCount < 1 || (nDoors != 1 && nDoors != 2 && nDoors != 4) || nPort < 1 || nPort > 65535
        || base.protocol() != QAbstractSocket::IPv4Protocol) {
        err << "orvo-add-controllers: give --count above 0, --doors 1, 2 or 4, a port and an IPv4 address\n";
        return 2;
    }

    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb->GetLastError().isEmpty()) {
        err << "orvo-add-controllers: the database cannot be opened: " << pDb->GetLastError() << "\n";
        return 1;
    }
    std::vector<DEVICE*> known;
    if (!pDb->GetAllDevice(&known)) {
        err << "orvo-add-controllers: " << pDb->GetLastError() << "\n";
        return 1;
    }
    // New codes continue after the highest one in use and gaps stay unused: codes 3 and 7 give 8,
    // and an empty database gives 1. The device objects belong to this loop, which deletes each
    // after reading it.
    QSet<QString> knownIps;
    int nNextCode = 1;
    for (DEVICE* pDevice : known) {
        knownIps.insert(pDevice->DEVICE_IP);
        nNextCode = std::max(nNextCode, pDevice->DEVICE_CODE + 1);
        delete pDevice;
    }

    int nAdded = 0;
    for (int n = 0; n < nCount; ++n) {
        const QString strIp = QHostAddress(base.toIPv4Address() + static_cast<quint32>(n)).toString();
        // A known address still uses up one of the count, so --count is the size of the range, and
        // a second run with the same arguments adds nothing.
        if (knownIps.contains(strIp))
            continue;
        if (!pDb->AddDevice(NewController(nNextCode, strIp, nPort, nDoors))) {
            // Stops at the first failure; controllers added earlier in this loop are not taken
            // back here.
            err << "orvo-add-controllers: " << strIp << ": " << pDb->GetLastError() << "\n";
            CDataBase::ReleaseInstance();
            return 1;
        }
        ++nNextCode;
        ++nAdded;
    }
    QTextStream(stdout) << "orvo-add-controllers: " << nAdded << " added, " << (nCount - nAdded)
                        << " already known\n";
    CDataBase::ReleaseInstance();
    return 0;
}
