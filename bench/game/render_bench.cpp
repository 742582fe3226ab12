// The render system's hand-off and the 2D layer's drawing. Each section is one concern.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/presentation/RenderSystem.h"
#include "game/ui2d/FontHud.h"
#include "game/ui2d/Printer.h"
#include "game/ui2d/TextureFont.h"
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

// ---- the printer ------------------------------------------------------------------------

const char kParagraph[] =
    "THE CROWD ROARS AS THE LAST CHORD RINGS OUT! YOUR STREAK CLIMBS PAST FIFTY NOTES, THE MULTIPLIER "
    "GLOWS AND STAR POWER IS READY ? TAP THE BUTTON AND HOLD THE NEXT SUSTAIN TO KEEP IT GOING. 100%";

// A paragraph laid out in a 200-pixel column: line breaks, placement and every glyph's quad
// into the font's half (handed over each round, as the frame's flush does).
void BM_PrinterWrapParagraph(benchmark::State& state)
{
    const std::vector<uint8_t> data = Vyx::Game::buildHudFontData(), palette = Vyx::Game::buildHudFontPalette();
    Vyx::Game::TextureFont font(data.data(), data.size(), palette.data());
    for (auto _ : state)
    {
        Vyx::Game::Printer p;
        p.setRect({10, 10, 200, 400});
        p.setFont(&font);
        p.print(kParagraph);
        benchmark::DoNotOptimize(font.fillCount());
        Vyx::Game::TextureFont::flushAll();
    }
    font.releasePrintedUse();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizeof kParagraph - 1));
}
BENCHMARK(BM_PrinterWrapParagraph);

// The floor: the same paragraph through the printer with a font that only advances the
// cursor (the plain font draws nothing): the same line breaks, no glyph quads.
void BM_PrinterAdvanceSum(benchmark::State& state)
{
    const std::vector<uint8_t> data = Vyx::Game::buildHudFontData(), palette = Vyx::Game::buildHudFontPalette();
    Vyx::Game::Font font(data.data(), data.size(), palette.data());
    for (auto _ : state)
    {
        Vyx::Game::Printer p;
        p.setRect({10, 10, 200, 400});
        p.setFont(&font);
        p.print(kParagraph);
        benchmark::DoNotOptimize(p.cursor());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizeof kParagraph - 1));
}
BENCHMARK(BM_PrinterAdvanceSum);

} // namespace

