#pragma once
// The notification centre: observers by name (or of every name) and optionally by sender;
// a post reaches each matching observer at once on the posting thread, outside the centre's
// lock (an observer may add or remove observers). Removing an observer waits for deliveries
// to it that are running on other threads, so once removeObserver returns it is never
// called again; it does not wait for deliveries it is inside: its own thread's, and one
// waiting on the main thread for the work this removal runs in (decisions 907, 990). On the
// main thread, the work a delivery it waits for is waiting for runs at once (decision 1533).
// Any thread.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace Vyx::Kit
{

// User info values: texts, numbers (integers or reals) and pointers (valid only during the
// delivery unless the poster says otherwise).
using UserValue = std::variant<std::string, int64_t, double, void*>;

class UserInfo
{
public:
    UserInfo() = default;
    UserInfo(std::initializer_list<std::pair<const std::string, UserValue>> values) : _values(values) {}
    void set(const std::string& key, UserValue value) { _values[key] = std::move(value); }
    bool has(const std::string& key) const { return _values.count(key) != 0; }
    bool empty() const { return _values.empty(); }
    const std::map<std::string, UserValue>& values() const { return _values; }
    // The value as that kind; the fallback when absent or of another kind (integers and reals
    // read as either number).
    std::string text(const std::string& key, const std::string& fallback = {}) const;
    int64_t integer(const std::string& key, int64_t fallback = 0) const;
    double number(const std::string& key, double fallback = 0) const;
    void* pointer(const std::string& key) const;

private:
    std::map<std::string, UserValue> _values;
};

struct Notification
{
    std::string name;
    const void* sender = nullptr;
    UserInfo userInfo;
};

class NotificationCentre
{
public:
    using Observer = std::function<void(const Notification&)>;

    // The process's default centre.
    static NotificationCentre& defaultCentre();

    // An empty name observes every name; a null sender every sender. Answers an id > 0.
    int32_t addObserver(const std::string& name, const void* sender, Observer observer);
    int32_t addObserver(const std::string& name, Observer observer) { return addObserver(name, nullptr, std::move(observer)); }
    void removeObserver(int32_t id);
    void post(const Notification& notification);
    void post(const std::string& name, const void* sender = nullptr, UserInfo userInfo = {})
    {
        post(Notification{name, sender, std::move(userInfo)});
    }
    size_t observerCount() const;
    // Removals now waiting for a delivery on another thread to end.
    size_t waitingRemovals() const;

private:
    struct Entry
    {
        int32_t id;
        std::string name;
        const void* sender;
        Observer observer;
        bool removed = false;
        std::vector<std::thread::id> callers; // threads inside the observer now
    };
    mutable std::mutex _lock;
    std::condition_variable _idle;
    std::vector<std::shared_ptr<Entry>> _entries;
    int32_t _next = 1;
    size_t _waitingRemovals = 0;
};

} // namespace Vyx::Kit
