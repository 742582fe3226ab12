/*
 * Brings the game's graphics up and down and keeps the layers, their projections and the images'
 * device textures. Start-up opens the window, builds a root with one child per layer, makes the
 * queue, traversals and render thread, then lets the plug-in, lights and slide show fill the
 * layers. A layer's number is its child index, and its viewport, projection and model-view sit at
 * attribute indexes 0 to 2, where the getters look. Shut-down also cleans up after a failed start.
 * Later device work goes between acquireContext and releaseContext, because the render thread uses
 * the same context.
 */
#include "game/presentation/RenderSystem.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/core/kqAttrQueue.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/kqThread.h"
#include "engine/display/window/kqWindow.h"
#include "engine/gfx/device/context/kqGlThread.h"
#include "engine/gfx/device/context/kqVisualContextHooks.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/shaders/kqReflectedShaders.h"
#include "engine/gfx/device/shaders/kqShaderPrograms.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/sorter/kqRenderPackage.h"
#include "engine/sg/sorter/kqSorter.h"
#include "game/core/FileSystem.h"
#include "game/core/VersionData.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/data/SystemData.h"
#include "game/presentation/AvatarSystem.h"
#include "game/presentation/FrameSteps.h"
#include "game/presentation/Lighting.h"
#include "game/presentation/LightingManager.h"
#include "game/presentation/RenderSystemShaders.h"
#include "game/presentation/RenderThread.h"
#include "game/presentation/SlideShow.h"

