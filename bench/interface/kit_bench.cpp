// The kit in the game's frame, on the surfaceless EGL device (320 x 480) and the virtual kit
// clock. Every benchmark times whole game frames through the render system and its render
// thread (the venue clear taken off, as the frame hand-off's benchmark does), so each side
// pays the same frame: the kit's screen (layout, snapshot on this thread; its draw at the
// swap on the render thread, as the shell host draws it) against the same quads through the
// game's sprite renderer on layer 12; a 500-row table scrolled against the same table still;
// the game's front end (its world up on the built data, the front end loaded) a game-thread
// pass a frame, with the kit's screen over it or without. BM_GameFrame_Empty is the frame with
// neither, for scale.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "game/core/GameClock.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/core/ShaderManager.h"
#include "game/core/VQMain.h"
#include "game/data/SongList.h"
#include "game/play/HeadlessRunner.h"
#include "game/play/HudService.h"
#include "game/presentation/RenderTargets.h"
#include "game/presentation/RenderSystem.h"
#include "game/ui2d/SpriteData.h"
#include "game/ui2d/SpriteRenderer.h"
#include "game/ui2d/SpriteScene.h"
#include "game/ui2d/SpriteService.h"
#include "interface/kit/control/TableView.h"
#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/KitRenderer.h"
#include "interface/kit/draw/SnapshotExchange.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/kit/view/Label.h"
#include "interface/kit/view/Window.h"
#include "platform/gfx/vxg.h"

using namespace Vyx;
using namespace Vyx::Kit;

