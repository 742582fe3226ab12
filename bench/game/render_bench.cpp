// The render system's hand-off and the 2D layer's drawing. Each section is one concern.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <semaphore>
#include <string>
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
#include "engine/gfx/image/kqImage2.h"
#include "game/ui2d/Sprite.h"
#include "game/ui2d/SpriteData.h"
#include "game/ui2d/SpriteRenderer.h"
#include "platform/gfx/vxg.h"

namespace
{

// ---- the frame hand-off ----------------------------------------------------------------

// One frame of an empty scene: the frame draw on this thread, the frame drawn by the real
// render thread on the surfaceless device (the next frame's hand-off waits for it). Empty means
// nothing to draw, the venue layer's scene clear too: every layer's clear reaches its
// destination, and a window clear would time the software rasteriser, not the hand-off.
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
        render->removeLayerAttrsOfType(Vyx::Game::kLayerVenue, "kqClearAttr");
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

[[gnu::always_inline]] inline int advanceSum(const Vyx::Game::Font& font)
{
    int sum = 0;
    for (const char* c = kParagraph; *c; ++c)
        sum += font.advance(uint8_t(*c));
    return sum;
}

// The floor: only the sum of the paragraph's advances (no breaks, no placement, no quads).
// Its loop is five instructions; where it crossed a 64-byte line it ran 127 ns instead of 77,
// moved by edits elsewhere in the program: the function starts on a line of its own.
__attribute__((aligned(64))) void BM_PrinterAdvanceSum(benchmark::State& state)
{
    const std::vector<uint8_t> data = Vyx::Game::buildHudFontData(), palette = Vyx::Game::buildHudFontPalette();
    Vyx::Game::Font font(data.data(), data.size(), palette.data());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(advanceSum(font));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizeof kParagraph - 1));
}
BENCHMARK(BM_PrinterAdvanceSum);

// Where the wrap's time goes: the same print through the plain font, which only moves the
// cursor (the line breaks and placement without glyph quads).
void BM_PrinterLayoutOnly(benchmark::State& state)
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
BENCHMARK(BM_PrinterLayoutOnly);

// The wrap's output: the paragraph's quads (as the wrap leaves them in the font's half) copied
// into two halves of the font's size used in turn, as the frame's flush switches them. No
// printer can write the device's glyph vertices in less.
struct FinishedQuads
{
    size_t words = 0;
    std::vector<float> positions, halfPositions[2];
    std::vector<uint32_t> texcoords, halfTexcoords[2];
    int side = 0;

    FinishedQuads()
    {
        const std::vector<uint8_t> data = Vyx::Game::buildHudFontData(),
                                   palette = Vyx::Game::buildHudFontPalette();
        Vyx::Game::TextureFont font(data.data(), data.size(), palette.data());
        Vyx::Game::Printer p;
        p.setRect({10, 10, 200, 400});
        p.setFont(&font);
        p.print(kParagraph);
        words = size_t(font.fillCount()) * 2;
        positions.assign(font.positions(font.side()), font.positions(font.side()) + words);
        texcoords.assign(font.texcoords(font.side()), font.texcoords(font.side()) + words);
        font.releasePrintedUse();
        constexpr size_t kHalf = size_t(Vyx::Game::TextureFont::kHalfVertices) * 2;
        for (int h = 0; h < 2; ++h)
            halfPositions[h].resize(kHalf), halfTexcoords[h].resize(kHalf);
    }
    void copy()
    {
        std::memcpy(halfPositions[side].data(), positions.data(), words * sizeof(float));
        std::memcpy(halfTexcoords[side].data(), texcoords.data(), words * sizeof(uint32_t));
        benchmark::DoNotOptimize(halfPositions[side].data());
        benchmark::DoNotOptimize(halfTexcoords[side].data());
        benchmark::ClobberMemory();
        side = 1 - side;
    }
};

void BM_PrinterQuadBytes(benchmark::State& state)
{
    FinishedQuads quads;
    for (auto _ : state)
        quads.copy();
    state.counters["quads"] = double(quads.words / 12);
}
BENCHMARK(BM_PrinterQuadBytes);

// The wrap's reference: what any wrap must do at least, read the paragraph's advances (the
// sum) and write its finished quads (the copy), in one round.
__attribute__((aligned(64))) void BM_PrinterAdvanceSumAndQuads(benchmark::State& state)
{
    const std::vector<uint8_t> data = Vyx::Game::buildHudFontData(),
                               palette = Vyx::Game::buildHudFontPalette();
    Vyx::Game::Font font(data.data(), data.size(), palette.data());
    FinishedQuads quads;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(advanceSum(font));
        quads.copy();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizeof kParagraph - 1));
}
BENCHMARK(BM_PrinterAdvanceSumAndQuads);

// The same wrap over 256 different paragraphs of the paragraph's words (about 186 characters
// each), one a round: the branch predictor cannot learn where the spaces fall.
void BM_PrinterWrapVariedText(benchmark::State& state)
{
    const char* words[] = {"THE", "CROWD", "ROARS", "AS", "LAST", "CHORD", "RINGS", "OUT!", "YOUR", "STREAK",
                           "CLIMBS", "PAST", "FIFTY", "NOTES,", "MULTIPLIER", "GLOWS", "AND", "STAR", "POWER", "IS",
                           "READY", "?", "TAP", "BUTTON", "HOLD", "NEXT", "SUSTAIN", "TO", "KEEP", "IT", "GOING.",
                           "100%"};
    std::vector<std::string> texts(256);
    uint32_t r = 12345;
    for (std::string& t : texts)
    {
        while (t.size() < 185)
        {
            r = r * 1103515245u + 12345u;
            t += words[(r >> 16) % 32];
            t += ' ';
        }
        t.pop_back();
    }
    const std::vector<uint8_t> data = Vyx::Game::buildHudFontData(), palette = Vyx::Game::buildHudFontPalette();
    Vyx::Game::TextureFont font(data.data(), data.size(), palette.data());
    size_t i = 0, characters = 0;
    for (auto _ : state)
    {
        const std::string& t = texts[i++ % texts.size()];
        characters += t.size();
        Vyx::Game::Printer p;
        p.setRect({10, 10, 200, 400});
        p.setFont(&font);
        p.print(t.c_str());
        benchmark::DoNotOptimize(font.fillCount());
        Vyx::Game::TextureFont::flushAll();
    }
    font.releasePrintedUse();
    state.SetItemsProcessed(int64_t(characters));
}
BENCHMARK(BM_PrinterWrapVariedText);

