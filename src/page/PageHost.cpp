#include "PageHost.h"

#include <QDebug>
#include <QEventLoop>
#include <QTimer>

#include <atomic>

namespace {
// A page that has not come up by then is given up for lost, and a message box
// asks in a plain box instead: the operator is not kept waiting long. A test
// run on a loaded machine gives its pages longer through the environment.
constexpr int kLoadTimeoutMs = 15000;

int InitialLoadTimeout()
{
    bool bOk = false;
    const int nMs = qEnvironmentVariableIntValue("ORVO_PAGE_LOAD_TIMEOUT_MS", &bOk);
    return bOk && nMs > 0 ? nMs : kLoadTimeoutMs;
}

std::atomic<int> g_nLoadTimeoutMs{InitialLoadTimeout()};
}  // namespace

PageHost::PageHost(QObject* pParent) : QObject(pParent), m_pLoadTimer(new QTimer(this))
{
    m_pLoadTimer->setSingleShot(true);
    connect(m_pLoadTimer, &QTimer::timeout, this, [this] {
        qWarning() << "page did not come up within" << g_nLoadTimeoutMs << "ms";
        markFailed();
    });
}

PageHost::~PageHost() = default;

void PageHost::setLoadTimeout(int nMsec)
{
    g_nLoadTimeoutMs = nMsec;
}

int PageHost::loadTimeout()
{
    return g_nLoadTimeoutMs;
}

void PageHost::callPage(const QString& strFunction, const QVariantList& args)
{
    send({Kind::Call, strFunction, args});
}

void PageHost::emitRow(const QString& strSignal, const QVariantList& args)
{
    send({Kind::Signal, strSignal, args});
}

void PageHost::send(Message message)
{
    switch (m_state) {
    case State::Ready:
        deliver(message);
        break;
    case State::Loading:
        m_pending.append(std::move(message));
        break;
    case State::Failed:
        qDebug() << "page not loaded, dropping" << message.strName;
        break;
    }
}

bool PageHost::isReady() const
{
    return m_state == State::Ready;
}

bool PageHost::hasFailed() const
{
    return m_state == State::Failed;
}

bool PageHost::waitUntilReady()
{
    if (m_state != State::Loading)
        return isReady();
    QEventLoop loop;
    connect(this, &PageHost::loaded, &loop, &QEventLoop::quit);
    // The load timer bounds this wait once the load has begun; the guard covers
    // a load that was never started.
    QTimer::singleShot(g_nLoadTimeoutMs + 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return isReady();
}

void PageHost::markLoading()
{
    m_state = State::Loading;
    m_pLoadTimer->start(g_nLoadTimeoutMs);
}

void PageHost::markReady()
{
    m_pLoadTimer->stop();
    QList<Message> held;
    held.swap(m_pending);
    m_state = State::Ready;
    emit loaded(true);
    for (int i = 0; i < held.size(); ++i) {
        if (m_state != State::Ready) {
            // A handler started another load: the rest waits for that page.
            if (m_state == State::Loading)
                m_pending = held.mid(i) + m_pending;
            return;
        }
        deliver(held.at(i));
    }
}

void PageHost::markFailed()
{
    m_pLoadTimer->stop();
    m_state = State::Failed;
    m_pending.clear();
    emit loaded(false);
}
