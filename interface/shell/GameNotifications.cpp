#include "interface/shell/GameNotifications.h"

#include <algorithm>

#include "interface/shell/MainQueue.h"

namespace Vyx::Shell {

GameNotificationCentre::~GameNotificationCentre() = default;

int GameNotificationCentre::addObserver(const std::string& name, Observer observer)
{
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->observer = std::move(observer);
    std::lock_guard<std::mutex> hold(_lock);
    entry->id = _next++;
    _observers.push_back(entry);
    return entry->id;
}

int GameNotificationCentre::addGameEventObserver(EventObserver observer)
{
    return addObserver(kGameNotification, [observer = std::move(observer)](const std::string& key,
                                                                            const std::string& value) {
        if (key == kGameMessageKey)
            observer(value);
    });
}

void GameNotificationCentre::removeObserver(int id)
{
    std::unique_lock<std::mutex> hold(_lock);
    auto it = std::find_if(_observers.begin(), _observers.end(), [&](const auto& e) { return e->id == id; });
    if (it == _observers.end())
        return;
    std::shared_ptr<Entry> entry = *it;
    _observers.erase(it);
    entry->removed = true;
    // The fault mended here: delivery ran unlocked, so an observer removed on the main
    // thread was still called on the game thread after its screen had gone.
    const std::thread::id self = std::this_thread::get_id(), served = MainQueue::servedThread();
    auto entered = [&] {
        return std::all_of(entry->callers.begin(), entry->callers.end(),
                           [&](std::thread::id t) { return t == self || t == served; });
    };
    if (entered())
        return;
    ++_waitingRemovals;
    _callEnded.wait(hold, entered);
    --_waitingRemovals;
}

void GameNotificationCentre::post(const std::string& name, const std::string& key, const std::string& value)
{
    std::vector<std::shared_ptr<Entry>> matching;
    {
        std::lock_guard<std::mutex> hold(_lock);
        for (const auto& e : _observers)
            if (e->name == name)
                matching.push_back(e);
    }
    const std::thread::id self = std::this_thread::get_id();
    for (const auto& e : matching)
    {
        {
            std::lock_guard<std::mutex> hold(_lock);
            if (e->removed)
                continue;
            e->callers.push_back(self);
        }
        // Outside the lock: an observer may post, add or remove observers.
        e->observer(key, value);
        std::lock_guard<std::mutex> hold(_lock);
        e->callers.erase(std::find(e->callers.begin(), e->callers.end(), self));
        _callEnded.notify_all();
    }
}

size_t GameNotificationCentre::observerCount() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _observers.size();
}

size_t GameNotificationCentre::waitingRemovals() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _waitingRemovals;
}

Game::ObjectMessage ObjectMessageWrapper::msg() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _msg;
}

void ObjectMessageWrapper::setMsg(const Game::ObjectMessage& message)
{
    std::lock_guard<std::mutex> hold(_lock);
    _msg = message;
}

} // namespace Vyx::Shell
