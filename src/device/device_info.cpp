// DeviceOper: the short device-information text the main window shows for a
// controller (stored access records, cards, firmware version and date, serial).

#include "DeviceOper.h"

#include "ControllerLib.h"
#include "RecordFields.h"

#include <cstring>

namespace {

// Puts together one line of text from three queries made one after another: the number of access
// records, the number of cards and the system information. A count that cannot be had stays 0, so
// 0 does not prove an empty controller. Without a login or the system information the whole text
// is empty. The login is looked at again between the queries, as it can end while one of them
// waits.
constexpr int kInfoWaitMs = 500;

}  // namespace

QString DeviceOper::GetDeviceInfoText()
{
    using namespace controllerlib;
    if (GetLoginHandle() == 0)
        return QString();

    int nRecords = 0;
    FindStartIn findIn{};
    findIn.size = int32_t(sizeof(findIn));
    findIn.type = RECORD_TYPE_ACCESS;
    FindStartOut findOut{};
    findOut.size = int32_t(sizeof(findOut));
    if (FindRecordsStart(GetLoginHandle(), &findIn, &findOut, kInfoWaitMs)) {
        if (IsLogin()) {
            FindCountIn countIn{};
            countIn.size = int32_t(sizeof(countIn));
            countIn.findHandle = findOut.findHandle;
            CountOut countOut{};
            countOut.size = int32_t(sizeof(countOut));
            if (GetFindCount(&countIn, &countOut, kInfoWaitMs))
                nRecords = countOut.count;
        }
        // The find is opened only to be counted, and is closed whether or not the count came.
        FindRecordsClose(findOut.findHandle);
    }

    int nCards = 0;
    if (IsLogin()) {
        RecordCountIn countIn{};
        countIn.size = int32_t(sizeof(countIn));
        countIn.type = RECORD_TYPE_CARD;
        CountOut countOut{};
        countOut.size = int32_t(sizeof(countOut));
        if (GetRecordCount(GetLoginHandle(), &countIn, &countOut, kInfoWaitMs))
            nCards = countOut.count;
    }

    if (!IsLogin())
        return QString();
    SystemInfo info{};
    int nReturned = 0;
    if (!QueryDeviceState(GetLoginHandle(), QUERY_SYSTEM_INFO, reinterpret_cast<char*>(&info), int(sizeof(info)),
                          &nReturned, kInfoWaitMs))
        return QString();
    // The build date is packed as year, month and day from the high bits down: 0x07E80305 gives
    // "2024-3-5", without padding.
    return QStringLiteral("%1+%2+").arg(nRecords).arg(nCards) + FieldText(info.softwareVersion, sizeof(info.softwareVersion))
           + QStringLiteral("-%1-%2-%3 %4")
                 .arg(info.buildDate >> 16)
                 .arg((info.buildDate >> 8) & 0xFF)
                 .arg(info.buildDate & 0xFF)
                 .arg(FieldText(info.serialNumber, sizeof(info.serialNumber)));
}
