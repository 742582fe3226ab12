#pragma once
// The camera set as an animated model: the venue's camera files load into one AnimatedModel,
// whose channel 1 carries the one timeline every camera of the set moves on.
#include "game/presentation/AnimatedModel.h"
#include "game/presentation/CameraSetEntity.h"

namespace Vyx::Game {

class AnimatedCameraSet : public CameraSetModel
{
public:
    // The model in the gameplay pool, its scene objects there too.
    AnimatedCameraSet();
    ~AnimatedCameraSet() override;
    AnimatedCameraSet(const AnimatedCameraSet&) = delete;
    AnimatedCameraSet& operator=(const AnimatedCameraSet&) = delete;

    // False when the file gave neither a scene nor a camera.
    bool load(const char* file, bool replace) override;
    void startOwnAnimation() override;
    void update() override;
    Camera findCamera(const char* name) const override;
    // The transforms of the camera's nodes (outermost first) at channel 1's time, from the
    // identity; time transforms among them map the time for the nodes after them.
    Math::kqMatrix44f cameraWorldMatrix(Camera camera) const override;
    float cameraFieldOfView(Camera) const override { return AnimatedModel::getCameraFieldOfView(); }
    void rewindChannel(int32_t channel) override;
    void setChannelLoop(int32_t channel, bool loop) override;
    void setChannelDirection(int32_t channel, int32_t direction) override;
    bool isChannelDone(int32_t channel) const override;
    void seekChannel(int32_t channel, float fraction) override;

    AnimatedModel* model() const { return _model; }

private:
    AnimatedModel* _model = nullptr;
};

// Binds the camera set's model factory to AnimatedCameraSet (the module's start-up).
void bindAnimatedCameraSets();

} // namespace Vyx::Game
