#pragma once
// The slide show: in slide-show mode the scene is drawn once per slide, progressively, into the
// slide targets, and the finished picture is shown as a still that moves (SlideMotion), with
// overlays and an opening flash or fade. Looks are scheduled at song times; the next slide
// starts drawing 3000 ms before its look is due.
//
// Game thread only. The composite's nodes are RenderTargets'; bindComposite hands them here
// while the slide targets exist.
#include <cstdint>
#include <string>

#include "engine/core/object/kqObject.h"
#include "engine/core/strings/kqHandle.h"
#include "game/presentation/SlideMotion.h"

namespace Vyx::Attrs {
class kqAttr;
class kqColorAttr;
class kqTextureMatrixAttr;
} // namespace Vyx::Attrs
namespace Vyx::Sg {
class kqAttrSet;
class kqNode;
class kqTransform;
} // namespace Vyx::Sg

namespace Vyx::Game {

namespace Data {
class SlideShowLook;
}
class GameRenderSystem;

// What the slide show moves and fills of the slide composite (all RenderTargets').
struct SlideComposite
{
    Sg::kqAttrSet* composite = nullptr;
    Sg::kqAttrSet* background = nullptr; // the venue slide's set
    Sg::kqTransform* venueCamera = nullptr;
    Sg::kqTransform* venueMotion = nullptr;
    Sg::kqTransform* avatarCamera = nullptr; // null with one slide layer
    Sg::kqTransform* avatarMotion = nullptr;
    Sg::kqAttrSet* overlays[3] = {};                  // venue, avatar, composite
    Attrs::kqTextureMatrixAttr* overlayMatrices[3] = {};
    Sg::kqNode* fullSlideQuad = nullptr;
    Sg::kqNode* overlayQuad = nullptr;
    Attrs::kqAttr* venueDisplay = nullptr; // the venue display texture's bind
    Attrs::kqAttr* blendOff = nullptr;
    Sg::kqAttrSet* flash = nullptr;
    Attrs::kqColorAttr* flashColour = nullptr;
    // The live venue slide may be shown (a copy has drawn into its display).
    bool venueDisplayShown = false;
};

class SlideShow
{
public:
    static constexpr int32_t kPassLeadMs = 3000;
    static constexpr float kFlashSeconds = 0.4f;
    enum Overlay : int32_t { kVenueOverlay = 0, kAvatarOverlay = 1, kCompositeOverlay = 2 };
    enum Transition : int32_t { kNoTransition = 0, kCameraFlash = 1, kFadeOutIn = 2 };

    explicit SlideShow(GameRenderSystem& render);
    ~SlideShow();
    SlideShow(const SlideShow&) = delete;
    SlideShow& operator=(const SlideShow&) = delete;

    // The mode switch; answers whether the mode changed. force: run the steps though the mode
    // is unchanged (start-up, rebuilds). Leaving the mode starts a white flash.
    bool setMode(bool on, bool force = false);
    bool isOn() const { return _on; }

    void setSlideUpdateEnabled(bool on) { _updates = on; }
    bool isSlideUpdateEnabled() const { return _updates; }
    void setTransitionsSuppressed(bool on) { _suppressTransitions = on; }
    bool areTransitionsSuppressed() const { return _suppressTransitions; }

    // ---- looks ---------------------------------------------------------------------------
    // Without force a look already pending in slide-show mode stays (this one is dropped).
    void scheduleSlideLook(Data::SlideShowLook* look, int32_t timeMs, bool force);
    // The screenshot's look: the named one, else the special screenshot look, for the current
    // song time, opening without a flash or fade. False when there is none.
    bool scheduleScreenshotLook(const char* name);
    // Updates on, no look shown or pending, progressive drawing waits one frame.
    void resetSlideState();
    void applySlideShowLook(Data::SlideShowLook* look);
    void resetSlideShowLook();
    // The material's pass attributes (technique instance's first list, then its effect's first
    // technique's first pass), without blend, depth and depth-write states. Answers how many
    // were added: none for a material without technique instance, pass list or effect.
    static int32_t applySlideMaterial(Sg::kqAttrSet* set, const Core::kqHandle& material);
    // No material, none of the parts above, or a first pass list blending from ZERO.
    static bool isBlankSlideMaterial(const Core::kqHandle& material);
    // The frame's step: look changes, motion, transitions (nothing while updates are off).
    void updateSlides();
    // Each frame while the fade holds the screen black in slide-show mode: a fresh slide.
    void refreshHeldFade();

    Data::SlideShowLook* getShownLook() const { return _shown; }
    bool isLookShown() const { return _shown != nullptr; }
    Data::SlideShowLook* getPendingLook() const { return _pending; }
    bool isLookPending() const { return _lookPending; }
    int32_t getPendingTimeMs() const { return _pendingTime; }
    int32_t getFirstPendingTimeMs() const { return _firstPendingTime; }
    bool isPassRequested() const { return _passRequest; }
    // A new look is due but not yet shown: the old slide holds still.
    bool isFrozen(int32_t songTimeMs) const { return _firstPendingTime != 0 && _firstPendingTime <= songTimeMs; }

    // ---- transitions (also the light show's slide flash) ---------------------------------
    void startCameraFlash();
    int32_t getTransitionState() const { return _transition; }
    float getTransitionElapsed() const { return _elapsed; }
    bool isFlashAttached() const;

    // ---- the materials file ----------------------------------------------------------------
    // Unloads the loaded one, then loads path into the graphics pool (nothing, reported, when
    // it does not fit its 128-byte name buffer; quietly nothing when the file is missing).
    void loadSlideMaterials(const std::string& path);
    void unloadSlideMaterials();
    const std::string& getMaterialsFileName() const { return _materialsFile; }

    // ---- the composite -------------------------------------------------------------------
    // The scratches point into the composite's transforms and texture matrices; null parts
    // leave those scratches unbound. unbindComposite before the nodes go.
    void bindComposite(const SlideComposite& parts);
    void unbindComposite();
    void setVenueDisplayShown(bool shown) { _parts.venueDisplayShown = shown; }
    // The background shows the live venue slide (no static background applied).
    bool isBackgroundLive() const { return _liveBackground; }

    CameraSlideAnimationScratch camera;
    SceneSlideAnimationScratch venue, avatar;
    SlideOverlayScratch overlays[3];
    SlideJitterSource jitter;

private:
    void updateSlideLook(int32_t songTimeMs);
    void updateTransition(float dt);
    void detachFlash();
    void setFlashColour(float rgb, float alpha);
    bool twoLayers() const;
    // The background's last step: the live venue slide (or the overlay quad under a static
    // background), blending off.
    void finishBackground(bool live);

    GameRenderSystem& _render;
    SlideComposite _parts;
    bool _bound = false;
    bool _liveBackground = true;
    bool _on = false;
    bool _updates = true;
    bool _suppressTransitions = false;
    Core::kqSmartPointer<Data::SlideShowLook> _shown;
    Core::kqSmartPointer<Data::SlideShowLook> _pending;
    int32_t _pendingTime = 0;
    bool _lookPending = false;
    bool _passRequest = false;
    int32_t _firstPendingTime = 0;
    int32_t _transition = kNoTransition;
    float _elapsed = 0;
    std::string _materialsFile;
};

} // namespace Vyx::Game
