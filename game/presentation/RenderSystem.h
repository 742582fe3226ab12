#pragma once
// The game's render system over the render device: the window, the scene root with its 13
// layers and one traversal each, the hand-off queue with its render thread, the view
// rectangle and the layer projections, the context bracket loaders use, image
// registration, the frame draw (progressive scene drawing, fades, the final pass) and the
// hooks the 2D layer, post-processing, render targets and screenshots plug into.
//
// One instance at a time is in force (GameRenderSystem::current()); it replaces the null
// RenderSystem of gameServices() for its lifetime. Game-thread operations unless noted.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/linear/kqMatrix44.h"
#include "game/core/GameServices.h"

namespace Vyx::Core
{
class kqMemoryPool;
class kqMetaObject;
class kqObject;
class kqSemaphore;
class kqThread;
} // namespace Vyx::Core

namespace Vyx::Display
{
class kqWindow;
}

namespace Vyx::Gfx
{
class kqVisualContext;
class kqImage2;
} // namespace Vyx::Gfx

namespace Vyx::Attrs
{
class kqAttr;
class kqAttrQueue;
class kqClearAttr;
class kqCullFaceAttr;
class kqDisplayListAttr;
class kqModelViewMatrixAttr;
class kqProjectionMatrixAttr;
class kqViewportAttr;
} // namespace Vyx::Attrs

namespace Vyx::Sg
{
class kqAttrSet;
class kqAttrStackManager;
class kqCommonTraversal;
class kqNode;
} // namespace Vyx::Sg

namespace Vyx::Game
{

class AvatarShader;
class LightGroup;
class LightingTarget;
class PaletteMemory;
class PostProcessing;
class RenderThread;
class SlideShow;
class VenueShader;

// The 13 render layers (children of the scene root, in this order).
enum RenderLayer : int32_t
{
    kLayerLightmap = 0,      // 32 x 32 avatar lightmap (empty without the dynamic lightmap)
    kLayerVenue = 1,         // per frame: venue and animated models
    kLayerAvatar = 2,        // per frame: the avatar and the performer
    kLayerProps = 3,         // per frame: light cones and props
    kLayerSlideCopyAvatar = 4, // the finished avatar slide into its display texture
    kLayerSlideCopyVenue = 5,
    kLayerSlideComposite = 6,
    kLayerDownsample = 7,
    kLayerBlurH = 8,
    kLayerBlurV = 9,
    kLayerCompose = 10,
    kLayerFinal = 11,   // the window: the scene target's quad on ES 2
    kLayerOverlay = 12, // per frame: sprites, text, HUD, highway, fades
    kLayerCount = 13,
};

// A viewport in pixels, origin bottom-left (as the device takes it).
struct LayerViewport
{
    int32_t x, y, w, h;
};

// The screen-space view rectangle (pixels, origin top-left, portrait 320 x 480).
struct ViewRect
{
    int32_t top, left, bottom, right;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
};

// What post-processing and the render targets give the render system. Every member has a
// harmless default, so a render system without one draws straight into its layers.
class RenderPlugin
{
public:
    virtual ~RenderPlugin() = default;
    // Start-up (main thread, context held) after the queue and traversals exist, before the
    // per-layer attributes are made; shut-down (game thread, context held).
    virtual void setUp(class GameRenderSystem&) {}
    virtual void shutDown(class GameRenderSystem&) {}
    // The fourth attribute of layers 1-3 (the material parameter set); null: a cull-face off.
    virtual Attrs::kqAttr* layerMaterialParameters() { return nullptr; }
    // The scene target's bind for layers 1-3 outside slide-show mode; null: the window.
    virtual Attrs::kqAttr* sceneTargetBinding() { return nullptr; }
    // The fade node (a 320 x 480 quad set) and its colour; null: no fade is drawn.
    virtual Sg::kqNode* fadeNode() { return nullptr; }
    virtual void setFadeColour(float r, float g, float b, float a) { (void)r, (void)g, (void)b, (void)a; }
    // Per frame, unless the scene is hidden (the post-effect constants).
    virtual void updateFrame(class GameRenderSystem&) {}
    // Start-up, right after every layer has its viewport, projection, model-view and fourth
    // attribute (and layer 12 its 2D state), before slide-show mode is switched off: the
    // layers' own content (slide copies, composite, the scene quad of layer 11).
    virtual void fillLayers(class GameRenderSystem&) {}
    // The surface binds slide-show mode puts on layers 1-3 (venue on 1 and 3, avatar on 2; the
    // venue one on 2 as well with one slide layer). Null: the slides draw where the scene does.
    virtual Attrs::kqAttr* venueSlideTarget() { return nullptr; }
    virtual Attrs::kqAttr* avatarSlideTarget() { return nullptr; }
    // The mode manager's screenshot request; false: not taken (nothing written or announced).
    virtual bool captureScreenshot(class GameRenderSystem&, void* request)
    {
        (void)request;
        return false;
    }
};

class GameRenderSystem : public RenderSystem
{
public:
    static constexpr int32_t kScreenWidth = 320;
    static constexpr int32_t kScreenHeight = 480;
    // The render thread's stack: the software rasteriser runs deep on it.
    static constexpr size_t kRenderThreadStack = size_t(1) << 20;
    static constexpr const char* kWindowTitle = "Tunelark Zorva";
    static constexpr const char* kMissingMaterial = "Materials/missing.kqz";
    // The fixed-function looks' names on the device (ES 1.1 only).
    static constexpr const char* kAvatarShaderName = "avatarPS";
    static constexpr const char* kVenueShaderName = "venuePS";

