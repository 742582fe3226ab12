#include "engine/attrs/core/kqAttrQueue.h"

#include <atomic>
#include <thread>

#include "engine/attrs/shader/kqShaderAttrs.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/kqSemaphore.h"
#include "engine/gfx/catalogue/device/kqGfxDeviceCatalogue.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"

namespace Vyx::Attrs
{

using Core::kFailure;
using Core::kqMetaObject;
using Core::kSuccess;

namespace
{
// Drops happen per frame when they happen at all: the first and then every power of two.
void reportDrop(std::atomic<uint32_t>& count, const char* what, const kqAttr* attr)
{
    uint32_t n = count.fetch_add(1, std::memory_order_relaxed) + 1;
    if ((n & (n - 1)) == 0)
    {
        kqMetaObject* meta = attr ? attr->getMeta() : nullptr;
        Core::kqReportHandler::reportError("kqDoubleBufferAttrList: %s %s dropped (%u so far)",
                                           meta ? meta->getName() : "attribute", what, n);
    }
}
std::atomic<uint32_t> gCopyDrops{0}, gCycleDrops{0}, gDepthDrops{0}, gListDrops{0};

int32_t attrIndexOf(const kqAttr* attr)
{
    return attr->_cachedAttrIndex >= 0 ? attr->_cachedAttrIndex : attr->getClassAttrIndex();
}

int32_t atomicLoad(const int32_t& word)
{
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(word)).load(std::memory_order_acquire);
}
void atomicStore(int32_t& word, int32_t from, int32_t to)
{
    std::atomic_ref<int32_t> ref(word);
    int32_t expected = from;
    while (!ref.compare_exchange_weak(expected, to, std::memory_order_acq_rel))
        expected = from;
}
} // namespace

// ---- kqDoubleBufferAttrList -----------------------------------------------------------------

bool kqDoubleBufferAttrList::appendWalk(kqAttr* attr)
{
    kqDisplayListAttr* path[kqMaxDisplayListDepth];
    return appendAt(attr, path, 0);
}

bool kqDoubleBufferAttrList::appendAt(kqAttr* attr, kqDisplayListAttr** path, int32_t depth)
{
    if (!attr)
        return true;
    kqNonRefCountedAttrList* half = getWriteList();
    if (!half)
        return false;
    const int32_t index = attrIndexOf(attr);
    kqMetaObject* displayList = kqDisplayListAttr::getClassMetaBase();
    if (displayList && index == displayList->_id && index >= 0)
    {
        // Flattened by pointer; a display list read from a file may hold itself.
        auto* list = static_cast<kqDisplayListAttr*>(attr);
        for (int32_t i = 0; i < depth; ++i)
            if (path[i] == list)
            {
                reportDrop(gCycleDrops, "holding itself, the repeat", attr);
                return false;
            }
        if (depth >= kqMaxDisplayListDepth)
        {
            reportDrop(gDepthDrops, "nested too deep", attr);
            return false;
        }
        if (!list->_contents)
            return true;
        path[depth] = list;
        bool whole = true;
        for (kqAttr* inner : *list->_contents)
            whole = appendAt(inner, path, depth + 1) && whole;
        return whole;
    }
    kqAttr* queued = attr;
    if (attr->_readOnlyCopy)
    {
        kqIntAttrPoolHashTable* pools = _attrQueue ? _attrQueue->getWritePools() : nullptr;
        kqAttrPool* pool = pools ? pools->findPool(index) : nullptr;
        if (!pool && pools)
            pool = pools->getOrCreatePool(attr->getMeta(), getMemoryPool());
        // A pool that cannot give an element (out of memory) drops the attribute: a null
        // copy must never be queued.
        queued = pool ? pool->copyFrom(attr) : nullptr;
        if (!queued)
        {
            reportDrop(gCopyDrops, "without a pooled copy", attr);
            return false;
        }
    }
    if (half->append(queued) != kSuccess)
    {
        reportDrop(gListDrops, "with its list full", attr);
        return false;
    }
    return true;
}

