/*
 * Stands in for a page in tests. load only marks the page as loading, and finishLoad later reports
 * the outcome the test chose. Messages to the page arrive in deliver, which keeps them for the
 * test; calls from the page go the other way, through playPageCall, which looks the slot up in the
 * bridge's meta-object and invokes it directly.
 */
#include "FakePageHost.h"

#include <QCoreApplication>
#include <QMetaMethod>

FakePageHost::FakePageHost(QObject* pParent) : PageHost(pParent) {}

void FakePageHost::setBridge(QObject* pBridge, const QString& strObjectName)
{
    m_pBridge = pBridge;
    m_strBridgeName = strObjectName;
}

bool FakePageHost::load(const QString& strPage)
{
    m_strPage = strPage;
    ++m_nLoads;
    markLoading();
    return true;
}

void FakePageHost::finishLoad(bool bOk)
{
    if (bOk)
        markReady();
    else
        markFailed();
}

void FakePageHost::deliver(const Message& message)
{
    // Recorded before the hook runs, so a hook that looks at received() finds this message last.
    m_received.append(message);
    if (m_deliverHook)
        m_deliverHook(message);
}

QStringList FakePageHost::receivedText() const
{
    QStringList lines;
    for (const Message& message : m_received) {
        QStringList args;
        for (const QVariant& arg : message.args)
            args << arg.toString();
        lines << QStringLiteral("%1(%2)").arg(message.strName, args.join(", "));
    }
    return lines;
}

bool FakePageHost::playPageCall(const QString& strSlot, const QVariantList& args, QVariant* pResult)
{
    if (!m_pBridge)
        return false;
    const QMetaObject* pMeta = m_pBridge->metaObject();
    for (int i = 0; i < pMeta->methodCount(); ++i) {
        // Inherited methods are searched too, base class first. The first public non-signal with
        // this name and argument count is taken; parameter types do not choose between overloads.
        const QMetaMethod method = pMeta->method(i);
        if (method.access() != QMetaMethod::Public || method.methodType() == QMetaMethod::Signal
            || method.name() != strSlot.toUtf8() || method.parameterCount() != args.size())
            continue;
        QVariantList converted;
        for (int p = 0; p < args.size(); ++p) {
            QVariant value = args.at(p);
            // Text such as "abc" for an int parameter arrives as 0.
            if (!value.convert(method.parameterMetaType(p)))
                value = QVariant(method.parameterMetaType(p));  // as the channel: no value counts as default
            converted << value;
        }
        QGenericArgument a[10];
        // The arguments point into converted, so it must be complete before this loop and stay
        // unchanged until the invoke.
        for (int p = 0; p < converted.size() && p < 10; ++p)
            a[p] = QGenericArgument(converted[p].typeName(), converted[p].constData());
        QVariant result(method.returnMetaType());
        QGenericReturnArgument ret;
        if (method.returnMetaType().id() != QMetaType::Void)
            ret = QGenericReturnArgument(method.typeName(), result.data());
        const bool bOk = method.invoke(m_pBridge, Qt::DirectConnection, ret, a[0], a[1], a[2], a[3],
                                       a[4], a[5], a[6], a[7], a[8], a[9]);
        // What the bridge deferred until after the page's call runs now, as it
        // would as soon as a real page's call returned.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        if (pResult)
            *pResult = result;
        return bOk;
    }
    return false;
}
