/*
 * Moves slides and their texture overlays over time and writes the outcome into matrices used for
 * drawing. A scratch object holds the running state: reset makes it neutral, a start function adds
 * a record's offsets and copies its speeds, and an update function advances it by dt and rebuilds
 * the matrix. Because starting adds to the position or offset, a fresh start needs a reset first.
 * The records are only read; damping acts on the scratch's copy of the velocity.
 */
#include "game/presentation/SlideMotion.h"

#include <algorithm>
#include <cmath>

#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/sg/nodes/kqNode.h"
#include "game/data/SlideShowData.h"

namespace Vyx::Game {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kScreenWidth = 320;
constexpr float kScreenHeight = 480;

// Angles are kept in degrees throughout and converted only when a matrix is built.
float radians(float degrees) { return degrees * (kPi / 180.0f); }

// The edge rule of one axis: inside [lo, hi]; on a bounce the sign turns back from the edge
// hit, by the sign of the record's own speed.
void bound(float& value, float& sign, float lo, float hi, float recordVelocity, bool bounce)
{
    // On a bounce the sign is chosen so that sign times speed points inward. With a record speed
    // of -20, hitting the low edge gives sign -1 and a movement of +20. Without a bounce the value
    // rests at the edge and the sign stays.
    if (value < lo)
    {
        value = lo;
        if (bounce)
            sign = recordVelocity >= 0 ? 1.0f : -1.0f;
    }
    else if (value > hi)
    {
        value = hi;
        if (bounce)
            sign = recordVelocity <= 0 ? 1.0f : -1.0f;
    }
}

void damp(Math::kqVec3f& velocity, float damper, float dt)
{
    // Multiplies the speed by 1 + dt * (damper - 1): speed 10 with damper 0.5 and dt 0.1 becomes
    // 9.5. A damper of 1 keeps the speed, and 0 sheds the most among dampers from 0 to 1.
    velocity.x += dt * (velocity.x * damper - velocity.x);
    velocity.y += dt * (velocity.y * damper - velocity.y);
    velocity.z += dt * (velocity.z * damper - velocity.z);
}

} // namespace

Math::kqMatrix44f SceneSlideAnimationScratch::slideMatrix(int32_t w, int32_t h) const
{
    Math::kqMatrix44f m = Math::kqMatrix44fIdentity;
    // The slide's centre is moved to the origin so that rotation and zoom work about it, and moved
    // back last. The pan comes before the scale and is therefore magnified: x = 10 at zoom 2
    // shifts the slide by 20.
    m.makeTranslation({-float(w) * 0.5f, -float(h) * 0.5f, 0});
    m.postRotate(radians(angle), {0, 0, 1});
    m.postTranslate({position.x, position.y, position.z});
    m.postScale({position.z, position.z, position.z});
    m.postTranslate({float(w) * 0.5f, float(h) * 0.5f, 0});
    return m;
}

void SceneSlideAnimationScratch::setTransform(int32_t w, int32_t h)
{
    if (matrix)
        *matrix = slideMatrix(w, h);
}

void SceneSlideAnimationScratch::reset()
{
    if (matrix)
        *matrix = Math::kqMatrix44fIdentity;
    // The z component is the zoom, so its neutral value is 1, not 0.
    position = {0, 0, 1};
    signs = {1, 1, 1};
    velocity = {0, 0, 0};
    jitterTimer = 0;
    jitter = {0, 0, 0};
    angle = 0;
    rotationSpeed = 0;
}

void CameraSlideAnimationScratch::setTransform(int32_t w, int32_t h)
{
    // The base must write its matrix first, because the avatar's is a copy of it.
    SceneSlideAnimationScratch::setTransform(w, h);
    if (matrix && avatarMatrix)
        *avatarMatrix = *matrix;
}

void CameraSlideAnimationScratch::reset()
{
    SceneSlideAnimationScratch::reset();
    if (avatarMatrix)
        *avatarMatrix = Math::kqMatrix44fIdentity;
}

SlideOverlayScratch::~SlideOverlayScratch() { bind(nullptr, nullptr); }

void SlideOverlayScratch::bind(Sg::kqAttrSet* overlaySet, Attrs::kqTextureMatrixAttr* textureMatrix)
{
    // New references are taken before old ones are released, so binding the same objects again
    // cannot free them in between.
    if (overlaySet)
        overlaySet->addRef();
    if (textureMatrix)
        textureMatrix->addRef();
    if (set)
        set->release();
    if (attr)
        attr->release();
    set = overlaySet;
    attr = textureMatrix;
    // Points into the attribute, so it is valid only while the reference to attr is held.
    matrix = attr ? &attr->_m : nullptr;
}

void SlideOverlayScratch::reset()
{
    active = false;
    if (set)
    {
        set->removeAllChildren();
        // Counting down keeps the remaining indices valid as attributes are removed. The scratch's
        // own reference keeps the matrix attribute alive until it is appended again.
        for (int32_t i = set->getAttrCount() - 1; i >= 0; --i)
            set->removeAttr(i);
        if (attr)
            set->appendAttr(attr);
    }
    if (matrix)
        *matrix = Math::kqMatrix44fIdentity;
    offset = {0, 0, 0};
    velocity = {0, 0, 0};
    angle = 0;
    rotationSpeed = 0;
}

