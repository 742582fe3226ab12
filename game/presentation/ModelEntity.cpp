/*
 * Feeds a model the scaled matrix of its entity at each update, then runs SceneEntity's own update
 * or draw, while PlayOnceEntity stops both for good once the base channel is done.
 */
#include "game/presentation/ModelEntity.h"

namespace Vyx::Game {

ModelEntity::ModelEntity(int32_t x, int32_t y, int32_t z, const AnimatedModel::ModelInfo& info, int32_t option)
    : SceneEntity(x, y, z)
{
    _model = AnimatedModel::createFromInfo(info);
    if (_model && option > 1)
        _model->emptyHook(0);
    // Sets the low two bits to 2 and keeps the others: 0x13 becomes 0x12.
    flags = (flags & ~3u) | 2u;
}

ModelEntity::~ModelEntity() { AnimatedModel::destroy(_model); }

// The caller takes over the returned model; the destructor destroys only the one held then.
AnimatedModel* ModelEntity::setModel(AnimatedModel* model)
{
    AnimatedModel* previous = _model;
    _model = model;
    return previous;
}

void ModelEntity::update()
{
    if (_model && worldMatrix())
    {
        Math::kqMatrix44f m = *worldMatrix();
        if (scale[0] != kUnitScale || scale[1] != kUnitScale || scale[2] != kUnitScale)
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    m.m[r * 4 + c] *= float(scale[r]) / float(kUnitScale);
        // A scale of 2048 halves rows 0-2; row 3, the translation, stays unscaled.
        _model->setWorldMatrix(m);
        _model->update();
    }
    SceneEntity::update();
}

void ModelEntity::draw() const
{
    if (flags & kHiddenFlag)
        return;
    if (_model)
        _model->draw();
    SceneEntity::draw();
}

PlayOnceEntity::PlayOnceEntity(int32_t x, int32_t y, int32_t z, const AnimatedModel::ModelInfo& info,
                               int32_t identifier)
    : ModelEntity(x, y, z, info, 1), _identifier(identifier)
{
    if (model())
        model()->setChannelParameter(false, AnimatedModel::kBaseChannel);
}

void PlayOnceEntity::update()
{
    if (!_playing)
        return;
    ModelEntity::update();
    // Checked after the update; without a model this ends at the first call.
    if (!model() || model()->isChannelDone(AnimatedModel::kBaseChannel))
        _playing = false;
}

void PlayOnceEntity::draw() const
{
    if (_playing)
        ModelEntity::draw();
}

} // namespace Vyx::Game
