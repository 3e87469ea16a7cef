// OrvoClient: the device-operation state that every waiting caller, the script
// queue and the status refresh look at, and the progress hint of long
// operations.

#include "OrvoClient.h"

#include "Prompts.h"
#include "DeviceOperManager.h"
#include "Language.h"

#include <QCoreApplication>

namespace {

// The doors of a controller by its door type: one, two or four doors.
QString DoorDigits(int nDeviceType)
{
    switch (nDeviceType) {
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("01");
    case 3:
        return QStringLiteral("0123");
    default:
        return QString();
    }
}

}  // namespace

void OrvoClient::RegisterDevicesForLogin(const QList<int>& listDeviceId)
{
    m_strOperResult.clear();
    m_pDevOperManager->ClearDeviceFilter();
    QMap<int, QString> mapDoors;
    for (DEVICE& device : m_vecDevice) {
        if (!listDeviceId.contains(device.DEVICE_CODE))
            continue;
        m_pDevOperManager->AddDevice(&device);
        // A controller of an unknown door type is registered but gets no task.
        const QString strDoors = DoorDigits(device.DEVICE_Type);
        if (!strDoors.isEmpty())
            mapDoors.insert(device.DEVICE_CODE, strDoors);
    }
    m_pDevOperManager->SetDeviceDoorMap(mapDoors);
}

int OrvoClient::IsDeviceOperating(bool* pbError) const
{
    if (pbError)
        *pbError = m_bDownloadError;
    if (m_bHintOK || m_bHintCancel)
        return m_nDevOperState;
    return -1;
}

void OrvoClient::ProcessCancel()
{
    m_bHintCancel = true;
}

void OrvoClient::ProcessOK()
{
    m_bHintOK = true;
}

bool OrvoClient::ShowProcessHint(int nTotal, int nDone, QString strText, QString, QString strResult)
{
    if (nDone == 0) {
        m_bHintCancel = false;
        m_bHintOK = false;
        QCoreApplication::processEvents();
    }
    const int nPercent = nTotal > 0 ? static_cast<int>(static_cast<double>(nDone) / nTotal * 100.0) : 100;
    if (strText.isEmpty())
        strText = QString::fromUtf8(TranslateText("Operation in progress."));
    if (nPercent >= 100)
        strText = QString::fromUtf8(TranslateText("Finish"));
    if (nTotal < 0 || nPercent >= 100)
        m_pPrompts->AddHintResult(strResult, true, this);
    else if (!strResult.isEmpty())
        m_pPrompts->AddHintResult(strResult, false, this);
    m_pPrompts->SetHintText(strText);
    return true;
}
