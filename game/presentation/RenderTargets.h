#pragma once
// The render system's off-screen targets: post-processing's scene target (PostProcessing)
// and the slide show's four targets with the three slide layers built around them (4 and 5
// copy the finished slides, 6 composes them). It plugs into the render system as its
// RenderPlugin: the material parameter set of layers 1-3, the scene target's bind, the fade
// node and the per-frame constants come from here.
//
// Game thread only; creation and rebuilds run with the GPU context held.
#include <cstdint>
#include <memory>

#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "game/presentation/PostProcessing.h"
#include "game/presentation/RenderSystem.h"
#include "game/presentation/Screenshot.h"

namespace Vyx::Sg
{
class kqTransform;
}

namespace Vyx::Game
{

// One target: the texture the slide is read from and the bind that renders into it.
struct RenderTarget
{
    Attrs::kqTextureBindAttr2* texture = nullptr;
    Attrs::kqSurfaceBindAttr* surface = nullptr;
    bool made() const { return texture && surface; }
    void release();
};

class RenderTargets : public RenderPlugin
{
public:
    RenderTargets() = default;
    ~RenderTargets() override;
    RenderTargets(const RenderTargets&) = delete;
    RenderTargets& operator=(const RenderTargets&) = delete;

    // ---- RenderPlugin ------------------------------------------------------------------
    void setUp(GameRenderSystem& render) override;
    void shutDown(GameRenderSystem& render) override;
    Attrs::kqAttr* layerMaterialParameters() override { return _post.getMaterialParameters(); }
    Attrs::kqAttr* sceneTargetBinding() override { return _post.getSceneTargetBinding(); }
    Sg::kqNode* fadeNode() override { return _post.getFadeNode(); }
    void setFadeColour(float r, float g, float b, float a) override { _post.setFadeColour({r, g, b, a}); }
    void updateFrame(GameRenderSystem& render) override;
    // Layers 4, 5, 6 (slide copies and composite) and 11 (the scene target on the window):
    // their content after their layer attributes.
    void fillLayers(GameRenderSystem& render) override;
    Attrs::kqAttr* venueSlideTarget() override { return _venueSlide.surface; }
    Attrs::kqAttr* avatarSlideTarget() override { return _avatarSlide.surface; }
    // The mode manager's message 34: the capture through this render system; always taken.
    bool captureScreenshot(GameRenderSystem& render, void* request) override;

    PostProcessing& postProcessing() { return _post; }

    // ---- slide targets -------------------------------------------------------------------
    // Builds the four slide targets (two with one slide layer), the quads, the shared
    // attributes and the composite tree, and wires layers 4, 5 and 6.
    void createSlideTargets(GameRenderSystem& render);
    void destroySlideTargets();
    // Layers 4-6 stripped to their viewport, projection and model-view, the targets made
    // anew, slide-show mode re-applied; between acquire and release of the context.
    void rebuildSlideTargets(GameRenderSystem& render);
    // Nothing when unchanged; otherwise stored and rebuilt. A size of no area or over 65535 a
    // side is refused, and one whose targets cannot be made gives the old size back.
    void setSlideSize(GameRenderSystem& render, int32_t width, int32_t height);
    void setOneLayerSlideShow(GameRenderSystem& render, bool on);
    // The tuning file's one-layer switch on ES 1.1, off on ES 2; rebuilt when it differs.
    void updateOneLayerSlideShow(GameRenderSystem& render);

    int32_t getSlideWidth() const { return _slideWidth; }
    int32_t getSlideHeight() const { return _slideHeight; }
    bool isOneLayerSlideShow() const { return _oneLayer; }
    int32_t getRebuildCount() const { return _rebuilds; }
    // Every slide target of the layer count has its texture and surface.
    bool slideTargetsMade() const;
    // The binds slide-show mode puts on layers 1-3 (the avatar one null with one layer).
    Attrs::kqSurfaceBindAttr* getAvatarSlideTarget() const { return _avatarSlide.surface; }
    Attrs::kqSurfaceBindAttr* getVenueSlideTarget() const { return _venueSlide.surface; }
    const RenderTarget& avatarDisplay() const { return _avatarDisplay; }
    const RenderTarget& venueDisplay() const { return _venueDisplay; }
    Sg::kqAttrSet* getCompositeSet() const { return _composite; }
    Sg::kqAttrSet* getBackgroundSet() const { return _background; }
    // A slide display is drawn by the composite only once a slide copy has drawn into it since
    // its target was made; until the venue's is, the composite clears the scene target (ES 2).
    bool isVenueDisplayShown() const { return _venueShown; }
    bool isAvatarDisplayShown() const { return _avatarShown; }
    // The frame hook: the copies drawn by this frame's final pass show their displays, and
    // layer 11 shows the scene target only when more than the composite's clear is in it.
    void showCopiedSlides(GameRenderSystem& render);

private:
    void wireLayer(Sg::kqAttrSet* layer, const RenderTarget& target, Attrs::kqTextureBindAttr2* source);
    void showSlide(Sg::kqAttrSet* slide, bool& shown);
    Sg::kqAttrSet* newSet();
    Sg::kqTransform* newTransform();