namespace Vyx::Game {

using Core::kqReportHandler;

namespace {

// The render system constructed last, borrowed: the pointer does not keep it alive.
std::atomic<GameRenderSystem*> gCurrent{nullptr};
// Start-ups so far, over all render systems.
std::atomic<uint64_t> gGraphicsGenerations{0};
// Read at start-up, and only when no plug-in has been given; a factory set later counts from the
// next start.
std::atomic<GameRenderSystem::PluginFactory> gPluginFactory{nullptr};

// Null while there is no manager or it has no data, so each caller needs a fallback of its own.
const Data::SystemData* systemData()
{
    Data::SystemDataManager* manager = Data::SystemDataManager::get();
    return manager ? manager->getData() : nullptr;
}

Math::kqMatrix44f identityMatrix()
{
    Math::kqMatrix44f m;
    m.makeIdentity();
    return m;
}

} // namespace

// Takes over as the game's render service and remembers the one it displaced, so that the
// destructor can put it back. Nothing of the device is touched until initialiseGraphics.
GameRenderSystem::GameRenderSystem() : _palettes(std::make_unique<PaletteMemory>())
{
    _replaced = gameServices().render;
    gameServices().render = this;
    gCurrent.store(this);
}

GameRenderSystem::~GameRenderSystem()
{
    shutdownGraphics();
    // Only when this system is still the registered one; a system that took over later keeps its
    // place.
    if (gameServices().render == this)
        gameServices().render = _replaced;
    GameRenderSystem* self = this;
    // Clears the pointer only if it still names this system. The exchange writes to its first
    // argument when it fails, so it needs a local copy and not `this`. Unlike the service above,
    // the current system becomes null and not the one replaced.
    gCurrent.compare_exchange_strong(self, nullptr);
}

GameRenderSystem* GameRenderSystem::current() { return gCurrent.load(); }

void GameRenderSystem::setDefaultPluginFactory(PluginFactory factory) { gPluginFactory.store(factory); }

// A request the plug-in takes returns without a notification from here. Both refusals, graphics
// down and nobody to take it, fall through to the notification below.
void GameRenderSystem::captureScreenshot(void* request)
{
    if (!_up)
        kqReportHandler::reportError("RenderSystem: graphics are not up: the screenshot request is not taken");
    else if (_plugin && _plugin->captureScreenshot(*this, request))
        return;
    else
        kqReportHandler::reportError("RenderSystem: no screenshot taker: the screenshot request is not taken");
    // The photo screen waits for the answer, picture or not.
    postGameNotification("ScreenShotCaptured");
}

// ---- start-up ------------------------------------------------------------------------------

bool GameRenderSystem::initialiseGraphics()
{
    // A second start first takes everything down, so no window, queue or thread is made twice.
    if (_up)
        shutdownGraphics();
    Gfx::kqInstallVisualContextHooks();
    _window = static_cast<Display::kqWindow*>(
        Core::kqMetaObject::createInstance(Display::kqWindow::getClassMetaSafe(), nullptr));
    if (!_window)
    {
        kqReportHandler::reportError("RenderSystem: no window object could be made");
        return false;
    }
    _window->_givenWindowHandle = _layer;
    Display::kqVideoFormat format;
    format._windowName = kWindowTitle;
    format._width = kScreenWidth;
    format._height = kScreenHeight;
    format._context = _givenContext;
    // A successful open is not enough: the static_cast to kqVisualContext below relies on the type
    // tested here.
    if (!_window->open(&format) || !_window->getVisualContext() ||
        !_window->getVisualContext()->isOfType(Gfx::kqVisualContext::getClassMetaSafe()))
    {
        kqReportHandler::reportError("RenderSystem: the %dx%d window \"%s\" did not open", kScreenWidth,
                                     kScreenHeight, kWindowTitle);
        // The window may have made a device even though the start failed. Releasing the window
        // takes the device with it, and that needs the context held by this thread, so it is taken
        // first, through the base class because the exact type may be the wrong one.
        if (Core::kqObject* device = _window->getVisualContext())
            if (device->isOfType(Gfx::kqBaseVisualContext::getClassMetaSafe()))
                static_cast<Gfx::kqBaseVisualContext*>(device)->acquireDevice();
        _window->release();
        _window = nullptr;
        return false;
    }
    // Borrowed from the window, with no reference taken; shut-down must therefore be done with it
    // before it releases the window.
    _device = static_cast<Gfx::kqVisualContext*>(_window->getVisualContext());
    _device->acquireDevice();
    // Decides between ES 1.1 and ES 2 for all that follows: slide size, looks, lightmap and
    // viewports. It has to be known before the scene and the queue are made.
    _fixedFunction = _device->hasFixedFunctionSupport();
    AvatarSystem::setHighDetail(!_fixedFunction); // the avatar's part folder follows the pipeline

    const Data::SystemData* system = systemData();
    if (system)
    {
        const int32_t w = _fixedFunction ? system->_slideWidth2G : system->_slideWidth3GS;
        const int32_t h = _fixedFunction ? system->_slideHeight2G : system->_slideHeight3GS;
        // Both sides must be positive or neither is used. On a fixed-function device a size of
        // 512x0 is refused as a whole and 512x256 takes its place.
        if (w > 0 && h > 0)
            _slideWidth = w, _slideHeight = h;
        else
        {
            // A slide of no area would divide the aspect and the projections by zero.
            const int32_t dw = 512, dh = _fixedFunction ? 256 : 512; // the class defaults
            kqReportHandler::reportError("RenderSystem: SystemData slide size %dx%d refused; %dx%d stands in", w,
                                         h, dw, dh);
            _slideWidth = dw, _slideHeight = dh;
        }
        _oneLayerSlideShow = _fixedFunction && system->_oneLayerSlideShow;
    }
    // The material of objects whose own is missing; without it they draw with none.
    if (FileSystem::getInstance().fileExists(kMissingMaterial))
        _missingMaterial = FileSystem::getInstance().loadFile(kMissingMaterial, nullptr, FileSystem::kPlain);
    else
        kqReportHandler::reportWarning("RenderSystem: %s is not in the data; objects without a material draw with none",
                                       kMissingMaterial);
    if (!buildScene() || !setupRendering())
    {
        kqReportHandler::reportError("RenderSystem: the scene or the render queue could not be made");
        _up = true; // so that shut-down releases what was made
        shutdownGraphics();
        return false;
    }
    _lights = std::make_unique<LightGroup>();
    // Before the plug-in: its slide targets hand their composite to the slide show.
    _slides = std::make_unique<SlideShow>(*this);
    // A plug-in given from outside wins over the factory and stays set across restarts. One made
    // here is owned, and shut-down destroys it, so the next start makes a fresh one.
    if (!_plugin)
        if (PluginFactory factory = gPluginFactory.load())
        {
            _ownedPlugin = factory();
            _plugin = _ownedPlugin.get();
        }
    if (_plugin)
    {
        _plugin->setUp(*this);
        // Shut-down calls the plug-in's shutDown only with this set, so a start that fails before
        // setUp does not take down a plug-in that never came up.
        _pluginUp = true;
    }
    loadVersionData();
    // Between the plug-in's two steps: setUp must have run, because the scene layers ask the
    // plug-in for their material parameters, and fillLayers must not have, because its attributes
    // would take the indexes 0 to 2 that the layer getters read.
    setupLayerAttributes();
    if (_plugin)
    {
        // The plug-in makes device objects: the context is held here (taking it again costs
        // nothing when this thread still has it).
        _device->acquireDevice();
        _plugin->fillLayers(*this);
    }
    {
        // The dynamic lightmap: ES 2 and the tuning's switch, fixed here.
        const Data::SystemData* tuning = systemData();
        _device->acquireDevice();
        _lights->setup(_device, getLayerAttrSet(kLayerLightmap), !_fixedFunction && tuning && tuning->_lightmapEnable);
        // A raw pointer into _lights; shut-down clears it before the light group goes.
        if (_venueShader)
            _venueShader->setVenueLightmapSource(_lights.get());
    }
    // The mode comes first, since the aspect and the scene layers' viewports both depend on it;
    // then the view rectangle, which the projections read.
    _slides->setMode(false, true);
    updateViewRect();
    updateLayerProjections();
    _fadeRemaining = 15;
    _fadeLength = 10;
    // fetch_add returns the count before, so the first successful start gets 1 and the next gets
    // 2, whichever render system makes it. A failed start has returned by now and uses up no
    // number.
    _generation = gGraphicsGenerations.fetch_add(1) + 1;
    _up = true;
    bindLighting();
    // The main thread lets the context go before the game thread goes on.
    _device->releaseDevice();
    return true;
}

// Makes the root and its layers in number order. On failure what exists stays in the members, and
// the caller's shutdownGraphics releases it.
bool GameRenderSystem::buildScene()
{
    _root = Sg::kqAttrSet::instantiateFromPool(nullptr);
    if (!_root)
        return false;
    for (int32_t k = 0; k < kLayerCount; ++k)
    {
        Sg::kqAttrSet* layer = Sg::kqAttrSet::instantiateFromPool(nullptr);
        if (!layer)
            return false;
        layer->_trigger = true;
        _root->appendChild(layer);
        // The root holds the layer from here on, so the reference from its creation is given up.
        layer->release();
    }
    // Made now but put in no layer: setSceneHidden adds it to the overlay while the scene is
    // hidden. Without system data its colour is opaque black.
    _sceneClear = Attrs::kqClearAttr::instantiateFromPool(nullptr);
    if (!_sceneClear)
        return false;
    const Data::SystemData* system = systemData();
    _sceneClear->_color = system ? system->_clearColor : Math::kqVec4f{0, 0, 0, 1};
    _sceneClear->_clearMode = 3;
    _sceneClear->_depth = 1.0f;
    _sceneClear->_stencil = 0;
    return true;
}

bool GameRenderSystem::setupRendering()
{
    if (_fixedFunction)
    {
        // The avatar's and the venue's looks without programs; kept to take the lighting
        // manager's values (decision 1081).
        _avatarShader = AvatarShader::instantiateFromPool(nullptr);
        _venueShader = VenueShader::instantiateFromPool(nullptr);
        // A look that is missing or not accepted is reported, and the start goes on without it.
        // The null test comes first, so a failed creation never reaches the registration.
        for (auto [shader, name] : {std::pair<Gfx::kqOglShader*, const char*>{_avatarShader, kAvatarShaderName},
                                    std::pair<Gfx::kqOglShader*, const char*>{_venueShader, kVenueShaderName}})
            if (!shader || !Gfx::Shaders::kqRegisterFixedFunctionShader(*_device, shader, name))
                kqReportHandler::reportError("RenderSystem: the fixed-function shader \"%s\" is not registered",
                                             name);
        if (const Data::SystemData* system = systemData())
        {
            if (_avatarShader)
                _avatarShader->setNewspaperFactor(system->_newspaperFactor);
            if (_venueShader)
                _venueShader->setNewspaperFactor(system->_newspaperFactor);
        }
    }
    // Skinning stays on the device's own path (the "Gfx/@softwareBlending" option off).
    _device->_softwareBlending = false;
    _queue = Attrs::kqAttrQueue::instantiateFromPool(nullptr);
    if (!_queue)
        return false;
    _queue->setVisualContext(_device);
    if (_queue->setup() != Core::kSuccess)
        return false;
    // One traversal per layer, at the layer's number. Each is stored once configured, and the
    // array owns the reference until shut-down.
    for (int32_t k = 0; k < kLayerCount; ++k)
    {
        Sg::kqCommonTraversal* t = Sg::kqCommonTraversal::instantiateFromPool(nullptr);
        if (!t)
            return false;
        t->setVisualContext(_device);
        t->_frustCullState = true;
        t->_occlusionState = false;
        t->_resetRenderPackageBuilder = false;
        if (Sg::kqSorter* sorter = t->_sorter)
        {
            // The sorter adds no clear of its own: layers share a target, and a clear for each
            // would wipe what the layers before it drew.
            sorter->_addClearAttr = false;
            // The three scene layers are sorted for transparency. The venue and the props draw
            // their transparent parts without writing depth; the avatar keeps the sorter's own
            // draw mode.
            if (k >= kLayerVenue && k <= kLayerProps)
            {
                sorter->_mode = Sg::SORT_TRANSPARENT;
                sorter->applyMode();
                if (k != kLayerAvatar)
                    sorter->setTransparencyDrawMode(Sg::TRANSPARENCY_DRAW_NO_DEPTH_WRITE);
            }
        }
        _traversals[k] = t;
    }
    findDrawingClasses();
    _frameList = Attrs::kqDisplayListAttr::instantiateFromPool(nullptr);
    _sceneList = Attrs::kqDisplayListAttr::instantiateFromPool(nullptr);
    if (!_frameList || !_sceneList)
        return false;
    // One slot per attribute stack. The count is read from the first traversal alone, as all of
    // them are made alike above; with no stack manager the table is empty.
    Sg::kqAttrStackManager* manager = _traversals[0]->_attrStackManager;
    _stateSlots.assign(size_t(manager ? manager->getNumAttrStacks() : 0), nullptr);
    // The same object can be started again, so what the run before left in these is set back here.
    _progressIndex = -1;
    _progressive = false;
    _startDelay = 2;
    _touchHeld = 0;
    _nextTraverse = _nextCollect = 0;
    _sceneDrawRequested = true;
    // The render thread runs from here until shut-down; the queue is threaded before it starts.
    _thread = std::make_unique<RenderThread>(_queue);
    // Last, so that the failures above have no thread to stop. If the start itself fails the
    // object is dropped, and shut-down then finds no thread.
    if (!_thread->start(kRenderThreadStack))
    {
        kqReportHandler::reportError("RenderSystem: the render thread did not start");
        _thread.reset();
        return false;
    }
    return true;
}

// Needs the layers from buildScene and a plug-in that is already set up. The references from
// creation are kept in _layerAttrs until shut-down, next to those the layers hold.
void GameRenderSystem::setupLayerAttributes()
{
    // One attribute shared by all layers that take it. It is not in _layerAttrs, so shut-down
    // releases it through its own pointer, once.
    _cullOff = Attrs::kqCullFaceAttr::instantiateFromPool(nullptr);
    _cullOff->_enabled = false;
    for (int32_t k = 0; k < kLayerCount; ++k)
    {
        Sg::kqAttrSet* layer = getLayerAttrSet(k);
        auto* viewport = Attrs::kqViewportAttr::instantiateFromPool(nullptr);
        auto* projection = Attrs::kqProjectionMatrixAttr::instantiateFromPool(nullptr);
        auto* modelView = Attrs::kqModelViewMatrixAttr::instantiateFromPool(nullptr);
        modelView->_m = identityMatrix();
        // The order is fixed: getLayerViewport reads index 0, getLayerProjection 1 and
        // getLayerModelView 2. Another order would make their type tests fail, and they would
        // return null.
        for (Attrs::kqAttr* a : {static_cast<Attrs::kqAttr*>(viewport), static_cast<Attrs::kqAttr*>(projection),
                                 static_cast<Attrs::kqAttr*>(modelView)})
        {
            layer->appendAttr(a);
            _layerAttrs.push_back(a);
        }
        Attrs::kqAttr* fourth = nullptr;
        // The venue, avatar and props layers carry the plug-in's shared material constants in this
        // place. When the plug-in has none, they get cull-off like the other layers.
        if (k >= kLayerVenue && k <= kLayerProps && _plugin)
            fourth = _plugin->layerMaterialParameters();
        layer->appendAttr(fourth ? fourth : _cullOff);
    }
    // The overlay blends over what is already there, in drawing order: it neither tests nor writes
    // depth, so the scene's depth values cannot hide it.
    Sg::kqAttrSet* overlay = getLayerAttrSet(kLayerOverlay);
    auto* blend = Attrs::kqBlendStateAttr::instantiateFromPool(nullptr);
    blend->_enabled = true;
    auto* function = Attrs::kqBlendFunctionAttr::instantiateFromPool(nullptr);
    function->_src = Gfx::KQ_GFX_BLENDING_FUNCTION(4);
    function->_dst = Gfx::KQ_GFX_BLENDING_FUNCTION(5);
    auto* depth = Attrs::kqDepthStateAttr::instantiateFromPool(nullptr);
    depth->_enabled = false;
    auto* depthWrite = Attrs::kqDepthWriteStateAttr::instantiateFromPool(nullptr);
    depthWrite->_enabled = false;
    auto* texture = Attrs::kqTextureStateAttr::instantiateFromPool(nullptr);
    texture->_enabled = true;
    // Unit 0 is also what the cached unit starts with; an attribute for another unit would have to
    // go through placeOnUnit.
    texture->_unitID = 0;
    for (Attrs::kqAttr* a : {static_cast<Attrs::kqAttr*>(blend), static_cast<Attrs::kqAttr*>(function),
                             static_cast<Attrs::kqAttr*>(depth), static_cast<Attrs::kqAttr*>(depthWrite),
                             static_cast<Attrs::kqAttr*>(texture)})
    {
        overlay->appendAttr(a);
        _layerAttrs.push_back(a);
    }
}

// ---- shut-down -----------------------------------------------------------------------------

void GameRenderSystem::shutdownGraphics()
{
    // Any one of the three is enough to go on, so a start that broke off half-way is cleaned up
    // too. A second call finds none of them and returns.
    if (!_up && !_root && !_window)
        return;
    // Before anything else, so that the lighting manager and new models no longer reach the lights
    // and looks released below.
    unbindLighting();
    if (_thread)
    {
        // The thread stops before the queue, the lists and the traversals it may be using are
        // released. Its count is read after the stop, when it is final, and added up: 300 frames
        // in one run and 20 so far in the next make getDrawnFrames return 320.
        _thread->stop();
        _drawnBefore += _thread->drawnFrames();
        _thread.reset();
    }
    if (_queue)
    {
        if (_device)
            _device->acquireDevice();
        _queue->flush();
        _queue->shutdown();
        _queue->release();
        _queue = nullptr;
    }
    if (_device)
    {
        // Taken again here because a start that failed before the queue was made skips the block
        // above, and the releases below need the context.
        _device->acquireDevice();
        // The names leave the shader device before the looks are released, so that no lookup by
        // name can reach one that is gone.
        if (_fixedFunction)
            if (Gfx::Shaders::kqShaderDevice* shaders = _device->getShaderDevice())
                for (const char* name : {kAvatarShaderName, kVenueShaderName})
                    shaders->unregisterFixedFunctionShader(name);
    }
    if (_avatarShader)
        _avatarShader->release(), _avatarShader = nullptr;
    // The look holds a raw pointer to the light group, which is destroyed a few lines down; it is
    // cleared first, in case someone else still holds the look.
    if (_venueShader)
        _venueShader->setVenueLightmapSource(nullptr), _venueShader->release(), _venueShader = nullptr;
    for (Sg::kqCommonTraversal*& t : _traversals)
        if (t)
            t->release(), t = nullptr;
    if (_frameList)
        _frameList->release(), _frameList = nullptr;
    if (_sceneList)
        _sceneList->release(), _sceneList = nullptr;
    _stateSlots.clear();
    // These point to classes and were never counted, so they are only forgotten.
    for (Core::kqMetaObject*& drawing : _drawingClasses)
        drawing = nullptr;
    // The lights and then the plug-in go while the layers and the device still exist, since both
    // were set up on them.
    if (_lights)
        _lights->shutdown();
    _lights.reset();
    if (_plugin && _pluginUp)
        _plugin->shutDown(*this);
    _pluginUp = false;
    // The plain pointer is cleared along with its owner; left set, it would make the next start
    // skip the factory and use a destroyed plug-in.
    if (_ownedPlugin)
    {
        _plugin = nullptr;
        _ownedPlugin.reset();
    }
    if (_root)
        _root->release(), _root = nullptr;
    if (_sceneClear)
        _sceneClear->release(), _sceneClear = nullptr;
    for (Attrs::kqAttr* a : _layerAttrs)
        a->release();
    _layerAttrs.clear();
    if (_cullOff)
        _cullOff->release(), _cullOff = nullptr;
    // After the plug-in, whose slide targets hand their composite to the slide show.
    _slides.reset();
    _slideShow = false;
    if (_missingMaterial)
    {
        _missingMaterial->release();
        _missingMaterial = nullptr;
        FileSystem::getInstance().unloadFile(kMissingMaterial);
    }
    // Frees only what the palettes hold; the object itself comes from the constructor and serves
    // the next start.
    _palettes->release();
    if (_window)
    {
        // The device goes with the window; its context must be held here to go.
        _window->release();
        _window = nullptr;
    }
    // The device belonged to the window and went with it.
    _device = nullptr;
    _up = false;
}

// ---- layers --------------------------------------------------------------------------------

Sg::kqAttrSet* GameRenderSystem::getLayerAttrSet(int32_t layer) const
{
    // Null for a number out of range and before start-up, but also when replaceLayer has put in a
    // node that is not a kqAttrSet, so callers must test the result. The pointer is borrowed from
    // the root.
    if (!_root || layer < 0 || layer >= _root->getChildCount())
        return nullptr;
    Sg::kqNode* child = _root->getChild(layer);
    if (!child || !child->getMeta() || !child->getMeta()->isOfType(Sg::kqAttrSet::getClassMetaSafe()))
        return nullptr;
    return static_cast<Sg::kqAttrSet*>(child);
}

bool GameRenderSystem::addToLayer(Sg::kqNode* node, int32_t layer)
{
    Sg::kqAttrSet* set = getLayerAttrSet(layer);
    return set && node && set->appendChild(node) >= 0;
}

// The displaced node tells success from failure. The new node does not inherit the old one's
// viewport, projection and model-view: unless it brings its own at indexes 0 to 2, the getters
// return null and updateLayerProjections passes it by.
bool GameRenderSystem::replaceLayer(int32_t layer, Sg::kqNode* node)
{
    if (!_root || layer < 0 || layer >= _root->getChildCount() || !node)
        return false;
    return _root->replaceChild(layer, node).get() != nullptr;
}

// Compares the exact class name, so an attribute of a derived class stays, and removes all
// matches.
void GameRenderSystem::removeLayerAttrsOfType(int32_t layer, const char* className)
{
    Sg::kqAttrSet* set = getLayerAttrSet(layer);
    if (!set || !className)
        return;
    for (int32_t i = 0; i < set->getAttrCount();)
    {
        Attrs::kqAttr* a = set->getAttr(i);
        // After a removal the next attribute slides into place i, so i stays put. With A, clear,
        // clear, B the index 1 is removed twice and then holds B; stepping on after the first
        // would miss the second.
        if (a && a->getMeta() && a->getMeta()->getName() && strcmp(a->getMeta()->getName(), className) == 0)
            set->removeAttr(i);
        else
            ++i;
    }
}

namespace {

// Checks the upper bound and the type, but not a negative index; the callers pass 0, 1 and 2.
template <class T> T* layerAttr(Sg::kqAttrSet* set, int32_t index)
{
    if (!set || index >= set->getAttrCount())
        return nullptr;
    Attrs::kqAttr* a = set->getAttr(index);
    return a && a->getMeta() && a->getMeta()->isOfType(T::getClassMetaSafe()) ? static_cast<T*>(a) : nullptr;
}

} // namespace

Attrs::kqViewportAttr* GameRenderSystem::getLayerViewport(int32_t layer) const
{
    return layerAttr<Attrs::kqViewportAttr>(getLayerAttrSet(layer), 0);
}

Attrs::kqProjectionMatrixAttr* GameRenderSystem::getLayerProjection(int32_t layer) const
{
    return layerAttr<Attrs::kqProjectionMatrixAttr>(getLayerAttrSet(layer), 1);
}

Attrs::kqModelViewMatrixAttr* GameRenderSystem::getLayerModelView(int32_t layer) const
{
    return layerAttr<Attrs::kqModelViewMatrixAttr>(getLayerAttrSet(layer), 2);
}

Math::kqMatrix44f GameRenderSystem::getLayerViewMatrix(int32_t layer) const
{
    Attrs::kqModelViewMatrixAttr* mv = getLayerModelView(layer);
    return mv ? mv->_m : identityMatrix();
}

Sg::kqCommonTraversal* GameRenderSystem::getTraversal(int32_t layer) const
{
    return layer >= 0 && layer < kLayerCount ? _traversals[layer] : nullptr;
}

// ---- view and projections ------------------------------------------------------------------

void GameRenderSystem::setFullScreen(bool on)
{
    if (on == _fullScreen)
        return;
    _fullScreen = on;
    updateViewRect();
    updateLayerProjections();
}

void GameRenderSystem::updateViewRect()
{
    ViewRect full{0, 0, kScreenHeight, kScreenWidth};
    // The full screen is the starting value, so missing data or refused offsets need no further
    // handling.
    ViewRect view = full;
    if (!_fullScreen)
        if (const Data::SystemData* s = systemData())
        {
            // In 64 bits: offsets near the int32 limits must not wrap the edges or the sizes.
            const int64_t bottom = int64_t(kScreenHeight) - s->_gameplayWindowOffsetBottom;
            // Offsets are measured inwards from each edge. On a screen 480 high, a top offset of
            // 20 and a bottom offset of 60 give a bottom edge at 420 and a height of 400.
            const int64_t right = int64_t(kScreenWidth) - s->_gameplayWindowOffsetRight;
            const int64_t w = right - s->_gameplayWindowOffsetLeft, h = bottom - s->_gameplayWindowOffsetTop;
            // Offsets that leave no area would divide the projection and the aspect by zero.
            if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX || bottom > INT32_MAX || right > INT32_MAX)
            {
                kqReportHandler::reportError(
                    "RenderSystem: SystemData gameplay window offsets (top %d, left %d, bottom %d, right %d) leave "
                    "a %lldx%lld view; the full screen stands in",
                    s->_gameplayWindowOffsetTop, s->_gameplayWindowOffsetLeft, s->_gameplayWindowOffsetBottom,
                    s->_gameplayWindowOffsetRight, static_cast<long long>(w), static_cast<long long>(h));
            }
            else
                view = {s->_gameplayWindowOffsetTop, s->_gameplayWindowOffsetLeft, int32_t(bottom), int32_t(right)};
        }
    _view = view;
    // In slide show mode the aspect is the slide's, 2.0 for 512x256, and the window offsets have
    // no part in it.
    if (isSlideShowMode())
        _aspect = float(_slideWidth) / float(_slideHeight);
    else
        _aspect = float(_view.width()) / float(_view.height());
}

