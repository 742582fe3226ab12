/*
 * Checks how sprites step through their cells on a driven clock and how their quads reach a
 * renderer's buckets. The fixture swaps in its own clock and renderer, builds sprite data from
 * pooled objects and puts the old ones back afterwards. Tests move the shared time value, call
 * advance or draw, then read the frame or the vertex arrays of the buckets in use. A bucket holds
 * on to its sheet image until a second flush or a clear. The last test stands apart and clamps
 * points to the screen edge.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/gfx/image/kqImage2.h"
#include "game/ui2d/ScreenObject.h"
#include "game/ui2d/SpriteData.h"
#include "game/ui2d/SpriteRenderer.h"

using namespace Vyx;
using namespace Vyx::Game;

namespace
{

// A sprite of n cells on one sheet image, held by a headless renderer; time is driven.
struct SpriteFixture : ::testing::Test
{
    int32_t now = 1000;
    SpriteClockSource oldClock;
    SpriteRenderer renderer;
    SpriteRenderer* oldRenderer = nullptr;
    Gfx::kqImage2* image = nullptr;
    Gfx::kqImage2* image2 = nullptr;
    // Holds the creation reference of the data from makeSprite until TearDown; made.back() is how
    // tests reach the newest cells.
    std::vector<ZorvaSprite*> made;

    void SetUp() override
    {
        registerSpriteDataClasses();
        oldClock = setSpriteClockSource([this] { return now; });
        oldRenderer = setSpriteBucketList(&renderer);
        image = makeImage(256, 128);
        image2 = makeImage(64, 64);
    }
    void TearDown() override
    {
        // Two flushes are needed: the first moves this frame's buckets to the previous list, the
        // second frees them and ends their hold on the sheet images. This has to come before the
        // images are released.
        renderer.flush();
        renderer.flush();
        setSpriteBucketList(oldRenderer);
        setSpriteClockSource(std::move(oldClock));
        for (ZorvaSprite* s : made)
            s->release();
        image->release();
        image2->release();
    }
    static Gfx::kqImage2* makeImage(uint16_t w, uint16_t h)
    {
        auto* i = static_cast<Gfx::kqImage2*>(Gfx::kqImage2::instantiateFromPool());
        i->_width = w, i->_height = h, i->_depth = 1;
        return i;
    }
    // Builds data whose cells are 20 by 10, centred on the sprite's position, with image as their
    // sheet unless another is passed. The left and right texture edges are set by hand and do not
    // follow from _x, so a test can tell stored edges from recomputed ones.
    ZorvaSprite* makeSprite(int32_t cells, bool loops, Gfx::kqImage2* sheet = nullptr)
    {
        auto* s = static_cast<ZorvaSprite*>(ZorvaSprite::instantiateFromPool());
        s->_cellList = static_cast<ZorvaSpriteCellList*>(ZorvaSpriteCellList::instantiateFromPool());
        for (int32_t i = 0; i < cells; ++i)
        {
            auto* c = static_cast<ZorvaSpriteCell*>(ZorvaSpriteCell::instantiateFromPool());
            c->_cellIndex = int16_t(i);
            c->_x = int16_t(10 * i), c->_y = 0, c->_width = 20, c->_height = 10;
            c->_offsetX = -10, c->_offsetY = -5;
            c->_textureLeft = 0.25f, c->_textureRight = 0.5f, c->_textureTop = 0.0f, c->_textureBottom = 0.125f;
            c->_image = sheet ? sheet : image;
            c->_image->addRef();
            s->_cellList->append(c);
            c->release();
        }
        s->_cellCount = cells;
        s->_loops = loops;
        made.push_back(s);
        return s;
    }
    // The caller owns the returned sprite. The start frame is set last, once mode and data are in
    // place: a backward sprite of 3 cells begins at cell 2, so its first step gives 1.
    TextureSprite* sprite(int32_t cells, bool loops, int32_t mode = Sprite::kForward)
    {
        auto* t = new TextureSprite;
        t->setSpriteData(makeSprite(cells, loops));
        t->setAnimation(nullptr, mode);
        // setAnimation's slot found no data for a null animation: put it back.
        t->setSpriteData(made.back());
        t->setFrame(mode == Sprite::kBackward ? cells - 1 : 0);
        return t;
    }
};

} // namespace

// A frame lasts 33 ms, so steps fall due at 33, 66 and 99. The third has no cell left: a looping
// sprite wraps to 0, the other stays at 2 and is finished.
TEST_F(SpriteFixture, ForwardAnimationFinishesOrLoopsAt99ms)
{
    for (bool loops : {false, true})
    {
        std::unique_ptr<TextureSprite> s(sprite(3, loops));
        const int32_t t = now;
        std::vector<int32_t> frames;
        for (int32_t ms : {0, 33, 66, 99})
        {
            now = t + ms;
            s->advance();
            frames.push_back(s->getFrame());
        }
        if (loops)
        {
            EXPECT_EQ(frames, (std::vector<int32_t>{0, 1, 2, 0}));
            EXPECT_FALSE(s->isFinished());
        }
        else
        {
            EXPECT_EQ(frames, (std::vector<int32_t>{0, 1, 2, 2}));
            EXPECT_TRUE(s->isFinished());
        }
        now = t;
    }
}

// Catching up goes by due times, not by one step a call, so a single advance may move several
// cells. Eight cells leave room for the four steps without a wrap.
TEST_F(SpriteFixture, StallCatchesUpAndHoldNeverMoves)
{
    std::unique_ptr<TextureSprite> s(sprite(8, true));
    now += 33 + 100; // due at +33, then 100 ms late: +33, +66, +99, +132
    s->advance();
    EXPECT_EQ(s->getFrame(), 4);
    std::unique_ptr<TextureSprite> h(sprite(3, false, Sprite::kHold));
    h->setFrame(1);
    now += 1000;
    h->advance();
    EXPECT_EQ(h->getFrame(), 1);
    EXPECT_FALSE(h->isFinished());
    std::unique_ptr<TextureSprite> b(sprite(3, false, Sprite::kBackward));
    now += 33;
    b->advance();
    EXPECT_EQ(b->getFrame(), 1);
}

TEST_F(SpriteFixture, HandSteps)
{
    std::unique_ptr<TextureSprite> s(sprite(3, false));
    EXPECT_EQ(s->stepBack(), 1);
    EXPECT_TRUE(s->isFinished());
    s->setFrame(2);
    EXPECT_EQ(s->stepForward(), 1);
    EXPECT_EQ(s->getFrame(), 2);
    s->setDataLooping(true);
    EXPECT_EQ(s->stepForward(), 0);
    EXPECT_EQ(s->stepBack(), 2);
    // The data loops at this point, so override 2 reads as not looping in spite of it.
    s->setLoopOverride(2);
    EXPECT_FALSE(s->isLoopingByOverride());
    s->setLoopOverride(0);
    EXPECT_TRUE(s->isLoopingByOverride());
    // Mirroring swaps elapsed and remaining time within a 33 ms frame: 10 ms to go become 33 - 10
    // = 23.
    s->setNextFrameTime(now + 10);
    s->mirrorFramePhase(now);
    EXPECT_EQ(s->getNextFrameTime(), now + 23);
}

TEST_F(SpriteFixture, NoDataMeansOneCellAndNoDraw)
{
    TextureSprite s;
    EXPECT_EQ(s.getCellCount(), 1);
    EXPECT_FALSE(s.isLooping());
    EXPECT_EQ(s.getCellBox(), SpriteBox{});
    s.draw({100, 100}, 1, 1, 0, {});
    EXPECT_TRUE(renderer.bucketsInUse().empty());
}

// A flip mirrors the box about the sprite's position: the new offset is minus the old one minus
// the size, so 2 - 10 = -8 down. Setting a flip replaces the one before, which is why x is back at
// -4 in the second case. A frame past the cells gives an empty box.
TEST_F(SpriteFixture, CellBoxMirrorsByFlip)
{
    std::unique_ptr<TextureSprite> s(sprite(1, false));
    ZorvaSpriteCell* c = (*made.back()->_cellList)[0];
    // The fixture's centred cell would give the same box when flipped, so the offsets are made
    // uneven.
    c->_offsetX = -4, c->_offsetY = -2;
    EXPECT_EQ(s->getCellBox(), (SpriteBox{-4, -2, 20, 10}));
    s->setFlip(TextureSprite::kFlipLeftRight);
    EXPECT_EQ(s->getCellBox(), (SpriteBox{-16, -2, 20, 10})); // 4 - 20
    s->setFlip(TextureSprite::kFlipTopBottom);
    EXPECT_EQ(s->getCellBox(), (SpriteBox{-4, -8, 20, 10}));
    s->setFrame(5);
    EXPECT_EQ(s->getCellBox(), SpriteBox{});
}

// The box runs from x - 10 to x + 10, and merely touching the left edge counts as off screen. At
// 330 its left side is 320, which is off on the right.
TEST_F(SpriteFixture, OnScreenTest)
{
    struct Case
    {
        Position at;
        float sx;
        bool on;
    } cases[] = {
        {{100, 100}, 1, true},
        {{-11, 100}, 1, false}, // box from -21 to -1
        {{-10, 100}, 1, false}, // touches x = 0 only
        {{-9, 100}, 1, true},
        {{330, 100}, 1, false},
        {{-9, 100}, -1, true}, // negative width made positive: -19 .. 1
        {{-11, 100}, -1, false},
    };
    for (const Case& c : cases)
    {
        SpriteObject o(sprite(1, false), c.at);
        o.setScale(c.sx, 1);
        o.update();
        EXPECT_EQ(o.isOnScreen(), c.on) << c.at.x << " scale " << c.sx;
        o.draw();
    }
}

// Scale 2 across turns offset -10 into -20 and width 20 into 40, so x runs from 80 to 120. The
// height keeps scale 1, giving 195 to 205.
TEST_F(SpriteFixture, DrawWritesQuadCornersTexturesAndColour)
{
    std::unique_ptr<TextureSprite> s(sprite(1, false));
    s->setLayer(3);
    s->draw({100, 200}, 2, 1, 0, {0.5f, 0.25f, 1, 1});
    ASSERT_EQ(renderer.bucketsInUse().size(), 1u);
    const SpriteBucket* b = renderer.bucketsInUse()[0];
    // The count is in triangles, two for a quad.
    EXPECT_EQ(b->_primitiveCounts[3], 2);
    const SpriteVertexArray* a = b->_vertexArrays[3];
    ASSERT_NE(a, nullptr);
    // LT, RB, RT, LT, LB, RB with left -20, top -5, width 40, height 10, z = layer.
    const float want[18] = {80, 195, 3, 120, 205, 3, 120, 195, 3, 80, 195, 3, 80, 205, 3, 120, 205, 3};
    for (int i = 0; i < 18; ++i)
        EXPECT_FLOAT_EQ(a->_positions[i], want[i]) << i;
    float uv[12];
    std::memcpy(uv, a->_texcoords, sizeof uv);
    const float wantUV[12] = {0.25f, 0, 0.5f, 0.125f, 0.5f, 0, 0.25f, 0, 0.25f, 0.125f, 0.5f, 0.125f};
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(uv[i], wantUV[i]) << i;
    EXPECT_FLOAT_EQ(a->_colors[0].y, 0.25f);
}

// The quarter turn maps (x, y) to (-y, x) after the flip, the same turn that a rotation of 90
// degrees makes. The rotated sprite uses layer 1, so its vertices go to another array of the
// bucket both share through their image.
TEST_F(SpriteFixture, QuarterTurnFlipAndRotation)
{
    std::unique_ptr<TextureSprite> s(sprite(1, false));
    s->setQuarterTurn(true);
    s->setFlip(TextureSprite::kFlipLeftRight);
    s->draw({100, 200}, 1, 1, 0, {});
    const SpriteVertexArray* a = renderer.bucketsInUse()[0]->_vertexArrays[0];
    // flip 1: left = -(-10) - 20 = -10; corner LT (-10, -5) turns to (100 + 5, 200 - 10).
    EXPECT_FLOAT_EQ(a->_positions[0], 105);
    EXPECT_FLOAT_EQ(a->_positions[1], 190);
    float u0;
    std::memcpy(&u0, &a->_texcoords[0], 4);
    EXPECT_FLOAT_EQ(u0, 0.5f); // mirrored: LT takes the right edge
    std::unique_ptr<TextureSprite> r(sprite(1, false));
    r->setLayer(1);
    r->draw({0, 0}, 1, 1, 90, {});
    const SpriteVertexArray* ra = renderer.bucketsInUse()[0]->_vertexArrays[1];
    // (-10, -5) turned clockwise by 90 degrees: (5, -10).
    EXPECT_NEAR(ra->_positions[0], 5, 1e-4);
    EXPECT_NEAR(ra->_positions[1], -10, 1e-4);
}

// A turned cell has its sides swapped on the sheet: it covers _height texels across and _width
// down, so its far edges are 16 + 10 = 26 and 8 + 20 = 28. Left and top keep their stored values.
TEST_F(SpriteFixture, TurnedCellRecomputesFarEdgesWithHalfTexelInset)
{
    std::unique_ptr<TextureSprite> s(sprite(1, false));
    ZorvaSpriteCell* c = (*made.back()->_cellList)[0];
    c->_rotated = true;
    c->_x = 16, c->_y = 8; // height 10, width 20 across the 256 x 128 sheet
    s->draw({0, 0}, 1, 1, 0, {});
    const SpriteVertexArray* a = renderer.bucketsInUse()[0]->_vertexArrays[0];
    float uv[12];
    std::memcpy(uv, a->_texcoords, sizeof uv);
    // The expected edges go through 16.16 fixed point: 25.5 * 256 = 6528, or 0.0996, and 27.5 *
    // 512 = 14080, or 0.2148.
    const float right = float(int32_t((26 - 0.5f) * 65536.0f / 256.0f)) / 65536.0f;
    const float bottom = float(int32_t((28 - 0.5f) * 65536.0f / 128.0f)) / 65536.0f;
    // LT takes (left, bottom); RB (vertex 1) takes (right, top).
    EXPECT_FLOAT_EQ(uv[0], 0.25f);
    EXPECT_FLOAT_EQ(uv[1], bottom);
    EXPECT_FLOAT_EQ(uv[2], right);
    EXPECT_FLOAT_EQ(uv[3], 0.0f);
}

// A sheet file's cell may reach far past a small picture: the recomputed edges of a turned
// cell, and of every drawQuad3D, keep their value instead of wrapping to -32768.
TEST_F(SpriteFixture, FarEdgesOfALargeCellOnASmallPictureKeepTheirValue)
{
    Gfx::kqImage2* tiny = makeImage(1, 1);
    std::unique_ptr<TextureSprite> s(new TextureSprite);
    s->setSpriteData(makeSprite(1, false, tiny));
    ZorvaSpriteCell* c = (*made.back()->_cellList)[0];
    c->_rotated = true;
    c->_x = c->_y = c->_width = c->_height = 32767;
    // On a sheet one texel wide the far edge is 32767 + 32767 - 0.5 = 65533.5. In 16.16 that is
    // about 4.29 billion, more than int32 holds, hence the int64 step.
    const float edge = float(int64_t((65534 - 0.5f) * 65536.0f)) / 65536.0f;
    ASSERT_GT(edge, 65000.0f);
    s->draw({0, 0}, 1, 1, 0, {});
    const float corners[12] = {0, 0, 0, 10, 0, 0, 0, 10, 0, 10, 10, 0};
    s->setLayer(1);
    s->drawQuad3D(corners, {});
    for (int L = 0; L < 2; ++L)
    {
        const SpriteVertexArray* a = renderer.bucketsInUse()[0]->_vertexArrays[L];
        ASSERT_NE(a, nullptr) << L;
        float uv[12];
        std::memcpy(uv, a->_texcoords, sizeof uv);
        // LT takes (left, bottom) and RB (vertex 1) (right, top) in both forms of a turned cell.
        EXPECT_FLOAT_EQ(uv[1], edge) << L;
        EXPECT_FLOAT_EQ(L == 0 ? uv[2] : uv[8], edge) << L; // drawQuad3D: LB (vertex 4) takes the right
    }
    // The bucket lets go of the image before this test's own reference goes; the cell keeps one
    // more until TearDown releases the sprite data.
    renderer.flush();
    renderer.flush();
    s.reset();
    tiny->release();
}

// A layer of a bucket takes 31 quads, so 32 draws leave 62 triangles. The limit is per layer:
// layer 2 still takes its quad after layer 0 is full. A draw on layer 7 must not spill into layers
// 3 to 6.
TEST_F(SpriteFixture, ThirtySecondQuadOfALayerIsDroppedAndLayerSevenNeverDraws)
{
    std::unique_ptr<TextureSprite> s(sprite(1, false));
    for (int i = 0; i < 32; ++i)
        s->draw({100, 100}, 1, 1, 0, {});
    const SpriteBucket* b = renderer.bucketsInUse()[0];
    EXPECT_EQ(b->_primitiveCounts[0], 62);
    s->setLayer(2);
    s->draw({100, 100}, 1, 1, 0, {});
    EXPECT_EQ(b->_primitiveCounts[2], 2);
    s->setLayer(7);
    s->draw({100, 100}, 1, 1, 0, {});
    for (int L = 3; L < 7; ++L)
        EXPECT_EQ(b->_primitiveCounts[L], 0);
}

// The larger sheet is drawn first, so the order found has to come from sorting. Two of twelve
// buckets are then in use, leaving 10.
TEST_F(SpriteFixture, BucketsSortByKeyThenImageSizeAndRotateAtFlush)
{
    std::unique_ptr<TextureSprite> big(sprite(1, false));
    auto* small = new TextureSprite;
    std::unique_ptr<TextureSprite> own(small);
    small->setSpriteData(makeSprite(1, false, image2));
    big->draw({10, 10}, 1, 1, 0, {});
    small->draw({10, 10}, 1, 1, 0, {});
    ASSERT_EQ(renderer.bucketsInUse().size(), 2u);
    EXPECT_EQ(renderer.bucketsInUse()[0]->_image, image2); // same key, smaller image first
    EXPECT_EQ(renderer.freeBucketCount(), 10u);
    const SpriteBucket* first = renderer.bucketsInUse()[0];
    const int32_t side = first->_sceneIndex;
    // A flush moves the buckets in use to the previous list and switches their scene index between
    // 0 and 1; the index inside _fill has to follow. The next flush returns them to the free list.
    renderer.flush();
    EXPECT_TRUE(renderer.bucketsInUse().empty());
    ASSERT_EQ(renderer.previousBuckets().size(), 2u);
    EXPECT_EQ(first->_sceneIndex, 1 - side);
    EXPECT_EQ(first->_fill._sceneIndex, first->_sceneIndex);
    renderer.flush();
    EXPECT_EQ(renderer.freeBucketCount(), 12u);
}

// Every record in use by this frame's and the last frame's buckets: a new record is made,
// and no quad drawn this frame is lost.
TEST_F(SpriteFixture, NoFreeVertexRecordMakesANewOneKeepingThisFramesQuads)
{
    std::vector<Gfx::kqImage2*> images;
    std::vector<std::unique_ptr<TextureSprite>> sprites;
    for (int i = 0; i < 5; ++i)
    {
        images.push_back(makeImage(32, 32));
        sprites.emplace_back(new TextureSprite);
        sprites.back()->setSpriteData(makeSprite(1, false, images.back()));
    }
    // 5 images × 7 layers = 35 records, 3 more than the 32 made at first use.
    for (auto& s : sprites)
        for (int L = 0; L < 7; ++L)
        {
            s->setLayer(L);
            s->draw({50, 50}, 1, 1, 0, {});
        }
    ASSERT_EQ(renderer.bucketsInUse().size(), 5u);
    for (const SpriteBucket* b : renderer.bucketsInUse())
        for (int L = 0; L < 7; ++L)
        {
            ASSERT_NE(b->_vertexArrays[L], nullptr);
            EXPECT_EQ(b->_primitiveCounts[L], 2);
            // The record counts quads and the bucket counts triangles, hence 1 here and 2 above.
            EXPECT_EQ(b->_vertexArrays[L]->_quads, 1);
        }
    EXPECT_EQ(renderer.vertexArrayCount(), 35u);
    renderer.flush();
    renderer.flush();
    sprites.clear();
    for (Gfx::kqImage2* i : images)
        i->release();
}

// The bucket-only clear: this frame's and the last frame's buckets go free without their
// sheet images, every record goes free; drawing goes on afterwards.
TEST_F(SpriteFixture, ClearingTheBucketsLetsTheirImagesGoAndKeepsDrawing)
{
    std::unique_ptr<TextureSprite> big(sprite(1, false));
    auto* small = new TextureSprite;
    std::unique_ptr<TextureSprite> own(small);
    small->setSpriteData(makeSprite(1, false, image2));
    // Counts are taken before the first draw, so whatever a bucket adds shows up as a difference.
    const uint32_t held = image->getRefCount(), held2 = image2->getRefCount();
    big->draw({10, 10}, 1, 1, 0, {});
    // The flush puts the big sprite's bucket in the previous list, so the clear meets one bucket
    // in each list.
    renderer.flush();
    small->setLayer(3);
    small->draw({10, 10}, 1, 1, 0, {});
    ASSERT_EQ(renderer.previousBuckets().size(), 1u);
    ASSERT_EQ(renderer.bucketsInUse().size(), 1u);
    EXPECT_GT(image->getRefCount(), held);
    EXPECT_TRUE(renderer.clearBuckets());
    EXPECT_TRUE(renderer.bucketsInUse().empty());
    EXPECT_TRUE(renderer.previousBuckets().empty());
    EXPECT_EQ(renderer.freeBucketCount(), 12u);
    EXPECT_EQ(renderer.freeVertexArrayCount(), renderer.vertexArrayCount());
    EXPECT_EQ(image->getRefCount(), held);
    EXPECT_EQ(image2->getRefCount(), held2);
    big->draw({10, 10}, 1, 1, 0, {});
    ASSERT_EQ(renderer.bucketsInUse().size(), 1u);
    EXPECT_EQ(renderer.bucketsInUse()[0]->_image, image);
    EXPECT_EQ(renderer.bucketsInUse()[0]->_primitiveCounts[0], 2);
    EXPECT_EQ(renderer.bucketsInUse()[0]->_primitiveCounts[3], 0);
}

// A point outside moves along the line to the centre (128, 96) until it meets the box from 16 to
// 240 across and 16 to 176 down. For (40000, 20000) from the centre, x stops at 112 and y follows
// at half of that, 56. A point on the edge, such as (16, 16), is left alone and the result is
// false.
TEST(ClampToScreenEdge, Cases)
{
    struct Case
    {
        Position in, out;
        bool moved;
    } cases[] = {
        {{128, 300}, {128, 176}, true},
        {{100, 100}, {100, 100}, false},
        {{16, 16}, {16, 16}, false},
        {{400, 96}, {240, 96}, true},
        {{-1000, 96}, {16, 96}, true},
        // |d| of 32768 or more: d × 65536 left int32.
        {{128 + 40000, 96 + 20000}, {240, 96 + 56}, true},
        {{128 + 20000, 96 + 50000}, {128 + 31, 176}, true}, // slope 26214: 80 × 26214 >> 16
        {{128 - 70000, 96 - 70000}, {128 - 80, 16}, true},
    };
    for (const Case& c : cases)
    {
        Position p = c.in;
        EXPECT_EQ(clampToScreenEdge(p), c.moved) << c.in.x << "," << c.in.y;
        EXPECT_EQ(p.x, c.out.x) << c.in.x << "," << c.in.y;
        EXPECT_EQ(p.y, c.out.y) << c.in.x << "," << c.in.y;
    }
}