// ---- sprites ----------------------------------------------------------------------------

// 1000 sprites over five sheets and all seven layers (the 31-quad limit leaves room for
// 1085), each a turned and coloured quad: the draws and the frame's flush.
struct SpriteBenchScene
{
    static constexpr int kSheets = 5;
    Vyx::Gfx::kqImage2* images[kSheets] = {};
    Vyx::Game::ZorvaSprite* sprites[kSheets] = {};
    Vyx::Game::TextureSprite textures[kSheets];

    SpriteBenchScene()
    {
        Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
        Vyx::Gfx::kqGfxRegister();
        Vyx::Game::registerSpriteDataClasses();
        for (int i = 0; i < kSheets; ++i)
        {
            images[i] = static_cast<Vyx::Gfx::kqImage2*>(Vyx::Gfx::kqImage2::instantiateFromPool(nullptr));
            images[i]->_width = uint16_t(64 << i), images[i]->_height = 64, images[i]->_depth = 1;
            auto* s = static_cast<Vyx::Game::ZorvaSprite*>(Vyx::Game::ZorvaSprite::instantiateFromPool());
            s->_cellList = static_cast<Vyx::Game::ZorvaSpriteCellList*>(Vyx::Game::ZorvaSpriteCellList::instantiateFromPool());
            auto* c = static_cast<Vyx::Game::ZorvaSpriteCell*>(Vyx::Game::ZorvaSpriteCell::instantiateFromPool());
            c->_width = 24, c->_height = 16, c->_offsetX = -12, c->_offsetY = -8;
            c->_textureRight = 0.5f, c->_textureBottom = 0.25f;
            c->_image = images[i];
            images[i]->addRef();
            s->_cellList->append(c);
            c->release();
            s->_cellCount = 1;
            sprites[i] = s;
            textures[i].setSpriteData(s);
        }
    }
    ~SpriteBenchScene()
    {
        for (int i = 0; i < kSheets; ++i)
        {
            textures[i].setSpriteData(nullptr);
            sprites[i]->release();
            images[i]->release();
        }
        Vyx::Core::kqCoreUnregister();
    }
};

void BM_SpriteDraw1000(benchmark::State& state)
{
    SpriteBenchScene scene;
    {
        Vyx::Game::SpriteRenderer renderer;
        Vyx::Game::SpriteRenderer* old = Vyx::Game::setSpriteBucketList(&renderer);
        for (auto _ : state)
        {
            for (int i = 0; i < 1000; ++i)
            {
                // 200 a sheet, 31 a layer: every quad is drawn.
                Vyx::Game::TextureSprite& t = scene.textures[i / 200];
                t.setLayer((i % 200) / 31);
                t.draw({i % 320, (i * 7) % 480}, 1.0f, 1.0f, 30, {1.0f, 0.5f, 0.25f, 1.0f});
            }
            renderer.flush();
            benchmark::ClobberMemory();
        }
        Vyx::Game::setSpriteBucketList(old);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_SpriteDraw1000)->Unit(benchmark::kMicrosecond);

// The same six vertices (turned corners, texture coordinates, one colour) into plain arrays.
void BM_SpriteDraw1000_PlainArrays(benchmark::State& state)
{
    std::vector<float> positions(1000 * 18), texcoords(1000 * 12), colours(1000 * 4);
    const int corners[6] = {0, 3, 1, 0, 2, 3};
    volatile int rotation = 30;
    for (auto _ : state)
    {
        const float r = float(rotation) * 0.017453292f, c = std::cos(r), s = std::sin(r);
        for (int i = 0; i < 1000; ++i)
        {
            const float x[4] = {-12, 12, -12, 12}, y[4] = {-8, -8, 8, 8};
            const float u[4] = {0, 0.5f, 0, 0.5f}, v[4] = {0, 0, 0.25f, 0.25f};
            const float px = float(i % 320), py = float((i * 7) % 480);
            for (int k = 0; k < 6; ++k)
            {
                const int q = corners[k];
                positions[size_t(i) * 18 + 3 * size_t(k)] = px + x[q] * c - y[q] * s;
                positions[size_t(i) * 18 + 3 * size_t(k) + 1] = py + x[q] * s + y[q] * c;
                positions[size_t(i) * 18 + 3 * size_t(k) + 2] = float(i % 7);
                texcoords[size_t(i) * 12 + 2 * size_t(k)] = u[q];
                texcoords[size_t(i) * 12 + 2 * size_t(k) + 1] = v[q];
            }
            colours[size_t(i) * 4] = 1.0f, colours[size_t(i) * 4 + 1] = 0.5f;
            colours[size_t(i) * 4 + 2] = 0.25f, colours[size_t(i) * 4 + 3] = 1.0f;
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(texcoords.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_SpriteDraw1000_PlainArrays)->Unit(benchmark::kMicrosecond);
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

