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
    std::vector<Item> items;
    QMutexLocker lock(&m_mutex);
    items.swap(m_items);
    m_bPosted = false;
    return items;
}

void LiveEventQueue::Detach()
{
    QMutexLocker lock(&m_mutex);
    m_pReceiver = nullptr;
    m_items.clear();
}