    GameRenderSystem();
    ~GameRenderSystem() override;
    GameRenderSystem(const GameRenderSystem&) = delete;
    GameRenderSystem& operator=(const GameRenderSystem&) = delete;

    // The render system in force (the last one made and not yet destroyed), or null.
    static GameRenderSystem* current();

    // ---- start-up and shut-down ----------------------------------------------------------
    // The platform layer the next start-up's window draws into (null: surfaceless).
    void setNativeWindowHandle(void* handle) { _layer = handle; }
    void setNativeLayer(void* layer) override { _layer = layer; }
    // A platform context the host made on the window (vxg), which the next start-ups' device
    // adopts rather than making its own: the host presented on it before and keeps it
    // (decision 454). Null: the device makes and owns one.
    void setGivenContext(void* context) { _givenContext = context; }
    void* getGivenContext() const { return _givenContext; }
    // Start-up on the calling (main) thread; false, reported, when the window does not open
    // (nothing is left half made). Ends by releasing the context on this thread.
    bool initialiseGraphics() override;
    bool initGraphics() { return initialiseGraphics(); }
    void shutdownGraphics() override;
    bool isGraphicsUp() const override { return _up; }
    bool hasFixedFunction() const override { return _fixedFunction; }
    Display::kqWindow* getWindow() const { return _window; }
    Gfx::kqVisualContext* getVisualContext() const { return _device; }
    // Changes with every start-up of any render system (0: never started). A device restarted
    // in place may come back at the same address: what was made on the old one is keyed on this.
    uint64_t getGraphicsGeneration() const { return _generation; }
    // Post-processing and targets; set before start-up, not owned. Null: none.
    void setPlugin(RenderPlugin* plugin) { _plugin = plugin; }
    // Start-up without a plugin set makes one through this factory (when installed) and owns it
    // until shut-down. Process-wide; null: none.
    using PluginFactory = std::unique_ptr<RenderPlugin> (*)();
    static void setDefaultPluginFactory(PluginFactory factory);
    // The mode manager's screenshot: handed to the plugin (nothing without one).
    void captureScreenshot(void* request) override;
    RenderPlugin* getPlugin() const { return _plugin; }

