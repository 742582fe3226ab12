/*
 * Puts a camera set on top of one AnimatedModel: files load into the model, its channel 1 runs the
 * timeline, and a camera's world matrix is worked out from its nodes at that channel's time. The
 * model may be null when its pool gave none, so the methods test it first. A set is loaded, then
 * startOwnAnimation gives channel 1 its controller, and without that controller cameraWorldMatrix
 * returns the identity.
 */
#include "game/presentation/AnimatedCameraSet.h"

#include "engine/anim/animation/kqAnimCast.h"
#include "engine/core/object/kqObjectVector.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/transform/kqTransformFunctions.h"
#include "engine/sg/transform/kqTransformRecorders.h"
#include "game/core/MemorySystem.h"
#include "game/data/VenueData.h"

namespace Vyx::Game {

namespace {
GamePool* gameplayPool() { return MemorySystem::getInstance().getPool(MP_GAMEPLAY); }
} // namespace

AnimatedCameraSet::AnimatedCameraSet() { _model = gameCreate<AnimatedModel>(gameplayPool(), gameplayPool()); }

AnimatedCameraSet::~AnimatedCameraSet() { AnimatedModel::destroy(_model); }

bool AnimatedCameraSet::load(const char* file, bool replace)
{
    // With replace the model drops its old cameras first, so one camera in the new file is already
    // more than 0.
    if (!_model)
        return false;
    const size_t cameras = replace ? 0 : _model->getCameras().size();
    _model->load(file, replace);
    return _model->getScene() || _model->getCameras().size() > cameras;
}

void AnimatedCameraSet::startOwnAnimation()
{
    if (!_model)
        return;
    // The empty name reads no list but creates channel 1's controller, which play needs to set the
    // scene's own range.
    _model->loadAnimationList("");
    _model->play(nullptr, AnimatedModel::kForward, true, AnimatedModel::kBaseChannel, -1, -1);
}

void AnimatedCameraSet::update()
{
    if (_model)
        _model->update();
}

CameraSetModel::Camera AnimatedCameraSet::findCamera(const char* name) const
{
    return _model ? _model->findCameraInfo(name) : nullptr;
}

Math::kqMatrix44f AnimatedCameraSet::cameraWorldMatrix(Camera camera) const
{
    Math::kqMatrix44f world;
    world.makeIdentity();
    const auto* info = static_cast<const Data::CameraInfo*>(camera);
    const Data::AnimationController* clock = _model ? _model->getChannelController(AnimatedModel::kBaseChannel) : nullptr;
    if (!info || !clock)
        return world;
    float seconds = float(Data::toSaturatedInt(clock->_currentTime)) / 1000.0f;
    const Core::kqObjectVector<Sg::kqNode> nodes{const_cast<Data::CameraInfo*>(info),
                                                 const_cast<Core::kqVectorValue*>(&info->_nodes), "_nodes"};
    for (Sg::kqNode* node : nodes)
    {
        // A time transform changes the seconds for the nodes after it, so the nodes must be walked
        // in their stored order.
        if (auto* time = Anim::kqAsA<Sg::kqTimeTransform>(node))
            seconds = time->transformTime(seconds);
        auto* t = Anim::kqAsA<Sg::kqTransform>(node);
        if (!t || t->_target != Sg::MODEL_VIEW_MATRIX)
            continue;
        // The node's fixed matrix is the start value; an animated input may overwrite it, and
        // _transformInput3 goes before _transformInput.
        Math::kqMatrix44f local = t->_m;
        const int64_t ns = Sg::kqSourceTime(seconds);
        if (t->_transformInput3)
            t->_transformInput3->getMatrix(local, float(ns) / 1e9f);
        else if (t->_transformInput)
            t->_transformInput->getMatrix(local, ns);
        world.preMultiply(local);
    }
    return world;
}

void AnimatedCameraSet::rewindChannel(int32_t channel)
{
    if (_model)
        AnimatedModel::rewindFrameRange(_model->getChannelController(channel));
}

void AnimatedCameraSet::setChannelLoop(int32_t channel, bool loop)
{
    if (_model)
        _model->setChannelParameter(loop, channel);
}

void AnimatedCameraSet::setChannelDirection(int32_t channel, int32_t direction)
{
    if (_model)
        _model->setChannelDirection(direction, channel);
}

// Without a model the channel counts as done, so a caller waiting for its end does not wait
// forever.
bool AnimatedCameraSet::isChannelDone(int32_t channel) const { return !_model || _model->isChannelDone(channel); }

void AnimatedCameraSet::seekChannel(int32_t channel, float fraction)
{
    Data::AnimationController* c = _model ? _model->getChannelController(channel) : nullptr;
    if (!c)
        return;
    // A range of 1000 to 3000 with fraction 0.25 gives 1000 + 0.25 * 2000 = 1500 ms.
    const double span = double(c->_endTime) - double(c->_startTime);
    c->_currentTime = float(Data::toSaturatedInt(double(c->_startTime) + double(fraction) * span));
}

void bindAnimatedCameraSets()
{
    setCameraSetModelFactory([]() -> std::unique_ptr<CameraSetModel> {
        auto set = std::make_unique<AnimatedCameraSet>();
        // A set whose model could not be created is discarded here, so the factory's caller gets
        // null instead of an empty set.
        if (!set->model())
            return nullptr;
        return set;
    });
}

} // namespace Vyx::Game