// A refused size leaves everything as it was. An accepted one is followed by the view and then the
// projections, because the aspect and the slide layers' viewports depend on it.
bool GameRenderSystem::storeSlideSize(int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0)
    {
        kqReportHandler::reportError("RenderSystem: slide size %dx%d refused; %dx%d stays", w, h, _slideWidth,
                                     _slideHeight);
        return false;
    }
    _slideWidth = w, _slideHeight = h;
    updateViewRect();
    updateLayerProjections();
    return true;
}

LayerViewport GameRenderSystem::layerViewport(int32_t layer) const
{
    // The view rectangle counts down from the top, a GL viewport counts up from the bottom. With a
    // bottom edge at 420 on a screen 480 high, the viewport starts at y = 60.
    const LayerViewport game{_view.left, kScreenHeight - _view.bottom, _view.width(), _view.height()};
    const LayerViewport slide{0, 0, _slideWidth, _slideHeight};
    // The screen size stands in until there is a device whose back buffer has a real size.
    int32_t bw = kScreenWidth, bh = kScreenHeight;
    if (_device)
        if (Gfx::kqSurface* color = _device->getBackBufferColorSurface())
            if (color->_width > 0 && color->_height > 0)
                bw = int32_t(color->_width), bh = int32_t(color->_height);
    switch (layer)
    {
    case kLayerLightmap:
        return {0, 0, 32, 32};
    case kLayerVenue:
    case kLayerAvatar:
    case kLayerProps:
        return isSlideShowMode() ? slide : game;
    case kLayerSlideCopyVenue:
    case kLayerSlideCopyAvatar:
        return slide;
    case kLayerSlideComposite:
        return _fixedFunction ? game : LayerViewport{0, 0, kScreenWidth, kScreenHeight};
    case kLayerDownsample:
    case kLayerBlurH:
    case kLayerBlurV:
        // The size of the blur targets on ES 2.
        return {0, 0, 80, 120};
    case kLayerCompose:
        return {0, 0, kScreenWidth, kScreenHeight};
    default:
        return {0, 0, bw, bh};
    }
}