    // ---- layers --------------------------------------------------------------------------
    // Appends a node to layer k for this frame (layers 1, 2, 3, 12) or for good (the others).
    // Ignored (false) outside start-up .. shut-down or for a layer outside 0-12.
    bool addToLayer(Sg::kqNode* node, int32_t layer);
    Sg::kqAttrSet* getLayerAttrSet(int32_t layer) const;
    Sg::kqAttrSet* getSceneRoot() const { return _root; }
    // Replaces child k of the scene root; false without a root or for a bad index.
    bool replaceLayer(int32_t layer, Sg::kqNode* node);
    // Removes from layer k every attribute of exactly that class (its meta name).
    void removeLayerAttrsOfType(int32_t layer, const char* className);
    Attrs::kqViewportAttr* getLayerViewport(int32_t layer) const;
    Attrs::kqProjectionMatrixAttr* getLayerProjection(int32_t layer) const;
    Attrs::kqModelViewMatrixAttr* getLayerModelView(int32_t layer) const;
    // The 16 floats of layer k's model-view (identity for a missing layer).
    Math::kqMatrix44f getLayerViewMatrix(int32_t layer) const;
    Attrs::kqClearAttr* getSceneClear() const { return _sceneClear; }
    // The stand-in material's loaded file, null when it is not in the data.
    Core::kqObject* getMissingMaterial() const { return _missingMaterial; }
    Sg::kqCommonTraversal* getTraversal(int32_t layer) const;

    // ---- view and projections ------------------------------------------------------------
    void setFullScreen(bool on) override;
    ViewRect getViewRect() const { return _view; }
    float getViewAspectRatio() const { return _aspect; }
    int32_t getSlideWidth() const { return _slideWidth; }
    int32_t getSlideHeight() const { return _slideHeight; }
    bool isOneLayerSlideShow() const { return _oneLayerSlideShow; }
    // The render targets' slide size and slide-layer count as they rebuild them: stored, then
    // the view rectangle and the projections follow (w, h > 0; others refused, reported).
    bool storeSlideSize(int32_t w, int32_t h);
    void storeOneLayerSlideShow(bool on) { _oneLayerSlideShow = on; }
    // The size and place layer k's viewport gets (before it is written).
    LayerViewport layerViewport(int32_t layer) const;
    void updateViewRect();
    void updateLayerProjections();
    // The orthographic pixel projection for w x h (w, h > 0).
    static Math::kqMatrix44f pixelProjection(int32_t w, int32_t h);
    // A camera's matrices into layers 1-3 and its position as the eye point.
    void setSceneCamera(const Math::kqMatrix44f& projection, const Math::kqMatrix44f& view, const float position[3]);
    void setRimFocusPoint(const float point[3]) { setLightTargetPoint(point); }

    // ---- hidden scene, slide show (its null form) -----------------------------------------
    void setSceneHidden(bool hidden) override;
    void setSlideShowMode(bool on) override;
    bool isSlideShowMode() const override { return _slideShow; }
    SlideShow* getSlideShow() const { return _slides.get(); }
    LightGroup* getLightGroup() const { return _lights.get(); }

    // ---- the lighting manager's setters (the light group, the material looks) -------------
    // While graphics are up the render system is the lighting managers' target and gives lit
    // models their lighting attributes. Each setter waits for the render thread to finish the
    // frame before (the constants are its while it draws) and does nothing without graphics.
    void setKeyLightDirection(float x, float y, float z);
    void setKeyLightColor(float r, float g, float b, float a);
    void setRimLightColor(float r, float g, float b, float a);
    void setAmbientLightColor(float r, float g, float b, float a);
    void setFillLightDirection(int32_t i, float x, float y, float z);
    void setFillLightColor(int32_t i, float r, float g, float b, float a);
    void setIrradianceCoefficient(int32_t i, float value);
    void setIrradianceColor(int32_t i, float r, float g, float b, float a);
    void setVenueLightmap(Core::kqObject* texture);
    bool hasVenueLightmap() const;
    void setAvatarNewspaperEnabled(bool on);
    void setVenueNewspaperEnabled(bool on);
    void setAvatarSilhouetteEnabled(bool on);
    void setAvatarSilhouetteColor(float r, float g, float b, float a);
    void setVenueSilhouetteEnabled(bool on);
    void setVenueSilhouetteColor(float r, float g, float b, float a);
    // The frame's layers discarded before a loaded lightmap is replaced, the load bracketed by
    // the context. True when a lightmap node is in layer 0.
    bool loadAvatarLightmap(const std::string& fileName);
    // A lit model's lighting attributes (the avatar's, or the venue's baked lightmap).
    void addLightingAttrs(Sg::kqAttrSet* set, bool avatar) const;
    // The post-processing of the plug-in, when it is the render targets (null otherwise).
    PostProcessing* getPostProcessing() const;
    // The fixed-function looks (ES 1.1 only; null otherwise).
    AvatarShader* getAvatarShader() const { return _avatarShader; }
    VenueShader* getVenueShader() const { return _venueShader; }