namespace
{

constexpr int32_t kW = 320, kH = 480;

// The kit's layer on the render thread: the newest snapshot drawn at each swap.
struct KitLayer
{
    SnapshotExchange snapshots;
    Gfx::kqVisualContext* device = nullptr;
    KitRenderer* renderer = nullptr; // render thread only
    std::atomic<bool> drop{false};
    std::atomic<size_t> drawCalls{0}; // the last draw's
    std::atomic<size_t> hidden{0};    // commands the last draw left out
    std::atomic<size_t> uploads{0};   // textures the renderer has made
};
KitLayer gLayer;

void onSwap(vxg::Context* context, void*)
{
    if (gLayer.drop.load())
    {
        delete gLayer.renderer;
        gLayer.renderer = nullptr;
        return;
    }
    if (!gLayer.device)
        return;
    if (!gLayer.renderer)
        gLayer.renderer = new KitRenderer(*gLayer.device);
    if (std::shared_ptr<const DisplayList> list = gLayer.snapshots.take())
    {
        GLint framebuffer = 0, viewport[4] = {};
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glBindFramebuffer(GL_FRAMEBUFFER, vxg::defaultFramebuffer(context));
        glViewport(0, 0, kW, kH);
        gLayer.renderer->draw(*list, kW, kH);
        gLayer.drawCalls.store(gLayer.renderer->drawCalls());
        gLayer.hidden.store(gLayer.renderer->hiddenCommands());
        gLayer.uploads.store(gLayer.renderer->texturesMade());
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
}

// The Core, the game's classes and a render system up on the surfaceless display, the kit's
// text through vxt and its run loop on the virtual clock.
struct GameFrame
{
    std::unique_ptr<Game::GameRenderSystem> render;
    VxtTextRenderer text;
    RunLoop loop{KitClock::Mode::Virtual};
    ScopedMainRunLoop main{loop};

    explicit GameFrame(benchmark::State& state)
    {
        if (!vxg::displayAvailable())
        {
            state.SkipWithError("no surfaceless EGL display");
            return;
        }
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Gfx::kqGfxRegister();
        Attrs::kqAttrsRegister();
        Sg::kqSgRegisterMetaObjects();
        Game::registerGameClasses();
        render = std::make_unique<Game::GameRenderSystem>();
        if (!render->initialiseGraphics())
        {
            state.SkipWithError("the render system did not start");
            render.reset();
            return;
        }
        render->removeLayerAttrsOfType(Game::kLayerVenue, "kqClearAttr");
        TextRenderer::install(&text);
        gLayer.device = render->getVisualContext();
        gLayer.drop.store(false);
        vxg::setSwapHook(&onSwap, nullptr);
    }
    ~GameFrame()
    {
        TextRenderer::install(nullptr);
        if (render)
        {
            // The renderer goes on the render thread, at the next swap.
            gLayer.drop.store(true);
            render->drawFrame();
            render->drawFrame();
            vxg::setSwapHook(nullptr, nullptr);
            gLayer.snapshots.publish(nullptr);
            gLayer.device = nullptr;
            render->shutdownGraphics();
            render.reset();
        }
        Game::resetGameServices();
        Core::kqCoreUnregister();
    }
    GameFrame(const GameFrame&) = delete;
    GameFrame& operator=(const GameFrame&) = delete;
    explicit operator bool() const { return render != nullptr; }
};

// 20 rows of a panel, a badge (every other one half transparent) and a one-line label: 60
// views, 20 of them labels, on an opaque window.
void screen60(Window& w)
{
    w.setBackgroundColour({0.1f, 0.1f, 0.12f, 1});
    for (int i = 0; i < 20; ++i)
    {
        auto row = std::make_shared<View>(Rect{0, float(i) * 24, 320, 22});
        row->setBackgroundColour({0.2f, 0.25f, 0.3f + 0.02f * float(i), 1});
        auto badge = std::make_shared<View>(Rect{290, 3, 16, 16});
        badge->setBackgroundColour({0.9f, 0.4f, 0.1f, 1});
        badge->setAlpha(i % 2 ? 0.5f : 1.0f);
        row->addSubview(badge);
        auto label = std::make_shared<Label>(Rect{8, 2, 270, 18});
        label->setText("Setlist entry " + std::to_string(i + 1));
        label->setFont({"HelveticaNeue", 14});
        label->setTextColour(Colour::white());
        row->addSubview(label);
        w.addSubview(row);
    }
}

// A screen over the front end's 3D scene, laid out as the main menu stands over it: the
// window's and the screen's backgrounds clear (in the game the window's lies under the GL
// view, and a screen with the scene behind it draws none), the scene above a panel of the
// lower 195 points (the menu's panel comes in to y 285). The panel holds the same 60 views
// as screen60: 20 buttons in two columns of ten, each a background, a badge (every other
// one half transparent) and a one-line label (decision 935).
void menuOverScene(Window& w)
{
    w.setBackgroundColour(Colour::clear());
    auto screen = std::make_shared<View>(Rect{0, 0, 320, 480});
    auto panel = std::make_shared<View>(Rect{0, 285, 320, 195});
    for (int i = 0; i < 20; ++i)
    {
        auto button = std::make_shared<View>(Rect{float(i % 2) * 160 + 2, float(i / 2) * 19 + 2, 156, 17});
        button->setBackgroundColour({0.2f, 0.25f, 0.3f + 0.02f * float(i), 1});
        auto badge = std::make_shared<View>(Rect{138, 2, 13, 13});
        badge->setBackgroundColour({0.9f, 0.4f, 0.1f, 1});
        badge->setAlpha(i % 2 ? 0.5f : 1.0f);
        button->addSubview(badge);
        auto label = std::make_shared<Label>(Rect{6, 0, 128, 17});
        label->setText("Menu entry " + std::to_string(i + 1));
        label->setFont({"HelveticaNeue", 14});
        label->setTextColour(Colour::white());
        button->addSubview(label);
        panel->addSubview(button);
    }
    screen->addSubview(panel);
    w.addSubview(screen);
}

// What the kit's layer did: its draws and the commands it left out in the last frame, the
// textures it made and the glyph atlas's images over the whole run (neither grows a frame).
void kitCounters(benchmark::State& state, const VxtTextRenderer& text)
{
    state.counters["draws"] = double(gLayer.drawCalls.load());
    state.counters["hidden"] = double(gLayer.hidden.load());
    state.counters["uploads"] = double(gLayer.uploads.load());
    state.counters["atlas"] = double(text.atlasImagesMade());
}

void markLayout(View& v)
{
    v.setNeedsLayout();
    for (const auto& child : v.subviews())
        markLayout(*child);
}

// One kit pass of the main loop: every view laid out, the snapshot published, the frame.
void kitFrame(Window& w, Game::GameRenderSystem& render)
{
    markLayout(w);
    w.layoutPass();
    auto list = std::make_shared<DisplayList>();
    snapshotViewTree(w, *list);
    gLayer.snapshots.publish(std::move(list));
    render.drawFrame();
}

void BM_GameFrame_Empty(benchmark::State& state)
{
    GameFrame frame(state);
    if (!frame)
        return;
    for (auto _ : state)
        frame.render->drawFrame();
}
BENCHMARK(BM_GameFrame_Empty)->Unit(benchmark::kMicrosecond);

void BM_KitFrame_Screen60(benchmark::State& state)
{
    GameFrame frame(state);
    if (!frame)
        return;
    Window w({0, 0, kW, kH});
    screen60(w);
    for (auto _ : state)
        kitFrame(w, *frame.render);
    state.counters["quads"] = double(gLayer.snapshots.take()->size());
    kitCounters(state, frame.text);
}
BENCHMARK(BM_KitFrame_Screen60)->Unit(benchmark::kMicrosecond);

// A 256 x 256 opaque white sheet.
Gfx::kqImage2* makeSheet()
{
    auto* i = static_cast<Gfx::kqImage2*>(Gfx::kqImage2::instantiateFromPool(nullptr));
    const uint32_t bytes = i->configure(256, 256, 1, 1, 1, Gfx::kqMetaImage::findByName("r8g8b8a8_zorva"));
    if (bytes == 0 || i->allocatePixelData(bytes) != Core::kSuccess)
        return i;
    Gfx::kqImageLevel b{}, e{};
    if (i->lock(&b, &e, true) == Core::kSuccess)
    {
        std::fill_n(b.getLevelData(), bytes, uint8_t(255));
        i->unlock();
    }
    return i;
}

// The screen's quads (its snapshot's rectangles, colours and texture corners) through the
// game's sprite renderer on layer 12: 31 a layer record, a sheet for each seven layers.
void BM_SpriteFrame_SameQuads(benchmark::State& state)
{
    GameFrame frame(state);
    if (!frame)
        return;
    Game::GameRenderSystem& r = *frame.render;
    DisplayList list;
    {
        Window w({0, 0, kW, kH});
        screen60(w);
        w.layoutPass();
        snapshotViewTree(w, list);
    }
    Game::setSpriteSceneDevice({r.getVisualContext(), [&r] { return r.acquireContext(); }, [&r] { r.releaseContext(); }, {}});
    constexpr size_t kPerSheet = 31 * 7;
    const size_t sheets = (list.size() + kPerSheet - 1) / kPerSheet;
    std::vector<Gfx::kqImage2*> images;
    std::vector<Game::ZorvaSpriteCell*> cells;
    for (size_t i = 0; i < sheets; ++i)
    {
        auto* c = static_cast<Game::ZorvaSpriteCell*>(Game::ZorvaSpriteCell::instantiateFromPool());
        c->_width = 16, c->_height = 16;
        c->_image = makeSheet();
        images.push_back(c->_image);
        cells.push_back(c);
    }
    size_t drawn = 0;
    {
        auto renderer = std::make_unique<Game::SpriteRenderer>(true);
        renderer->setLayerSink([&r](Sg::kqNode* node) { r.addToLayer(node, Game::SpriteRenderer::kOverlayLayer); });
        Game::SpriteRenderer* old = Game::setSpriteBucketList(renderer.get());
        for (auto _ : state)
        {
            drawn = 0;
            for (size_t i = 0; i < list.size(); ++i)
            {
                const DrawCommand& d = list.commands()[i];
                const float x0 = d.rect.minX(), x1 = d.rect.maxX(), y0 = d.rect.minY(), y1 = d.rect.maxY();
                const float positions[18] = {x0, y0, 0, x0, y1, 0, x1, y0, 0, x1, y0, 0, x0, y1, 0, x1, y1, 0};
                const float texcoords[12] = {d.u0, d.v0, d.u0, d.v1, d.u1, d.v0, d.u1, d.v0, d.u0, d.v1, d.u1, d.v1};
                const int32_t layer = int32_t((i % kPerSheet) / 31);
                drawn += renderer->appendQuad(*cells[i / kPerSheet], layer, positions, texcoords,
                                              {d.colour.r, d.colour.g, d.colour.b, d.colour.a});
            }
            renderer->flush();
            r.drawFrame();
        }
        r.drawFrameAndClearSprites();
        renderer->setLayerSink({});
        Game::setSpriteBucketList(old);
        renderer.reset();
    }
    Game::setSpriteSceneDevice({});
    for (Game::ZorvaSpriteCell* c : cells)
        c->release();
    state.counters["quads"] = double(drawn);
}
BENCHMARK(BM_SpriteFrame_SameQuads)->Unit(benchmark::kMicrosecond);

// A full-screen table of 500 rows in 10 sections, headers and the index; still, or scrolled
// 9 points a frame (a row comes in every few frames, its cell taken from the reuse pool).
void tableFrames(benchmark::State& state, float step)
{
    GameFrame frame(state);
    if (!frame)
        return;
    Window w({0, 0, kW, kH});
    auto table = std::make_shared<TableView>(Rect{0, 0, kW, kH});
    table->setBackgroundColour(Colour::white());
    TableViewDataSource& d = table->dataSource();
    d.numberOfSections = [](TableView&) { return 10; };
    d.numberOfRows = [](TableView&, int32_t) { return 50; };
    d.titleForHeader = [](TableView&, int32_t s) { return "Section " + std::to_string(s + 1); };
    d.sectionIndexTitles = [](TableView&)
    {
        std::vector<std::string> t;
        for (int s = 0; s < 10; ++s)
            t.push_back(std::to_string(s + 1));
        return t;
    };
    int made = 0;
    d.cellForRow = [&made](TableView& t, IndexPath p)
    {
        std::shared_ptr<TableViewCell> cell = t.dequeueReusableCell("row");
        if (!cell)
            cell = std::make_shared<TableViewCell>("row"), ++made;
        cell->textLabel().setText("Song " + std::to_string(p.section * 50 + p.row + 1));
        return cell;
    };
    w.addSubview(table);
    w.layoutPass();
    float y = 0;
    for (auto _ : state)
    {
        if (step > 0)
        {
            y += step;
            if (y > table->maximumOffset().y)
                y = 0;
            table->setContentOffset({0, y});
        }
        kitFrame(w, *frame.render);
    }
    state.counters["cells"] = double(made);
    kitCounters(state, frame.text);
}

void BM_TableStill_500(benchmark::State& state)
{
    tableFrames(state, 0);
}
BENCHMARK(BM_TableStill_500)->Unit(benchmark::kMicrosecond);

void BM_TableScroll_500(benchmark::State& state)
{
    tableFrames(state, 9);
}
BENCHMARK(BM_TableScroll_500)->Unit(benchmark::kMicrosecond);

} // namespace

namespace
{

// The game's front end as the shell's game thread runs it, on the surfaceless device (no
// window): the world up on the built data, the front end loaded by a thread-mode switch, then
// one pass a frame on a virtual clock (the pacing sleep waits for nothing).
struct FrontEnd
{
    Game::GameServices saved = Game::gameServices();
    Game::GameTicks now = Game::virtualClockAt(0);
    Game::GameClockSource previousClock;
    Game::GameSleep previousSleep;
    std::unique_ptr<Game::ShaderManager> shaders;
    std::unique_ptr<Game::GameRenderSystem> render;
    std::unique_ptr<Game::ScopedGameHudService> hud;
    std::unique_ptr<Game::GameWorldScope> world;
    Game::GameThreadState thread;
    std::unique_ptr<Game::VQMain> game;
    VxtTextRenderer text;
    RunLoop loop{KitClock::Mode::Virtual};
    ScopedMainRunLoop main{loop};