// Maps pixels with y down to clip space: (0, 0) goes to (-1, 1) and (w, h) to (1, -1). For w =
// 320, x = 160 gives 2 / 320 * 160 - 1 = 0. Depths from -1000 to 1000 stay inside the clip range.
// Neither size may be 0; the caller passes at least 1.
Math::kqMatrix44f GameRenderSystem::pixelProjection(int32_t w, int32_t h)
{
    Math::kqMatrix44f m;
    std::memset(m.m, 0, sizeof m.m);
    m.at(0, 0) = 2.0f / float(w);
    m.at(1, 1) = -2.0f / float(h);
    m.at(2, 2) = -0.001f;
    m.at(3, 0) = -1.0f;
    m.at(3, 1) = 1.0f;
    m.at(3, 3) = 1.0f;
    return m;
}

// Sets all layers, the scene's included, to a pixel projection and an identity model-view. This
// overwrites what setSceneCamera stored, so the camera has to be set again after a change of view,
// slide size or full screen.
void GameRenderSystem::updateLayerProjections()
{
    for (int32_t k = 0; k < kLayerCount; ++k)
    {
        const LayerViewport v = layerViewport(k);
        if (Attrs::kqViewportAttr* viewport = getLayerViewport(k))
        {
            viewport->_x = v.x, viewport->_y = v.y, viewport->_w = v.w, viewport->_h = v.h;
            viewport->_nearZ = 0.0f, viewport->_farZ = 1.0f;
        }
        if (Attrs::kqProjectionMatrixAttr* projection = getLayerProjection(k))
            projection->_m = pixelProjection(v.w > 0 ? v.w : 1, v.h > 0 ? v.h : 1);
        if (Attrs::kqModelViewMatrixAttr* modelView = getLayerModelView(k))
            modelView->_m = identityMatrix();
    }
}