    // ---- the GPU context bracket (loaders) -----------------------------------------------
    // Finishes the render queue (inside the frame draw it only waits for the frame before,
    // keeping what this frame has queued), then makes the context current here; false without
    // a device or when another thread holds it (reported).
    bool acquireContext();
    bool releaseContext();
    bool acquireLoadContext() override { return acquireContext(); }
    void releaseLoadContext() override { releaseContext(); }

    // ---- images --------------------------------------------------------------------------
    // Binds the "vqimage" handle of the image's name and uploads its texture; with rehome the
    // pixels move to a new image in pool and the CPU copy is dropped. The image carrying the
    // handle (one reference added) or null, reported.
    Gfx::kqImage2* registerImageHandle(Gfx::kqImage2* image, bool rehome, Core::kqMemoryPool* pool);
    void unregisterImageHandle(Gfx::kqImage2* image);
    // Re-sources the image's device texture from source's pixels (the avatar compositing):
    // the frame's layers are discarded first, the upload is bracketed; the texture keeps
    // recording image, never source. False, with nothing done, for an image without a
    // texture; false, reported, for a source of another shape or format than image's.
    bool updateTextureImage(Gfx::kqImage2* image, Gfx::kqImage2* source);

    // ---- frame drawing ---------------------------------------------------------------------
    void drawFrame() override;
    void drawFrameAndClearSprites();
    void setProgressiveDrawing(bool on) override { setProgressiveDraw(on); }
    void setProgressiveDraw(bool on);
    bool isProgressiveDraw() const { return _progressive; }
    void setProgressiveDelay(int32_t frames) { _startDelay = frames; }
    void requestSceneDraw(bool on);
    bool isSceneDrawRequested() const { return _sceneDrawRequested; }
    void requestSlideCopy() { _slideCopyRequested = true; }
    void clearSlideCopyRequest() { _slideCopyRequested = false; }
    bool isSlideCopyRequested() const { return _slideCopyRequested; }
    void noteTouchHeld(bool held) { _touchHeld = held ? _touchHeld + 1 : 0; }
    void discardLayerContents();
    void resetAfterLoad() override;
    void resetFrameStatistics();
    void startFadeIn(int32_t hold, int32_t length) override;
    void setLoadFadeEnabled(bool on) override { _fadeEnabled = on; }
    bool isLoadFadeEnabled() const override { return _fadeEnabled; }
    int32_t getFadeRemaining() const { return _fadeRemaining; }
    int32_t getFadeLength() const { return _fadeLength; }
    int32_t getTargetFrameRate() const;
    int32_t getLastScenePassLayer() const;
    int32_t getFirstFinalPassLayer() const;
    bool isLayerSkippedInScenePass(int32_t layer) const;
    // The state-slot table's index of a state attribute (class slot + unit), -1 when the unit
    // (read from files) or the class has no slot in a table of that size.
    static int64_t stateSlotOf(const Sg::kqAttrStackManager* manager, const Attrs::kqAttr* attr, size_t slots);
    float getCompletedSceneDraws() const { return _completedSceneDraws; }
    // State attributes whose slot lay outside the state-slot table (refused, reported once).
    int64_t getRefusedStateSlots() const { return _refusedSlots; }
    int32_t getProgressIndex() const { return _progressIndex; }
    // Frames handed to the render thread and frames it drew.
    int64_t getSubmittedFrames() const { return _submitted; }
    // Triangles in the last frame's render-queue geometry (the fps report).
    int64_t getLastFrameTriangles() const { return _lastTriangles; }

