// The glyph halves across two threads: the game thread lays text into one half while a
// render thread fills its geometry from the half handed over the frame before, in the frame
// hand-off's order (a frame is handed only once the previous one is drawn). Under the thread
// sanitizer this finds any write both threads make to the font's record or lists.
#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "game/ui2d/TextureFont.h"
#include "game/ui2d/tests/support_font.h"

using namespace Vyx::Game;

namespace {

struct Geometry : Vyx::Gfx::kqFillGeometryAttr
{
    std::vector<Vyx::Gfx::kqGlyphVertex> vertices = std::vector<Vyx::Gfx::kqGlyphVertex>(1536);
    bool lockVertices(void*& data, uint32_t& count) override
    {
        data = vertices.data(), count = uint32_t(vertices.size());
        return true;
    }
    void unlockVertices() override {}
};

} // namespace

TEST(FontHalves, TheRenderThreadFillsTheHandedHalfWhileTheGameFillsTheOther)
{
    Vyx::Game::Test::FontBlock b(Vyx::Game::Test::asciiAdvances(8));
    TextureFont font(b.data.data(), b.data.size(), b.palette.data());
    font.startUse(); // active (no render side: nothing is submitted, halves still switch)
    Geometry g0, g1;
    font.glyphRecord()._geometry[0] = &g0, font.glyphRecord()._geometry[1] = &g1;
    std::binary_semaphore start{0}, done{0};
    int handed = -1;              // written before start is released
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread render([&] {
        while (true)
        {
            start.acquire();
            if (stop.load())
                break;
            const int h = handed;
            if (Vyx::Gfx::kqFillGlyphGeometry(font.glyphRecord(), h) != Vyx::Core::kSuccess)
                bad.fetch_add(1);
            const Geometry& g = h == 0 ? g0 : g1;
            // Frames alternate between 2 and 3 glyphs: 12 or 18 vertices, so 4 or 6 triangles.
            if (g._primitiveCount != 4 && g._primitiveCount != 6)
                bad.fetch_add(1);
            done.release();
        }
    });
    bool inFlight = false;
    for (int frame = 0; frame < 2000; ++frame)
    {
        Position cursor{0, 0};
        font.printString(frame % 2 ? "ABC" : "AB", cursor, 0);
        const int half = font.side();
        TextureFont::flushAll();
        EXPECT_EQ(font.side(), 1 - half);
        if (inFlight)
            done.acquire(); // the previous frame is drawn before this one is handed over
        handed = half;
        start.release();
        inFlight = true;
    }
    if (inFlight)
        done.acquire();
    stop.store(true);
    start.release();
    render.join();
    EXPECT_EQ(bad.load(), 0);
    font.endUse();
}
