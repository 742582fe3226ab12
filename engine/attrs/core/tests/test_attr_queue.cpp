// The hand-off queue on one thread (no render thread, no device): flattening, copies,
// flips, deferred releases and flush, and the refusals of what files and full pools bring.
#include "engine/attrs/core/tests/support_attr_test.h"

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqSemaphore.h"

using namespace Vyx;
using namespace Vyx::Attrs;
using namespace Vyx::Attrs::Test;

namespace
{

// Holds a queue that is not threaded, together with the attributes made for it. Unflagged
// attributes are queued by pointer, so the fixture keeps them alive until the queue is gone.
class AttrQueue : public AttrTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it registers the classes that the queue is instantiated
        // from.
        AttrTest::SetUp();
        _queue = kqAttrQueue::instantiateFromPool(nullptr);
        ASSERT_NE(_queue, nullptr);
        ASSERT_EQ(_queue->setup(), Core::kSuccess);
    }
    void TearDown() override
    {
        // The queue is emptied, shut down and released before the attributes in _made, since its
        // lists hold them without a reference. The base goes last because it unregisters the core.
        _queue->flush();
        _queue->shutdown();
        _queue->release();
        for (kqAttr* a : _made)
            a->release();
        AttrTest::TearDown();
    }
    // The fixture owns what this returns and releases it in TearDown(). A test that calls trace()
    // directly has to release the attribute itself.
    kqTraceAttr* made(int32_t value, bool copy = false)
    {
        kqTraceAttr* a = trace(value, copy);
        _made.push_back(a);
        return a;
    }
    kqDisplayListAttr* list()
    {
        kqDisplayListAttr* d = kqDisplayListAttr::instantiateFromPool(nullptr);
        _made.push_back(d);
        return d;
    }
    // submit then render on this thread; the trace of what was applied.
    std::vector<int32_t> frame()
    {
        // Cleared first, so the result holds this frame's values alone. The returned vector is a
        // copy and does not change with later applies.
        kqTraceAttr::trace().clear();
        _queue->submit();
        EXPECT_EQ(_queue->render(), Core::kSuccess);
        return kqTraceAttr::trace();
    }
    kqAttrQueue* _queue = nullptr;
    std::vector<kqAttr*> _made;
};

TEST_F(AttrQueue, NewQueueOwnsItsParts)
{
    EXPECT_NE(_queue->_attrList, nullptr);
    EXPECT_NE(_queue->_postDrawAttrList, nullptr);
    EXPECT_NE(_queue->_listsToSwap, nullptr);
    EXPECT_NE(_queue->_frameStart, nullptr);
    EXPECT_NE(_queue->_frameDone, nullptr);
    EXPECT_NE(_queue->_attrPools0, nullptr);
    EXPECT_NE(_queue->_attrPools1, nullptr);
    EXPECT_NE(_queue->_deferredObjects[0], nullptr);
    EXPECT_NE(_queue->_deferredObjects[1], nullptr);
    EXPECT_NE(_queue->_deferredObjects[0], _queue->_deferredObjects[1]);
    EXPECT_EQ(_queue->_isThreaded, 0);
    // A new queue already has two lists to flip; the test that adds and removes a list comes back
    // to this same number.
    EXPECT_EQ(_queue->_listsToSwap->size(), 2);
    EXPECT_EQ(_queue->_attrPools0->getCapacity(), 16u);
    EXPECT_EQ(Core::kqTSingleton<kqAttrQueue>::getInstanceIfCreated(), _queue);
}