    // The steps of the frame draw (RenderSystem's order).
    void updateLighting() override;
    void updatePostEffectConstants() override;
    void drawSlideOverlays() override;
    void drawSceneLayers() override;
    void drawFade() override;
    void submitDisplayLists() override;
    void swapBuffers() override;

    // ---- the render queue and the frame hooks -------------------------------------------
    Attrs::kqAttrQueue* getRenderQueue() const { return _queue; }
    // Appends to this frame's render-queue list (after the final pass's layers); false when
    // dropped (reported by the queue).
    bool appendToRenderQueue(Attrs::kqAttr* attr);
    // Appends to this frame's post-draw list (applied on the render thread after the scene's
    // end, with the context held).
    bool appendPostDraw(Attrs::kqAttr* attr);
    // Called on the game thread in drawFrame after the 2D flushes and the fade, before the
    // final pass (a hook may add nodes to layer 12 or attributes to the queue). Answers an id
    // for removeFrameHook.
    using FrameHook = std::function<void(GameRenderSystem&)>;
    int32_t addFrameHook(FrameHook hook);
    // Removes a frame or before-submit hook.
    void removeFrameHook(int32_t id);
    // Called on the game thread after the final pass, just before the hand-off: what a hook
    // appends to the render queue is the frame's last (a read of framebuffer 0 before the
    // swap, say).
    int32_t addBeforeSubmitHook(FrameHook hook);
    // Called on the game thread right after each frame is handed over (the frame number).
    int32_t addSubmitHook(std::function<void(int64_t frame)> hook);
    // The 2D layer's sprite-bucket clear: drawFrameAndClearSprites runs these after the frame
    // (mode loads and unloads). Removed with removeFrameHook.
    int32_t addSpriteClearHook(FrameHook hook);
    void removeSubmitHook(int32_t id);

    // ---- the render thread ---------------------------------------------------------------
    bool isRenderThreadRunning() const;
    // The render thread's stack as asked of the platform (0 without a thread).
    size_t getRenderThreadStack() const;
    int64_t getDrawnFrames() const;

private:
    friend class SlideShow;

    bool buildScene();
    bool setupRendering();
    void bindLighting();
    void unbindLighting();
    // Runs f while the render thread draws nothing (after the frame before is done).
    void whileRenderIdle(const std::function<void()>& f);
    // A colour to the light group's setter and the ES 1.1 avatar look's.
    void forwardLightColour(void (LightGroup::*group)(float, float, float, float),
                            void (AvatarShader::*look)(float, float, float, float), float r, float g, float b, float a);
    void setupLayerAttributes();
    void releaseScene();
    void runScenePass(bool progressive, int32_t& nodeBudget, int32_t& attrBudget, int32_t vertexBudget);
    void emitSceneList(int32_t vertexBudget);
    void recordStateSlot(Attrs::kqAttr* attr);
    void flushStateSlots();
    void finalPass(bool progressive);
    void emptyPerFrameLayers();
    void startDrawingPass();
    void countTriangles(Attrs::kqDisplayListAttr* list);
    bool listHasClear(Attrs::kqDisplayListAttr* list) const;
    void writePostEffectConstants();
    // A layer's own clear when its traversal output holds none (the sorter emits one only with
    // geometry), with the layer's target binds around it.
    void appendLayerClear(int32_t layer, Attrs::kqDisplayListAttr* out,
                          const std::function<void(Attrs::kqAttr*)>& append);
    bool isDrawingAttr(const Attrs::kqAttr* attr) const;
    void findDrawingClasses();
    // What the frame's walks ask of an attribute's class, remembered per class: isOfType takes
    // the meta system's lock, and every layer's attributes are asked every frame.
    enum : uint8_t { kKindDrawing = 1, kKindClear = 2, kKindGeometry = 4 };
    uint8_t classKinds(const Attrs::kqAttr* attr) const;
public:
    // A layer with no nodes and no attribute that draws (geometry, clear, copy, callback):
    // its traversal is skipped, as its output would only set and restore state.
    bool isLayerWithoutDrawing(const Sg::kqAttrSet* layer) const;

private:

