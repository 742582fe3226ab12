#pragma once
// Placed entities of a 3D scene: an object manager with a world matrix and an entry in the
// entity pool, through which others name it by handles that go stale when it dies.
#include <cstdint>

#include "engine/math/linear/kqMatrix44.h"
#include "game/core/Object.h"

namespace Vyx::Game {

class SceneEntity;

// Index in the low 16 bits, tag in the high 16; the null handle is index 0xFFFF, tag 0.
struct EntityHandle
{
    uint32_t value = kNull;

    static constexpr uint32_t kNull = 0xFFFF;
    static EntityHandle make(uint16_t index, uint16_t tag) { return {uint32_t(tag) << 16 | index}; }
    uint16_t index() const { return uint16_t(value & 0xFFFF); }
    uint16_t tag() const { return uint16_t(value >> 16); }
    bool operator==(const EntityHandle&) const = default;
};

// A fixed table of 320 entries. Freed entries join the end of the free list and every
// allocation and release changes the entry's tag, so old handles stop resolving; the last
// free entry is never handed out (at most 319 in use).
class EntityPool
{
public:
    static constexpr uint32_t kCount = 320;
    static constexpr uint32_t kNoIndex = 0xFFFF;
    static constexpr uint16_t kFirstTag = 0xBEEF;
    static constexpr uint16_t kTagStride = 13799;

    static void init();
    static uint32_t allocate(SceneEntity* entity);
    static void release(SceneEntity* entity);
    static SceneEntity* lookup(EntityHandle handle);
    static EntityHandle makeHandle(const SceneEntity* entity);
    // In use now (for the tests and the memory report).
    static uint32_t usedCount();
};

class SceneEntity : public ObjectManager
{
public:
    static constexpr int32_t kNotifyType = 7;
    static constexpr int32_t kDied = 4;
    static constexpr uint32_t kHiddenFlag = 0x10;

    // The spawn position in 12-bit fixed point.
    SceneEntity(int32_t x, int32_t y, int32_t z);
    ~SceneEntity() override;

    // Does nothing in every entity class; kept for the slot order.
    virtual void notify(int32_t) {}

    Math::kqMatrix44f* worldMatrix() const { return _world; }
    uint32_t flags = 0;
    uint32_t poolIndex() const { return _poolIndex; }
    EntityHandle link;

    // The entity notification {7, value, data}.
    static ObjectMessage notification(int32_t value, void* data) { return {kNotifyType, value, data}; }

private:
    Math::kqMatrix44f* _world = nullptr;
    GamePool* _worldPool = nullptr;
    uint32_t _poolIndex = EntityPool::kNoIndex;
};

// A fixed-capacity array of entities on the general heap.
class EntityArray : public ObjectArray
{
public:
    explicit EntityArray(int32_t capacity) : ObjectArray(capacity, nullptr) {}
};

} // namespace Vyx::Game