// Only the venue, avatar and props layers take the camera; the others keep their pixel projection.
// It holds until updateLayerProjections runs next.
void GameRenderSystem::setSceneCamera(const Math::kqMatrix44f& projection, const Math::kqMatrix44f& view,
                                      const float position[3])
{
    for (int32_t k = kLayerVenue; k <= kLayerProps; ++k)
    {
        if (Attrs::kqProjectionMatrixAttr* p = getLayerProjection(k))
            p->_m = projection;
        if (Attrs::kqModelViewMatrixAttr* mv = getLayerModelView(k))
            mv->_m = view;
    }
    setCameraEyePoint(position);
}

// ---- hidden scene and slide show -----------------------------------------------------------

void GameRenderSystem::setSceneHidden(bool hidden)
{
    Sg::kqAttrSet* overlay = getLayerAttrSet(kLayerOverlay);
    if (overlay && _sceneClear)
    {
        // Acts only on a change, so hiding twice does not add the clear twice. Showing again
        // removes by class name, which takes any other kqClearAttr out of the overlay as well.
        if (hidden && !_hidden)
            overlay->appendAttr(_sceneClear);
        else if (!hidden && _hidden)
            removeLayerAttrsOfType(kLayerOverlay, "kqClearAttr");
    }
    _hidden = hidden;
}

