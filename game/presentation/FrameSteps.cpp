// The frame draw of the render system: the lighting and post-effect steps, the scene pass
// (progressive drawing within budgets), the fade, the final pass and the hand-off.
#include "game/presentation/FrameSteps.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/core/kqAttrQueue.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/kqSemaphore.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/stacks/kqAttrStackManager.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/presentation/Lighting.h"
#include "game/presentation/RenderSystem.h"
#include "game/presentation/RenderSystemShaders.h"
#include "game/presentation/RenderThread.h"
#include "game/presentation/SlideShow.h"

namespace Vyx::Game {

using Core::kqReportHandler;

// ---- palettes ------------------------------------------------------------------------------

void PaletteMemory::startPass()
{
    using Sg::kqCommonTraversal;
    if (kqCommonTraversal::_sharedBlendMatrixTraversalInfo)
        kqCommonTraversal::_sharedBlendMatrixTraversalInfo->resetFrame();
    // The second buffer is made on the first pass that finds the traversal's own buffer, and in
    // the same size, so the two can trade places. If the allocation fails no swap takes place, and
    // the next pass tries again.
    if (kqCommonTraversal::_dynamicBoneBlendMatricesBuffer._block && !_buffer._block)
        if (_buffer.allocate(kqCommonTraversal::_dynamicBoneBlendMatricesBuffer._size, 16) != Core::kSuccess)
            kqReportHandler::reportError("RenderSystem: no second palette buffer of %u bytes",
                                         kqCommonTraversal::_dynamicBoneBlendMatricesBuffer._size);
    if (kqCommonTraversal::_dynamicBoneBlendMatricesArrays && !_list)
    {
        _list = Sg::kqMemoryRefList::instantiateFromPool(nullptr);
        if (_list)
            _list->setCapacity(kqCommonTraversal::kPaletteRecordRoom);
    }
    // The pass before last was drawn: its buffer and list are written from the start again.
    if (_buffer._block)
        std::swap(_buffer, kqCommonTraversal::_dynamicBoneBlendMatricesBuffer);
    if (_list)
        std::swap(_list, kqCommonTraversal::_dynamicBoneBlendMatricesArrays);
    // Palettes of the new pass are written from the start of whichever buffer is now current.
    kqCommonTraversal::_dynamicBoneBlendMatricesBufferOffset = 0;
    if (Sg::kqMemoryRefList* current = kqCommonTraversal::_dynamicBoneBlendMatricesArrays)
    {
        // After a swap this is the older list, so the blocks recorded by the last pass stay alive
        // in _list while that pass may still be drawn.
        current->freeBlocks();
        current->setCount(0);
    }
}

// Frees only the half held here; the other buffer and list stay with kqCommonTraversal. Because
// the halves trade places, either of the two original blocks may be the one freed.
void PaletteMemory::release()
{
    if (_buffer._block)
        _buffer.freeBlock();
    // Leaves an empty value behind, so a later startPass() sees no block and allocates again.
    _buffer = Core::kqMemoryRefValue{};
    if (_list)
    {
        _list->freeBlocks();
        _list->setCount(0);
        _list->release();
        _list = nullptr;
    }
}

// ---- frame-draw state ----------------------------------------------------------------------

void GameRenderSystem::setProgressiveDraw(bool on)
{
    // Setting the mode it already has must not restart a pass that is partly drawn.
    if (on == _progressive)
        return;
    _progressive = on;
    // drawSceneLayers() tests the delay before lowering it, so its next two calls run without
    // budgets and the third is the first progressive one.
    _startDelay = 2;
    if (_sceneList)
        _sceneList->reset();
    // Cursors past the last layer together with an empty scene list are what runScenePass() takes
    // as the sign to begin a new pass.
    _nextTraverse = _nextCollect = INT_MAX;
    _progressIndex = -1;
}

void GameRenderSystem::requestSceneDraw(bool on)
{
    // Only the change from off to on restarts the pass. Repeating the request while it is on keeps
    // the progress made, and switching it off leaves the list and cursors alone.
    if (on && !_sceneDrawRequested)
    {
        if (_sceneList)
            _sceneList->reset();
        _nextTraverse = _nextCollect = INT_MAX;
        _progressIndex = -1;
    }
    _sceneDrawRequested = on;
}

// Drops the layers' children, the queued work and the half-emitted scene list together, then sets
// the cursors so that the next scene pass starts over.
void GameRenderSystem::discardLayerContents()
{
    for (int32_t k : {kLayerVenue, kLayerAvatar, kLayerProps, kLayerOverlay})
        if (Sg::kqAttrSet* layer = getLayerAttrSet(k))
            layer->removeAllChildren();
    if (_queue)
        _queue->flush();
    if (_sceneList)
        _sceneList->reset();
    _nextTraverse = _nextCollect = INT_MAX;
    _progressIndex = -1;
}

void GameRenderSystem::resetFrameStatistics()
{
    _completedSceneDraws = 0;
    const float reset[6] = {0, 0, 0, 0, 1000, 0};
    std::copy(reset, reset + 6, _frameStats);
}

void GameRenderSystem::resetAfterLoad()
{
    resetFrameStatistics();
    discardLayerContents();
    startFadeIn(5, 10);
}

void GameRenderSystem::startFadeIn(int32_t hold, int32_t length)
{
    if (!_fadeEnabled)
        return;
    // The hold comes first: with hold 5 and length 10 the count starts at 15, and drawFade() keeps
    // full black until it falls below 10.
    _fadeRemaining = hold + length;
    _fadeLength = length;
}

int32_t GameRenderSystem::getTargetFrameRate() const
{
    // Tested first, so hiding the scene does not change the rate of the fixed-function path.
    if (_fixedFunction)
        return 30;
    return _hidden ? 50 : 40;
}

// Upper bound for both cursors of runScenePass(). It depends on the mode, so the setters that
// change the drawing mode also reset the cursors to INT_MAX, which lies beyond any layer.
int32_t GameRenderSystem::getLastScenePassLayer() const
{
    if (isSlideShowMode())
        return kLayerProps;
    if (!_fixedFunction)
        return kLayerCompose;
    return _progressive ? kLayerCompose : kLayerProps;
}

int32_t GameRenderSystem::getFirstFinalPassLayer() const
{
    // The copy waits until the scene request is off, which emitSceneList() brings about when the
    // slide's scene is completely emitted; until then only the composite and later layers are
    // drawn.
    if (isSlideShowMode())
        return !_sceneDrawRequested && _slideCopyRequested ? kLayerSlideCopyAvatar : kLayerSlideComposite;
    return kLayerFinal;
}

bool GameRenderSystem::isLayerSkippedInScenePass(int32_t layer) const
{
    // These layers are left to finalPass(), which starts among them in slide-show mode.
    if (layer >= kLayerSlideCopyAvatar && layer <= kLayerSlideComposite)
        return true;
    return _fixedFunction && (layer == kLayerLightmap || (layer >= kLayerDownsample && layer <= kLayerBlurV));
}

// Answers a set of kind bits for the attribute's class. The type tests run once for each class and
// the result is cached, including a result of 0, so later calls only search the small table.
uint8_t GameRenderSystem::classKinds(const Attrs::kqAttr* attr) const
{
    Core::kqMetaObject* meta = attr ? attr->getMeta() : nullptr;
    if (!meta)
        return 0;
    for (const auto& [known, kinds] : _classKinds)
        if (known == meta)
            return kinds;
    uint8_t kinds = 0;
    for (Core::kqMetaObject* drawing : _drawingClasses)
        if (drawing && meta->isOfType(drawing))
            kinds |= kKindDrawing;
    // A geometry attribute thus carries both the drawing and the geometry bit; callers rely on the
    // latter before casting to kqGeometryAttr.
    if (_drawingClasses[0] && meta->isOfType(_drawingClasses[0]))
        kinds |= kKindGeometry;
    if (_drawingClasses[1] && meta->isOfType(_drawingClasses[1]))
        kinds |= kKindClear;
    _classKinds.emplace_back(meta, kinds);
    return kinds;
}

bool GameRenderSystem::isDrawingAttr(const Attrs::kqAttr* attr) const
{
    return (classKinds(attr) & kKindDrawing) != 0;
}

void GameRenderSystem::findDrawingClasses()
{
    // Looked up once a start-up: each look-up takes the meta system's lock.
    _classKinds.clear();
    // The positions matter: classKinds() takes entry 0 as geometry and entry 1 as clear, and
    // appendLayerClear() reads entry 1 too. The cache is emptied first because its bits were
    // worked out against the earlier entries.
    _drawingClasses[0] = Attrs::kqGeometryAttr::getClassMetaSafe();
    _drawingClasses[1] = Attrs::kqClearAttr::getClassMetaSafe();
    _drawingClasses[2] = Attrs::kqCopyRenderDestinationAttr::getClassMetaSafe();
    _drawingClasses[3] = Attrs::kqCallbackAttr::getClassMetaSafe();
}

bool GameRenderSystem::isLayerWithoutDrawing(const Sg::kqAttrSet* layer) const
{
    // Its traversal would only set the layer's own state and restore it: nothing on screen.
    if (!layer || layer->getChildCount() > 0)
        return false;
    // Only the layer's own attributes are examined; a layer with children was already answered as
    // possibly drawing. A null layer also answers false, so callers test for null themselves.
    for (int32_t i = 0, n = layer->getAttrCount(); i < n; ++i)
        if (isDrawingAttr(layer->getAttr(i)))
            return false;
    return true;
}

// ---- the frame draw ------------------------------------------------------------------------

void GameRenderSystem::drawFrame()
{
    if (!_up)
        return;
    _fillingFrame = true;
    RenderSystem::drawFrame();
    _fillingFrame = false;
}

// The clear hooks run even when drawFrame() returns early because the system is not up, so sprites
// do not pile up meanwhile.
void GameRenderSystem::drawFrameAndClearSprites()
{
    drawFrame();
    // The buckets are the 2D layer's: it empties them (what was drawn is handed over).
    for (size_t i = 0; i < _spriteClearHooks.size(); ++i)
        _spriteClearHooks[i].second(*this);
}

void GameRenderSystem::updateLighting()
{
    // Without a manager or its data the lightmap debug drawing is simply off.
    const Data::SystemData* system = Data::SystemDataManager::get() ? Data::SystemDataManager::get()->getData() : nullptr;
    Attrs::kqModelViewMatrixAttr* view = getLayerModelView(kLayerAvatar);
    if (_lights)
        _lights->updateFrame(getLightTargetPoint(), getCameraEyePoint(), view ? &view->_m : nullptr,
                             system && system->_lightmapDebugDrawEnable, getLayerAttrSet(kLayerOverlay));
    // The fixed-function avatar look follows the rim too (ES 1.1 only, read by the render thread).
    if (_avatarShader && _lights)
        whileRenderIdle([&] {
            const Math::kqVec4f rim = _lights->rimDirection();
            _avatarShader->setRimLightDirection(rim.x, rim.y, rim.z);
        });
}

void GameRenderSystem::updatePostEffectConstants()
{
    // The constants are the render thread's while it draws the frame before: they are written
    // at the hand-off, once it is done (the scene hidden, the step does not run and nothing is).
    _postConstantsDue = _plugin != nullptr;
}

void GameRenderSystem::writePostEffectConstants()
{
    if (!_postConstantsDue || !_plugin)
        return;
    // Cleared before the write, so one request from updatePostEffectConstants() leads to at most
    // one update.
    _postConstantsDue = false;
    // Stays null for an unthreaded queue, where no other thread reads the constants and no wait is
    // needed.
    Core::kqSemaphore* done = _queue && _queue->isThreaded() ? _queue->_frameDone : nullptr;
    if (done)
        done->waitResource(true);
    _plugin->updateFrame(*this);
    if (done)
        done->releaseResource(); // the token stays for the submit
}

void GameRenderSystem::drawSlideOverlays()
{
    if (_slides)
        _slides->updateSlides();
}

void GameRenderSystem::startDrawingPass()
{
    // The traversals' own outputs are reset as each runs; the pass's shared memory here.
    _palettes->startPass();
}

void GameRenderSystem::drawSceneLayers()
{
    const Data::SystemData* system = Data::SystemDataManager::get() ? Data::SystemDataManager::get()->getData()
                                                                     : nullptr;
    // Budgets: counts of nodes, scene-list attributes and vertices.
    _frameProgressive = _progressive && _startDelay == 0;
    // INT_MAX stands for no limit, so a frame that is not progressive goes through all its layers
    // and the whole list in one call.
    int32_t nodeBudget = INT_MAX, attrBudget = INT_MAX;
    _vertexBudget = INT_MAX;
    if (_frameProgressive)
    {
        // A budget of 1 stops after the first layer of any weight, or after the first geometry
        // with vertices, giving the smallest possible step per frame.
        if (_fixedFunction && isSlideShowMode())
            nodeBudget = attrBudget = _vertexBudget = 1;
        else if (system)
        {
            nodeBudget = system->_maxNodesPerSceneDraw;
            attrBudget = system->_maxAttrsPerSceneDraw;
            _vertexBudget = system->_maxVertsPerSceneDraw;
        }
        else
            nodeBudget = 50, attrBudget = 50, _vertexBudget = 2000;
    }
    // Counts down even when the scene is hidden or not requested, since the return comes later.
    if (_startDelay > 0)
        --_startDelay;
    // While the touch lasts no work is done, but the cursors and the scene list are kept, so the
    // pass resumes where it stopped.
    const bool pausedByTouch = _frameProgressive && isSlideShowMode() && _fixedFunction && _touchHeld != 0;
    if (_hidden || !_sceneDrawRequested || pausedByTouch)
        return;
    runScenePass(_frameProgressive, nodeBudget, attrBudget, _vertexBudget);
}

// Works in three stages: layers are traversed into _layerOutput, the outputs are gathered into
// _sceneList, and that list is emitted to the queue. Without progressive drawing all three happen
// in one call; otherwise the cursors carry the position from call to call.
void GameRenderSystem::runScenePass(bool progressive, int32_t& nodeBudget, int32_t& attrBudget,
                                    int32_t vertexBudget)
{
    const int32_t last = getLastScenePassLayer();
    const int32_t sceneCount = _sceneList->_contents ? _sceneList->_contents->getCount() : 0;
    // A new pass waits until the previous one is traversed, collected and fully emitted;
    // startDrawingPass() recycles palette memory that the unfinished list could still use.
    if (_nextTraverse > last && _nextCollect > last && sceneCount == 0)
    {
        _nextTraverse = _nextCollect = 0;
        startDrawingPass();
    }
    bool traversed = false, collected = false;
    if (_nextTraverse <= last)
    {
        for (int32_t m = _nextTraverse; m <= last; ++m)
        {
            // Advanced before the skips and breaks below, so whichever way this layer ends, the
            // next call goes on with the following one.
            _nextTraverse = m + 1;
            if (isLayerSkippedInScenePass(m))
                continue;
            Sg::kqAttrSet* layer = getLayerAttrSet(m);
            Sg::kqCommonTraversal* t = _traversals[m];
            // Keeps a layer that is not traversed this time from handing its output of an earlier
            // pass to the collecting stage.
            _layerOutput[m] = nullptr;
            if (!layer || !t)
                continue;
            if (isLayerWithoutDrawing(layer))
            {
                // An empty layer is not traversed but its weight still counts against the budget.
                nodeBudget -= layer->_traversalWeight;
                if (nodeBudget < 1 && m < kLayerDownsample)
                    break;
                continue;
            }
            t->endFrame();
            t->apply(layer);
            _layerOutput[m] = t->finishFrame();
            nodeBudget -= layer->_traversalWeight;
            // The budget can stop the loop only before kLayerDownsample; from that layer on, the
            // rest run together in one call. With a budget of 50 and two layers of weight 30, it
            // falls to 20, then to -10, and the loop stops after the second.
            if (nodeBudget < 1 && m < kLayerDownsample)
                break;
        }
        traversed = true;
    }
    // A progressive call that used up its node budget leaves collecting to a later call, which
    // starts with a fresh budget.
    if ((nodeBudget > 0 || !progressive) && _nextCollect <= last)
    {
        // In this one mode clears stay out of the scene list, both those the layer carries and
        // those in its output.
        const bool dropClears = !progressive && _fixedFunction && !isSlideShowMode();
        // The bound on _nextTraverse keeps collecting from overtaking the traversal.
        for (int32_t m = _nextCollect; m <= last && m < _nextTraverse; ++m)
        {
            _nextCollect = m + 1;
            if (isLayerSkippedInScenePass(m))
                continue;
            Attrs::kqDisplayListAttr* out = _layerOutput[m];
            if (!dropClears)
                appendLayerClear(m, out, [&](Attrs::kqAttr* a) { _sceneList->append(a); });
            const int32_t n = out && out->_contents ? out->_contents->getCount() : 0;
            for (int32_t i = 0; i < n; ++i)
            {
                Attrs::kqAttr* a = (*out->_contents)[i];
                if (dropClears && a && a->getMeta() && a->getMeta()->isOfType(Attrs::kqClearAttr::getClassMetaSafe()))
                    continue;
                _sceneList->append(a);
            }
            attrBudget -= _sceneList->_contents ? _sceneList->_contents->getCount() : 0;
            if (attrBudget < 1 && m < kLayerDownsample)
                break;
        }
        collected = true;
    }
    // A progressive call that traversed or collected anything emits nothing, so the vertex work
    // falls in calls of its own.
    if (!(progressive && (traversed || collected)))
        emitSceneList(vertexBudget);
}

int64_t GameRenderSystem::stateSlotOf(const Sg::kqAttrStackManager* manager, const Attrs::kqAttr* attr, size_t slots)
{
    Core::kqMetaObject* meta = attr ? attr->getMeta() : nullptr;
    // A null attribute or manager yields -1 here, so the test below returns before it reads the
    // unit from the attribute.
    const int32_t base = manager && meta ? manager->getClassBase(meta->_id) : -1;
    if (base < 0 || attr->_cachedUnitID < 0)
        return -1;
    // The unit comes from files: it must stay inside its class's units and the table.
    if (attr->_cachedUnitID >= manager->getClassUnitCount(meta->_id))
        return -1;
    // With a class base of 40 and unit 2 the slot is 42; a result at or beyond the table size is
    // answered as -1.
    const int64_t slot = int64_t(base) + attr->_cachedUnitID;
    return slot < int64_t(slots) ? slot : -1;
}

void GameRenderSystem::recordStateSlot(Attrs::kqAttr* attr)
{
    Sg::kqAttrStackManager* manager = _traversals[0] ? _traversals[0]->_attrStackManager : nullptr;
    Core::kqMetaObject* meta = attr ? attr->getMeta() : nullptr;
    const int32_t base = manager && meta ? manager->getClassBase(meta->_id) : -1;
    // An attribute class registered after start-up renumbers the stacks: the table grows with
    // them (it is all null between uses).
    if (manager && _stateSlots.size() < size_t(std::max(manager->getNumAttrStacks(), 0)))
        _stateSlots.resize(size_t(manager->getNumAttrStacks()), nullptr);
    const int64_t slot = stateSlotOf(manager, attr, _stateSlots.size());
    if (slot < 0)
    {
        // The unit comes from files: a slot outside the table is refused, not written.
        if (_refusedSlots++ == 0)
            kqReportHandler::reportError("RenderSystem: %s unit %d has no state slot (class slot %d, %zu slots); "
                                         "it is left out of the restored state",
                                         meta && meta->getName() ? meta->getName() : "attribute",
                                         int32_t(attr->_cachedUnitID), base, _stateSlots.size());
        // Each refusal is counted but only the first is reported, so a bad unit does not repeat
        // the message every frame.
        return;
    }
    // A slot is listed once however often it is written, while the table keeps the latest
    // attribute. Flushing therefore sends just the final state of each slot.
    if (!_stateSlots[size_t(slot)])
        _usedSlots.push_back(int32_t(slot));
    _stateSlots[size_t(slot)] = attr;
}

void GameRenderSystem::flushStateSlots()
{
    // Only the slots written since the last flush, in slot order.
    std::sort(_usedSlots.begin(), _usedSlots.end());
    for (int32_t slot : _usedSlots)
    {
        _frameList->append(_stateSlots[size_t(slot)]);
        // Restores the all-null table that recordStateSlot() relies on to tell a first write from
        // a later one.
        _stateSlots[size_t(slot)] = nullptr;
    }
    _usedSlots.clear();
}

// Sends the next chunk of the scene list. It replays the state in force at the resume point,
// appends attributes until the vertex budget is reached, then applies the remaining state changes
// so that what follows finds the state the whole list would have left.
void GameRenderSystem::emitSceneList(int32_t vertexBudget)
{
    const int32_t n = _sceneList->_contents ? _sceneList->_contents->getCount() : 0;
    auto at = [&](int32_t i) { return (*_sceneList->_contents)[i]; };
    // The state in force where the last chunk stopped.
    bool found = false;
    for (int32_t i = 0; i < n; ++i)
    {
        Attrs::kqAttr* a = at(i);
        if (isDrawingAttr(a))
        {
            if (i > _progressIndex)
            {
                // State between the old index and this drawing has been recorded, so emission can
                // start at the drawing itself. For state, geometry, state, geometry with index 1,
                // both states are replayed and the index becomes 2, so the chunk begins at entry
                // 3.
                _progressIndex = i - 1;
                found = true;
                break;
            }
        }
        else if (a)
            recordStateSlot(a);
    }
    if (!found)
    {
        // Nothing left to draw after the progress index: the walk's state is not sent twice.
        for (int32_t slot : _usedSlots)
            _stateSlots[size_t(slot)] = nullptr;
        _usedSlots.clear();
    }
    flushStateSlots();
    int64_t sum = 0;
    for (int32_t i = _progressIndex + 1; i < n; ++i)
    {
        Attrs::kqAttr* a = at(i);
        _frameList->append(a);
        _progressIndex = i;
        Core::kqMetaObject* meta = a ? a->getMeta() : nullptr;
        if (!meta)
            continue;
        if (meta->isOfType(Attrs::kqGeometryAttr::getClassMetaSafe()))
        {
            auto* g = static_cast<Attrs::kqGeometryAttr*>(a);
            // The vertex buffer's count wins over the array's; geometry with neither costs
            // nothing.
            sum += g->_vertexBuffer ? g->_vertexBuffer->_vertexCount : g->_vertexArray ? g->_vertexArray->_vertexCount : 0;
        }
        else if (meta->isOfType(Attrs::kqClearAttr::getClassMetaSafe()))
            sum += 100;
        else
            continue;
        // Tested after the append, so geometry is never split and a chunk may overshoot: with a
        // budget of 2000, pieces of 1500 and 800 vertices both go out.
        if (sum >= vertexBudget)
            break;
    }
    for (int32_t i = _progressIndex + 1; i < n; ++i)
        if (Attrs::kqAttr* a = at(i); a && !isDrawingAttr(a))
            recordStateSlot(a);
    flushStateSlots();
    // A sum below the budget means the loop reached the end of the list. If the last entry meets
    // the budget exactly, one more call finds nothing left to draw and completes the pass here.
    if (sum < vertexBudget)
    {
        _sceneList->reset();
        _progressIndex = -1;
        _completedSceneDraws += 1;
        if (isSlideShowMode())
            _sceneDrawRequested = false;
    }
    countTriangles(_frameList);
    _queue->_attrList->append(_frameList);
    _frameList->reset();
}

void GameRenderSystem::drawFade()
{
    const int32_t remaining = _fadeRemaining.load(), length = _fadeLength.load();
    if (remaining > 0)
    {
        // Opacity is clamped during the hold: with length 10, a remaining count of 15 gives 1.0, 9
        // gives 0.9 and 1 gives 0.1.
        const float a = std::min(float(remaining) / float(length > 0 ? length : 1), 1.0f);
        if (_plugin)
        {
            _plugin->setFadeColour(0, 0, 0, a);
            if (Sg::kqNode* node = _plugin->fadeNode())
                addToLayer(node, kLayerOverlay);
        }
        // Held black in slide-show mode: the first visible slide is a fresh one.
        if (remaining > length && _slides && isSlideShowMode())
            _slides->refreshHeldFade();
        // The count falls only when game time moved, so a paused game holds the fade at its
        // present opacity. Without a fade node the countdown still runs.
        const Data::GameTime* time = Data::GameTime::getInstance();
        if (time && time->getGameDeltaMs() != 0)
            --_fadeRemaining;
    }
    // Frame hooks run whether or not a fade is active, and before the final pass, so what they add
    // to the overlay layer is still drawn this frame.
    for (size_t i = 0; i < _frameHooks.size(); ++i)
        _frameHooks[i].second(*this);
}

void GameRenderSystem::finalPass(bool progressive)
{
    auto traverse = [&](int32_t m)
    {
        Sg::kqAttrSet* layer = getLayerAttrSet(m);
        Sg::kqCommonTraversal* t = _traversals[m];
        if (!layer || !t || isLayerWithoutDrawing(layer))
            return;
        t->endFrame();
        t->apply(layer);
        Attrs::kqDisplayListAttr* out = t->finishFrame();
        // The layer's own clear goes into the queue ahead of its output, and is added even when
        // the traversal returned no list.
        appendLayerClear(m, out, [&](Attrs::kqAttr* a) { _queue->_attrList->append(a); });
        if (out)
        {
            countTriangles(out);
            _queue->_attrList->append(out);
        }
    };
    // With the scene hidden, only the overlay is drawn.
    if (_hidden)
    {
        traverse(kLayerOverlay);
        return;
    }
    const int32_t first = getFirstFinalPassLayer();
    for (int32_t m = first; m <= kLayerOverlay; ++m)
    {
        // On the fixed-function path these layers run only for progressive drawing outside
        // slide-show mode.
        if (_fixedFunction && m >= kLayerDownsample && m <= kLayerFinal && (isSlideShowMode() || !progressive))
            continue;
        traverse(m);
    }
    // The request is dropped once the copy layers have been traversed, so each request makes one
    // copy.
    if (first == kLayerSlideCopyAvatar)
        clearSlideCopyRequest();
}

void GameRenderSystem::appendLayerClear(int32_t m, Attrs::kqDisplayListAttr* out,
                                        const std::function<void(Attrs::kqAttr*)>& append)
{
    // A clear is a state: the sorter emits it only with geometry. A layer that carries one and
    // drew nothing still clears its destination (a target, or the window straight): its target
    // binds, the clear, the binds' defaults.
    // The class looked up at start-up: this runs for every layer of every frame.
    Core::kqMetaObject* clearClass = _drawingClasses[1];
    Sg::kqAttrSet* layer = getLayerAttrSet(m);
    if (!layer || !clearClass)
        return;
    Attrs::kqAttr* clear = nullptr;
    for (int32_t i = 0, n = layer->getAttrCount(); i < n && !clear; ++i)
        if (Attrs::kqAttr* a = layer->getAttr(i); classKinds(a) & kKindClear)
            clear = a;
    // A clear already in the output would make this one a second clear of the same destination.
    if (!clear || listHasClear(out))
        return;
    Core::kqMetaObject* bindClass = Attrs::kqSurfaceBindAttr::getClassMetaSafe();
    Sg::kqAttrStackManager* manager = _traversals[m] ? _traversals[m]->_attrStackManager : nullptr;
    Attrs::kqAttr** defaults = manager ? manager->getUnitDefaults() : nullptr;
    const size_t slots = manager ? size_t(manager->getNumAttrStacks()) : 0;
    std::vector<Attrs::kqAttr*> binds, restore;
    for (int32_t i = 0, n = layer->getAttrCount(); i < n; ++i)
        if (Attrs::kqAttr* a = layer->getAttr(i); a && a->getMeta() && a->getMeta()->isOfType(bindClass))
            binds.push_back(a);
    for (Attrs::kqAttr* a : binds)
    {
        append(a);
        // Finds the default attribute of the same unit the bind occupies; a bind without a valid
        // slot is still appended, but nothing is restored for it.
        const int64_t slot = defaults ? stateSlotOf(manager, a, slots) : -1;
        if (slot >= 0 && defaults[slot])
            restore.push_back(defaults[slot]);
    }
    // Must come after the binds, so that it acts on the layer's destination, and before the
    // defaults, which would redirect it.
    append(clear);
    for (Attrs::kqAttr* a : restore)
        append(a);
}

bool GameRenderSystem::listHasClear(Attrs::kqDisplayListAttr* list) const
{
    const int32_t n = list && list->_contents ? list->_contents->getCount() : 0;
    for (int32_t i = 0; i < n; ++i)
        if (classKinds((*list->_contents)[i]) & kKindClear)
            return true;
    return false;
}

void GameRenderSystem::submitDisplayLists()
{
    if (!_queue)
        return;
    // Uses the mode that drawSceneLayers() fixed for this frame, so the scene layers must be drawn
    // first.
    finalPass(_frameProgressive);
}

void GameRenderSystem::countTriangles(Attrs::kqDisplayListAttr* list)
{
    const int32_t n = list && list->_contents ? list->_contents->getCount() : 0;
    for (int32_t i = 0; i < n; ++i)
    {
        Attrs::kqAttr* a = (*list->_contents)[i];
        // The geometry bit is what makes the cast valid. Only direct entries of the list are
        // looked at.
        if (classKinds(a) & kKindGeometry)
            _frameTriangles += static_cast<Attrs::kqGeometryAttr*>(a)->getPrimitiveCount();
    }
}

// Answers false, without appending, when there is no queue or no attribute.
bool GameRenderSystem::appendToRenderQueue(Attrs::kqAttr* attr)
{
    return _queue && attr && _queue->_attrList->append(attr);
}

bool GameRenderSystem::appendPostDraw(Attrs::kqAttr* attr)
{
    return _queue && attr && _queue->_postDrawAttrList->append(attr);
}

void GameRenderSystem::swapBuffers()
{
    if (!_queue)
        return;
    // These hooks are the last chance to add to the frame, since the submit follows.
    for (size_t i = 0; i < _beforeSubmitHooks.size(); ++i)
        _beforeSubmitHooks[i].second(*this);
    // Comes before the submit: it may wait for the previous frame to finish and gives the token
    // back, which the submit then needs.
    writePostEffectConstants();
    _fillingFrame = false;
    _queue->submit();
    // Woken after the submit, so the thread finds the new frame in the queue.
    if (_thread)
        _thread->wake();
    ++_submitted;
    _lastTriangles = _frameTriangles;
    _frameTriangles = 0;
    // The per-frame layers are refilled for each frame, so their children are dropped once the
    // frame is handed over.
    emptyPerFrameLayers();
    for (size_t i = 0; i < _submitHooks.size(); ++i)
        _submitHooks[i].second(_submitted);
}

void GameRenderSystem::emptyPerFrameLayers()
{
    for (int32_t k : {kLayerVenue, kLayerAvatar, kLayerProps, kLayerOverlay})
        if (Sg::kqAttrSet* layer = getLayerAttrSet(k))
            layer->removeAllChildren();
}

int32_t GameRenderSystem::addFrameHook(FrameHook hook)
{
    _frameHooks.emplace_back(_nextHookId, std::move(hook));
    // All hook lists draw from this one counter, so an id is unique across them and
    // removeFrameHook() can search three lists without hitting another hook.
    return _nextHookId++;
}

int32_t GameRenderSystem::addBeforeSubmitHook(FrameHook hook)
{
    _beforeSubmitHooks.emplace_back(_nextHookId, std::move(hook));
    return _nextHookId++;
}

// Covers frame, before-submit and sprite-clear hooks; an unknown id changes nothing. Submit hooks
// have their own removal.
void GameRenderSystem::removeFrameHook(int32_t id)
{
    std::erase_if(_frameHooks, [id](const auto& h) { return h.first == id; });
    std::erase_if(_beforeSubmitHooks, [id](const auto& h) { return h.first == id; });
    std::erase_if(_spriteClearHooks, [id](const auto& h) { return h.first == id; });
}

int32_t GameRenderSystem::addSpriteClearHook(FrameHook hook)
{
    _spriteClearHooks.emplace_back(_nextHookId, std::move(hook));
    return _nextHookId++;
}

// The hook receives the running number of the submitted frame, already raised for the frame just
// handed over.
int32_t GameRenderSystem::addSubmitHook(std::function<void(int64_t)> hook)
{
    _submitHooks.emplace_back(_nextHookId, std::move(hook));
    return _nextHookId++;
}

void GameRenderSystem::removeSubmitHook(int32_t id)
{
    std::erase_if(_submitHooks, [id](const auto& h) { return h.first == id; });
}

} // namespace Vyx::Game
