#pragma once

#include "PageHost.h"

#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>

// A page host for tests of window logic: shows nothing, records what reaches the
// page in order, and plays the page's calls to the bridge back. The test decides
// when the page has loaded.
class FakePageHost : public PageHost
{
    Q_OBJECT

public:
    explicit FakePageHost(QObject* pParent = nullptr);

    QWidget* widget() const override { return nullptr; }
    void setBridge(QObject* pBridge, const QString& strObjectName) override;
    bool load(const QString& strPage) override;

    // Ends the load: the page comes up (true) or fails (false).
    void finishLoad(bool bOk);

    QString loadedPage() const { return m_strPage; }
    int loadCount() const { return m_nLoads; }
    QString bridgeName() const { return m_strBridgeName; }
    QObject* bridge() const { return m_pBridge; }

    // What reached the page, in order.
    const QList<Message>& received() const { return m_received; }
    // "name(arg, arg)" per message, for compact comparisons.
    QStringList receivedText() const;
    void clearReceived() { m_received.clear(); }
    // Runs for every message as it reaches the page: a test gives the page's
    // calls a cost, or looks at the window while one arrives.
    void setDeliverHook(std::function<void(const Message&)> hook) { m_deliverHook = std::move(hook); }

    // Calls a slot of the bridge as the page would: by name, with the arguments
    // converted to the slot's parameter types, and lets what the slot deferred
    // (DeferPageCall) run before it returns. False when the bridge has no such
    // public slot; *pResult receives what the slot returns.
    bool playPageCall(const QString& strSlot, const QVariantList& args = {},
                      QVariant* pResult = nullptr);

protected:
    void deliver(const Message& message) override;

private:
    QPointer<QObject> m_pBridge;
    QString m_strBridgeName;
    QString m_strPage;
    int m_nLoads = 0;
    QList<Message> m_received;
    std::function<void(const Message&)> m_deliverHook;
};
