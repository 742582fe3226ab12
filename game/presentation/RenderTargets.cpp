#include "game/presentation/RenderTargets.h"

#include <cstring>

#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/sg/transform/kqTransform.h"
#include "game/core/GameLog.h"
#include "game/core/ModeManager.h"
#include "game/core/ShaderManager.h"
#include "game/data/SystemData.h"
#include "game/presentation/Drop.h"
#include "game/presentation/Screenshot.h"
#include "game/presentation/SlideShow.h"

namespace Vyx::Game
{

using namespace Vyx::Attrs;

namespace
{

const Data::SystemData* tuning()
{
    Data::SystemDataManager* manager = Data::SystemDataManager::get();
    return manager ? manager->getData() : nullptr;
}

// The slide layers, by their content.
constexpr int32_t kAvatarCopyLayer = kLayerSlideCopyAvatar;
constexpr int32_t kVenueCopyLayer = kLayerSlideCopyVenue;
constexpr int32_t kCompositeLayer = 6;
constexpr int32_t kWindowLayer = 11;

bool keptOnRebuild(const kqAttr* attr)
{
    return attr && (attr->isOfType(kqProjectionMatrixAttr::getClassMetaSafe()) ||
                    attr->isOfType(kqViewportAttr::getClassMetaSafe()) ||
                    attr->isOfType(kqModelViewMatrixAttr::getClassMetaSafe()));
}

RenderTarget makeTarget(Gfx::kqVisualContext* device, int32_t w, int32_t h, const char* colour, const char* depth)
{
    RenderTarget t;
    t.texture = createRenderTexture(device, w, h, colour, 0);
    if (t.texture)
        t.surface = createRenderSurface(w, h, colour, depth, t.texture);
    return t;
}

} // namespace

void RenderTarget::release()
{
    drop(texture);
    drop(surface);
}

RenderTargets::~RenderTargets()
{
    destroySlideTargets();
    _post.shutdown();
}

// ---- the plug-in -------------------------------------------------------------------------

void RenderTargets::setUp(GameRenderSystem& render)
{
    _device = render.getVisualContext();
    _programmable = !render.hasFixedFunction();
    _slideWidth = render.getSlideWidth();
    _slideHeight = render.getSlideHeight();
    _oneLayer = render.isOneLayerSlideShow();
    PostProcessingSettings settings;
    settings.programmable = _programmable;
    if (const Data::SystemData* system = tuning())
    {
        settings.bloomEnable = system->_bloomEnable;
        settings.postEffectsEnable = system->_postEffectsEnable;
        settings.bloomThreshold = system->_bloomThreshold;
        settings.newspaperFactor = system->_newspaperFactor;
        // The overlay keeps the ES 2 slide size on every device; one of no area is refused
        // (the slide size's own refusal is the render system's).
        if (system->_slideWidth3GS > 0 && system->_slideHeight3GS > 0)
            _overlayWidth = system->_slideWidth3GS, _overlayHeight = system->_slideHeight3GS;
        else
            VQ_ERROR("RenderTargets", "SystemData ES 2 slide size %dx%d refused for the overlay; 512x512 stands in",
                     system->_slideWidth3GS, system->_slideHeight3GS);
        _slideOffset2G = system->_slideShowVerticalOffset2G;
        _slideHeight2G = system->_slideHeight2G;
    }
    _post.setup(_device, settings);
    // The slide displays show once a copy is drawn into them (decided before each final pass).
    _hookedRender = &render;
    _frameHook = render.addFrameHook([this](GameRenderSystem& r) { showCopiedSlides(r); });
    // The shader libraries make their programs inside this render system's context bracket.
    if (auto* shaders = dynamic_cast<ShaderManager*>(gameServices().shaders))
    {
        GameRenderSystem* system = &render;
        shaders->setContextBracket([system]() { return system->acquireContext() ? system->getVisualContext() : nullptr; },
                                   [system]() { system->releaseContext(); });
    }
}

void RenderTargets::shutDown(GameRenderSystem& render)
{
    if (auto* shaders = dynamic_cast<ShaderManager*>(gameServices().shaders))
        shaders->setContextBracket(nullptr, nullptr);
    if (_hookedRender == &render && _frameHook >= 0)
        render.removeFrameHook(_frameHook);
    destroySlideTargets();
    _hookedRender = nullptr, _frameHook = -1;
    _post.shutdown();
    _device = nullptr;
}

void RenderTargets::updateFrame(GameRenderSystem&)
{
    if (const Data::SystemData* system = tuning())
        _post.updateConstants(system->_bloomEnable, system->_bloomThreshold);
}

void RenderTargets::fillLayers(GameRenderSystem& render)
{
    // Start-up holds the context on this thread; take it back if a step before let it go
    // (the textures and buffers made here would otherwise get no GL names).
    if (_device && !kqGeometryAttr::callingThreadHoldsDevice(_device))
        _device->acquireDevice();
    Sg::kqAttrSet* const chain[4] = {render.getLayerAttrSet(kLayerDownsample), render.getLayerAttrSet(kLayerBlurH),
                                     render.getLayerAttrSet(kLayerBlurV), render.getLayerAttrSet(kLayerCompose)};
    _post.fillChainLayers(chain, _device);
    _post.fillWindowLayer(render.getLayerAttrSet(kWindowLayer), _device);
    createSlideTargets(render);
}

// ---- slide targets -----------------------------------------------------------------------

Sg::kqAttrSet* RenderTargets::newSet()
{
    Sg::kqAttrSet* set = Sg::kqAttrSet::instantiateFromPool(nullptr);
    if (set)
        set->_trigger = true;
    return set;
}

Sg::kqTransform* RenderTargets::newTransform()
{
    Sg::kqTransform* transform = Sg::kqTransform::instantiateFromPool(nullptr);
    if (transform)
        transform->_m = Math::kqMatrix44fIdentity;
    return transform;
}

void RenderTargets::wireLayer(Sg::kqAttrSet* layer, const RenderTarget& target, kqTextureBindAttr2* source)
{
    if (!layer || !target.made() || !source)
        return;
    layer->_trigger = true;
    layer->appendAttr(target.surface);
    layer->appendAttr(source);
    layer->appendAttr(_textureOn);
    layer->appendAttr(_depthOff);
    layer->appendAttr(_depthWriteOff);
    if (_fullSlideQuad)
        layer->appendChild(_fullSlideQuad);
}

void RenderTargets::createSlideTargets(GameRenderSystem& render)
{
    destroySlideTargets();
    const int32_t w = _slideWidth, h = _slideHeight;
    // 1-2. The avatar's targets keep one bit of alpha so that its slide blends over the venue's.
    if (!_oneLayer)
    {
        _avatarSlide = makeTarget(_device, w, h, "r5g5b5a1", "d16");
        _avatarDisplay = makeTarget(_device, w, h, "r5g5b5a1", nullptr);
    }
    _venueSlide = makeTarget(_device, w, h, "r5g6b5", "d16");
    _venueDisplay = makeTarget(_device, w, h, "r5g6b5", nullptr);

    // 3. Shared attributes and the two quads.
    _textureOn = kqTextureStateAttr::instantiateFromPool(nullptr);
    _textureOff = kqTextureStateAttr::instantiateFromPool(nullptr);
    _depthOff = kqDepthStateAttr::instantiateFromPool(nullptr);
    _depthWriteOff = kqDepthWriteStateAttr::instantiateFromPool(nullptr);
    _blendOff = kqBlendStateAttr::instantiateFromPool(nullptr);
    _blendOn = kqBlendStateAttr::instantiateFromPool(nullptr);
    if (!_textureOn || !_textureOff || !_depthOff || !_depthWriteOff || !_blendOff || !_blendOn)
    {
        VQ_ERROR("RenderTargets", "the slide layers' attributes could not be made");
        destroySlideTargets();
        return;
    }
    _textureOn->_enabled = true, _textureOn->_unitID = 0;
    _textureOff->_enabled = false, _textureOff->_unitID = 0;
    _depthOff->_enabled = false;
    _depthWriteOff->_enabled = false;
    _blendOff->_enabled = false;
    _blendOn->_enabled = true;
    _fullSlideQuad = createScreenQuad(_device, 0, 0, float(w), float(h), 1, 1);
    _overlayQuad = createScreenQuad(_device, 0, 0, float(_overlayWidth), float(_overlayHeight), 1, 1);
    if (!_venueSlide.made() || !_venueDisplay.made() ||
        (!_oneLayer && (!_avatarSlide.made() || !_avatarDisplay.made())))
        VQ_ERROR("RenderTargets", "slide targets of %dx%d could not all be made; their layers stay empty", w, h);

    // 4-5. The copies of the finished slides.
    if (!_oneLayer)
        wireLayer(render.getLayerAttrSet(kAvatarCopyLayer), _avatarDisplay, _avatarSlide.texture);
    wireLayer(render.getLayerAttrSet(kVenueCopyLayer), _venueDisplay, _venueSlide.texture);

    // Without a scene target the composite draws to the window (ES 1.1): its displays always show.
    const bool showNow = !_programmable || !_post.getSceneTargetBinding();
    _venueShown = _avatarShown = false;

    // 6. The composite: on ES 2 into the scene target, so it goes on through post-processing.
    Sg::kqAttrSet* layer6 = render.getLayerAttrSet(kCompositeLayer);
    _composite = newSet();
    if (layer6 && _composite)
    {
        layer6->_trigger = true;
        if (_programmable && _post.getSceneTargetBinding())
            layer6->appendAttr(_post.getSceneTargetBinding());
        layer6->appendAttr(_textureOn);
        layer6->appendAttr(_depthOff);
        layer6->appendAttr(_depthWriteOff);
        // On ES 1.1 the composite clears the window every frame. On ES 2 the clear stands in for
        // the venue slide until a copy has drawn into its display: an undrawn display would be
        // shaded full screen for nothing but the clear colour.
        if ((!_programmable || !showNow) && (_compositeClear = kqClearAttr::instantiateFromPool(nullptr)))
        {
            const Data::SystemData* system = tuning();
            _compositeClear->_clearMode = 3;
            _compositeClear->_color = system ? system->_clearColor : Math::kqVec4f{0, 0, 0, 1};
            _compositeClear->_depth = 1;
            layer6->appendAttr(_compositeClear);
            _compositeClearOn = true;
        }
        layer6->appendChild(_composite);
    }
    if (!_composite)
        return;

    // 7. On ES 1.1 the composite has its own projection (y down) and viewport, moved up by
    // the tuning offset when the slide is the ES 1.1 height.
    if (!_programmable)
    {
        auto* projection = kqProjectionMatrixAttr::instantiateFromPool(nullptr);
        auto* viewport = kqViewportAttr::instantiateFromPool(nullptr);
        if (projection && viewport)
        {
            projection->_m = Math::kqMatrix44fZero;
            projection->_m[0] = 2.0f / 320.0f;
            projection->_m[5] = -2.0f / float(h);
            projection->_m[10] = -2.0f / 2000.0f;
            projection->_m[12] = -1, projection->_m[13] = 1, projection->_m[14] = 0, projection->_m[15] = 1;
            viewport->_x = 0;
            viewport->_y = h == _slideHeight2G ? _slideOffset2G : 0;
            viewport->_w = 320, viewport->_h = h;
            viewport->_nearZ = 0, viewport->_farZ = 1;
            _composite->appendAttr(projection);
            _composite->appendAttr(viewport);
        }
        drop(projection), drop(viewport);
    }
    if (auto* textureMatrices = kqTextureMatrixStateAttr::instantiateFromPool(nullptr))
    {
        textureMatrices->_enabled = true, textureMatrices->_unitID = 0;
        _composite->appendAttr(textureMatrices);
        textureMatrices->release();
    }
    _composite->appendAttr(_blendOn);

    // 8. The tree: the venue branch, its overlay, the avatar branch and its overlay, the
    // composite overlay. The slide motions hold their matrices: identity here.
    SlideComposite parts;
    auto branch = [&](kqTextureBindAttr2* display, bool background) -> Sg::kqTransform*
    {
        Sg::kqTransform* camera = newTransform();
        Sg::kqTransform* motion = newTransform();
        (background ? parts.venueCamera : parts.avatarCamera) = camera;
        (background ? parts.venueMotion : parts.avatarMotion) = motion;
        Sg::kqAttrSet* slide = newSet();
        if (!camera || !motion || !slide)
        {
            drop(camera), drop(motion), drop(slide);
            (background ? parts.venueCamera : parts.avatarCamera) = nullptr;
            (background ? parts.venueMotion : parts.avatarMotion) = nullptr;
            return nullptr;
        }
        if (display)
            slide->appendAttr(display);
        if (background)
            slide->appendAttr(_blendOff);
        Sg::kqAttrSet*& kept = background ? _background : _avatarSet;
        kept = slide;
        kept->addRef();
        if (showNow)
            showSlide(slide, background ? _venueShown : _avatarShown);
        motion->appendChild(slide);
        camera->appendChild(motion);
        slide->release();
        motion->release();
        return camera;
    };
    auto overlay = [&](int32_t index)
    {
        _overlays[index] = newSet();
        _overlayMatrices[index] = kqTextureMatrixAttr::instantiateFromPool(nullptr);
        if (!_overlays[index] || !_overlayMatrices[index])
            return;
        _overlayMatrices[index]->_m = Math::kqMatrix44fIdentity;
        _overlayMatrices[index]->_unitID = 0;
        _overlays[index]->appendAttr(_overlayMatrices[index]);
        _composite->appendChild(_overlays[index]);
    };
    if (Sg::kqTransform* venue = branch(_venueDisplay.texture, true))
    {
        _composite->appendChild(venue);
        venue->release();
    }
    overlay(0);
    if (!_oneLayer)
    {
        if (Sg::kqTransform* avatar = branch(_avatarDisplay.texture, false))
        {
            _composite->appendChild(avatar);
            avatar->release();
        }
        overlay(1);
    }
    overlay(2);

    // The flash set, attached by a transition.
    _flash = newSet();
    _flashColour = kqColorAttr::instantiateFromPool(nullptr);
    if (_flash && _flashColour)
    {
        _flashColour->_color = Math::kqVec4f{1, 1, 1, 0};
        _flash->appendAttr(_flashColour);
        _flash->appendAttr(_blendOn);
        _flash->appendAttr(_textureOff);
        if (_fullSlideQuad)
            _flash->appendChild(_fullSlideQuad);
    }

    // 9. The slide show moves and fills the composite; slide updates on, nothing pending.
    if (SlideShow* slides = render.getSlideShow())
    {
        parts.composite = _composite;
        parts.background = _background;
        for (int32_t i = 0; i < 3; ++i)
            parts.overlays[i] = _overlays[i], parts.overlayMatrices[i] = _overlayMatrices[i];
        parts.fullSlideQuad = _fullSlideQuad;
        parts.overlayQuad = _overlayQuad;
        parts.venueDisplay = _venueDisplay.texture;
        parts.blendOff = _blendOff;
        parts.flash = _flash;
        parts.flashColour = _flashColour;
        parts.venueDisplayShown = _venueShown;
        slides->bindComposite(parts);
        slides->resetSlideState();
    }
}

void RenderTargets::showSlide(Sg::kqAttrSet* slide, bool& shown)
{
    if (shown || !slide || !_fullSlideQuad)
        return;
    slide->appendChild(_fullSlideQuad);
    shown = true;
}

void RenderTargets::showCopiedSlides(GameRenderSystem& render)
{
    // The final pass starts at the avatar copy when the copies are drawn this frame; they come
    // before the composite in the same frame, so it can show them at once.
    const bool copying = !render.isSceneHidden() && render.isSlideShowMode() &&
                         render.getFirstFinalPassLayer() == kAvatarCopyLayer;
    if (copying && _venueDisplay.made() && _venueSlide.made() && !_venueShown)
    {
        // A look's static background stands in for the live slide: it only learns it may show.
        SlideShow* slides = render.getSlideShow();
        if (slides && !slides->isBackgroundLive())
            _venueShown = true;
        else
            showSlide(_background, _venueShown);
        if (slides)
            slides->setVenueDisplayShown(_venueShown);
        if (_venueShown && _programmable && _compositeClear)
        {
            render.removeLayerAttrsOfType(kCompositeLayer, "kqClearAttr");
            _compositeClearOn = false;
        }
    }
    if (copying && !_oneLayer && _avatarDisplay.made() && _avatarSlide.made())
        showSlide(_avatarSet, _avatarShown);
    // In slide-show mode only the composite draws into the scene target; while it is only its
    // clear, layer 11 clears the window to that colour in place of showing the target.
    const bool onlyClear = _programmable && _compositeClear && render.isSlideShowMode() && !_venueShown && !_avatarShown;
    // Nothing shows the target while it would hold only the clear: clearing it every frame cost
    // llvmpipe a target switch and a full clear a frame (decision 787). The clear comes back
    // before the avatar's slide is drawn over it.
    Sg::kqAttrSet* layer6 = render.getLayerAttrSet(kCompositeLayer);
    if (layer6 && _compositeClear && onlyClear == _compositeClearOn && (onlyClear || !_venueShown))
    {
        if (onlyClear)
            render.removeLayerAttrsOfType(kCompositeLayer, "kqClearAttr");
        else
            layer6->appendAttr(_compositeClear);
        _compositeClearOn = !onlyClear;
    }
    // Out of slide-show mode (ES 2, decision 1240) a frame whose scene layers hold nothing has
    // only the scene clear in the target: the window is cleared to it in place of the quad.
    bool emptyScene = _programmable && !render.isSlideShowMode() && !_post.isChainLive();
    for (int32_t k = kLayerVenue; emptyScene && k <= kLayerProps; ++k)
        if (const Sg::kqAttrSet* layer = render.getLayerAttrSet(k))
            emptyScene = layer->getChildCount() == 0;
    const Attrs::kqClearAttr* clear = emptyScene ? render.getSceneClear() : _compositeClear;
    _post.showSceneTarget(render.getLayerAttrSet(kWindowLayer), !onlyClear && !emptyScene,
                          clear ? clear->_color : Math::kqVec4f{0, 0, 0, 1});
}

void RenderTargets::destroySlideTargets()
{
    if (_hookedRender)
        if (SlideShow* slides = _hookedRender->getSlideShow())
            slides->unbindComposite();
    _avatarSlide.release();
    _avatarDisplay.release();
    _venueSlide.release();
    _venueDisplay.release();
    drop(_composite);
    drop(_background);
    drop(_avatarSet);
    _venueShown = _avatarShown = false;
    for (int32_t i = 0; i < 3; ++i)
        drop(_overlays[i]), drop(_overlayMatrices[i]);
    drop(_flash);
    drop(_flashColour);
    drop(_fullSlideQuad);
    drop(_overlayQuad);
    drop(_textureOn);
    drop(_textureOff);
    drop(_depthOff);
    drop(_depthWriteOff);
    drop(_blendOff);
    drop(_blendOn);
    drop(_compositeClear);
    _compositeClearOn = false;
}

void RenderTargets::rebuildSlideTargets(GameRenderSystem& render)
{
    render.discardLayerContents();
    const bool held = render.acquireContext();
    for (int32_t k = kAvatarCopyLayer; k <= kCompositeLayer; ++k)
    {
        Sg::kqAttrSet* layer = render.getLayerAttrSet(k);
        if (!layer)
            continue;
        layer->removeAllChildren();
        for (int32_t i = layer->getAttrCount() - 1; i >= 0; --i)
            if (!keptOnRebuild(layer->getAttr(i)))
                layer->removeAttr(i);
    }
    createSlideTargets(render);
    if (SlideShow* slides = render.getSlideShow())
        slides->setMode(render.isSlideShowMode(), true);
    if (held)
        render.releaseContext();
    ++_rebuilds;
}

void RenderTargets::setSlideSize(GameRenderSystem& render, int32_t width, int32_t height)
{
    if (width == _slideWidth && height == _slideHeight)
        return;
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
    {
        VQ_ERROR("RenderTargets", "slide size %dx%d refused: %s; %dx%d stays", width, height,
                 width <= 0 || height <= 0 ? "it has no area" : "an image is at most 65535 a side", _slideWidth,
                 _slideHeight);
        return;
    }
    const int32_t oldWidth = _slideWidth, oldHeight = _slideHeight;
    const bool oldMade = slideTargetsMade();
    _slideWidth = width, _slideHeight = height;
    render.storeSlideSize(width, height);
    rebuildSlideTargets(render);
    // Targets the device cannot hold would leave the slide show drawing nothing: the old size
    // comes back when its targets were made.
    if (!slideTargetsMade() && oldMade)
    {
        VQ_ERROR("RenderTargets", "slide size %dx%d refused: its targets could not be made; %dx%d stays", width,
                 height, oldWidth, oldHeight);
        _slideWidth = oldWidth, _slideHeight = oldHeight;
        render.storeSlideSize(oldWidth, oldHeight);
        rebuildSlideTargets(render);
    }
}

bool RenderTargets::slideTargetsMade() const
{
    return _venueSlide.made() && _venueDisplay.made() && (_oneLayer || (_avatarSlide.made() && _avatarDisplay.made()));
}

void RenderTargets::setOneLayerSlideShow(GameRenderSystem& render, bool on)
{
    if (on == _oneLayer)
        return;
    _oneLayer = on;
    render.storeOneLayerSlideShow(on);
    rebuildSlideTargets(render);
}

void RenderTargets::updateOneLayerSlideShow(GameRenderSystem& render)
{
    const Data::SystemData* system = tuning();
    const bool wanted = !_programmable && system && system->_oneLayerSlideShow;
    setOneLayerSlideShow(render, wanted);
}

std::unique_ptr<RenderPlugin> makeRenderTargets()
{
    return std::make_unique<RenderTargets>();
}

void installRenderTargets()
{
    GameRenderSystem::setDefaultPluginFactory(&makeRenderTargets);
}

// ---- screenshots through the render system -------------------------------------------------

RenderSystemScreenshotHost::RenderSystemScreenshotHost(GameRenderSystem& render) : _render(render)
{
    _targets = dynamic_cast<RenderTargets*>(render.getPlugin());
}

bool RenderSystemScreenshotHost::isProgrammable() const
{
    return _render.isProgrammablePipeline();
}

void RenderSystemScreenshotHost::resetAfterLoad()
{
    _render.resetAfterLoad();
}

bool RenderSystemScreenshotHost::isSlideShowMode() const
{
    return _render.isSlideShowMode();
}

void RenderSystemScreenshotHost::setSlideShowMode(bool on)
{
    _render.setSlideShowMode(on);
}

void RenderSystemScreenshotHost::setOneLayerSlideShow(bool on)
{
    if (_targets)
        _targets->setOneLayerSlideShow(_render, on);
}

void RenderSystemScreenshotHost::resetSlideState()
{
    if (SlideShow* slides = _render.getSlideShow())
        slides->resetSlideState();
}

bool RenderSystemScreenshotHost::scheduleScreenshotLook(const char* name)
{
    SlideShow* slides = _render.getSlideShow();
    return slides && slides->scheduleScreenshotLook(name);
}

void RenderSystemScreenshotHost::clearSuppressTransitions()
{
    if (SlideShow* slides = _render.getSlideShow())
        slides->setTransitionsSuppressed(false);
}

bool RenderSystemScreenshotHost::isDrawGraphics2d() const
{
    const Data::SystemData* system = tuning();
    return system && system->_drawGraphics2d;
}

void RenderSystemScreenshotHost::setDrawGraphics2d(bool on)
{
    if (Data::SystemDataManager* manager = Data::SystemDataManager::get())
        if (Data::SystemData* system = manager->getData())
            system->_drawGraphics2d = on;
}

bool RenderSystemScreenshotHost::isProgressiveDraw() const
{
    return _render.isProgressiveDraw();
}

void RenderSystemScreenshotHost::setProgressiveDraw(bool on)
{
    _render.setProgressiveDraw(on);
}

void RenderSystemScreenshotHost::startFadeIn(int32_t hold, int32_t length)
{
    _render.startFadeIn(hold, length);
}

void RenderSystemScreenshotHost::drawModes()
{
    if (ModeManager* modes = ModeManager::peekInstance())
        modes->draw();
}

Sg::kqAttrSet* RenderSystemScreenshotHost::getLayer(int32_t layer)
{
    return _render.getLayerAttrSet(layer);
}

void RenderSystemScreenshotHost::replaceLayer(int32_t layer, Sg::kqNode* node)
{
    _render.replaceLayer(layer, node);
}

Attrs::kqSurfaceBindAttr* RenderSystemScreenshotHost::getSceneTargetBinding()
{
    return _targets ? _targets->postProcessing().getSceneTargetBinding() : nullptr;
}

void RenderSystemScreenshotHost::drawFrame()
{
    _render.drawFrame();
}

void RenderSystemScreenshotHost::requestSlideCopy()
{
    _render.requestSlideCopy();
}

std::string RenderSystemScreenshotHost::documentsFolder() const
{
    const char* app = Core::kqGetFileAppFolder();
    return std::string(app && *app ? app : ".") + "/Documents";
}

void RenderSystemScreenshotHost::postNotification(const char* event)
{
    postGameNotification(event);
}


bool RenderTargets::captureScreenshot(GameRenderSystem& render, void* request)
{
    captureRenderSystemScreenshot(render, request);
    return true;
}

void captureRenderSystemScreenshot(GameRenderSystem& render, void* request)
{
    RenderSystemScreenshotHost host(render);
    if (Gfx::kqImage2* picture = captureScreenshot(host, static_cast<const ScreenshotRequest*>(request)))
        picture->release();
}

} // namespace Vyx::Game
