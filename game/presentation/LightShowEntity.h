#pragma once
// The venue's light cones: model entities on the props layer whose animation follows the
// lighting in force. A LightConeController, an owned child of its cone, plays the animation
// each applied lighting set names for cones and hides the cone when its model has none.
#include <cstdint>

#include "game/presentation/ModelEntity.h"

namespace Vyx::Game {

class LightShowEntity : public ModelEntity
{
public:
    static constexpr int32_t kLayer = 3;

    LightShowEntity(int32_t x, int32_t y, int32_t z, const AnimatedModel::ModelInfo& info);

    // As a model entity, while the venue-drawing switch is on.
    void draw() const override;
};

class LightConeController : public Object
{
public:
    static constexpr int32_t kLightingMessage = 12;

    // Applies the venue's default lighting's cone animation (when there is one).
    explicit LightConeController(LightShowEntity* cone);
    ~LightConeController() override;
    LightConeController(const LightConeController&) = delete;
    LightConeController& operator=(const LightConeController&) = delete;

    // {12, 0, LightDatum}: the set's cone animation; other subtypes are not the cones'.
    void receive(const ObjectMessage& message) override;
    // Plays the animation of that name looping on channel 1 and shows the cone; hides it when
    // the model has no such animation.
    void apply(const char* name);

    LightShowEntity* cone() const { return _cone; }

private:
    LightShowEntity* _cone; // not owned: the cone owns this controller
};

// The cone a venue's "lightCone" spawner names: "Models/<name>.kqz" (its animation list beside
// it) on layer 3, with its controller as an owned child; made with new (its owner deletes it).
// Null, reported, for a name that is no plain relative name; null when it cannot be made. The
// spawner's flag bits are the caller's.
LightShowEntity* createLightConeEntity(int32_t x, int32_t y, int32_t z, const char* name);
// The entity factory's light-cone maker over the spawner's model-info record: the same cone,
// refused (null, reported) when the record's model path is no plain relative name.
SceneEntity* makeLightConeEntity(const int32_t position[3], const AnimatedModel::ModelInfo& info);

} // namespace Vyx::Game
