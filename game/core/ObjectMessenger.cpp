/*
 * Routes each message to the subscriber list of its type, either at once through broadcast or
 * later through a queue that drainPosted empties. The lock guards only the queue and the opening
 * and closing of posting; the subscriber lists are read and changed without it, so subscribing and
 * broadcasting belong on the thread that drains.
 */
#include "game/core/ObjectMessenger.h"

#include "game/core/GameLog.h"

namespace Vyx::Game {

namespace {

bool checkType(int32_t type, const char* operation)
{
    if (ObjectMessenger::isValidType(type))
        return true;
    VQ_ERROR("ObjectMessenger", "%s: message type %d is not one of the %d types", operation, int(type),
             int(ObjectMessenger::kTypeCount));
    return false;
}

// Holds the messenger's lock for a scope.
struct LockHold
{
    explicit LockHold(Core::kqSemaphore& s) : sema(s) { sema.waitResource(); }
    ~LockHold() { sema.releaseResource(); }
    Core::kqSemaphore& sema;
};

} // namespace

void ObjectMessenger::ObjectMessengerArray::receive(const ObjectMessage& message)
{
    if (Object* list = at(message.mType))
        list->receive(message);
}

ObjectMessenger::ObjectMessenger()
{
    // Must come before initialise, which takes this lock.
    _lock.activate();
    initialise();
}

ObjectMessenger& ObjectMessenger::getInstance()
{
    static ObjectMessenger instance;
    return instance;
}

void ObjectMessenger::initialise()
{
    LockHold hold(_lock);
    // The lists are entered only once, in type order, so that index and type agree. Subscriptions
    // survive a shutdown and a new initialise; messages still queued do not.
    if (_array.getCount() == 0)
        for (ObjectManagerNoHeapCheck& list : _lists)
            _array.add(&list);
    _queue.clear();
    _queue.reserve(kInitialQueueRoom);
    _delivering.reserve(kInitialQueueRoom);
    _initialised.store(true, std::memory_order_release);
    _accepting.store(true, std::memory_order_release);
}

bool ObjectMessenger::subscribe(Object* object, int32_t type)
{
    if (!checkType(type, "subscribe") || !object)
        return false;
    // An object subscribed twice to a type receives each message twice and needs two unsubscribes.
    return _lists[type].add(object, false);
}

bool ObjectMessenger::unsubscribe(Object* object, int32_t type)
{
    if (!checkType(type, "unsubscribe"))
        return false;
    _lists[type].remove(object);
    return true;
}

void ObjectMessenger::subscribeAll(Object* object)
{
    for (int32_t type = 0; type < kTypeCount; ++type)
        subscribe(object, type);
}

void ObjectMessenger::unsubscribeAll(Object* object)
{
    for (int32_t type = 0; type < kTypeCount; ++type)
        unsubscribe(object, type);
}

bool ObjectMessenger::broadcast(const ObjectMessage& message)
{
    if (!checkType(message.mType, "broadcast"))
        return false;
    _array.receive(message);
    return true;
}

bool ObjectMessenger::post(const ObjectMessage& message)
{
    if (!checkType(message.mType, "post"))
        return false;
    LockHold hold(_lock);
    // Tested under the lock, so no post can slip into the queue after shutdown has cleared it.
    if (!_accepting.load(std::memory_order_relaxed))
        return false;
    _queue.push_back({message});
    return true;
}

size_t ObjectMessenger::getQueuedCount()
{
    LockHold hold(_lock);
    return _queue.size();
}

void ObjectMessenger::drainPosted()
{
    if (_draining)
        return; // a drain from inside a delivery waits for the next frame's
    {
        LockHold hold(_lock);
        if (_queue.empty())
            return;
        // The two buffers trade places under the lock; delivery runs outside it, and posts
        // made meanwhile wait for the next drain. Neither buffer is reallocated once grown.
        _delivering.swap(_queue);
    }
    _draining = true;
    // Posts made by a receiver go to the other buffer, so this one does not change while it is
    // walked.
    for (const ObjectMessageWrapper& wrapped : _delivering)
        _array.receive(wrapped.message);
    // Emptied but not shrunk: the next swap hands this buffer to the posters, who must find it
    // empty.
    _delivering.clear();
    _draining = false;
}

void ObjectMessenger::shutdown()
{
    LockHold hold(_lock);
    // Messages a drain has already swapped out are still delivered.
    _accepting.store(false, std::memory_order_release);
    _queue.clear();
    _queue.shrink_to_fit();
    _initialised.store(false, std::memory_order_release);
}

} // namespace Vyx::Game