    Display::kqWindow* _window = nullptr;
    Gfx::kqVisualContext* _device = nullptr;
    uint64_t _generation = 0;
    RenderPlugin* _plugin = nullptr;
    std::unique_ptr<RenderPlugin> _ownedPlugin;
    bool _pluginUp = false; // its setUp ran and its shutDown has not
    bool _fixedFunction = false;
    bool _oneLayerSlideShow = false;
    void* _givenContext = nullptr; // vxg::Context, not owned
    Sg::kqAttrSet* _root = nullptr;
    Attrs::kqClearAttr* _sceneClear = nullptr;
    Attrs::kqCullFaceAttr* _cullOff = nullptr;
    std::vector<Attrs::kqAttr*> _layerAttrs; // the per-layer attributes made here, released at the end
    Sg::kqCommonTraversal* _traversals[kLayerCount] = {};
    Attrs::kqAttrQueue* _queue = nullptr;
    Core::kqObject* _missingMaterial = nullptr; // the directory of kMissingMaterial
    std::unique_ptr<LightGroup> _lights;
    std::unique_ptr<SlideShow> _slides;
    std::unique_ptr<LightingTarget> _lightingTarget; // bound while graphics are up
    AvatarShader* _avatarShader = nullptr;           // registered on ES 1.1, one reference
    VenueShader* _venueShader = nullptr;

    // Frame drawing.
    Attrs::kqDisplayListAttr* _frameList = nullptr;
    Attrs::kqDisplayListAttr* _sceneList = nullptr;
    std::vector<Attrs::kqAttr*> _stateSlots;
    Core::kqMetaObject* _drawingClasses[4] = {}; // geometry, clear, copy, callback
    mutable std::vector<std::pair<const Core::kqMetaObject*, uint8_t>> _classKinds; // since start-up
    bool _postConstantsDue = false;
    bool _fillingFrame = false; // from the frame draw's start to its hand-over
    std::vector<int32_t> _usedSlots; // the slots written since the last flush
    Attrs::kqDisplayListAttr* _layerOutput[kLayerCount] = {};
    bool _frameProgressive = false;
    int32_t _vertexBudget = 0;
    int64_t _refusedSlots = 0;
    int64_t _frameTriangles = 0;
    int32_t _progressIndex = -1;
    int32_t _nextTraverse = 0;
    int32_t _nextCollect = 0;
    int32_t _startDelay = 2;
    bool _sceneDrawRequested = true;
    bool _slideCopyRequested = false;
    int32_t _touchHeld = 0;
    // Asked from the main thread too (the purchase manager's fade once the avatar loaded).
    std::atomic<int32_t> _fadeRemaining{15};
    std::atomic<int32_t> _fadeLength{10};
    std::atomic<bool> _fadeEnabled{true}; // switched on the game thread (tutorial unloads)
    float _completedSceneDraws = 0;
    float _frameStats[6] = {0, 0, 0, 0, 1000, 0};
    int64_t _submitted = 0;
    int64_t _lastTriangles = 0;
    std::unique_ptr<PaletteMemory> _palettes;
    std::vector<std::pair<int32_t, FrameHook>> _frameHooks;
    std::vector<std::pair<int32_t, FrameHook>> _beforeSubmitHooks;
    std::vector<std::pair<int32_t, FrameHook>> _spriteClearHooks;
    std::vector<std::pair<int32_t, std::function<void(int64_t)>>> _submitHooks;
    int32_t _nextHookId = 1;

    // View.
    ViewRect _view{0, 0, kScreenHeight, kScreenWidth};
    float _aspect = float(kScreenWidth) / float(kScreenHeight);
    int32_t _slideWidth = 512;
    int32_t _slideHeight = 512;

    std::unique_ptr<RenderThread> _thread;
    int64_t _drawnBefore = 0; // by render threads already stopped
    RenderSystem* _replaced = nullptr;
};

} // namespace Vyx::Game