    explicit FrontEnd(benchmark::State& state)
    {
        if (!vxg::displayAvailable())
        {
            state.SkipWithError("no surfaceless EGL display");
            return;
        }
        previousClock = Game::setGameClockSource([this] { return now; });
        previousSleep = Game::setGameSleep([](float) {});
        shaders = std::make_unique<Game::ShaderManager>();
        Game::gameServices().shaders = shaders.get();
        Game::installRenderTargets();
        render = std::make_unique<Game::GameRenderSystem>();
        Game::GameSpriteService::install();
        hud = std::make_unique<Game::ScopedGameHudService>();
        world = std::make_unique<Game::GameWorldScope>(VQ_GAME_DATA, true);
        const char* argv[] = {"tunelark"};
        game = std::make_unique<Game::VQMain>(1, argv, nullptr, thread);
        if (!render->isGraphicsUp())
        {
            state.SkipWithError("the render system did not start");
            return;
        }
        thread.startMode(Game::GameThreadState::kLoadFrontEnd);
        pass();
        TextRenderer::install(&text);
        gLayer.device = render->getVisualContext();
        gLayer.drop.store(false);
        vxg::setSwapHook(&onSwap, nullptr);
    }
    ~FrontEnd()
    {
        TextRenderer::install(nullptr);
        if (game && render && render->isGraphicsUp())
        {
            gLayer.drop.store(true);
            pass();
            pass();
        }
        vxg::setSwapHook(nullptr, nullptr);
        gLayer.snapshots.publish(nullptr);
        gLayer.device = nullptr;
        // The song list lives in a pool of the game's: it goes before the game does.
        Game::Data::SongList::destroyInstance();
        game.reset();
        world.reset();
        hud.reset();
        Game::GameSpriteService::uninstall();
        render.reset();
        shaders.reset();
        Game::gameServices() = saved;
        Game::setGameClockSource(previousClock);
        Game::setGameSleep(previousSleep);
    }
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;
    explicit operator bool() const { return game && render && render->isGraphicsUp(); }
    // One game-thread pass, the clock a frame on.
    void pass()
    {
        game->runPass();
        now += Game::secondsToTicks(1.0 / 60.0);
    }
};

void BM_FrontEndFrame_NoKit(benchmark::State& state)
{
    FrontEnd frontEnd(state);
    if (!frontEnd)
        return;
    for (auto _ : state)
        frontEnd.pass();
}
BENCHMARK(BM_FrontEndFrame_NoKit)->Unit(benchmark::kMicrosecond);

// The kit's screen over the front end's scene: each frame the main loop's kit pass (layout,
// snapshot, publication) and the game's pass, whose swap draws the newest snapshot.
void frontEndWithKit(benchmark::State& state, void (*screen)(Window&))
{
    FrontEnd frontEnd(state);
    if (!frontEnd)
        return;
    Window w({0, 0, kW, kH});
    screen(w);
    for (auto _ : state)
    {
        markLayout(w);
        w.layoutPass();
        auto list = std::make_shared<DisplayList>();
        snapshotViewTree(w, *list);
        gLayer.snapshots.publish(std::move(list));
        frontEnd.pass();
    }
    kitCounters(state, frontEnd.text);
}

// As the main menu stands over the scene.
void BM_FrontEndFrame_Kit(benchmark::State& state)
{
    frontEndWithKit(state, &menuOverScene);
}
BENCHMARK(BM_FrontEndFrame_Kit)->Unit(benchmark::kMicrosecond);

// For scale: screen60's rows over the scene (its window clear), covering nine tenths of it.
void BM_FrontEndFrame_KitFullRows(benchmark::State& state)
{
    frontEndWithKit(state, [](Window& w) {
        screen60(w);
        w.setBackgroundColour(Colour::clear());
    });
}
BENCHMARK(BM_FrontEndFrame_KitFullRows)->Unit(benchmark::kMicrosecond);

} // namespace
