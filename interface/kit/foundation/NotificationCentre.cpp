/*
 * Reads typed values out of a notification's user info and keeps the list of observers that posts
 * are delivered to. One mutex guards the list, the removed flag and callers of its entries, and
 * the count of waiting removals; it is let go while an observer runs. A post copies the matching
 * entries, then lists its thread among an entry's callers for the length of that call. A removal
 * takes the entry out, flags it and waits on those callers, and the end of a delivery wakes it.
 */
#include "interface/kit/foundation/NotificationCentre.h"

#include <algorithm>
#include <chrono>

#include "interface/kit/runloop/MainThreadQueue.h"

namespace Vyx::Kit
{

std::string UserInfo::text(const std::string& key, const std::string& fallback) const
{
    auto it = _values.find(key);
    if (it == _values.end())
        return fallback;
    const std::string* s = std::get_if<std::string>(&it->second);
    return s ? *s : fallback;
}

int64_t UserInfo::integer(const std::string& key, int64_t fallback) const
{
    auto it = _values.find(key);
    if (it == _values.end())
        return fallback;
    if (const int64_t* i = std::get_if<int64_t>(&it->second))
        return *i;
    if (const double* d = std::get_if<double>(&it->second))
        return int64_t(*d);
    return fallback;
}

double UserInfo::number(const std::string& key, double fallback) const
{
    auto it = _values.find(key);
    if (it == _values.end())
        return fallback;
    if (const double* d = std::get_if<double>(&it->second))
        return *d;
    // A double holds 53 bits of precision, so an integer past 2^53 may come back rounded.
    if (const int64_t* i = std::get_if<int64_t>(&it->second))
        return double(*i);
    return fallback;
}

void* UserInfo::pointer(const std::string& key) const
{
    auto it = _values.find(key);
    if (it == _values.end())
        return nullptr;
    // The variant holds a void*, so this points at the stored pointer. A missing key, another kind
    // and a stored null all answer null alike.
    void* const* p = std::get_if<void*>(&it->second);
    return p ? *p : nullptr;
}

NotificationCentre& NotificationCentre::defaultCentre()
{
    static NotificationCentre centre;
    return centre;
}

int32_t NotificationCentre::addObserver(const std::string& name, const void* sender, Observer observer)
{
    std::lock_guard<std::mutex> hold(_lock);
    auto e = std::make_shared<Entry>();
    e->id = _next++;
    e->name = name;
    e->sender = sender;
    e->observer = std::move(observer);
    _entries.push_back(std::move(e));
    // The local pointer was moved into the list and is null by now, so the id is read from the
    // list.
    return _entries.back()->id;
}

void NotificationCentre::removeObserver(int32_t id)
{
    std::unique_lock<std::mutex> hold(_lock);
    auto it = std::find_if(_entries.begin(), _entries.end(), [&](const auto& e) { return e->id == id; });
    if (it == _entries.end())
        return;
    // This copy keeps the entry alive after the erase, as the wait below still reads its callers.
    std::shared_ptr<Entry> e = *it;
    _entries.erase(it);
    // A post that copied the entry before the erase still holds it; it tests this flag under the
    // lock and skips the call.
    e->removed = true;
    // Deliveries this removal is inside cannot end while it waits here.
    const std::thread::id self = std::this_thread::get_id(), served = MainThreadQueue::servedThread();
    // True for an empty list too, so an observer that is not running is removed without a wait.
    auto entered = [&] {
        return std::all_of(e->callers.begin(), e->callers.end(),
                           [&](std::thread::id t) { return t == self || t == served; });
    };
    if (entered())
        return;
    ++_waitingRemovals;
    while (!entered())
    {
        // A delivery may wait for work on this (main) thread, which cannot run while this waits:
        // it runs here, or neither would go on (decision 1533).
        std::vector<std::thread::id> others;
        for (std::thread::id t : e->callers)
            if (t != self && t != served)
                others.push_back(t);
        // A delivery needs the lock to take its thread off the callers, and the work run here may
        // use the centre itself.
        hold.unlock();
        bool ran = false;
        for (std::thread::id t : others)
            ran = MainThreadQueue::runWorkWaitedForBy(t) || ran;
        hold.lock();
        // The wait is kept to 1 ms because a delivery may start waiting for main-thread work
        // later, which does not signal _idle; the loop then looks again.
        if (!ran)
            _idle.wait_for(hold, std::chrono::milliseconds(1), entered);
    }
    --_waitingRemovals;
}

void NotificationCentre::post(const Notification& n)
{
    // Observers added while this post runs are not in the copy and first hear the next one.
    std::vector<std::shared_ptr<Entry>> matching;
    {
        std::lock_guard<std::mutex> hold(_lock);
        for (const auto& e : _entries)
            if ((e->name.empty() || e->name == n.name) && (!e->sender || e->sender == n.sender))
                matching.push_back(e);
    }
    const std::thread::id self = std::this_thread::get_id();
    for (const auto& e : matching)
    {
        {
            std::lock_guard<std::mutex> hold(_lock);
            if (e->removed)
                continue; // removed by an earlier observer of this post
            e->callers.push_back(self);
        }
        // A destructor does this so that the mark also goes when the observer throws. It erases
        // one mark, so a nested post on the same thread leaves the outer delivery's mark in place.
        struct Done
        {
            NotificationCentre* centre;
            Entry* entry;
            std::thread::id self;
            ~Done()
            {
                std::lock_guard<std::mutex> hold(centre->_lock);
                entry->callers.erase(std::find(entry->callers.begin(), entry->callers.end(), self));
                centre->_idle.notify_all();
            }
        } done{this, e.get(), self};
        e->observer(n);
    }
}

size_t NotificationCentre::observerCount() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _entries.size();
}

size_t NotificationCentre::waitingRemovals() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _waitingRemovals;
}

} // namespace Vyx::Kit
