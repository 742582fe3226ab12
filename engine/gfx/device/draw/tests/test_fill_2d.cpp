// The render thread's 2D fill: layer order and the 256-triangle limit, vertex conversion,
// colour packing, glyph halves, and counts held to the source lists and the geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/device/draw/kqFill2D.h"

using namespace Vyx;
using namespace Vyx::Gfx;

namespace
{

// Vertex storage of a given capacity followed by a guard that nothing may touch.
struct Geometry : kqFillGeometryAttr
{
    static constexpr uint8_t kUntouched = 0xCD;
    std::vector<uint8_t> bytes;
    uint32_t capacity, vertexSize;
    bool fails = false, locked = false;
    int unlocks = 0;
    Geometry(uint32_t vertices, uint32_t size) : bytes((vertices + 64) * size, kUntouched), capacity(vertices), vertexSize(size) {}
    bool lockVertices(void*& data, uint32_t& count) override
    {
        if (fails)
            return false;
        locked = true;
        data = bytes.data(), count = capacity;
        return true;
    }
    void unlockVertices() override { locked = false, ++unlocks; }
    template <class V> const V& at(uint32_t i) const { return reinterpret_cast<const V*>(bytes.data())[i]; }
    // Vertices written, judged by the first untouched one.
    uint32_t touched() const
    {
        uint32_t n = uint32_t(bytes.size() / vertexSize);
        for (uint32_t v = 0; v < n; ++v)
        {
            bool clean = true;
            for (uint32_t b = 0; b < vertexSize && clean; ++b)
                clean = bytes[v * vertexSize + b] == kUntouched;
            if (clean)
                return v;
        }
        return n;
    }
};

// A layer with room for `quads` quads: position x = quad index, y = corner, u = corner/10.
struct Layer
{
    std::vector<float> pos;
    std::vector<uint32_t> tex;
    std::vector<Math::kqVec4f> col;
    kqSpriteLayerLists lists;
    explicit Layer(uint32_t quads, float tag = 0)
    {
        for (uint32_t j = 0; j < quads; ++j)
        {
            for (uint32_t k = 0; k < 6; ++k)
            {
                pos.insert(pos.end(), {tag + float(j), float(k), 99.0f});
                float u = float(k) / 10, v = tag;
                uint32_t uw, vw;
                std::memcpy(&uw, &u, 4), std::memcpy(&vw, &v, 4);
                tex.insert(tex.end(), {uw, vw});
            }
            col.push_back({1, 1, 1, 1});
        }
        lists = {pos.data(), uint32_t(pos.size()), tex.data(), uint32_t(tex.size()), col.data(), uint32_t(col.size())};
    }
};

} // namespace

TEST(Fill2D, LayersFromSixDownSkipOnlyWhatWouldReach256)
{
    Geometry g(768, 16);
    Layer l6(100, 6000), l3(50, 3000), l0(20, 0);
    kqSpriteBucketRecord b;
    b._sceneIndex = 1;
    b._geometry[1] = &g;
    b._primitiveCounts[6] = 200, b._primitiveCounts[3] = 100, b._primitiveCounts[0] = 40;
    b._vertexArrays[6] = &l6.lists, b._vertexArrays[3] = &l3.lists, b._vertexArrays[0] = &l0.lists;
    ASSERT_EQ(kqFillSpriteBucketGeometry(b), Core::kSuccess);
    EXPECT_EQ(g._primitiveCount, 240u);
    EXPECT_EQ(g.unlocks, 1);
    EXPECT_EQ(g.touched(), 720u);
    EXPECT_EQ(g.at<kqSpriteVertex>(0).x, 6000);
    EXPECT_EQ(g.at<kqSpriteVertex>(599).x, 6099);
    EXPECT_EQ(g.at<kqSpriteVertex>(600).x, 0); // layer 0 follows layer 6
    EXPECT_EQ(g.at<kqSpriteVertex>(605).y, 5);
    EXPECT_FLOAT_EQ(g.at<kqSpriteVertex>(605).u, 0.5f);
}

