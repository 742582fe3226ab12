// The sprite buckets across two threads: the game thread draws each frame into buckets taken
// from the free list and flushes, while a render thread fills geometry from the buckets of
// the frame handed over before, in the frame hand-off's order (a frame is handed only once the
// previous one is drawn). Under the thread sanitizer this finds any bucket, record or list
// both threads touch; without it, a fill that reads a bucket the game thread is rewriting
// shows in the positions.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

#include "engine/gfx/image/kqImage2.h"
#include "game/ui2d/Sprite.h"
#include "game/ui2d/SpriteData.h"
#include "game/ui2d/SpriteRenderer.h"

using namespace Vyx;
using namespace Vyx::Game;

namespace
{

struct Geometry : Gfx::kqFillGeometryAttr
{
    std::vector<Gfx::kqSpriteVertex> vertices = std::vector<Gfx::kqSpriteVertex>(Gfx::kqSpriteGeometryVertices);
    bool lockVertices(void*& data, uint32_t& count) override
    {
        data = vertices.data(), count = uint32_t(vertices.size());
        return true;
    }
    void unlockVertices() override {}
};

ZorvaSprite* makeSprite(Gfx::kqImage2* sheet)
{
    auto* s = static_cast<ZorvaSprite*>(ZorvaSprite::instantiateFromPool());
    s->_cellList = static_cast<ZorvaSpriteCellList*>(ZorvaSpriteCellList::instantiateFromPool());
    auto* c = static_cast<ZorvaSpriteCell*>(ZorvaSpriteCell::instantiateFromPool());
    c->_width = 20, c->_height = 10, c->_offsetX = -10, c->_offsetY = -5;
    c->_textureRight = c->_textureBottom = 1.0f;
    c->_image = sheet;
    sheet->addRef();
    s->_cellList->append(c);
    c->release();
    s->_cellCount = 1;
    return s;
}

} // namespace

TEST(SpriteBuckets, TheRenderThreadFillsTheHandedFrameWhileTheGameDrawsTheNext)
{
    registerSpriteDataClasses();
    SpriteRenderer renderer;
    SpriteRenderer* old = setSpriteBucketList(&renderer);
    constexpr int kSheets = 3, kLayers = 3, kQuads = 2;
    std::vector<Gfx::kqImage2*> sheets;
    std::vector<std::unique_ptr<TextureSprite>> sprites;
    for (int i = 0; i < kSheets; ++i)
    {
        auto* image = static_cast<Gfx::kqImage2*>(Gfx::kqImage2::instantiateFromPool());
        image->_width = image->_height = uint16_t(16 << i), image->_depth = 1;
        sheets.push_back(image);
        ZorvaSprite* data = makeSprite(image);
        sprites.emplace_back(new TextureSprite);
        sprites.back()->setSpriteData(data);
        data->release();
    }

    // What a frame hands over: its buckets' fill records (read by the render thread) and the
    // frame's left edge, which every quad of it starts at.
    struct Handed
    {
        std::vector<SpriteBucket*> buckets;
        int32_t left = 0;
    } handed;
    std::binary_semaphore start{0}, done{0};
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread render([&] {
        Geometry g;
        while (true)
        {
            start.acquire();
            if (stop.load())
                break;
            if (int(handed.buckets.size()) != kSheets)
                bad.fetch_add(1);
            for (SpriteBucket* b : handed.buckets)
            {
                // As the bucket's fill callback does: its record, with the side it was hung for.
                Gfx::kqSpriteBucketRecord record = b->_fill;
                record._geometry[record._sceneIndex] = &g;
                if (Gfx::kqFillSpriteBucketGeometry(record) != Core::kSuccess ||
                    g._primitiveCount != uint32_t(kLayers * kQuads * 2))
                    bad.fetch_add(1);
                for (uint32_t v = 0; v < g._primitiveCount * 3; ++v)
                    if (g.vertices[v].x != handed.left && g.vertices[v].x != handed.left + 20)
                        bad.fetch_add(1);
            }
            done.release();
        }
    });
    bool inFlight = false;
    for (int frame = 0; frame < 2000; ++frame)
    {
        const int32_t left = frame % 200;
        for (auto& s : sprites)
            for (int L = 0; L < kLayers; ++L)
            {
                s->setLayer(L);
                for (int q = 0; q < kQuads; ++q)
                    s->draw({left + 10, 50}, 1, 1, 0, {1, 1, 1, 1});
            }
        renderer.flush();
        if (inFlight)
            done.acquire(); // the previous frame is drawn before this one is handed over
        handed.buckets = renderer.previousBuckets();
        handed.left = left;
        start.release();
        inFlight = true;
    }
    if (inFlight)
        done.acquire();
    stop.store(true);
    start.release();
    render.join();
    EXPECT_EQ(bad.load(), 0);
    renderer.flush();
    renderer.flush();
    setSpriteBucketList(old);
    sprites.clear();
    for (Gfx::kqImage2* image : sheets)
        image->release();
}
