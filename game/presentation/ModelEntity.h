#pragma once
// Entities that show an animated model: ModelEntity owns one and keeps its world matrix with
// the entity's (scaled per axis); PlayOnceEntity plays its model's channel 1 once and then is
// neither updated nor drawn.
#include <cstdint>

#include "game/presentation/AnimatedModel.h"
#include "game/presentation/SceneEntity.h"

namespace Vyx::Game {

class ModelEntity : public SceneEntity
{
public:
    static constexpr int32_t kUnitScale = 4096;

    // A model option above 1 passes through the model's empty hook.
    ModelEntity(int32_t x, int32_t y, int32_t z, const AnimatedModel::ModelInfo& info, int32_t option);
    ~ModelEntity() override;

    // Swaps the model without destroying anything; answers the previous one.
    AnimatedModel* setModel(AnimatedModel* model);
    AnimatedModel* model() const { return _model; }

    // The entity's matrix, rows 0-2 scaled by x, y, z / 4096, into the model's; then the
    // model and the children.
    void update() override;
    // Unless hidden (flag 0x10): the model, then the children.
    void draw() const override;

    int32_t scale[3] = {kUnitScale, kUnitScale, kUnitScale};
    // What the subclasses last started on channels 1, 2 and 6.
    const char* channel1Animation = nullptr;
    const char* channel2Animation = nullptr;
    const char* channel6Animation = nullptr;

private:
    AnimatedModel* _model = nullptr;
};

class PlayOnceEntity : public ModelEntity
{
public:
    PlayOnceEntity(int32_t x, int32_t y, int32_t z, const AnimatedModel::ModelInfo& info, int32_t identifier);

    void update() override;
    void draw() const override;

    int32_t identifier() const { return _identifier; }
    bool isPlaying() const { return _playing; }

private:
    int32_t _identifier;
    bool _playing = true;
};

} // namespace Vyx::Game