void kqDoubleBufferAttrList::swap()
{
    if (kqNonRefCountedAttrList* read = getReadList())
        read->setCount(0);
    _curList ^= 1;
}

// ---- kqAttrQueue: game thread ---------------------------------------------------------------

void kqAttrQueue::userInstantiate(bool fromFile)
{
    kqSingleton::userInstantiate(fromFile);
    Core::kqTSingleton<kqAttrQueue>::attach(this);
}

void kqAttrQueue::userRelease()
{
    Core::kqTSingleton<kqAttrQueue>::detach(this);
    kqSingleton::userRelease();
}

void kqAttrQueue::setVisualContext(Gfx::kqVisualContext* context)
{
    if (context)
        context->addRef();
    Gfx::kqVisualContext* old = _visualContext;
    _visualContext = context;
    if (old)
        old->release();
}

kqResult kqAttrQueue::setup()
{
    if (!_attrPools0 || !_attrPools1 || !_attrList || !_postDrawAttrList || !_listsToSwap || !_frameStart)
        return kFailure;
    if (_attrPools0->getCapacity() == 0 && _attrPools0->activate(16) != kSuccess)
        return kFailure;
    if (_attrPools1->getCapacity() == 0 && _attrPools1->activate(16) != kSuccess)
        return kFailure;
    addListToSwap(_attrList);
    addListToSwap(_postDrawAttrList);
    _frameStart->setInitCount(0);
    return _frameStart->isActive() ? kSuccess : _frameStart->activate();
}

void kqAttrQueue::addListToSwap(kqDoubleBufferAttrList* list)
{
    if (!list || !_listsToSwap || _listsToSwap->find(list) >= 0)
        return;
    list->_attrQueue = this;
    _listsToSwap->append(list);
}

void kqAttrQueue::removeListToSwap(kqDoubleBufferAttrList* list)
{
    if (!_listsToSwap)
        return;
    int32_t at = _listsToSwap->find(list);
    if (at >= 0)
        _listsToSwap->remove(at);
}

bool kqAttrQueue::appendAttrList(const kqAttrList* list)
{
    if (!list || !_attrList)
        return false;
    bool whole = true;
    for (kqAttr* attr : *list)
        whole = _attrList->append(attr) && whole;
    return whole;
}

void kqAttrQueue::deferRelease(Core::kqObject* object)
{
    if (object && _deferredObjects[0])
        _deferredObjects[0]->append(object);
}

bool kqAttrQueue::isThreaded() const
{
    return atomicLoad(_isThreaded) != 0;
}

bool kqAttrQueue::isSubmitWaiting() const
{
    return atomicLoad(_submitWaiting) == 1;
}

// The halves the render thread consumed are emptied and every list flips; the copies of the
// frame before the one just written go back to their pools, and the next frame copies there.
void kqAttrQueue::swapListsAndPools()
{
    if (_listsToSwap)
        for (kqDoubleBufferAttrList* list : *_listsToSwap)
            if (list)
                list->swap();
    if (kqIntAttrPoolHashTable* other = _curBuffer ? _attrPools0 : _attrPools1)
        other->resetPools();
    _curBuffer ^= 1;
}

namespace
{

// The render thread is most often about to finish when the game thread submits: a few
// tries (and yields) before sleeping spare the game thread a sleep and a wake-up per frame.
// Before sleeping the submit offers its frame to the render thread (waiting 1); true when the
// render thread took it (2): flipped and started.
bool waitForFrameDone(Core::kqSemaphore& done, int32_t& waiting)
{
    for (int i = 0; i < 16; ++i)
        if (done.waitResource(false) == kSuccess)
            return false;
    for (int i = 0; i < 12; ++i)
    {
        std::this_thread::yield();
        if (done.waitResource(false) == kSuccess)
            return false;
    }
    std::atomic_ref<int32_t> state(waiting);
    state.store(1, std::memory_order_release);
    done.waitResource(true);
    return state.exchange(0, std::memory_order_acq_rel) == 2;
}

// The rotation calls GL only to delete the vertex arrays queued a full turn ago (the list
// that comes first next) and through swap callbacks; otherwise it moves fields alone.
bool rotationNeedsDevice(const Gfx::kqBaseVisualContext& device)
{
    const Core::kqNonRefCountedObjectList* next = device._dynamicVertexArrays[1];
    return (next && next->getCount() > 0) || (device._swapCallbacks && device._swapCallbacks->getCount() > 0);
}

} // namespace

