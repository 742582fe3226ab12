/*
 * Owns up to seven scene objects, updating all of them and drawing the current one. Replaced or
 * released objects pass through retire, which prefers deferred deletion, while clear destroys at
 * once. Since clear destroys slot by slot, an object may sit in one slot only.
 */
#include "game/presentation/SceneModelSlots.h"

#include "game/core/GameLog.h"
#include "game/core/MemorySystem.h"
#include "game/ui2d/ServiceObjects.h"

namespace Vyx::Game {

namespace {
PoolGlobal<SceneModelSlots> theSlots;
GamePool* gameplayPool() { return MemorySystem::getInstance().getPool(MP_GAMEPLAY); }
} // namespace

SceneModelSlots* SceneModelSlots::getInstance()
{
    return theSlots.create(MemorySystem::getInstance().getPool(MP_PERMANENT));
}

void SceneModelSlots::destroyInstance() { theSlots.destroy(); }

void SceneModelSlots::update()
{
    for (Object* o : _slots)
        if (o)
            o->update();
}

void SceneModelSlots::draw() const
{
    // With current at -1, or at an emptied slot, nothing is drawn.
    if (Object* o = at(current))
        o->draw();
}

void SceneModelSlots::retire(Object* object)
{
    if (!object)
        return;
    DeferredDeleteList* later = DeferredDeleteList::getInstance();
    if (!later || !later->add(object, true, gameplayPool()))
        gameDestroy(object, gameplayPool()); // no list to wait on: it goes now
}

void SceneModelSlots::set(Object* object, int32_t index)
{
    if (index < 0 || index >= kCount)
    {
        VQ_ERROR("Camera", "scene-model slot %d refused: slots are 0 to %d", int(index), int(kCount - 1));
        // Ownership passes to set even when it refuses, so the caller must not use the object
        // afterwards.
        gameDestroy(object, gameplayPool());
        return;
    }
    // Setting the object already held must not retire it, or the slot would keep an object queued
    // for deletion.
    if (_slots[index] != object)
        retire(_slots[index]);
    _slots[index] = object;
}

void SceneModelSlots::release(int32_t index)
{
    if (index < 0 || index >= kCount)
        return;
    // The current index is left alone and may now name an empty slot.
    retire(_slots[index]);
    _slots[index] = nullptr;
}

void SceneModelSlots::clear()
{
    for (Object*& o : _slots)
    {
        gameDestroy(o, gameplayPool());
        o = nullptr;
    }
    current = previous = kNone;
}

} // namespace Vyx::Game