    PostProcessing _post;
    Gfx::kqVisualContext* _device = nullptr;
    bool _programmable = true;
    int32_t _slideWidth = 512;
    int32_t _slideHeight = 512;
    int32_t _overlayWidth = 512;
    int32_t _overlayHeight = 512;
    int32_t _slideOffset2G = 0;
    int32_t _slideHeight2G = 256;
    bool _oneLayer = false;
    int32_t _rebuilds = 0;

    RenderTarget _avatarSlide, _avatarDisplay, _venueSlide, _venueDisplay;
    Sg::kqGeometry* _fullSlideQuad = nullptr;
    Sg::kqGeometry* _overlayQuad = nullptr;
    Attrs::kqTextureStateAttr* _textureOn = nullptr;
    Attrs::kqTextureStateAttr* _textureOff = nullptr;
    Attrs::kqDepthStateAttr* _depthOff = nullptr;
    Attrs::kqDepthWriteStateAttr* _depthWriteOff = nullptr;
    Attrs::kqBlendStateAttr* _blendOff = nullptr;
    Attrs::kqBlendStateAttr* _blendOn = nullptr;
    Attrs::kqClearAttr* _compositeClear = nullptr;
    Sg::kqAttrSet* _composite = nullptr;
    Sg::kqAttrSet* _background = nullptr;             // the venue slide's set
    Sg::kqAttrSet* _avatarSet = nullptr;              // the avatar slide's set
    bool _venueShown = false;
    bool _compositeClearOn = false; // _compositeClear is among layer 6's attributes
    bool _avatarShown = false;
    GameRenderSystem* _hookedRender = nullptr;
    int32_t _frameHook = -1;
    Sg::kqAttrSet* _overlays[3] = {};                 // venue, avatar, composite
    Attrs::kqTextureMatrixAttr* _overlayMatrices[3] = {};
    Sg::kqAttrSet* _flash = nullptr;                  // attached while a transition runs
    Attrs::kqColorAttr* _flashColour = nullptr;
};

// The render targets the render system uses when it was given no plugin of its own.
std::unique_ptr<RenderPlugin> makeRenderTargets();
// Makes them the default plug-in of every later start-up (GameRenderSystem's factory).
void installRenderTargets();

// What a capture asks of a started render system (its plug-in, when it is RenderTargets, for
// the one-layer switch and the scene target). Tests replace drawModes with a scene of theirs.
class RenderSystemScreenshotHost : public ScreenshotHost
{
public:
    explicit RenderSystemScreenshotHost(GameRenderSystem& render);
    bool isProgrammable() const override;
    void resetAfterLoad() override;
    bool isSlideShowMode() const override;
    void setSlideShowMode(bool on) override;
    void setOneLayerSlideShow(bool on) override;
    void resetSlideState() override;
    bool scheduleScreenshotLook(const char* name) override;
    void clearSuppressTransitions() override;
    bool isDrawGraphics2d() const override;
    void setDrawGraphics2d(bool on) override;
    bool isProgressiveDraw() const override;
    void setProgressiveDraw(bool on) override;
    void startFadeIn(int32_t hold, int32_t length) override;
    void drawModes() override;
    Sg::kqAttrSet* getLayer(int32_t layer) override;
    void replaceLayer(int32_t layer, Sg::kqNode* node) override;
    Attrs::kqSurfaceBindAttr* getSceneTargetBinding() override;
    void drawFrame() override;
    void requestSlideCopy() override;
    std::string documentsFolder() const override;
    void postNotification(const char* event) override;

protected:
    GameRenderSystem& _render;
    RenderTargets* _targets = nullptr;
};

// The screenshot of message type 34 (its data pointer is a ScreenshotRequest) through the
// render system; the picture is released here (the photo screen reads the file).
void captureRenderSystemScreenshot(GameRenderSystem& render, void* request);

} // namespace Vyx::Game
