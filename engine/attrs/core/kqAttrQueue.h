#pragma once
// The render hand-off: double-buffered attribute lists that the game thread writes while
// the render thread reads the other half, and the queue that flips them once per frame.
//
// Threaded use (the owner's calling order):
//   queue->setVisualContext(device); queue->setup();
//   queue->setThreaded(true);            // on the owner's thread, BEFORE the render thread starts
//   start the render thread: loop { wait for the owner's wake-up; while (queue->render() succeeds) }
//   per frame: append ...; queue->submit(); wake the render thread
//   stop: clear the run flag, wake the render thread, join it; the thread's last call is
//         queue->setThreaded(false), which draws a frame still pending and hands back the
//         frame-done token, so a submit or flush waiting on it returns.
// A submit that has to wait for the frame before hands its frame to the render thread: the
// frame's end flips the lists and starts it, so the render thread draws on without waiting
// for the game thread to be woken and to wake it back (two thread wake-ups a frame).
#include "engine/attrs/core/kqAttrPool.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/object/kqSingleton.h"

namespace Vyx::Core
{
class kqSemaphore;
}

namespace Vyx::Attrs
{

class kqAttrQueue;

class kqDoubleBufferAttrList : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqDoubleBufferAttrList, Core::kqObject)
public:
    kqAttrQueue* _attrQueue; // not counted: the list does not keep its queue alive
    kqNonRefCountedAttrList* _attrList0;
    kqNonRefCountedAttrList* _attrList1;
    int32_t _curList;

    kqNonRefCountedAttrList* getWriteList() const { return _curList ? _attrList1 : _attrList0; }
    kqNonRefCountedAttrList* getReadList() const { return _curList ? _attrList0 : _attrList1; }

    // Appends to the write half: display lists flattened into their contents (a list that
    // holds itself is refused at the repeat), attributes flagged _readOnlyCopy copied into the
    // queue's pool of their class for the side being written. False when something was
    // dropped (reported): a copy the pool could not give, a cycle, a list that cannot grow.
    bool append(kqAttr* attr)
    {
        // Most appends are one attribute with its index cached, neither copied nor a display
        // list, into a half with room: stored here, without the walk's call and frame.
        kqNonRefCountedAttrList* half = getWriteList();
        if (attr && half && !attr->_readOnlyCopy && attr->_cachedAttrIndex >= 0 &&
            half->getCount() < half->getCapacity())
            if (const Core::kqMetaObject* list = kqDisplayListAttr::getClassMetaBase();
                !list || list->_id != attr->_cachedAttrIndex)
                return half->append(attr) == Core::kSuccess;
        return appendWalk(attr);
    }
    // Empties the read half and makes the write half the read half.
    void swap();

private:
    // Every other append: display lists walked, copies made, drops reported.
    bool appendWalk(kqAttr* attr);
    bool appendAt(kqAttr* attr, kqDisplayListAttr** path, int32_t depth);
};

KQ_DECLARE_OBJECT_LIST(kqDoubleBufferAttrListList, kqDoubleBufferAttrList)

class kqDoubleBufferAttrListPool : public kqTObjectPool<kqDoubleBufferAttrList>
{
    KQ_DECLARE_CLASS_OVER(kqDoubleBufferAttrListPool, kqTObjectPool<kqDoubleBufferAttrList>, Core::kqPool)
    kqDoubleBufferAttrListPool() = default;
};

class kqAttrQueue : public Core::kqSingleton
{
    KQ_DECLARE_CLASS(kqAttrQueue, Core::kqSingleton)
public:
    Gfx::kqVisualContext* _visualContext;
    kqDoubleBufferAttrList* _attrList;
    kqDoubleBufferAttrList* _postDrawAttrList;
    kqDoubleBufferAttrListList* _listsToSwap;
    Core::kqSemaphore* _frameStart;
    Core::kqSemaphore* _frameDone;
    int32_t _isThreaded; // read and written only atomically
    kqIntAttrPoolHashTable* _attrPools0;
    kqIntAttrPoolHashTable* _attrPools1;
    int32_t _curBuffer;
    int32_t _renderTimingStat;
    int32_t _submitTimingStat;
    Core::kqObjectList* _deferredObjects[2];
    // A submit's hand-over (atomically): 0 none, 1 a submit waits with its frame, 2 the render
    // thread flipped and started it.
    int32_t _submitWaiting;

    // Game thread. The device reference is counted: set it through here (one reference
    // taken, the old one let go) before setup.
    void setVisualContext(Gfx::kqVisualContext* context);
    kqResult setup();
    void addListToSwap(kqDoubleBufferAttrList* list);
    void removeListToSwap(kqDoubleBufferAttrList* list);
    bool appendAttrList(const kqAttrList* list);
    void deferRelease(Core::kqObject* object);
    void submit();
    void flush();
    void shutdown();

    // Render thread: draws one submitted frame; kFailure when none was waiting.
    kqResult render();
    // true: by the owner before the render thread starts (see the calling order above);
    // false: the render thread's last call.
    void setThreaded(bool threaded);
    bool isThreaded() const;
    // True while a submit waits for the frame before with its own frame, for the render
    // thread's frame end to take.
    bool isSubmitWaiting() const;

    // The pool table of the side the game thread copies into.
    kqIntAttrPoolHashTable* getWritePools() const { return _curBuffer ? _attrPools1 : _attrPools0; }

    void userInstantiate(bool fromFile) override;
    void userRelease() override;

private:
    void swapListsAndPools();
    // The flip of a submitted frame: the lists and pools, the device's dynamic buffers (the
    // device taken unless deviceHeld), the frame-start token.
    void startFrame(bool deviceHeld);
    void rotateDeferredObjects();
    // Render thread, at a frame's end: flips and starts the frame of a waiting submit.
    void takeWaitingFrame(bool deviceHeld);
    void applyList(kqNonRefCountedAttrList* list);
};

} // namespace Vyx::Attrs
