// The render system's hand-off and the 2D layer's drawing. Each section is one concern.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <semaphore>
#include <thread>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/presentation/RenderSystem.h"
#include "platform/gfx/vxg.h"

namespace
{

// ---- the frame hand-off ----------------------------------------------------------------

// One frame of an empty scene: the frame draw on this thread, the frame drawn by the real
// render thread on the surfaceless device (the next frame's hand-off waits for it).
void BM_FrameHandoff(benchmark::State& state)
{
    if (!vxg::displayAvailable())
    {
        state.SkipWithError("no surfaceless EGL display");
        return;
    }
    Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
    Vyx::Gfx::kqGfxRegister();
    Vyx::Attrs::kqAttrsRegister();
    Vyx::Sg::kqSgRegisterMetaObjects();
    Vyx::Game::registerGameClasses();
    {
        auto render = std::make_unique<Vyx::Game::GameRenderSystem>();
        if (!render->initialiseGraphics())
        {
            state.SkipWithError("the render system did not start");
            return;
        }
        for (auto _ : state)
            render->drawFrame();
        render->shutdownGraphics();
        state.counters["drawn"] = double(render->getDrawnFrames());
    }
    Vyx::Game::resetGameServices();
    Vyx::Core::kqCoreUnregister();
}
BENCHMARK(BM_FrameHandoff)->Unit(benchmark::kMicrosecond);

// The floor: two threads handing a turn back and forth through two semaphores.
void BM_FrameHandoff_PingPong(benchmark::State& state)
{
    std::binary_semaphore go{0}, done{0};
    bool run = true;
    std::thread other([&] {
        while (true)
        {
            go.acquire();
            if (!run)
                break;
            done.release();
        }
    });
    for (auto _ : state)
    {
        go.release();
        done.acquire();
    }
    run = false;
    go.release();
    other.join();
}
BENCHMARK(BM_FrameHandoff_PingPong)->Unit(benchmark::kMicrosecond);

// The ping-pong with the frame's four context hand-overs and nothing else: each side makes
// the surfaceless context current and lets it go in its turn (what the hand-off costs before
// any drawing).
struct ContextTurn
{
    vxg::Context* context = nullptr;
    std::binary_semaphore go{0}, done{0};
    std::atomic<bool> run{true};
};

void* contextTurnBody(void* arg)
{
    auto* turn = static_cast<ContextTurn*>(arg);
    while (true)
    {
        turn->go.acquire();
        if (!turn->run.load())
            break;
        vxg::makeCurrent(turn->context);
        vxg::release(turn->context);
        turn->done.release();
    }
    return nullptr;
}

void BM_FrameHandoff_ContextPingPong(benchmark::State& state)
{
    ContextTurn turn;
    vxg::ContextDesc desc;
    if (!vxg::displayAvailable() || vxg::contextCreate(desc, &turn.context) != vxg::kOk)
    {
        state.SkipWithError("no surfaceless EGL context");
        return;
    }
    vxg::Thread other;
    if (vxg::threadStart(&other, &contextTurnBody, &turn, vxg::kMinGlThreadStack) != vxg::kOk)
    {
        vxg::contextDestroy(turn.context);
        state.SkipWithError("no thread");
        return;
    }
    for (auto _ : state)
    {
        turn.go.release();
        turn.done.acquire();
        vxg::makeCurrent(turn.context);
        vxg::release(turn.context);
    }
    turn.run.store(false);
    turn.go.release();
    vxg::threadJoin(&other);
    vxg::makeCurrent(turn.context);
    vxg::contextDestroy(turn.context);
}
BENCHMARK(BM_FrameHandoff_ContextPingPong)->Unit(benchmark::kMicrosecond);

} // namespace