void GameRenderSystem::setSlideShowMode(bool on)
{
    if (_slides)
        _slides->setMode(on);
    else
        _slideShow = on;
}

bool GameRenderSystem::isRenderThreadRunning() const { return _thread && _thread->isRunning(); }

size_t GameRenderSystem::getRenderThreadStack() const { return _thread ? _thread->stackBytes() : 0; }

int64_t GameRenderSystem::getDrawnFrames() const { return _drawnBefore + (_thread ? _thread->drawnFrames() : 0); }

// ---- the context bracket -------------------------------------------------------------------

bool GameRenderSystem::acquireContext()
{
    // Every call that returns true must be matched by releaseContext; after false there is nothing
    // to give back. Outside a frame draw the queue is flushed, so that the render thread is not
    // using the context when this thread asks for it.
    if (!_device)
        return false;
    if (_queue && _fillingFrame && _queue->isThreaded() && _queue->_frameDone)
    {
        // Inside the frame draw (a bucket's geometry made as the 2D layer flushes): the queue
        // holds this frame's first lists, which a flush would throw away. Waiting for the
        // frame before is enough: the render thread lets the context go before it says done.
        _queue->_frameDone->waitResource(true);
        _queue->_frameDone->releaseResource(); // the token stays for the submit
    }
    else if (_queue)
        _queue->flush();
    if (_device->acquireDevice() != Core::kSuccess)
    {
        kqReportHandler::reportError("RenderSystem: acquireContext: the context is held by another thread");
        return false;
    }
    return true;
}