void kqAttrQueue::submit()
{
    // A frame the render thread took is flipped and drawing: only the deferred releases are
    // the game thread's (what they free may be the game's).
    if (!(isThreaded() && _frameDone && waitForFrameDone(*_frameDone, _submitWaiting)))
        startFrame(false);
    rotateDeferredObjects();
}

// From the flip on, the render thread is idle until _frameStart is released. The context is
// taken only for GL work: the render thread may keep it between frames.
void kqAttrQueue::startFrame(bool deviceHeld)
{
    swapListsAndPools();
    if (_visualContext && !deviceHeld && rotationNeedsDevice(*_visualContext))
    {
        // The device's once-per-frame rotation of its dynamic buffers belongs to the frame flip.
        if (_visualContext->acquireDevice() == kSuccess)
        {
            _visualContext->swapDynamicBuffers();
            _visualContext->releaseDevice();
        }
    }
    else if (_visualContext)
        _visualContext->swapDynamicBuffers();
    if (_frameStart)
        _frameStart->releaseResource();
}

void kqAttrQueue::rotateDeferredObjects()
{
    Core::kqObjectList* first = _deferredObjects[0];
    _deferredObjects[0] = _deferredObjects[1];
    _deferredObjects[1] = first;
    if (_deferredObjects[0])
        _deferredObjects[0]->clear();
}

void kqAttrQueue::flush()
{
    if (isThreaded() && _frameDone)
    {
        _frameDone->waitResource(true);
        _frameDone->releaseResource(); // the token stays for the next submit
    }
    // The frames flush discards are no longer the render thread's to draw: a token left for
    // one would draw the next frame's read half twice (the render thread is idle here).
    if (_frameStart)
        while (_frameStart->waitResource(false) == kSuccess)
        {
        }
    bool held = _visualContext && _visualContext->acquireDevice() == kSuccess;
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        swapListsAndPools();
        if (_deferredObjects[pass])
            _deferredObjects[pass]->clear();
    }
    if (held)
        _visualContext->releaseDevice();
}

void kqAttrQueue::shutdown()
{
    auto drop = [](auto*& field) {
        auto* held = field;
        field = nullptr;
        if (held)
            held->release();
    };
    drop(_attrList);
    drop(_postDrawAttrList);
    drop(_listsToSwap);
    drop(_frameStart);
    drop(_frameDone);
}

// ---- kqAttrQueue: render thread -------------------------------------------------------------

void kqAttrQueue::applyList(kqNonRefCountedAttrList* list)
{
    if (!list)
        return;
    for (kqAttr* attr : *list)
        if (attr)
            attr->apply(_visualContext);
}

kqResult kqAttrQueue::render()
{
    if (!_frameStart || _frameStart->waitResource(false) != kSuccess)
        return kFailure;
    if (!_visualContext)
    {
        // No device (headless use): the lists are applied all the same.
        applyList(_attrList ? _attrList->getReadList() : nullptr);
        applyList(_postDrawAttrList ? _postDrawAttrList->getReadList() : nullptr);
        takeWaitingFrame(false);
    }
    else if (_visualContext->acquireDevice() == kSuccess)
    {
        // Shaders released on threads without the device wait for it: here every frame, as a
        // frame may apply no shader attribute to drain them.
        if (kqReleasedShaderCount() != 0)
            kqDeleteReleasedShaders(_visualContext);
        if (_visualContext->beginScene())
        {
            applyList(_attrList ? _attrList->getReadList() : nullptr);
            _visualContext->endScene();
            applyList(_postDrawAttrList ? _postDrawAttrList->getReadList() : nullptr);
        }
        takeWaitingFrame(true);
        _visualContext->releaseDevice();
    }
    else
    {
        Core::kqReportHandler::reportError("kqAttrQueue: the device could not be taken; the frame is dropped");
        takeWaitingFrame(false);
    }
    if (isThreaded() && _frameDone)
        _frameDone->releaseResource();
    return kSuccess;
}

