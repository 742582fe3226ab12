#pragma once
// Broadcasts typed messages to the objects subscribed to their type, and carries messages
// that other threads post to the game thread, delivered at the start of the next update.
#include <atomic>
#include <vector>

#include "engine/core/system/kqSemaphore.h"
#include "game/core/Object.h"

namespace Vyx::Game {

class ObjectMessenger
{
public:
    static constexpr int32_t kTypeCount = 35;
    static constexpr size_t kInitialQueueRoom = 32;

    // Lists without a heap check whose members are not owned.
    class ObjectManagerNoHeapCheck : public ObjectManager
    {
    public:
        ObjectManagerNoHeapCheck() : ObjectManager(false) {}
    };

    // Item i is the list of type i; receive forwards to the message's list.
    class ObjectMessengerArray : public ObjectArray
    {
    public:
        ObjectMessengerArray() : ObjectArray(kTypeCount) {}
        void receive(const ObjectMessage& message) override;
    };

    struct ObjectMessageWrapper
    {
        ObjectMessage message;
    };

    // Made and initialised on first use; a shut-down messenger stays shut until initialise.
    static ObjectMessenger& getInstance();
    // Opens the lists and the post queue again after a shut-down (world initialisation).
    void initialise();
    static bool isValidType(int32_t type) { return type >= 0 && type < kTypeCount; }

    // A type outside 0 to 34 is refused and reported (false).
    bool subscribe(Object* object, int32_t type);
    bool unsubscribe(Object* object, int32_t type);
    void subscribeAll(Object* object);
    void unsubscribeAll(Object* object);
    bool broadcast(const ObjectMessage& message);
    // Any thread. Refused (false) before initialisation, after shut-down and for a bad type.
    bool post(const ObjectMessage& message);
    // Game thread: delivers every message posted so far, in posting order.
    void drainPosted();
    // Drops what is queued and refuses later posts; broadcasts still reach the subscribers.
    void shutdown();

    bool isInitialised() const { return _initialised.load(std::memory_order_acquire); }
    bool isPostingAccepted() const { return _accepting.load(std::memory_order_acquire); }
    int32_t getSubscriberCount(int32_t type) const { return isValidType(type) ? _lists[type].getCount() : 0; }
    size_t getQueuedCount();

private:
    ObjectMessenger();

    ObjectManagerNoHeapCheck _lists[kTypeCount];
    ObjectMessengerArray _array;
    // Lives as long as the messenger, so a post racing the shut-down finds a lock to take.
    Core::kqSemaphore _lock;
    std::vector<ObjectMessageWrapper> _queue;      // under the lock
    std::vector<ObjectMessageWrapper> _delivering; // the game thread's, during a drain
    bool _draining = false;
    std::atomic<bool> _initialised{false};
    std::atomic<bool> _accepting{false};
};

} // namespace Vyx::Game