bool GameRenderSystem::releaseContext()
{
    return _device && _device->releaseDevice() == Core::kSuccess;
}

// ---- images --------------------------------------------------------------------------------

Gfx::kqImage2* GameRenderSystem::registerImageHandle(Gfx::kqImage2* image, bool rehome, Core::kqMemoryPool* pool)
{
    // Puts the image under its name in the handle manager and makes its device texture. With
    // rehome the pixels first move to a new image in `pool`, which then stands in for the old one.
    if (!image)
    {
        kqReportHandler::reportError("RenderSystem: registerImageHandle: no image");
        return nullptr;
    }
    const char* name = image->getNameOrNull();
    Gfx::kqImage2* carrier = image;
    if (rehome)
    {
        // The pixels move with their handle: the new image owns them until the upload has
        // read them (a non-owning alias would point into memory freed with the taken handle).
        Gfx::kqImage2* fresh = image->_lockCount > 0 || !image->hasPixelData()
                                   ? nullptr
                                   : static_cast<Gfx::kqImage2*>(Core::kqMetaObject::createInstance(
                                         Gfx::kqImage2::getClassMetaSafe(), pool));
        // A configure result of 0 is a failure. The half-made image is dropped, and the given one
        // is registered instead, after a report.
        if (fresh && fresh->configure(image->_width, image->_height, image->_depth, image->_levelCount,
                                      image->_imageCount, image->_format) == 0)
            fresh->release(), fresh = nullptr;
        if (!fresh)
            kqReportHandler::reportError("RenderSystem: registerImageHandle: image \"%s\" (%ux%u) %s; it is "
                                         "registered where it is",
                                         name ? name : "", unsigned(image->_width), unsigned(image->_height),
                                         image->_lockCount > 0 ? "is locked" : !image->hasPixelData()
                                                                                  ? "has no pixels"
                                                                                  : "cannot be copied");
        else
        {
            fresh->setName(name);
            // The pixel handle is moved, not copied: the old image has no pixels afterwards.
            fresh->_data = image->takePixelData();
            carrier = fresh;
        }
    }
    if (Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent())
    {
        // The old binding goes first, so that the name leads only to the carrier.
        handles->unbindObject(image);
        handles->add(carrier, Core::kqHandleName(Core::kqName("vqimage"), Core::kqName(name ? name : "")), false);
    }
    if (_device && acquireContext())
    {
        Attrs::kqTextureAttr2* texture = Attrs::kqTextureAttr2::instantiateFromPool(nullptr);
        if (texture)
        {
            // The attribute is just a means to make the texture and is released right after; later
            // calls reach the texture through the image's _texHandle.
            texture->setImage(carrier);
            if (carrier->_levelCount > 1)
            {
                texture->_magFilter = Gfx::KQ_GFX_TEXTURE_FILTER(1);
                texture->_minFilter = Gfx::KQ_GFX_TEXTURE_FILTER(4);
            }
            texture->createDeviceTexture(_device, carrier);
            texture->release();
        }
        releaseContext();
    }
    if (carrier != image)
    {
        // The device has the texture: the moved CPU copy goes (the new image is the caller's
        // reference).
        Core::kqMemoryHandle pixels = carrier->takePixelData();
        return carrier;
    }
    // A new image is returned with the reference from its creation. The given one gets an extra
    // reference here, so that the caller releases the result the same way in both cases.
    image->addRef();
    return image;
}