TEST(Fill2D, AnOddTriangleCountsButWritesNoQuad)
{
    Geometry g(768, 16);
    Layer one(1), three(2);
    kqSpriteBucketRecord b;
    b._geometry[0] = &g;
    b._primitiveCounts[5] = 1, b._primitiveCounts[4] = 3;
    b._vertexArrays[5] = &one.lists, b._vertexArrays[4] = &three.lists;
    ASSERT_EQ(kqFillSpriteBucketGeometry(b), Core::kSuccess);
    EXPECT_EQ(g._primitiveCount, 4u);
    EXPECT_EQ(g.touched(), 6u); // one quad of layer 4
}

TEST(Fill2D, CoordinatesGoTowardZeroAndKeepTheirLowBits)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct
    {
        float in;
        int16_t out;
    } cases[] = {{-3.7f, -3}, {3.7f, 3}, {70000.0f, int16_t(70000 - 65536)}, {-70000.0f, int16_t(-70000 + 65536)},
                 {std::nanf(""), 0}, {inf, -1}, {-inf, 0}, {3e9f, -1}, {-3e9f, 0}, {32767.9f, 32767}};
    for (const auto& c : cases)
        EXPECT_EQ(kqFillCoordinate(c.in), c.out) << c.in;
}

TEST(Fill2D, ColoursClampAndRound)
{
    Geometry g(768, 16);
    Layer l(1);
    l.col[0] = {1.2f, 0.5f, -1.0f, 1.0f};
    kqSpriteBucketRecord b;
    b._geometry[0] = &g;
    b._primitiveCounts[2] = 2;
    b._vertexArrays[2] = &l.lists;
    ASSERT_EQ(kqFillSpriteBucketGeometry(b), Core::kSuccess);
    for (uint32_t k = 0; k < 6; ++k)
    {
        const kqSpriteVertex& v = g.at<kqSpriteVertex>(k);
        EXPECT_EQ(v.r, 255);
        EXPECT_EQ(v.g, 128);
        EXPECT_EQ(v.b, 0);
        EXPECT_EQ(v.a, 255);
    }
    EXPECT_EQ(kqFillChannel(std::nanf("")), 0);
}

// Counts past what the lists or the geometry hold were written anyway, reading past the
// lists and writing past the geometry.
TEST(Fill2D, CountsAreHeldToTheListsAndTheGeometry)
{
    {
        Geometry g(768, 16);
        Layer shortLists(10);
        kqSpriteBucketRecord b;
        b._geometry[0] = &g;
        b._primitiveCounts[6] = 200;
        b._vertexArrays[6] = &shortLists.lists;
        Core::kqReportCapture::start();
        ASSERT_EQ(kqFillSpriteBucketGeometry(b), Core::kSuccess);
        Core::kqReportCapture::stop();
        EXPECT_EQ(g.touched(), 60u);
        EXPECT_EQ(Core::kqReportCapture::texts().size(), 1u);
    }
    {
        Geometry g(12, 16); // a geometry smaller than the layout's 768 vertices
        Layer l(100);
        kqSpriteBucketRecord b;
        b._geometry[0] = &g;
        b._primitiveCounts[0] = 200;
        b._vertexArrays[0] = &l.lists;
        Core::kqReportCapture::start();
        ASSERT_EQ(kqFillSpriteBucketGeometry(b), Core::kSuccess);
        Core::kqReportCapture::stop();
        EXPECT_EQ(g.touched(), 12u);
    }
    {
        Geometry g(2000, 12); // more room than a glyph half may use
        std::vector<float> pos(2 * 1800, 1.0f);
        std::vector<uint32_t> tex(2 * 1800, 0);
        kqGlyphListsRecord o;
        o._geometry[0] = &g;
        o._positions[0] = pos.data(), o._positionCount[0] = 1800;
        o._texcoords[0] = tex.data(), o._texcoordCount[0] = 1800;
        Core::kqReportCapture::start();
        ASSERT_EQ(kqFillGlyphGeometry(o, 0), Core::kSuccess);
        Core::kqReportCapture::stop();
        EXPECT_EQ(g.touched(), kqGlyphGeometryVertices);
        EXPECT_EQ(g._primitiveCount, kqGlyphGeometryVertices / 3);
    }
    {
        Geometry g(1536, 12);
        std::vector<float> pos(2 * 30, 1.0f);
        std::vector<uint32_t> tex(2 * 9, 0); // fewer texture coordinates than positions
        kqGlyphListsRecord o;
        o._geometry[0] = &g;
        o._positions[0] = pos.data(), o._positionCount[0] = 30;
        o._texcoords[0] = tex.data(), o._texcoordCount[0] = 9;
        Core::kqReportCapture::start();
        ASSERT_EQ(kqFillGlyphGeometry(o, 0), Core::kSuccess);
        Core::kqReportCapture::stop();
        EXPECT_EQ(g.touched(), 9u);
        EXPECT_EQ(g._primitiveCount, 3u);
    }
}

