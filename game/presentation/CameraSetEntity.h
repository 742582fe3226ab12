#pragma once
// The scene's camera: SceneCamera keeps eye, target, up and the lens with their matrices;
// CameraSetEntity moves it along the camera named by the current shot inside the model that
// holds the venue's animated cameras, following at once or smoothed by the shot's speeds.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/math/linear/kqMatrix44.h"
#include "engine/math/linear/kqVector.h"
#include "engine/math/quaternion/kqQuaternion.h"
#include "game/core/Object.h"

namespace Vyx::Game {

namespace Data {
class CameraDatum;
class Venue;
} // namespace Data

// What the camera set needs of the animated model that holds the venue's cameras. All
// cameras of the set move on channel 1's one timeline.
class CameraSetModel
{
public:
    using Camera = const void*; // the camera record inside the model; null: none

    virtual ~CameraSetModel() = default;
    // False when the file gave nothing (the set keeps what it had).
    virtual bool load(const char* file, bool replace) = 0;
    // The model's own scene animation on channel 1, forward and looping, from its start.
    virtual void startOwnAnimation() = 0;
    virtual void update() = 0;
    virtual Camera findCamera(const char* name) const = 0;
    // The camera's world matrix this frame (rotation and translation, row vectors).
    virtual Math::kqMatrix44f cameraWorldMatrix(Camera camera) const = 0;
    // The model's field of view of the camera, degrees.
    virtual float cameraFieldOfView(Camera camera) const = 0;
    virtual void rewindChannel(int32_t channel) = 0;
    virtual void setChannelLoop(int32_t channel, bool loop) = 0;
    // 0 forward, 1 reverse, 2 stop.
    virtual void setChannelDirection(int32_t channel, int32_t direction) = 0;
    virtual bool isChannelDone(int32_t channel) const = 0;
    // The channel's time to start + fraction x (end - start), truncated.
    virtual void seekChannel(int32_t channel, float fraction) = 0;
};

// Makes the camera set's model; bound by the animated-model code. Unbound: no model, so no
// camera, and the view stays where it is.
using CameraSetModelFactory = std::function<std::unique_ptr<CameraSetModel>()>;
void setCameraSetModelFactory(CameraSetModelFactory factory);

class SceneCamera : public Object
{
public:
    void update() override { updateCameraMatrices(); }
    // The matrices and the eye to the render system's scene layers.
    void draw() const override;
    virtual const Math::kqVec3f* getEye() const { return &_eye; }
    virtual const Math::kqMatrix44f* getView() const { return &_view; }

    void setEye(const Math::kqVec3f& v);
    void setTarget(const Math::kqVec3f& v);
    void setUp(const Math::kqVec3f& v);
    void setFieldOfView(float degrees);
    void setNear(float n);
    void setFar(float f);
    const Math::kqVec3f& eye() const { return _eye; }
    const Math::kqVec3f& target() const { return _target; }
    const Math::kqVec3f& up() const { return _up; }
    float fieldOfView() const { return _fieldOfView; }
    const Math::kqMatrix44f& viewMatrix() const { return _view; }
    const Math::kqMatrix44f& projectionMatrix() const { return _projection; }
    // Recomputes what is dirty: the projection (horizontal angle, the render system's
    // aspect) and the view (look-at).
    void updateCameraMatrices();

protected:
    SceneCamera();

private:
    Math::kqVec3f _eye{0, 0, -115};
    Math::kqVec3f _target{0, 1, -115};
    Math::kqVec3f _up{0, 0, 1};
    float _fieldOfView = 27;
    float _near = 0.1f;
    float _far = 8192;
    Math::kqMatrix44f _view;
    Math::kqMatrix44f _projection;
    bool _viewDirty = true;
    bool _projectionDirty = true;
};

class CameraSetEntity : public SceneCamera
{
public:
    static constexpr int32_t kChannel = 1;
    static constexpr const char* kPhotoBoothCameras = "Models/PhotoBooth_cameras.kqz";
    static constexpr const char* kMainMenuVenue = "MainMenu";
    static constexpr float kCutDistanceSquared = 1.0f;

    // Null datum: the catalogue's default shot; none there either: no camera.
    CameraSetEntity(const Data::Venue* venue, const Data::CameraDatum* datum);
    ~CameraSetEntity() override;

    // The frame's step with the game time's frame time.
    void update() override;
    // One step over dt seconds: the model advances, the pose is read and followed.
    void step(float dt);
    // Rewinds channel 1 unless direction is 1, sets its loop and direction and views the
    // shot's camera; the next step jumps to it.
    void setCamera(const Data::CameraDatum* datum, int32_t direction, bool loop);

    void setDirection(int32_t direction);
    void setLoop(bool loop);
    bool isDone() const;
    void seek(float fraction);
    bool hasCamera(const char* name) const;

    const Data::CameraDatum* datum() const { return _datum; }
    bool hasCurrentCamera() const { return _camera != nullptr; }
    CameraSetModel* model() const { return _model.get(); }

private:
    void readPose();

    std::unique_ptr<CameraSetModel> _model;
    CameraSetModel::Camera _camera = nullptr;
    Math::kqQuaternionf _nodeOrientation{0, 0, 0, 1};
    Math::kqQuaternionf _shownOrientation{0, 0, 1, 0};
    Math::kqVec3f _nodePosition{0, 0, 0};
    bool _firstFrame = true;
    const Data::CameraDatum* _datum = nullptr;
};

} // namespace Vyx::Game
