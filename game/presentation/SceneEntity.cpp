/*
 * Gives each scene entity a slot in a fixed table, so others can hold a handle of index and tag
 * instead of a pointer. The constructor takes a slot and the destructor gives it back. A lookup
 * yields the entity only while the handle's tag matches the slot's, so handles to dead entities
 * resolve to null.
 */
#include "game/presentation/SceneEntity.h"

#include "game/core/MemorySystem.h"

namespace Vyx::Game {

namespace {

struct Entry
{
    Entry* nextFree = nullptr;    // while free; null for the last free entry
    SceneEntity* entity = nullptr; // while in use; a free entry never resolves
    uint16_t tag = 0;
};

Entry theEntries[EntityPool::kCount];
Entry* theFreeHead = nullptr;
Entry* theFreeTail = nullptr;
uint32_t theUsed = 0;

GamePool* gameplayPool() { return MemorySystem::getInstance().getPool(MP_GAMEPLAY); }

} // namespace

void EntityPool::init()
{
    for (uint32_t i = 0; i < kCount; ++i)
    {
        theEntries[i].nextFree = i + 1 < kCount ? &theEntries[i + 1] : nullptr;
        theEntries[i].entity = nullptr;
        theEntries[i].tag = uint16_t(kFirstTag - kTagStride * i);
    }
    theFreeHead = &theEntries[0];
    theFreeTail = &theEntries[kCount - 1];
    theUsed = 0;
}

uint32_t EntityPool::allocate(SceneEntity* entity)
{
    if (!theFreeHead)
        init(); // zero-filled table: built on first use
    // The last free entry is never handed out, so at most kCount - 1 are in use and release()
    // always has a tail to append to.
    if (theFreeHead == theFreeTail)
        return kNoIndex;
    Entry* e = theFreeHead;
    theFreeHead = e->nextFree;
    e->nextFree = nullptr;
    e->entity = entity;
    // The tag moves on both allocate and release: a slot at 10 is used as 11 and freed as 12, so
    // handles carrying 11 stop matching.
    ++e->tag;
    ++theUsed;
    return uint32_t(e - theEntries);
}

void EntityPool::release(SceneEntity* entity)
{
    uint32_t i = entity ? entity->poolIndex() : kNoIndex;
    // Ignores null, an entity that got no slot, and a second release.
    if (i >= kCount || theEntries[i].entity != entity)
        return;
    Entry* e = &theEntries[i];
    theFreeTail->nextFree = e;
    theFreeTail = e;
    e->nextFree = nullptr;
    e->entity = nullptr;
    ++e->tag;
    --theUsed;
}

SceneEntity* EntityPool::lookup(EntityHandle handle)
{
    uint16_t i = handle.index();
    if (i >= kCount)
        return nullptr;
    const Entry& e = theEntries[i];
    return e.tag == handle.tag() ? e.entity : nullptr;
}

EntityHandle EntityPool::makeHandle(const SceneEntity* entity)
{
    if (!entity || entity->poolIndex() >= kCount)
        return {};
    uint32_t i = entity->poolIndex();
    return EntityHandle::make(uint16_t(i), theEntries[i].tag);
}

uint32_t EntityPool::usedCount() { return theUsed; }

SceneEntity::SceneEntity(int32_t x, int32_t y, int32_t z) : ObjectManager(false, nullptr)
{
    _worldPool = gameplayPool();
    _world = gameCreate<Math::kqMatrix44f>(_worldPool);
    if (_world)
    {
        _world->makeIdentity();
        // Positions are fixed point with 4096 to the unit: 6144 becomes 1.5.
        _world->m[12] = float(x) / 4096.0f;
        _world->m[13] = float(y) / 4096.0f;
        _world->m[14] = float(z) / 4096.0f;
    }
    _poolIndex = EntityPool::allocate(this);
}

SceneEntity::~SceneEntity()
{
    // Runs before the release, while this entity's own handle still resolves for the receiver.
    if (SceneEntity* other = EntityPool::lookup(link); other && other != this)
        other->receive(notification(kDied, this));
    EntityPool::release(this);
    gameDestroy(_world, _worldPool);
}

} // namespace Vyx::Game