// The fill reads the half it is told and changes nothing of the owner: the game thread, which
// fills the other half meanwhile, is the only one to switch halves (the fill used to switch
// them too, so both threads could end up on one half).
TEST(Fill2D, AGlyphFillReadsTheNamedHalfAndLeavesTheOwnerAlone)
{
    Geometry g0(1536, 12), g1(1536, 12);
    std::vector<float> pos = {1.5f, 2.5f, -1.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint32_t> tex(14, 0x3f800000u);
    kqGlyphListsRecord o;
    o._geometry[0] = &g0, o._geometry[1] = &g1;
    o._positions[1] = pos.data(), o._positionCount[1] = 7;
    o._texcoords[1] = tex.data(), o._texcoordCount[1] = 7;
    const kqGlyphListsRecord before = o;
    ASSERT_EQ(kqFillGlyphGeometry(o, 1), Core::kSuccess);
    EXPECT_EQ(g1._primitiveCount, 2u);
    EXPECT_EQ(g1.touched(), 7u);
    EXPECT_EQ(g1.at<kqGlyphVertex>(0).x, 1);
    EXPECT_EQ(g1.at<kqGlyphVertex>(0).y, 2);
    EXPECT_EQ(g1.at<kqGlyphVertex>(1).x, -1);
    EXPECT_EQ(g1.at<kqGlyphVertex>(0).u, 1.0f);
    EXPECT_EQ(g0.touched(), 0u);
    EXPECT_EQ(std::memcmp(&o, &before, sizeof o), 0);
    // A second fill of the same half writes the same again.
    ASSERT_EQ(kqFillGlyphGeometry(o, 1), Core::kSuccess);
    EXPECT_EQ(g1._primitiveCount, 2u);
    Core::kqReportCapture::start();
    EXPECT_EQ(kqFillGlyphGeometry(o, 2), Core::kFailure);
    Core::kqReportCapture::stop();
    EXPECT_EQ(Core::kqReportCapture::texts().size(), 1u);
}

TEST(Fill2D, AFailedLockChangesNothing)
{
    Geometry g(1536, 12);
    g.fails = true;
    std::vector<float> pos(14, 1.0f);
    std::vector<uint32_t> tex(14, 0);
    kqGlyphListsRecord o;
    o._geometry[0] = &g;
    o._positions[0] = pos.data(), o._positionCount[0] = 7;
    o._texcoords[0] = tex.data(), o._texcoordCount[0] = 7;
    EXPECT_EQ(kqFillGlyphGeometry(o, 0), Core::kFailure);
    EXPECT_EQ(o._positionCount[0], 7u);
    kqSpriteBucketRecord b;
    b._geometry[0] = &g;
    EXPECT_EQ(kqFillSpriteBucketGeometry(b), Core::kFailure);
    kqSpriteBucketRecord none; // no geometry attribute: skipped, not failed
    EXPECT_EQ(kqFillSpriteBucketGeometry(none), Core::kSuccess);
}
