/*
 * Plays the camera nodes of a venue's model and turns the chosen node's pose into the view and
 * projection that the renderer is given. CameraSetEntity advances the model, reads the node's
 * position, orientation and lens, optionally smooths them, and feeds the result to SceneCamera's
 * setters. Those only mark a matrix as stale; updateCameraMatrices() rebuilds what is stale and
 * draw() hands over the stored matrices. The model comes from a factory that must be set before an
 * entity is built, otherwise the entity has no model and its view stays where it was.
 */
#include "game/presentation/CameraSetEntity.h"

#include <algorithm>

#include "engine/sg/nodes/kqLightCameraNodes.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/data/TextData.h"
#include "game/data/VenueData.h"
#include "game/presentation/CameraManager.h"
#include "game/presentation/RenderSystem.h"
#include "game/presentation/VenueManager.h"

namespace Vyx::Game {

namespace {

// The share of the way a smoothed step goes: speed x dt, at most all of it. A speed from the
// catalogue that is not above zero (or not a number) does not smooth: a NaN share would stay
// in the shown orientation for the whole shot.
float smoothShare(float speed, float dt)
{
    // A speed of 4 with a dt of 0.016 goes 0.064 of the way; a speed of 100 with a dt of 0.05
    // would give 5 and is held at 1, so a slow frame cannot overshoot. A dt of 0 gives 0, no
    // movement.
    const float t = speed * dt;
    return speed > 0.0f && t < 1.0f ? t : 1.0f;
}

constexpr float kDegreesToRadians = 0.017453292f;

CameraSetModelFactory& modelFactory()
{
    // Being local to the function, it is constructed on first use, so a factory may be set during
    // static initialisation. Until then it is empty, which the entity's constructor checks.
    static CameraSetModelFactory factory;
    return factory;
}

// Null when the render service is of another type, so callers need a path without it.
GameRenderSystem* gameRender() { return dynamic_cast<GameRenderSystem*>(gameServices().render); }

// Camera files come from venue data: only plain relative names load (decision 468).
void loadCameraFile(CameraSetModel& model, const char* file, bool replace)
{
    if (!file || !*file)
        return;
    if (!FileSystem::isSafePath(file))
    {
        VQ_ERROR("Camera", "camera file '%s' refused: not a plain relative name", file);
        return;
    }
    model.load(file, replace);
}

Math::kqVec3f row(const Math::kqMatrix44f& m, int r) { return {m.at(r, 0), m.at(r, 1), m.at(r, 2)}; }

// The rotation of q as rows (row vectors).
Math::kqMatrix44f rotationOf(const Math::kqQuaternionf& q)
{
    // Expects a unit quaternion; any other length also scales the rows. The signs must agree with
    // setFromMatrix() in readPose(), or the view turns the opposite way. For example (0, 0,
    // 0.7071, 0.7071) gives row 0 as (0, -1, 0) and row 1 as (1, 0, 0).
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Math::kqMatrix44f m;
    m.makeIdentity();
    m.at(0, 0) = 1 - 2 * y * y - 2 * z * z;
    m.at(0, 1) = 2 * x * y - 2 * z * w;
    m.at(0, 2) = 2 * x * z + 2 * y * w;
    m.at(1, 0) = 2 * x * y + 2 * z * w;
    m.at(1, 1) = 1 - 2 * x * x - 2 * z * z;
    m.at(1, 2) = 2 * y * z - 2 * x * w;
    m.at(2, 0) = 2 * x * z - 2 * y * w;
    m.at(2, 1) = 2 * y * z + 2 * x * w;
    m.at(2, 2) = 1 - 2 * x * x - 2 * y * y;
    return m;
}

} // namespace

// Affects only entities built afterwards, because each one calls the factory once in its
// constructor.
void setCameraSetModelFactory(CameraSetModelFactory factory) { modelFactory() = std::move(factory); }

SceneCamera::SceneCamera()
{
    _view.makeIdentity();
    _projection.makeIdentity();
}

// Sends the eye as last set but the matrices as last built, so updateCameraMatrices() has to run
// after the setters for the two to agree.
void SceneCamera::draw() const
{
    if (GameRenderSystem* render = gameRender())
    {
        const float eye[3] = {_eye.x, _eye.y, _eye.z};
        render->setSceneCamera(_projection, _view, eye);
    }
}

void SceneCamera::setEye(const Math::kqVec3f& v)
{
    _eye = v;
    _viewDirty = true;
}

void SceneCamera::setTarget(const Math::kqVec3f& v)
{
    _target = v;
    _viewDirty = true;
}

void SceneCamera::setUp(const Math::kqVec3f& v)
{
    _up = v;
    _viewDirty = true;
}

void SceneCamera::setFieldOfView(float degrees)
{
    _fieldOfView = degrees;
    _projectionDirty = true;
}

void SceneCamera::setNear(float n)
{
    _near = n;
    _projectionDirty = true;
}

void SceneCamera::setFar(float f)
{
    _far = f;
    _projectionDirty = true;
}

void SceneCamera::updateCameraMatrices()
{
    if (_projectionDirty)
    {
        // The aspect ratio is read only when the projection is stale. readPose() sets the field of
        // view on every step that has a camera, so a changed ratio is picked up on the next such
        // step.
        GameRenderSystem* render = gameRender();
        const float aspect = render ? render->getViewAspectRatio()
                                    : float(GameRenderSystem::kScreenWidth) / float(GameRenderSystem::kScreenHeight);
        // A lens with no finite frustum keeps the last projection (the maker refuses it).
        Sg::kqMakePerspectiveMatrix(_projection, _fieldOfView * kDegreesToRadians, 0.0f, aspect, _near, _far);
        _projectionDirty = false;
    }
    if (_viewDirty)
    {
        Sg::kqMakeLookAtMatrix(_view, _eye, _target, _up);
        _viewDirty = false;
    }
}

CameraSetEntity::CameraSetEntity(const Data::Venue* venue, const Data::CameraDatum* datum)
{
    if (!datum)
        datum = CameraManager::getInstance()->getDefaultCamera();
    if (modelFactory())
        _model = modelFactory()();
    if (_model && venue)
    {
        // The venue's own file is loaded first and with replace on; the photo booth and default
        // files follow with it off, so that they add to its cameras.
        loadCameraFile(*_model, venue->_cameraFilename.c_str(), true);
        if (const char* name = venue->_name.c_str(); name && strcmp(name, kMainMenuVenue) == 0)
            _model->load(kPhotoBoothCameras, false);
        if (venue->_useDefaultCameras)
            loadCameraFile(*_model, GameVenueManager::getInstance()->getDefaultCameraFilename(), false);
    }
    if (_model)
    {
        _model->startOwnAnimation();
        _model->rewindChannel(kChannel);
        _model->setChannelLoop(kChannel, true);
        _model->setChannelDirection(kChannel, 0);
    }
    _datum = datum;
    _camera = _model && datum ? _model->findCamera(datum->_name.c_str()) : nullptr;
    _firstFrame = true;
    update();
    // The update() above cleared the flag. Setting it again makes the next update() snap to the
    // node too, instead of blending from the placeholder orientation below.
    _firstFrame = true;
    _shownOrientation = {0, 0, 1, 0};
    _nodeOrientation = {0, 0, 0, 1};
    readPose();
    updateCameraMatrices();
}

CameraSetEntity::~CameraSetEntity() = default;

void CameraSetEntity::readPose()
{
    if (!_model || !_camera)
        return;
    Math::kqMatrix44f world = _model->cameraWorldMatrix(_camera);
    world.getTranslation(_nodePosition);
    _nodeOrientation.setFromMatrix(world);
    // Half the model's angle is stored: a node with 60 degrees gives 30 here, which
    // updateCameraMatrices() converts to about 0.5236 radians.
    setFieldOfView(_model->cameraFieldOfView(_camera) * 0.5f);
}

void CameraSetEntity::update()
{
    const Data::GameTime* clocks = Data::GameTime::getInstance();
    // Without a game clock dt is 0: an unsmoothed shot still follows its node, while a smoothed
    // one holds still after its first frame.
    step(clocks ? clocks->getDeltaTime() : 0.0f);
}

void CameraSetEntity::step(float dt)
{
    // The model moves first so that readPose() sees this frame's node and not the previous one.
    if (_model)
        _model->update();
    // Without a camera the pose is not read and the view keeps its last eye, target and up.
    if (_camera)
    {
        readPose();
        // A shot without parameters is not smoothed.
        const Data::CameraParameters* p = _datum ? _datum->_parameters : nullptr;
        Math::kqVec3f eye = this->eye();
        Math::kqVec3f d{_nodePosition.x - eye.x, _nodePosition.y - eye.y, _nodePosition.z - eye.z};
        // A node that jumps by the cut distance or more is taken as a cut and followed at once, so
        // the eye does not glide across the scene. The first frame of a shot snaps for the same
        // reason. Squared lengths are compared, which spares a square root.
        if (p && p->_smoothPosition && !_firstFrame && d.lengthSquared() < kCutDistanceSquared)
        {
            const float t = smoothShare(p->_positionSmoothSpeed, dt);
            // With a share of 0.25, an eye at x = 10 and a node at x = 14, the eye moves to 11,
            // and next time it covers a quarter of what is left.
            eye = {eye.x + t * d.x, eye.y + t * d.y, eye.z + t * d.z};
        }
        else
            eye = _nodePosition;
        setEye(eye);
        Math::kqQuaternionf q = _nodeOrientation;
        // Blends from the orientation last shown, not from the node's last one, so the lag carries
        // over between frames.
        if (p && p->_smoothRotation && !_firstFrame)
            q.slerp(smoothShare(p->_rotationSmoothSpeed, dt), _shownOrientation, _nodeOrientation);
        const Math::kqMatrix44f m = rotationOf(q);
        const Math::kqVec3f back = row(m, 2);
        // The camera looks along its negative z axis, so the target lies one row 2 behind the back
        // vector: an unrotated camera at (0, 0, 5) looks at (0, 0, 4) with up at (0, 1, 0).
        setTarget({eye.x - back.x, eye.y - back.y, eye.z - back.z});
        setUp(row(m, 1));
        _shownOrientation = q;
    }
    // Cleared even without a camera.
    _firstFrame = false;
    updateCameraMatrices();
}

void CameraSetEntity::setCamera(const Data::CameraDatum* datum, int32_t direction, bool loop)
{
    if (_model)
    {
        // Direction 1 keeps the channel where it stands; any other value starts the shot from its
        // beginning.
        if (direction != 1)
            _model->rewindChannel(kChannel);
        _model->setChannelLoop(kChannel, loop);
        _model->setChannelDirection(kChannel, direction);
    }
    _datum = datum;
    _camera = _model && datum ? _model->findCamera(datum->_name.c_str()) : nullptr;
    // Makes the update() below snap to the new node, so the cut shows at once and smoothing begins
    // with the following step. If the model lacks the named node, _camera is null and the old view
    // stays.
    _firstFrame = true;
    update();
}

void CameraSetEntity::setDirection(int32_t direction)
{
    if (_model)
        _model->setChannelDirection(kChannel, direction);
}

void CameraSetEntity::setLoop(bool loop)
{
    if (_model)
        _model->setChannelLoop(kChannel, loop);
}

// Without a model there is nothing to wait for, so it counts as done and a caller polling for the
// end is not held up.
bool CameraSetEntity::isDone() const { return !_model || _model->isChannelDone(kChannel); }

void CameraSetEntity::seek(float fraction)
{
    if (_model)
        _model->seekChannel(kChannel, fraction);
}

bool CameraSetEntity::hasCamera(const char* name) const
{
    // False without a model as well, which sends CameraController::setCamera() to the default
    // shot.
    return _model && name && _model->findCamera(name) != nullptr;
}

} // namespace Vyx::Game
