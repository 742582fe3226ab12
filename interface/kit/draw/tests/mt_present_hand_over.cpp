// The kit's presenter changing threads: the main thread presents until it hands over, the
// render thread only after, and no frame runs on both at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "interface/kit/draw/PresentHandOver.h"

using namespace Vyx::Kit;

namespace
{

// The context as the two threads hold it: each frame takes it and lets it go; a take while
// another holds it is counted (vxg would refuse it).
struct FakeContext
{
    std::atomic<int> holder{0}; // 0 none, 1 main, 2 render
    std::atomic<int> refused{0};
    void frame(int who)
    {
        int none = 0;
        if (!holder.compare_exchange_strong(none, who))
        {
            refused.fetch_add(1);
            return;
        }
        std::this_thread::yield();
        holder.store(0);
    }
};

} // namespace

TEST(PresentHandOver, TheMainThreadStopsBeforeTheRenderThreadDraws)
{
    PresentHandOver presenter;
    FakeContext context;
    std::atomic<uint64_t> sequence{0};
    std::atomic<uint64_t> lastMain{0}, firstRender{0};
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> renderTries{0};
    // The render thread tries to draw all along, as its idle present would.
    std::thread render([&] {
        while (!stop.load())
        {
            renderTries.fetch_add(1);
            presenter.presentOnRender([&] {
                const uint64_t at = sequence.fetch_add(1) + 1;
                uint64_t none = 0;
                firstRender.compare_exchange_strong(none, at);
                context.frame(2);
            });
        }
    });
    for (int i = 0; i < 200 || renderTries.load() < 20; ++i)
    {
        EXPECT_TRUE(presenter.presentOnMain([&] {
            lastMain.store(sequence.fetch_add(1) + 1);
            context.frame(1);
        }));
        std::this_thread::yield();
    }
    const uint64_t mainFrames = presenter.mainFrames();
    EXPECT_EQ(presenter.renderFrames(), 0u) << "the render thread drew before the hand-over";
    bool letGoRan = false;
    EXPECT_TRUE(presenter.handOver([&] {
        letGoRan = true;
        EXPECT_FALSE(presenter.handedOver()) << "handed over before the main thread let go";
        EXPECT_TRUE(presenter.mainStopped());
        EXPECT_FALSE(presenter.presentOnMain([] {})) << "the main thread presents during its let-go";
    }));
    EXPECT_TRUE(letGoRan);
    EXPECT_FALSE(presenter.presentOnMain([&] { context.frame(1); })) << "the main thread presents after the hand-over";
    EXPECT_FALSE(presenter.handOver([] { ADD_FAILURE() << "a second hand-over let go again"; }));
    while (presenter.renderFrames() < 50)
        std::this_thread::yield();
    stop.store(true);
    render.join();

    EXPECT_EQ(presenter.mainFrames(), mainFrames) << "the main thread presented after the hand-over";
    EXPECT_GE(mainFrames, 200u);
    EXPECT_EQ(context.refused.load(), 0) << "a frame took the context while the other thread held it";
    EXPECT_GT(firstRender.load(), lastMain.load()) << "a render frame came before the main thread's last";
    EXPECT_GT(renderTries.load(), presenter.renderFrames());
}
