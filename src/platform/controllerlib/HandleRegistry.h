#pragma once

// The handles the library gives out (logins, finds, log queries, upgrades,
// searches) name objects that live in the library. Each kind is numbered from
// 1 up and a number is never given twice in a process, so a stale handle of a
// caller can never reach a newer object.
//
// Every call takes the lock for itself alone. Callers take the object out and
// work on it with the lock released: a call into a session or a callback may
// block for seconds or come back into the library. For the same reason the
// objects removed leave through the return value, never die under the lock.

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace controllerlib {

template <typename Handle, typename T>
class HandleRegistry
{
public:
    using Map = std::map<Handle, std::shared_ptr<T>>;

    Handle Add(std::shared_ptr<T> item)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const Handle handle = m_next++;
        m_items[handle] = std::move(item);
        return handle;
    }

    // For an object that must know its handle before it is ready to be found
    // (a login's connection reports drops under it while logging in). The
    // number is spent even when nothing is ever put under it.
    Handle Reserve()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_next++;
    }

    void Put(Handle handle, std::shared_ptr<T> item)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items[handle] = std::move(item);
    }

    // Null when the handle is unknown.
    std::shared_ptr<T> Find(Handle handle) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_items.find(handle);
        return it == m_items.end() ? nullptr : it->second;
    }

    // Null when the handle is unknown.
    std::shared_ptr<T> Take(Handle handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_items.find(handle);
        if (it == m_items.end())
            return nullptr;
        std::shared_ptr<T> item = std::move(it->second);
        m_items.erase(it);
        return item;
    }

    Map TakeAll()
    {
        Map items;
        std::lock_guard<std::mutex> lock(m_mutex);
        items.swap(m_items);
        return items;
    }

    // The objects for which `matches` holds. It runs under the lock, so it
    // may only look at the object.
    template <typename Predicate>
    Map TakeIf(Predicate matches)
    {
        Map taken;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (matches(static_cast<const T&>(*it->second))) {
                taken.insert(m_items.extract(it++));
            } else {
                ++it;
            }
        }
        return taken;
    }

private:
    mutable std::mutex m_mutex;
    Map m_items;
    Handle m_next = 1;
};

}  // namespace controllerlib