bool GameRenderSystem::updateTextureImage(Gfx::kqImage2* image, Gfx::kqImage2* source)
{
    // A handle of -1 means the image has no device texture, so there is nothing to update.
    if (!image || image->_texHandle == -1 || !source || !_device)
        return false;
    // The source's pixels are uploaded, the texture keeps its own image: the source is
    // the caller's (compositing's file image, unloaded right after), and the texture's
    // deletion writes to the image it records.
    if (source->_width != image->_width || source->_height != image->_height || source->_depth != image->_depth ||
        source->_levelCount != image->_levelCount || source->_imageCount != image->_imageCount ||
        source->_format != image->_format)
    {
        kqReportHandler::reportError("RenderSystem: updateTextureImage: texture \"%s\": the image is %ux%ux%u, %u "
                                     "levels, %u images of %s; the texture is %ux%ux%u, %u levels, %u images of %s",
                                     image->getNameOrNull() ? image->getNameOrNull() : "", source->_width,
                                     source->_height, source->_depth, source->_levelCount, source->_imageCount,
                                     source->_format ? source->_format->getName() : "(none)", image->_width,
                                     image->_height, image->_depth, image->_levelCount, image->_imageCount,
                                     image->_format ? image->_format->getName() : "(none)");
        return false;
    }
    // The frame in flight may still draw with this texture, so it is let go before the contents
    // change.
    resetAfterLoad();
    if (!acquireContext())
        return false;
    Gfx::Textures::kqTextureDevice* textures = _device->getTextureDevice();
    Gfx::kqImageLevel first{}, last{};
    bool done = false;
    if (textures && source->lock(&first, &last, true) == Core::kSuccess)
    {
        // One upload from the start of the first level, with the size of all pixel data, so
        // further levels go along with it.
        done = textures->setTextureSource(image->_texHandle, first._data, source->getPixelDataSize());
        source->unlock();
    }
    // Reached on each path since the context was taken; done is still false when there is no
    // texture device or the source could not be locked.
    releaseContext();
    return done;
}

void GameRenderSystem::unregisterImageHandle(Gfx::kqImage2* image)
{
    if (!image)
        return;
    // Deleting the texture needs the context; an image without one skips the wait. The name is
    // unbound in either case, and the caller's reference to the image is left alone.
    if (_device && image->_texHandle != -1 && acquireContext())
    {
        image->releaseTexture();
        releaseContext();
    }
    if (Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent())
        handles->unbindObject(image);
}

} // namespace Vyx::Game
