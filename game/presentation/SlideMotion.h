#pragma once
// A shown slide's motion: the camera, the venue slide and the avatar slide pan, zoom, turn and
// jitter; the three overlays' textures scroll and turn. The scratches carry the running state
// and write the composite's transform and texture matrices (RenderTargets owns those nodes;
// the scratches only point into them while the slide targets exist).
//
// Game thread only.
#include <cstdint>

#include "engine/math/linear/kqMatrix44.h"
#include "engine/math/linear/kqVector.h"
#include "game/ui2d/Random.h"

namespace Vyx::Attrs {
class kqTextureMatrixAttr;
}
namespace Vyx::Sg {
class kqAttrSet;
}

namespace Vyx::Game {

namespace Data {
class SlideAnimation;
class SlideOverlay;
} // namespace Data

// The jitter's random numbers: the game's own generator with a fixed seed, so a slide's
// motion repeats from run to run (goldens) where the C library's would not.
class SlideJitterSource
{
public:
    static constexpr uint32_t kSeed = 4357;
    // 0 .. 2^31 - 1, the range the jitter is centred on.
    uint32_t next() { return _twister.next32() >> 1; }
    void reseed() { _twister.seed1998(kSeed); }

private:
    GameMersenneTwister _twister{kSeed};
};

// The running motion of one slide layer (venue or avatar).
struct SceneSlideAnimationScratch
{
    virtual ~SceneSlideAnimationScratch() = default;
    // The matrix of the slide: turned about its centre, shifted, zoomed about its centre.
    virtual void setTransform(int32_t w, int32_t h);
    // Identity matrices and the rest position (0, 0, zoom 1), signs +1, no speed or jitter.
    virtual void reset();

    Math::kqVec3f position{0, 0, 1}; // x, y in slide pixels; z the zoom
    Math::kqVec3f signs{1, 1, 1};
    Math::kqVec3f velocity{0, 0, 0};
    float jitterTimer = 0;
    Math::kqVec3f jitter{0, 0, 0};
    float angle = 0;         // degrees, in (-360, 360)
    float rotationSpeed = 0; // degrees per second
    Math::kqMatrix44f* matrix = nullptr;

protected:
    Math::kqMatrix44f slideMatrix(int32_t w, int32_t h) const;
};

// The camera's motion: one matrix for both slide layers (the avatar branch's only with two).
struct CameraSlideAnimationScratch : SceneSlideAnimationScratch
{
    void setTransform(int32_t w, int32_t h) override;
    void reset() override;

    Math::kqMatrix44f* avatarMatrix = nullptr; // null with one slide layer
    // matrix (the base's) is the venue branch's camera transform.
};

// An overlay's scrolling texture coordinates.
struct SlideOverlayScratch
{
    SlideOverlayScratch() = default;
    ~SlideOverlayScratch();
    SlideOverlayScratch(const SlideOverlayScratch&) = delete;
    SlideOverlayScratch& operator=(const SlideOverlayScratch&) = delete;

    // Takes a reference to the overlay's set and texture-matrix attribute (null: unbinds).
    void bind(Sg::kqAttrSet* overlaySet, Attrs::kqTextureMatrixAttr* textureMatrix);
    // Inactive, the set stripped to its texture matrix, identity, no offset or speed.
    void reset();

    bool active = false;
    Sg::kqAttrSet* set = nullptr;
    Attrs::kqTextureMatrixAttr* attr = nullptr;
    Math::kqMatrix44f* matrix = nullptr;
    Math::kqVec3f offset{0, 0, 0};
    Math::kqVec3f velocity{0, 0, 0};
    float angle = 0;
    float rotationSpeed = 0;
};

// A look's record starts a scratch (after a reset): the offset added (x shifted), the speeds
// taken.
void startSlideAnimation(SceneSlideAnimationScratch& scratch, const Data::SlideAnimation* animation, float xShift);
void startSlideOverlay(SlideOverlayScratch& scratch, const Data::SlideOverlay* overlay);

// One frame of dt seconds on a w x h slide; nothing for a null record (or an inactive overlay).
void updateSlideAnimation(SceneSlideAnimationScratch& scratch, const Data::SlideAnimation* animation, float dt,
                          int32_t w, int32_t h, SlideJitterSource& random);
void updateSlideOverlay(SlideOverlayScratch& scratch, const Data::SlideOverlay* overlay, float dt);

} // namespace Vyx::Game
