// DeviceOper: card and password records on the controller.

#include "DeviceOper.h"

#include "ControllerLib.h"
#include "Language.h"

namespace {

constexpr int kRecordWaitMs = 500;

// "<message>:<library error code>".
QString FailureText(const char* szMessage)
{
    return QStringLiteral("%1:%2").arg(QString::fromUtf8(TranslateText(szMessage))).arg(controllerlib::GetLastError());
}

}  // namespace

QString DeviceOper::ClearCardRecords()
{
    using namespace controllerlib;
    if (GetLoginHandle() == 0)
        return QString();
    QString strFailure;
    RecordBlock cards{};
    cards.size = int32_t(sizeof(cards));
    cards.type = RECORD_TYPE_CARD;
    if (ControlDevice(GetLoginHandle(), CONTROL_RECORD_CLEAR, &cards, kRecordWaitMs) == 0)
        strFailure = FailureText("Clear card failed");
    RecordBlock passwords{};
    passwords.size = int32_t(sizeof(passwords));
    passwords.type = RECORD_TYPE_PASSWORD;
    if (ControlDevice(GetLoginHandle(), CONTROL_RECORD_CLEAR, &passwords, kRecordWaitMs) == 0)
        strFailure = FailureText("Clear password failed");
    return strFailure;
}