// Appending takes nested lists apart at once: outer holds 1, inner and 4, inner holds 2 and 3, so
// four plain attributes are queued.
TEST_F(AttrQueue, DisplayListsAreFlattenedInOrder)
{
    kqDisplayListAttr* outer = list();
    kqDisplayListAttr* inner = list();
    inner->append(made(2));
    inner->append(made(3));
    outer->append(made(1));
    outer->append(inner);
    outer->append(made(4));
    EXPECT_TRUE(_queue->_attrList->append(outer));
    kqNonRefCountedAttrList* half = _queue->_attrList->getWriteList();
    ASSERT_EQ(half->size(), 4);
    for (kqAttr* a : *half)
        EXPECT_NE(a->getMeta(), kqDisplayListAttr::getClassMetaSafe()) << "no display list is queued";
    EXPECT_EQ(frame(), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(AttrQueue, DisplayListHoldingItselfIsRefusedAtTheRepeat)
{
    kqDisplayListAttr* a = list();
    kqDisplayListAttr* b = list();
    a->append(made(1));
    a->append(b);
    b->append(made(2));
    b->append(a); // a cycle, as a file may bring
    a->append(made(3));
    // The result is false although the rest is queued: 1, then 2 from b, then the repeat of a is
    // skipped, then 3. A caller must not read false as nothing queued.
    EXPECT_FALSE(_queue->_attrList->append(a));
    EXPECT_TRUE(reported("holding itself"));
    EXPECT_EQ(frame(), (std::vector<int32_t>{1, 2, 3}));
    // Applied directly, it stops at the repeat as well.
    kqTraceAttr::trace().clear();
    a->apply(nullptr);
    EXPECT_EQ(kqTraceAttr::trace(), (std::vector<int32_t>{1, 2, 3}));
}

// A list counts as a repeat only while it is still being walked. A check that remembered every
// list it had visited would queue 5 once instead of twice.
TEST_F(AttrQueue, TheSameListTwiceIsNoCycle)
{
    kqDisplayListAttr* outer = list();
    kqDisplayListAttr* inner = list();
    inner->append(made(5));
    outer->append(inner);
    outer->append(inner);
    EXPECT_TRUE(_queue->_attrList->append(outer));
    EXPECT_EQ(frame(), (std::vector<int32_t>{5, 5}));
}

// Compares the two ways into the queue: flagged attributes go in as a fresh copy per append, plain
// ones as the caller's own pointer.
TEST_F(AttrQueue, FlaggedAttributesAreCopiedOncePerAppend)
{
    kqTraceAttr* flagged = made(10, true);
    kqTraceAttr* plain = made(20);
    _queue->_attrList->append(flagged);
    _queue->_attrList->append(flagged);
    _queue->_attrList->append(plain);
    kqNonRefCountedAttrList* half = _queue->_attrList->getWriteList();
    ASSERT_EQ(half->size(), 3);
    EXPECT_NE((*half)[0], flagged);
    EXPECT_NE((*half)[0], (*half)[1]) << "two independent copies";
    EXPECT_EQ((*half)[2], plain);
    // The copies come from the class's pool on side 0, the side in use before the first submit.
    kqAttrPool* pool = _queue->_attrPools0->findPool(kqTraceAttr::getClassMetaSafe()->_id);
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(pool->contains((*half)[0]) && pool->contains((*half)[1]));
    flagged->_value = 11; // changed after it was appended: the copies keep 10
    plain->_value = 21;   // queued by pointer: the render thread sees 21
    EXPECT_EQ(frame(), (std::vector<int32_t>{10, 10, 21}));
}

TEST_F(AttrQueue, FullFixedPoolGrowsWhenAppending)
{
    kqTraceAttr* flagged = made(1, true);
    // The first append makes the copy that creates the class's pool, which does not exist before
    // and has to be there to be marked fixed.
    _queue->_attrList->append(flagged);
    kqAttrPool* pool = _queue->_attrPools0->findPool(kqTraceAttr::getClassMetaSafe()->_id);
    ASSERT_NE(pool, nullptr);
    pool->_fixed = true;
    // Read before the loop, because growing the pool may change it.
    const uint32_t capacity = pool->getCapacity();
    for (uint32_t i = 0; i < capacity + 3; ++i)
        EXPECT_TRUE(_queue->_attrList->append(flagged)) << i;
    // One copy from before the loop plus capacity + 3 from within it: with a capacity of 8, 11
    // more make 12.
    EXPECT_EQ(_queue->_attrList->getWriteList()->size(), int32_t(capacity + 4));
    for (kqAttr* a : *_queue->_attrList->getWriteList())
        EXPECT_NE(a, nullptr);
}

// A render succeeds only for a submitted frame that was not drawn yet, so the same frame cannot be
// applied twice.
TEST_F(AttrQueue, RenderDrawsASubmittedFrameOnce)
{
    EXPECT_EQ(_queue->render(), Core::kFailure) << "nothing submitted";
    _queue->_attrList->append(made(1));
    EXPECT_EQ(frame(), (std::vector<int32_t>{1}));
    kqTraceAttr::trace().clear();
    EXPECT_EQ(_queue->render(), Core::kFailure);
    EXPECT_TRUE(kqTraceAttr::trace().empty());
}

// A list added from outside flips at submit together with the queue's own two, but the queue does
// not draw it.
TEST_F(AttrQueue, PostDrawListAndAddedListsFlipWithTheFrame)
{
    kqDoubleBufferAttrList* extra = kqDoubleBufferAttrList::instantiateFromPool(nullptr);
    _queue->addListToSwap(extra);
    EXPECT_EQ(extra->_attrQueue, _queue);
    _queue->_attrList->append(made(1));
    _queue->_postDrawAttrList->append(made(2));
    extra->append(made(3));
    // The 3 in extra is missing on purpose: render applies the main list and then the post-draw
    // list, and reading an added list is left to its owner.
    EXPECT_EQ(frame(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(extra->_curList, 1);
    EXPECT_EQ(extra->getReadList()->size(), 1);
    EXPECT_EQ(extra->getWriteList()->size(), 0);
    // Nothing was appended, yet the frame is submitted and rendered as usual, and the list flips
    // back from 1 to 0.
    frame();
    EXPECT_EQ(extra->_curList, 0);
    EXPECT_EQ(extra->getReadList()->size(), 0) << "the consumed half was emptied";
    // Taken out before it is released, so the queue does not flip a list its owner has let go.
    _queue->removeListToSwap(extra);
    EXPECT_EQ(_queue->_listsToSwap->size(), 2);
    extra->release();
}

TEST_F(AttrQueue, CopiesReturnToTheirPoolOneFrameLater)
{
    kqTraceAttr* flagged = made(1, true);
    _queue->_attrList->append(flagged);
    kqAttrPool* side0 = _queue->_attrPools0->findPool(kqTraceAttr::getClassMetaSafe()->_id);
    ASSERT_NE(side0, nullptr);
    EXPECT_EQ(side0->getAllocatedCount(), 1u);
    _queue->submit(); // frame 1 submitted; the next copies go to side 1
    EXPECT_EQ(_queue->_curBuffer, 1);
    EXPECT_EQ(side0->getAllocatedCount(), 1u) << "still read by the render thread";
    _queue->render();
    // This copy is taken from side 1, so it does not count in side0, which is swept by the next
    // submit.
    _queue->_attrList->append(flagged);
    _queue->submit(); // frame 2: side 0 is swept
    EXPECT_EQ(side0->getAllocatedCount(), 0u);
    _queue->render();
}

TEST_F(AttrQueue, DeferredObjectsLiveUntilTheSecondSubmit)
{
    kqTraceAttr* held = trace(1);
    // The count goes 1, 2 here, 3 with the queue's reference and back to 2 on release: one for the
    // test and one for the queue.
    held->addRef();
    _queue->deferRelease(held);
    held->release(); // the queue's reference is the other one
    EXPECT_EQ(held->getRefCount(), 2u);
    _queue->submit();
    _queue->render();
    EXPECT_EQ(held->getRefCount(), 2u);
    _queue->submit();
    _queue->render();
    EXPECT_EQ(held->getRefCount(), 1u);
    held->release();
}

// Fills both halves and both pool sides before the flush, so that a flush clearing just the
// current side would be noticed.
TEST_F(AttrQueue, FlushEmptiesEverythingAndKeepsTheSides)
{
    kqTraceAttr* held = trace(1);
    _queue->deferRelease(held);
    // This copy comes from side 0 and is submitted but never rendered; the one appended after the
    // submit comes from side 1 and is still waiting to be submitted.
    _queue->_attrList->append(made(1, true));
    _queue->submit();
    _queue->_attrList->append(made(2, true));
    const int32_t curList = _queue->_attrList->_curList, curBuffer = _queue->_curBuffer;
    EXPECT_EQ(held->getRefCount(), 2u);
    _queue->flush();
    EXPECT_EQ(held->getRefCount(), 1u);
    EXPECT_EQ(_queue->_attrList->_curList, curList);
    EXPECT_EQ(_queue->_curBuffer, curBuffer);
    EXPECT_EQ(_queue->_attrList->getReadList()->size(), 0);
    EXPECT_EQ(_queue->_attrList->getWriteList()->size(), 0);
    for (kqIntAttrPoolHashTable* side : {_queue->_attrPools0, _queue->_attrPools1})
    {
        // A side without a pool for this class has nothing to return, so a missing pool passes.
        if (kqAttrPool* pool = side->findPool(kqTraceAttr::getClassMetaSafe()->_id))
        {
            EXPECT_EQ(pool->getAllocatedCount(), 0u);
        }
    }
    held->release();
}

TEST_F(AttrQueue, AFrameDiscardedByFlushIsNeitherDrawnLaterNorDrawsTheNextTwice)
{
    _queue->_attrList->append(made(1));
    _queue->submit(); // never rendered: flush discards it
    _queue->flush();
    _queue->_attrList->append(made(2));
    EXPECT_EQ(frame(), (std::vector<int32_t>{2}));
    kqTraceAttr::trace().clear();
    // A token left by the discarded submit would add to that of the second one, and this render
    // would then succeed although no new frame was submitted.
    EXPECT_EQ(_queue->render(), Core::kFailure) << "the discarded frame's token was left behind";
    EXPECT_TRUE(kqTraceAttr::trace().empty());
}

TEST_F(AttrQueue, SetThreadedTwiceActivatesOnceAndFalseWithoutThreadDoesNothing)
{
    // The queue was never threaded, so this must change nothing and must not wait for a thread.
    _queue->setThreaded(false);
    EXPECT_FALSE(_queue->isThreaded());
    _queue->setThreaded(true);
    EXPECT_TRUE(_queue->isThreaded());
    // The one token lets the first submit go ahead before any frame has been finished. A second
    // one would let the owner run a frame too far ahead.
    EXPECT_EQ(_queue->_frameDone->getCount(), 1);
    _queue->setThreaded(true);
    EXPECT_EQ(_queue->_frameDone->getCount(), 1) << "one token, not two";
    _queue->setThreaded(false);
    EXPECT_FALSE(_queue->isThreaded());
}

TEST_F(AttrQueue, ShutdownDropsTheQueuesParts)
{
    // TearDown() flushes and shuts down the same queue again, so both calls have to cope with
    // parts that are already gone.
    _queue->shutdown();
    EXPECT_EQ(_queue->_attrList, nullptr);
    EXPECT_EQ(_queue->_frameDone, nullptr);
    // With its lists and semaphores gone, a submit has to return without touching them, and the
    // render after it reports failure.
    _queue->submit();
    EXPECT_EQ(_queue->render(), Core::kFailure);
}

TEST_F(AttrQueue, ListDoesNotKeepItsQueueAlive)
{
    kqAttrQueue* other = kqAttrQueue::instantiateFromPool(nullptr);
    kqDoubleBufferAttrList* l = kqDoubleBufferAttrList::instantiateFromPool(nullptr);
    other->addListToSwap(l);
    const uint32_t before = other->getRefCount();
    // Taking and dropping a reference on the list must leave the queue's count alone, as the
    // list's _attrQueue is not counted.
    l->addRef();
    l->release();
    EXPECT_EQ(other->getRefCount(), before);
    // The list leaves the queue before either is released, so neither is left pointing at the
    // other.
    other->removeListToSwap(l);
    l->release();
    other->shutdown();
    other->release();
}

} // namespace
