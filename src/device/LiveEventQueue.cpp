#include "LiveEventQueue.h"

#include <QMetaObject>
#include <QObject>

LiveEventQueue::LiveEventQueue(QObject* pReceiver, const char* pszSlot) : m_pReceiver(pReceiver), m_pszSlot(pszSlot)
{
}

void LiveEventQueue::Push(const QString& strIP, ACCESS_CARDEVENT event, bool bComplete)
{
    QMutexLocker lock(&m_mutex);
    m_items.push_back(Item{strIP, std::move(event), bComplete});
    if (m_bPosted || !m_pReceiver)
        return;
    // Posted under the lock: Detach waits for it, so the receiver is still there.
    m_bPosted = QMetaObject::invokeMethod(m_pReceiver, m_pszSlot, Qt::QueuedConnection);
}

std::vector<LiveEventQueue::Item> LiveEventQueue::Take()
{
    // The next batch gets room for twice as many as the last one had, made
    // before the lock: a vector grown from nothing moved every event of a
    // flood's batch several times over on the pushing thread, and a flood's
    // batches grow while the GUI thread is behind.
    std::vector<Item> items;
    items.reserve(2 * m_nLastTaken.load(std::memory_order_relaxed));
    QMutexLocker lock(&m_mutex);
    items.swap(m_items);
    m_bPosted = false;
    m_nLastTaken.store(items.size(), std::memory_order_relaxed);
    return items;
}

void LiveEventQueue::Detach()
{
    QMutexLocker lock(&m_mutex);
    m_pReceiver = nullptr;
    m_items.clear();
}
