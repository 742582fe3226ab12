/*
 * Switches the render layers between the scene target and the slide targets, and takes each
 * scheduled look from pending to shown. Once a frame updateSlides lets updateSlideLook request the
 * scene draw and later apply the pending look, then moves the motion scratches, then runs the
 * flash or fade. Applying a look resets the scratches and rebuilds the background, the overlays
 * and the transition from the look's records. All of this works on nodes held in _parts, which
 * bindComposite fills and unbindComposite empties. The scratches point into the same nodes, so
 * unbinding has to happen while they still exist.
 */
#include "game/presentation/SlideShow.h"

#include <algorithm>

#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/sg/material/kqEffect.h"
#include "engine/sg/material/kqMaterial.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/transform/kqTransform.h"
#include "game/core/FileSystem.h"
#include "game/core/GameTimer.h"
#include "game/core/MemorySystem.h"
#include "game/data/SlideShowData.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/play/SongClock.h"
#include "game/presentation/RenderSystem.h"
#include "game/presentation/SlideShowManager.h"

namespace Vyx::Game {

namespace {

// The material of a handle, or null.
Sg::kqFxMaterial* materialOf(const Core::kqHandle& handle)
{
    // A handle can resolve to an object of another type, so the type is tested before the static
    // cast.
    Core::kqObject* object = handle.getObject();
    return object && object->isOfType(Sg::kqFxMaterial::getClassMetaSafe()) ? static_cast<Sg::kqFxMaterial*>(object)
                                                                             : nullptr;
}

// The material's two attribute lists: its technique instance's first material pass and its
// effect's first technique's first pass. Null for a material lacking either part (decision
// 593: such a material draws nothing).
bool slideMaterialLists(const Sg::kqFxMaterial* material, Attrs::kqAttrList*& first, Attrs::kqAttrList*& second)
{
    // Only the return value tells success: first may already be set when a missing technique makes
    // this return false.
    first = second = nullptr;
    const Sg::kqTechniqueInstance* instance = material ? material->_techniqueInstance : nullptr;
    if (!instance || !instance->_materialPass || instance->_materialPass->size() == 0 || !instance->_effect)
        return false;
    first = (*instance->_materialPass)[0];
    const Sg::kqTechnique* technique = instance->_effect->getTechnique(0);
    if (!first || !technique || technique->getPassCount() == 0)
        return false;
    // A pass without attributes still counts as success, so second can be null on true while first
    // cannot. Callers check second before walking it.
    const Sg::kqTechniquePass* pass = (*technique->_passList)[0];
    second = pass ? pass->_attrs : nullptr;
    return true;
}

bool composedBySlides(const Attrs::kqAttr* attr)
{
    // The composite sets these itself.
    return attr->isOfType(Attrs::kqBlendStateAttr::getClassMetaSafe()) ||
           attr->isOfType(Attrs::kqDepthStateAttr::getClassMetaSafe()) ||
           attr->isOfType(Attrs::kqDepthWriteStateAttr::getClassMetaSafe());
}

float frameSeconds()
{
    // Without a game time the step is zero, so motion and transitions stand still.
    const Data::GameTime* time = Data::GameTime::getInstance();
    return time ? time->getDeltaTime() : 0.0f;
}

const Data::SystemData* tuningData()
{
    Data::SystemDataManager* manager = Data::SystemDataManager::get();
    return manager ? manager->getData() : nullptr;
}

} // namespace

SlideShow::SlideShow(GameRenderSystem& render) : _render(render) {}

SlideShow::~SlideShow()
{
    // Unbinding comes first because it takes the flash out of the composite through _parts; the
    // materials file goes after that.
    unbindComposite();
    unloadSlideMaterials();
}

bool SlideShow::twoLayers() const { return !_render.isOneLayerSlideShow(); }

bool SlideShow::setMode(bool on, bool force)
{
    // The old mode is kept for the end: a forced run in an unchanged mode redoes all the steps,
    // yet starts no flash and returns false.
    const bool was = _on;
    if (was == on && !force)
        return false;
    _on = on;
    _render._slideShow = on;
    // The old target bindings and clears go before new ones are appended, otherwise every forced
    // run would stack up another set.
    for (int32_t k = kLayerVenue; k <= kLayerProps; ++k)
    {
        _render.removeLayerAttrsOfType(k, "kqSurfaceBindAttr");
        _render.removeLayerAttrsOfType(k, "kqClearAttr");
    }
    Attrs::kqClearAttr* clear = _render.getSceneClear();
    Sg::kqAttrSet* venueLayer = _render.getLayerAttrSet(kLayerVenue);
    Sg::kqAttrSet* avatarLayer = _render.getLayerAttrSet(kLayerAvatar);
    if (on)
    {
        // Without slide targets the slides draw where the scene would.
        RenderPlugin* plugin = _render.getPlugin();
        Attrs::kqAttr* venueTarget = plugin ? plugin->venueSlideTarget() : nullptr;
        Attrs::kqAttr* avatarTarget = plugin ? plugin->avatarSlideTarget() : nullptr;
        Sg::kqAttrSet* props = _render.getLayerAttrSet(kLayerProps);
        if (venueLayer && venueTarget)
            venueLayer->appendAttr(venueTarget);
        if (venueLayer && clear)
            venueLayer->appendAttr(clear);
        if (avatarLayer)
        {
            // With one slide layer the avatar draws into the venue's target and gets no clear,
            // which would wipe the venue drawn there. With two it has its own target and so needs
            // its own clear.
            if (!twoLayers())
            {
                if (venueTarget)
                    avatarLayer->appendAttr(venueTarget);
            }
            else
            {
                if (avatarTarget)
                    avatarLayer->appendAttr(avatarTarget);
                if (clear)
                    avatarLayer->appendAttr(clear);
            }
        }
        if (props && venueTarget)
            props->appendAttr(venueTarget);
        // Entering the mode asks for no scene draw; updateSlideLook asks for one when a look comes
        // near.
        _render.requestSceneDraw(false);
    }
    else
    {
        Attrs::kqAttr* target = _render.getPlugin() ? _render.getPlugin()->sceneTargetBinding() : nullptr;
        for (int32_t k = kLayerVenue; k <= kLayerProps; ++k)
            if (Sg::kqAttrSet* layer = _render.getLayerAttrSet(k); layer && target)
                layer->appendAttr(target);
        // All the layers share one target here, so only the venue layer clears it; a clear on a
        // later layer would erase what was drawn before.
        if (venueLayer && clear)
            venueLayer->appendAttr(clear);
        _render.requestSceneDraw(true);
    }
    _render.updateViewRect();
    _render.updateLayerProjections();
    // _on is already false at this point, so the flash goes to the final layer and covers the
    // whole picture.
    if (was && !on)
        startCameraFlash();
    return was != on;
}

// ---- looks --------------------------------------------------------------------------------

void SlideShow::scheduleSlideLook(Data::SlideShowLook* look, int32_t timeMs, bool force)
{
    if (!(_lookPending && _on && !force))
    {
        _pending = look;
        _pendingTime = timeMs;
        _passRequest = true;
        _lookPending = true;
    }
    // Keeps the earliest due time even when a later look replaces the pending one, and 0 means
    // none. With a look due at 5000 replaced by one due at 8000, isFrozen holds the old slide
    // still from 5000 until the new look is applied.
    if (_firstPendingTime == 0)
        _firstPendingTime = timeMs;
}

bool SlideShow::scheduleScreenshotLook(const char* name)
{
    SlideShowManager* looks = SlideShowManager::getInstance();
    // A null, empty or unknown name falls through to the default screenshot look.
    Data::SlideShowLook* look = looks && name && *name ? looks->findLook(name) : nullptr;
    if (!look && looks)
        look = looks->getDefaultScreenshotLook();
    if (!look)
        return false;
    scheduleSlideLook(look, songTimeMs(), false);
    // Stays set after this look; setTransitionsSuppressed(false) turns transitions on again.
    _suppressTransitions = true;
    return true;
}

void SlideShow::resetSlideState()
{
    _updates = true;
    _shown = nullptr;
    _pending = nullptr;
    _pendingTime = 0;
    _firstPendingTime = 0;
    _passRequest = false;
    _lookPending = false;
    _render.setProgressiveDelay(1);
    // Restarting the random sequence makes the motion after each reset repeat.
    jitter.reseed();
}

void SlideShow::resetSlideShowLook()
{
    // _pending and its times are left alone; only the two flags drop, so a look that was waiting
    // is no longer applied.
    _shown = nullptr;
    _passRequest = false;
    _lookPending = false;
    camera.reset();
    venue.reset();
    if (twoLayers())
        avatar.reset();
    overlays[kCompositeOverlay].reset();
    overlays[kVenueOverlay].reset();
    if (twoLayers())
        overlays[kAvatarOverlay].reset();
    if (Sg::kqAttrSet* background = _parts.background)
    {
        // Runs backwards so that removing an attribute does not shift the ones still to be
        // visited.
        for (int32_t i = background->getAttrCount() - 1; i >= 0; --i)
            background->removeAttr(i);
        background->removeAllChildren();
    }
    // Until a look is applied the live venue slide shows, as for a look without object.
    finishBackground(true);
}

int32_t SlideShow::applySlideMaterial(Sg::kqAttrSet* set, const Core::kqHandle& handle)
{
    Attrs::kqAttrList* lists[2];
    if (!set || !slideMaterialLists(materialOf(handle), lists[0], lists[1]))
        return 0;
    int32_t added = 0;
    for (Attrs::kqAttrList* list : lists)
        for (int32_t i = 0; list && i < list->size(); ++i)
            if (Attrs::kqAttr* attr = (*list)[i]; attr && !composedBySlides(attr))
            {
                set->appendAttr(attr);
                ++added;
            }
    return added;
}

bool SlideShow::isBlankSlideMaterial(const Core::kqHandle& handle)
{
    Attrs::kqAttrList* first = nullptr;
    Attrs::kqAttrList* second = nullptr;
    if (!slideMaterialLists(materialOf(handle), first, second))
        return true;
    // Only the first list is searched for the blend function. A source factor of ZERO multiplies
    // the material's own colour by zero, and the destination factor is not looked at.
    for (int32_t i = 0; i < first->size(); ++i)
    {
        const Attrs::kqAttr* attr = (*first)[i];
        if (attr && attr->isOfType(Attrs::kqBlendFunctionAttr::getClassMetaSafe()) &&
            static_cast<const Attrs::kqBlendFunctionAttr*>(attr)->_src == Gfx::KQ_GFX_BLENDING_FUNCTION_ZERO)
            return true;
    }
    return false;
}

void SlideShow::applySlideShowLook(Data::SlideShowLook* look)
{
    // The reset drops _shown, so the caller must hold its own reference to look during this call.
    resetSlideShowLook();
    _shown = look;
    Sg::kqAttrSet* background = _parts.background;
    if (background)
    {
        // The reset has just ended in finishBackground(true), which put the live venue slide back.
        // It is emptied again here so that a static background does not end up mixed with it.
        for (int32_t i = background->getAttrCount() - 1; i >= 0; --i)
            background->removeAttr(i);
        background->removeAllChildren();
    }
    int32_t backgroundAttrs = 0;
    if (look)
    {
        backgroundAttrs = applySlideMaterial(background, look->_staticBackground);
        startSlideAnimation(venue, look->_venueAnimation, 0);
        if (twoLayers())
            startSlideAnimation(avatar, look->_avatarAnimation, 0);
        const Data::SystemData* system = tuningData();
        // Half the difference between 320 and the slide width: a width of 400 gives -40, one of
        // 240 gives 40. Only the camera gets the shift, as its motion covers both slide layers;
        // venue and avatar start with 0.
        const float shift = system && system->_slideShowCenterSlide ? (320.0f - float(_render.getSlideWidth())) * 0.5f
                                                                    : 0.0f;
        startSlideAnimation(camera, look->_cameraAnimation, shift);
        // The order must match the Overlay enum, since k indexes both this array and overlays.
        const Data::SlideOverlay* records[3] = {look->_venueOverlay, look->_avatarOverlay, look->_compositeOverlay};
        for (int32_t k : {int32_t(kVenueOverlay), int32_t(kAvatarOverlay), int32_t(kCompositeOverlay)})
        {
            const Data::SlideOverlay* overlay = records[k];
            // A skipped overlay is never started and gets neither material nor quad.
            if (!overlay || (k == kAvatarOverlay && !twoLayers()) || isBlankSlideMaterial(overlay->_material))
                continue;
            if (Sg::kqAttrSet* set = overlays[k].set)
            {
                applySlideMaterial(set, overlay->_material);
                if (_parts.overlayQuad)
                    set->appendChild(_parts.overlayQuad);
            }
            startSlideOverlay(overlays[k], overlay);
        }
        // The flash may still hang from an earlier transition, so it is detached before this look
        // decides whether to attach it again.
        detachFlash();
        _transition = _suppressTransitions ? kNoTransition : int32_t(look->_transition);
        if ((_transition == kCameraFlash || _transition == kFadeOutIn) && _parts.composite && _parts.flash)
            _parts.composite->appendChild(_parts.flash);
        _elapsed = 0;
        // Both transitions open fully opaque, the camera flash in white and the fade in black;
        // updateTransition then lowers the alpha.
        if (_transition != kNoTransition)
            setFlashColour(_transition == kCameraFlash ? 1.0f : 0.0f, 1.0f);
    }
    // No attributes added means no usable static background, as with a null look, so the live
    // venue slide is shown.
    finishBackground(backgroundAttrs == 0);
}

void SlideShow::finishBackground(bool live)
{
    _liveBackground = live;
    Sg::kqAttrSet* background = _parts.background;
    if (!background)
        return;
    if (live)
    {
        // The live venue slide's quad once a copy has drawn into its display (RenderTargets
        // adds it at the first copy otherwise).
        if (_parts.venueDisplay)
            background->appendAttr(_parts.venueDisplay);
        if (_parts.fullSlideQuad && _parts.venueDisplayShown)
            background->appendChild(_parts.fullSlideQuad);
    }
    else if (_parts.overlayQuad)
        background->appendChild(_parts.overlayQuad);
    if (_parts.blendOff)
        background->appendAttr(_parts.blendOff);
}

void SlideShow::updateSlideLook(int32_t songTimeMs)
{
    if (!_on || !GameTimer::exists(0))
        return;
    // The draw is requested once, from kPassLeadMs before the due time: a look due at 10000 asks
    // from 7000 on. One scheduled closer than that asks at the next update.
    if (_passRequest && _pendingTime <= songTimeMs + kPassLeadMs)
    {
        _render.requestSceneDraw(true);
        _passRequest = false;
    }
    // A first look shows even while its slide is unfinished; later ones wait for the pass.
    if (_lookPending && _pendingTime <= songTimeMs && !(_render.isSceneDrawRequested() && _shown))
    {
        _render.requestSlideCopy();
        // The local pointer keeps the look referenced while applySlideShowLook resets and
        // reassigns _shown.
        Core::kqSmartPointer<Data::SlideShowLook> look = _pending;
        applySlideShowLook(look);
        _lookPending = false;
        // Ends the freeze, so the new look already moves in this same frame.
        _firstPendingTime = 0;
    }
}

void SlideShow::updateSlides()
{
    if (!_updates)
        return;
    const int32_t now = songTimeMs();
    updateSlideLook(now);
    const float dt = frameSeconds();
    // A frozen slide stops its motion only; the transition below still runs.
    if (Data::SlideShowLook* look = _shown.get(); look && !isFrozen(now))
    {
        const int32_t w = _render.getSlideWidth(), h = _render.getSlideHeight();
        // Camera, venue and avatar share one random source, so the order of these calls is part of
        // what makes the motion repeatable.
        updateSlideAnimation(camera, look->_cameraAnimation, dt, w, h, jitter);
        updateSlideAnimation(venue, look->_venueAnimation, dt, w, h, jitter);
        if (twoLayers())
            updateSlideAnimation(avatar, look->_avatarAnimation, dt, w, h, jitter);
        updateSlideOverlay(overlays[kCompositeOverlay], look->_compositeOverlay, dt);
        if (twoLayers())
            updateSlideOverlay(overlays[kAvatarOverlay], look->_avatarOverlay, dt);
        updateSlideOverlay(overlays[kVenueOverlay], look->_venueOverlay, dt);
    }
    updateTransition(dt);
}

void SlideShow::refreshHeldFade()
{
    if (!_on)
        return;
    // A fresh slide for the first visible frame: drawn whole, not spread over frames.
    const bool progressive = _render.isProgressiveDraw();
    // Progressive drawing is off just around the two requests, and the earlier setting is then
    // restored.
    _render.setProgressiveDraw(false);
    _render.requestSceneDraw(true);
    _render.requestSlideCopy();
    _render.setProgressiveDraw(progressive);
}

// ---- transitions --------------------------------------------------------------------------

void SlideShow::detachFlash()
{
    Sg::kqAttrSet* flash = _parts.flash;
    if (!flash)
        return;
    // Removed from both possible parents, because the mode may have changed since the flash was
    // attached.
    if (_parts.composite)
        _parts.composite->removeChild(flash);
    if (Sg::kqAttrSet* window = _render.getLayerAttrSet(kLayerFinal))
        window->removeChild(flash);
}

bool SlideShow::isFlashAttached() const
{
    Sg::kqAttrSet* flash = _parts.flash;
    if (!flash)
        return false;
    for (Sg::kqAttrSet* parent : {_parts.composite, _render.getLayerAttrSet(kLayerFinal)})
        for (int32_t i = 0; parent && i < parent->getChildCount(); ++i)
            if (parent->getChild(i) == flash)
                return true;
    return false;
}

void SlideShow::setFlashColour(float rgb, float alpha)
{
    if (_parts.flashColour)
        _parts.flashColour->_color = Math::kqVec4f{rgb, rgb, rgb, alpha};
}

void SlideShow::startCameraFlash()
{
    // Detaching first lets a running transition be restarted without adding the flash twice.
    // Suppressed transitions do not stop this flash.
    detachFlash();
    _transition = kCameraFlash;
    if (Sg::kqAttrSet* flash = _parts.flash)
    {
        // Over the composite in slide-show mode, else over the whole picture.
        Sg::kqAttrSet* parent = _on ? _parts.composite : _render.getLayerAttrSet(kLayerFinal);
        if (parent)
            parent->appendChild(flash);
    }
    _elapsed = 0;
    setFlashColour(1.0f, 1.0f);
}

void SlideShow::updateTransition(float dt)
{
    if (_transition != kCameraFlash && _transition != kFadeOutIn)
        return;
    _elapsed += dt;
    if (_elapsed >= kFlashSeconds)
    {
        _transition = kNoTransition;
        detachFlash();
        return;
    }
    // Opaque for the first 0.2 seconds, then linear down to clear: at 0.1 the alpha is 1, at 0.3
    // it is 0.5, and at 0.4 the branch above has already detached the flash.
    const float alpha = 1.0f - std::min(std::max(_elapsed - 0.2f, 0.0f) / 0.2f, 1.0f);
    setFlashColour(_transition == kCameraFlash ? 1.0f : 0.0f, alpha);
}

// ---- the materials file -------------------------------------------------------------------

void SlideShow::unloadSlideMaterials()
{
    if (!_materialsFile.empty())
        FileSystem::getInstance().unloadFile(_materialsFile);
    _materialsFile.clear();
}

void SlideShow::loadSlideMaterials(const std::string& path)
{
    // The old file goes even when the new path is then refused or missing, which leaves the name
    // empty.
    unloadSlideMaterials();
    if (!fitsSlidePathBuffer(path, "slide-show materials file") || !FileSystem::getInstance().fileExists(path))
        return;
    _materialsFile = path;
    // The file stays loaded: looks reach its materials through their handles.
    if (Core::kqObjectDirectory* directory = FileSystem::getInstance().loadFile(
            path, MemorySystem::getInstance().getPool(MP_GRAPHICS_SYS), FileSystem::kPlain))
        directory->release();
}

// ---- the composite ------------------------------------------------------------------------

void SlideShow::bindComposite(const SlideComposite& parts)
{
    // Rebinding passes through a full unbind, so a running flash or fade ends here.
    unbindComposite();
    _parts = parts;
    _bound = true;
    // The scratches write straight into the transforms' matrices, so these pointers are valid only
    // as long as the nodes are.
    venue.matrix = parts.venueMotion ? &parts.venueMotion->_m : nullptr;
    avatar.matrix = parts.avatarMotion ? &parts.avatarMotion->_m : nullptr;
    camera.matrix = parts.venueCamera ? &parts.venueCamera->_m : nullptr;
    camera.avatarMatrix = parts.avatarCamera ? &parts.avatarCamera->_m : nullptr;
    for (int32_t k = 0; k < 3; ++k)
        overlays[k].bind(parts.overlays[k], parts.overlayMatrices[k]);
}

void SlideShow::unbindComposite()
{
    if (!_bound)
        return;
    // Must come before _parts is cleared, since detachFlash finds the flash and the composite
    // through it.
    detachFlash();
    if (_transition != kNoTransition)
        _transition = kNoTransition;
    _parts = SlideComposite{};
    venue.matrix = avatar.matrix = camera.matrix = camera.avatarMatrix = nullptr;
    for (SlideOverlayScratch& overlay : overlays)
        overlay.bind(nullptr, nullptr);
    _bound = false;
}

} // namespace Vyx::Game