void startSlideAnimation(SceneSlideAnimationScratch& scratch, const Data::SlideAnimation* animation, float xShift)
{
    if (!animation)
        return;
    scratch.position.x += animation->_offset.x + xShift;
    scratch.position.y += animation->_offset.y;
    // Zoom offsets count in tenths: 5 on a neutral slide gives 1.5. The floor keeps the scale
    // above zero, so an offset of -20, which would give -1, ends at 0.0001.
    scratch.position.z = std::max(scratch.position.z + animation->_offset.z * 0.1f, 0.0001f);
    scratch.velocity = animation->_velocity;
    scratch.rotationSpeed = animation->_rotation;
}

void startSlideOverlay(SlideOverlayScratch& scratch, const Data::SlideOverlay* overlay)
{
    if (!overlay)
        return;
    scratch.offset.x += overlay->_texcoordOffset.x;
    scratch.offset.y += overlay->_texcoordOffset.y;
    scratch.offset.z += overlay->_texcoordOffset.z;
    scratch.velocity = overlay->_texcoordVelocity;
    scratch.rotationSpeed = overlay->_texcoordRotation;
    scratch.active = true;
}

void updateSlideAnimation(SceneSlideAnimationScratch& scratch, const Data::SlideAnimation* animation, float dt,
                          int32_t w, int32_t h, SlideJitterSource& random)
{
    if (!animation)
        return;
    damp(scratch.velocity, animation->_damper, dt);

    scratch.jitterTimer -= dt;
    // After a reset the timer is 0, so the first update with a positive dt picks a direction at
    // once. A frequency of 4 then holds each direction for 0.25 of dt's unit.
    if (animation->_jitterFrequency > 0 && scratch.jitterTimer <= 0)
    {
        constexpr float kCentre = 1073741824.0f; // 2^30, the middle of the source's range
        // Braced initialisers run left to right, so x always takes the first random number and y
        // the second.
        Math::kqVec3f j{float(random.next()) - kCentre, float(random.next()) - kCentre, 0};
        const float squared = j.x * j.x + j.y * j.y;
        // Scales the direction to length 1, so that the magnitude alone sets the strength; the
        // test avoids dividing by zero when both draws hit the centre.
        if (squared > 5e-7f)
        {
            const float length = std::sqrt(squared);
            j.x /= length, j.y /= length;
        }
        scratch.jitter = {j.x * animation->_jitterMagnitude, j.y * animation->_jitterMagnitude, 0};
        scratch.jitterTimer = 1.0f / animation->_jitterFrequency;
    }

    // The bounce signs turn only the velocity, not the jitter. Zoom speed is in tenths, like the
    // starting zoom offset.
    scratch.position.x += (scratch.signs.x * scratch.velocity.x + scratch.jitter.x) * dt;
    scratch.position.y += (scratch.signs.y * scratch.velocity.y + scratch.jitter.y) * dt;
    scratch.position.z += (scratch.signs.z * scratch.velocity.z * 0.1f + scratch.jitter.z) * dt;

    // Bounds keep the slide over the screen: a width of 480 lets x run from -160 to 0. Zoom is
    // held at 1 or more, so a slide started smaller jumps to 1 on its first update here.
    if (animation->_loop != Data::ANIMLOOP_NoClamp)
    {
        const bool bounce = animation->_loop == Data::ANIMLOOP_Bounce;
        // A slide no wider (higher) than the screen cannot pan: both bounds are 0.
        const float xLow = float(w) > kScreenWidth ? -(float(w) - kScreenWidth) : 0.0f;
        const float yLow = float(h) > kScreenHeight ? -(float(h) - kScreenHeight) : 0.0f;
        bound(scratch.position.z, scratch.signs.z, 1.0f, 1000000.0f, animation->_velocity.z, bounce);
        bound(scratch.position.x, scratch.signs.x, xLow, 0.0f, animation->_velocity.x, bounce);
        bound(scratch.position.y, scratch.signs.y, yLow, 0.0f, animation->_velocity.y, bounce);
    }

    // The remainder keeps its sign, so -370 becomes -10, the same rotation.
    scratch.angle = std::fmod(scratch.angle + scratch.rotationSpeed * dt, 360.0f);
    scratch.setTransform(w, h);
}

void updateSlideOverlay(SlideOverlayScratch& scratch, const Data::SlideOverlay* overlay, float dt)
{
    if (!overlay || !scratch.active)
        return;
    damp(scratch.velocity, overlay->_texcoordDamper, dt);
    // Wrapping at 2 keeps the offset small, and 2 is a whole number of texture repeats even when
    // each second repeat is mirrored.
    scratch.offset.x = std::fmod(scratch.offset.x + scratch.velocity.x * dt, 2.0f);
    scratch.offset.y = std::fmod(scratch.offset.y + scratch.velocity.y * dt, 2.0f);
    scratch.offset.z += scratch.velocity.z * dt;
    scratch.angle = std::fmod(scratch.angle + scratch.rotationSpeed * dt, 360.0f);
    // The motion above advances even while no matrix is bound, so one bound later shows the
    // current state.
    if (!scratch.matrix)
        return;
    Math::kqMatrix44f m = Math::kqMatrix44fIdentity;
    // Texture coordinates run from 0 to 1, so the rotation turns about the middle, 0.5, and the
    // scroll offset is added along with the move back.
    m.makeTranslation({-0.5f, -0.5f, -0.0f});
    m.postRotate(radians(scratch.angle), {0, 0, 1});
    m.postTranslate({scratch.offset.x + 0.5f, scratch.offset.y + 0.5f, scratch.offset.z});
    *scratch.matrix = m;
}

} // namespace Vyx::Game
