/*
 * Posts fn to pContext's event queue, so it runs in that object's thread.
 */
#include "DeferPageCall.h"

#include <QObject>

void DeferPageCall(QObject* pContext, std::function<void()> fn)
{
    QMetaObject::invokeMethod(pContext, std::move(fn), Qt::QueuedConnection);
}
