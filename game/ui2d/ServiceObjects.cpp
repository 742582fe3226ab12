/*
 * Keeps a pool-held list of objects awaiting destruction, a global frame count that can be paused,
 * and a listener that forwards type 9 messages. The list must be created before its instance is
 * used. The count lives outside the counter object, so it carries over from one counter to the
 * next.
 */
#include "game/ui2d/ServiceObjects.h"

#include "game/core/MemorySystem.h"
#include "game/core/ObjectMessenger.h"

namespace Vyx::Game {

namespace {

PoolGlobal<DeferredDeleteList> theDeferredDeleteList;
FrameCounter* theFrameCounter = nullptr;
int frameCount = 0;
int savedFrameCount = 0;
bool frameCounterPaused = false;

} // namespace

void DeferredDeleteList::create() { theDeferredDeleteList.create(MemorySystem::getInstance().getPool(MP_PERMANENT)); }

void DeferredDeleteList::destroy() { theDeferredDeleteList.destroy(); }

DeferredDeleteList* DeferredDeleteList::getInstance() { return theDeferredDeleteList.get(); }

void DeferredDeleteList::update()
{
    // The count is taken once, so additions made by destructors wait; testing first() stops the
    // loop if the list empties early.
    for (int32_t pending = getCount(); pending > 0 && first(); --pending)
        removeNode(first());
}

FrameCounter::FrameCounter() { theFrameCounter = this; }

FrameCounter::~FrameCounter()
{
    // A newer counter may have replaced this one and must stay registered.
    if (theFrameCounter == this)
        theFrameCounter = nullptr;
    frameCounterPaused = false;
}

void FrameCounter::update() { ++frameCount; }

void FrameCounter::pause()
{
    if (frameCounterPaused)
        return;
    savedFrameCount = frameCount;
    frameCounterPaused = true;
}

void FrameCounter::resume()
{
    if (!frameCounterPaused)
        return;
    // Updates made during the pause are dropped: paused at 100, then five updates, resumes at 100.
    frameCount = savedFrameCount;
    frameCounterPaused = false;
}

int FrameCounter::getCount() { return frameCount; }

FrameCounter* FrameCounter::getInstance() { return theFrameCounter; }

StoreMessageListener::StoreMessageListener(Handler handler) : _handler(handler)
{
    ObjectMessenger::getInstance().subscribe(this, 9);
}

StoreMessageListener::~StoreMessageListener() { ObjectMessenger::getInstance().unsubscribe(this, 9); }

void StoreMessageListener::receive(const ObjectMessage& message)
{
    if (message.mType == 9 && _handler)
        _handler(message);
}

} // namespace Vyx::Game
