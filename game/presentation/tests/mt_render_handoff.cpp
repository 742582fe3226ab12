// Frames handed to a real render thread: 2,000 frames on the surfaceless device, with the
// loaders' context bracket taken from the game thread between frames. Runs under
// ThreadSanitizer with only the GL driver stack suppressed.
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/sg/nodes/kqNode.h"
#include "game/presentation/RenderThread.h"
#include "game/presentation/tests/support_render_system.h"
#include "platform/gfx/vxg.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"

using namespace Vyx;
using namespace Vyx::Game;
using Vyx::Game::Test::RenderSystemTest;

namespace
{

class RenderHandoff : public RenderSystemTest
{
};

// The avatar's fade is asked from the main thread while a tutorial unload switches the load
// fade off and on on the game thread.
TEST_F(RenderHandoff, AFadeAskedWhileTheLoadFadeIsSwitched)
{
    GameRenderSystem& r = render();
    std::thread game([&r] {
        for (int i = 0; i < 2000; ++i)
            r.setLoadFadeEnabled(i % 2 != 0);
        r.setLoadFadeEnabled(true);
    });
    for (int i = 0; i < 2000; ++i)
        r.startFadeIn(0, 0);
    game.join();
    EXPECT_TRUE(r.isLoadFadeEnabled());
    r.startFadeIn(5, 10);
    EXPECT_EQ(r.getFadeRemaining(), 15);
}

TEST_F(RenderHandoff, TwoThousandFramesReachTheRenderThreadInOrder)
{
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    ASSERT_TRUE(r.isRenderThreadRunning());
    EXPECT_GE(r.getRenderThreadStack(), size_t(1) << 20) << "the software rasteriser needs 1 MB";
    // A node on the per-frame overlay each frame, a state change in it.
    Sg::kqAttrSet* node = Sg::kqAttrSet::instantiateFromPool(nullptr);
    auto* blend = Attrs::kqBlendStateAttr::instantiateFromPool(nullptr);
    node->appendAttr(blend);
    int64_t lastSeen = 0;
    bool inOrder = true;
    const int32_t hook = r.addSubmitHook([&](int64_t frame) {
        inOrder = inOrder && frame == lastSeen + 1;
        lastSeen = frame;
    });
    constexpr int32_t kFrames = 2000;
    for (int32_t f = 1; f <= kFrames; ++f)
    {
        blend->_enabled = f % 2 == 0;
        ASSERT_TRUE(r.addToLayer(node, kLayerOverlay));
        r.drawFrame();
        if (f % 250 == 0)
        {
            // A loader between frames: the queue is finished, the context is this thread's.
            ASSERT_TRUE(r.acquireContext()) << f;
            EXPECT_NE(vxg::currentContext(), nullptr);
            ASSERT_TRUE(r.releaseContext()) << f;
        }
    }
    r.removeSubmitHook(hook);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(r.getSubmittedFrames(), kFrames);
    r.shutdownGraphics();
    // Every frame but one still pending at the stop was drawn by the thread's loop.
    EXPECT_GE(r.getDrawnFrames(), kFrames - 1);
    EXPECT_LE(r.getDrawnFrames(), kFrames);
    EXPECT_FALSE(r.isRenderThreadRunning());
    EXPECT_FALSE(reported("dropped"));
    EXPECT_FALSE(reported("could not be made current"));
    blend->release();
    node->release();
}

// Between frames the render thread keeps the context (parked); the game thread's bracket has it
// let go and takes it, and the render thread's next frame takes it back.
TEST_F(RenderHandoff, TheRenderThreadKeepsTheContextBetweenFramesAndLetsItGoWhenAsked)
{
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    ASSERT_TRUE(r.isRenderThreadRunning());
    auto* context = static_cast<vxg::Context*>(r.getVisualContext()->getNativeDeviceHandle());
    ASSERT_NE(context, nullptr);
    auto drawn = [&]()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (r.getDrawnFrames() < r.getSubmittedFrames() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        return r.getDrawnFrames() == r.getSubmittedFrames();
    };
    // Frames nobody else asks for the context in hand it over not at all.
    r.drawFrame();
    ASSERT_TRUE(drawn());
    const uint64_t takes = vxg::takeCount(context);
    for (int32_t f = 0; f < 100; ++f)
        r.drawFrame();
    ASSERT_TRUE(drawn());
    EXPECT_EQ(vxg::takeCount(context), takes) << "no eglMakeCurrent in 100 frames";
    for (int32_t round = 0; round < 50; ++round)
    {
        const uint64_t before = vxg::takeCount(context);
        r.drawFrame();
        r.drawFrame();
        ASSERT_TRUE(drawn()) << round;
        // Once to the game thread's bracket before (round > 0), once back to the render thread.
        EXPECT_EQ(vxg::takeCount(context) - before, round > 0 ? 1u : 0u) << round;
        EXPECT_TRUE(vxg::isParked(context)) << round;
        EXPECT_EQ(vxg::currentContext(), nullptr) << round;
        ASSERT_TRUE(r.acquireContext()) << round;
        EXPECT_EQ(vxg::currentContext(), context) << round;
        EXPECT_FALSE(vxg::isParked(context)) << round;
        ASSERT_TRUE(r.releaseContext()) << round;
        EXPECT_FALSE(vxg::isHeld(context)) << round;
    }
    r.drawFrame();
    ASSERT_TRUE(drawn());
    EXPECT_TRUE(vxg::isParked(context)) << "taken back by the render thread's next frame";
    r.shutdownGraphics();
    EXPECT_EQ(r.getDrawnFrames(), r.getSubmittedFrames());
    EXPECT_FALSE(reported("dropped"));
    EXPECT_FALSE(reported("another thread"));
    EXPECT_FALSE(reported("could not be made current"));
}

// A slow render thread: the game thread waits for frame-done at each submit, so no frame is
// lost or drawn twice, and a loader's bracket between frames waits for the one in flight.
std::atomic<int32_t> gSlowDraws{0};
void slowDraw(Gfx::kqVisualContext*, void*)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    gSlowDraws.fetch_add(1);
}

