// The hand-off queue with a real render thread: many frames with copies and deferred
// releases, a submit racing the thread's start, a waiting submit's frame started by the frame
// before, and a stop while a submit waits.
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>

#include "engine/attrs/core/tests/support_attr_test.h"
#include "engine/attrs/core/tests/support_render_loop.h"
#include "engine/core/system/kqSemaphore.h"

using namespace Vyx;
using namespace Vyx::Attrs;
using namespace Vyx::Attrs::Test;
using namespace std::chrono_literals;

namespace
{

class AttrQueueThreads : public AttrTest
{
protected:
    void SetUp() override
    {
        AttrTest::SetUp();
        _queue = kqAttrQueue::instantiateFromPool(nullptr);
        ASSERT_EQ(_queue->setup(), Core::kSuccess);
    }
    void TearDown() override
    {
        _queue->flush();
        _queue->shutdown();
        _queue->release();
        for (kqTraceAttr* a : _held)
            a->release();
        AttrTest::TearDown();
    }
    kqTraceAttr* held(int32_t value)
    {
        std::lock_guard<std::mutex> guard(_heldLock);
        _held.push_back(trace(value));
        return _held.back();
    }
    std::mutex _heldLock;
    std::vector<kqTraceAttr*> _held;
    // Waits at most 1 s for a call made on another thread; a hang ends the program, since
    // the blocked thread cannot be joined.
    static void expectDone(std::future<void>& done, const char* what)
    {
        if (done.wait_for(1s) != std::future_status::ready)
        {
            ADD_FAILURE() << what << " did not return within 1 s";
            std::_Exit(1);
        }
        done.get();
    }
    kqAttrQueue* _queue = nullptr;
};

TEST_F(AttrQueueThreads, TenThousandFramesWithCopiesAndDeferredReleases)
{
    constexpr int32_t kFrames = 10000;
    constexpr int32_t kCopies = 3;
    kqTraceAttr* copied = trace(0, true);
    kqTraceAttr* shared = trace(-1);
    RenderLoop loop(_queue);
    loop.start();
    for (int32_t f = 1; f <= kFrames; ++f)
    {
        // The game changes the flagged attribute while the render thread draws the copies of
        // the frame before: each frame's copies keep that frame's number.
        copied->_value = f;
        for (int32_t c = 0; c < kCopies; ++c)
            _queue->_attrList->append(copied);
        _queue->_attrList->append(shared);
        kqTraceAttr* dropped = trace(f);
        _queue->deferRelease(dropped);
        dropped->release();
        _queue->submit();
        loop.wake();
    }
    loop.stop();
    const std::vector<int32_t>& t = kqTraceAttr::trace();
    ASSERT_EQ(t.size(), size_t(kFrames) * (kCopies + 1));
    for (int32_t f = 1; f <= kFrames; ++f)
    {
        const size_t at = size_t(f - 1) * (kCopies + 1);
        for (int32_t c = 0; c < kCopies; ++c)
            ASSERT_EQ(t[at + size_t(c)], f) << "frame " << f;
        ASSERT_EQ(t[at + kCopies], -1);
    }
    _queue->flush();
    // Left: the two attributes and the pools' elements; every deferred one was released.
    int32_t pooled = 0;
    for (kqIntAttrPoolHashTable* side : {_queue->_attrPools0, _queue->_attrPools1})
        if (kqAttrPool* pool = side->findPool(kqTraceAttr::getClassMetaSafe()->_id))
            pooled += int32_t(pool->getCapacity());
    EXPECT_EQ(kqTraceAttr::getClassMetaSafe()->getInstanceCount(false), 2 + pooled);
    copied->release();
    shared->release();
}

TEST_F(AttrQueueThreads, SecondSubmitWaitsForTheFirstFrame)
{
    RenderLoop loop(_queue);
    loop.start();
    _queue->_attrList->append(held(1));
    _queue->submit(); // does not block: the render thread is idle
    std::promise<void> p;
    std::future<void> done = p.get_future();
    std::thread game([&] {
        _queue->_attrList->append(held(2));
        _queue->submit();
        p.set_value();
    });
    EXPECT_EQ(done.wait_for(50ms), std::future_status::timeout) << "frame 1 is not drawn yet";
    loop.wake();
    expectDone(done, "the second submit");
    game.join();
    loop.wake();
    loop.stop(); // the last frame is drawn by the wake or by the thread's leaving
    EXPECT_EQ(kqTraceAttr::trace(), (std::vector<int32_t>{1, 2}));
}

TEST_F(AttrQueueThreads, FrameSubmittedBeforeThreadingBelongsToTheRenderThread)
{
    // Submitted while unthreaded: when threading begins, that frame is still to be drawn, so
    // the next submit must wait for it instead of emptying the half being read.
    _queue->_attrList->append(held(1));
    _queue->submit();
    _queue->setThreaded(true);
    EXPECT_EQ(_queue->_frameDone->getCount(), 0);
    std::promise<void> p;
    std::future<void> done = p.get_future();
    std::thread game([&] {
        _queue->_attrList->append(held(2));
        _queue->submit();
        p.set_value();
    });
    EXPECT_EQ(done.wait_for(50ms), std::future_status::timeout);
    RenderLoop loop(_queue);
    loop.start(); // setThreaded(true) again: nothing changes
    loop.wake();
    expectDone(done, "the submit after the pending frame");
    game.join();
    loop.wake();
    loop.stop();
    EXPECT_EQ(kqTraceAttr::trace(), (std::vector<int32_t>{1, 2}));
}

TEST_F(AttrQueueThreads, SubmitsRacingTheThreadsStartDrawEveryFrameWhole)
{
    constexpr int32_t kFrames = 200;
    kqTraceAttr* copied = trace(0, true);
    for (int32_t run = 0; run < 5; ++run)
    {
        kqTraceAttr::trace().clear();
        RenderLoop loop(_queue);
        loop.start();
        for (int32_t f = 1; f <= kFrames; ++f)
        {
            copied->_value = f;
            _queue->_attrList->append(copied);
            _queue->_attrList->append(copied);
            _queue->submit();
            loop.wake();
        }
        loop.stop();
        const std::vector<int32_t>& t = kqTraceAttr::trace();
        ASSERT_EQ(t.size(), size_t(kFrames) * 2);
        for (size_t i = 0; i < t.size(); ++i)
            ASSERT_EQ(t[i], int32_t(i / 2) + 1);
    }
    copied->release();
}

// The frame's end starts a waiting submit's frame: the render thread draws it on the wake-up
// of the frame before, without the game thread's flip and wake-up between them.
TEST_F(AttrQueueThreads, AWaitingSubmitsFrameIsStartedByTheFrameBeforeItsEnd)
{
    RenderLoop loop(_queue);
    loop.start();
    _queue->_attrList->append(held(1));
    _queue->submit(); // the render thread owes frame 1 and is not woken yet
    std::promise<void> p;
    std::future<void> done = p.get_future();
    std::thread game([&] {
        _queue->_attrList->append(held(2));
        _queue->submit(); // waits for frame 1 with frame 2
        p.set_value();
    });
    for (int i = 0; i < 1000 && !_queue->isSubmitWaiting(); ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(_queue->isSubmitWaiting());
    loop.wake(); // the one wake-up
    expectDone(done, "the waiting submit");
    game.join();
    EXPECT_FALSE(_queue->isSubmitWaiting());
    for (int i = 0; i < 1000 && loop.frames() < 2; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(loop.frames(), 2) << "frame 2 is drawn without a wake-up of its own";
    loop.stop();
    EXPECT_EQ(kqTraceAttr::trace(), (std::vector<int32_t>{1, 2}));
}

TEST_F(AttrQueueThreads, StopDuringAWaitingSubmitEndsWithinASecond)
{
    RenderLoop loop(_queue);
    loop.start();
    _queue->_attrList->append(held(1));
    _queue->submit(); // the render thread is never woken for it
    std::promise<void> p;
    std::future<void> done = p.get_future();
    std::thread game([&] {
        _queue->submit(); // waits for frame 1
        p.set_value();
    });
    EXPECT_EQ(done.wait_for(50ms), std::future_status::timeout);
    const auto start = std::chrono::steady_clock::now();
    loop.stop(); // the thread draws the pending frame and hands the token back as it leaves
    expectDone(done, "the waiting submit");
    game.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(kqTraceAttr::trace(), (std::vector<int32_t>{1}));
    EXPECT_FALSE(_queue->isThreaded());
    // Unthreaded now: the owner draws the frame the last submit handed over itself.
    EXPECT_EQ(_queue->render(), Core::kSuccess);
}

TEST_F(AttrQueueThreads, FlushRightAfterSubmitWaitsForTheFrame)
{
    RenderLoop loop(_queue);
    loop.start();
    kqTraceAttr* copied = trace(7, true);
    _queue->_attrList->append(copied);
    _queue->submit();
    const int32_t curList = _queue->_attrList->_curList, curBuffer = _queue->_curBuffer;
    loop.wake();
    _queue->flush(); // returns once frame 1 is drawn
    EXPECT_EQ(kqTraceAttr::trace(), (std::vector<int32_t>{7}));
    EXPECT_EQ(_queue->_attrList->getReadList()->size(), 0);
    EXPECT_EQ(_queue->_attrList->getWriteList()->size(), 0);
    EXPECT_EQ(_queue->_attrList->_curList, curList);
    EXPECT_EQ(_queue->_curBuffer, curBuffer);
    _queue->submit(); // the token is still there: no wait
    loop.wake();
    loop.stop();
    copied->release();
}

TEST_F(AttrQueueThreads, StopDuringAWaitingFlushEndsWithinASecond)
{
    RenderLoop loop(_queue);
    loop.start();
    _queue->_attrList->append(held(1));
    _queue->submit();
    std::promise<void> p;
    std::future<void> done = p.get_future();
    std::thread game([&] {
        _queue->flush();
        p.set_value();
    });
    EXPECT_EQ(done.wait_for(50ms), std::future_status::timeout);
    loop.stop();
    expectDone(done, "the waiting flush");
    game.join();
}

} // namespace
