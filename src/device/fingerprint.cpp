// DeviceOper: asking a controller's reader to enrol a fingerprint. The
// captured fingerprint comes back later as a live message.

#include "DeviceOper.h"

#include "ControllerLib.h"

#include <QThread>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kCollectWaitMs = 500;
// The reader needs a moment after the previous command, and more after each
// refusal; after the second refusal the login is renewed.
constexpr int kPauseBeforeMs = 20;
constexpr int kPauseAfterFirstFailureMs = 100;
constexpr int kPauseAfterSecondFailureMs = 300;

}  // namespace

void DeviceOper::CollectFingerprint(int nReader, int nUser)
{
    controllerlib::FingerprintCollectBlock block{};
    block.size = int32_t(sizeof(block));
    block.reader = nReader;
    const QByteArray user = QByteArray::number(qint64(nUser) + 1);
    std::memcpy(block.user, user.constData(), std::min(size_t(user.size()), sizeof(block.user) - 1));

    auto send = [&] {
        return controllerlib::ControlDevice(GetLoginHandle(), controllerlib::CONTROL_COLLECT_FINGERPRINT, &block,
                                            kCollectWaitMs);
    };
    QThread::msleep(kPauseBeforeMs);
    int nResult = send();
    if (nResult == 0) {
        QThread::msleep(kPauseAfterFirstFailureMs);
        nResult = send();
    }
    if (nResult == 0) {
        QThread::msleep(kPauseAfterSecondFailureMs);
        LogoutDevice();
        LoginDevice(false);
        StartListen(QString());
        nResult = send();
    }
    if (nResult != 0)
        ReportMessage(OPER_MSG_SUCCESS, QStringLiteral("SendCollectFingerPrintCmdOK"));
    else
        ReportMessage(OPER_MSG_FAILED,
                      QStringLiteral("%1:%2").arg(tr("SendCollectFingerPrintCmd")).arg(controllerlib::GetLastError()));
}