TEST_F(RenderHandoff, ASlowRenderThreadDrawsEachFrameOnce)
{
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    gSlowDraws = 0;
    auto* slow = Attrs::kqCallbackAttr::instantiateFromPool(nullptr);
    slow->_callbackFunction = reinterpret_cast<void*>(&slowDraw);
    slow->_userData = nullptr;
    const int32_t hook = r.addBeforeSubmitHook([&](GameRenderSystem& s) { s.appendToRenderQueue(slow); });
    constexpr int32_t kFrames = 60;
    for (int32_t f = 1; f <= kFrames; ++f)
    {
        r.drawFrame();
        if (f % 10 == 0)
        {
            const int64_t before = r.getDrawnFrames();
            ASSERT_TRUE(r.acquireContext()) << f;
            // The frame just submitted was drawn before the context came here.
            EXPECT_EQ(gSlowDraws.load(), f) << "drawn " << before;
            ASSERT_TRUE(r.releaseContext()) << f;
        }
    }
    r.removeFrameHook(hook);
    r.shutdownGraphics();
    EXPECT_GE(gSlowDraws.load(), kFrames - 1);
    EXPECT_LE(gSlowDraws.load(), kFrames);
    EXPECT_EQ(r.getDrawnFrames(), gSlowDraws.load());
    slow->release();
}

// Idle frames before the game's first: the context nobody holds is taken by the render thread
// (parked), so the idle present runs, and the game thread's bracket still gets it every time.
std::atomic<int32_t> gIdlePresents{0};
void countIdle(vxg::Context*, void*) { gIdlePresents.fetch_add(1); }

TEST_F(RenderHandoff, IdleFramesComeBeforeTheFirstFrameAndTheBracketStillGetsTheContext)
{
    // Set before the thread starts, as the shell sets it.
    gIdlePresents.store(0);
    RenderThread::setIdlePresent(&countIdle, nullptr, 1);
    struct Unset
    {
        ~Unset() { RenderThread::setIdlePresent(nullptr, nullptr, 0); }
    } unset;
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    ASSERT_TRUE(r.isRenderThreadRunning());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gIdlePresents.load() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_GT(gIdlePresents.load(), 0) << "no idle frame without a game frame";
    EXPECT_EQ(r.getSubmittedFrames(), 0);
    for (int32_t round = 0; round < 1000; ++round)
    {
        ASSERT_TRUE(r.acquireContext()) << round;
        ASSERT_TRUE(r.releaseContext()) << round;
        // Between brackets the idle turn takes the context again, or has not yet.
        if (round % 4 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(round % 3 * 700));
    }
    // After the brackets the idle frames go on.
    const int32_t before = gIdlePresents.load();
    const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gIdlePresents.load() == before && std::chrono::steady_clock::now() < later)
        std::this_thread::yield();
    EXPECT_GT(gIdlePresents.load(), before) << "the idle frames stopped after a bracket";
    r.shutdownGraphics();
    EXPECT_FALSE(reported("another thread"));
    EXPECT_FALSE(reported("could not be made current"));
}

// The post-effect constants are read by the render thread as it draws: the plug-in writes them
// only while it is idle, never over the frame in flight.
std::atomic<bool> gDrawing{false};
void slowFrame(Gfx::kqVisualContext*, void*)
{
    gDrawing = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    gDrawing = false;
}

struct ConstantsProbe : RenderPlugin
{
    int32_t writes = 0, duringDraw = 0;
    void updateFrame(GameRenderSystem&) override
    {
        ++writes;
        duringDraw += gDrawing.load() ? 1 : 0;
    }
};

TEST_F(RenderHandoff, ThePostEffectConstantsAreWrittenWhileTheRenderThreadIsIdle)
{
    if (!::vxg::displayAvailable())
        GTEST_SKIP() << "no surfaceless EGL display here";
    ConstantsProbe probe;
    GameRenderSystem& r = render();
    r.setPlugin(&probe);
    ASSERT_TRUE(r.initialiseGraphics());
    auto* slow = Attrs::kqCallbackAttr::instantiateFromPool(nullptr);
    slow->_callbackFunction = reinterpret_cast<void*>(&slowFrame);
    slow->_userData = nullptr;
    const int32_t hook = r.addBeforeSubmitHook([&](GameRenderSystem& s) { s.appendToRenderQueue(slow); });
    for (int32_t f = 0; f < 20; ++f)
    {
        r.drawFrame();
        // The next frame starts while the render thread is inside this one.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    r.setSceneHidden(true);
    r.drawFrame(); // hidden: no constants
    r.removeFrameHook(hook);
    r.shutdownGraphics();
    dropRender(); // before its plug-in goes
    EXPECT_EQ(probe.writes, 20);
    EXPECT_EQ(probe.duringDraw, 0);
    slow->release();
}

} // namespace
