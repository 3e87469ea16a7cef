#pragma once

// The one way live events take to the GUI thread: those of the library's
// callback thread and those of the controller objects alike, in the order they
// came. A flood of a hundred controllers was a queued signal per event, each
// waking the GUI thread; here the first event of a batch posts one delivery
// and those that come before the GUI thread gets to it join it.
//
// Any thread may push. The delivery goes to the receiver's slot (queued); the
// receiver takes the batch on its own thread. Detach before the receiver goes:
// nothing is posted to it after that.

#include "DeviceRecords.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <vector>

class QObject;

class LiveEventQueue
{
public:
    struct Item
    {
        QString strIP;
        ACCESS_CARDEVENT event;
        // Still to be given its controller's names (a controller object's
        // report; the callback thread completes its own).
        bool bComplete = false;
    };

    // pszSlot: the receiver's slot that takes the batch, without arguments.
    LiveEventQueue(QObject* pReceiver, const char* pszSlot);

    void Push(const QString& strIP, ACCESS_CARDEVENT event, bool bComplete);
    // Everything pushed so far, oldest first; the next push posts again.
    std::vector<Item> Take();
    void Detach();

private:
    QMutex m_mutex;
    QObject* m_pReceiver;
    const char* m_pszSlot;
    std::vector<Item> m_items;
    bool m_bPosted = false;
    std::atomic<size_t> m_nLastTaken{0};
};