// A submit waiting for this frame is blocked until the frame-done token below, so its lists,
// pools and the device's rotation are this thread's to flip; the next render() finds the frame
// started. The submit learns it took place from the state.
void kqAttrQueue::takeWaitingFrame(bool deviceHeld)
{
    if (!isThreaded() || !_frameDone)
        return;
    int32_t waiting = 1;
    if (std::atomic_ref<int32_t>(_submitWaiting).compare_exchange_strong(waiting, 2, std::memory_order_acq_rel))
        startFrame(deviceHeld);
}

void kqAttrQueue::setThreaded(bool threaded)
{
    if (!_frameDone)
        return;
    if (threaded)
    {
        if (isThreaded())
            return;
        // Called by the owner before the render thread starts, so no thread waits on
        // _frameDone here. A frame submitted before (unthreaded) is the render thread's to
        // draw: then the game thread must wait for it, and the token starts at 0.
        bool pending = _frameStart && _frameStart->waitResource(false) == kSuccess;
        if (pending)
            _frameStart->releaseResource();
        if (_frameDone->isActive())
            _frameDone->deactivate();
        _frameDone->setInitCount(pending ? 0 : 1);
        _frameDone->activate();
        atomicStore(_isThreaded, 0, 1);
        return;
    }
    if (!isThreaded())
        return;
    // The render thread's last call: a frame still pending is drawn first (its token comes
    // back), then one more token wakes a submit or flush that saw the queue threaded. The
    // semaphore stays active: a waiter may still be inside it; the next threaded start or
    // the queue's release ends it.
    render();
    atomicStore(_isThreaded, 1, 0);
    _frameDone->releaseResource();
}

// ---- registration ---------------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqDoubleBufferAttrList)
KQ_FIELDS(kqDoubleBufferAttrList)
{
    KQ_OWNED(_attrList0);
    KQ_OWNED(_attrList1);
    KQ_FIELD(_curList);
    KQ_FIELD(_attrQueue).refCounted(false);
}

KQ_OBJECT_LIST_ROWS(kqDoubleBufferAttrListList, kqDoubleBufferAttrList)

KQ_IMPLEMENT_CLASS(kqDoubleBufferAttrListPool)
KQ_FIELDS(kqDoubleBufferAttrListPool)
{
    r.ensure(&kqDoubleBufferAttrList::getClassMetaSafe);
}

KQ_IMPLEMENT_CLASS(kqAttrQueue)
KQ_FIELDS(kqAttrQueue)
{
    KQ_FIELD(_visualContext);
    KQ_OWNED(_attrList);
    KQ_OWNED(_postDrawAttrList);
    KQ_OWNED(_listsToSwap);
    KQ_OWNED(_frameStart);
    KQ_OWNED(_frameDone);
    KQ_FIELD(_isThreaded);
    KQ_OWNED(_attrPools0);
    KQ_OWNED(_attrPools1);
    KQ_FIELD(_curBuffer);
    KQ_OWNED(_deferredObjects);
    KQ_FIELD_AS(_renderTimingStat, Core::kqStatHandleMetaField).get()->setDefaultName("Attrs/AttrQueueRenderTime");
    KQ_FIELD_AS(_submitTimingStat, Core::kqStatHandleMetaField).get()->setDefaultName("Attrs/AttrQueueSubmitTime");
    // Run-time state only: files hold none of it.
    KQ_FIELD(_submitWaiting).persistent(false);
    r.ensure(&Core::kqObjectList::getClassMetaSafe);
}

} // namespace Vyx::Attrs
