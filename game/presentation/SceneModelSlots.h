#pragma once
// The seven objects the scene may show (the camera sets among them); only the current one
// is drawn, every one is updated.
#include <cstdint>

#include "game/core/Object.h"

namespace Vyx::Game {

class SceneModelSlots : public Object
{
public:
    static constexpr int32_t kCount = 7;
    static constexpr int32_t kNone = -1;
    static constexpr int32_t kCameraSlot = 2;

    // Made on first use in the permanent pool; destroyInstance clears and frees it.
    static SceneModelSlots* getInstance();
    static void destroyInstance();

    SceneModelSlots() = default;
    ~SceneModelSlots() override { clear(); }
    SceneModelSlots(const SceneModelSlots&) = delete;
    SceneModelSlots& operator=(const SceneModelSlots&) = delete;

    void update() override;
    void draw() const override;

    // The slot takes the object (made in the gameplay pool); what it held goes to the
    // deferred-delete list. An index outside 0-6 takes nothing and the object is destroyed.
    void set(Object* object, int32_t index);
    void release(int32_t index);
    // Destroys every slot's object now; both indices become -1.
    void clear();
    Object* at(int32_t index) const { return index >= 0 && index < kCount ? _slots[index] : nullptr; }

    int32_t current = kNone;
    int32_t previous = kNone;

private:
    void retire(Object* object);
    Object* _slots[kCount] = {};
};

} // namespace Vyx::Game
